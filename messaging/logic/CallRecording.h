#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

/**
 * Where recorded sound comes from: the sound card's input in the program, a generated or pushed feed in tests.
 * A source lives on the recording's thread and hands over interleaved 16-bit samples in its own format.
 */
class PcmSource : public QObject
{
    Q_OBJECT
public:
    struct Format
    {
        int sampleRate = 11025;
        int channels = 1;
    };

    using QObject::QObject;
    /// Starts delivering; false with a reason when there is no input.
    virtual bool start(QString* error) = 0;
    virtual void stop() = 0;
    virtual Format format() const = 0;

signals:
    void samples(const QByteArray& pcm);
    /// A finite source ran out, or the input went away.
    void ended(const QString& error);
};

/** A sine tone of a given frequency (tests and benchmarks): `seconds` of it, faster than real time when `pace` < 1. */
class ToneSource : public PcmSource
{
    Q_OBJECT
public:
    ToneSource(double frequency, Format format, double seconds, double pace = 0);
    bool start(QString* error) override;
    void stop() override;
    Format format() const override { return m_format; }

private:
    void next();

    double m_frequency;
    Format m_format;
    qint64 m_total;
    double m_pace;
    qint64 m_done = 0;
    bool m_running = false;
};

/** Turns PCM of any rate and channel count into mono at another rate (channels averaged, then resampled). */
class PcmConverter
{
public:
    PcmConverter(PcmSource::Format from, int toRate);
    /// The converted samples of one block; state carries over to the next block.
    QVector<qint16> convert(const qint16* samples, qsizetype frames);

private:
    PcmSource::Format m_from;
    int m_toRate;
    double m_step; // input frames per output frame
    double m_position = 0; // of the next output frame, in input frames from the start of the pending block
    QVector<float> m_pending; // mono input not consumed yet
};

/** 32 level values (0 to 40) of a block: the loudness of each 32nd of it, for the level bar and picture. */
std::array<float, 32> levelBands(const qint16* samples, qsizetype frames, int channels);

/**
 * One recording: the input is read, turned into 11025 Hz mono and encoded as Ogg Vorbis (quality 0.2) on a thread of
 * its own, the file growing as the call goes on. The window thread only starts it, reads its level and stops it.
 */
class CallRecording : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSampleRate = 11025;
    static constexpr float kQuality = 0.2f;
    static constexpr qint64 kLimitSeconds = 86400;

    using SourceFactory = std::function<std::unique_ptr<PcmSource>()>;
    /// Where recordings take their sound from; `available` says whether it is there (and why not).
    static void setSource(SourceFactory factory, std::function<bool(QString*)> available);
    /// Whether a sound input can be had; without one nothing is recorded.
    static bool inputAvailable(QString* error = nullptr);

    explicit CallRecording(QObject* parent = nullptr);
    ~CallRecording() override;

    /// Starts the input and creates the file (which must not exist); false with the reason, and no file.
    bool start(const QString& path, QString* error = nullptr);
    /// Stops the input and waits until the file is complete; false when writing failed.
    bool stop(QString* error = nullptr);
    bool isRecording() const { return m_recording; }
    QString path() const { return m_path; }
    /// The newest level values, read from any thread.
    std::array<float, 32> levels() const;
    /// Samples written so far (at 11025 Hz).
    qint64 frames() const { return m_frames.load(); }

signals:
    /// The input ended on its own (a device gone, the time limit reached): the recording is stopped and the file
    /// complete.
    void endedByItself(const QString& error);

private:
    class Worker;
    void endedOnItsOwn(const QString& error);

    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
    bool m_recording = false;
    QString m_path;
    mutable QMutex m_levelLock;
    std::array<float, 32> m_levels {};
    std::atomic<qint64> m_frames {0};

    friend class Worker;
};
