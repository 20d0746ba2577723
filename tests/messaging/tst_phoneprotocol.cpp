/*
 * Pits the program's encoders and decoders for phone messages against outside tools. Text
 * enciphered by the program is deciphered by OpenSSL and the other way round, while URL and Base64
 * forms are compared with Python's. PhoneProtocolTest covers the formats and the refusals;
 * PhoneTimeTest covers moments in time, needs TZ set in the environment and skips itself
 * otherwise. A slot ending in _data fills the table from which the slot of the same name fetches
 * one row per run, so column names and types must agree between the two.
 */
#include "core/logic/DesCipher.h"
#include "core/logic/PhoneTexts.h"
#include "core/logic/UrlText.h"
#include "messaging/logic/PhoneProtocol.h"
#include "tests/support/Peers.h"
#include "tests/support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTimeZone>
#include <QtTest>

using namespace PhoneProtocol;

namespace {

// Turns the success flag and output argument of UrlDecodeText into one optional, so that a refused
// text stays distinct from one that decodes to nothing: an empty input gives an optional holding
// an empty string, not nullopt.
std::optional<QString> urlDecoded(const QString& text)
{
    QString decoded;
    if (!UrlDecodeText(text, &decoded))
        return std::nullopt;
    return decoded;
}

// What a phone sends, enciphered by OpenSSL.
QByteArray phoneDatagram(const QByteArray& text, QString* error)
{
    // The false asks for enciphering; passing true, as commandsDecipherWithOpenssl does, goes the
    // other way. Each cipher byte becomes two hex digits, so a text of 38 bytes, padded to 40,
    // travels as 80 digits.
    return Peers::opensslDes(text, kDatagramKey, false, error).toHex().toUpper();
}

} // namespace

/** The wire format against OpenSSL and Python: datagrams both ways, the TCP lines, bad input of every kind. */
class PhoneProtocolTest : public QObject
{
    Q_OBJECT
private slots:
    void commandsDecipherWithOpenssl_data();
    void commandsDecipherWithOpenssl();
    void readsDatagramsOfOpenssl_data();
    void readsDatagramsOfOpenssl();
    void refusesBadDatagrams_data();
    void refusesBadDatagrams();
    void urlEncodingAgreesWithPython();
    void urlDecoding_data();
    void urlDecoding();
    void openingLineDeciphers();
    void phoneNumbers_data();
    void phoneNumbers();
    void reminderTextsAgreeWithPython();
    void reminderPieces_data();
    void reminderPieces();
};

// The pairing codes include characters with a meaning in patterns, as in a+b and 1(2, and Chinese
// ones that take several UTF-8 bytes each. An empty message keeps its MSG tag, with nothing after
// the equals sign.
void PhoneProtocolTest::commandsDecipherWithOpenssl_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("pairing");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("hello") << 0 << QStringLiteral("8888") << QString()
                           << QStringLiteral("<SCMD=0/><RAND=8888/><MSG=/>");
    QTest::newRow("dial") << 5 << QStringLiteral("a+b") << QStringLiteral("013812345678")
                          << QStringLiteral("<SCMD=5/><RAND=a+b/><MSG=013812345678/>");
    QTest::newRow("hang up") << 50 << QStringLiteral("1(2") << QString()
                             << QStringLiteral("<SCMD=50/><RAND=1(2/><MSG=/>");
    QTest::newRow("chinese code") << 200 << QStringLiteral("店铺码") << QString()
                                  << QStringLiteral("<SCMD=200/><RAND=店铺码/><MSG=/>");
}

void PhoneProtocolTest::commandsDecipherWithOpenssl()
{
    QFETCH(int, code);
    QFETCH(QString, pairing);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    // serverCommandText builds the tagged text, and encodeDatagram enciphers it and writes it as
    // hex. A slip in either one shows up as a different plain text below.
    const QByteArray datagram = encodeDatagram(serverCommandText(code, pairing, message));
    // QByteArray::fromHex skips characters that are not hex digits, so deciphering alone would not
    // notice a stray blank or dash inside the datagram. This pattern does, and it also pins the
    // digits to upper case.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(QString::fromLatin1(datagram)).hasMatch());
    QString error;
    const QByteArray plain = Peers::opensslDes(QByteArray::fromHex(datagram), kDatagramKey, true, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(QString::fromUtf8(plain), expected);
}

void PhoneProtocolTest::readsDatagramsOfOpenssl_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("pairing");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("equip");
    QTest::newRow("answer") << QByteArray("<CCMD=200/><RAND=8888/><MSG=2.6/><EQUIP=Redmi Note 9/>")
                            << QStringLiteral("8888") << 200 << QStringLiteral("2.6") << QStringLiteral("Redmi Note 9");
    // The code is compared as text: characters that mean something in a pattern are plain characters.
    QTest::newRow("plus in code") << QByteArray("<CCMD=0/><RAND=a+b/><MSG=3.1/><EQUIP=P1/>") << QStringLiteral("a+b")
                                  << 0 << QStringLiteral("3.1") << QStringLiteral("P1");
    QTest::newRow("bracket in code") << QByteArray("<CCMD=206/><RAND=1(2/><MSG=13800138000/><EQUIP=P1/>")
                                     << QStringLiteral("1(2") << 206 << QStringLiteral("13800138000")
                                     << QStringLiteral("P1");
    // The blanks at both ends of the message are dropped, while the one inside the equipment name
    // stays.
    QTest::newRow("error text") << QString::fromUtf8("<CCMD=405/><RAND=x/><MSG= 对方正忙 /><EQUIP=华为 P30/>").toUtf8()
                                << QStringLiteral("x") << 405 << QStringLiteral("对方正忙")
                                << QStringLiteral("华为 P30");
    // An empty pairing code is matched by an empty RAND field, and an empty message is no fault.
    QTest::newRow("empty code") << QByteArray("<CCMD=2050/><RAND=/><MSG=/><EQUIP=P/>") << QString() << 2050 << QString()
                                << QStringLiteral("P");
    // The two control bytes after the 1 vanish from the message. In the name the tab turns into
    // one blank, and the carriage return and line feed at the end leave nothing behind.
    QTest::newRow("control chars") << QByteArray("<CCMD=0/><RAND=k/><MSG=1\x01\x02/><EQUIP=P\tQ\r\n/>")
                                   << QStringLiteral("k") << 0 << QStringLiteral("1") << QStringLiteral("P Q");
}

void PhoneProtocolTest::readsDatagramsOfOpenssl()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, pairing);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, equip);
    QString error;
    const QByteArray datagram = phoneDatagram(text, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const DatagramReading reading = readPhoneDatagram(datagram, pairing);
    // The fault is compared first because QCOMPARE leaves the slot on a mismatch: a refused
    // datagram is then reported by its reason and not by a puzzling code of -1.
    QCOMPARE(reading.fault, DatagramFault::None);
    QCOMPARE(reading.datagram.code, code);
    QCOMPARE(reading.datagram.message, message);
    QCOMPARE(reading.datagram.equip, equip);
    // Lower-case hex reads the same.
    QCOMPARE(readPhoneDatagram(datagram.toLower(), pairing).datagram.code, code);
}

// The expected faults also fix the order of the reader's checks. The eleven characters of "hello
// phone" are neither hex nor whole blocks, yet the row wants NotHex, so the digits are judged
// before the length. The pairing code in force for these rows is a+b, passed in by
// refusesBadDatagrams.
void PhoneProtocolTest::refusesBadDatagrams_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("fault");
    QString error;
    // This text is in order by itself; several rows below damage its 80 hex digits in one place.
    const QByteArray good = phoneDatagram("<CCMD=0/><RAND=a+b/><MSG=1/><EQUIP=P/>", &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTest::newRow("empty") << QByteArray() << int(DatagramFault::NotWholeBlocks);
    QTest::newRow("garbage") << QByteArray("hello phone") << int(DatagramFault::NotHex);
    QTest::newRow("odd length") << good + "A" << int(DatagramFault::NotWholeBlocks);
    // Eight digits are four bytes. The 80 digits become 72, which is still valid hex but holds
    // four and a half cipher blocks of 8 bytes.
    QTest::newRow("half block") << good.left(good.size() - 8) << int(DatagramFault::NotWholeBlocks);
    // 65,536 valid digits would make 4,096 whole blocks, so size alone is the reason for this
    // refusal.
    QTest::newRow("64 KB") << QByteArray(64 * 1024, 'A') << int(DatagramFault::Oversized);
    // The NUL takes the place of the fifth digit, so the length still fits whole blocks. A reader
    // that took the datagram for a C string would stop after four digits and blame the length
    // instead.
    QTest::newRow("NUL inside") << good.left(4) + QByteArray(1, '\0') + good.mid(5) << int(DatagramFault::NotHex);
    // A last block whose pad byte is 9, made by OpenSSL without its own padding.
    const QByteArray pad9
        = Peers::opensslDes(QByteArray("ABCDEFG\x09", 8), kDatagramKey, false, &error, {QStringLiteral("-nopad")});
    QTest::newRow("pad byte 9") << pad9.toHex() << int(DatagramFault::BadPadding);
    // The length is given by hand because the literal holds a NUL, at which QByteArray would
    // otherwise stop. Padding for 8-byte blocks runs from 1 to 8, so 0 is as impossible as 9.
    const QByteArray pad0
        = Peers::opensslDes(QByteArray("ABCDEFG\x00", 8), kDatagramKey, false, &error, {QStringLiteral("-nopad")});
    QTest::newRow("pad byte 0") << pad0.toHex() << int(DatagramFault::BadPadding);
    // The last byte, 3, claims three bytes of padding, but the third from the end is 1. A reader
    // that trusted the last byte alone would accept the block and cut it to ABCDE.
    const QByteArray uneven = Peers::opensslDes(
        QByteArray("ABCDE\x01\x03\x03", 8), kDatagramKey, false, &error, {QStringLiteral("-nopad")});
    QTest::newRow("uneven pad") << uneven.toHex() << int(DatagramFault::BadPadding);
    // Under the wrong key the end of the text deciphers to something that is no proper padding.
    // Text and keys are fixed, so the outcome is the same on each run.
    QTest::newRow("other key") << DesEncryptHex("<CCMD=0/><RAND=a+b/><MSG=1/><EQUIP=P/>", "otherkey").toLatin1()
                               << int(DatagramFault::BadPadding);
    QTest::newRow("not UTF-8") << phoneDatagram("<CCMD=0/><RAND=a+b/><MSG=\xff\xfe/><EQUIP=P/>", &error)
                               << int(DatagramFault::NotUtf8);
    // SCMD is the tag of the commands this program sends, so a datagram from a computer gets a
    // fault of its own instead of the general NotACommand.
    QTest::newRow("computer's command") << phoneDatagram("<SCMD=0/><RAND=a+b/><MSG=/>", &error)
                                        << int(DatagramFault::FromComputer);
    QTest::newRow("letters in code") << phoneDatagram("<CCMD=2x/><RAND=a+b/><MSG=/><EQUIP=P/>", &error)
                                     << int(DatagramFault::NotACommand);
    QTest::newRow("junk before") << phoneDatagram("x<CCMD=0/><RAND=a+b/><MSG=/><EQUIP=P/>", &error)
                                 << int(DatagramFault::NotACommand);
    // Taken as a pattern, the expected a+b would match aab, and the two are equally long, so only
    // a comparison as plain text tells them apart.
    QTest::newRow("wrong code") << phoneDatagram("<CCMD=206/><RAND=aab/><MSG=110/><EQUIP=P/>", &error)
                                << int(DatagramFault::WrongPairingCode);
    // The same trap from the other side: if the received a.b were used as the pattern, it would
    // match the expected a+b.
    QTest::newRow("code as pattern") << phoneDatagram("<CCMD=206/><RAND=a.b/><MSG=110/><EQUIP=P/>", &error)
                                     << int(DatagramFault::WrongPairingCode);
    // The pairing code and the tags are in order here; the 201 characters of the name are what
    // goes past the limit.
    QTest::newRow("long name") << phoneDatagram("<CCMD=0/><RAND=a+b/><MSG=/><EQUIP=" + QByteArray(201, 'n') + "/>",
        &error) << int(DatagramFault::FieldTooLong);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void PhoneProtocolTest::refusesBadDatagrams()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, fault);
    const DatagramReading reading = readPhoneDatagram(datagram, QStringLiteral("a+b"));
    QCOMPARE(int(reading.fault), fault);
    // A refused datagram carries -1 because 0 is a real code, which phones send in rows that are
    // accepted.
    QCOMPARE(reading.datagram.code, -1);
    QVERIFY(!faultText(reading.fault).isEmpty());
}

// The texts go to Python as one JSON array on standard input, which keeps quotes, line ends and
// emoji whole, and come back as one line of output per text.
void PhoneProtocolTest::urlEncodingAgreesWithPython()
{
    const QStringList texts {QStringLiteral("OK"), QStringLiteral("a b+c%d"), QStringLiteral("!$'()*-.@_~"),
        QStringLiteral("<phone>13800138000</phone><msgbody>您好，张三！</msgbody>"), QStringLiteral("😀 emoji"),
        QStringLiteral("tab\tline\r\n"), QStringLiteral("/?&=#\"\\"), QString(), QStringLiteral("中文~")};
    // Python keeps "~" as it is; the phone app writes it as %7E.
    const QString script
        = QStringLiteral("import json,sys,urllib.parse\n"
                         "for t in json.load(sys.stdin):\n"
                         "    print(urllib.parse.quote_plus(t, safe=\"!$'()*-.@_\").replace('~','%7E'))\n");
    QString error;
    const QByteArray out = Peers::python(
        script, QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QList<QByteArray> lines = out.split('\n');
    // Each print ends in a newline, so the split leaves an empty piece after the last: nine texts
    // give ten pieces. The empty text prints an empty line and is counted too, and line ends
    // inside a text are escaped as %0D%0A, so they cannot upset the count.
    QCOMPARE(lines.size(), texts.size() + 1);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QCOMPARE(UrlEncodeText(texts.at(i)), QString::fromLatin1(lines.at(i)));
        QCOMPARE(urlDecoded(UrlEncodeText(texts.at(i))), std::optional<QString>(texts.at(i)));
    }
}

void PhoneProtocolTest::urlDecoding_data()
{
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QStringLiteral("bye") << true << QStringLiteral("bye");
    QTest::newRow("plus") << QStringLiteral("a+b") << true << QStringLiteral("a b");
    // A doubled percent sign yields a single one, whereas a lone one at the end of the text is
    // refused further down.
    QTest::newRow("percent twice") << QStringLiteral("100%%") << true << QStringLiteral("100%");
    QTest::newRow("lower hex") << QStringLiteral("%e4%b8%ad") << true << QStringLiteral("中");
    // Characters that were never escaped pass through unchanged, even outside ASCII.
    QTest::newRow("raw chinese") << QStringLiteral("中文") << true << QStringLiteral("中文");
    QTest::newRow("short escape") << QStringLiteral("ab%4") << false << QString();
    QTest::newRow("percent at end") << QStringLiteral("ab%") << false << QString();
    QTest::newRow("not hex") << QStringLiteral("%G1") << false << QString();
    QTest::newRow("not UTF-8") << QStringLiteral("%FF%FE") << false << QString();
    // 中 is the three bytes E4 B8 AD. With the last one missing the escapes themselves are well
    // formed, but the bytes they give are not UTF-8.
    QTest::newRow("half character") << QStringLiteral("%E4%B8") << false << QString();
}

void PhoneProtocolTest::urlDecoding()
{
    QFETCH(QString, encoded);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    const std::optional<QString> decoded = urlDecoded(encoded);
    QCOMPARE(decoded.has_value(), ok);
    if (ok)
        QCOMPARE(*decoded, text);
}

// Peels off the layers in reverse: URL decoding gives hex text, the hex gives cipher bytes, and
// OpenSSL deciphers those with kStreamKey, where the datagrams use kDatagramKey.
void PhoneProtocolTest::openingLineDeciphers()
{
    const QList<std::pair<QString, QString>> cases {
        {openingLine(Transfer::Sending), QStringLiteral("<TSCMD=8/>")},
        {openingLine(Transfer::Reminder), QStringLiteral("<TSCMD=3/>")},
        {openingLine(Transfer::SmsDownload, QStringLiteral("date >=1 and date <=2")),
            QStringLiteral("<TSCMD=1/><WHERE=date >=1 and date <=2/>")},
    };
    for (const auto& [line, expected] : cases) {
        const std::optional<QString> hex = urlDecoded(line);
        QVERIFY(hex);
        QString error;
        const QByteArray plain = Peers::opensslDes(QByteArray::fromHex(hex->toLatin1()), kStreamKey, true, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(QString::fromUtf8(plain), expected);
    }
    // A line with a message is URL-encoded but not enciphered: its angle brackets are readable as
    // %3C and %3E, and the blank becomes a plus.
    QCOMPARE(smsLine(QStringLiteral("138"), QStringLiteral("a b")),
        QStringLiteral("%3Cphone%3E138%3C%2Fphone%3E%3Cmsgbody%3Ea+b%3C%2Fmsgbody%3E"));
}

// A plus may open a number but not stand inside it, * and # are accepted for service numbers, and
// 32 digits still pass where 33 do not.
void PhoneProtocolTest::phoneNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("mobile") << QStringLiteral("13800138000") << true;
    QTest::newRow("plus") << QStringLiteral("+8613800138000") << true;
    QTest::newRow("service") << QStringLiteral("*99#") << true;
    QTest::newRow("32 digits") << QString(32, QLatin1Char('1')) << true;
    QTest::newRow("33 digits") << QString(33, QLatin1Char('1')) << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("quote") << QStringLiteral("138'; drop table") << false;
    QTest::newRow("path") << QStringLiteral("../../etc/passwd") << false;
    QTest::newRow("space") << QStringLiteral("138 0013") << false;
    // In a regular expression the $ sign also matches just before a final line end, so a check
    // that relied on it would let this text through.
    QTest::newRow("newline") << QStringLiteral("138\n") << false;
    QTest::newRow("plus inside") << QStringLiteral("138+001") << false;
}

void PhoneProtocolTest::phoneNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QCOMPARE(IsValidPhoneNumber(text), ok);
}

void PhoneProtocolTest::reminderTextsAgreeWithPython()
{
    ReminderEntry entry;
    entry.title = QStringLiteral("回访张三：续费");
    entry.description = QStringLiteral("上次交流日期：2024-5-6\n客户姓名：张三");
    entry.start = QDateTime(QDate(2024, 5, 6), QTime(9, 0));
    entry.end = entry.start.addSecs(1800);
    const QString message = reminderMessage(entry);
    QString error;
    // The description contains a line end, so the two texts are parted by a NUL instead. The
    // doubled backslash leaves the escape for Python to read.
    const QByteArray out = Peers::python(QStringLiteral("import base64,sys\n"
                                                        "for line in sys.stdin.read().split('\\x00'):\n"
                                                        "    print(base64.b64encode(line.encode()).decode())\n"),
        (entry.title + QChar(0) + entry.description).toUtf8(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QList<QByteArray> lines = out.split('\n');
    // Only the beginning and the end of the message are compared, since the times between them
    // depend on the time zone; reminderTimes checks those.
    QVERIFY(message.startsWith(QStringLiteral("<title=%1/><des=%2/><start=")
                                   .arg(QString::fromLatin1(lines.at(0)), QString::fromLatin1(lines.at(1)))));
    QVERIFY(message.endsWith(QStringLiteral("/><allday=0/><alarm=1/><min=10/><method=1/>")));
    // Plain ASCII, whatever the texts.
    for (const QChar c : message)
        QVERIFY(c.unicode() < 128);
}

void PhoneProtocolTest::reminderPieces_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("pieces");
    QTest::newRow("1") << 1 << QList<int> {1};
    QTest::newRow("1024") << 1024 << QList<int> {1024};
    QTest::newRow("1025") << 1025 << QList<int> {1024, 1};
    // A piece holds at most 1024 characters and the last takes the rest: 2100 is 1024 + 1024 + 52.
    // A length of exactly 1024 gives one piece with no empty one after it.
    QTest::newRow("2100") << 2100 << QList<int> {1024, 1024, 52};
    QTest::newRow("2500") << 2500 << QList<int> {1024, 1024, 452};
}

void PhoneProtocolTest::reminderPieces()
{
    QFETCH(int, length);
    QFETCH(QList<int>, pieces);
    QString message;
    // The letters repeat every 26 characters, and 1024 divided by 26 leaves 10, so the second
    // piece starts with k and not with a. Pieces in the wrong order would therefore change the
    // joined text.
    for (int i = 0; i < length; ++i)
        message += QChar(u'a' + i % 26);
    const QStringList got = PhoneProtocol::reminderPieces(message);
    QList<int> sizes;
    for (const QString& piece : got)
        sizes << int(piece.size());
    QCOMPARE(sizes, pieces);
    QCOMPARE(got.join(QString()), message);
}

/**
 * Times sent to phones are true moments of local time. Run under TZ=Asia/Shanghai and under TZ=UTC; GNU date
 * is the second opinion.
 */
class PhoneTimeTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void epochOfLocalTimes();
    void downloadConditions();
    void reminderTimes();

private:
    // Kept out of the slots, because QtTest would otherwise treat it as a test.
    qint64 dateCommand(const QString& local);
    QString m_zone;
};

// QtTest calls this before the other slots, and a skip or failure here keeps them from running.
void PhoneTimeTest::initTestCase()
{
    m_zone = qEnvironmentVariable("TZ");
    if (m_zone != QLatin1String("Asia/Shanghai") && m_zone != QLatin1String("UTC"))
        QSKIP("runs under TZ=Asia/Shanghai and TZ=UTC");
    // Proves that Qt really works in the zone TZ names: Shanghai is 8 * 3600 = 28,800 seconds
    // ahead of UTC.
    QCOMPARE(QDateTime(QDate(2024, 1, 1), QTime(0, 0)).offsetFromUtc(), m_zone == QLatin1String("UTC") ? 0 : 8 * 3600);
}

// The child process inherits TZ, so it reads the text in the same zone as the test. It answers in
// seconds, hence the factor 1000. If it gives no number the result is 0, which fails the
// comparison in the caller.
qint64 PhoneTimeTest::dateCommand(const QString& local)
{
    QProcess date;
    date.start(QStringLiteral("date"), {QStringLiteral("-d"), local, QStringLiteral("+%s")});
    date.waitForFinished(10000);
    return date.readAllStandardOutput().trimmed().toLongLong() * 1000;
}

void PhoneTimeTest::epochOfLocalTimes()
{
    const bool china = m_zone == QLatin1String("Asia/Shanghai");
    const qint64 newYear = epochMs(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    // Midnight comes to Shanghai 28,800,000 ms earlier than to UTC, which is the difference
    // between the two numbers.
    QCOMPARE(newYear, china ? Q_INT64_C(1704038400000) : Q_INT64_C(1704067200000));
    QCOMPARE(newYear, dateCommand(QStringLiteral("2024-01-01 00:00:00")));
    const qint64 may = epochMs(QDateTime(QDate(2024, 5, 6), QTime(9, 0)));
    QCOMPARE(may, china ? Q_INT64_C(1714957200000) : Q_INT64_C(1714986000000));
    QCOMPARE(may, dateCommand(QStringLiteral("2024-05-06 09:00:00")));
}

void PhoneTimeTest::downloadConditions()
{
    const bool china = m_zone == QLatin1String("Asia/Shanghai");
    const QDate first(2024, 1, 1);
    const QDate last(2024, 1, 31);
    // The first day from its midnight, the last day to its last second, in the shop's own time.
    const QString start = china ? QStringLiteral("1704038400000") : QStringLiteral("1704067200000");
    // In UTC, 31 days after 1704067200000 is 1706745600000, the start of February; one second less
    // is the last second of January.
    const QString end = china ? QStringLiteral("1706716799000") : QStringLiteral("1706745599000");
    QCOMPARE(smsDownloadWhere(first, last), QStringLiteral("date >=") + start + QStringLiteral(" and date <=") + end);
    // An invalid date drops its side of the condition together with the "and". With both missing
    // the condition is empty.
    QCOMPARE(smsDownloadWhere(QDate(), last), QStringLiteral("date <=") + end);
    QCOMPARE(smsDownloadWhere(first, QDate()), QStringLiteral("date >=") + start);
    QCOMPARE(callLogDownloadWhere(QDate(), QDate()), QString());
    QCOMPARE(callLogDownloadWhere(first, last),
        QStringLiteral("Calls.DATE >=") + start + QStringLiteral(" and Calls.DATE <=") + end);
    QCOMPARE(QString::number(dateCommand(QStringLiteral("2024-01-31 23:59:59"))), end);
}

void PhoneTimeTest::reminderTimes()
{
    const bool china = m_zone == QLatin1String("Asia/Shanghai");
    ReminderEntry entry;
    entry.title = QStringLiteral("t");
    // The half second passes on to the end through addSecs, yet neither is sent: the expected
    // numbers are whole seconds.
    entry.start = QDateTime(QDate(2024, 5, 6), QTime(9, 0, 0, 500));
    entry.end = entry.start.addSecs(1800);
    const qint64 start = china ? Q_INT64_C(1714957200000) : Q_INT64_C(1714986000000);
    QVERIFY(reminderMessage(entry).contains(
        QStringLiteral("<start=%1/><end=%2/><allday=0/>").arg(start).arg(start + 1800 * 1000)));
    // An all-day entry runs from 00:00 UTC of its day to the next, which the phone's calendar shows as that day.
    entry.start = QDateTime(QDate(2024, 5, 6), QTime(0, 0));
    entry.end = entry.start.addSecs(1800);
    entry.allDay = true;
    // The numbers are the same in both zones and lie 86,400,000 ms apart, a full day. The entry's
    // own end, half an hour after its start, is not used.
    QVERIFY(reminderMessage(entry).contains(QStringLiteral("<start=1714953600000/><end=1715040000000/><allday=1/>")));
}

ORVANE_TEST_CLASS(PhoneProtocolTest)
ORVANE_TEST_CLASS(PhoneTimeTest)
#include "tst_phoneprotocol.moc"
