// Recording and reading Ogg Vorbis files, checked with independent tools: ogginfo (vorbis-tools) and sox.
#include "messaging/logic/CallRecording.h"
#include "messaging/logic/OggVorbis.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns what the program printed, from the error stream if `errors` is set. A program that can't
// be started or takes over 60 seconds gives a marker text instead, which matches none of the
// expected patterns and so shows up in the failure message.
QString run(const QString& program, const QStringList& args, bool errors = false)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    return QString::fromUtf8(errors ? p.readAllStandardError() : p.readAllStandardOutput());
}

// Gives the first captured group as a number, or -1 without a match. The callers compare with a
// small tolerance around a positive value, so -1 fails there like any wrong figure.
double number(const QString& text, const QString& pattern)
{
    const auto m = QRegularExpression(pattern).match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// Records `seconds` of a sine of `frequency` fed at `format`, faster than real time.
bool record(const QString& path, double frequency, PcmSource::Format format, double seconds, QString* error)
{
    // The source is a factory kept outside the recording object, so it is set before start(). The
    // lambda captures by value because it may be called after this function's arguments are gone.
    CallRecording::setSource([=] { return std::make_unique<ToneSource>(frequency, format, seconds); }, {});
    CallRecording recording;
    // Connected before start(), so that no signal can be emitted unseen.
    QSignalSpy ended(&recording, &CallRecording::endedByItself);
    if (!recording.start(path, error))
        return false;
    // The tone ends by itself once all of it was fed.
    if (!ended.wait(60000)) {
        *error = QStringLiteral("the feed did not end");
        return false;
    }
    // The signal's argument is the reason for the end. An empty one means that the tone simply ran
    // out.
    return ended.first().first().toString().isEmpty();
}

} // namespace

// Drives the recorder with synthetic tones in place of a sound device, and the reader with files
// made by other programs. The test functions share the static source setting and one folder, so
// each sets the source it needs and uses file names of its own.
class RecordingTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    // The source is static and would otherwise outlast this class.
    void cleanupTestCase() { CallRecording::setSource({}, {}); }
    void recordingIsOggVorbisAt11025HzMono_data();
    void recordingIsOggVorbisAt11025HzMono();
    void anExistingFileIsNeverOverwritten();
    void withoutInputNoFileIsMade();
    void stopEndsTheFileCleanly();
    void readerReadsFilesOfOtherEncoders_data();
    void readerReadsFilesOfOtherEncoders();
    void readerRefusesDamagedAndForeignFiles_data();
    void readerRefusesDamagedAndForeignFiles();
    void converterKeepsTheTone();

private:
    // Lives as long as the test object, so files stay between test functions and data rows. One
    // test relies on this to make its sample file only once.
    QTemporaryDir m_dir;
};

// The file is to have 11025 Hz mono whatever comes in. The rows cover input that already fits,
// input that must be reduced in both rate and channels, and input whose rate must be raised.
void RecordingTest::recordingIsOggVorbisAt11025HzMono_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::newRow("the device gives 11025 Hz mono") << 11025 << 1;
    QTest::newRow("the device gives 44100 Hz stereo") << 44100 << 2;
    QTest::newRow("the device gives 8000 Hz mono") << 8000 << 1;
}

void RecordingTest::recordingIsOggVorbisAt11025HzMono()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    // The rate in the name gives each row its own file. A shared name would fail on the second
    // row, because start() refuses an existing file.
    const QString path = m_dir.filePath(QStringLiteral("tone%1.ogg").arg(rate));
    QString error;
    QVERIFY2(record(path, 440, {rate, channels}, 12, &error), qPrintable(error));

    const QString info = run(QStringLiteral("ogginfo"), {path});
    QVERIFY2(info.contains(QLatin1String("Rate: 11025")), qPrintable(info));
    QVERIFY2(info.contains(QLatin1String("Channels: 1")), qPrintable(info));
    // The pattern accepts only lengths below one minute, which is enough for 12 seconds. The
    // tolerance of 0.01 s is about 110 samples at 11025 Hz.
    const double played = number(info, QStringLiteral("Playback length: 0m:([0-9.]+)s"));
    QVERIFY2(qAbs(played - 12) < 0.01, qPrintable(info));
    QVERIFY2(!info.contains(QLatin1String("WARNING")) && !info.contains(QLatin1String("ERROR")), qPrintable(info));

    // sox prints the result of stat on the error stream, hence the `true`.
    const QString stat = run(QStringLiteral("sox"), {path, QStringLiteral("-n"), QStringLiteral("stat")}, true);
    const double length = number(stat, QStringLiteral("Length \\(seconds\\):\\s+([0-9.]+)"));
    const double frequency = number(stat, QStringLiteral("Rough\\s+frequency:\\s+([0-9]+)"));
    QVERIFY2(qAbs(length - 12) < 0.05, qPrintable(stat));
    // sox calls its own figure rough, so 10 Hz either way is allowed. A mistake in the rate
    // conversion would shift the tone much further: 8000 Hz samples played at 11025 Hz would give
    // about 606 Hz.
    QVERIFY2(qAbs(frequency - 440) <= 10, qPrintable(stat));
}

void RecordingTest::anExistingFileIsNeverOverwritten()
{
    const QString path = m_dir.filePath(QStringLiteral("taken.ogg"));
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier call");
    earlier.close();
    // A working source is set, so that the refusal below can only come from the existing file.
    CallRecording::setSource([] { return std::make_unique<ToneSource>(440, PcmSource::Format {}, 1); }, {});
    CallRecording recording;
    QString error;
    QVERIFY(!recording.start(path, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    // Returning false is not enough: the file must not have been truncated before the refusal
    // either.
    QCOMPARE(earlier.readAll(), QByteArray("an earlier call"));
}

void RecordingTest::withoutInputNoFileIsMade()
{
    // Empty functions stand for a machine without an input device.
    CallRecording::setSource({}, {});
    QString why;
    QVERIFY(!CallRecording::inputAvailable(&why));
    QVERIFY(!why.isEmpty());
    CallRecording recording;
    const QString path = m_dir.filePath(QStringLiteral("none.ogg"));
    QString error;
    QVERIFY(!recording.start(path, &error));
    // The path must still be free after the failure, or an empty file would block the next attempt
    // under the same name.
    QVERIFY(!QFile::exists(path));
}

void RecordingTest::stopEndsTheFileCleanly()
{
    // A real-time feed stopped in the middle, as the handset put down stops a call.
    CallRecording::setSource([] { return std::make_unique<ToneSource>(440, PcmSource::Format {}, 600, 1.0); }, {});
    CallRecording recording;
    const QString path = m_dir.filePath(QStringLiteral("stopped.ogg"));
    QString error;
    QVERIFY2(recording.start(path, &error), qPrintable(error));
    // Waits in the event loop until more than 5512 frames, half a second, have been recorded, so
    // that the stop falls in the middle of the tone.
    QTRY_VERIFY(recording.frames() > 11025 / 2);
    QVERIFY(recording.levels()[0] > 10);
    QVERIFY2(recording.stop(&error), qPrintable(error));
    QVERIFY(!recording.isRecording());
    QVERIFY2(OggReader::isCompleteStream(path, &error), qPrintable(error));
    OggReader reader;
    QVERIFY2(reader.open(path, &error), qPrintable(error));
    // At least half a second was recorded, and 0.4 leaves a little slack. The upper limit shows
    // that stop() really ended a tone of 600 seconds.
    QVERIFY(reader.info().seconds > 0.4 && reader.info().seconds < 5);
}

void RecordingTest::readerReadsFilesOfOtherEncoders_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::newRow("sox") << "sox" << 8000 << 1;
    QTest::newRow("oggenc, stereo 44.1 kHz") << "oggenc" << 44100 << 2;
}

void RecordingTest::readerReadsFilesOfOtherEncoders()
{
    QFETCH(QString, encoder);
    QFETCH(int, rate);
    QFETCH(int, channels);
    const QString path = m_dir.filePath(encoder + QStringLiteral(".ogg"));
    // sox writes its Ogg file directly. oggenc needs a WAV file as input, so sox makes that first.
    if (encoder == QLatin1String("sox")) {
        run(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                QString::number(channels), path, QStringLiteral("synth"), QStringLiteral("185"), QStringLiteral("sine"),
                QStringLiteral("440")});
    } else {
        const QString wav = m_dir.filePath(QStringLiteral("source.wav"));
        run(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), wav, QStringLiteral("synth"),
                QStringLiteral("185"), QStringLiteral("sine"), QStringLiteral("440")});
        run(QStringLiteral("oggenc"), {QStringLiteral("-Q"), QStringLiteral("-o"), path, wav});
    }
    // The output of run() is not looked at above, so a missing or failing tool is noticed here.
    QVERIFY(QFile::exists(path));
    OggReader reader;
    QString error;
    QVERIFY2(reader.open(path, &error), qPrintable(error));
    QCOMPARE(reader.info().sampleRate, rate);
    QCOMPARE(reader.info().channels, channels);
    // 185 seconds is long enough for the length and the seek below to be tested beyond the first
    // few pages.
    QVERIFY2(qAbs(reader.info().seconds - 185) < 0.01, qPrintable(QString::number(reader.info().seconds)));
    // The samples themselves: a second of full-scale-ish sine.
    QVector<qint16> pcm(rate * channels);
    // read() counts in frames, one sample for each channel, so the buffer needs rate * channels
    // values while the call asks for and returns `rate`.
    QCOMPARE(reader.read(pcm.data(), rate), qsizetype(rate));
    qint16 peak = 0;
    for (const qint16 v : pcm)
        peak = qMax<qint16>(peak, qint16(qAbs(v)));
    // The largest possible value is 32767. Silence or badly scaled samples would stay below 20000.
    QVERIFY2(peak > 20000, qPrintable(QString::number(peak)));
    QVERIFY(reader.seek(180));
    QVERIFY(qAbs(reader.position() - 180) < 0.1);
}

void RecordingTest::readerRefusesDamagedAndForeignFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("cut off") << "cut";
    QTest::newRow("a wav file") << "wav";
    QTest::newRow("text") << "text";
    QTest::newRow("empty") << "empty";
    QTest::newRow("missing") << "missing";
    QTest::newRow("garbage inside") << "hole";
}

// Each kind of bad input must already be refused by open(), with a message and with the reader
// left closed.
void RecordingTest::readerRefusesDamagedAndForeignFiles()
{
    QFETCH(QString, kind);
    const QString good = m_dir.filePath(QStringLiteral("good.ogg"));
    // Made by the first data row and used again by the later ones.
    if (!QFile::exists(good))
        run(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("11025"), good, QStringLiteral("synth"),
                QStringLiteral("20"), QStringLiteral("sine"), QStringLiteral("440")});
    QFile source(good);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    // Stops the test if sox gave no usable file, since the damaged versions are cut from these
    // bytes.
    QVERIFY(bytes.size() > 10000);
    const QString path = m_dir.filePath(kind + QStringLiteral(".ogg"));
    QByteArray content;
    if (kind == QLatin1String("cut"))
        content = bytes.left(bytes.size() * 2 / 3);
    else if (kind == QLatin1String("wav"))
        content = QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + QByteArray(2000, '\0');
    else if (kind == QLatin1String("text"))
        content = "not a recording\n";
    else if (kind == QLatin1String("hole"))
        content = bytes.left(8000) + QByteArray(3000, 'z') + bytes.mid(11000);
    // For "empty" the content is still blank, so a file of 0 bytes is written. For "missing" no
    // file is made at all.
    if (kind != QLatin1String("missing")) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    OggReader reader;
    QString error;
    QVERIFY(!reader.open(path, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!reader.isOpen());
    // The same reader object is used again, so a refused file must leave nothing behind in it that
    // hinders the next one.
    QVERIFY(reader.open(good, &error)); // the whole file still opens
}

void RecordingTest::converterKeepsTheTone()
{
    // A 1 kHz tone at 48 kHz stereo, in blocks of odd sizes: the result has the right number of samples and the
    // tone's zero crossings (2000 a second).
    PcmConverter converter({48000, 2}, 11025);
    QVector<qint16> out;
    qint64 done = 0;
    // The first three blocks add up to 5838 frames and the last has 96000 - 5838 = 90162. Together
    // that is 2 seconds at 48 kHz, so 2 * 11025 = 22050 samples are expected.
    for (const int block : {1000, 4801, 37, 48000 - 5838 + 48000}) {
        QVector<qint16> in(block * 2);
        for (int i = 0; i < block; ++i)
            in[2 * i] = in[2 * i + 1] = qint16(10000 * std::sin(2 * M_PI * 1000 * double(done + i) / 48000));
        // Carries the sine's phase over to the next block. Without it the input itself would jump
        // at each seam and add crossings that the converter didn't cause.
        done += block;
        out += converter.convert(in.constData(), block);
    }
    // Two samples of slack in total, not per block: a converter that rounded at each seam and lost
    // the remainder would drift away with many blocks.
    QVERIFY2(qAbs(out.size() - 2 * 11025) <= 2, qPrintable(QString::number(out.size())));
    int crossings = 0;
    for (qsizetype i = 1; i < out.size(); ++i)
        crossings += (out[i - 1] < 0) != (out[i] < 0);
    // Two seconds with 2000 crossings each make 4000, and 40 is one percent of that.
    QVERIFY2(qAbs(crossings - 4000) < 40, qPrintable(QString::number(crossings)));
}

ORVANE_TEST_CLASS(RecordingTest)
#include "tst_recording.moc"
