#pragma once

#include <QFile>
#include <QString>

#include <memory>

/**
 * Writes 16-bit PCM as an Ogg Vorbis file while it comes in (libvorbisenc): every page goes to the file as the
 * encoder makes it, so an hour of call costs no more memory than a second of it.
 */
class OggWriter
{
public:
    OggWriter();
    ~OggWriter();
    OggWriter(const OggWriter&) = delete;
    OggWriter& operator=(const OggWriter&) = delete;

    /// Creates the file, which must not exist yet, and writes the stream's headers.
    bool open(const QString& path, int sampleRate, int channels, float quality, QString* error = nullptr);
    /// Interleaved samples, `frames` of them per channel.
    bool write(const qint16* samples, qsizetype frames);
    /// Ends the stream (the last page carries its end mark) and closes the file.
    bool close(QString* error = nullptr);
    bool isOpen() const { return m_file.isOpen(); }
    qint64 frames() const { return m_frames; }
    QString errorString() const { return m_error; }

private:
    struct Codec;
    bool drain();
    bool writePage(const void* header, long headerBytes, const void* body, long bodyBytes);

    std::unique_ptr<Codec> m_codec;
    QFile m_file;
    int m_channels = 1;
    qint64 m_frames = 0;
    QString m_error;
};

/** What an Ogg Vorbis file holds. */
struct OggInfo
{
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0;
};

/**
 * Reads an Ogg Vorbis file (libvorbisfile) as 16-bit PCM. A file that is not Ogg Vorbis, or whose stream was cut
 * off (no end mark on its last page, a partial page at its end), does not open.
 */
class OggReader
{
public:
    OggReader();
    ~OggReader();
    OggReader(const OggReader&) = delete;
    OggReader& operator=(const OggReader&) = delete;

    bool open(const QString& path, QString* error = nullptr);
    void close();
    bool isOpen() const;
    OggInfo info() const { return m_info; }

    /// Up to `maxFrames` interleaved frames; 0 at the end of the file, -1 on a damaged stream.
    qsizetype read(qint16* out, qsizetype maxFrames);
    bool seek(double seconds);
    double position() const;

    /// Checks the page structure of a file: every page whole and in order, the last one ending the stream.
    static bool isCompleteStream(const QString& path, QString* error = nullptr);

private:
    struct File;
    std::unique_ptr<File> m_file;
    OggInfo m_info;
};
