#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

/**
 * The sound card. Qt Multimedia (and the twenty libraries it brings) lives in a module beside the program, loaded at
 * the first recording or playback rather than at start; only these plain interfaces cross to it.
 */
namespace SoundCard {

/** The default input, delivering 16-bit PCM as it comes. */
class Input
{
public:
    virtual ~Input() = default;
    /// Starts recording: `samples` gets the PCM, `failed` the reason when the device stops with an error. False with
    /// the reason when it cannot start.
    virtual bool start(
        std::function<void(const QByteArray& pcm)> samples, std::function<void(const QString&)> failed, QString* error)
        = 0;
    virtual void stop() = 0;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
};

/** The default output, taking 16-bit PCM written to its device. */
class Output
{
public:
    virtual ~Output() = default;
    /// The device to write to; null when the output cannot start.
    virtual QIODevice* start() = 0;
    virtual qint64 bytesFree() const = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
};

/** What the module offers. */
class Devices
{
public:
    virtual ~Devices() = default;
    /// Whether the computer has a sound input; the reason when not.
    virtual bool inputAvailable(QString* error) = 0;
    /// The input at `sampleRate` mono when the device takes it, else at the device's own rate and channels.
    virtual std::unique_ptr<Input> makeInput(int sampleRate) = 0;
    /// An output of this rate and channel count; null without a device that takes it.
    virtual std::unique_ptr<Output> makeOutput(int sampleRate, int channels) = 0;
};

/// The module's devices, loaded at the first call; null with the reason when the module cannot be loaded.
Devices* devices(QString* error = nullptr);

} // namespace SoundCard

/// The module's one entry point.
extern "C" SoundCard::Devices* orvaneSoundDevices();
