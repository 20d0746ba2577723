// The sound card through Qt Multimedia: the module that the program loads at the first recording or playback.
#include "messaging/SoundCard.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>

namespace {

// One wording for both places that can find no input: AudioInput::start() and
// AudioDevices::inputAvailable().
QString noInput()
{
    return QStringLiteral("没有找到录音设备。");
}

// Records 16-bit samples from the default input and hands each non-empty block to a callback. The
// rate asked for is only a wish: sampleRate() and channels() tell what start() settled on, so read
// them after it.
class AudioInput : public SoundCard::Input
{
public:
    explicit AudioInput(int sampleRate)
        : m_wanted(sampleRate)
    { }
    ~AudioInput() override { stop(); }

    bool start(std::function<void(const QByteArray&)> samples, std::function<void(const QString&)> failed,
        QString* error) override
    {
        // Ends an earlier recording first, so a second start() never leaves two sources open.
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return fail(error, noInput());
        QAudioFormat format;
        format.setSampleRate(m_wanted);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) {
            // Devices that do not take the wanted rate record at their own; the recording converts.
            format = device.preferredFormat();
            // The preferred format may use another sample type, so 16 bits are forced again and
            // the mix is checked anew. If 8000 Hz mono is refused and the device prefers 48000 Hz
            // stereo, sampleRate() gives 48000 and channels() 2.
            format.setSampleFormat(QAudioFormat::Int16);
            if (!device.isFormatSupported(format))
                return fail(error, QStringLiteral("录音设备不支持16位采样。"));
        }
        m_rate = format.sampleRate();
        m_channels = format.channelCount();
        m_audio = std::make_unique<QAudioSource>(device, format);
        // The returned device belongs to the QAudioSource: it is never deleted here, and the
        // pointer must be cleared whenever m_audio goes.
        m_device = m_audio->start();
        if (!m_device || m_audio->error() != QAudio::NoError) {
            m_audio.reset();
            m_device = nullptr;
            return fail(error, QStringLiteral("无法打开录音设备。"));
        }
        // Connected only after a successful start, so a failure to open is reported through
        // `error` and not through `failed` as well.
        m_context = std::make_unique<QObject>();
        QObject::connect(m_device, &QIODevice::readyRead, m_context.get(), [this, samples] {
            const QByteArray pcm = m_device->readAll();
            if (!pcm.isEmpty())
                samples(pcm);
        });
        QObject::connect(
            m_audio.get(), &QAudioSource::stateChanged, m_context.get(), [this, failed](QAudio::State state) {
                if (state == QAudio::StoppedState && m_audio && m_audio->error() != QAudio::NoError)
                    failed(QStringLiteral("录音设备出错。"));
            });
        return true;
    }

    void stop() override
    {
        // The receiver goes first: the state change that m_audio->stop() causes then reaches no
        // callback, and no samples arrive while the source is torn down.
        m_context.reset();
        if (m_audio)
            m_audio->stop();
        m_audio.reset();
        m_device = nullptr;
    }

    // 0 until start() has chosen a format; stop() leaves the last value in place.
    int sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }

private:
    static bool fail(QString* error, const QString& text)
    {
        if (error)
            *error = text;
        return false;
    }

    int m_wanted;
    int m_rate = 0;
    int m_channels = 1;
    std::unique_ptr<QAudioSource> m_audio;
    QIODevice* m_device = nullptr;
    std::unique_ptr<QObject> m_context; // the connections' receiver: gone with them when the input stops
};

// Holds the sink by value, so the device that start() returns lives no longer than this object.
class AudioOutput : public SoundCard::Output
{
public:
    AudioOutput(const QAudioDevice& device, const QAudioFormat& format)
        : m_sink(device, format)
    { }
    QIODevice* start() override { return m_sink.start(); }
    qint64 bytesFree() const override { return m_sink.bytesFree(); }
    void suspend() override { m_sink.suspend(); }
    void resume() override { m_sink.resume(); }
    void stop() override { m_sink.stop(); }

private:
    QAudioSink m_sink;
};

class AudioDevices : public SoundCard::Devices
{
public:
    bool inputAvailable(QString* error) override
    {
        if (!QMediaDevices::defaultAudioInput().isNull())
            return true;
        if (error)
            *error = noInput();
        return false;
    }

    std::unique_ptr<SoundCard::Input> makeInput(int sampleRate) override
    {
        return std::make_unique<AudioInput>(sampleRate);
    }

    // Null means either no output device or a format it refuses. Unlike the input there is no
    // fallback to the device's own format.
    std::unique_ptr<SoundCard::Output> makeOutput(int sampleRate, int channels) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return nullptr;
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return nullptr;
        return std::make_unique<AudioOutput>(device, format);
    }
};

} // namespace

// C linkage keeps the symbol name unmangled and the visibility attribute exports it, so it can be
// looked up by name. The object is static: callers must not delete it.
extern "C" __attribute__((visibility("default"))) SoundCard::Devices* orvaneSoundDevices()
{
    static AudioDevices devices;
    return &devices;
}
