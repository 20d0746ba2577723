/*
 * Records sound from a pluggable source into an Ogg Vorbis file on a thread of its own. The
 * source's blocks reach Worker::take(), which measures their level, converts them to mono at the
 * target rate and passes them to the writer. The owner's start() and stop() run begin() and
 * finish() on that thread and wait for the result. Levels go back under a mutex and the frame
 * count through an atomic. An end that comes from the recording's side is queued to the owner,
 * which then stops the thread and emits endedByItself().
 */
#include "messaging/logic/CallRecording.h"

#include "messaging/logic/OggVorbis.h"

#include <QFile>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <cmath>

// ---------------------------------------------------------------------------------------------------------------
// A generated tone

ToneSource::ToneSource(double frequency, Format format, double seconds, double pace)
    : m_frequency(frequency)
    , m_format(format)
    , m_total(qint64(seconds * format.sampleRate))
    , m_pace(pace)
{ }

// The first block waits for the event loop, so a caller can still connect to the signals after
// start() returns.
bool ToneSource::start(QString*)
{
    m_running = true;
    m_done = 0;
    QTimer::singleShot(0, this, &ToneSource::next);
    return true;
}

// A call of next() that is already scheduled sees the cleared flag and returns, so a stopped tone
// emits no ended().
void ToneSource::stop()
{
    m_running = false;
}

void ToneSource::next()
{
    if (!m_running)
        return;
    // Blocks of 100 ms of sound, as a sound card hands them over.
    const qint64 frames = qMin<qint64>(m_format.sampleRate / 10, m_total - m_done);
    if (frames <= 0) {
        m_running = false;
        emit ended(QString());
        return;
    }
    // Uninitialized is fine here because the loop below fills every channel of every frame.
    QByteArray pcm(frames * m_format.channels * qsizetype(sizeof(qint16)), Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(pcm.data());
    const double w = 2 * M_PI * m_frequency / m_format.sampleRate;
    for (qint64 i = 0; i < frames; ++i) {
        // The phase counts from the start of the tone, not of the block, so the wave runs on
        // without a jump between blocks.
        const auto v = qint16(std::lround(12000 * std::sin(w * double(m_done + i))));
        for (int c = 0; c < m_format.channels; ++c)
            out[i * m_format.channels + c] = v;
    }
    m_done += frames;
    emit samples(pcm);
    // A pace of 1 waits 100 ms per block, as in real time; 0 goes on as soon as the event loop is
    // free.
    QTimer::singleShot(int(100 * m_pace), this, &ToneSource::next);
}

// ---------------------------------------------------------------------------------------------------------------
// Rate and channel conversion

PcmConverter::PcmConverter(PcmSource::Format from, int toRate)
    : m_from(from)
    , m_toRate(toRate)
    , m_step(double(from.sampleRate) / toRate)
{ }

// Appends the block's mono mix to the pending input, then produces as many output samples as that
// input allows. Input that is still needed stays pending, so the blocks of one stream must come in
// order through the same converter.
QVector<qint16> PcmConverter::convert(const qint16* samples, qsizetype frames)
{
    const int channels = qMax(1, m_from.channels);
    m_pending.reserve(m_pending.size() + frames);
    for (qsizetype i = 0; i < frames; ++i) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += samples[i * channels + c];
        m_pending.append(float(sum) / channels);
    }
    QVector<qint16> out;
    // Equal rates need no resampling. The mean of 16-bit values fits 16 bits, so no clamp is
    // needed either.
    if (m_from.sampleRate == m_toRate) {
        out.reserve(m_pending.size());
        for (const float v : std::as_const(m_pending))
            out.append(qint16(std::lround(v)));
        m_pending.clear();
        return out;
    }
    const auto clamp = [](double v) { return qint16(std::lround(qBound(-32768.0, v, 32767.0))); };
    if (m_step > 1) {
        // Fewer samples: each output sample is the mean of the input it stands for (a box filter against aliasing).
        while (m_position + m_step <= m_pending.size()) {
            // The window ends are cut to whole samples, and one window's end is the next one's
            // start, so each input counts once. From 16000 to 11025 Hz the step is about 1.451:
            // the first windows are sample 0, sample 1, then samples 2 and 3.
            const auto first = qsizetype(m_position);
            const auto last = qsizetype(m_position + m_step);
            double sum = 0;
            for (qsizetype i = first; i < last; ++i)
                sum += m_pending[i];
            out.append(clamp(sum / double(qMax<qsizetype>(1, last - first))));
            m_position += m_step;
        }
    } else {
        // More samples: linear interpolation between neighbours.
        while (m_position + 1 < m_pending.size()) {
            // From 8000 Hz the step is about 0.726, so the second output is 0.274 of sample 0 plus
            // 0.726 of sample 1. The loop stops where the right neighbour has not arrived yet.
            const auto i = qsizetype(m_position);
            const double t = m_position - double(i);
            out.append(clamp(m_pending[i] * (1 - t) + m_pending[i + 1] * t));
            m_position += m_step;
        }
    }
    // Whole consumed samples are dropped and the fraction is kept: at position 1102.4, 1102 go and
    // 0.4 remains. Without it the timing would slip at each block border.
    const auto used = qsizetype(m_position);
    m_pending.remove(0, used);
    m_position -= double(used);
    return out;
}

// Gives each band the root mean square of its share of the block, with interleaved channels taken
// together. A sine of amplitude 12000 has an RMS of about 8485 and reads about 20.7.
std::array<float, 32> levelBands(const qint16* samples, qsizetype frames, int channels)
{
    std::array<float, 32> bands {};
    if (frames <= 0)
        return bands;
    const qsizetype values = frames * qMax(1, channels);
    for (int b = 0; b < 32; ++b) {
        // Multiplying before dividing spreads the remainder over the bands: 1102 values give 0 to
        // 34, then 34 to 68, and the last band ends exactly at 1102. With fewer than 32 values
        // some bands are empty and read 0.
        const qsizetype first = values * b / 32;
        const qsizetype last = values * (b + 1) / 32;
        double sum = 0;
        for (qsizetype i = first; i < last; ++i)
            sum += double(samples[i]) * samples[i];
        const double rms = last > first ? std::sqrt(sum / double(last - first)) : 0;
        // Full scale reads 40; speech at a normal level about half of it.
        bands[size_t(b)] = float(qMin(40.0, 40.0 * rms / 16384.0));
    }
    return bands;
}

// ---------------------------------------------------------------------------------------------------------------
// The recording

namespace {
struct SourceSetting
{
    CallRecording::SourceFactory factory;
    std::function<bool(QString*)> available;
};

// One setting shared by all recordings, created on first use. It is read when a recording begins,
// so a change does not touch one that is running.
SourceSetting& sourceSetting()
{
    static SourceSetting s;
    return s;
}
} // namespace

void CallRecording::setSource(SourceFactory factory, std::function<bool(QString*)> available)
{
    sourceSetting() = {std::move(factory), std::move(available)};
}

bool CallRecording::inputAvailable(QString* error)
{
    const SourceSetting& s = sourceSetting();
    if (!s.factory) {
        if (error)
            *error = QStringLiteral("没有录音设备。");
        return false;
    }
    // Without an availability check, having a factory is enough.
    return !s.available || s.available(error);
}

/** Reads the source, converts and encodes, on the recording's thread. */
class CallRecording::Worker : public QObject
{
public:
    explicit Worker(CallRecording* owner)
        : m_owner(owner)
    { }

    // Runs on the recording's thread, so the source is created there and its timers and signals
    // belong to that thread. The source starts before the file is opened, so a missing input
    // leaves no file behind.
    bool begin(const QString& path, QString* error)
    {
        const SourceSetting& s = sourceSetting();
        std::unique_ptr<PcmSource> source = s.factory ? s.factory() : nullptr;
        if (!source) {
            *error = QStringLiteral("没有录音设备。");
            return false;
        }
        if (!source->start(error))
            return false;
        if (!m_writer.open(path, kSampleRate, 1, kQuality, error)) {
            source->stop();
            return false;
        }
        // The source may end the recording from inside its own signal: it goes with the worker, not before.
        m_source = source.release();
        m_source->setParent(this);
        m_converter = std::make_unique<PcmConverter>(m_source->format(), kSampleRate);
        connect(m_source, &PcmSource::samples, this, [this](const QByteArray& pcm) { take(pcm); });
        connect(m_source, &PcmSource::ended, this, [this](const QString& why) {
            QString error = why;
            finish(&error);
            QMetaObject::invokeMethod(
                m_owner, [owner = m_owner, error] { owner->endedOnItsOwn(error); }, Qt::QueuedConnection);
        });
        return true;
    }

    // May be called more than once: by the recording when it ends early, then by stop(). The later
    // call finds the writer closed and reports the stored failure, if there was one.
    bool finish(QString* error)
    {
        if (m_source) {
            m_source->disconnect(this);
            m_source->stop();
            // Deletion is deferred because this can run inside a signal the source is still
            // emitting.
            m_source->deleteLater();
            m_source = nullptr;
        }
        if (!m_writer.isOpen()) {
            // Finished already (the source ended, the limit, a write error).
            if (!m_failure.isEmpty() && error)
                *error = m_failure;
            return m_failure.isEmpty();
        }
        QString problem;
        const bool ok = m_writer.close(&problem) && m_failure.isEmpty();
        if (!ok && error)
            *error = m_failure.isEmpty() ? problem : m_failure;
        return ok;
    }

private:
    void take(const QByteArray& pcm)
    {
        if (!m_writer.isOpen())
            return;
        const int channels = qMax(1, m_source->format().channels);
        const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
        const qsizetype frames = pcm.size() / qsizetype(sizeof(qint16)) / channels;
        const auto bands = levelBands(samples, frames, channels);
        {
            QMutexLocker lock(&m_owner->m_levelLock);
            m_owner->m_levels = bands;
        }
        const QVector<qint16> mono = m_converter->convert(samples, frames);
        if (!m_writer.write(mono.constData(), mono.size())) {
            // Stored before finish(), which then reports this reason rather than one from closing
            // the file.
            m_failure = m_writer.errorString();
            QString error = m_failure;
            finish(&error);
            // Queued to the owner's thread, because stop() blocks until this thread answers;
            // called from here it would wait for itself.
            QMetaObject::invokeMethod(
                m_owner, [owner = m_owner, error] { owner->endedOnItsOwn(error); }, Qt::QueuedConnection);
            return;
        }
        m_owner->m_frames = m_writer.frames();
        // The limit is 86400 × 11025 = 952,560,000 samples. It is tested after a whole block is
        // written, so the file can run slightly over.
        if (m_writer.frames() >= kLimitSeconds * kSampleRate) {
            finish(nullptr);
            QMetaObject::invokeMethod(
                m_owner, [owner = m_owner] { owner->endedOnItsOwn(QString()); }, Qt::QueuedConnection);
        }
    }

    CallRecording* m_owner;
    PcmSource* m_source = nullptr;
    std::unique_ptr<PcmConverter> m_converter;
    OggWriter m_writer;
    QString m_failure;
};

CallRecording::CallRecording(QObject* parent)
    : QObject(parent)
{ }

CallRecording::~CallRecording()
{
    stop();
}

bool CallRecording::start(const QString& path, QString* error)
{
    if (m_recording)
        stop();
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("call-recording"));
    m_worker = new Worker(this);
    m_worker->moveToThread(m_thread.get());
    // The worker lives on the thread, so it is deleted there as the thread finishes, together with
    // the source it owns.
    connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    m_frames = 0;
    m_levels = {};
    bool ok = false;
    QString problem;
    // Blocking makes it possible to capture the locals by reference and to return the real outcome
    // of begin().
    QMetaObject::invokeMethod(
        m_worker, [&] { ok = m_worker->begin(path, &problem); }, Qt::BlockingQueuedConnection);
    if (!ok) {
        m_thread->quit();
        m_thread->wait();
        m_thread.reset();
        m_worker = nullptr;
        if (error)
            *error = problem;
        return false;
    }
    m_path = path;
    m_recording = true;
    return true;
}

// Finishes the file first, then ends the thread, since finish() needs its event loop. Without a
// thread there is nothing to do and it succeeds.
bool CallRecording::stop(QString* error)
{
    if (!m_thread)
        return true;
    bool ok = true;
    QString problem;
    QMetaObject::invokeMethod(
        m_worker, [&] { ok = m_worker->finish(&problem); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_worker = nullptr;
    m_recording = false;
    if (!ok && error)
        *error = problem;
    return ok;
}

void CallRecording::endedOnItsOwn(const QString& error)
{
    // stop() may have run while this call was queued; the end is then already known and no signal
    // follows.
    if (!m_recording)
        return;
    stop();
    emit endedByItself(error);
}

std::array<float, 32> CallRecording::levels() const
{
    QMutexLocker lock(&m_levelLock);
    return m_levels;
}
