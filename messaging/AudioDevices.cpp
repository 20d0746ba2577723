#include "messaging/AudioDevices.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>

AudioInputSource::AudioInputSource() = default;

AudioInputSource::~AudioInputSource()
{
    stop();
}

bool AudioInputSource::available(QString* error)
{
    if (QMediaDevices::defaultAudioInput().isNull()) {
        if (error)
            *error = QStringLiteral("没有找到录音设备。");
        return false;
    }
    return true;
}

bool AudioInputSource::start(QString* error)
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        if (error)
            *error = QStringLiteral("没有找到录音设备。");
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(CallRecording::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        // Devices that do not take 11025 Hz record at their own rate; the recording converts.
        format = device.preferredFormat();
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) {
            if (error)
                *error = QStringLiteral("录音设备不支持16位采样。");
            return false;
        }
    }
    m_format = {format.sampleRate(), format.channelCount()};
    m_audio = std::make_unique<QAudioSource>(device, format);
    m_device = m_audio->start();
    if (!m_device || m_audio->error() != QAudio::NoError) {
        if (error)
            *error = QStringLiteral("无法打开录音设备。");
        m_audio.reset();
        m_device = nullptr;
        return false;
    }
    connect(m_device, &QIODevice::readyRead, this, [this] {
        const QByteArray pcm = m_device->readAll();
        if (!pcm.isEmpty())
            emit samples(pcm);
    });
    connect(m_audio.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_audio && m_audio->error() != QAudio::NoError)
            emit ended(QStringLiteral("录音设备出错。"));
    });
    return true;
}

void AudioInputSource::stop()
{
    if (m_audio) {
        m_audio->disconnect(this);
        m_audio->stop();
    }
    m_audio.reset();
    m_device = nullptr;
}

namespace AudioDevices {

void installSoundCard()
{
    CallRecording::setSource([] { return std::make_unique<AudioInputSource>(); }, &AudioInputSource::available);
}

std::unique_ptr<QAudioSink> makeSink(int sampleRate, int channels)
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
    return std::make_unique<QAudioSink>(device, format);
}

} // namespace AudioDevices
