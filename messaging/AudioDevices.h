#pragma once

#include "messaging/SoundCard.h"
#include "messaging/logic/CallRecording.h"

#include <memory>

/**
 * The sound card's input as a recording's source: 11025 Hz mono 16-bit when the device takes it, else the device's
 * own rate and channels, which the recording converts.
 */
class AudioInputSource : public PcmSource
{
    Q_OBJECT
public:
    AudioInputSource();
    ~AudioInputSource() override;
    bool start(QString* error) override;
    void stop() override;
    Format format() const override { return m_format; }

    /// Whether the computer has a sound input; the reason when not.
    static bool available(QString* error);

private:
    std::unique_ptr<SoundCard::Input> m_input;
    Format m_format;
};

namespace AudioDevices {

/// Makes recordings take their sound from the sound card.
void installSoundCard();
/// An output for 16-bit PCM of this rate and channel count on the default device, or null without one.
std::unique_ptr<SoundCard::Output> makeSink(int sampleRate, int channels);

} // namespace AudioDevices
