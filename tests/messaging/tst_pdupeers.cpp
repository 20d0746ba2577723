// Our PDUs against two independent implementations: python3-gammu (Debian) and node-pdu (npm).
#include "messaging/logic/SmsPdu.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The first three fields are given, the rest is filled in by initTestCase(). parts[k] is the text
// that pdus[k] carries, and reference stays 0 for a message of one part.
struct SubmitCase
{
    QString name;
    QString number;
    QString text;
    QStringList parts {};
    int reference = 0;
    QStringList pdus {};
};

// True for texts with a character from the extension table of the GSM alphabet, which travels as
// an escape plus a second code. Such texts need a looser comparison with gammu.
bool hasExtensionChar(const QString& text)
{
    // The loop in initTestCase() that makes one case per character uses the same set, so the two
    // have to change together.
    static const QString extension = QStringLiteral("^{}\\[~]|€\f");
    for (const QChar c : text) {
        if (extension.contains(c))
            return true;
    }
    return false;
}

// Taken from the source folder, so the result doesn't depend on the working directory. It ends in
// a slash, and callers append a file name.
QString peerFolder()
{
    return AppFolder::sourceFolder() + QStringLiteral("tests/messaging/peers/");
}

// Runs a peer on a JSON file and reads the JSON it writes; an error text when it failed.
QString runPeer(const QString& program, const QStringList& args, const QTemporaryDir& dir, const QJsonArray& input,
    QJsonArray& output)
{
    const QString in = dir.filePath(QStringLiteral("in.json"));
    const QString out = dir.filePath(QStringLiteral("out.json"));
    // Both file names are used again by each run. Without this, a peer that wrote nothing would
    // have the previous run's answer read as its own.
    QFile::remove(out);
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    file.write(QJsonDocument(input).toJson());
    // Closing writes the buffer out, so the peer finds the complete input.
    file.close();
    QProcess peer;
    peer.start(program, args + QStringList {in, out});
    // waitForFinished() also returns false when the program couldn't be started; errorString()
    // then tells why, while a failing script explains itself on its error output.
    if (!peer.waitForFinished(120000) || peer.exitStatus() != QProcess::NormalExit || peer.exitCode() != 0)
        return program + QStringLiteral(": ") + peer.errorString() + QLatin1Char('\n')
            + QString::fromUtf8(peer.readAllStandardError());
    QFile result(out);
    if (!result.open(QIODevice::ReadOnly))
        return result.errorString();
    output = QJsonDocument::fromJson(result.readAll()).array();
    // Unreadable JSON gives an empty array and is caught here as 0 answers. Equal sizes also let
    // the callers use output[i] beside case i.
    if (output.size() != input.size())
        return QStringLiteral("the peer answered %1 cases of %2").arg(output.size()).arg(input.size());
    return {};
}

// "8613912345678" becomes "+8613912345678". A number already written with "+" and numbers such as
// "13912345678" or "10086" stay as they are.
QString expectedPeerNumber(const QString& number)
{
    // Numbers beginning "861" go out as international numbers.
    return number.startsWith(QLatin1String("861")) ? QLatin1Char('+') + number : number;
}
} // namespace

// The two submit tests share m_cases, which initTestCase() fills once before them: they hand our
// PDUs to a peer and compare what it reads. weReadGammuDelivers() goes the other way with cases of
// its own, so both building and parsing are held against foreign code.
class PduPeerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void gammuDecodesOurSubmits();
    void nodePduDecodesOurSubmits();
    void weReadGammuDelivers();

private:
    // Holds the exchange files of runPeer() and is removed together with the test object.
    QTemporaryDir m_dir;
    QList<SubmitCase> m_cases;
};

void PduPeerTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString zh(1, QChar(0x4E2D));
    const QString mobile = QStringLiteral("13912345678");
    const QString international = QStringLiteral("+8613912345678");
    // The lengths sit at the limits of an SMS: 70 UCS-2 units or 160 septets fit in one, and a
    // part of a longer message holds 67 or 153. With 66 characters before it, the emoji takes
    // units 67 and 68, so a plain cut at 67 would tear its surrogate pair apart. The text with
    // escapes has 18 characters but 25 septets, so 12 copies are 216 characters and 300 septets;
    // counting characters would overfill a part.
    QList<SubmitCase> cases = {
        {QStringLiteral("ascii"), mobile, QStringLiteral("Hello, world! 0123456789 (ok)?")},
        {QStringLiteral("gsm letters"), international,
            QStringLiteral("a@b$c_d £¥èéùìòÇØøÅåΔΦΓΛΩΠΨΣΘΞÆæßÉ¤¡ÄÖÑÜ§¿äöñüà")},
        {QStringLiteral("chinese"), international, QStringLiteral("您好，欢迎光临本店！")},
        {QStringLiteral("emoji"), international, QStringLiteral("生日快乐🎂😀")},
        {QStringLiteral("70 chinese"), mobile, zh.repeated(70)},
        {QStringLiteral("71 chinese"), mobile, zh.repeated(71)},
        {QStringLiteral("emoji at the cut"), mobile, zh.repeated(66) + QStringLiteral("😀") + zh.repeated(10)},
        {QStringLiteral("160 ascii"), mobile, QString(160, QLatin1Char('x'))},
        {QStringLiteral("161 ascii"), mobile, QString(160, QLatin1Char('x')) + QLatin1Char('y')},
        {QStringLiteral("153 x 3"), mobile,
            QString(153, QLatin1Char('a')) + QString(153, QLatin1Char('b')) + QString(153, QLatin1Char('c'))},
        {QStringLiteral("long with escapes"), mobile, QStringLiteral("{price} [10€] ~ok|").repeated(12)},
        {QStringLiteral("empty"), mobile, QString()},
        {QStringLiteral("861 number"), QStringLiteral("8613912345678"), QStringLiteral("abc")},
        {QStringLiteral("national number"), QStringLiteral("05322345678"), QStringLiteral("abc")},
        {QStringLiteral("service number"), QStringLiteral("10086"), QStringLiteral("abc")},
    };
    // One case per character, so a failure names the one that is wrong: "€" gives the case
    // "extension U+20ac" with the text "a€b".
    for (const QChar c : QStringLiteral("^{}\\[~]|€\f"))
        cases << SubmitCase {QStringLiteral("extension U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')), international,
            QStringLiteral("a") + c + QStringLiteral("b")};

    for (SubmitCase& c : cases) {
        c.parts = SplitSmsText(c.text);
        // A reference is drawn just for split messages; 0 goes with a single part, and the tests
        // below expect it back.
        c.reference = c.parts.size() > 1 ? NextConcatReference() : 0;
        TSM_PARAM p;
        p.TPA = c.number;
        p.TP_PID = QStringLiteral("00");
        p.TP_VP = QStringLiteral("A7");
        // Chosen from the whole text, not from the part. One Chinese character at the end of a
        // long text puts the earlier parts in UCS-2 too, as the splitting was done for the message
        // as a whole.
        p.TP_DCS = SmsDataCoding(c.text);
        for (int k = 0; k < c.parts.size(); ++k) {
            p.TP_UD = c.parts[k];
            QString pdu;
            // Part numbers count from 1, hence k + 1: three parts go out as 1 of 3, 2 of 3 and 3
            // of 3.
            const int length = BuildSubmitPdu(p, c.reference, int(c.parts.size()), k + 1, pdu);
            QVERIFY2(length > 0, qPrintable(c.name));
            c.pdus << pdu;
        }
    }
    // Reached only when each PDU could be built. If one fails, QtTest skips the test functions, so
    // none of them passes on an empty list.
    m_cases = cases;
}

void PduPeerTest::gammuDecodesOurSubmits()
{
    QJsonArray input;
    // The cases go to the peer in one run, which saves a process start for each. as_const keeps
    // the loop from detaching the list.
    for (const SubmitCase& c : std::as_const(m_cases))
        input.append(QJsonObject {{QStringLiteral("pdus"), QJsonArray::fromStringList(c.pdus)}});
    QJsonArray output;
    const QString error = runPeer(QStringLiteral("/usr/bin/python3"),
        {peerFolder() + QStringLiteral("gammu_peer.py"), QStringLiteral("decode")}, m_dir, input, output);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    for (int i = 0; i < m_cases.size(); ++i) {
        const SubmitCase& c = m_cases[i];
        const QJsonObject result = output[i].toObject();
        const QJsonArray parts = result[QStringLiteral("parts")].toArray();
        QCOMPARE(parts.size(), c.parts.size());
        const bool multi = c.parts.size() > 1;
        for (int k = 0; k < parts.size(); ++k) {
            const QJsonObject part = parts[k].toObject();
            // Names case and part in the failure message, since one loop covers them all.
            const QByteArray where = (c.name + QStringLiteral(" part %1").arg(k + 1)).toUtf8();
            QVERIFY2(part[QStringLiteral("type")].toString() == QLatin1String("Submit"), where);
            QVERIFY2(part[QStringLiteral("number")].toString() == expectedPeerNumber(c.number), where);
            QVERIFY2(part[QStringLiteral("coding")].toString()
                    == (HasWideChar(c.text) ? QLatin1String("Unicode_No_Compression")
                                            : QLatin1String("Default_No_Compression")),
                where);
            // gammu 1.42 hands out a character more for every escape, after the text; node-pdu checks those
            // texts whole.
            const QString text = part[QStringLiteral("text")].toString();
            // Decided for the part and not for the message, so a part without escapes is still
            // compared exactly.
            QVERIFY2(hasExtensionChar(c.parts[k]) ? text.startsWith(c.parts[k]) : text == c.parts[k],
                where + " gammu: " + text.toUtf8());
            QVERIFY2(part[QStringLiteral("ref")].toInt() == (multi ? c.reference : 0), where);
            // For a message without a concatenation header gammu_peer.py reports part -1 and total
            // 0, while node-pdu gives 0 for both.
            QVERIFY2(part[QStringLiteral("part")].toInt() == (multi ? k + 1 : -1), where);
            QVERIFY2(part[QStringLiteral("total")].toInt() == (multi ? int(c.parts.size()) : 0), where);
        }
        // gammu links the parts into one message.
        const QJsonArray linked = result[QStringLiteral("linked")].toArray();
        QVERIFY2(linked.size() == 1, qPrintable(c.name));
        const QString joined = linked[0].toString();
        // A split text with escapes isn't checked here. The extra characters follow each part, so
        // they land in the middle of the joined text and even its beginning may differ.
        if (!hasExtensionChar(c.text))
            QVERIFY2(joined == c.text, qPrintable(c.name + QStringLiteral(": ") + joined));
        else if (!multi)
            QVERIFY2(joined.startsWith(c.text), qPrintable(c.name + QStringLiteral(": ") + joined));
    }
}

void PduPeerTest::nodePduDecodesOurSubmits()
{
    // Checked first, so that a setup without the package says what to do instead of failing inside
    // node.
    QVERIFY2(QFile::exists(peerFolder() + QStringLiteral("node_modules/node-pdu/package.json")),
        "node-pdu is not installed beside tests/messaging/peers/package.json: run scripts/setup");
    QJsonArray input;
    for (const SubmitCase& c : std::as_const(m_cases))
        input.append(QJsonObject {{QStringLiteral("pdus"), QJsonArray::fromStringList(c.pdus)}});
    QJsonArray output;
    const QString error
        = runPeer(QStringLiteral("node"), {peerFolder() + QStringLiteral("node_peer.mjs")}, m_dir, input, output);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    for (int i = 0; i < m_cases.size(); ++i) {
        const SubmitCase& c = m_cases[i];
        const QJsonArray parts = output[i].toObject()[QStringLiteral("parts")].toArray();
        QCOMPARE(parts.size(), c.parts.size());
        const bool multi = c.parts.size() > 1;
        // The number type follows from the form with the plus: "+8613912345678" and
        // "8613912345678" expect 91, "13912345678" expects 81, and "05322345678" and "10086"
        // expect A1. The plus may be removed only after this choice.
        QString number = expectedPeerNumber(c.number);
        const QString type = number.startsWith(QLatin1Char('+')) ? QStringLiteral("91")
            : number.startsWith(QLatin1String("13"))             ? QStringLiteral("81")
                                                                 : QStringLiteral("A1");
        // node-pdu returns bare digits and carries the international mark in the type alone.
        number.remove(QLatin1Char('+'));
        for (int k = 0; k < parts.size(); ++k) {
            const QJsonObject part = parts[k].toObject();
            const QByteArray where = (c.name + QStringLiteral(" part %1").arg(k + 1)).toUtf8();
            QVERIFY2(part[QStringLiteral("kind")].toString() == QLatin1String("submit"), where);
            QVERIFY2(part[QStringLiteral("number")].toString() == number, where);
            QVERIFY2(part[QStringLiteral("type")].toString().toUpper() == type,
                where + " type " + part[QStringLiteral("type")].toString().toUtf8());
            // node-pdu 2.1 reads the GSM code 0x5F as "`", where the alphabet has "§", and lacks the form feed
            // of the extension table (gammu checks that one above).
            QString expected = c.parts[k];
            // The swaps are made in the expected text, so the other characters of the part are
            // still compared one for one.
            expected.replace(QStringLiteral("§"), QStringLiteral("`")).replace(QLatin1Char('\f'), QLatin1Char('`'));
            QVERIFY2(part[QStringLiteral("text")].toString() == expected,
                where + " node-pdu: " + part[QStringLiteral("text")].toString().toUtf8());
            QVERIFY2(part[QStringLiteral("ref")].toInt() == (multi ? c.reference : 0), where);
            QVERIFY2(part[QStringLiteral("part")].toInt() == (multi ? k + 1 : 0), where);
            QVERIFY2(part[QStringLiteral("total")].toInt() == (multi ? int(c.parts.size()) : 0), where);
        }
    }
}

void PduPeerTest::weReadGammuDelivers()
{
    // The flags go to the peer and tell it how to encode the text; isLong also decides how many
    // PDUs the test expects. They default to false, so a plain case needs three values.
    struct DeliverCase
    {
        QString name;
        QString number;
        QString text;
        bool unicode = false;
        bool isLong = false;
        bool ref16 = false;
    };
    const QString zh = QStringLiteral("欢迎光临本店，");
    // The long texts are clearly over one SMS: 25 times 16 characters, with two escapes each, make
    // 450 septets, and 22 or 15 times 7 characters make 154 or 105 UCS-2 units. The last case
    // repeats the split with a reference of two octets, which changes the size of the header.
    const QList<DeliverCase> cases = {
        {QStringLiteral("ascii"), QStringLiteral("+8613912345678"), QStringLiteral("Hello, world!")},
        {QStringLiteral("escapes"), QStringLiteral("+8613912345678"), QStringLiteral("hello{}[]~|^\\€ @$_")},
        {QStringLiteral("gsm letters"), QStringLiteral("+8613912345678"), QStringLiteral("£¥èéÇΔΦÆß¡§¿à")},
        {QStringLiteral("chinese"), QStringLiteral("+8613912345678"), QStringLiteral("您好，欢迎光临"), true},
        {QStringLiteral("emoji"), QStringLiteral("+8613912345678"), QStringLiteral("生日快乐🎂"), true},
        {QStringLiteral("service number"), QStringLiteral("10086"), QStringLiteral("abc")},
        {QStringLiteral("long 7-bit"), QStringLiteral("+8613912345678"),
            QStringLiteral("Order 12 {paid} ").repeated(25), false, true},
        {QStringLiteral("long ucs2"), QStringLiteral("+8613912345678"), zh.repeated(22), true, true},
        {QStringLiteral("long ucs2, 16-bit reference"), QStringLiteral("13912345678"), zh.repeated(15), true, true,
            true},
    };
    QJsonArray input;
    for (const DeliverCase& c : cases) {
        input.append(QJsonObject {{QStringLiteral("number"), c.number}, {QStringLiteral("text"), c.text},
            {QStringLiteral("unicode"), c.unicode}, {QStringLiteral("long"), c.isLong},
            {QStringLiteral("ref16"), c.ref16}});
    }
    QJsonArray output;
    const QString error = runPeer(QStringLiteral("/usr/bin/python3"),
        {peerFolder() + QStringLiteral("gammu_peer.py"), QStringLiteral("deliver")}, m_dir, input, output);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    for (int i = 0; i < cases.size(); ++i) {
        const DeliverCase& c = cases[i];
        const QJsonArray pdus = output[i].toObject()[QStringLiteral("pdus")].toArray();
        // Without this a long case that came back as one PDU would pass and never test the
        // joining.
        QVERIFY2(c.isLong ? pdus.size() > 1 : pdus.size() == 1, qPrintable(c.name));
        // New for each case, so parts left over from one can't complete a message of the next.
        SmsReassembler reassembler;
        QList<TSM_PARAM> messages;
        // Parts arrive last first; the reassembler puts them in order.
        for (qsizetype k = pdus.size() - 1; k >= 0; --k) {
            const QString pdu = pdus[k].toString();
            TSM_PARAM part;
            PduError why = PduError::None;
            // Parsed with length 0 first, as when no length is known; the reason for a refusal
            // goes into the failure message.
            QVERIFY2(ParseDeliverPdu(part, pdu, 0, &why), qPrintable(c.name + PduErrorText(why)));
            // The length of a "+CMGL:" line: the octets after the centre field.
            const int centre = pdu.left(2).toInt(nullptr, 16);
            TSM_PARAM same;
            // The first octet tells how many octets the centre field has. For a PDU of 60 digits
            // beginning with 07 the length is 60 / 2 - 1 - 7 = 22. A matching length must be
            // accepted and give the same text as before.
            QVERIFY(ParseDeliverPdu(same, pdu, int(pdu.size()) / 2 - 1 - centre));
            QCOMPARE(same.TP_UD, part.TP_UD);
            if (c.isLong) {
                QCOMPARE(part.concatTotal, int(pdus.size()));
                // Sequence numbers count from 1 while k counts from 0, so the first part handed
                // in, the last of the message, must say that it is number concatTotal.
                QCOMPARE(part.concatSeq, int(k) + 1);
            }
            // add() gives a message back once its parts are complete, and a single PDU at once.
            // The list catches a message that came too early or twice.
            if (const std::optional<TSM_PARAM> whole = reassembler.add(part))
                messages << *whole;
        }
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].TP_UD == c.text, qPrintable(c.name + QStringLiteral(": ") + messages[0].TP_UD));
        QCOMPARE(messages[0].TPA, c.number);
        // The time isn't part of the input above, so gammu_peer.py has to stamp its PDUs with this
        // very value.
        QCOMPARE(messages[0].TP_SCTS, QStringLiteral("24-03-05 14:30:12"));
        // A finished message must leave nothing behind in the reassembler.
        QCOMPARE(reassembler.pendingCount(), 0);
    }
}

ORVANE_TEST_CLASS(PduPeerTest)
#include "tst_pdupeers.moc"
