// Caller-id texts, one call per ring sequence, dial strings and the numbers of a captured text.
#include "messaging/logic/CallTracker.h"
#include "messaging/logic/CallerIdLines.h"
#include "messaging/logic/DialSetup.h"
#include "messaging/logic/ScreenNumbers.h"
#include "messaging/logic/SmsPdu.h"
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using Type = CallerIdEvent::Type;
// Registers the enum with the meta-type system, through which addColumn and QFETCH pass the values
// of a data table.
Q_DECLARE_METATYPE(CallerIdEvent::Type)

class CallerLinesTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the private slots as tests. A slot ending in _data fills a table first, and its
    // partner without the ending then runs once per row; the slots without such a partner run
    // once.
    void phonePortLines_data();
    void phonePortLines();
    void callerIdModemLines_data();
    void callerIdModemLines();
    void clccAnswers_data();
    void clccAnswers();
    void oneShowPerCall();
    void secondRingAsksOnceWithoutNumber();
    void quietCallEndsAndNewNumberIsNewCall();

    void customerDialStrings_data();
    void customerDialStrings();
    void capturedDialStrings_data();
    void capturedDialStrings();
    void dialStringCheck_data();
    void dialStringCheck();
    void customerNumberList_data();
    void customerNumberList();
    void settingsFileRoundTripsInGb18030();
    void settingsFileVariants_data();
    void settingsFileVariants();

    void capturedText_data();
    void capturedText();
};

// Rows for lines read on the phone port. A readable number gives Caller, a caller line whose
// number is empty, malformed or cut gives Withheld, and lines that do not concern a call give
// None.
void CallerLinesTest::phonePortLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<CallerIdEvent::Type>("type");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("kind");
    QTest::newRow("RING") << "RING" << Type::Ring << ""
                          << "手机来电";
    QTest::newRow("+CRING") << "+CRING: VOICE" << Type::Ring << ""
                            << "手机来电";
    QTest::newRow("+CLIP short") << "+CLIP: \"13900001111\",129" << Type::Caller << "13900001111"
                                 << "手机来电";
    QTest::newRow("+CLIP long") << "+CLIP: \"13900001111\",129,,,,0" << Type::Caller << "13900001111"
                                << "手机来电";
    QTest::newRow("+CLIP international") << "+CLIP: \"+8613900001111\",145" << Type::Caller << "+8613900001111"
                                         << "手机来电";
    // The quoted field holds the number as Ucs2ToHex writes it. It must come back as plain
    // 13900001111, not be refused for its length as the field of forty digits further down is.
    QTest::newRow("+CLIP in UCS2") << "+CLIP: \"" + Ucs2ToHex("13900001111") + "\",129" << Type::Caller << "13900001111"
                                   << "手机来电";
    QTest::newRow("+CLIP withheld") << "+CLIP: \"\",128" << Type::Withheld << ""
                                    << "手机来电";
    // The line still proves that somebody is calling, so the type is Withheld and not None, but
    // the unusable field is dropped whole: the digits 1390 in front of the letters are not
    // reported. The next two rows hold quotes and a path to the same rule.
    QTest::newRow("+CLIP letters") << "+CLIP: \"1390abc\",129" << Type::Withheld << ""
                                   << "手机来电";
    QTest::newRow("+CLIP quotes") << "+CLIP: \"139'; drop\",129" << Type::Withheld << ""
                                  << "手机来电";
    QTest::newRow("+CLIP path") << "+CLIP: \"../../x\",129" << Type::Withheld << ""
                                << "手机来电";
    // Forty digits are too long for a number. The field is refused rather than shortened to
    // something that could match a real customer.
    QTest::newRow("+CLIP too long") << "+CLIP: \"" + QString(40, '1') + "\",129" << Type::Withheld << ""
                                    << "手机来电";
    // The closing quote is missing, so the 1390 that did arrive may be a fragment and is not
    // reported as the number.
    QTest::newRow("+CLIP cut") << "+CLIP: \"1390" << Type::Withheld << ""
                               << "手机来电";
    // The same line that answers a call query may also arrive by itself. The number is its sixth
    // field, and the 1 in the second field marks an incoming call.
    QTest::newRow("+CLCC line") << "+CLCC: 1,1,4,0,0,\"13900001111\",129" << Type::Caller << "13900001111"
                                << "手机来电";
    QTest::newRow("^CEND") << "^CEND:1,0,104,16" << Type::CallEnd << ""
                           << "";
    QTest::newRow("+CEND") << "+CEND" << Type::CallEnd << ""
                           << "";
    QTest::newRow("NO CARRIER") << "NO CARRIER" << Type::CallEnd << ""
                                << "";
    // The kind follows the form of the line, not the port it came from: NUM= and +CALLIN report a
    // landline call even here, where +CLIP reports a mobile one.
    QTest::newRow("NUM= on the phone port") << "NUM=057187654321" << Type::Caller << "057187654321"
                                            << "座机来电";
    QTest::newRow("+CALLIN") << "+CALLIN:87654321" << Type::Caller << "87654321"
                             << "座机来电";
    QTest::newRow("status line") << "^RSSI:18" << Type::None << ""
                                 << "";
    QTest::newRow("new message") << "+CMTI: \"SM\",3" << Type::None << ""
                                 << "";
    // RINGING begins with RING, so a plain prefix test would take it for a ring.
    QTest::newRow("RINGING is no ring") << "RINGING" << Type::None << ""
                                        << "";
}

void CallerLinesTest::phonePortLines()
{
    QFETCH(QString, line);
    QFETCH(CallerIdEvent::Type, type);
    QFETCH(QString, number);
    QFETCH(QString, kind);
    const CallerIdEvent e = CallerIdLines::phoneLine(line);
    QCOMPARE(e.type, type);
    QCOMPARE(e.number, number);
    // For a line that is no event the kind has no meaning, so the empty kind in those rows is not
    // compared.
    if (type != Type::None)
        QCOMPARE(e.callKind, kind);
}

// Rows for the caller-id modem. dropFirst asks the reader to remove the first digit of a NUM=
// number before judging what is left.
void CallerLinesTest::callerIdModemLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("dropFirst");
    QTest::addColumn<CallerIdEvent::Type>("type");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("kind");
    QTest::newRow("NUM=") << "NUM=057187654321" << false << Type::Caller << "057187654321"
                          << "座机来电";
    // The leading 9 goes, and 9057187654321 becomes 057187654321.
    QTest::newRow("NUM= first digit dropped") << "NUM=9057187654321" << true << Type::Caller << "057187654321"
                                              << "座机来电";
    // Dropping the single digit leaves nothing, which must count as a withheld number and not as a
    // caller with an empty one.
    QTest::newRow("NUM= one digit dropped") << "NUM=9" << true << Type::Withheld << ""
                                            << "座机来电";
    QTest::newRow("NUM= letters") << "NUM=05a7" << false << Type::Withheld << ""
                                  << "座机来电";
    QTest::newRow("NUM= path") << "NUM=../x" << false << Type::Withheld << ""
                               << "座机来电";
    QTest::newRow("xNUM= is no NUM=") << "xUM=057187654321" << false << Type::None << ""
                                      << "";
    // The T behind ATD belongs to the command, so the number starts after it. This form gives a
    // caller without a call kind, as ATF does.
    QTest::newRow("ATD") << "ATDT87654321" << false << Type::Caller << "87654321"
                         << "";
    // The first eight digits, 12345678, are cut off; the number starts at the ninth digit and is
    // 13900001111.
    QTest::newRow("ATF keeps from the 9th") << "ATF:1234567813900001111" << false << Type::Caller << "13900001111"
                                            << "";
    QTest::newRow("NMBR") << "NMBR = 5551234" << false << Type::Caller << "5551234"
                          << "座机来电";
    QTest::newRow("RING") << "RING" << false << Type::Ring << ""
                          << "座机来电";
    QTest::newRow("ATLINKOK") << "ATLINKOK" << false << Type::LinkOk << ""
                              << "";
    QTest::newRow("OFFHOOK") << "OFFHOOK" << false << Type::HandsetOff << ""
                             << "";
    QTest::newRow("ONHOOK") << "ONHOOK" << false << Type::HandsetOn << ""
                            << "";
    // A bare OK carries no event of its own, so it must not repeat or undo the hook state reported
    // before it.
    QTest::newRow("OK after a hook line") << "OK" << false << Type::None << ""
                                          << "";
    QTest::newRow("DATE line") << "DATE = 0305" << false << Type::None << ""
                               << "";
}

void CallerLinesTest::callerIdModemLines()
{
    QFETCH(QString, line);
    QFETCH(bool, dropFirst);
    QFETCH(CallerIdEvent::Type, type);
    QFETCH(QString, number);
    QFETCH(QString, kind);
    const CallerIdEvent e = CallerIdLines::callerIdLine(line, dropFirst);
    QCOMPARE(e.type, type);
    QCOMPARE(e.number, number);
    // Compared in every row here, unlike in the phone port test: lines of type None must leave the
    // kind empty too.
    QCOMPARE(e.callKind, kind);
    // The flag depends on the NUM= start alone. It is set for the rows whose number turns out
    // withheld, and stays unset for xUM=, ATD and NMBR.
    QCOMPARE(e.closesDialWindow, line.startsWith(QLatin1String("NUM=")));
}

// Rows for the answer to a +CLCC query, which lists one call per line. The second field is the
// direction, 0 for outgoing and 1 for incoming, and the sixth is the number. The wanted result is
// the number of the incoming call, or an empty string.
void CallerLinesTest::clccAnswers_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("number");
    QTest::newRow("7 fields") << QStringList {"+CLCC: 1,1,4,0,0,\"13900001111\",129"} << "13900001111";
    // Fields behind the number, here a phone book name, must not shift which field is read.
    QTest::newRow("8 fields") << QStringList {"+CLCC: 1,1,4,0,0,\"13900001111\",129,\"张三\""} << "13900001111";
    QTest::newRow("10 fields") << QStringList {"+CLCC: 1,1,4,0,0,\"13900001111\",129,\"\",,0"} << "13900001111";
    // The line ends after five fields, so the reader has to check the field count before it takes
    // the sixth.
    QTest::newRow("no number field") << QStringList {"+CLCC: 1,1,4,0,0"} << "";
    QTest::newRow("withheld") << QStringList {"+CLCC: 1,1,4,0,0,\"\",128"} << "";
    // The number is valid, but the direction is 0: it is the number the user dialled and not a
    // caller.
    QTest::newRow("outgoing only") << QStringList {"+CLCC: 1,0,0,0,0,\"13800002222\",129"} << "";
    // The search must go on past the first line. Its direction is 0, so 13800002222 is skipped,
    // and the second line with direction 1 gives 13900001111.
    QTest::newRow("held outgoing, then incoming") << QStringList {"+CLCC: 1,0,1,0,0,\"13800002222\",129",
        "+CLCC: 2,1,5,0,0,\"13900001111\",129"} << "13900001111";
    QTest::newRow("letters") << QStringList {"+CLCC: 1,1,4,0,0,\"1390abc\",129"} << "";
    QTest::newRow("no lines") << QStringList {} << "";
}

void CallerLinesTest::clccAnswers()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, number);
    QCOMPARE(CallerIdLines::clccNumber(lines), number);
}

namespace {
// Fits the three-argument sameCaller to the two-argument comparison that CallTracker::caller is
// given to decide whether a number belongs to the call in progress.
bool same(const QString& a, const QString& b)
{
    return PhoneNumbers::sameCaller(a, b, {});
}
} // namespace

// The tracker gets its times in milliseconds from the caller, so a call of nearly a minute is
// played through without waiting.
void CallerLinesTest::oneShowPerCall()
{
    // Ten rings of one call, each with its caller line every 5 s: one pop-up.
    CallTracker call(30000);
    int shows = 0;
    for (int i = 0; i < 10; ++i) {
        const qint64 t = i * 5000;
        call.ring(t);
        shows += call.caller("13900001111", t + 100, same).show;
    }
    QCOMPARE(shows, 1);
    // The same caller written another way is the same call.
    QVERIFY(!call.caller("013900001111", 51000, same).show);
    // Ending the call clears the way at once: the same number shows again at 52000, long before
    // the quiet limit could have run out.
    call.end();
    QVERIFY(call.caller("13900001111", 52000, same).show);
}

// ringQuery tells the caller of ring() to ask the phone who is calling. It is raised when a second
// ring comes and no number is known yet.
void CallerLinesTest::secondRingAsksOnceWithoutNumber()
{
    CallTracker call(30000);
    // The rings at 0, 5000 and 10000 give no, yes, no: the first does not ask yet, and the third
    // must not ask again while the answer to the query may still be on its way.
    QVERIFY(!call.ring(0).ringQuery);
    QVERIFY(call.ring(5000).ringQuery);
    QVERIFY(!call.ring(10000).ringQuery);
    // The answer to the query shows the caller once.
    QVERIFY(call.caller("13900001111", 10100, same).show);
    // With the number now known, later rings of this call do not ask either.
    QVERIFY(!call.ring(15000).ringQuery);

    // A withheld caller line brings no number, so it does not count as an answer: the second ring,
    // at 5000, still asks.
    CallTracker withheld(30000);
    withheld.ring(0);
    withheld.withheld(100);
    QVERIFY(withheld.ring(5000).ringQuery);
}

void CallerLinesTest::quietCallEndsAndNewNumberIsNewCall()
{
    CallTracker call(30000);
    QVERIFY(call.caller("13900001111", 0, same).show);
    // 29000 ms after the previous line is just inside the limit of 30000. The next line comes
    // 31000 ms after this one and is outside it.
    QVERIFY(!call.caller("13900001111", 29000, same).show);
    // Half a minute without a line: that call is over, the same number again is a new call.
    QVERIFY(call.caller("13900001111", 60000, same).show);
    // Another number at once is another call.
    const CallTracker::Step other = call.caller("13800002222", 61000, same);
    // Only 1000 ms have passed since the last line, so it is the different number, not the quiet
    // limit, that starts the new call. The step carries the new number for the pop-up.
    QVERIFY(other.show);
    QVERIFY(other.newCall);
    QCOMPARE(other.number, QStringLiteral("13800002222"));
    // end() reports whether there was a call to end, so the second of two calls in a row gives
    // false.
    QVERIFY(call.end());
    QVERIFY(!call.end());
}

// The columns up to mobileLocal are input and the last three are expected: the string to dial from
// a landline, the one to dial from a mobile, and a note on the number's origin. preDial and
// preLong appear in landline strings, mobileLong and mobileLocal in mobile ones.
void CallerLinesTest::customerDialStrings_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("customerArea");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("preDial");
    QTest::addColumn<QString>("preLong");
    QTest::addColumn<QString>("mobileLong");
    QTest::addColumn<QString>("mobileLocal");
    QTest::addColumn<QString>("landline");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("note");
    QTest::newRow("same area") << "0571"
                               << "0571"
                               << "87654321"
                               << "9"
                               << ""
                               << ""
                               << ""
                               << "987654321"
                               << "87654321"
                               << "";
    // The customer's code differs from the local one, so it goes in front of the number: 9, 010
    // and 87654321 make 901087654321. The mobile string has the code but not the 9.
    QTest::newRow("other area") << "0571"
                                << "010"
                                << "87654321"
                                << "9"
                                << ""
                                << ""
                                << ""
                                << "901087654321"
                                << "01087654321"
                                << "";
    // 17951 goes in front of the mobile string alone, since it is the prefix for local calls from
    // a mobile; the landline string stays the bare number.
    QTest::newRow("local mobile prefix") << "0571"
                                         << "0571"
                                         << "87654321"
                                         << ""
                                         << ""
                                         << ""
                                         << "17951"
                                         << "87654321"
                                         << "1795187654321"
                                         << "";
    // The origin lookup places 1390000 in 0571, the local area. The call is therefore local, gets
    // no 0 and needs no note.
    QTest::newRow("mobile of this area") << "0571"
                                         << ""
                                         << "13900001111"
                                         << "9"
                                         << ""
                                         << ""
                                         << ""
                                         << "913900001111"
                                         << "13900001111"
                                         << "";
    // 1380000 belongs to 010, so from a landline the number needs a 0: 9, 0 and 13800002222. The
    // mobile string does without the 0 as long as no long-distance prefix is set.
    QTest::newRow("mobile of another area") << "0571"
                                            << ""
                                            << "13800002222"
                                            << "9"
                                            << ""
                                            << ""
                                            << ""
                                            << "9013800002222"
                                            << "13800002222"
                                            << "13800002222:北京";
    // Prefixes come in a fixed order. The landline string is 9, 1, 0 and the number. With
    // mobileLong set the mobile string gets the 0 as well: 17951, 0 and the number.
    QTest::newRow("mobile of another area, long prefix") << "0571"
                                                         << ""
                                                         << "13800002222"
                                                         << "9"
                                                         << "1"
                                                         << "17951"
                                                         << ""
                                                         << "91013800002222"
                                                         << "17951013800002222"
                                                         << "13800002222:北京";
    // Without a local area code there is nothing to compare the origin with, so the number stays
    // as it is and gets no note, although the lookup knows 1380000.
    QTest::newRow("both codes empty") << ""
                                      << ""
                                      << "13800002222"
                                      << ""
                                      << ""
                                      << ""
                                      << ""
                                      << "13800002222"
                                      << "13800002222"
                                      << "";
    // The lookup does not know 1370000. An unknown origin is treated as another area, so the
    // landline string gets the 0, but there is no city to put into the note.
    QTest::newRow("mobile origin unknown") << "0571"
                                           << ""
                                           << "13700003333"
                                           << ""
                                           << ""
                                           << ""
                                           << ""
                                           << "013700003333"
                                           << "13700003333"
                                           << "";
}

namespace {
// A fixed lookup with two known prefixes, one inside the local area 0571 and one outside it.
// Anything else gives an empty place, which the dial code has to take as unknown.
NumberPlace origin(const QString& firstSeven)
{
    if (firstSeven == "1390000")
        return {true, "0571", "杭州", "浙江"};
    if (firstSeven == "1380000")
        return {true, "010", "北京", "北京"};
    return {};
}

// Knows just 010, the one area code that the captured rows use.
NumberPlace area(const QString& code)
{
    if (code == "010")
        return {true, "010", "北京", "北京"};
    return {};
}
} // namespace

void CallerLinesTest::customerDialStrings()
{
    QFETCH(QString, local);
    QFETCH(QString, customerArea);
    QFETCH(QString, number);
    DialSettings s;
    s.localAreaCode = local;
    QFETCH(QString, preDial);
    QFETCH(QString, preLong);
    QFETCH(QString, mobileLong);
    QFETCH(QString, mobileLocal);
    s.preDial = preDial;
    s.preLong = preLong;
    s.mobileLong = mobileLong;
    s.mobileLocal = mobileLocal;
    // The lookup is passed in as a function and asked with the first seven digits, so 13900001111
    // is looked up as 1390000 and the test needs no table of number origins.
    const DialStrings d = DialSetup::forCustomer(number, customerArea, s, &origin);
    QTEST(d.landline, "landline");
    QTEST(d.mobile, "mobile");
    QTEST(d.note, "note");
}

// Rows for numbers picked from a text, which bring their kind and perhaps an area code. The
// prefixes are the same for every row: 9 for an outside line and 1 for long distance.
void CallerLinesTest::capturedDialStrings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("areaCode");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("landline");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("city");
    QTest::newRow("landline without area") << "座机"
                                           << ""
                                           << "87654321"
                                           << "0571"
                                           << "987654321"
                                           << "87654321"
                                           << "";
    // The long-distance prefix comes between the 9 and the area code: 9, 1, 010 and 87654321 make
    // 9101087654321. The city comes from the area code lookup.
    QTest::newRow("landline of another area") << "座机"
                                              << "010"
                                              << "87654321"
                                              << "0571"
                                              << "9101087654321"
                                              << "01087654321"
                                              << "北京";
    QTest::newRow("mobile of this area") << "手机"
                                         << ""
                                         << "13900001111"
                                         << "0571"
                                         << "913900001111"
                                         << "13900001111"
                                         << "杭州";
    // A captured mobile is dialled as long distance when the local code is not set: 9, 1, 0 and
    // the number, although its city is known. A customer's number with both codes empty gets no 0,
    // so the two rules must not be merged.
    QTest::newRow("mobile, no local area code") << "手机"
                                                << ""
                                                << "13900001111"
                                                << ""
                                                << "91013900001111"
                                                << "13900001111"
                                                << "杭州";
    // An unknown origin counts as another area here too, and the city stays empty.
    QTest::newRow("mobile of unknown origin") << "手机"
                                              << ""
                                              << "13700003333"
                                              << "0571"
                                              << "91013700003333"
                                              << "13700003333"
                                              << "";
}

void CallerLinesTest::capturedDialStrings()
{
    QFETCH(QString, kind);
    QFETCH(QString, areaCode);
    QFETCH(QString, number);
    QFETCH(QString, local);
    DialSettings s;
    s.localAreaCode = local;
    // The two prefixes differ so that a wrong order or a missing one shows in the result.
    // mobileLong and mobileLocal keep their defaults, and the expected mobile strings carry no
    // prefix.
    s.preDial = "9";
    s.preLong = "1";
    const DialStrings d = DialSetup::forCaptured(kind, areaCode, number, s, &origin, &area);
    QTEST(d.landline, "landline");
    QTEST(d.mobile, "mobile");
    QTEST(d.city, "city");
}

// An empty message means that the text may be dialled; otherwise the message is the text to show
// the user.
void CallerLinesTest::dialStringCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Blanks at the ends are forgiven and commas are allowed, so this text passes as it is.
    QTest::newRow("digits") << " 9,,87654321 "
                            << "";
    QTest::newRow("star hash") << "*21#"
                               << "";
    // Text of nothing but blanks counts as empty and asks for a number, instead of complaining
    // about a wrong character.
    QTest::newRow("empty") << "  "
                           << "请选择要拨打的号码。";
    QTest::newRow("letter") << "8765a321"
                            << "拨打的号码只能为数字，逗号，*，#";
    QTest::newRow("blank inside") << "8765 4321"
                                  << "拨打的号码只能为数字，逗号，*，#";
    // In a modem's dial command a semicolon has a meaning of its own, so it must not come in with
    // the number.
    QTest::newRow("semicolon") << "87654321;"
                               << "拨打的号码只能为数字，逗号，*，#";
}

void CallerLinesTest::dialStringCheck()
{
    QFETCH(QString, text);
    QTEST(DialSetup::check(text), "message");
}

// Rows for the numbers offered for a customer, and the index selected at first; -1 stands for no
// selection.
void CallerLinesTest::customerNumberList_data()
{
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("tel");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<int>("selected");
    // The mobile comes first. The 0571 of the landline equals the customer's area code and is left
    // out of the list.
    QTest::newRow("mobile and landline") << "13900001111"
                                         << "0571-87654321"
                                         << "0571" << QStringList {"13900001111", "87654321"} << 0;
    // Without a separator the area code is recognised by comparing the start of the digits:
    // 057187654321 loses 0571 and leaves 87654321.
    QTest::newRow("area code glued") << ""
                                     << "057187654321"
                                     << "0571" << QStringList {"87654321"} << 0;
    QTest::newRow("nothing") << ""
                             << ""
                             << "0571" << QStringList {} << -1;
    // 010 differs from the customer's 0571, so it is not taken for an area code. It stays in the
    // list as an entry, and as the first one it is selected.
    QTest::newRow("area code first without a match") << ""
                                                     << "010,87654321"
                                                     << "0571" << QStringList {"010", "87654321"} << 0;
}

void CallerLinesTest::customerNumberList()
{
    QFETCH(QString, mobile);
    QFETCH(QString, tel);
    QFETCH(QString, area);
    QFETCH(QStringList, numbers);
    QFETCH(int, selected);
    const QStringList got = DialSetup::customerNumbers(mobile, tel, area);
    QCOMPARE(got, numbers);
    QCOMPARE(DialSetup::preselected(got, area), selected);
}

// Writes the settings, reads them back, and then checks the bytes with a second program, since a
// writer and a reader with the same mistake would still agree with each other.
void CallerLinesTest::settingsFileRoundTripsInGb18030()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(DialSetup::fileName());
    DialSettings s;
    s.localAreaCode = "0571";
    // A phone name with characters outside GB2312 (a rare CJK character and the euro sign).
    s.defaultMobile = QStringLiteral("小米𠀋€");
    s.preDial = "9";
    s.preLong = "0";
    s.mobileLong = "17951";
    s.mobileLocal = "";
    s.isFwt = true;
    QVERIFY(DialSetup::write(path, s));
    // Compares the whole structure, including the empty mobileLocal and the isFwtGsm left at its
    // default.
    QCOMPARE(DialSetup::read(path), s);

    // iconv reads the bytes as GB18030; the declaration keeps its name.
    QProcess iconv;
    iconv.start("iconv", {"-f", "GB18030", "-t", "UTF-8", path});
    QVERIFY(iconv.waitForFinished(10000));
    // iconv ends with an error on bytes that are not valid GB18030, so a zero here covers the
    // whole file.
    QCOMPARE(iconv.exitCode(), 0);
    const QString text = QString::fromUtf8(iconv.readAllStandardOutput());
    // The declaration says GB2312 although the bytes are GB18030. A reader that took it at its
    // word could not decode the rare character in the phone name.
    QVERIFY2(text.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>"), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("<默认拨号手机>小米𠀋€</默认拨号手机>")), qPrintable(text));
    // The flags are written as the words 是 and 否, a false one is written out too, and nothing
    // stands between the two elements.
    QVERIFY(
        text.contains(QStringLiteral("<是否电信无线座机>是</是否电信无线座机><是否GSM无线座机>否</是否GSM无线座机>")));
    // The order of the elements is that of the file format.
    QVERIFY(text.indexOf(QStringLiteral("<本地区号>")) < text.indexOf(QStringLiteral("<默认拨号手机>")));
    QVERIFY(
        text.indexOf(QStringLiteral("<手机拨打本地电话先拨>")) < text.indexOf(QStringLiteral("<是否电信无线座机>")));
}

// Rows for files that are incomplete or built differently. Whatever cannot be read must leave the
// default value behind and not make the reading fail.
void CallerLinesTest::settingsFileVariants_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("preDial");
    QTest::addColumn<bool>("fwt");
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
    // There is no element for preDial, so it stays empty while the area code and the flag are
    // still taken over.
    QTest::newRow("some elements") << QByteArray(head
        + "<拨号设置><MyNode><本地区号>0571</本地区号>"
          "<是否电信无线座机>是</是否电信无线座机></MyNode></拨号设置>")
                                   << "0571"
                                   << "" << true;
    // The area code is there, but under a root of another name, so nothing of the file is used.
    QTest::newRow("other root") << QByteArray(head + "<x><MyNode><本地区号>0571</本地区号></MyNode></x>") << ""
                                << "" << false;
    // The first child of the root decides. A MyNode in second place is not searched for, and its
    // 0571 is ignored.
    QTest::newRow("first child not MyNode")
        << QByteArray(head + "<拨号设置><Other/><MyNode><本地区号>0571</本地区号></MyNode></拨号设置>") << ""
        << "" << false;
    QTest::newRow("garbage") << QByteArray("not xml") << ""
                             << "" << false;
}

void CallerLinesTest::settingsFileVariants()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QFile file(dir.filePath(DialSetup::fileName()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written by another program in GB2312 (GB18030 writes GB2312 texts byte for byte the same).
    file.write(QStringEncoder("GB18030").encode(QString::fromUtf8(content)));
    // Closing writes out what is still buffered, so that read() finds the complete file.
    file.close();
    const DialSettings s = DialSetup::read(file.fileName());
    QTEST(s.localAreaCode, "area");
    QTEST(s.preDial, "preDial");
    QTEST(s.isFwt, "fwt");
    // None of the rows contains the element for this flag, so it must stay false in each of them.
    QVERIFY(!s.isFwtGsm);
}

// An empty code in a row means that the number was found without an area code. The known codes are
// 010 and 0571, handed over by the test itself.
void CallerLinesTest::capturedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows"); // "code|number|type"
    // 12345678 has as many digits as the landline number, so it is the label QQ in front that
    // keeps it out.
    QTest::newRow("landline, mobile and QQ")
        << "电话：0571-87654321 手机13900001111 QQ:12345678" << QStringList {"0571|87654321|座机", "|13900001111|手机"};
    // The split point follows from the known codes and not from a fixed length: 0571 leaves
    // 87654321 here, and 010 leaves 12345678 in the next row.
    QTest::newRow("one run with a 4-digit code") << "057187654321" << QStringList {"0571|87654321|座机"};
    QTest::newRow("one run with a 3-digit code") << "01012345678" << QStringList {"010|12345678|座机"};
    // A code works forwards only. The number in front of it keeps an empty code, and the 0571 at
    // the end gives no row of its own.
    QTest::newRow("local before any code") << "87654321 然后 0571" << QStringList {"|87654321|座机"};
    QTest::newRow("same number twice") << "13900001111 或 13900001111" << QStringList {"|13900001111|手机"};
    // The code stays in force for more than one number, so both landlines get 0571.
    QTest::newRow("code for later numbers")
        << "0571 87654321 87654322" << QStringList {"0571|87654321|座机", "0571|87654322|座机"};
    QTest::newRow("lower-case qq") << "qq 123456789" << QStringList {};
    QTest::newRow("no numbers") << "价格 12 元" << QStringList {};
    // No known code starts this run. It is dropped whole; its last eight digits are not offered as
    // a local number.
    QTest::newRow("unknown code") << "099987654321" << QStringList {};
}

void CallerLinesTest::capturedText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    QStringList got;
    // Joins the three fields with bars, so that a row compares as one string and a failure prints
    // readably. The order of the rows is compared too.
    for (const CapturedNumber& c : ScreenNumbers::capture(text, PhoneNumbers::AreaCodeSet({"010", "0571"})))
        got << c.telCode + '|' + c.telNum + '|' + c.telType;
    QCOMPARE(got, rows);
}

ORVANE_TEST_CLASS(CallerLinesTest)
#include "tst_callerlines.moc"
