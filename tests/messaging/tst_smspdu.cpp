/*
 * Checks the SMS PDU routines against fixed hex strings: building SUBMIT PDUs, parsing DELIVER
 * PDUs, splitting long texts, the small hex and septet codecs, and joining the parts of long
 * messages. Most tests are pairs, in which a _data slot lists rows and the slot of the same name
 * runs once for each row. The build, parse and codec tests compare exact octets or exact error
 * codes. The reassembler tests feed hand-made parts to an SmsReassembler of their own and watch
 * what comes out whole, what still waits and what is given up. The slots share no fields, so they
 * do not depend on each other's order.
 */
#include "messaging/logic/SmsPdu.h"
#include "tests/support/TestMain.h"

#include <QtTest>

#include <set>

namespace {
// Fills the fields that BuildSubmitPdu reads. A null dcs means that the coding is worked out from
// the text; a row that wants a mismatch, such as Chinese text with "00", passes its own. The fixed
// PID "00" and validity "A7" turn up again in the expected PDUs, on either side of the coding
// octet.
TSM_PARAM submit(const QString& number, const QString& text, const QString& dcs = QString())
{
    TSM_PARAM p;
    p.TPA = number;
    p.TP_UD = text;
    p.TP_PID = QStringLiteral("00");
    p.TP_DCS = dcs.isNull() ? SmsDataCoding(text) : dcs;
    p.TP_VP = QStringLiteral("A7");
    return p;
}

// Sizes are UTF-16 units, not characters or septets: an emoji counts as 2 here, while a brace
// counts as 1 although it costs two septets.
QList<int> partSizes(const QStringList& parts)
{
    QList<int> sizes;
    for (const QString& p : parts)
        sizes << int(p.size());
    return sizes;
}

// A DELIVER from gammu.EncodePDU: originator +8613800138000, centre +8613800571500, 2024-03-05 14:30:12.
const QString kGammuDeliver7Bit = QStringLiteral(
    "0891683108501705F0000D91683108108300F00000423050410321001BE8329BFDDEA036A90D6FE3DBF436C00D65F3DA9441004104");
} // namespace

// Qt Test calls the private slots one by one and pairs a slot with its _data slot purely by name.
// Renaming one without the other leaves the test without its rows.
class SmsPduTest : public QObject
{
    Q_OBJECT
private slots:
    void submitPdus_data();
    void submitPdus();
    void gsmAlphabetIsPacked();
    void submitRefusals_data();
    void submitRefusals();
    void lengthRule_data();
    void lengthRule();
    void wideCharsAreCharsWithoutGsmForm_data();
    void wideCharsAreCharsWithoutGsmForm();
    void referencesComeFromACounter();
    void deliverFromGammu();
    void deliverFirstOctets_data();
    void deliverFirstOctets();
    void badDeliverIsRefused_data();
    void badDeliverIsRefused();
    void deliverHeaderIsStripped_data();
    void deliverHeaderIsStripped();
    void alphanumericOriginator();
    void hexToUcs2_data();
    void hexToUcs2();
    void unpack7Bit_data();
    void unpack7Bit();
    void smallRoutines();
    void cmglHeader_data();
    void cmglHeader();
    void reassemblerJoinsInAnyOrder();
    void reassemblerKeepsSendersApart();
    void reassemblerKeepsIncompleteMessages();
    void reassemblerTellsSetsOfOneReferenceApart_data();
    void reassemblerTellsSetsOfOneReferenceApart();
    void reassemblerGivesUpOldSets();
};

void SmsPduTest::submitPdus_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reference");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("seq");
    QTest::addColumn<QString>("pdu");
    QTest::addColumn<int>("length");

    // Octet by octet: 00 no centre, 11 first octet, 00 reference, 03 digits, 81 number type, 31F9
    // the swapped digits with an F to fill, 00 PID, 00 coding, A7 validity, 03 septets, 61F118
    // "abc". The length 13 leaves out the centre octet.
    QTest::newRow("mobile") << "139"
                            << "abc" << 0 << 0 << 0 << "001100038131F90000A70361F118" << 13;
    QTest::newRow("plus is dropped") << "+139"
                                     << "abc" << 0 << 0 << 0 << "001100039131F90000A70361F118" << 13;
    // The number type follows the leading digits: a 0 gives A1, 861 gives 91, and the plain 139
    // above gives 81, even with a plus in front.
    QTest::newRow("national") << "0532"
                              << "abc" << 0 << 0 << 0 << "00110004A150230000A70361F118" << 13;
    QTest::newRow("861 is international") << "8613912345678"
                                          << "abc" << 0 << 0 << 0 << "0011000D91683119325476F80000A70361F118" << 18;
    QTest::newRow("ucs2") << "139"
                          << "提示" << 0 << 0 << 0 << "001100038131F90008A70463D0793A" << 14;
    // The first octet goes from 11 to 51 because bit 40 announces a user-data header. The header
    // 050003680201 holds reference 104 (hex 68), 2 parts, part 1. The user-data length 0A counts
    // it too: 6 header octets and 4 of text.
    QTest::newRow("ucs2 part") << "139"
                               << "提示" << 104 << 2 << 1 << "005100038131F90008A70A05000368020163D0793A" << 20;
    // 7 septets of header (6 octets and a fill bit), then "abc" from bit 49.
    QTest::newRow("7-bit part") << "139"
                                << "abc" << 7 << 3 << 2 << "005100038131F90000A70A050003070302C2E231" << 19;
    QTest::newRow("empty") << "139"
                           << "" << 0 << 0 << 0 << "001100038131F90000A700" << 10;
    // Star and hash travel as the semi-octets A and B, so "*31#" becomes 3A B1 after each pair is
    // swapped.
    QTest::newRow("star and hash") << "*31#"
                                   << "a" << 0 << 0 << 0 << "00110004A13AB10000A70161" << 11;
}

void SmsPduTest::submitPdus()
{
    QFETCH(QString, number);
    QFETCH(QString, text);
    QFETCH(int, reference);
    QFETCH(int, total);
    QFETCH(int, seq);
    QFETCH(QString, pdu);
    QFETCH(int, length);
    QString built;
    QCOMPARE(BuildSubmitPdu(submit(number, text), reference, total, seq, built), length);
    QCOMPARE(built, pdu);
    // The returned length leaves out the leading centre field, here the single octet 00, which is
    // two hex digits. A table row whose length and PDU disagree fails here as well.
    QCOMPARE(length, (built.size() - 2) / 2);
}

void SmsPduTest::gsmAlphabetIsPacked()
{
    // Not the characters' own codes: @ $ _ and the escaped { } of the GSM alphabet (node-pdu packs the same).
    QString pdu;
    // Ten characters make 12 septets (0C), since each brace is an escape plus a code. 12 times 7
    // is 84 bits, which fill 11 octets; with the 10 octets before them the length is 21.
    QCOMPARE(BuildSubmitPdu(submit(QStringLiteral("139"), QStringLiteral("a@b$c_d{e}")), 0, 0, 0, pdu), 21);
    QCOMPARE(pdu, QStringLiteral("001100038131F90000A70C618058308E9037A8F22605"));
    // Seven septets are 49 bits, so the seventh octet carries one real bit and seven zero bits.
    // Unpacking has to tell those zeros from an @, whose code is 0; see the rows of unpack7Bit.
    QCOMPARE(Pack7Bit(QStringLiteral("abcdefg")), QStringLiteral("61F1985C369F01"));
}

void SmsPduTest::submitRefusals_data()
{
    QTest::addColumn<TSM_PARAM>("param");
    QTest::addColumn<int>("reference");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("seq");
    const QString ok = QStringLiteral("13912345678");
    QTest::newRow("empty number") << submit(QString(), QStringLiteral("a")) << 0 << 0 << 0;
    QTest::newRow("plus alone") << submit(QStringLiteral("+"), QStringLiteral("a")) << 0 << 0 << 0;
    QTest::newRow("letter") << submit(QStringLiteral("1391a"), QStringLiteral("a")) << 0 << 0 << 0;
    QTest::newRow("AT injection") << submit(QStringLiteral("139\r\nATD1"), QStringLiteral("a")) << 0 << 0 << 0;
    QTest::newRow("21 digits") << submit(QString(21, QLatin1Char('1')), QStringLiteral("a")) << 0 << 0 << 0;
    // An Arabic-Indic digit counts as a digit for QChar::isDigit(), yet it has no semi-octet, so a
    // number check must accept ASCII digits only.
    QTest::newRow("wide digit") << submit(QStringLiteral("13٩"), QStringLiteral("a")) << 0 << 0 << 0;
    // The limits are 160 septets or 70 UCS2 units for a lone message, and 153 or 67 for a part,
    // whose header takes 6 of the 140 octets. Each of these rows goes one over its limit.
    QTest::newRow("161 septets") << submit(ok, QString(161, QLatin1Char('a'))) << 0 << 0 << 0;
    // 80 braces fill 160 septets exactly, so the single letter after them is what overflows. A
    // check on the character count, 81, would let this text through.
    QTest::newRow("80 escapes and one") << submit(ok, QString(80, QLatin1Char('{')) + QLatin1Char('a')) << 0 << 0 << 0;
    QTest::newRow("154 septets in a part") << submit(ok, QString(154, QLatin1Char('a'))) << 1 << 2 << 1;
    QTest::newRow("71 ucs2") << submit(ok, QString(71, QChar(0x4E2D))) << 0 << 0 << 0;
    QTest::newRow("68 ucs2 in a part") << submit(ok, QString(68, QChar(0x4E2D))) << 1 << 2 << 1;
    QTest::newRow("chinese as 7-bit") << submit(ok, QStringLiteral("中"), QStringLiteral("00")) << 0 << 0 << 0;
    QTest::newRow("8-bit coding") << submit(ok, QStringLiteral("a"), QStringLiteral("04")) << 0 << 0 << 0;
    // The reference goes into one header octet, so 255 is the highest value that fits. Part
    // numbers run from 1 to the total, which rules out the next two rows.
    QTest::newRow("reference 256") << submit(ok, QStringLiteral("a")) << 256 << 2 << 1;
    QTest::newRow("part 0") << submit(ok, QStringLiteral("a")) << 1 << 2 << 0;
    QTest::newRow("part 3 of 2") << submit(ok, QStringLiteral("a")) << 1 << 2 << 3;
    TSM_PARAM badPid = submit(ok, QStringLiteral("a"));
    // The PID must be a whole octet of two hex digits; a single one would shift every field behind
    // it by half an octet.
    badPid.TP_PID = QStringLiteral("0");
    QTest::newRow("pid") << badPid << 0 << 0 << 0;
}

void SmsPduTest::submitRefusals()
{
    QFETCH(TSM_PARAM, param);
    QFETCH(int, reference);
    QFETCH(int, total);
    QFETCH(int, seq);
    // The output starts non-empty so that the test can tell a cleared string from one never
    // touched. A refusal must return -1 and also leave nothing that could be sent by mistake.
    QString pdu = QStringLiteral("left over");
    QCOMPARE(BuildSubmitPdu(param, reference, total, seq, pdu), -1);
    QVERIFY(pdu.isEmpty());
}

void SmsPduTest::lengthRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("sizes"); // UTF-16 units of each part

    const QString zh(1, QChar(0x4E2D));
    const QString emoji = QStringLiteral("😀");
    // An empty text still gives one part, of size 0, so that an empty message can be sent.
    QTest::newRow("empty") << QString() << QList<int> {0};
    QTest::newRow("160") << QString(160, QLatin1Char('a')) << QList<int> {160};
    // One septet too many for a lone message drops the limit to 153 for all parts, hence 153 and 8
    // rather than 160 and 1.
    QTest::newRow("161") << QString(161, QLatin1Char('a')) << QList<int> {153, 8};
    QTest::newRow("200") << QString(200, QLatin1Char('a')) << QList<int> {153, 47};
    QTest::newRow("153 x 3") << QString(459, QLatin1Char('a')) << QList<int> {153, 153, 153};
    QTest::newRow("70 wide") << zh.repeated(70) << QList<int> {70};
    QTest::newRow("71 wide") << zh.repeated(71) << QList<int> {67, 4};
    QTest::newRow("150 wide") << zh.repeated(150) << QList<int> {67, 67, 16};
    // Extension characters take two septets.
    QTest::newRow("80 braces") << QString(80, QLatin1Char('{')) << QList<int> {80};
    // 81 braces need 162 septets. A part of 153 holds 76 of them (152 septets), because half an
    // escape pair cannot go into the septet left over; 5 remain.
    QTest::newRow("81 braces") << QString(81, QLatin1Char('{')) << QList<int> {76, 5};
    QTest::newRow("escape pair kept whole")
        << QString(152, QLatin1Char('a')) + QStringLiteral("{") + QString(10, QLatin1Char('a')) << QList<int> {152, 11};
    // Accented letters with a code in the GSM alphabet cost one septet each. Were é taken as wide,
    // 160 of them would be cut into UCS2 parts.
    QTest::newRow("GSM accents are 7-bit") << QStringLiteral("é").repeated(160) << QList<int> {160};
    // A surrogate pair is never cut.
    QTest::newRow("emoji at the cut") << zh.repeated(66) + emoji + zh.repeated(10) << QList<int> {66, 12};
    // 36 emoji are 72 units, over the 70 of a lone message. A part of 67 units holds 33 whole
    // pairs, 66 units, and the other 3 emoji make 6.
    QTest::newRow("emoji only") << emoji.repeated(36) << QList<int> {66, 6};
    QTest::newRow("35 emoji fit") << emoji.repeated(35) << QList<int> {70};
}

void SmsPduTest::lengthRule()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, sizes);
    const QStringList parts = SplitSmsText(text);
    QCOMPARE(partSizes(parts), sizes);
    // Joining the parts must give back the text exactly, so a split may neither drop nor repeat a
    // character at a cut.
    QCOMPARE(parts.join(QString()), text);
    QCOMPARE(SmsPartCount(text), sizes.size());
    for (const QString& part : parts) {
        QVERIFY(!part.isEmpty() || text.isEmpty());
        QVERIFY(part.isEmpty() || !part.back().isHighSurrogate());
        // Every part builds.
        QString pdu;
        // The coding comes from the whole text, not from the part: a part that happens to hold
        // only plain letters must still be sent in the coding of its message. A text in one piece
        // passes total 1, which must not add a header, or a text of 160 septets would be refused.
        // Only the size of a part matters here, so each is built as part 1.
        QVERIFY2(BuildSubmitPdu(submit(QStringLiteral("13912345678"), part, SmsDataCoding(text)),
                     parts.size() > 1 ? 9 : 0, int(parts.size()), 1, pdu)
                > 0,
            qPrintable(part));
    }
}

void SmsPduTest::wideCharsAreCharsWithoutGsmForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("septets");
    QTest::newRow("ascii") << QStringLiteral("Hello 123") << false << 9;
    // Ten characters of the extension table, each an escape and a code, give 20 septets.
    QTest::newRow("extension") << QStringLiteral("^{}\\[~]|€\f") << false << 20;
    QTest::newRow("accents") << QStringLiteral("£¥èéùìòÇØøÅåΔΦΓΛΩΠΨΣΘΞÆæßÉ¤¡ÄÖÑÜ§¿äöñüà") << false << 39;
    QTest::newRow("grave accent has no form") << QStringLiteral("a`b") << true << -1;
    // The capital Ç is in the alphabet and the small one is not, so a lookup that ignores case
    // would be wrong.
    QTest::newRow("small c cedilla has no form") << QStringLiteral("ç") << true << -1;
    QTest::newRow("tab has no form") << QStringLiteral("a\tb") << true << -1;
    QTest::newRow("chinese") << QStringLiteral("你好") << true << -1;
    QTest::newRow("emoji") << QStringLiteral("😀") << true << -1;
}

void SmsPduTest::wideCharsAreCharsWithoutGsmForm()
{
    QFETCH(QString, text);
    QFETCH(bool, wide);
    QFETCH(int, septets);
    QCOMPARE(HasWideChar(text), wide);
    QCOMPARE(SmsDataCoding(text), wide ? QStringLiteral("08") : QStringLiteral("00"));
    // A count of -1 marks a text that has no 7-bit form at all, so callers must test for it before
    // comparing the count with a limit.
    QCOMPARE(GsmSeptetCount(text), septets);
}

void SmsPduTest::referencesComeFromACounter()
{
    // The counter may start anywhere, so the test takes whatever comes first and checks only the
    // steps. 300 steps are more than one full round: the wrap from 255 to 1, which skips 0, is
    // certain to be met, and all 255 values are seen.
    int previous = NextConcatReference();
    std::set<int> seen {previous};
    for (int i = 0; i < 300; ++i) {
        const int ref = NextConcatReference();
        QVERIFY(ref >= 1 && ref <= 255);
        QCOMPARE(ref, previous == 255 ? 1 : previous + 1);
        seen.insert(ref);
        previous = ref;
    }
    QCOMPARE(int(seen.size()), 255);
}

void SmsPduTest::deliverFromGammu()
{
    TSM_PARAM p;
    p.SCA = QStringLiteral("kept");
    // The error starts with a wrong value, so the test notices if a successful parse fails to set
    // None.
    PduError error = PduError::BadHex;
    QVERIFY(ParseDeliverPdu(p, kGammuDeliver7Bit, 0, &error));
    QCOMPARE(error, PduError::None);
    QCOMPARE(p.TPA, QStringLiteral("+8613800138000"));
    // The user-data length is 1B, 27 septets: 5 for "hello", 18 for the nine escaped characters,
    // and 4 for the space, @, $ and _.
    QCOMPARE(p.TP_UD, QStringLiteral("hello{}[]~|^\\€ @$_"));
    QCOMPARE(p.TP_SCTS, QStringLiteral("24-03-05 14:30:12"));
    QCOMPARE(p.TP_DCS, QStringLiteral("00"));
    QCOMPARE(p.TP_PID, QStringLiteral("00"));
    // The PDU does carry a centre number, but the parser leaves the SCA field as the caller set
    // it.
    QCOMPARE(p.SCA, QStringLiteral("kept"));
    QCOMPARE(p.concatTotal, 0);
    // The length from the "+CMGL:" line gives the same.
    TSM_PARAM q;
    // The length of a "+CMGL:" line does not count the centre field. That field is 9 octets here,
    // the length octet 08 and the 8 it announces, hence the subtraction. The line end after the
    // hex must not count as data.
    QVERIFY(ParseDeliverPdu(q, kGammuDeliver7Bit + QStringLiteral("\r\n"), kGammuDeliver7Bit.size() / 2 - 9));
    QCOMPARE(q.TP_UD, p.TP_UD);
}

void SmsPduTest::deliverFirstOctets_data()
{
    QTest::addColumn<QString>("firstOctet");
    QTest::addColumn<bool>("accepted");
    // Message type in the two low bits: 00 is SMS-DELIVER, whatever the other bits say.
    QTest::newRow("00") << "00" << true;
    QTest::newRow("04") << "04" << true;
    QTest::newRow("24") << "24" << true;
    QTest::newRow("3C") << "3C" << true;
    QTest::newRow("80 reply path") << "80" << true;
    QTest::newRow("01 submit") << "01" << false;
    QTest::newRow("11 submit") << "11" << false;
    QTest::newRow("02 status report") << "02" << false;
    QTest::newRow("03 reserved") << "03" << false;
}

void SmsPduTest::deliverFirstOctets()
{
    QFETCH(QString, firstOctet);
    QFETCH(bool, accepted);
    // Centre 00, originator "139" of type 81, PID 00, DCS 00, time stamp, "abc".
    const QString pdu = QStringLiteral("00") + firstOctet + QStringLiteral("038131F9000042305041032100") + "0361F118";
    TSM_PARAM p;
    PduError error = PduError::None;
    QCOMPARE(ParseDeliverPdu(p, pdu, 0, &error), accepted);
    if (accepted) {
        QCOMPARE(p.TPA, QStringLiteral("139"));
        QCOMPARE(p.TP_UD, QStringLiteral("abc"));
    } else {
        QCOMPARE(error, PduError::NotDeliver);
    }
}

void SmsPduTest::badDeliverIsRefused_data()
{
    QTest::addColumn<QString>("pdu");
    QTest::addColumn<int>("length");
    QTest::addColumn<PduError>("error");
    // Rows that append to this head reach the user data with valid fields before it, so the error
    // they expect can only come from what they add or from the length passed.
    const QString head = QStringLiteral("0004038131F9000042305041032100"); // centre, DELIVER, "139", PID, DCS, time
    QTest::newRow("empty") << "" << 0 << PduError::Truncated;
    QTest::newRow("odd hex") << head + "0361F11" << 0 << PduError::BadHex;
    QTest::newRow("not hex") << head + "0361F1X8" << 0 << PduError::BadHex;
    QTest::newRow("centre longer than line") << "0791683108" << 0 << PduError::Truncated;
    QTest::newRow("length above line") << head + "0361F118" << 40 << PduError::Truncated;
    QTest::newRow("length leaves no centre field") << head + "0361F118" << 14 << PduError::Truncated;
    QTest::newRow("cut in address") << "0004038131" << 0 << PduError::Truncated;
    QTest::newRow("cut after address") << "0004038131F9" << 0 << PduError::Truncated;
    QTest::newRow("cut in time stamp") << "0004038131F9000042305041" << 0 << PduError::Truncated;
    QTest::newRow("no user-data length") << head << 0 << PduError::Truncated;
    // Five septets need 35 bits, so 5 octets, and only 3 follow.
    QTest::newRow("user-data length above data") << head + "0561F118" << 0 << PduError::Truncated;
    QTest::newRow("ucs2 length above data")
        << "0004038131F9000842305041032100" + QString("0863D0793A") << 0 << PduError::Truncated;
    // The 282 digits are 141 octets, enough for 161 septets. Nothing is missing, so the refusal is
    // for the length itself and not for truncation. The UCS2 row after it works the same way with
    // hex 8D, 141 octets.
    QTest::newRow("161 septets") << head + "A1" + QString(282, QLatin1Char('0')) << 0 << PduError::BadUserDataLength;
    QTest::newRow("141 ucs2 octets") << "0004038131F9000842305041032100" + QString("8D")
            + QString(282, QLatin1Char('0'))
                                     << 0 << PduError::BadUserDataLength;
    // Hex 15 is 21 digits. The line ends right there, so the digit limit must be checked before
    // the data is looked for, or the error would be Truncated.
    QTest::newRow("address of 21 digits") << "000415" << 0 << PduError::BadAddress;
    QTest::newRow("8-bit data") << "0004038131F9000442305041032100" + QString("0161") << 0
                                << PduError::UnsupportedCoding;
    QTest::newRow("compressed") << "0004038131F9002042305041032100" + QString("0161") << 0
                                << PduError::UnsupportedCoding;
    // The user-data header lies about its length.
    QTest::newRow("header longer than data")
        << "0044038131F9000842305041032100" + QString("0405000301") << 0 << PduError::BadHeader;
    // The header is 3 octets long, but its element claims 9 where only 1 is left. Trusting the
    // element's length would read on into the text.
    QTest::newRow("header element past header")
        << "0044038131F9000842305041032100" + QString("060300090102034E2D") << 0 << PduError::BadHeader;
    // The header adds up, but a concatenation element needs three octets: reference, total and
    // part number.
    QTest::newRow("concatenation element of 2 octets")
        << "0044038131F9000842305041032100" + QString("0704000201024E2D") << 0 << PduError::BadHeader;
    QTest::newRow("header flag, no data")
        << "0044038131F9000842305041032100" + QString("00") << 0 << PduError::BadHeader;
    // The 6 header octets take up 7 septets with the fill bit, more than the 6 septets the
    // user-data length allows.
    QTest::newRow("7-bit header above septets")
        << "0044038131F9000042305041032100" + QString("0605000301020300") << 0 << PduError::BadHeader;
}

void SmsPduTest::badDeliverIsRefused()
{
    QFETCH(QString, pdu);
    QFETCH(int, length);
    QFETCH(PduError, error);
    TSM_PARAM p;
    p.TPA = QStringLiteral("untouched");
    PduError got = PduError::None;
    QVERIFY(!ParseDeliverPdu(p, pdu, length, &got));
    QCOMPARE(got, error);
    QVERIFY(!PduErrorText(got).isEmpty());
    // A refused PDU must leave the caller's record as it was, not half filled with the fields read
    // before the error.
    QCOMPARE(p.TPA, QStringLiteral("untouched"));
}

void SmsPduTest::deliverHeaderIsStripped_data()
{
    QTest::addColumn<QString>("pdu");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("ref");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("seq");
    // The time stamp is appended after arg() on purpose. Written straight after %1, its first
    // digit 4 would be taken as part of the place marker, %14. The coding is a single digit that
    // completes the octet 00 or 08.
    const auto head = [](int dcs) { return QStringLiteral("0044038131F9000%1").arg(dcs) + "42305041032100"; };
    // UCS2, 8-bit reference 0x68, part 1 of 2.
    QTest::newRow("ucs2 8-bit ref") << head(8) + "0A05000368020163D0793A"
                                    << "提示" << 0x68 << 2 << 1;
    // UCS2, 16-bit reference 0x1234, part 2 of 3.
    QTest::newRow("ucs2 16-bit ref") << head(8) + "0B0608041234030263D0793A"
                                     << "提示" << 0x1234 << 3 << 2;
    // 7-bit: header of 6 octets, a fill bit, "abc" (7 + 3 septets).
    QTest::newRow("7-bit with fill bit") << head(0) + "0A050003070302C2E231"
                                         << "abc" << 7 << 3 << 2;
    // An unknown element before the concatenation element is skipped.
    QTest::newRow("other element first") << head(8) + "0D08220100000301020263D0793A"
                                         << "提示" << 1 << 2 << 2;
    // A part number above the total: the element is ignored, the text kept.
    QTest::newRow("part above total") << head(8) + "0A05000309020363D0793A"
                                      << "提示" << 0 << 0 << 0;
    // Odd UCS2 octets: the last one is left out.
    QTest::newRow("odd ucs2 octets") << QStringLiteral("0004038131F9000842305041032100") + "0563D0793A00"
                                     << "提示" << 0 << 0 << 0;
}

void SmsPduTest::deliverHeaderIsStripped()
{
    QFETCH(QString, pdu);
    QFETCH(QString, text);
    QFETCH(int, ref);
    QFETCH(int, total);
    QFETCH(int, seq);
    TSM_PARAM p;
    QVERIFY(ParseDeliverPdu(p, pdu, 0));
    // The text must come out without the header octets, and the three numbers must stay 0 when the
    // element is ignored, so that the message counts as a single one.
    QCOMPARE(p.TP_UD, text);
    QCOMPARE(p.concatRef, ref);
    QCOMPARE(p.concatTotal, total);
    QCOMPARE(p.concatSeq, seq);
}

void SmsPduTest::alphanumericOriginator()
{
    // Type D0: "CMCC" in GSM septets, 7 semi-octets.
    TSM_PARAM p;
    // The address length counts semi-octets: 7 of them are 28 bits, exactly four septets, stored
    // in the 4 octets C3E67008.
    QVERIFY(ParseDeliverPdu(p, QStringLiteral("000007D0C3E67008000042305041032100") + "0361F118", 0));
    QCOMPARE(p.TPA, QStringLiteral("CMCC"));
}

void SmsPduTest::hexToUcs2_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("text");
    QTest::newRow("two units") << "00410042"
                               << "AB";
    // Text is read in groups of four digits, and a group left incomplete at the end is dropped.
    QTest::newRow("six digits are one unit") << "004100"
                                             << "A";
    QTest::newRow("seven digits") << "0041004"
                                  << "A";
    QTest::newRow("lower case") << "63d0793a"
                                << "提示";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("stops at non-hex") << "00410G42"
                                      << "A";
    QTest::newRow("centre number") << "002B0038003600310033003800300030003500370031003500300030"
                                   << "+8613800571500";
}

void SmsPduTest::hexToUcs2()
{
    QFETCH(QString, hex);
    QFETCH(QString, text);
    QCOMPARE(HexToUcs2(hex), text);
    // The way back is tested only where nothing was lost: whole groups, all of them decoded, and
    // upper case, which is what Ucs2ToHex writes.
    if (hex.size() % 4 == 0 && hex == hex.toUpper() && text.size() * 4 == hex.size())
        QCOMPARE(Ucs2ToHex(text), hex);
}

void SmsPduTest::unpack7Bit_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<int>("septets");
    QTest::addColumn<QString>("text");
    QTest::newRow("abc") << "61F118" << -1 << "abc";
    // A count of -1 means that the number of septets is worked out from the data. Seven octets
    // have room for eight, and the last one is all zero here, so it is dropped as filling. In the
    // next row the same place holds an "h" and is kept.
    QTest::newRow("seven in seven octets") << "61F1985C369F01" << -1 << "abcdefg";
    QTest::newRow("eight in seven octets") << "61F1985C369FD1" << -1 << "abcdefgh";
    // With a count given, zero septets are real @ characters and must not be dropped. Callers that
    // know the user-data length should pass it.
    QTest::newRow("counted @ at the end") << "610000" << 3 << "a@@";
    QTest::newRow("escapes") << "1BD42605" << -1 << "{}";
    // An escape with nothing after it is shown as a space.
    QTest::newRow("escape at the end") << "E10D" << 2 << "a ";
    QTest::newRow("unknown escape shows the base character") << "9B30" << 2 << "a";
    QTest::newRow("count above data") << "61F118" << 9 << "abc";
    QTest::newRow("stops at non-hex") << "61F1ZZ" << -1 << "ab";
}

void SmsPduTest::unpack7Bit()
{
    QFETCH(QString, hex);
    QFETCH(int, septets);
    QFETCH(QString, text);
    QCOMPARE(Unpack7Bit(hex, septets), text);
}

void SmsPduTest::smallRoutines()
{
    QCOMPARE(EncodeSemiOctets(QStringLiteral("139")), QStringLiteral("31F9"));
    QCOMPARE(EncodeSemiOctets(QStringLiteral("8613")), QStringLiteral("6831"));
    QCOMPARE(DecodeSemiOctets(QStringLiteral("31f9")), QStringLiteral("139"));
    // Each pair of digits is swapped: 42 30 50 41 03 21 reads 24-03-05 14:30:12. The seventh
    // octet, the time zone, is required but does not appear in the result; one digit short gives
    // an empty string.
    QCOMPARE(DecodeScts(QStringLiteral("42305041032100")), QStringLiteral("24-03-05 14:30:12"));
    QCOMPARE(DecodeScts(QStringLiteral("4230504103210")), QString());

    int pos = 0;
    const QString line = QStringLiteral(" a , b,,c ");
    QCOMPARE(NextToken(line, QLatin1Char(','), pos), QStringLiteral("a"));
    // The position ends up just past the comma at index 3, ready for the next call.
    QCOMPARE(pos, 4);
    QCOMPARE(NextToken(line, QLatin1Char(','), pos), QStringLiteral("b"));
    QCOMPARE(NextToken(line, QLatin1Char(','), pos), QString());
    QCOMPARE(NextToken(line, QLatin1Char(','), pos), QStringLiteral("c"));
    // Past the end the result is empty on every call, just as for the empty field between the two
    // commas, so an empty token alone does not mean that the line is finished.
    QCOMPARE(NextToken(line, QLatin1Char(','), pos), QString());
    QCOMPARE(NextToken(line, QLatin1Char(','), pos), QString());
}

void SmsPduTest::cmglHeader_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("length"); // -1: refused
    QTest::newRow("four fields") << "+CMGL: 1,0,,39" << 39;
    QTest::newRow("with alpha") << "+CMGL: 12,1,\"Bob\",24\r" << 24;
    QTest::newRow("three fields") << "+CMGL: 1,0,39" << -1;
    // A comma inside quotes still separates fields, so this line counts as five and is refused.
    QTest::newRow("five fields") << "+CMGL: 1,0,\"a,b\",39" << -1;
    QTest::newRow("length not a number") << "+CMGL: 1,0,,x" << -1;
    QTest::newRow("length 0") << "+CMGL: 1,0,,0" << -1;
}

void SmsPduTest::cmglHeader()
{
    QFETCH(QString, line);
    QFETCH(int, length);
    // The start value -7 is no possible length; finding it again after a refusal shows that the
    // output was not written.
    int got = -7;
    QCOMPARE(ParseCmglHeader(line, got), length > 0);
    QCOMPARE(got, length > 0 ? length : -7);
}

void SmsPduTest::reassemblerJoinsInAnyOrder()
{
    SmsReassembler r;
    const auto part = [](int seq, const QString& text) {
        TSM_PARAM p;
        p.TPA = QStringLiteral("+8613912345678");
        // The stamps differ by part, 11 to 13 seconds, so the check below can tell whose stamp the
        // whole message takes: that of part 1, although part 2 arrives last.
        p.TP_SCTS = QStringLiteral("24-03-05 14:30:%1").arg(10 + seq);
        p.TP_UD = text;
        p.concatRef = 77;
        p.concatTotal = 3;
        p.concatSeq = seq;
        return p;
    };
    QVERIFY(!r.add(part(3, QStringLiteral("C"))));
    QVERIFY(!r.add(part(1, QStringLiteral("A"))));
    // Sets are counted, not parts: two parts of one message are waiting.
    QCOMPARE(r.pendingCount(), 1);
    const std::optional<TSM_PARAM> whole = r.add(part(2, QStringLiteral("B")));
    QVERIFY(whole);
    QCOMPARE(whole->TP_UD, QStringLiteral("ABC"));
    QCOMPARE(whole->TP_SCTS, QStringLiteral("24-03-05 14:30:11"));
    QCOMPARE(r.pendingCount(), 0);

    // A message in one piece passes straight through.
    TSM_PARAM single;
    single.TP_UD = QStringLiteral("one");
    QCOMPARE(r.add(single)->TP_UD, QStringLiteral("one"));
}

void SmsPduTest::reassemblerKeepsSendersApart()
{
    SmsReassembler r;
    const auto part = [](const QString& from, int ref, int seq, const QString& text) {
        TSM_PARAM p;
        p.TPA = from;
        p.TP_UD = text;
        p.concatRef = ref;
        p.concatTotal = 2;
        p.concatSeq = seq;
        return p;
    };
    QVERIFY(!r.add(part(QStringLiteral("10086"), 5, 1, QStringLiteral("a1"))));
    QVERIFY(!r.add(part(QStringLiteral("10010"), 5, 2, QStringLiteral("b2"))));
    // The same sender with another reference opens a third set. It never gets its part 1 and is
    // the one still pending at the end.
    QVERIFY(!r.add(part(QStringLiteral("10086"), 6, 2, QStringLiteral("x2"))));
    QCOMPARE(r.add(part(QStringLiteral("10010"), 5, 1, QStringLiteral("b1")))->TP_UD, QStringLiteral("b1b2"));
    QCOMPARE(r.add(part(QStringLiteral("10086"), 5, 2, QStringLiteral("a2")))->TP_UD, QStringLiteral("a1a2"));
    QCOMPARE(r.pendingCount(), 1);
}

void SmsPduTest::reassemblerKeepsIncompleteMessages()
{
    SmsReassembler r;
    TSM_PARAM p;
    p.TPA = QStringLiteral("10086");
    p.concatRef = 9;
    p.concatTotal = 3;
    p.concatSeq = 1;
    p.TP_UD = QStringLiteral("old1");
    p.TP_SCTS = QStringLiteral("24-03-01 10:00:00");
    QVERIFY(!r.add(p));
    // The same part number again: the reference came round for a new message.
    p.TP_SCTS = QStringLiteral("24-03-02 10:00:00");
    p.TP_UD = QStringLiteral("new1");
    QVERIFY(!r.add(p));
    // Both waiting sets lack part 3. It carries the stamp of the newer one and must join that set.
    p.concatSeq = 3;
    p.TP_UD = QStringLiteral("new3");
    QVERIFY(!r.add(p));
    QCOMPARE(r.pendingCount(), 2);
    QStringList texts;
    for (const TSM_PARAM& m : r.takeIncomplete())
        texts << m.TP_UD;
    texts.sort();
    // Parts that are there are joined in order, and the gap leaves no mark: "new1new3" lacks its
    // part 2. The list is sorted first because the order of the sets is not tested here.
    QCOMPARE(texts, (QStringList {QStringLiteral("new1new3"), QStringLiteral("old1")}));
    QCOMPARE(r.pendingCount(), 0);
}

void SmsPduTest::reassemblerTellsSetsOfOneReferenceApart_data()
{
    // Parts as they arrive, "A2@60": part 2 of message A, sent 60 s after the first part of all. Every message has
    // three parts, all of one sender under one reference.
    QTest::addColumn<QString>("arrivals");
    QTest::addColumn<QStringList>("whole"); // messages that came out whole, in that order
    QTest::addColumn<QStringList>("incomplete");
    QTest::newRow("interleaved, one second")
        << "A1@0 B1@0 A2@0 B2@0 A3@0 B3@0" << QStringList {"A1A2A3", "B1B2B3"} << QStringList {};
    // When B3 arrives, both sets hold parts 1 and 2. Its stamp, 60 seconds, matches set B, so B is
    // finished first and A waits for its own part 3.
    QTest::newRow("interleaved, second set later")
        << "A1@0 A2@0 B1@60 B2@60 B3@60 A3@0" << QStringList {"B1B2B3", "A1A2A3"} << QStringList {};
    QTest::newRow("last parts first") << "A3@5 B3@9 A1@5 B1@9 B2@9 A2@5" << QStringList {"B1B2B3", "A1A2A3"}
                                      << QStringList {};
    QTest::newRow("a part twice") << "A1@0 A1@0 A2@0 A3@0" << QStringList {"A1A2A3"} << QStringList {"A1"};
    // Without stamps the oldest set that lacks the part gets it: A2 and A3 go to the first set,
    // and B2 to the one that is left.
    QTest::newRow("no time stamps: oldest set first")
        << "A1 B1 A2 A3 B2" << QStringList {"A1A2A3"} << QStringList {"B1B2"};
}

void SmsPduTest::reassemblerTellsSetsOfOneReferenceApart()
{
    QFETCH(QString, arrivals);
    QFETCH(QStringList, whole);
    QFETCH(QStringList, incomplete);
    SmsReassembler r;
    QStringList joined;
    int index = 0;
    for (const QString& arrival : arrivals.split(QLatin1Char(' '))) {
        TSM_PARAM p;
        p.TPA = QStringLiteral("10086");
        p.concatRef = 200;
        p.concatTotal = 3;
        p.concatSeq = arrival.mid(1, 1).toInt();
        p.TP_UD = arrival.left(2);
        p.index = ++index;
        const qsizetype at = arrival.indexOf(QLatin1Char('@'));
        // An arrival without "@" keeps an empty time stamp. Otherwise the seconds are added to
        // 10:00:00, so "@60" gives "24-03-05 10:01:00"; the date digits in the format are copied
        // as they stand.
        if (at > 0)
            p.TP_SCTS = QTime(10, 0).addSecs(arrival.mid(at + 1).toInt()).toString(QStringLiteral("24-03-05 HH:mm:ss"));
        if (const std::optional<TSM_PARAM> message = r.add(p)) {
            joined << message->TP_UD;
            // The store indexes of its parts, in part order, for deleting them.
            QCOMPARE(message->partIndexes.size(), 3);
        }
    }
    QCOMPARE(joined, whole);
    QStringList left;
    for (const TSM_PARAM& m : r.takeIncomplete())
        left << m.TP_UD;
    QCOMPARE(left, incomplete);
}

void SmsPduTest::reassemblerGivesUpOldSets()
{
    SmsReassembler r;
    const auto part = [](int ref, const QString& day, int seq = 1) {
        TSM_PARAM p;
        p.TPA = QStringLiteral("13900001111");
        p.concatRef = ref;
        p.concatTotal = 2;
        p.concatSeq = seq;
        p.TP_SCTS = day + QStringLiteral(" 12:00:00");
        p.TP_UD = QStringLiteral("%1-%2").arg(ref).arg(seq);
        return p;
    };
    QVERIFY(!r.add(part(1, QStringLiteral("24-03-01"))));
    QVERIFY(!r.add(part(2, QStringLiteral("24-03-03"))));
    // Age is measured against the stamps of the parts received, not against the clock of the
    // machine, by which both of these sets would be long out of date.
    QVERIFY(r.takeGivenUp().isEmpty());
    // Three days and a second after the first set's part: that set stops waiting, the second one does not.
    TSM_PARAM later = part(3, QStringLiteral("24-03-04"));
    later.TP_SCTS = QStringLiteral("24-03-04 12:00:01");
    QVERIFY(!r.add(later));
    const QList<TSM_PARAM> givenUp = r.takeGivenUp();
    QCOMPARE(givenUp.size(), 1);
    QCOMPARE(givenUp.first().TP_UD, QStringLiteral("1-1"));
    QCOMPARE(r.pendingCount(), 2);
    // The second set is just over a day old and can still be completed, which leaves only the
    // third one waiting.
    QVERIFY(r.add(part(2, QStringLiteral("24-03-03"), 2)));
    // Its late part comes alone, and is given up at once.
    QVERIFY(!r.add(part(1, QStringLiteral("24-03-01"), 2)));
    // The earlier call took its list away, so the late part is now the first entry. It is too old
    // when measured against the newest stamp seen, although its own set starts with it.
    QCOMPARE(r.takeGivenUp().first().TP_UD, QStringLiteral("1-2"));
    QCOMPARE(r.pendingCount(), 1);

    // However many sets wait without a time to tell their age, only so many are kept.
    SmsReassembler many;
    // The references repeat after 256, but each set has a sender of its own, so no two can join.
    // The stamp must be cleared because the helper would leave " 12:00:00" in it.
    for (int i = 0; i < SmsReassembler::kMaxWaitingSets + 5; ++i) {
        TSM_PARAM p = part(i % 256, QString());
        p.TP_SCTS.clear();
        p.TPA = QString::number(13900000000LL + i);
        many.add(p);
    }
    QCOMPARE(many.takeGivenUp().size(), 5);
    QCOMPARE(many.pendingCount(), SmsReassembler::kMaxWaitingSets);
}

// The class with Q_OBJECT is defined in a source file and not in a header, so the moc output has
// to be included here, after the class, for its meta-object to be compiled.
ORVANE_TEST_CLASS(SmsPduTest)
#include "tst_smspdu.moc"
