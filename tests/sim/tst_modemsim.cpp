// The simulated modem, terminal and caller-id modem, proven with a real AT client (Debian's gammu) and with
// QSerialPort, the port class the program uses.
#include "messaging/logic/SmsPdu.h"
#include "tests/sim/ModemSimulator.h"
#include "tests/support/TestMain.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Reads until `until` has arrived or the time is up; everything read.
QByteArray readUntil(QSerialPort& port, const QByteArray& until, int ms = 3000)
{
    // Input that is already buffered counts too; if it holds `until`, the loop below does not wait
    // at all.
    QByteArray got = port.readAll();
    const QDeadlineTimer deadline(ms);
    while (!got.contains(until) && !deadline.hasExpired()) {
        // At least 1 ms, in case the deadline passes between the loop condition and this call.
        if (port.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            got += port.readAll();
    }
    // On a timeout this is whatever came, and empty if nothing did, which is how the tests prove
    // that the modem kept silent. It can also run past `until`, since whole buffers are read.
    return got;
}

// Sends one command and collects the answer. The input is not cleared first, so leftovers of an
// earlier exchange would stand in front of this one. A command that is expected to fail needs its
// own `until`, because the default would wait out the whole time for an OK.
QByteArray exchange(QSerialPort& port, const QByteArray& command, const QByteArray& until = "OK\r\n", int ms = 3000)
{
    port.write(command);
    port.waitForBytesWritten(1000);
    return readUntil(port, until, ms);
}

bool openPort(QSerialPort& port, const QString& path)
{
    port.setPortName(path);
    port.setBaudRate(QSerialPort::Baud115200);
    return port.open(QIODevice::ReadWrite);
}

// A simulator with the program's port class open on it.
struct OpenModem
{
    explicit OpenModem(ModemSimulator::Mode mode = ModemSimulator::Mode::Gsm)
        : sim(mode)
    { }
    /// Starts the simulator and opens its port, echo off unless `echo`; false and the reason in `why`.
    bool open(bool echo = false)
    {
        if (!sim.start()) {
            why = sim.error();
            return false;
        }
        if (!openPort(port, sim.portPath())) {
            why = port.errorString();
            return false;
        }
        // ATE0 is itself still echoed, because echo is on until the command has run; hence the
        // command text in front of the OK. With `echo` set nothing is sent and the modem keeps its
        // power-up state.
        return echo || exchange(port, "ATE0\r") == "ATE0\r\r\nOK\r\n";
    }
    // Declared before the port, so that on destruction the port closes first and the simulator
    // ends after it.
    ModemSimulator sim;
    QSerialPort port;
    QString why;
};

// Builds a message with the program's own encoder. `length` is filled by the call and goes into
// AT+CMGS, so the PDU has to be built before the command line is put together.
QString submitPdu(const QString& number, const QString& text, int& length)
{
    TSM_PARAM p;
    p.TPA = number;
    p.TP_UD = text;
    p.TP_PID = QStringLiteral("00");
    // Hex A7 is 167, the value the text-mode tests pass as the second field of AT+CSMP.
    p.TP_VP = QStringLiteral("A7");
    // The coding follows from the text: "00" for a run of "a", "08" for Chinese characters, as
    // messageLongerThanOneIsRefused() checks.
    p.TP_DCS = SmsDataCoding(text);
    QString pdu;
    length = BuildSubmitPdu(p, 0, 0, 0, pdu);
    return pdu;
}

// Runs the gammu client on the simulator's port; its output, or an error text in `error`.
QString runGammu(const ModemSimulator& sim, const QStringList& args, QString& error)
{
    // Holds the configuration for this one run and is removed on return, after the wait for gammu.
    QTemporaryDir dir;
    const QString rc = dir.filePath(QStringLiteral("gammurc"));
    QFile file(rc);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return {};
    }
    file.write("[gammu]\ndevice = " + sim.portPath().toUtf8() + "\nconnection = at115200\n");
    // Closed before gammu starts, so that the buffered lines are in the file when it reads them.
    file.close();
    QProcess gammu;
    gammu.start(QStringLiteral("gammu"), QStringList {QStringLiteral("-c"), rc} + args);
    // A client that cannot be started ends up here as well, since the wait then fails. Reading the
    // output for the message empties the buffer, so after a failure the text is found in `error`
    // and not in the return value. On success `error` is left untouched; callers pass in an empty
    // string and test it.
    if (!gammu.waitForFinished(60000) || gammu.exitCode() != 0)
        error = QStringLiteral("gammu %1: exit %2, %3 %4")
                    .arg(args.join(QLatin1Char(' ')))
                    .arg(gammu.exitCode())
                    .arg(QString::fromUtf8(gammu.readAllStandardOutput()),
                        QString::fromUtf8(gammu.readAllStandardError()));
    return QString::fromUtf8(gammu.readAllStandardOutput());
}
} // namespace

// Each test, and each data row, starts a simulator of its own, so stored messages, faults and
// modem settings do not carry over. The gammu tests start only the simulator, because gammu opens
// the port itself; most others go through OpenModem and compare the exact bytes on the line.
class ModemSimTest : public QObject
{
    Q_OBJECT
private slots:
    void gammuIdentifies();
    void gammuSendsUnicodeInPduMode();
    void gammuSendsInTextModeWhenPduModeFails();
    void qserialPortTalksToTheLink();
    void pduLengthIsChecked();
    void textModeUsesTheCharacterSet();
    void messageLongerThanOneIsRefused_data();
    void messageLongerThanOneIsRefused();
    void centreAddressForms_data();
    void centreAddressForms();
    void scriptedFaults();
    void lateAnswer();
    void portVanishesAndComesBack();
    void portVanishesBeforeTheAnswer();
    void ringAndCallerNumber();
    void fixedWirelessTerminal();
    void callerIdModem();
    void repeatedRingsWithTheLongCallerLine();
    void clccFieldsAndWithheldCallers();
    void voiceDialsAndHangUps();
    void gammuDialsAVoiceCall();
    void textsArriveInPieces();
    void dedicatedModemDials();
    void chattyModem();
    void gammuReadsTheMessageStore();
    void gammuReadsThePhoneBook();
    void textModeListingAndDeletion();
    void phoneBookWritesAndCallLists();
};

void ModemSimTest::gammuIdentifies()
{
    ModemSimulator sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QString error;
    const QString out = runGammu(sim, {QStringLiteral("identify")}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(out.contains(QLatin1String("SIMULATED MODEM LTD")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("351234567890125")), qPrintable(out));
    // The command log shows that the maker's name in the output was really asked for over the
    // port.
    QVERIFY(sim.commands().contains(QStringLiteral("AT+CGMI")));
}

void ModemSimTest::gammuSendsUnicodeInPduMode()
{
    ModemSimulator sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // The emoji lies outside the basic plane and takes two UTF-16 units, so the text comes back
    // whole only if the surrogate pair survives encoding and decoding.
    const QString text = QStringLiteral("您好，欢迎光临！Hello {ok} 😀");
    QString error;
    runGammu(sim,
        {QStringLiteral("sendsms"), QStringLiteral("TEXT"), QStringLiteral("13912345678"), QStringLiteral("-unicode"),
            QStringLiteral("-text"), text},
        error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray sent = sim.sent();
    // The text has 21 UTF-16 units, below the 70 that fit into one message, so a single part is
    // expected.
    QCOMPARE(sent.size(), 1);
    const QJsonObject pdu = sent[0].toObject();
    QCOMPARE(pdu[QStringLiteral("kind")].toString(), QStringLiteral("pdu"));
    QVERIFY(pdu[QStringLiteral("accepted")].toBool());
    // The simulator decodes the PDU it kept with python3-gammu.
    QCOMPARE(pdu[QStringLiteral("text")].toString(), text);
    QCOMPARE(pdu[QStringLiteral("number")].toString(), QStringLiteral("13912345678"));
    // The record keeps the answer without the outer line ends that go over the wire.
    QCOMPARE(pdu[QStringLiteral("answer")].toString(), QStringLiteral("+CMGS: 1\r\n\r\nOK"));
    // gammu read the centre from the modem and put it into the PDU.
    QVERIFY(pdu[QStringLiteral("pdu")].toString().startsWith(QLatin1String("0891683108501705F0")));
    // The record file holds the same.
    QFile record(sim.recordPath());
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(record.readAll()).array(), sent);
}

void ModemSimTest::gammuSendsInTextModeWhenPduModeFails()
{
    ModemSimulator sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // Makes the modem refuse PDU mode, which leaves gammu only its fallback to text mode.
    QVERIFY(sim.send(QStringLiteral("cmgf0 error")));
    QString error;
    runGammu(sim,
        {QStringLiteral("sendsms"), QStringLiteral("TEXT"), QStringLiteral("+8613912345678"), QStringLiteral("-text"),
            QStringLiteral("Hello @ 10$")},
        error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QStringList commands = sim.commands();
    // The log has to hold both attempts, the refused one and the one that worked; otherwise gammu
    // could have picked text mode without ever trying PDU mode.
    QVERIFY(commands.contains(QStringLiteral("AT+CMGF=0")));
    QVERIFY(commands.contains(QStringLiteral("AT+CMGF=1")));
    const QJsonArray sent = sim.sent();
    QCOMPARE(sent.size(), 1);
    const QJsonObject text = sent[0].toObject();
    QCOMPARE(text[QStringLiteral("kind")].toString(), QStringLiteral("text"));
    QCOMPARE(text[QStringLiteral("number")].toString(), QStringLiteral("+8613912345678"));
    // "@" and "$" have other codes in the GSM alphabet (0x00 and 0x02) than in ASCII, so a skipped
    // conversion would show in them.
    QCOMPARE(text[QStringLiteral("text")].toString(), QStringLiteral("Hello @ 10$"));
}

void ModemSimTest::qserialPortTalksToTheLink()
{
    ModemSimulator sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // The test for a vanished port relies on this being a link: it can be taken away and put back
    // under the same path.
    QVERIFY(QFileInfo(sim.portPath()).isSymLink());
    QSerialPort port;
    QVERIFY2(openPort(port, sim.portPath()), qPrintable(port.errorString()));
    // Echo on at first, as after power-up.
    QCOMPARE(exchange(port, "AT\r"), QByteArray("AT\r\r\nOK\r\n"));
    // The echo repeats the command with its bare CR; the answer follows with a CR LF on both
    // sides. The next exchange shows that echo is off.
    QCOMPARE(exchange(port, "ATE0\r"), QByteArray("ATE0\r\r\nOK\r\n"));
    QCOMPARE(exchange(port, "AT+CGMI\r"), QByteArray("\r\nSIMULATED MODEM LTD\r\n\r\nOK\r\n"));
    QCOMPARE(exchange(port, "AT+CMGF=0\r"), QByteArray("\r\nOK\r\n"));
    // An unknown command has no OK in its answer, hence the other end text.
    QCOMPARE(exchange(port, "AT+FOO\r", "ERROR\r\n"), QByteArray("\r\nERROR\r\n"));

    // A message built by our encoder, through the prompt.
    int length = 0;
    const QString pdu = submitPdu(QStringLiteral("+8613912345678"), QStringLiteral("提示：订单已发货"), length);
    // The prompt has no line end after it, so "> " itself is what to wait for. The PDU may only
    // follow once it is there.
    QCOMPARE(exchange(port, "AT+CMGS=" + QByteArray::number(length) + '\r', "> "), QByteArray("\r\n> "));
    // Ctrl-Z (0x1A) ends the message; until it arrives the modem goes on taking input as PDU.
    QCOMPARE(exchange(port, pdu.toLatin1() + '\x1a'), QByteArray("\r\n+CMGS: 1\r\n\r\nOK\r\n"));
    const QJsonObject stored = sim.sent()[0].toObject();
    // The PDU is stored as it was sent, while text and number below come from the simulator's own
    // decoder. Our encoder is thus checked against a second implementation.
    QCOMPARE(stored[QStringLiteral("pdu")].toString(), pdu);
    QCOMPARE(stored[QStringLiteral("text")].toString(), QStringLiteral("提示：订单已发货"));
    QCOMPARE(stored[QStringLiteral("number")].toString(), QStringLiteral("+8613912345678"));
}

void ModemSimTest::pduLengthIsChecked()
{
    OpenModem modem;
    QVERIFY2(modem.open(), qPrintable(modem.why));
    int length = 0;
    const QString pdu = submitPdu(QStringLiteral("13912345678"), QStringLiteral("abc"), length);
    // Announces one octet more than the PDU has. The prompt comes all the same, as the modem can
    // count only when the PDU is in.
    exchange(modem.port, "AT+CMGS=" + QByteArray::number(length + 1) + '\r', "> ");
    QCOMPARE(exchange(modem.port, pdu.toLatin1() + '\x1a', "ERROR"), QByteArray("\r\n+CMS ERROR: 304\r\n"));
    const QJsonObject stored = modem.sim.sent()[0].toObject();
    // A refused message is still recorded, marked as not accepted and with the reason, so a test
    // can see what was tried.
    QVERIFY(!stored[QStringLiteral("accepted")].toBool());
    QVERIFY(stored[QStringLiteral("error")].toString().startsWith(QLatin1String("length")));
}

void ModemSimTest::textModeUsesTheCharacterSet()
{
    OpenModem modem;
    QVERIFY2(modem.open(), qPrintable(modem.why));
    QCOMPARE(exchange(modem.port, "AT+CMGF=1\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(exchange(modem.port, "AT+CSCS=\"UCS2\"\r"), QByteArray("\r\nOK\r\n"));
    // The last field is the data coding: 8 makes the message itself UCS2. AT+CSCS above only
    // settles how strings are written on the command line, so both are needed.
    QCOMPARE(exchange(modem.port, "AT+CSMP=17,167,0,8\r"), QByteArray("\r\nOK\r\n"));
    // The number and the text in UCS2 hex.
    const QByteArray number = Ucs2ToHex(QStringLiteral("13912345678")).toLatin1();
    // Each UTF-16 unit becomes four hex digits: "1" goes out as 0031, and the eleven digits as 44
    // characters. The type stays a plain decimal number outside the quotes.
    QCOMPARE(exchange(modem.port, "AT+CMGS=\"" + number + "\",129\r", "> "), QByteArray("\r\n> "));
    QCOMPARE(exchange(modem.port, Ucs2ToHex(QStringLiteral("您好😀")).toLatin1() + '\x1a'),
        QByteArray("\r\n+CMGS: 1\r\n\r\nOK\r\n"));
    // Raw UTF-8 in the GSM character set arrives garbled.
    exchange(modem.port, "AT+CSCS=\"GSM\"\r");
    exchange(modem.port, "AT+CSMP=17,167,0,0\r");
    exchange(modem.port, "AT+CMGS=\"13912345678\",129\r", "> ");
    // The two characters are six bytes in UTF-8, and the modem now reads the bytes as GSM
    // characters.
    exchange(modem.port, QStringLiteral("您好").toUtf8() + '\x1a');
    const QJsonArray sent = modem.sim.sent();
    QCOMPARE(sent.size(), 2);
    // The record holds the decoded number and not the hex that was sent.
    QCOMPARE(sent[0].toObject()[QStringLiteral("number")].toString(), QStringLiteral("13912345678"));
    QCOMPARE(sent[0].toObject()[QStringLiteral("type")].toInt(), 129);
    QCOMPARE(sent[0].toObject()[QStringLiteral("text")].toString(), QStringLiteral("您好😀"));
    // Only the difference matters; what the garbled text looks like is left open.
    QVERIFY(sent[1].toObject()[QStringLiteral("text")].toString() != QStringLiteral("您好"));
}

// One message holds 140 octets of text: 70 UCS2 characters of two octets, or 160 characters of 7
// bits (1120 bits). The rows come in pairs, one exactly at the limit and one a single character
// past it.
void ModemSimTest::messageLongerThanOneIsRefused_data()
{
    QTest::addColumn<bool>("pduMode");
    QTest::addColumn<int>("dcs"); // text mode: AT+CSMP's <dcs>, the character set UCS2 for 8 and GSM for 0
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray ok("+CMGS: 1\r\n\r\nOK");
    // U+559C is not in the GSM alphabet, so the encoder has to choose UCS2.
    QTest::newRow("PDU, 70 UCS2 characters") << true << 8 << QString(70, QChar(0x559C)) << ok;
    // The refusal depends on the mode: 304 stands for an invalid PDU-mode parameter, 305 in the
    // text rows for an invalid text-mode one.
    QTest::newRow("PDU, 71 UCS2 characters") << true << 8 << QString(71, QChar(0x559C)) << QByteArray("+CMS ERROR: 304");
    QTest::newRow("PDU, 160 septets") << true << 0 << QString(160, QLatin1Char('a')) << ok;
    QTest::newRow("PDU, 161 septets") << true << 0 << QString(161, QLatin1Char('a')) << QByteArray("+CMS ERROR: 304");
    // A plain "a" will do here: in text mode the coding comes from `dcs` and not from the
    // characters, so each one still costs two octets.
    QTest::newRow("text, 70 UCS2 characters") << false << 8 << QString(70, QLatin1Char('a')) << ok;
    QTest::newRow("text, 71 UCS2 characters") << false << 8 << QString(71, QLatin1Char('a'))
                                              << QByteArray("+CMS ERROR: 305");
    QTest::newRow("text, 160 septets") << false << 0 << QString(160, QLatin1Char('a')) << ok;
    QTest::newRow("text, 161 septets") << false << 0 << QString(161, QLatin1Char('a')) << QByteArray("+CMS ERROR: 305");
}

void ModemSimTest::messageLongerThanOneIsRefused()
{
    QFETCH(bool, pduMode);
    QFETCH(int, dcs);
    QFETCH(QString, text);
    QFETCH(QByteArray, answer);
    // The expected answer decides the rest of the row: the accepted flag, the recorded text and
    // the number of messages that arrived.
    const bool accepted = answer.startsWith("+CMGS:");
    OpenModem modem;
    QVERIFY2(modem.open(), qPrintable(modem.why));
    QByteArray command;
    QByteArray body;
    if (pduMode) {
        int length = 0;
        body = submitPdu(QStringLiteral("13912345678"), text, length).toLatin1();
        // Guards the row itself: if the encoder chose the other coding, the text would be measured
        // against the wrong limit.
        QCOMPARE(SmsDataCoding(text), dcs ? QStringLiteral("08") : QStringLiteral("00"));
        command = "AT+CMGS=" + QByteArray::number(length) + '\r';
    } else {
        exchange(modem.port, "AT+CMGF=1\r");
        exchange(modem.port, dcs ? "AT+CSCS=\"UCS2\"\r" : "AT+CSCS=\"GSM\"\r");
        exchange(modem.port, "AT+CSMP=17,167,0," + QByteArray::number(dcs) + '\r');
        // The character set applies to the number as well as the text, so both are written as hex
        // or both as plain characters.
        const QByteArray number = dcs ? Ucs2ToHex(QStringLiteral("13912345678")).toLatin1() : "13912345678";
        command = "AT+CMGS=\"" + number + "\",129\r";
        body = dcs ? Ucs2ToHex(text).toLatin1() : text.toLatin1();
    }
    // The prompt comes for messages that are too long, too; the modem judges them once the body is
    // in.
    QCOMPARE(exchange(modem.port, command, "> "), QByteArray("\r\n> "));
    QCOMPARE(exchange(modem.port, body + '\x1a', answer + "\r\n"), "\r\n" + answer + "\r\n");
    const QJsonObject stored = modem.sim.sent()[0].toObject();
    QCOMPARE(stored[QStringLiteral("accepted")].toBool(), accepted);
    // A refused PDU is recorded without a text, but a refused text-mode message keeps the text it
    // was given.
    QCOMPARE(stored[QStringLiteral("text")].toString(), accepted || !pduMode ? text : QString());
    // Only what the modem took counts as arrived.
    QCOMPARE(modem.sim.messages().size(), accepted ? 1 : 0);
}

// Forms in which a modem may report its message centre. `control` scripts the form, `charset` is
// selected with AT+CSCS before the query, and `answer` is the exact reply to AT+CSCA?.
void ModemSimTest::centreAddressForms_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("quoted") << "csca value +8613800571500 145" << QByteArray("GSM")
                            << QByteArray("\r\n+CSCA: \"+8613800571500\",145\r\n\r\nOK\r\n");
    QTest::newRow("in the UCS2 character set")
        << "csca value +8613800571500 145" << QByteArray("UCS2")
        << QByteArray("\r\n+CSCA: \"002B0038003600310033003800300030003500370031003500300030\",145\r\n\r\nOK\r\n");
    // An empty centre is a valid answer and ends with OK, unlike the error row; its type is 129,
    // as there is no "+" number.
    QTest::newRow("empty") << "csca empty" << QByteArray("GSM") << QByteArray("\r\n+CSCA: \"\",129\r\n\r\nOK\r\n");
    // The same hex as in the row before last, although GSM is selected: the selected character set
    // alone does not tell how to read the address.
    QTest::newRow("UCS2 always") << "csca ucs2 +8613800571500" << QByteArray("GSM")
                                 << QByteArray(
                                        "\r\n+CSCA: \"002B0038003600310033003800300030003500370031003500300030\","
                                        "145\r\n\r\nOK\r\n");
    // The characters are packed 7 bits each, lowest bits first. "+" is 2B, and the lowest bit of
    // "8" (38) is 0, so the first octet stays 2B. The second takes the rest of "8" (1C) and the
    // two low bits of "6" (10) on top, which gives 9C.
    QTest::newRow("7-bit packed") << "csca packed +8613800571500" << QByteArray("GSM")
                                  << QByteArray("\r\n+CSCA: \"2B9C2D36C3C160B55BAC068301\",145\r\n\r\nOK\r\n");
    QTest::newRow("error") << "csca error" << QByteArray("GSM") << QByteArray("\r\nERROR\r\n");
}

void ModemSimTest::centreAddressForms()
{
    QFETCH(QString, control);
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, answer);
    OpenModem modem;
    QVERIFY2(modem.open(), qPrintable(modem.why));
    QVERIFY(modem.sim.send(control));
    exchange(modem.port, "AT+CSCS=\"" + charset + "\"\r");
    // The error row never sends an OK, so it waits for its own ending instead of running into the
    // time limit.
    QCOMPARE(exchange(modem.port, "AT+CSCA?\r", answer.endsWith("ERROR\r\n") ? "ERROR\r\n" : "OK\r\n"), answer);
    if (answer.contains("ERROR"))
        return;
    // A centre written is read back.
    exchange(modem.port, "AT+CSCS=\"GSM\"\r");
    // Writing a centre also ends the scripted form: the read-back is a plain quoted number even in
    // the rows that began with hex or packed digits.
    QCOMPARE(exchange(modem.port, "AT+CSCA=\"+8613900000000\",145\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(exchange(modem.port, "AT+CSCA?\r"), QByteArray("\r\n+CSCA: \"+8613900000000\",145\r\n\r\nOK\r\n"));
    // The 7-bit form decodes with our unpacking to the number.
    if (control.startsWith(QLatin1String("csca packed"))) {
        // Fourteen characters of 7 bits are 98 bits, which fill 13 octets or 26 hex digits.
        const QByteArray packed = answer.mid(answer.indexOf('"') + 1, 26);
        QCOMPARE(Unpack7Bit(QString::fromLatin1(packed)), QStringLiteral("+8613800571500"));
    }
}

void ModemSimTest::scriptedFaults()
{
    OpenModem modem;
    QVERIFY2(modem.open(), qPrintable(modem.why));

    // A fault names a command, a number and the answer to give in place of the usual one. SEND,
    // used below, stands for the message body and not for a command line.
    QVERIFY(modem.sim.send(QStringLiteral("fault AT+CGMI 1 ERROR")));
    QCOMPARE(exchange(modem.port, "AT+CGMI\r", "ERROR\r\n"), QByteArray("\r\nERROR\r\n"));
    QCOMPARE(exchange(modem.port, "AT+CGMI\r"), QByteArray("\r\nSIMULATED MODEM LTD\r\n\r\nOK\r\n")); // once only

    int length = 0;
    const QByteArray pdu = submitPdu(QStringLiteral("13912345678"), QStringLiteral("abc"), length).toLatin1();
    const QByteArray cmgs = "AT+CMGS=" + QByteArray::number(length) + '\r';
    // The network refuses the message.
    QVERIFY(modem.sim.send(QStringLiteral("fault SEND 1 +CMS ERROR: 500")));
    // The prompt still comes as usual, because this fault strikes only after the body.
    exchange(modem.port, cmgs, "> ");
    QCOMPARE(exchange(modem.port, pdu + '\x1a', "500\r\n"), QByteArray("\r\n+CMS ERROR: 500\r\n"));
    // The message reached the modem, so it is on record together with the refusal.
    QCOMPARE(modem.sim.sent()[0].toObject()[QStringLiteral("answer")].toString(), QStringLiteral("+CMS ERROR: 500"));

    // No prompt: the message that follows is not taken, and the modem answers the next command.
    QVERIFY(modem.sim.send(QStringLiteral("fault AT+CMGS 1 NONE")));
    // Echo is off, so silence means not a single byte. Proving it takes the full wait, which is
    // why that is kept to 300 ms.
    QCOMPARE(exchange(modem.port, cmgs, "> ", 300), QByteArray());
    QCOMPARE(exchange(modem.port, pdu + '\x1a', "OK", 300), QByteArray());
    // A plain OK shows that nothing of the stray PDU was left in front of this command.
    QCOMPARE(exchange(modem.port, "AT\r"), QByteArray("\r\nOK\r\n"));
    // Still only the message the network refused; the one sent without a prompt left no record.
    QCOMPARE(modem.sim.sent().size(), 1);

    // A silent modem answers nothing.
    QVERIFY(modem.sim.send(QStringLiteral("silent on")));
    QCOMPARE(exchange(modem.port, "AT\r", "OK", 300), QByteArray());
    QVERIFY(modem.sim.send(QStringLiteral("silent off")));
    QCOMPARE(exchange(modem.port, "AT\r"), QByteArray("\r\nOK\r\n"));

    // An incomplete fault and an unknown word are both refused, so a slip in a test's script shows
    // up at the send() that holds it.
    QVERIFY(!modem.sim.send(QStringLiteral("fault AT+CGMI")));
    QVERIFY(!modem.sim.send(QStringLiteral("no such command")));
}

void ModemSimTest::lateAnswer()
{
    OpenModem modem;
    QVERIFY2(modem.open(), qPrintable(modem.why));
    QVERIFY(modem.sim.send(QStringLiteral("delay AT+CGMI 1 400")));
    QElapsedTimer clock;
    clock.start();
    // 150 ms lie well inside the 400 ms delay, so nothing may have come yet; the answer is then
    // collected whole by the next read.
    QCOMPARE(exchange(modem.port, "AT+CGMI\r", "OK", 150), QByteArray());
    QCOMPARE(readUntil(modem.port, "OK\r\n"), QByteArray("\r\nSIMULATED MODEM LTD\r\n\r\nOK\r\n"));
    // The clock was started before the command went out, so the measured time covers the whole
    // delay.
    QVERIFY(clock.elapsed() >= 400);
}

void ModemSimTest::portVanishesAndComesBack()
{
    OpenModem modem;
    QVERIFY2(modem.open(true), qPrintable(modem.why));
    QCOMPARE(exchange(modem.port, "AT\r"), QByteArray("AT\r\r\nOK\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("vanish")));
    // The reader sees the device go.
    QTRY_VERIFY_WITH_TIMEOUT(modem.port.error() != QSerialPort::NoError, 3000);
    // exists() follows links, so this holds whether the link has been removed or points to
    // nothing.
    QVERIFY(!QFileInfo::exists(modem.sim.portPath()));
    // QSerialPort refuses to open a port that is still open. Without the close, the failure
    // expected next would prove nothing, and the later reopening could not work.
    modem.port.close();
    QVERIFY(!openPort(modem.port, modem.sim.portPath()));

    QVERIFY(modem.sim.send(QStringLiteral("return")));
    QVERIFY2(openPort(modem.port, modem.sim.portPath()), qPrintable(modem.port.errorString()));
    // A modem that comes back has its power-up settings.
    QCOMPARE(exchange(modem.port, "AT\r"), QByteArray("AT\r\r\nOK\r\n"));
}

void ModemSimTest::portVanishesBeforeTheAnswer()
{
    OpenModem modem;
    QVERIFY2(modem.open(), qPrintable(modem.why));
    // The port goes away at the second message: the first is answered as usual, the second is
    // taken and then met with silence.
    QVERIFY(modem.sim.send(QStringLiteral("vanish during 2")));
    int length = 0;
    const QByteArray pdu = submitPdu(QStringLiteral("13912345678"), QStringLiteral("abc"), length).toLatin1();
    const QByteArray cmgs = "AT+CMGS=" + QByteArray::number(length) + '\r';
    exchange(modem.port, cmgs, "> ");
    QCOMPARE(exchange(modem.port, pdu + '\x1a'), QByteArray("\r\n+CMGS: 1\r\n\r\nOK\r\n"));
    exchange(modem.port, cmgs, "> ");
    QCOMPARE(exchange(modem.port, pdu + '\x1a', "OK", 500), QByteArray());
    // Keeps the event loop running while it waits, so that the port can notice that its device has
    // gone.
    QTRY_VERIFY_WITH_TIMEOUT(modem.port.error() != QSerialPort::NoError, 3000);
    // The modem took the second message; its answer never came.
    const QJsonArray sent = modem.sim.sent();
    QCOMPARE(sent.size(), 2);
    // Silence therefore does not tell a sender that the message was lost; sending it again could
    // deliver it twice.
    QVERIFY(sent[1].toObject()[QStringLiteral("answer")].isNull());
    // The control socket works on without the port, so the simulator can still be asked about its
    // state.
    QVERIFY(!modem.sim.command(QStringLiteral("ping"))[QStringLiteral("open")].toBool());
}

void ModemSimTest::ringAndCallerNumber()
{
    OpenModem modem;
    QVERIFY2(modem.open(), qPrintable(modem.why));
    QVERIFY(modem.sim.send(QStringLiteral("ring 13912345678")));
    // Caller numbers are not switched on yet, so the ring comes without one.
    QCOMPARE(readUntil(modem.port, "RING\r\n"), QByteArray("\r\nRING\r\n"));
    QCOMPARE(exchange(modem.port, "AT+CLIP=1\r"), QByteArray("\r\nOK\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("ring 13912345678")));
    // Waits for the end of the +CLIP line, as "RING" would match before the number is in.
    QCOMPARE(readUntil(modem.port, ",129\r\n"), QByteArray("\r\nRING\r\n\r\n+CLIP: \"13912345678\",129\r\n"));
    // The first fields are call 1, direction 1 (incoming), state 4 (ringing in), mode 0 (voice)
    // and 0 for no conference; the number and its type follow.
    QCOMPARE(exchange(modem.port, "AT+CLCC\r"), QByteArray("\r\n+CLCC: 1,1,4,0,0,\"13912345678\",129\r\n\r\nOK\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("hangup")));
    // With no call left the list is empty, and just the final OK remains.
    QCOMPARE(exchange(modem.port, "AT+CLCC\r"), QByteArray("\r\nOK\r\n"));
    // The doubled backslashes send the escapes as visible characters, since a real line end would
    // finish the control command. The simulator turns them into CR LF.
    QVERIFY(modem.sim.send(QStringLiteral("emit \\r\\n^CEND:1,0,104,16\\r\\n")));
    QCOMPARE(readUntil(modem.port, "16\r\n"), QByteArray("\r\n^CEND:1,0,104,16\r\n"));
}

void ModemSimTest::fixedWirelessTerminal()
{
    OpenModem modem(ModemSimulator::Mode::Fwt);
    QVERIFY2(modem.open(), qPrintable(modem.why));
    // The terminal takes number and UCS2 hex text in a single line, without a prompt or Ctrl-Z,
    // and its report reads +CMS instead of +CMGS.
    QCOMPARE(exchange(modem.port, "AT+CMGS=13912345678," + Ucs2ToHex(QStringLiteral("您好")).toLatin1() + "\r\n"),
        QByteArray("\r\n+CMS: 0\r\n\r\nOK\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("fault AT+CMGS 1 +CMS ERROR: 500")));
    QCOMPARE(exchange(modem.port, "AT+CMGS=13912345678,0041\r\n", "500\r\n"), QByteArray("\r\n+CMS ERROR: 500\r\n"));
    const QJsonArray messages = modem.sim.messages();
    // The message answered with an error counts here as well; in this mode the list holds both.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].toObject()[QStringLiteral("text")].toString(), QStringLiteral("您好"));
    QCOMPARE(messages[0].toObject()[QStringLiteral("number")].toString(), QStringLiteral("13912345678"));

    // A terminal that answers a plain OK, or OK first and its report later.
    const QByteArray command = "AT+CMGS=13912345678,0041\r\n";
    QVERIFY(modem.sim.send(QStringLiteral("fwt-answer ok")));
    QCOMPARE(exchange(modem.port, command), QByteArray("\r\nOK\r\n"));
    // Makes sure that the plain OK is all there is and no report trails behind it.
    QCOMPARE(readUntil(modem.port, "+CMS", 300), QByteArray());
    QVERIFY(modem.sim.send(QStringLiteral("fwt-answer ok-cms 200")));
    // The OK has to arrive alone; the report comes about 200 ms later and is read separately.
    QCOMPARE(exchange(modem.port, command), QByteArray("\r\nOK\r\n"));
    QCOMPARE(readUntil(modem.port, "0\r\n"), QByteArray("\r\n+CMS: 0\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("fwt-answer ok-error 200")));
    QCOMPARE(exchange(modem.port, command), QByteArray("\r\nOK\r\n"));
    // The error comes after an OK, so on such a terminal an OK by itself does not yet mean that
    // the message went out.
    QCOMPARE(readUntil(modem.port, "500\r\n"), QByteArray("\r\n+CMS ERROR: 500\r\n"));
    const QJsonArray sent = modem.sim.sent();
    // Two messages from before the changed answer forms and one for each of the three forms.
    QCOMPARE(sent.size(), 5);
    QCOMPARE(sent[2].toObject()[QStringLiteral("answer")].toString(), QStringLiteral("OK"));
    // Both halves are kept as one answer, although they went over the line at different times.
    QCOMPARE(sent[3].toObject()[QStringLiteral("answer")].toString(), QStringLiteral("OK\r\n+CMS: 0"));
    QCOMPARE(sent[4].toObject()[QStringLiteral("answer")].toString(), QStringLiteral("OK\r\n+CMS ERROR: 500"));
    QVERIFY(modem.sim.send(QStringLiteral("reset-faults")));
    // The reset also undoes the answer form: the report stands before the OK again.
    QCOMPARE(exchange(modem.port, command), QByteArray("\r\n+CMS: 0\r\n\r\nOK\r\n"));
}

void ModemSimTest::callerIdModem()
{
    OpenModem modem(ModemSimulator::Mode::CallerId);
    QVERIFY2(modem.open(), qPrintable(modem.why));
    // Refuses the next two commands that switch caller id on, whichever they are, so a client has
    // to go on to its third choice.
    QVERIFY(modem.sim.send(QStringLiteral("cid-refuse 2")));
    QCOMPARE(exchange(modem.port, "AT+VCID=1\r", "ERROR\r\n"), QByteArray("\r\nERROR\r\n"));
    QCOMPARE(exchange(modem.port, "AT#CID=1\r", "ERROR\r\n"), QByteArray("\r\nERROR\r\n"));
    QCOMPARE(exchange(modem.port, "AT%CCID=1\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(exchange(modem.port, "AT*ID1\r"), QByteArray("\r\nOK\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("num 05321234567")));
    QCOMPARE(readUntil(modem.port, "567\r\n"), QByteArray("\r\nNUM=05321234567\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("nmbr 5551234")));
    // Looks only for the number, because the other lines of the block are not fixed by this test.
    QVERIFY(readUntil(modem.port, "RING\r\n\r\nDATE").contains("NMBR = 5551234\r\n"));
    // Drops what has come in beyond the awaited text, as it would otherwise stand in front of the
    // exact answer compared below.
    modem.port.readAll();
    QVERIFY(modem.sim.send(QStringLiteral("hook off")));
    // No command was sent for this OK; it belongs to the off-hook report.
    QCOMPARE(readUntil(modem.port, "OK\r\n"), QByteArray("\r\nOFFHOOK\r\n\r\nOK\r\n"));
}

void ModemSimTest::repeatedRingsWithTheLongCallerLine()
{
    OpenModem modem;
    QVERIFY2(modem.open(), qPrintable(modem.why));
    // Two commands on one line share a single OK. +CRC=1 is what turns RING into "+CRING: VOICE"
    // below.
    QCOMPARE(exchange(modem.port, "AT+CLIP=1;+CRC=1\r"), QByteArray("\r\nOK\r\n"));
    // Adds empty fields and a 0 after the type, so the +CLIP line no longer ends where the short
    // form does.
    QVERIFY(modem.sim.send(QStringLiteral("clip-form long")));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(modem.sim.send(QStringLiteral("ring-every 150 3 13900001111")));
    const QByteArray one = "\r\n+CRING: VOICE\r\n\r\n+CLIP: \"13900001111\",129,,,,0\r\n";
    const QByteArray got = readUntil(modem.port, one + one + one);
    QCOMPARE(got, one + one + one);
    // Three rings have two gaps of 150 ms between them, 300 ms in all; 280 leaves some room for
    // timer tolerance.
    QVERIFY2(clock.elapsed() >= 280, qPrintable(QString::number(clock.elapsed())));
    // No fourth ring.
    QCOMPARE(readUntil(modem.port, "RING", 400), QByteArray());
}

void ModemSimTest::clccFieldsAndWithheldCallers()
{
    OpenModem modem;
    QVERIFY2(modem.open(), qPrintable(modem.why));
    QCOMPARE(exchange(modem.port, "AT+CLIP=1\r"), QByteArray("\r\nOK\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("ring withheld")));
    // A withheld number is an empty string with type 128 and not a missing line, so the caller
    // line still arrives.
    QCOMPARE(readUntil(modem.port, ",128\r\n"), QByteArray("\r\nRING\r\n\r\n+CLIP: \"\",128\r\n"));
    QCOMPARE(exchange(modem.port, "AT+CLCC\r"), QByteArray("\r\n+CLCC: 1,1,4,0,0,\"\",128\r\n\r\nOK\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("hangup")));
    // Eight fields instead of the usual seven; the additional one is the name at the end, empty
    // here.
    QVERIFY(modem.sim.send(QStringLiteral("clcc-fields 8")));
    QVERIFY(modem.sim.send(QStringLiteral("ring 13900001111")));
    // The result is not needed: this only takes the ring's lines off the port, so that they do not
    // mix with the answer to AT+CLCC.
    readUntil(modem.port, ",129\r\n");
    QCOMPARE(
        exchange(modem.port, "AT+CLCC\r"), QByteArray("\r\n+CLCC: 1,1,4,0,0,\"13900001111\",129,\"\"\r\n\r\nOK\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("hangup cend")));
    // The plain "hangup" in the ring test says nothing on the line; with "cend" the modem reports
    // the end of the call by itself.
    QCOMPARE(readUntil(modem.port, "16\r\n"), QByteArray("\r\n^CEND:1,0,104,16\r\n"));
}

void ModemSimTest::voiceDialsAndHangUps()
{
    OpenModem modem;
    QVERIFY2(modem.open(), qPrintable(modem.why));
    // The semicolon asks for a voice call, and the T for tone dialling; the dial commands below do
    // without the T.
    QCOMPARE(exchange(modem.port, "ATDT13900001111;\r"), QByteArray("\r\nOK\r\n"));
    // Direction 0 and state 0: an outgoing call that is already active.
    QCOMPARE(exchange(modem.port, "AT+CLCC\r"), QByteArray("\r\n+CLCC: 1,0,0,0,0,\"13900001111\",129\r\n\r\nOK\r\n"));
    QCOMPARE(exchange(modem.port, "ATH0\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(exchange(modem.port, "AT+CLCC\r"), QByteArray("\r\nOK\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("dial nocarrier")));
    // The call fails with a final result of its own, so a reader that knows only OK and ERROR
    // would wait for nothing here.
    QCOMPARE(exchange(modem.port, "ATD13900001111;\r", "CARRIER\r\n"), QByteArray("\r\nNO CARRIER\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("dial error")));
    QCOMPARE(exchange(modem.port, "ATD13900001111;\r", "ERROR\r\n"), QByteArray("\r\nERROR\r\n"));
    QCOMPARE(exchange(modem.port, "ATDx1;\r", "ERROR\r\n"), QByteArray("\r\nERROR\r\n"));
    // The scripted dial result stays in force until it is changed, so it has to be put back before
    // the next calls.
    QVERIFY(modem.sim.send(QStringLiteral("dial ok")));
    // The wireless desk phones' own dial and hang-up commands.
    QCOMPARE(exchange(modem.port, "AT+CALLOUT=13900001111\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(exchange(modem.port, "AT+CALLEND\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(exchange(modem.port, "AT^CRMD13900001111\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(exchange(modem.port, "AT+CHUP\r"), QByteArray("\r\nOK\r\n"));
    const QStringList commands = modem.sim.commands();
    // The log keeps the line as it was sent, T and semicolon included, but without the CR.
    QVERIFY(commands.contains(QStringLiteral("ATDT13900001111;")));
    QVERIFY(commands.contains(QStringLiteral("AT^CRMD13900001111")));
}

void ModemSimTest::gammuDialsAVoiceCall()
{
    ModemSimulator sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QString error;
    runGammu(sim, {QStringLiteral("dialvoice"), QStringLiteral("13900001111")}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    bool dialled = false;
    // Leaves open which variant of the dial command gammu uses: any logged line that starts with
    // ATD and holds the number will do.
    for (const QString& c : sim.commands())
        dialled = dialled
            || (c.startsWith(QLatin1String("ATD"), Qt::CaseInsensitive) && c.contains(QLatin1String("13900001111")));
    QVERIFY2(dialled, qPrintable(sim.commands().join(QLatin1Char('|'))));
}

void ModemSimTest::textsArriveInPieces()
{
    OpenModem modem(ModemSimulator::Mode::CallerId);
    QVERIFY2(modem.open(), qPrintable(modem.why));
    QVERIFY(modem.sim.send(QStringLiteral("split 3 40")));
    QVERIFY(modem.sim.send(QStringLiteral("num 057187654321")));
    QByteArray first;
    // Returns with the first bytes that arrive. readUntil() would join the pieces and hide that
    // there were several.
    QVERIFY(modem.port.waitForReadyRead(2000));
    first = modem.port.readAll();
    // The whole line has 20 bytes: "NUM=" 4, the digits 12 and two CR LF 4. Anything shorter is
    // therefore only a part of it.
    QVERIFY2(first.size() < 20, first.constData()); // the first piece came alone
    QCOMPARE(first + readUntil(modem.port, "321\r\n"), QByteArray("\r\nNUM=057187654321\r\n"));
}

void ModemSimTest::dedicatedModemDials()
{
    OpenModem modem(ModemSimulator::Mode::CallerId);
    QVERIFY2(modem.open(), qPrintable(modem.why));
    // This command carries no AT prefix and is still answered like the others.
    QCOMPARE(exchange(modem.port, "CANDT\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(exchange(modem.port, "ATDT987654321\r"), QByteArray("\r\nOK\r\n"));
    QCOMPARE(exchange(modem.port, "ATH\r"), QByteArray("\r\nOK\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("candt refuse")));
    QCOMPARE(exchange(modem.port, "CANDT\r", "ERROR\r\n"), QByteArray("\r\nERROR\r\n"));
    QVERIFY(modem.sim.send(QStringLiteral("emit \\r\\nATLINKOK\\r\\n")));
    // The wait for "OK" ends on the tail of ATLINKOK: a reader that looks for OK anywhere would
    // mistake this notice for an answer.
    QCOMPARE(readUntil(modem.port, "OK\r\n"), QByteArray("\r\nATLINKOK\r\n"));
}

void ModemSimTest::chattyModem()
{
    OpenModem modem;
    QVERIFY2(modem.open(), qPrintable(modem.why));
    QVERIFY(modem.sim.send(QStringLiteral("chatter 20 \\r\\n^RSSI:18\\r\\n")));
    const QByteArray got = readUntil(modem.port, "^RSSI:18\r\n\r\n^RSSI:18\r\n\r\n^RSSI:18\r\n");
    // At least three, because the last read may have brought more lines than were waited for.
    QVERIFY(got.count("^RSSI:18") >= 3);
    QVERIFY(modem.sim.send(QStringLiteral("chatter off")));
    // This text does not come, so the call reads for 100 ms and throws away lines that were under
    // way when the chatter stopped.
    readUntil(modem.port, "never", 100);
    QCOMPARE(readUntil(modem.port, "RSSI", 200), QByteArray());
}

void ModemSimTest::gammuReadsTheMessageStore()
{
    ModemSimulator sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(sim.send(QStringLiteral("sim-sms SM 1 +8613900001111 2024-01-02 03:04:05 你好OK世界")));
    // The texts hold OK and ERROR on purpose: a client that searches the listing for a final
    // result anywhere would stop inside a message.
    QVERIFY(sim.send(QStringLiteral("sim-sms SM 0 13800138000 2024-01-03 10:00:00 Hello ERROR there")));
    const QJsonObject longOne
        = sim.command(QStringLiteral("sim-sms ME 1 10086 2024-01-04 10:00:00 ") + QString(100, QChar(0x957F)));
    // 100 UCS2 characters do not fit into one message of 70. Joined parts hold 67 each because of
    // their header, so the text is stored as 67 and 33 characters under two indexes.
    QCOMPARE(longOne[QStringLiteral("indexes")].toArray().size(), 2);
    QString error;
    const QString out = runGammu(sim, {QStringLiteral("getallsms")}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(out.contains(QStringLiteral("你好OK世界")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("Remote number        : \"+8613900001111\"")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("Sent                 : Tue Jan  2 03:04:05 2024")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("Hello ERROR there")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("part 2 of 2")), qPrintable(out));
    // Two single messages and two parts of the long one; gammu lists the parts one by one here and
    // does not join them.
    QVERIFY2(out.contains(QLatin1String("4 SMS parts in 4 SMS sequences")), qPrintable(out));
    // gammu chose the store and listed in PDU mode.
    QVERIFY(sim.commands().contains(QStringLiteral("AT+CMGL=4")));
}

void ModemSimTest::gammuReadsThePhoneBook()
{
    ModemSimulator sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(sim.send(QStringLiteral("pb-entry SM 1 13900001111 张三")));
    QVERIFY(sim.send(QStringLiteral("pb-entry SM 5 +8613800138000 Li Si")));
    // The places 1, 5 and 240 leave wide gaps, so gammu has to get past empty ones. This name also
    // needs a surrogate pair.
    QVERIFY(sim.send(QStringLiteral("pb-entry SM 240 10086 客服😀")));
    QString error;
    const QString out = runGammu(sim, {QStringLiteral("getallmemory"), QStringLiteral("SM")}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Checked as one piece of text, so that number and name are known to belong to the same place.
    QVERIFY2(out.contains(QStringLiteral("Memory SM, Location 1\nGeneral number       : \"13900001111\"\nName"
                                         "                 : \"张三\"")),
        qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("Location 5\nGeneral number       : \"+8613800138000\"")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Location 240\nGeneral number       : \"10086\"\nName                 : "
                                         "\"客服😀\"")),
        qPrintable(out));
    // gammu read the names in UCS2, by ranges.
    const QStringList commands = sim.commands();
    QVERIFY(commands.contains(QStringLiteral("AT+CSCS=\"UCS2\"")));
    // This asks for the range of places, which the client has to know before it can read them.
    QVERIFY(commands.contains(QStringLiteral("AT+CPBR=?")));
}

void ModemSimTest::textModeListingAndDeletion()
{
    OpenModem m;
    QVERIFY2(m.open(), qPrintable(m.why));
    // The 1 after the store marks the message as read; it comes back as "REC READ" in the listing.
    QVERIFY(m.sim.send(QStringLiteral("sim-sms SM 1 +8613900001111 2024-01-02 03:04:05 OK")));
    QVERIFY(m.sim.send(QStringLiteral("sim-sms SM 1 13800138000 2024-01-03 10:00:00 你好")));
    // PDU mode is the setting after power-up; the quoted filter used below belongs to text mode,
    // where PDU mode takes a number such as AT+CMGL=4.
    QCOMPARE(exchange(m.port, "AT+CMGF?\r"), QByteArray("\r\n+CMGF: 0\r\n\r\nOK\r\n"));
    QCOMPARE(exchange(m.port, "AT+CMGF=1\r"), QByteArray("\r\nOK\r\n"));
    // Header and text on consecutive lines; the text "OK" is data, the listing ends with the final result.
    QCOMPARE(exchange(m.port, "AT+CMGL=\"ALL\"\r", "\r\n\r\nOK\r\n"),
        QByteArray("\r\n+CMGL: 1,\"REC READ\",\"+8613900001111\",,\"24/01/02,03:04:05+00\"\r\nOK\r\n"
                   "\r\n+CMGL: 2,\"REC READ\",\"13800138000\",,\"24/01/03,10:00:00+00\"\r\n4F60597D\r\n"
                   "\r\nOK\r\n"));
    // In UCS2 every string is hex; the header can carry type and length.
    QCOMPARE(exchange(m.port, "AT+CSCS=\"UCS2\";+CSDH=1\r"), QByteArray("\r\nOK\r\n"));
    // Waits for an OK after an empty line. A text follows its header directly, so a stored "OK"
    // does not end the read too early.
    const QByteArray ucs2 = exchange(m.port, "AT+CMGL=\"REC READ\"\r", "\r\n\r\nOK\r\n");
    // With +CSDH=1 the header goes on after the time: 145 is the type of the "+" number and 2 the
    // length of the text "OK".
    QVERIFY2(ucs2.contains("+CMGL: 1,\"REC READ\",\"002B0038003600310033003900300030003000300031003100310031\",,"
                           "\"24/01/02,03:04:05+00\",145,2\r\n004F004B\r\n"),
        ucs2.constData());
    QCOMPARE(exchange(m.port, "AT+CMGD=1\r"), QByteArray("\r\nOK\r\n"));
    // The place was emptied just before; deleting it again is an error (321, invalid index) and
    // not a silent success.
    QCOMPARE(exchange(m.port, "AT+CMGD=1\r", "\r\n"), QByteArray("\r\n+CMS ERROR: 321\r\n"));
    // Stores: "ME" and "SM" are there, an unknown one is refused.
    QCOMPARE(exchange(m.port, "AT+CPMS=\"XX\"\r", "ERROR\r\n"), QByteArray("\r\nERROR\r\n"));
    QVERIFY(m.sim.send(QStringLiteral("sms-stores SM")));
    // A modem with the SIM store alone: "ME" is refused now, just like a name that does not exist.
    QCOMPARE(exchange(m.port, "AT+CPMS=\"ME\"\r", "ERROR\r\n"), QByteArray("\r\nERROR\r\n"));
    // Used and total places, given three times because the command covers the stores for reading,
    // writing and receiving; one message is left of the two.
    QCOMPARE(exchange(m.port, "AT+CPMS=\"SM\"\r"), QByteArray("\r\n+CPMS: 1,30,1,30,1,30\r\n\r\nOK\r\n"));
    const QJsonArray left = m.sim.command(QStringLiteral("sim-list"))[QStringLiteral("stores")]
                                .toObject()[QStringLiteral("SM")]
                                .toArray();
    QCOMPARE(left.size(), 1);
    // Deleting does not move the others up: the second message keeps index 2.
    QCOMPARE(left[0].toObject()[QStringLiteral("index")].toInt(), 2);
}

void ModemSimTest::phoneBookWritesAndCallLists()
{
    OpenModem m;
    QVERIFY2(m.open(), qPrintable(m.why));
    QCOMPARE(exchange(m.port, "AT+CPBS=?\r"), QByteArray("\r\n+CPBS: (\"SM\",\"RC\",\"MC\",\"LD\")\r\n\r\nOK\r\n"));
    // Numbers and names are quoted strings; "+" numbers take type 145.
    QCOMPARE(exchange(m.port, "AT+CPBW=3,13900001111,129,Zhang\r", "ERROR\r\n"), QByteArray("\r\nERROR\r\n"));
    QCOMPARE(
        exchange(m.port, "AT+CPBW=3,\"+8613900001111\",129,\"Zhang\"\r", "ERROR\r\n"), QByteArray("\r\nERROR\r\n"));
    QCOMPARE(exchange(m.port, "AT+CSCS=\"UCS2\"\r"), QByteArray("\r\nOK\r\n"));
    // In UCS2 both strings are hex, the "+" included as 002B, while place and type stay plain
    // numbers.
    QCOMPARE(
        exchange(m.port, "AT+CPBW=3,\"002B0038003600310033003900300030003000300031003100310031\",145,\"5F204E09\"\r"),
        QByteArray("\r\nOK\r\n"));
    const QJsonObject entry
        = m.sim.command(QStringLiteral("pb-list SM"))[QStringLiteral("entries")].toArray()[0].toObject();
    // The control list shows the entry decoded, so the hex was understood and not merely stored.
    QCOMPARE(entry[QStringLiteral("number")].toString(), QStringLiteral("+8613900001111"));
    QCOMPARE(entry[QStringLiteral("name")].toString(), QStringLiteral("张三"));
    QCOMPARE(entry[QStringLiteral("type")].toInt(), 145);
    QCOMPARE(exchange(m.port, "AT+CPBS?\r"), QByteArray("\r\n+CPBS: \"SM\",1,250\r\n\r\nOK\r\n"));
    // With the place alone and no number the command deletes the entry.
    QCOMPARE(exchange(m.port, "AT+CPBW=3\r"), QByteArray("\r\nOK\r\n"));
    // Reading a single empty place is an error (22, not found).
    QCOMPARE(exchange(m.port, "AT+CPBR=3\r", "\r\n"), QByteArray("\r\n+CME ERROR: 22\r\n"));

    // A call list: the entries carry the time of the call.
    QCOMPARE(exchange(m.port, "AT+CSCS=\"GSM\"\r"), QByteArray("\r\nOK\r\n"));
    QVERIFY(m.sim.send(QStringLiteral("pb-call RC 2 13900001111 24/01/02,03:04:05")));
    QVERIFY(m.sim.send(QStringLiteral("pb-call RC 7 02112345678 24/01/03,10:00:00")));
    // Chooses the phone book for the commands that follow; the range and the entries below are
    // those of "RC".
    QCOMPARE(exchange(m.port, "AT+CPBS=\"RC\"\r"), QByteArray("\r\nOK\r\n"));
    // Places 1 to 30, then the longest number and the longest name the list can hold.
    QCOMPARE(exchange(m.port, "AT+CPBR=?\r"), QByteArray("\r\n+CPBR: (1-30),40,18\r\n\r\nOK\r\n"));
    // A range skips empty places without an error: of 30 places only 2 and 7 are listed, each
    // under its own index.
    QCOMPARE(exchange(m.port, "AT+CPBR=1,30\r"),
        QByteArray("\r\n+CPBR: 2,\"13900001111\",129,\"\",\"24/01/02,03:04:05\"\r\n"
                   "\r\n+CPBR: 7,\"02112345678\",129,\"\",\"24/01/03,10:00:00\"\r\n\r\nOK\r\n"));
}

// The class uses Q_OBJECT inside a .cpp file, so the generated moc code has to be included here,
// after its definition.
ORVANE_TEST_CLASS(ModemSimTest)
#include "tst_modemsim.moc"
