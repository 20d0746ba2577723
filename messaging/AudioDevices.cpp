/*
 * Connects call recording and playback to the sound card: captured samples and failures are passed
 * on as signals, and outputs are made on request.
 */
#include "messaging/AudioDevices.h"

AudioInputSource::AudioInputSource() = default;

AudioInputSource::~AudioInputSource()
{
    stop();
}

bool AudioInputSource::available(QString* error)
{
    SoundCard::Devices* devices = SoundCard::devices(error);
    return devices && devices->inputAvailable(error);
}

bool AudioInputSource::start(QString* error)
{
    // Starting again drops the previous input first.
    stop();
    SoundCard::Devices* devices = SoundCard::devices(error);
    if (!devices)
        return false;
    m_input = devices->makeInput(CallRecording::kSampleRate);
    // The input calls back on this thread and is gone with the source.
    const bool started = m_input->start([this](const QByteArray& pcm) { emit samples(pcm); },
        [this](const QString& failure) { emit ended(failure); }, error);
    if (!started) {
        m_input.reset();
        return false;
    }
    // Read from the started input instead of assuming the requested rate.
    m_format = {m_input->sampleRate(), m_input->channels()};
    return true;
}

// Harmless without an input, so start and the destructor call it unconditionally.
void AudioInputSource::stop()
{
    if (m_input)
        m_input->stop();
    m_input.reset();
}

namespace AudioDevices {

// Recording gets a factory, so each call of it yields a fresh source.
void installSoundCard()
{
    CallRecording::setSource([] { return std::make_unique<AudioInputSource>(); }, &AudioInputSource::available);
}

// Null when there are no devices; callers must check.
std::unique_ptr<SoundCard::Output> makeSink(int sampleRate, int channels)
{
    SoundCard::Devices* devices = SoundCard::devices();
    return devices ? devices->makeOutput(sampleRate, channels) : nullptr;
}

} // namespace AudioDevices
