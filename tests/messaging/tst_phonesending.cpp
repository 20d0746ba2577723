/*
 * Sends messages through simulated phones and compares what PhoneSenders reports with what the
 * simulator recorded. The fixture holds both sides, and the signals of the senders fill its log
 * and outcome lists. A phone test starts the simulator, sets up faults, connects, and sends one
 * message at a time, so the newest outcome belongs to the message just sent. The last two tests
 * need no phone: they check where extra messages fall within a batch and how their settings
 * survive a file.
 */
#include "messaging/logic/PhoneSending.h"
#include "tests/messaging/PhoneSimulator.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/** Simulated phones and the senders of one run. The waits are long enough for a machine under load (a phone that
 * answers is never taken for a silent one); only the tests of a silent phone wait them out. */
struct SendingFixture
{
    explicit SendingFixture(int phones)
        : sim(phones, QStringLiteral("8888"))
    {
        senders.setTimeouts(10000, 3000, 3000);
        // Both lambdas write into this fixture through the captured pointer, so a fixture has to
        // stay where it was built.
        QObject::connect(&senders, &PhoneSenders::logged, &senders, [this](const QString& line) { log << line; });
        QObject::connect(&senders, &PhoneSenders::sent, &senders,
            [this](const PhoneSenders::Outcome& outcome) { outcomes << outcome; });
    }

    // True when connectFinished arrives within 10 s and reports `expected` phones, which may be
    // fewer than were passed in. QSignalSpy::wait() counts just the signals that arrive while it
    // runs, so connectFinished has to come from the event loop and not from inside
    // connectPhones().
    bool connectAll(const QList<PhoneSenders::Phone>& phones, int expected)
    {
        QSignalSpy done(&senders, &PhoneSenders::connectFinished);
        senders.connectPhones(phones);
        return done.wait(10000) && done.first().first().toInt() == expected;
    }

    // Names follow the simulator's numbering from 1, so P2 in a log line is phone 2 in the
    // simulator's events.
    QList<PhoneSenders::Phone> phones(int count)
    {
        QList<PhoneSenders::Phone> out;
        for (int i = 1; i <= count; ++i)
            out.append({QStringLiteral("P%1").arg(i), sim.phoneIp(i)});
        return out;
    }

    /// Sends through the next phone and waits for the outcome.
    std::optional<PhoneSenders::Outcome> send(const QString& number, const QString& text)
    {
        // An empty result means either that no phone is left or that no outcome came in time, so
        // callers check it before reading.
        const std::optional<int> phone = senders.nextPhone();
        if (!phone)
            return std::nullopt;
        // Taken before sending, so that an outcome reported from inside send() is noticed too.
        const qsizetype before = outcomes.size();
        senders.send(*phone, number, text);
        if (!sim.waitFor([&] { return outcomes.size() > before; }, 5000))
            return std::nullopt;
        return outcomes.last();
    }

    // Declared before the senders and therefore destroyed after them: the simulated phones outlive
    // the connections to them.
    PhoneSimulator sim;
    PhoneSenders senders;
    QStringList log;
    QList<PhoneSenders::Outcome> outcomes;
};

// A macro and not a function, because a failing QVERIFY2 returns from the function it stands in;
// from a helper, the test would carry on without a simulator.
#define START(fixture)                                                                                                 \
    do {                                                                                                               \
        QString startError;                                                                                            \
        QVERIFY2((fixture).sim.start(&startError), qPrintable(startError));                                            \
    } while (false)

} // namespace

/** Sending through phones: connections, turns, answers, phones that go away, the end of a run. */
class PhoneSendingTest : public QObject
{
    Q_OBJECT
private slots:
    void phonesTakeTurns();
    // Qt Test calls the _data slot first and then runs the test of the same name once for each
    // row.
    void answersOfThePhone_data();
    void answersOfThePhone();
    void phoneVanishesMidBatch();
    void connectFailuresLeaveThePhoneOut();
    void atMostFivePhones();
    void quitClosesEveryConnection();
    void controlMessages_data();
    void controlMessages();
    void advancedSettingsFile();
};

// Odd messages must go through P1 and even ones through P2. The outcomes say so first, then the
// simulator's own record confirms it.
void PhoneSendingTest::phonesTakeTurns()
{
    SendingFixture f(2);
    START(f);
    QVERIFY(f.connectAll(f.phones(2), 2));
    QCOMPARE(f.senders.names(), (QStringList {QStringLiteral("P1"), QStringLiteral("P2")}));
    // The phone's first answer goes to the log.
    QCOMPARE(f.log, (QStringList {QStringLiteral("ready"), QStringLiteral("ready")}));
    QCOMPARE(
        f.sim.eventsOf(QStringLiteral("tcp_first"), 1).first().value("text").toString(), QStringLiteral("<TSCMD=8/>"));
    // The text mixes Chinese, a space, + and ~, characters that URL encoders do not all treat
    // alike; the body must reach the phone unchanged.
    for (int k = 1; k <= 5; ++k) {
        const auto outcome = f.send(QStringLiteral("1380013800%1").arg(k), QStringLiteral("第%1条 您好 a+b~").arg(k));
        QVERIFY(outcome);
        QVERIFY(outcome->ok);
        QCOMPARE(outcome->phone, k % 2 ? QStringLiteral("P1") : QStringLiteral("P2"));
    }
    // The last digit of the number is the message's k: 13800138003 gives "3". This holds while k
    // stays below 10.
    QStringList first;
    for (const QJsonObject& e : f.sim.eventsOf(QStringLiteral("sms"), 1))
        first << e.value("number").toString().right(1);
    QStringList second;
    for (const QJsonObject& e : f.sim.eventsOf(QStringLiteral("sms"), 2))
        second << e.value("number").toString().right(1);
    QCOMPARE(first, (QStringList {"1", "3", "5"}));
    QCOMPARE(second, (QStringList {"2", "4"}));
    QCOMPARE(
        f.sim.eventsOf(QStringLiteral("sms"), 2).first().value("body").toString(), QStringLiteral("第2条 您好 a+b~"));
    QCOMPARE(f.sim.count(QStringLiteral("encoding_mismatch")), 0);
}

// A refusal comes back with code 000, the phone's own words as the error, and the phone stays in
// use. A broken or silent connection gives 404 and costs the phone its place.
void PhoneSendingTest::answersOfThePhone_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("phoneStays");
    QTest::newRow("OK") << QStringLiteral("OK") << true << QString() << QString() << true;
    QTest::newRow("refused") << QStringLiteral("SIM卡无法发送") << false << QStringLiteral("000")
                             << QStringLiteral("SIM卡无法发送") << true;
    QTest::newRow("silent") << QStringLiteral("SILENT") << false << QStringLiteral("404")
                            << QStringLiteral("传输失败:等待手机应答超时。") << false;
    // The expected error differs from that of the next row by the O left from the line that was
    // cut off.
    QTest::newRow("closed mid-line") << QStringLiteral("MIDLINE") << false << QStringLiteral("404")
                                     << QStringLiteral("传输失败:O连接已被手机关闭。") << false;
    QTest::newRow("closed") << QStringLiteral("CLOSE") << false << QStringLiteral("404")
                            << QStringLiteral("传输失败:连接已被手机关闭。") << false;
}

void PhoneSendingTest::answersOfThePhone()
{
    QFETCH(QString, answer);
    QFETCH(bool, ok);
    QFETCH(QString, code);
    QFETCH(QString, error);
    QFETCH(bool, phoneStays);
    SendingFixture f(1);
    START(f);
    // The scripted answer applies to the message and not to the connection: even the CLOSE row
    // expects connectAll() to count the phone.
    f.sim.script(1, {answer});
    QVERIFY(f.connectAll(f.phones(1), 1));
    const auto outcome = f.send(QStringLiteral("10086"), QStringLiteral("hello"));
    QVERIFY(outcome);
    QCOMPARE(outcome->ok, ok);
    QCOMPARE(outcome->code, code);
    QCOMPARE(outcome->error, error);
    // False in the failing rows as well: a lost answer is not reported as a message that was never
    // sent.
    QCOMPARE(outcome->notSent, false);
    QCOMPARE(f.senders.count(), phoneStays ? 1 : 0);
    // Compared by its beginning, since the reason that follows differs from row to row.
    if (!phoneStays)
        QVERIFY(f.log.last().startsWith(QStringLiteral("与手机P1通讯出现了问题，已禁止该手机发送。传输失败:")));
}

void PhoneSendingTest::phoneVanishesMidBatch()
{
    SendingFixture f(2);
    START(f);
    // Phone 2 takes two messages, then goes away between messages.
    f.sim.script(2, {QStringLiteral("OK"), QStringLiteral("OK")});
    QVERIFY(f.connectAll(f.phones(2), 2));
    QStringList sent;
    for (int k = 1; k <= 20; ++k) {
        // Messages 1, 3 and 5 went to P1, 2 and 4 to P2, so P2 leaves just before its turn.
        // Message 6 must still succeed.
        if (k == 6) {
            f.sim.command({{"cmd", "vanish"}, {"phone", 2}});
            QVERIFY(f.sim.waitForCount(QStringLiteral("vanished"), 1));
            // Runs the event loop for a moment, giving the senders a chance to see the closed
            // connection before the next message.
            QTest::qWait(50);
        }
        // Padding to two digits (7 gives 13900000007) makes text order equal sending order. The
        // comparison of the sorted numbers with `sent` below relies on it.
        const QString number = QStringLiteral("139000000%1").arg(k, 2, 10, QLatin1Char('0'));
        std::optional<PhoneSenders::Outcome> outcome = f.send(number, QStringLiteral("m%1").arg(k));
        QVERIFY(outcome);
        QVERIFY2(outcome->ok, qPrintable(outcome->error));
        sent << number;
    }
    QCOMPARE(f.senders.names(), QStringList {QStringLiteral("P1")});
    QVERIFY(f.log.join(QLatin1Char('\n')).contains(QStringLiteral("与手机P2通讯出现了问题，已禁止该手机发送。")));
    // Every message reached a phone exactly once.
    QStringList received;
    for (const QJsonObject& e : f.sim.eventsOf(QStringLiteral("sms")))
        received << e.value("number").toString();
    QCOMPARE(received.size(), 20);
    received.sort();
    QCOMPARE(received, sent);
    QCOMPARE(f.sim.count(QStringLiteral("sms"), 2), 2);
}

// Phone 1 is gone before the connection, and phone 3 closes instead of answering the opening line;
// P2 alone must remain.
void PhoneSendingTest::connectFailuresLeaveThePhoneOut()
{
    SendingFixture f(3);
    START(f);
    f.sim.command({{"cmd", "vanish"}, {"phone", 1}});
    f.sim.set(3, {{"first_answer", QJsonObject {{"8", "CLOSE"}}}});
    QVERIFY(f.sim.sync());
    QVERIFY(f.connectAll(f.phones(3), 1));
    QCOMPARE(f.senders.names(), QStringList {QStringLiteral("P2")});
    // The fixed positions require log lines in phone order, with a single line between those of P1
    // and P3.
    QVERIFY(f.log.at(0).startsWith(QStringLiteral("P1 ")));
    QCOMPARE(f.log.at(2), QStringLiteral("P3握手失败：连接已被手机关闭。"));
    // No phone at all.
    SendingFixture none(1);
    START(none);
    none.sim.command({{"cmd", "vanish"}, {"phone", 1}});
    QVERIFY(none.sim.sync());
    // connectFinished must come with 0 when no phone connects; otherwise the wait would time out
    // and fail here.
    QVERIFY(none.connectAll(none.phones(1), 0));
    QVERIFY(!none.senders.nextPhone());
}

void PhoneSendingTest::atMostFivePhones()
{
    SendingFixture f(5);
    START(f);
    QList<PhoneSenders::Phone> phones = f.phones(5);
    // P6 uses the address of phone 5, which does answer, so being left out can only come from the
    // limit. The single tcp_open below shows that no second connection was tried.
    phones.append({QStringLiteral("P6"), f.sim.phoneIp(5)});
    QVERIFY(f.connectAll(phones, 5));
    QVERIFY(f.log.contains(QStringLiteral("P6 Socket number Error.")));
    QCOMPARE(f.sim.count(QStringLiteral("tcp_open"), 5), 1);
}

void PhoneSendingTest::quitClosesEveryConnection()
{
    SendingFixture f(3);
    START(f);
    // Phone 1 never answers the closing line; the others still get theirs and every connection closes.
    f.sim.set(1, {{"quit_answer", "SILENT"}});
    QVERIFY(f.sim.sync());
    QVERIFY(f.connectAll(f.phones(3), 3));
    // The spy must exist before quitAll(), or an early signal would be lost.
    QSignalSpy closed(&f.senders, &PhoneSenders::allClosed);
    f.senders.quitAll();
    QVERIFY(closed.wait(3000));
    QCOMPARE(f.senders.count(), 0);
    QVERIFY(f.sim.waitForCount(QStringLiteral("tcp_closed"), 3));
    for (int phone = 1; phone <= 3; ++phone)
        QCOMPARE(f.sim.count(QStringLiteral("quit"), phone), 1);
    QVERIFY(f.log.contains(QStringLiteral("707:等待手机应答超时。")));
}

void PhoneSendingTest::controlMessages_data()
{
    QTest::addColumn<bool>("use");
    QTest::addColumn<int>("num");
    QTest::addColumn<QList<int>>("filled"); // entries with number and text, 1-based
    QTest::addColumn<QList<int>>("messages"); // messages before which an entry goes
    QTest::addColumn<QList<int>>("entries"); // which entry
    // With an interval of 10 the first entry goes before message 11, never before message 1.
    // Filled entries then take turns: 1, 3, 1, 3.
    QTest::newRow("every 10, entries 1 and 3")
        << true << 10 << QList<int> {1, 3} << QList<int> {11, 21, 31, 41} << QList<int> {1, 3, 1, 3};
    // Entries go by their position and not by the order of filling: 2 comes before 9, and after 9
    // the turn returns to 2.
    QTest::newRow("every 2, entry 9 wraps")
        << true << 2 << QList<int> {9, 2} << QList<int> {3, 5, 7} << QList<int> {2, 9, 2};
    // Entry 1 is complete here, so the missing tick alone must stop it.
    QTest::newRow("not ticked") << false << 2 << QList<int> {1} << QList<int> {} << QList<int> {};
    QTest::newRow("nothing complete") << true << 2 << QList<int> {} << QList<int> {} << QList<int> {};
}

void PhoneSendingTest::controlMessages()
{
    QFETCH(bool, use);
    QFETCH(int, num);
    QFETCH(QList<int>, filled);
    QFETCH(QList<int>, messages);
    QFETCH(QList<int>, entries);
    SmsAdvSettings settings;
    settings.useSms = use;
    settings.num = num;
    for (int i : filled) {
        settings.numbers[i - 1] = QStringLiteral("1001%1").arg(i);
        settings.texts[i - 1] = QStringLiteral("10%1").arg(i);
    }
    // An entry with a number only is skipped.
    if (filled.isEmpty())
        settings.numbers[4] = QStringLiteral("10010");
    ControlMessages control(settings);
    QList<int> at;
    QList<int> which;
    // 45 messages leave room for the four expected places 11, 21, 31 and 41 and end before 51.
    for (int k = 1; k <= 45; ++k) {
        if (const auto entry = control.before(k)) {
            at << k;
            // The fifth character on is the entry: 10019 gives 9, whose text must be 109.
            which << entry->number.mid(4).toInt();
            QCOMPARE(entry->text, QStringLiteral("10%1").arg(which.last()));
        }
    }
    // Just the beginning is compared, as the interval of 2 goes on past message 7. An empty
    // expectation would match any list, hence the extra check below.
    QCOMPARE(at.mid(0, messages.size()), messages);
    QCOMPARE(which.mid(0, entries.size()), entries);
    if (messages.isEmpty())
        QVERIFY(at.isEmpty());
}

void PhoneSendingTest::advancedSettingsFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(SmsAdvSettings::kFileName);
    // A file that does not exist loads as the defaults and is no error.
    SmsAdvSettings missing = SmsAdvSettings::load(path);
    QVERIFY(!missing.useSms);
    QCOMPARE(missing.num, 10);
    QVERIFY(!missing.controlMessagesOn());

    SmsAdvSettings settings;
    settings.useSms = true;
    settings.num = 25;
    settings.numbers[1] = QStringLiteral("10010");
    settings.texts[1] = QStringLiteral("查询余额 101");
    QVERIFY(settings.save(path));
    const SmsAdvSettings read = SmsAdvSettings::load(path);
    QVERIFY(read.useSms);
    QCOMPARE(read.num, 25);
    QCOMPARE(read.numbers, settings.numbers);
    QCOMPARE(read.texts, settings.texts);
    QVERIFY(read.controlMessagesOn());
    // Reads the raw text to pin the key names. Keys count from 1 while the arrays count from 0, so
    // numbers[1] is stored as NO2.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.contains(QStringLiteral("[SMSADVSETUP]")));
    QVERIFY(text.contains(QStringLiteral("USESMS=1")));
    QVERIFY(text.contains(QStringLiteral("NO2=10010")));
    file.close();

    // A number of messages that would divide by nothing reads as the default.
    QVERIFY(QFile::remove(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[SMSADVSETUP]\r\nUSESMS=1\r\nNUM=0\r\nNO1=1\r\nSMS1=x\r\n");
    file.close();
    QCOMPARE(SmsAdvSettings::load(path).num, 10);
}

// The .moc include has to follow, because a class with Q_OBJECT is defined in this .cpp and not in
// a header.
ORVANE_TEST_CLASS(PhoneSendingTest)
#include "tst_phonesending.moc"
