/*
 * Encodes 16-bit PCM into an Ogg Vorbis file and decodes such files back. The writer goes from
 * open, which writes the headers, through any number of write calls to close, which ends the
 * stream; samples pass from the encoder as packets into pages, and drain and writePage bring those
 * to the file. The reader first walks the pages of the whole file and opens it only if the last
 * one carries the end-of-stream mark, which the writer's close produces. After that, read, seek
 * and position work on one shared decoding place.
 */
#include "messaging/logic/OggVorbis.h"

#include "platform/logic/FileErrors.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

// ---------------------------------------------------------------------------------------------------------------
// Writing

struct OggWriter::Codec
{
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    // The flags record how far the setup got, so that the destructor clears only what was
    // initialised.
    bool infoReady = false;
    bool dspReady = false;
    bool streamReady = false;

    ~Codec()
    {
        // Taken down in reverse order of setup: the encoder state refers to info, so info has to
        // go last.
        if (streamReady)
            ogg_stream_clear(&stream);
        if (dspReady) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        if (infoReady) {
            vorbis_comment_clear(&comment);
            vorbis_info_clear(&info);
        }
    }
};

OggWriter::OggWriter() = default;

OggWriter::~OggWriter()
{
    // A writer dropped without close() still gets its stream ended, but a failure here is reported
    // to nobody.
    if (m_file.isOpen())
        close();
}

bool OggWriter::open(const QString& path, int sampleRate, int channels, float quality, QString* error)
{
    m_error.clear();
    m_frames = 0;
    m_channels = channels;
    m_file.setFileName(path);
    // Never over an earlier recording.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        m_error = QFileInfo::exists(path) ? QStringLiteral("录音文件“%1”已存在。").arg(QDir::toNativeSeparators(path))
                                          : FileErrors::writeFailure(path, 0, m_file.errorString());
        if (error)
            *error = m_error;
        return false;
    }
    m_codec = std::make_unique<Codec>();
    Codec& c = *m_codec;
    vorbis_info_init(&c.info);
    vorbis_comment_init(&c.comment);
    c.infoReady = true;
    // A refused format removes the file just created, so no empty recording stays behind and a new
    // attempt at the same path doesn't fail on NewOnly.
    if (vorbis_encode_init_vbr(&c.info, channels, sampleRate, quality) != 0) {
        m_error = QStringLiteral("Vorbis编码器不支持%1 Hz、%2声道").arg(sampleRate).arg(channels);
        m_file.close();
        m_file.remove();
        m_codec.reset();
        if (error)
            *error = m_error;
        return false;
    }
    vorbis_comment_add_tag(&c.comment, "ENCODER", "OrvaneCRM");
    vorbis_analysis_init(&c.dsp, &c.info);
    vorbis_block_init(&c.dsp, &c.block);
    c.dspReady = true;
    ogg_stream_init(&c.stream, 0);
    c.streamReady = true;

    ogg_packet header;
    ogg_packet comments;
    ogg_packet codebooks;
    // Vorbis requires these three packets first and in this order: identification, comments,
    // codebooks.
    vorbis_analysis_headerout(&c.dsp, &c.comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&c.stream, &header);
    ogg_stream_packetin(&c.stream, &comments);
    ogg_stream_packetin(&c.stream, &codebooks);
    ogg_page page;
    // The audio starts on a page of its own.
    while (ogg_stream_flush(&c.stream, &page) != 0) {
        if (!writePage(page.header, page.header_len, page.body, page.body_len)) {
            if (error)
                *error = m_error;
            return false;
        }
    }
    return true;
}

bool OggWriter::writePage(const void* header, long headerBytes, const void* body, long bodyBytes)
{
    if (m_file.write(static_cast<const char*>(header), headerBytes) != headerBytes
        || m_file.write(static_cast<const char*>(body), bodyBytes) != bodyBytes) {
        m_error = FileErrors::writeFailure(m_file.fileName(), 0, m_file.errorString());
        return false;
    }
    return true;
}

bool OggWriter::drain()
{
    Codec& c = *m_codec;
    ogg_packet packet;
    ogg_page page;
    // Runs until the encoder has no full block left. Packets come out through the bitrate calls,
    // which is why vorbis_analysis gets no packet to fill. Only full pages are written; the
    // remainder waits in the stream for later samples or for the flush in close().
    while (vorbis_analysis_blockout(&c.dsp, &c.block) == 1) {
        vorbis_analysis(&c.block, nullptr);
        vorbis_bitrate_addblock(&c.block);
        while (vorbis_bitrate_flushpacket(&c.dsp, &packet) != 0) {
            ogg_stream_packetin(&c.stream, &packet);
            while (ogg_stream_pageout(&c.stream, &page) != 0) {
                if (!writePage(page.header, page.header_len, page.body, page.body_len))
                    return false;
            }
        }
    }
    return true;
}

bool OggWriter::write(const qint16* samples, qsizetype frames)
{
    if (!m_codec || !m_file.isOpen())
        return false;
    // Large blocks are handed to the encoder in slices, so that its buffers stay small.
    constexpr qsizetype kSlice = 4096;
    // 10,000 frames go in as 4096, 4096 and 1808. The loop never hands over 0 frames, which the
    // encoder would take as the end of the stream.
    for (qsizetype done = 0; done < frames;) {
        const qsizetype n = qMin(kSlice, frames - done);
        float** buffer = vorbis_analysis_buffer(&m_codec->dsp, int(n));
        for (qsizetype i = 0; i < n; ++i) {
            // The samples are interleaved by channel while the encoder wants one array per
            // channel, in the range -1 to 1: -32768 becomes -1.0 and 16384 becomes 0.5.
            for (int ch = 0; ch < m_channels; ++ch)
                buffer[ch][i] = float(samples[(done + i) * m_channels + ch]) / 32768.0f;
        }
        vorbis_analysis_wrote(&m_codec->dsp, int(n));
        if (!drain())
            return false;
        done += n;
    }
    m_frames += frames;
    return true;
}

bool OggWriter::close(QString* error)
{
    bool ok = true;
    if (m_codec && m_file.isOpen()) {
        // Zero samples tell the encoder that the audio is over, so that its last packet carries
        // the end-of-stream mark. drain() then takes the remaining blocks, and the flush writes
        // the last page even if it is not full.
        vorbis_analysis_wrote(&m_codec->dsp, 0);
        ok = drain();
        ogg_page page;
        while (ok && ogg_stream_flush(&m_codec->stream, &page) != 0)
            ok = writePage(page.header, page.header_len, page.body, page.body_len);
    }
    m_codec.reset();
    if (m_file.isOpen()) {
        // The flush stands first so that it runs even after an earlier failure.
        ok = m_file.flush() && ok;
        m_file.close();
    }
    if (!ok && error)
        *error = m_error;
    return ok;
}

// ---------------------------------------------------------------------------------------------------------------
// Reading

struct OggReader::File
{
    OggVorbis_File vf;
    bool open = false;
    int section = 0;

    ~File()
    {
        // Only a successfully opened vf may be cleared, hence the flag.
        if (open)
            ov_clear(&vf);
    }
};

OggReader::OggReader() = default;
OggReader::~OggReader() = default;

bool OggReader::isCompleteStream(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = FileErrors::readFailure(path, 0, file.errorString());
        return false;
    }
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_page page;
    qint64 pages = 0;
    bool lastEnds = false;
    bool broken = false;
    while (!broken) {
        char* buffer = ogg_sync_buffer(&sync, 65536);
        const qint64 got = file.read(buffer, 65536);
        if (got < 0) {
            broken = true;
            break;
        }
        // At the end of the file this passes 0 bytes, and the loop below runs once more before the
        // outer one stops.
        ogg_sync_wrote(&sync, long(got));
        for (;;) {
            const int r = ogg_sync_pageout(&sync, &page);
            if (r == 0)
                break;
            if (r < 0) {
                broken = true; // bytes that are no page: a hole or another format
                break;
            }
            ++pages;
            // Overwritten by each page, so after the loop it speaks for the last page alone.
            lastEnds = ogg_page_eos(&page) != 0;
        }
        if (got == 0)
            break;
    }
    // A page cut off at the end stays in the buffer.
    const bool leftover = sync.fill > sync.returned;
    ogg_sync_clear(&sync);
    const bool complete = !broken && pages > 0 && lastEnds && !leftover;
    if (!complete && error)
        *error = pages == 0 ? QStringLiteral("不是Ogg文件") : QStringLiteral("文件不完整");
    return complete;
}

bool OggReader::open(const QString& path, QString* error)
{
    // Closing first means a failed open leaves the reader closed with a default m_info, not on the
    // earlier file.
    close();
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("文件不存在");
        return false;
    }
    if (!isCompleteStream(path, error))
        return false;
    auto file = std::make_unique<File>();
    if (ov_fopen(QFile::encodeName(path).constData(), &file->vf) != 0) {
        if (error)
            *error = QStringLiteral("不是Ogg Vorbis文件");
        return false;
    }
    file->open = true;
    const vorbis_info* vi = ov_info(&file->vf, -1);
    if (!vi || vi->channels < 1 || vi->rate < 1) {
        if (error)
            *error = QStringLiteral("不是Ogg Vorbis文件");
        return false;
    }
    m_info.sampleRate = int(vi->rate);
    m_info.channels = vi->channels;
    const double total = ov_time_total(&file->vf, -1);
    // ov_time_total answers with a negative code on failure; the length is then given as 0.
    m_info.seconds = total > 0 ? total : 0;
    // Handed over last: on the earlier returns the local object goes out of scope and releases the
    // decoder itself.
    m_file = std::move(file);
    return true;
}

void OggReader::close()
{
    m_file.reset();
    m_info = OggInfo();
}

bool OggReader::isOpen() const
{
    return m_file && m_file->open;
}

qsizetype OggReader::read(qint16* out, qsizetype maxFrames)
{
    if (!isOpen() || maxFrames <= 0)
        return 0;
    const int channels = m_info.channels;
    char* bytes = reinterpret_cast<char*>(out);
    // The caller's buffer must hold maxFrames times channels samples. For 1000 stereo frames that
    // is 4000 bytes; if the stream ends after 2400, the result is 600.
    const qsizetype wanted = maxFrames * channels * qsizetype(sizeof(qint16));
    qsizetype got = 0;
    while (got < wanted) {
        // One call may return far less than asked for, so the loop goes on until the buffer is
        // full or the stream ends. The constants ask for little-endian, 2-byte, signed samples.
        const long r
            = ov_read(&m_file->vf, bytes + got, int(qMin<qsizetype>(wanted - got, 1 << 16)), 0, 2, 1, &m_file->section);
        if (r == 0)
            break;
        if (r < 0) {
            // A hole is a gap in the data, after which decoding can go on. Another error returns
            // the frames already decoded, or -1 if there are none, while 0 means the end.
            if (r == OV_HOLE)
                continue;
            return got > 0 ? got / (channels * qsizetype(sizeof(qint16))) : -1;
        }
        got += r;
    }
    return got / (channels * qsizetype(sizeof(qint16)));
}

bool OggReader::seek(double seconds)
{
    // A negative time goes to the start; a closed reader answers false.
    return isOpen() && ov_time_seek(&m_file->vf, qMax(0.0, seconds)) == 0;
}

double OggReader::position() const
{
    return isOpen() ? ov_time_tell(&m_file->vf) : 0;
}
