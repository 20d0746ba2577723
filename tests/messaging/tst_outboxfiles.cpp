/*
 * Checks what the outbox code leaves on disk and what it tells the user when it cannot write.
 * Settings go through a write and a read in a temporary folder, with outside tools looking at the
 * bytes in between, so that a writer and reader sharing the same mistake would not pass. Stored
 * port names are turned into device paths row by row, and a last test makes six kinds of writing
 * fail and inspects the messages. Each test builds its own data and shares no state with the
 * others.
 */
#include "messaging/logic/DialSetup.h"
#include "messaging/logic/OggVorbis.h"
#include "messaging/logic/OnlinePhones.h"
#include "messaging/logic/PhoneRecords.h"
#include "messaging/logic/PortNames.h"
#include "messaging/logic/RecordingFiles.h"
#include "messaging/logic/SendSettings.h"
#include "platform/logic/TextCodec.h"
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

/** The pacing file "SmsCount.xml" (checked with iconv and xmllint) and the stored port names. */
class OutboxFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void missingFileGivesTheDefaults();
    void writtenFileIsGb2312XmlThatToolsRead();
    void fileWrittenByAnotherProgramIsRead();
    void portNamesMapToDevices_data();
    void portNamesMapToDevices();
    void storedPortIsOfferedBesideTheSystemsPorts();
    void unwritableFilesAreSaidInChinese();
};

// The folder is fresh, so the file cannot exist and the values can only be defaults. They are
// compared as strings; number() does the conversion, giving 0 for text that is no number and
// ignoring surrounding blanks.
void OutboxFilesTest::missingFileGivesTheDefaults()
{
    QTemporaryDir dir;
    const SendSettings s = SendSettings::read(dir.filePath(QStringLiteral("SmsCount.xml")));
    QCOMPARE(s.batchCount, QStringLiteral("99"));
    QCOMPARE(s.pauseMinutes, QStringLiteral("51"));
    QCOMPARE(s.intervalSeconds, QStringLiteral("35"));
    QCOMPARE(SendSettings::number(QStringLiteral("abc")), 0);
    QCOMPARE(SendSettings::number(QStringLiteral(" 12 ")), 12);
}

void OutboxFilesTest::writtenFileIsGb2312XmlThatToolsRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SmsCount.xml"));
    SendSettings s;
    // All three values differ from the defaults 99, 51 and 35, so a reader that fell back to its
    // defaults would be noticed below. The "0" also shows that a zero interval is kept as a value
    // and not taken for a missing one.
    s.batchCount = QStringLiteral("3");
    s.pauseMinutes = QStringLiteral("10");
    s.intervalSeconds = QStringLiteral("0");
    QVERIFY(s.write(path));

    QProcess iconv;
    iconv.start(QStringLiteral("iconv"),
        {QStringLiteral("-f"), QStringLiteral("GB2312"), QStringLiteral("-t"), QStringLiteral("UTF-8"), path});
    // False if the program could not be started, so iconv, and xmllint further down, must be
    // installed where the test runs.
    QVERIFY(iconv.waitForFinished());
    // iconv exits with an error on bytes that are not valid in the source encoding, so 0 confirms
    // the content and not just the declaration.
    QCOMPARE(iconv.exitCode(), 0);
    const QString text = QString::fromUtf8(iconv.readAllStandardOutput());
    QVERIFY(text.contains(QStringLiteral("encoding=\"GB2312\"")));
    QVERIFY(text.contains(QStringLiteral("<暂停分钟>10</暂停分钟>")));

    // xmllint's XPath takes no Chinese names: the elements are named through name().
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"),
        {QStringLiteral("--xpath"),
            QStringLiteral("concat(name(/*), '/', name(/*/*), ':', name(/*/*/*[1]), '=', /*/*/*[1], ',', "
                           "name(/*/*/*[2]), '=', /*/*/*[2], ',', name(/*/*/*[3]), '=', /*/*/*[3])"),
            path});
    QVERIFY(xmllint.waitForFinished());
    QCOMPARE(xmllint.exitCode(), 0);
    // The expression picks children by position, so this fixes the nesting and the order of the
    // three elements as well as their names and values.
    QCOMPARE(QString::fromUtf8(xmllint.readAllStandardOutput()).trimmed(),
        QStringLiteral("短信群发设置/MyNode:群发数=3,暂停分钟=10,间隔秒=0"));

    const SendSettings back = SendSettings::read(path);
    QCOMPARE(back.batchCount, QStringLiteral("3"));
    QCOMPARE(back.pauseMinutes, QStringLiteral("10"));
    QCOMPARE(back.intervalSeconds, QStringLiteral("0"));
}

void OutboxFilesTest::fileWrittenByAnotherProgramIsRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SmsCount.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(TextCodec::toGbk(QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<短信群发设置><MyNode>"
                                               "<群发数>150</群发数><间隔秒>40</间隔秒></MyNode></短信群发设置>")));
    // Closing flushes the buffered bytes; read() opens the same path on its own and could
    // otherwise find the file empty.
    file.close();
    const SendSettings s = SendSettings::read(path);
    QCOMPARE(s.batchCount, QStringLiteral("150"));
    QCOMPARE(s.intervalSeconds, QStringLiteral("40"));
    QCOMPARE(s.pauseMinutes, QStringLiteral("51")); // an element that is missing keeps its default
}

// Qt Test calls this before portNamesMapToDevices() and runs that test once per row. COMn becomes
// /dev/ttyS(n-1), so COM1 gives ttyS0 and COM100 gives ttyS99. An empty device means that no port
// is to be opened.
void OutboxFilesTest::portNamesMapToDevices_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("device");
    QTest::newRow("COM1") << "COM1"
                          << "/dev/ttyS0";
    QTest::newRow("lower case com3") << "com3"
                                     << "/dev/ttyS2";
    QTest::newRow("COM100") << "COM100"
                            << "/dev/ttyS99";
    // COM100 is the last number accepted and COM1 the first; the rows on either side of that range
    // give no device.
    QTest::newRow("COM101") << "COM101"
                            << "";
    QTest::newRow("COM0") << "COM0"
                          << "";
    QTest::newRow("closed") << "关闭"
                            << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("other text") << "ttyUSB0"
                                << "";
    // Absolute paths come back unchanged, while "ttyUSB0" without its folder gives nothing.
    QTest::newRow("device path") << "/dev/ttyUSB0"
                                 << "/dev/ttyUSB0";
    QTest::newRow("simulator link") << "/tmp/sim/modem"
                                    << "/tmp/sim/modem";
}

void OutboxFilesTest::portNamesMapToDevices()
{
    QFETCH(QString, stored);
    QFETCH(QString, device);
    QCOMPARE(PortNames::devicePath(stored), device);
}

void OutboxFilesTest::storedPortIsOfferedBesideTheSystemsPorts()
{
    const QStringList offered = PortNames::offered(QStringLiteral("/dev/pts/42"));
    QCOMPARE(offered.first(), QStringLiteral("关闭"));
    QCOMPARE(offered.count(QStringLiteral("/dev/pts/42")), 1);
    // With nothing stored, the closed entry must still appear once, not a second time for the
    // empty name.
    QCOMPARE(PortNames::offered(QString()).count(QStringLiteral("关闭")), 1);
}

void OutboxFilesTest::unwritableFilesAreSaidInChinese()
{
    QTemporaryDir dir;
    // Each file goes into a folder that is not there.
    const QString folder = dir.filePath(QStringLiteral("gone"));
    const QString path = folder + QStringLiteral("/file.xml");
    const QString source = dir.filePath(QStringLiteral("call.ogg"));
    QFile sourceFile(source);
    // The source has to exist, though empty, so that the copy below fails because of the missing
    // folder and not because of a missing source.
    QVERIFY(sourceFile.open(QIODevice::WriteOnly));
    sourceFile.close();
    QList<QPair<QString, QString>> errors; // what was written, the message
    QString error;
    QVERIFY(!SendSettings().write(path, &error));
    errors.append({QStringLiteral("pacing"), error});
    // Cleared before each call, so a writer that fails without setting a message leaves an empty
    // one, which the folder check below rejects, instead of passing with the previous text.
    error.clear();
    QVERIFY(!DialSetup::write(path, DialSettings(), &error));
    errors.append({QStringLiteral("dialing"), error});
    error.clear();
    QVERIFY(!PhoneRecords::writeContacts(path, {}, &error));
    errors.append({QStringLiteral("contacts"), error});
    error.clear();
    PhoneHistory history;
    history.remember(QStringLiteral("127.10.0.2"));
    QVERIFY(!history.saveIfChanged(path, &error));
    errors.append({QStringLiteral("phones"), error});
    error.clear();
    // Here failure shows as an empty result instead of false.
    QVERIFY(RecordingFiles::copyToFolder(source, folder, &error).isEmpty());
    errors.append({QStringLiteral("recording copy"), error});
    error.clear();
    OggWriter writer;
    QVERIFY(!writer.open(path, 8000, 1, 0.3f, &error));
    errors.append({QStringLiteral("recording"), error});
    for (const auto& [what, message] : errors) {
        // The file or its folder is named; the rest is Chinese, without the system's English words.
        QVERIFY2(message.contains(QDir::toNativeSeparators(folder)), qPrintable(what + QStringLiteral(": ") + message));
        QString rest = message;
        // Removes the folder and whatever follows it up to the next blank, so "/file.xml" goes too
        // and the Latin letters of the path do not count as English. The path is escaped because
        // it may hold characters special to a pattern.
        rest.remove(
            QRegularExpression(QRegularExpression::escape(QDir::toNativeSeparators(folder)) + QStringLiteral("\\S*")));
        // Two letters in a row are needed for a match, so a lone Latin letter is tolerated.
        static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
        QVERIFY2(!rest.contains(latin), qPrintable(what + QStringLiteral(": ") + message));
    }
}

ORVANE_TEST_CLASS(OutboxFilesTest)
#include "tst_outboxfiles.moc"
