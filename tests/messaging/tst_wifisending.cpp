/*
 * Runs a sending worker in its own thread against simulated phones and a database in a temporary
 * application folder, then compares three records of the run: the database tables, the worker's
 * log lines and the events the simulator saw. Each test starts a simulator, queues messages,
 * adjusts the shared run settings if needed, and hands over to runWorker, which reports how the
 * run ended. The settings, the control flags and the collected log are members, so they are reset
 * before each test. Settings must be changed before runWorker is called; only the control flags
 * are meant to change while the worker runs.
 */
#include "core/logic/UnitDM.h"
#include "messaging/logic/WifiSending.h"
#include "messaging/logic/WorkerThread.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "tests/messaging/PhoneSimulator.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

namespace {

// One row of S_SmsLog as the tests compare it: isOk is 是 or 否, and sender is a phone name such as
// P1, or 默认 when no phone was used.
struct LogRow
{
    QString isOk;
    QString mobileNo;
    QString sender;
};

} // namespace

/** The sending run through simulated phones, on a real database, on its own thread. */
class WifiSendingTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init before and cleanup after each of the test slots below; they are not tests
    // themselves.
    void init();
    void cleanup();
    void twoPhonesTakeTurns();
    void badNumberGoesThroughNoPhone();
    void controlMessagesGoThroughThePhoneInTurn();
    void phoneVanishesMidBatch();
    void allPhonesGone();
    void failuresPause();
    void batchPause();
    void stopWithinOneMessage();
    void intervalIsAtMostHundredSeconds();
    void noPhoneConnects();

private:
    void queue(int count, const QString& prefix = QStringLiteral("1390000"));
    QList<LogRow> sentLog();
    int queued();
    /// Runs a worker to its end; false when it did not end in time.
    bool runWorker(PhoneSimulator& sim, int phones, RunEnd* end, const SmsAdvSettings& advanced = {},
        const std::function<void()>& whileRunning = {}, int timeoutMs = 20000);

    std::unique_ptr<AppFolder> m_folder;
    // The worker holds a pointer to this, so a flag set here during a run reaches it.
    SendControl m_control;
    SendRun m_run;
    QStringList m_log;
};

// Gives each test a new folder and database, and clears what the last test left behind:
// stopWithinOneMessage leaves stop set, and other tests change batchCount or intervalSeconds.
void WifiSendingTest::init()
{
    m_folder = std::make_unique<AppFolder>();
    QVERIFY(m_folder->openDataModule());
    // The worker's pauses must fit in the 20000 ms that runWorker allows by default; the interval
    // test alone asks for 100 seconds.
    Clock::setTimeScale(0.01);
    m_control.stop = false;
    m_control.abandon = false;
    m_run = SendRun();
    // Qt ties a SQL connection to the thread that made it, so the run carries the path of the
    // database and not the test's own connection.
    m_run.databaseFile = m_folder->file(QStringLiteral("DudizURE.mdb"));
    // Comes back in the pause message that failuresPause looks for (5分钟).
    m_run.pauseText = QStringLiteral("5");
    m_log.clear();
}

void WifiSendingTest::cleanup()
{
    Clock::setTimeScale(1);
    // The data module is closed through the folder object, so this has to come before the reset.
    m_folder->closeDataModule();
    m_folder.reset();
}

// Adds count messages to Ready_sms. The number is the prefix plus the index padded to four digits:
// the default prefix and i = 1 give 13900000001. The index starts at 1 on each call, so a test
// that calls this more than once passes another prefix to keep the numbers distinct.
void WifiSendingTest::queue(int count, const QString& prefix)
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    for (int i = 1; i <= count; ++i) {
        QVERIFY(Db::exec(db,
            QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo, NodeName, CustomName, MobileType, WhoSend) "
                           "values (?, ?, '客户', ?, '移动', '默认')"),
            {QStringLiteral("第%1条：您好").arg(i), prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')),
                QStringLiteral("客户%1").arg(i)}));
    }
}

// Reads the log by rowid, that is in the order the rows were written; the tests rely on this when
// they match a position to a message.
QList<LogRow> WifiSendingTest::sentLog()
{
    QList<LogRow> rows;
    QSqlQuery q = Db::query(
        DM_ADOConn->ADOConn(), QStringLiteral("select isOk, MobileNo, mobileSend from S_SmsLog order by rowid"));
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return rows;
}

int WifiSendingTest::queued()
{
    return Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select count(*) from Ready_sms")).toInt();
}

// The end value is written only when the worker reports that it finished, so callers must check
// the returned bool before they read it.
bool WifiSendingTest::runWorker(PhoneSimulator& sim, int phones, RunEnd* end, const SmsAdvSettings& advanced,
    const std::function<void()>& whileRunning, int timeoutMs)
{
    QList<PhoneSenders::Phone> chosen;
    for (int i = 1; i <= phones; ++i)
        chosen.append({QStringLiteral("P%1").arg(i), sim.phoneIp(i)});
    auto* worker = new TWifiSMSTrd(&m_control, m_run, chosen, advanced);
    bool done = false;
    // With this as the context object, both lambdas run in the test's thread, queued from the
    // worker's. They need no lock, and lines emitted before finished are in m_log by the time done
    // turns true.
    connect(worker, &TWifiSMSTrd::logLine, this, [this](const QString& line) { m_log << line; });
    connect(worker, &TWifiSMSTrd::finished, this, [&](RunEnd how) {
        done = true;
        *end = how;
    });
    ThreadPtr thread = startWorker(worker, &TWifiSMSTrd::finished, "TWifiSMSTrd");
    bool called = false;
    const bool ended = sim.waitFor(
        [&] {
            // The hook runs at most once, from inside the wait, and not at all if the worker has
            // already ended.
            if (whileRunning && !called && !done) {
                called = true;
                whileRunning();
            }
            return done;
        },
        timeoutMs);
    // A late worker is told to abandon and gets 5 more seconds. The result stays false even if it
    // finishes in that time.
    if (!ended) {
        m_control.abandon = true;
        sim.waitFor([&] { return done; }, 5000);
    }
    thread.reset();
    return ended;
}

void WifiSendingTest::twoPhonesTakeTurns()
{
    PhoneSimulator sim(2, QStringLiteral("8888"));
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    queue(5);
    RunEnd end;
    QVERIFY(runWorker(sim, 2, &end));
    QCOMPARE(end, RunEnd::QueueEmpty);
    QCOMPARE(queued(), 0);
    const QList<LogRow> rows = sentLog();
    QCOMPARE(rows.size(), 5);
    QStringList senders;
    for (const LogRow& row : rows) {
        QCOMPARE(row.isOk, QStringLiteral("是"));
        senders << row.sender;
    }
    // Turns follow the order of the queue: P1 takes messages 1, 3 and 5, P2 takes 2 and 4.
    QCOMPARE(senders, (QStringList {"P1", "P2", "P1", "P2", "P1"}));
    QStringList first;
    for (const QJsonObject& e : sim.eventsOf(QStringLiteral("sms"), 1))
        first << e.value("number").toString().right(1);
    QCOMPARE(first, (QStringList {"1", "3", "5"}));
    QCOMPARE(sim.eventsOf(QStringLiteral("sms"), 2).first().value("body").toString(), QStringLiteral("第2条：您好"));
    QVERIFY(m_log.contains(QStringLiteral("正在发送:13900000001(1/5)...")));
    QVERIFY(m_log.contains(QStringLiteral("完成(P2).")));
    QVERIFY(m_log.contains(QStringLiteral("发送完毕。")));
    // Every connection ended with the closing line.
    QCOMPARE(sim.count(QStringLiteral("quit")), 2);
}

void WifiSendingTest::badNumberGoesThroughNoPhone()
{
    PhoneSimulator sim(2, QStringLiteral("8888"));
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    queue(1);
    // This number contains a line break and a word in angle brackets, so it must not reach a
    // phone's line-based connection.
    queue(1, QStringLiteral("139\r\n<quit>"));
    queue(1, QStringLiteral("1390001"));
    RunEnd end;
    QVERIFY(runWorker(sim, 2, &end));
    QCOMPARE(end, RunEnd::QueueEmpty);
    const QList<LogRow> rows = sentLog();
    QCOMPARE(rows.size(), 3);
    // The refused number is logged as not sent by the default sender, not by the phone whose turn it was.
    QCOMPARE(rows.at(1).isOk, QStringLiteral("否"));
    QCOMPARE(rows.at(1).mobileNo, QStringLiteral("139\r\n<quit>0001"));
    QCOMPARE(rows.at(1).sender, QStringLiteral("默认"));
    QCOMPARE(rows.at(0).sender, QStringLiteral("P1"));
    QCOMPARE(rows.at(2).isOk, QStringLiteral("是"));
    // Either phone is accepted here: the test leaves open whether a refused number uses up a turn.
    QVERIFY(rows.at(2).sender == QLatin1String("P1") || rows.at(2).sender == QLatin1String("P2"));
    QCOMPARE(sim.count(QStringLiteral("sms")), 2);
    QVERIFY(m_log.contains(QStringLiteral("错误.号码无效，没有发送：139\r\n<quit>0001")));
}

void WifiSendingTest::controlMessagesGoThroughThePhoneInTurn()
{
    PhoneSimulator sim(2, QStringLiteral("8888"));
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    queue(7);
    SmsAdvSettings advanced;
    advanced.useSms = true;
    // A control message is due after every three messages, so seven messages give two of them and
    // nine sends in all.
    advanced.num = 3;
    advanced.numbers[0] = QStringLiteral("10010");
    advanced.texts[0] = QStringLiteral("101");
    // Index 1 stays blank on purpose: the second control message must pass over it and use this
    // entry.
    advanced.numbers[2] = QStringLiteral("10086");
    advanced.texts[2] = QStringLiteral("102");
    RunEnd end;
    QVERIFY(runWorker(sim, 2, &end, advanced));
    QCOMPARE(end, RunEnd::QueueEmpty);
    // Before messages 4 and 7: entry 1 through the phone of message 4 (P2), entry 3 through that of 7 (P1).
    QStringList order;
    for (const QJsonObject& e : sim.eventsOf(QStringLiteral("sms")))
        order << QStringLiteral("%1:%2").arg(e.value("phone").toInt()).arg(e.value("number").toString().right(5));
    QCOMPARE(order.size(), 9);
    QCOMPARE(order.at(3), QStringLiteral("2:10010"));
    // Message 4 still goes through P2, so the control message before it did not take a turn of its
    // own.
    QCOMPARE(order.at(4), QStringLiteral("2:00004"));
    QCOMPARE(order.at(7), QStringLiteral("1:10086"));
    QCOMPARE(order.at(8), QStringLiteral("1:00007"));
    QVERIFY(m_log.contains(QStringLiteral("插入短信完成(P2):10010:101")));
    // Control messages are not in the sent log.
    QCOMPARE(sentLog().size(), 7);
}

void WifiSendingTest::phoneVanishesMidBatch()
{
    PhoneSimulator sim(2, QStringLiteral("8888"));
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    // Phone 2 takes two messages and goes away while it holds the third.
    sim.script(2, {QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("VANISH")});
    queue(12);
    RunEnd end;
    QVERIFY(runWorker(sim, 2, &end));
    QCOMPARE(end, RunEnd::QueueEmpty);
    QCOMPARE(queued(), 0);
    const QList<LogRow> rows = sentLog();
    QCOMPARE(rows.size(), 12);
    // The message phone 2 held is logged as failed, and not sent again; every other went once through phone 1.
    QStringList failed;
    QStringList numbers;
    for (const LogRow& row : rows) {
        numbers << row.mobileNo;
        if (row.isOk != QStringLiteral("是"))
            failed << row.mobileNo + QLatin1Char('/') + row.sender;
    }
    QCOMPARE(failed, QStringList {QStringLiteral("13900000006/P2")});
    QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), 12);
    QStringList received;
    for (const QJsonObject& e : sim.eventsOf(QStringLiteral("sms")))
        received << e.value("number").toString();
    // The simulator also records the message that phone 2 held when it vanished, hence 12 and not
    // 11. The distinct count below shows that none was sent twice.
    QCOMPARE(received.size(), 12);
    QCOMPARE(QSet<QString>(received.begin(), received.end()).size(), 12);
    // The log is joined first because the text only has to occur somewhere in it, not be a whole
    // line.
    QVERIFY(m_log.join(QLatin1Char('\n')).contains(QStringLiteral("与手机P2通讯出现了问题，已禁止该手机发送。")));
}

void WifiSendingTest::allPhonesGone()
{
    PhoneSimulator sim(1, QStringLiteral("8888"));
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    sim.script(1, {QStringLiteral("OK"), QStringLiteral("CLOSE")});
    queue(5);
    RunEnd end;
    QVERIFY(runWorker(sim, 1, &end));
    // Differs from LinkFailed in noPhoneConnects: here the phone was connected and was lost during
    // the run.
    QCOMPARE(end, RunEnd::PortLost);
    QVERIFY(m_log.contains(QStringLiteral("所有手机都断开了连接.")));
    // One sent, one failed in the phone's hands; the other three wait for the next run, none marked.
    QCOMPARE(sentLog().size(), 2);
    QCOMPARE(queued(), 3);
    QCOMPARE(Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select count(*) from Ready_sms where SendState <> 0"))
                 .toInt(),
        0);
}

void WifiSendingTest::failuresPause()
{
    PhoneSimulator sim(1, QStringLiteral("8888"));
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    // The limit is passed only by the fourth failure in a row, so four are scripted. Failed
    // messages are logged and leave the queue, which makes 4 logged and 2 of 6 still waiting.
    sim.script(1, {QStringLiteral("失败"), QStringLiteral("失败"), QStringLiteral("失败"), QStringLiteral("失败")});
    queue(6);
    RunEnd end;
    QVERIFY(runWorker(sim, 1, &end));
    QCOMPARE(end, RunEnd::FailurePause);
    QCOMPARE(sentLog().size(), 4);
    QCOMPARE(queued(), 2);
    QVERIFY(m_log.contains(QStringLiteral("错误.失败:000")));
    QVERIFY(m_log.contains(QStringLiteral("手机P1发送短信失败。")));
    QVERIFY(m_log.contains(QStringLiteral("连续发送错误超过3次，暂停一段时间后再发送。")));
    QVERIFY(m_log.contains(QStringLiteral("您设置的暂停时间为：5分钟。")));
}

void WifiSendingTest::batchPause()
{
    PhoneSimulator sim(2, QStringLiteral("8888"));
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    queue(10);
    // The batch is counted over both phones together: 3 messages sent in all, not 3 for each
    // phone, and 7 of 10 left.
    m_run.batchCount = 3;
    RunEnd end;
    QVERIFY(runWorker(sim, 2, &end));
    QCOMPARE(end, RunEnd::BatchPause);
    QCOMPARE(sentLog().size(), 3);
    QCOMPARE(queued(), 7);
}

void WifiSendingTest::stopWithinOneMessage()
{
    PhoneSimulator sim(2, QStringLiteral("8888"));
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    // Slows the phones down so that the 50 messages are not all gone before the stop is set.
    sim.set(1, {{"line_delay_ms", 100}});
    sim.set(2, {{"line_delay_ms", 100}});
    QVERIFY(sim.sync());
    queue(50);
    RunEnd end;
    int atStop = 0;
    QVERIFY(runWorker(sim, 2, &end, {}, [&] {
        sim.waitFor([&] { return sim.count(QStringLiteral("sms")) >= 3; }, 5000);
        // Counted just before the flag is set. One message may already be under way, so with 3
        // seen here, 4 at the end is still right.
        atStop = sim.count(QStringLiteral("sms"));
        m_control.stop = true;
    }));
    QCOMPARE(end, RunEnd::Stopped);
    // The message in hand is finished and logged; no other is taken.
    QVERIFY2(sim.count(QStringLiteral("sms")) <= atStop + 1, qPrintable(QString::number(sim.count("sms"))));
    QCOMPARE(sentLog().size(), sim.count(QStringLiteral("sms")));
    QCOMPARE(queued(), 50 - sentLog().size());
}

void WifiSendingTest::intervalIsAtMostHundredSeconds()
{
    PhoneSimulator sim(1, QStringLiteral("8888"));
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    queue(2);
    // Above the limit, so the wait is cut to 100 seconds: 100 / 3 gives 33 dots, where 250 would
    // give 83.
    m_run.intervalSeconds = 250;
    RunEnd end;
    QVERIFY(runWorker(sim, 1, &end));
    QCOMPARE(end, RunEnd::QueueEmpty);
    // Not before the first message; 100 seconds before the second: a dot every third second.
    QCOMPARE(m_log.count(QStringLiteral(".")), 33);
    QVERIFY(m_log.indexOf(QStringLiteral(".")) > m_log.indexOf(QStringLiteral("完成(P1).")));
}

void WifiSendingTest::noPhoneConnects()
{
    PhoneSimulator sim(1, QStringLiteral("8888"));
    QString error;
    QVERIFY2(sim.start(&error), qPrintable(error));
    // The phone is gone before the worker starts, so no message is ever taken: both stay queued
    // and nothing is logged as failed.
    sim.command({{"cmd", "vanish"}, {"phone", 1}});
    QVERIFY(sim.sync());
    queue(2);
    RunEnd end;
    QVERIFY(runWorker(sim, 1, &end));
    QCOMPARE(end, RunEnd::LinkFailed);
    QVERIFY(m_log.contains(QStringLiteral("连接手机失败。")));
    QCOMPARE(queued(), 2);
    QCOMPARE(sentLog().size(), 0);
}

ORVANE_TEST_CLASS(WifiSendingTest)
#include "tst_wifisending.moc"
