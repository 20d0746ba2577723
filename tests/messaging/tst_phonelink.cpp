/*
 * Tests the datagram side of PhoneLink, with a LinkFixture holding the link and a simulator that
 * plays the phones on loopback addresses. Commands of the link reach the phones as SCMD texts;
 * what the phones send back changes the table of online phones, raises signals and adds log lines.
 * Tests usually set up the phones first, then do the handshake, then send or wait. Since datagrams
 * arrive at their own time, results are awaited with a limit, and things that must not happen are
 * checked after a short pause or after a later datagram has been handled.
 */
#include "messaging/logic/LocalNetwork.h"
#include "messaging/logic/PhoneLink.h"
#include "tests/messaging/LinkFixture.h"
#include "tests/support/TestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

using namespace PhoneProtocol;

// A macro because QVERIFY2 returns from the function it stands in. Inside a helper function it
// would leave only the helper, and the test would go on with a link that never started. The loop
// around it makes it one statement that takes a semicolon.
#define START(fixture)                                                                                                 \
    do {                                                                                                               \
        QString startError;                                                                                            \
        QVERIFY2((fixture).start(&startError), qPrintable(startError));                                                \
    } while (false)

/** The datagram side of the link against simulated phones on loopback. */
class PhoneLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void realInterfacesAreOutOfReach();
    void helloListsEveryPhone();
    void secondHelloRefillsTheTable();
    void phoneHelloIsAnswered();
    void phonesOfOneNameAreTwoRows();
    void phoneLeaving();
    void badDatagramsChangeNothing_data();
    void badDatagramsChangeNothing();
    void pairingCodesWithPatternCharacters_data();
    void pairingCodesWithPatternCharacters();
    void incomingCall();
    void transferAnnouncements();
    void dialNeedsTheConfirmation_data();
    void dialNeedsTheConfirmation();
    void dialToAPhoneNotOnline();
    void answerFromAnotherPhoneConfirmsNothing();
    void hangUpWaitsForNothing();
    void broadcastAndLeaving();
    void historyGetsTheHelloToo();
    void phoneAnsweringTwiceIsToldOnce();
    void ownHelloComingBackIsNotLogged();
    void listenerPortTaken();
    void helloTimerStopsOnAnswer();
};

// Guards the tests themselves: they must not send to the machine's real network, whatever a
// program asks for.
void PhoneLinkTest::realInterfacesAreOutOfReach()
{
    // The test programs run with ORVANE_LOOPBACK_ONLY; even a program that allows the interfaces reads none then.
    QVERIFY(qEnvironmentVariableIsSet("ORVANE_LOOPBACK_ONLY"));
    // This permission is asked for on purpose. The environment variable outranks it, so the next
    // line finds the interfaces still not allowed.
    LocalNetwork::allowSystemInterfaces();
    QVERIFY(!LocalNetwork::systemInterfacesAllowed());
    QVERIFY(LocalNetwork::systemAddresses().isEmpty());
    // Counts actual reads of the interfaces. An empty address list alone could also come from a
    // machine without a network.
    QCOMPARE(LocalNetwork::systemReads(), 0);
    QVERIFY(!LocalNetwork::mayReach(QHostAddress(QStringLiteral("192.168.1.255"))));
    QVERIFY(!LocalNetwork::mayReach(QHostAddress(QStringLiteral("10.0.0.7"))));
    QVERIFY(LocalNetwork::mayReach(QHostAddress(QStringLiteral("127.10.3.255"))));
    // A link that nobody gave addresses says hello to nobody.
    PhoneLink link;
    QVERIFY(link.localAddresses().isEmpty());
}

// Follows one full handshake: three phones answer a single hello, and each gets a row, a beep, a
// log line and a place in the history.
void PhoneLinkTest::helloListsEveryPhone()
{
    LinkFixture f(3);
    START(f);
    // Names are set before the handshake because the phones send them in their answers. Phone 3 is
    // left alone and appears under its default name, Phone3.
    f.sim.set(1, {{"name", "Redmi Note 9"}, {"version", "2.7"}});
    f.sim.set(2, {{"name", "华为 P30"}});
    QVERIFY(f.sim.sync());
    QSignalSpy beeps(&f.link, &PhoneLink::beepRequested);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(f.handshake(3));
    QVERIFY2(clock.elapsed() < 8000, "phones are listed within 8 s");
    QVERIFY(f.link.GetMobileHandOk());
    // One, although three phones answered.
    QCOMPARE(f.link.testCount(), 1);
    QCOMPARE(beeps.count(), 3);

    QStringList names;
    for (const OnlinePhone& phone : f.link.online().snapshot())
        names << phone.equip;
    // Answers arrive in any order, so the names are sorted before the comparison.
    names.sort();
    QCOMPARE(
        names, (QStringList {QStringLiteral("Phone3"), QStringLiteral("Redmi Note 9"), QStringLiteral("华为 P30")}));
    QCOMPARE(*f.link.online().addressOf(QStringLiteral("华为 P30")), f.sim.phoneIp(2));
    QVERIFY(f.log().contains(QStringLiteral("Redmi Note 9已连接。")));
    QVERIFY(f.link.online().statusText().endsWith(QStringLiteral("已连接；")));
    // The hello went to the broadcast address, as the phones read it with their own cipher.
    const QList<QJsonObject> hellos = f.sim.eventsOf(QStringLiteral("udp"), 1);
    QVERIFY(!hellos.isEmpty());
    // SCMD is the command number, 0 for hello, RAND carries the pairing code and MSG is empty
    // here.
    QCOMPARE(hellos.first().value("text").toString(), QStringLiteral("<SCMD=0/><RAND=8888/><MSG=/>"));
    QCOMPARE(hellos.first().value("via").toString(), QStringLiteral("broadcast"));
    QCOMPARE(hellos.first().value("sender").toString(), f.sim.computerIp());
    // Each phone is remembered for the next hello.
    QStringList remembered = f.link.history().addresses();
    remembered.sort();
    QCOMPARE(remembered, (QStringList {f.sim.phoneIp(1), f.sim.phoneIp(2), f.sim.phoneIp(3)}));
    QVERIFY(f.link.history().changed());
    // Every target was within reach. historyGetsTheHelloToo shows the other case, where one
    // address is refused.
    QCOMPARE(f.link.refusedSends(), 0);
}

void PhoneLinkTest::secondHelloRefillsTheTable()
{
    LinkFixture f(2);
    START(f);
    QVERIFY(f.handshake(2));
    // Phone 2 stops answering: the next hello empties the table and only phone 1 comes back.
    f.sim.set(2, {{"udp_mode", "silent"}});
    QVERIFY(f.sim.sync());
    f.link.HandToMobile();
    // Checked right after the call, before the event loop could handle any answer: the table and
    // the handshake flag are reset by the hello itself.
    QCOMPARE(f.link.online().count(), 0);
    QVERIFY(!f.link.GetMobileHandOk());
    QVERIFY(f.sim.waitFor([&] { return f.link.online().count() == 1; }));
    // Gives phone 2 time to appear after all; the wait before it ended as soon as phone 1 was
    // back.
    QTest::qWait(100);
    QCOMPARE(f.link.online().count(), 1);
    QCOMPARE(f.link.online().snapshot().first().ip, f.sim.phoneIp(1));
}

// The other direction: the phone speaks first. The link lists it straight from its hello, takes
// name and version from it, and sends back command 200.
void PhoneLinkTest::phoneHelloIsAnswered()
{
    LinkFixture f(1);
    START(f);
    f.sim.sendFromPhone(1, PhoneCommand::Hello, QStringLiteral("3.0"), {}, QStringLiteral("Mi 11"));
    QVERIFY(f.sim.waitFor([&] { return f.link.online().count() == 1; }));
    QVERIFY(f.link.GetMobileHandOk());
    QCOMPARE(f.link.testCount(), 0); // a phone's own hello is no answer to ours
    QCOMPARE(f.link.GetWifiApp(), QStringLiteral("3.0"));
    QCOMPARE(f.link.online().snapshot().first().equip, QStringLiteral("Mi 11"));
    // Searches all datagrams phone 1 received for the answer, then compares its whole text, so a
    // wrong code or an extra field would keep the wait from ending.
    QVERIFY(f.sim.waitFor([&] {
        for (const QJsonObject& e : f.sim.eventsOf(QStringLiteral("udp"), 1)) {
            if (e.value("code").toInt() == ServerCommand::HelloAnswer)
                return e.value("text").toString() == QLatin1String("<SCMD=200/><RAND=8888/><MSG=/>");
        }
        return false;
    }));
}

// Rows belong to addresses, not names. When two phones share a name, each label gets its address
// in brackets, so that a user's choice still leads to one definite phone.
void PhoneLinkTest::phonesOfOneNameAreTwoRows()
{
    LinkFixture f(2);
    START(f);
    f.sim.set(1, {{"name", "Redmi"}});
    f.sim.set(2, {{"name", "Redmi"}});
    QVERIFY(f.sim.sync());
    QVERIFY(f.handshake(2));
    QTest::qWait(50);
    QCOMPARE(f.link.online().count(), 2);
    const QStringList labels = f.link.online().labels();
    QCOMPARE(labels.size(), 2);
    QVERIFY(labels.at(0) != labels.at(1));
    QSet<QString> addresses;
    for (const QString& label : labels) {
        QVERIFY(label.startsWith(QStringLiteral("Redmi (127.10.")));
        // Each label must resolve to a phone. The set then shows that the two labels lead to two
        // different addresses, whichever comes first.
        addresses << *f.link.online().addressOf(label);
    }
    QCOMPARE(addresses, (QSet<QString> {f.sim.phoneIp(1), f.sim.phoneIp(2)}));
    // A plain name still finds a phone.
    QVERIFY(f.link.online().addressOf(QStringLiteral("Redmi")));
    // Each phone answering again keeps its own row.
    f.sim.sendFromPhone(2, PhoneCommand::HelloAnswer, QStringLiteral("2.6"), {}, QStringLiteral("Redmi"));
    QVERIFY(f.sim.sync());
    QTest::qWait(50);
    QCOMPARE(f.link.online().count(), 2);
}

// Both phones have the same name, so a removal by name could take the wrong one. The row has to be
// found by the address the message came from.
void PhoneLinkTest::phoneLeaving()
{
    LinkFixture f(2);
    START(f);
    f.sim.set(1, {{"name", "Same"}});
    f.sim.set(2, {{"name", "Same"}});
    QVERIFY(f.handshake(2));
    QSignalSpy changed(&f.link, &PhoneLink::phonesChanged);
    f.sim.sendFromPhone(1, PhoneCommand::Leaving);
    QVERIFY(changed.wait(2000));
    QCOMPARE(f.link.online().count(), 1);
    QCOMPARE(f.link.online().snapshot().first().ip, f.sim.phoneIp(2));
    QVERIFY(f.log().contains(QStringLiteral("Same已断开。")));
    f.sim.sendFromPhone(2, PhoneCommand::Leaving);
    QVERIFY(changed.wait(2000));
    // With the last phone gone, the signal carries the text for no connection.
    QCOMPARE(changed.last().first().toString(), QStringLiteral("手机未连接；"));
}

// Each row names a kind of datagram that must be refused: a well-formed one under another pairing
// code, or one that can't be decoded.
void PhoneLinkTest::badDatagramsChangeNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("wrong pairing code") << QStringLiteral("rand");
    QTest::newRow("garbage") << QStringLiteral("garbage");
    QTest::newRow("odd hex") << QStringLiteral("odd");
    QTest::newRow("pad byte 9") << QStringLiteral("badpad");
    QTest::newRow("64 KB") << QStringLiteral("big");
}

void PhoneLinkTest::badDatagramsChangeNothing()
{
    QFETCH(QString, kind);
    LinkFixture f(1);
    START(f);
    QSignalSpy calls(&f.link, &PhoneLink::incomingCall);
    if (kind == QLatin1String("rand")) {
        // Forged commands: a hello and an incoming call under another code.
        f.sim.sendFromPhone(1, PhoneCommand::Hello, QStringLiteral("1"), QStringLiteral("8889"));
        f.sim.sendFromPhone(1, PhoneCommand::IncomingCall, QStringLiteral("13800138000"), QStringLiteral("888"));
    } else if (kind == QLatin1String("garbage")) {
        // The text and the pairing code are right, but it is sent as plain text. Without the
        // encoding it must not be taken as a hello.
        f.sim.sendRaw(1, "<CCMD=0/><RAND=8888/><MSG=/><EQUIP=P/>");
    } else if (kind == QLatin1String("odd")) {
        // Seventeen hex digits, which can't be split into whole bytes.
        f.sim.sendRaw(1, "0123456789ABCDEF0");
    } else if (kind == QLatin1String("badpad")) {
        f.sim.command({{"cmd", "badpad"}, {"phone", 1}, {"to", f.sim.computerIp()}});
    } else {
        f.sim.command({{"cmd", "big"}, {"phone", 1}, {"to", f.sim.computerIp()}, {"size", 65000}});
    }
    QVERIFY(f.sim.sync());
    // The log line shows that a datagram arrived and was turned down. Without this wait the checks
    // below could pass simply because nothing had come yet.
    QVERIFY(f.sim.waitFor([&] { return f.log().contains(QStringLiteral("忽略来自")); }, 3000));
    QVERIFY(f.log().contains(f.sim.phoneIp(1)));
    QCOMPARE(f.link.online().count(), 0);
    QVERIFY(!f.link.GetMobileHandOk());
    QCOMPARE(calls.count(), 0);
    // The link still works afterwards.
    QVERIFY(f.handshake(1));
}

// The codes would misbehave if they were put into a regular expression: a+b does not match itself
// but matches ab, 1(2 is no valid pattern, and .* matches everything. The last row adds characters
// outside ASCII.
void PhoneLinkTest::pairingCodesWithPatternCharacters_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("plus") << QStringLiteral("a+b");
    QTest::newRow("bracket") << QStringLiteral("1(2");
    QTest::newRow("dot star") << QStringLiteral(".*");
    QTest::newRow("chinese") << QStringLiteral("本店");
}

void PhoneLinkTest::pairingCodesWithPatternCharacters()
{
    QFETCH(QString, code);
    LinkFixture f(2, code);
    START(f);
    // Phone 2 uses a code that a pattern made of ours would match.
    f.sim.set(2, {{"rand", QStringLiteral("ab")}});
    QVERIFY(f.sim.sync());
    // Two phones exist, but only the one with the same code may be listed. The pause after it
    // gives phone 2 the chance to show up wrongly.
    QVERIFY(f.handshake(1));
    QTest::qWait(100);
    QCOMPARE(f.link.online().count(), 1);
    QCOMPARE(f.link.online().snapshot().first().ip, f.sim.phoneIp(1));
}

// There is no handshake before the call. The number and the sender's address are passed on even
// for a phone that isn't in the table.
void PhoneLinkTest::incomingCall()
{
    LinkFixture f(1);
    START(f);
    QSignalSpy calls(&f.link, &PhoneLink::incomingCall);
    f.sim.sendFromPhone(1, PhoneCommand::IncomingCall, QStringLiteral("13800138000"));
    QVERIFY(calls.wait(2000));
    QCOMPARE(calls.first().at(0).toString(), QStringLiteral("13800138000"));
    QCOMPARE(calls.first().at(1).toString(), f.sim.phoneIp(1));
    QVERIFY(f.log().contains(QStringLiteral("收到了mobile的来电：13800138000")));
    // Numbers with quotes or a path never reach the pop-up.
    f.sim.sendFromPhone(1, PhoneCommand::IncomingCall, QStringLiteral("138'--"));
    f.sim.sendFromPhone(1, PhoneCommand::IncomingCall, QStringLiteral("../../x"));
    f.sim.sendFromPhone(1, PhoneCommand::IncomingCall, QStringLiteral("+8613900001111"));
    QVERIFY(f.sim.sync());
    // One call from before plus the last of the three. The two invalid numbers were sent earlier
    // than the valid one and still raise no signal.
    QTRY_COMPARE_WITH_TIMEOUT(calls.count(), 2, 2000);
    // A leading plus is allowed, and the number is handed on as it came, without shortening.
    QCOMPARE(calls.last().at(0).toString(), QStringLiteral("+8613900001111"));
    QVERIFY(f.log().contains(QStringLiteral("来电号码无效")));
}

// Each kind of transfer has one flag for ready and one for refused, and a message sets only its
// own. The flags stay set until they are cleared, so a caller has to clear them before it asks
// again.
void PhoneLinkTest::transferAnnouncements()
{
    LinkFixture f(2);
    START(f);
    QSignalSpy answers(&f.link, &PhoneLink::transferAnswered);
    f.sim.sendFromPhone(2, PhoneCommand::SmsReady);
    f.sim.sendFromPhone(1, PhoneCommand::PhoneBookRefused);
    f.sim.sendFromPhone(1, PhoneCommand::CallsReady);
    QVERIFY(f.sim.waitFor([&] { return answers.count() == 3; }));
    QVERIFY(f.link.getEnreadSms());
    QVERIFY(!f.link.getDisreadSms());
    QVERIFY(f.link.getDisreadPb());
    QVERIFY(!f.link.getEnreadPb());
    QVERIFY(f.link.getEnreadCalls());
    // The address of the last announcement, which came from phone 1. With several phones
    // answering, this tells where a transfer is to be fetched.
    QCOMPARE(f.link.GetLastIp(), f.sim.phoneIp(1));
    // Clearing messages and phone book leaves the flag for calls as it is.
    f.link.setReadSmsFalse();
    f.link.setReadPbFalse();
    QVERIFY(!f.link.getEnreadSms() && !f.link.getDisreadPb());
    QVERIFY(f.link.getEnreadCalls());
}

// The dial column is what the phone answers: 205 accepts, 405 refuses with the phone's own text,
// and none means no answer. Late and missing answers look the same to the caller, since both end
// with the time-out text.
void PhoneLinkTest::dialNeedsTheConfirmation_data()
{
    QTest::addColumn<QString>("dial");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    // The answer time is 2 s here (5 s in use): well inside, well outside.
    QTest::newRow("accepted") << QStringLiteral("205") << 0 << true << QString();
    QTest::newRow("accepted late") << QStringLiteral("205") << 1000 << true << QString();
    QTest::newRow("too late") << QStringLiteral("205") << 3500 << false << QStringLiteral("超时。");
    QTest::newRow("refused") << QStringLiteral("405") << 0 << false << QStringLiteral("对方正忙，请稍后");
    QTest::newRow("silent") << QStringLiteral("none") << 0 << false << QStringLiteral("超时。");
}

void PhoneLinkTest::dialNeedsTheConfirmation()
{
    QFETCH(QString, dial);
    QFETCH(int, delayMs);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    LinkFixture f(1);
    START(f);
    f.sim.set(1, {{"name", "P1"}, {"dial", dial}, {"dial_delay_ms", delayMs}, {"dial_error", "对方正忙，请稍后"}});
    QVERIFY(f.handshake(1));
    // Empty until the callback has run, so the test can tell an unanswered request from one that
    // failed.
    std::optional<std::pair<bool, QString>> result;
    // Ties the callback to an object's life. The callback writes into local variables, so the
    // object must not outlive them; as it is declared after the result, it is destroyed first.
    QObject context;
    f.link.dial(QStringLiteral("P1"), QStringLiteral("013812345678"), &context, [&](bool success, const QString& text) {
        result = {success, text};
    });
    QVERIFY(!result); // the answer comes later, never inside the call
    QVERIFY(f.sim.waitFor([&] { return result.has_value(); }, 10000));
    QCOMPARE(result->first, ok);
    QCOMPARE(result->second, error);
    // The phone was asked with the number.
    bool asked = false;
    // The number goes out exactly as given, with its leading 0, in the MSG field of command 5. All
    // datagrams are searched because the hello was sent to this phone too.
    for (const QJsonObject& e : f.sim.eventsOf(QStringLiteral("udp"), 1))
        asked = asked || e.value("text").toString() == QLatin1String("<SCMD=5/><RAND=8888/><MSG=013812345678/>");
    QVERIFY(asked);
    // A late answer after the time-out changes nothing.
    QTest::qWait(200);
    QCOMPARE(result->first, ok);
}

void PhoneLinkTest::dialToAPhoneNotOnline()
{
    LinkFixture f(1);
    START(f);
    std::optional<QString> error;
    QObject context;
    f.link.dial(QStringLiteral("Galaxy"), QStringLiteral("110"), &context,
        [&](bool success, const QString& text) { error = success ? QString() : text; });
    // One second is shorter than the two the link waits for an answer. The failure has to come
    // from the missing table row, not from a time-out.
    QVERIFY(f.sim.waitFor([&] { return error.has_value(); }, 1000));
    QCOMPARE(*error, QStringLiteral("没有找到该手机：Galaxy"));
    QVERIFY(f.sim.sync());
    // Nothing went out, not even to phone 1, which exists but was never asked for.
    QCOMPARE(f.sim.count(QStringLiteral("udp")), 0);
    // A context that is gone gets no answer.
    bool called = false;
    {
        // Destroyed at the end of the block, before the event loop runs again. The pending answer
        // has to be dropped with it.
        QObject gone;
        f.link.dial(
            QStringLiteral("Galaxy"), QStringLiteral("110"), &gone, [&](bool, const QString&) { called = true; });
    }
    QTest::qWait(50);
    QVERIFY(!called);
}

// P1 keeps silent while P2 sends an acceptance. The link must compare the sender with the phone it
// dialled; here the request then ends in its time-out and counts as failed.
void PhoneLinkTest::answerFromAnotherPhoneConfirmsNothing()
{
    LinkFixture f(2);
    START(f);
    f.sim.set(1, {{"name", "P1"}, {"dial", "none"}});
    f.sim.set(2, {{"name", "P2"}});
    QVERIFY(f.handshake(2));
    std::optional<bool> ok;
    QObject context;
    f.link.dial(
        QStringLiteral("P1"), QStringLiteral("10086"), &context, [&](bool success, const QString&) { ok = success; });
    f.sim.sendFromPhone(2, PhoneCommand::DialAccepted);
    QVERIFY(f.sim.waitFor([&] { return ok.has_value(); }, 3000));
    QCOMPARE(*ok, false);
}

// Unlike dial, hangUp returns as soon as the command is out. True means only that the phone was
// found and the datagram sent; an end report comes later and separately through callEnded.
void PhoneLinkTest::hangUpWaitsForNothing()
{
    LinkFixture f(2);
    START(f);
    f.sim.set(1, {{"name", "P1"}, {"hangup", "none"}});
    f.sim.set(2, {{"name", "P2"}, {"hangup_delay_ms", 100}});
    QVERIFY(f.handshake(2));
    // The handshake left hellos in the event list. They are cleared so that the counts below cover
    // the hang-ups alone.
    f.sim.clearEvents();
    QSignalSpy ends(&f.link, &PhoneLink::callEnded);
    // A phone that never answers: the hang-up went out, and that is all there is to know.
    QString error;
    QVERIFY(f.link.hangUp(QStringLiteral("P1"), &error));
    QVERIFY(error.isEmpty());
    QVERIFY(f.sim.waitForCount(QStringLiteral("udp"), 1, 1));
    QCOMPARE(f.sim.eventsOf(QStringLiteral("udp"), 1).first().value("text").toString(),
        QStringLiteral("<SCMD=50/><RAND=8888/><MSG=/>"));
    // A phone not online gets nothing.
    QVERIFY(!f.link.hangUp(QStringLiteral("Galaxy"), &error));
    QCOMPARE(error, QStringLiteral("没有找到该手机：Galaxy"));
    // The end report of a phone that answers, late, is reported for the dialing window.
    QVERIFY(f.link.hangUp(QStringLiteral("P2")));
    QVERIFY(ends.wait(3000));
    QCOMPARE(ends.first().first().toString(), f.sim.phoneIp(2));
    QVERIFY(f.sim.sync());
    // One hang-up for P1 and one for P2. The request for the unknown phone added none.
    QCOMPARE(f.sim.count(QStringLiteral("udp")), 2);
    QCOMPARE(ends.count(), 1);
}

// A command for everybody goes to each phone in the table. The events are cleared before each step
// so that the first event of a phone is the one just sent.
void PhoneLinkTest::broadcastAndLeaving()
{
    LinkFixture f(3);
    START(f);
    QVERIFY(f.handshake(3));
    f.sim.clearEvents();
    f.link.BroadToMobile(ServerCommand::PreparePhoneBook);
    QVERIFY(f.sim.waitForCount(QStringLiteral("udp"), 3));
    // 6 is the number PreparePhoneBook travels under.
    for (int phone = 1; phone <= 3; ++phone)
        QCOMPARE(f.sim.eventsOf(QStringLiteral("udp"), phone).first().value("code").toInt(), 6);
    f.sim.clearEvents();
    f.link.NotifyPhonesLeaving();
    QVERIFY(f.sim.waitForCount(QStringLiteral("udp"), 3));
    for (const QJsonObject& e : f.sim.eventsOf(QStringLiteral("udp")))
        QCOMPARE(e.value("text").toString(), QStringLiteral("<SCMD=4/><RAND=8888/><MSG=/>"));
}

// The hello also goes to addresses remembered from earlier runs, which finds phones a broadcast
// doesn't reach. Loading drops lines that aren't addresses but keeps those out of reach, and the
// refusal comes only when sending.
void PhoneLinkTest::historyGetsTheHelloToo()
{
    LinkFixture f(2);
    START(f);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("MobileHis.ini"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A phone of the history, junk, and an address of a real network, which a test never reaches.
        file.write(f.sim.phoneIp(2).toLatin1() + "\r\nnot an address\r\n192.168.1.77\r\n");
    }
    f.link.history().load(path);
    QCOMPARE(f.link.history().addresses(), (QStringList {f.sim.phoneIp(2), QStringLiteral("192.168.1.77")}));
    // No local network: the hello goes to the history only.
    f.link.setLocalAddresses({});
    QVERIFY(f.handshake(1));
    QTest::qWait(100);
    QCOMPARE(f.link.online().count(), 1);
    QCOMPARE(f.link.online().snapshot().first().ip, f.sim.phoneIp(2));
    QCOMPARE(f.sim.eventsOf(QStringLiteral("udp"), 2).first().value("via").toString(), QStringLiteral("direct"));
    // Phone 1 is running but in no list, and without a local network there is no broadcast that
    // could reach it.
    QCOMPARE(f.sim.count(QStringLiteral("udp"), 1), 0);
    QCOMPARE(f.link.refusedSends(), 1);
    // Known addresses leave the file as it was; a new one is written.
    QVERIFY(!f.link.history().changed());
    f.link.history().remember(f.sim.phoneIp(1));
    QVERIFY(f.link.history().saveIfChanged(path));
    f.link.history().load(path);
    // The two addresses loaded from the file and the new one, which is added at the end.
    QCOMPARE(f.link.history().addresses().size(), 3);
    QCOMPARE(f.link.history().addresses().last(), f.sim.phoneIp(1));
}

void PhoneLinkTest::phoneAnsweringTwiceIsToldOnce()
{
    LinkFixture f(2);
    START(f);
    // Both phones were seen before: the hello goes to the broadcast address and to each of them, and each phone
    // answers both.
    f.link.history().remember(f.sim.phoneIp(1));
    f.link.history().remember(f.sim.phoneIp(2));
    QSignalSpy beeps(&f.link, &PhoneLink::beepRequested);
    QSignalSpy changes(&f.link, &PhoneLink::phonesChanged);
    QVERIFY(f.handshake(2));
    // Counts the hellos a phone has received; the comparison adds 1 or 0 for each datagram.
    const auto hellos = [&](int phone) {
        int n = 0;
        for (const QJsonObject& e : f.sim.eventsOf(QStringLiteral("udp"), phone))
            n += e.value("code").toInt() == ServerCommand::Hello;
        return n;
    };
    QVERIFY(f.sim.waitFor([&] { return hellos(1) == 2 && hellos(2) == 2; }));
    // A datagram a phone sends after its answers is handled after them.
    const auto handledSoFar = [&](int phone) {
        f.link.clearTransfer(PhoneLink::TransferKind::PhoneBook);
        f.sim.sendFromPhone(phone, PhoneCommand::PhoneBookReady);
        return f.sim.waitFor([&] {
            return f.link.transferReady(PhoneLink::TransferKind::PhoneBook)
                && f.link.GetLastIp() == f.sim.phoneIp(phone);
        });
    };
    QVERIFY(handledSoFar(1));
    QVERIFY(handledSoFar(2));
    QCOMPARE(f.logLines.count(QStringLiteral("Phone1已连接。")), 1);
    QCOMPARE(f.logLines.count(QStringLiteral("Phone2已连接。")), 1);
    QCOMPARE(beeps.count(), 2);
    // One change per phone. The second answer with the same name and address alters nothing, so it
    // raises no signal, beep or log line.
    QCOMPARE(changes.count(), 2);
    const QString status = changes.last().first().toString();
    // Both orders are right, since either phone may have answered first.
    QVERIFY2(status == QStringLiteral("Phone1,Phone2已连接；") || status == QStringLiteral("Phone2,Phone1已连接；"),
        qPrintable(status));

    // A phone that answers under another name is told again.
    f.sim.set(1, {{"name", "Mi 11"}});
    QVERIFY(f.sim.sync());
    f.link.HandToMobile(true);
    // Two from the first round and two from this one, again by broadcast and directly.
    QVERIFY(f.sim.waitFor([&] { return hellos(1) == 4 && hellos(2) == 4; }));
    QVERIFY(handledSoFar(1));
    QVERIFY(handledSoFar(2));
    QCOMPARE(f.logLines.count(QStringLiteral("Mi 11已连接。")), 1);
    // Phone 2 answered this round as well, under its old name, and is not told a second time.
    QCOMPARE(f.logLines.count(QStringLiteral("Phone2已连接。")), 1);
}

void PhoneLinkTest::ownHelloComingBackIsNotLogged()
{
    LinkFixture f(1);
    START(f);
    // A network whose broadcast reaches the computer itself, as a real one does: the hello comes back.
    f.link.setLocalAddresses({{QHostAddress(f.sim.computerIp()), QHostAddress(f.sim.computerIp())}});
    f.link.HandToMobile();
    // Another copy of the program on the network says hello too, from a phone's address here.
    f.sim.sendRaw(1, encodeDatagram(serverCommandText(ServerCommand::Hello, QStringLiteral("8888"))));
    // A phone's hello after them: once it is in, both came and went.
    f.sim.sendFromPhone(1, PhoneCommand::Hello, QStringLiteral("3.0"), {}, QStringLiteral("Mi 11"));
    QVERIFY(f.sim.waitFor([&] { return f.link.online().count() == 1; }));
    QVERIFY2(!f.log().contains(QStringLiteral("忽略来自")), qPrintable(f.log()));
    // The log is compared as a whole: only the phone's connection is in it, nothing about the two
    // server hellos.
    QCOMPARE(f.log(), QStringLiteral("Mi 11已连接。"));
    // A datagram that is really wrong is still told.
    f.sim.sendRaw(1, "<CCMD=0/><RAND=8888/><MSG=/><EQUIP=P/>");
    QVERIFY(f.sim.waitFor([&] { return f.log().contains(QStringLiteral("忽略来自")); }, 3000));
}

// Works without the fixture because the listener must fail to start here. The simulator only
// supplies the computer's address.
void PhoneLinkTest::listenerPortTaken()
{
    PhoneSimulator sim(1, QStringLiteral("8888"));
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    QUdpSocket squatter;
    // Holds the very address and port the link is about to use, so its bind can't succeed.
    QVERIFY(squatter.bind(QHostAddress(sim.computerIp()), kPort));
    PhoneLink link;
    QStringList log;
    connect(&link, &PhoneLink::logged, &link, [&](const QString& line) { log << line; });
    link.setBindAddress(QHostAddress(sim.computerIp()));
    QVERIFY(!link.StartPhoneListener(&error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!link.isListening());
    // A hello without a listener sends nothing and explains itself in the log. This is the only
    // line there, as the failed start was reported through its error text instead.
    link.HandToMobile();
    QCOMPARE(log, QStringList {QStringLiteral("手机类型没有选择Wifi或者PC没有连接路由器，无法通过Wifi方式握手。")});
}

void PhoneLinkTest::helloTimerStopsOnAnswer()
{
    LinkFixture f(1);
    START(f);
    PhoneLinkTimings timings = LinkFixture::shortTimings();
    // Short enough to sit through a whole series: the second and third hello follow at about 150
    // and 300 ms if the first goes out at once.
    timings.helloIntervalMs = 150;
    f.link.setTimings(timings);
    f.sim.set(1, {{"udp_mode", "silent"}});
    QVERIFY(f.sim.sync());
    // Three hellos in all while nobody answers.
    f.link.startHelloTimer();
    QVERIFY(f.sim.waitForCount(QStringLiteral("udp"), 3, 1, 3000));
    // Longer than two more intervals, so a fourth hello would have arrived by the end of it.
    QTest::qWait(400);
    QCOMPARE(f.sim.count(QStringLiteral("udp"), 1), 3);
    // An answer to the first hello ends them.
    f.sim.set(1, {{"udp_mode", "normal"}});
    QVERIFY(f.sim.sync());
    f.sim.clearEvents();
    f.link.startHelloTimer();
    QVERIFY(f.sim.waitFor([&] { return f.link.GetMobileHandOk(); }));
    QTest::qWait(400);
    // The answer stopped the timer after the first hello, although more than two intervals have
    // gone by.
    QCOMPARE(f.sim.count(QStringLiteral("udp"), 1), 1);
}

ORVANE_TEST_CLASS(PhoneLinkTest)
#include "tst_phonelink.moc"
