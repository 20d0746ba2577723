/*
 * Tests the outbox queue against a real database that is built again for each test function. Rows
 * enter through a small insert helper, go through the static functions of ReadyQueue, and are then
 * read back with plain SQL, so the checks don't depend on the code under test. The thread through
 * the tests is the row's SendState: taking a row marks it as being sent, deletes must respect that
 * mark, finishing turns the row into a log entry, and recovery clears marks that were left behind.
 * Ids stand for age, a larger one being newer. The helpers need the data module that init() opens.
 */
#include "core/logic/UnitDM.h"
#include "messaging/logic/ReadyQueue.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QSqlQuery>
#include <QtTest>

/** The outbox queue's SQL: cleaning, repeat marks, taking and finishing a row, and recovery after a crash. */
class ReadyQueueTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exactDuplicatesKeepTheNewestRow();
    void duplicateOfTheRowBeingSentGoesInsteadOfIt();
    void repeatedNumbersAreTheOlderRows();
    void deletingRepeatedNumbersKeepsTheNewestOfEach();
    void userDeletesLeaveTheRowBeingSent();
    void rowsAreTakenFirstInFirstOutUnderTheFilter();
    void finishWritesLogRowRemovalAndDatesTogether();
    void failedFinishLeavesEverythingAsItWas();
    void interruptedRowsAreLoggedAndNeverSentAgain();
    void logTextKeepsSurrogatePairsWhole();

private:
    // Adds one waiting row and returns its id. SendState is not among the inserted columns, so the
    // table's default applies, and takeNext() accepts such rows.
    qint64 queue(const QString& number, const QString& text, const QString& carrier = QStringLiteral("移动"));
    // Reads a single value with SQL of the test's own, so that a result is judged by what the
    // tables hold.
    QVariant value(const QString& sql, const QVariantList& values = {});
    QSqlDatabase db() const { return DM_ADOConn->ADOConn(); }

    // Both are made in init() and dropped in cleanup(), so no row or scripted message passes from
    // one test to the next.
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
};

// Runs before each test function. If the data module doesn't open, QVERIFY fails here and Qt Test
// skips the test function itself, which would have no connection to work on.
void ReadyQueueTest::init()
{
    m_folder = std::make_unique<AppFolder>();
    m_messages = std::make_unique<ScriptedMessages>();
    QVERIFY(m_folder->openDataModule());
}

void ReadyQueueTest::cleanup()
{
    // The check reads m_messages, so it has to come before the reset below.
    VERIFY_MESSAGES(*m_messages);
    m_messages.reset();
    m_folder.reset();
    // One test fixes the clock. It is process-wide state, so it is put back after each test,
    // whichever one has run.
    Clock::reset();
}

qint64 ReadyQueueTest::queue(const QString& number, const QString& text, const QString& carrier)
{
    // The values are bound in column order, text before number, which is not the order of the
    // parameters. The fixed names 老客户 and 张三 turn up again in the log row that the finish test
    // expects.
    QSqlQuery q = Db::query(db(),
        QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo, NodeName, CustomName, MobileType, WhoSend) "
                       "values (?, ?, '老客户', '张三', ?, '默认')"),
        {text, number, carrier});
    return q.lastInsertId().toLongLong();
}

QVariant ReadyQueueTest::value(const QString& sql, const QVariantList& values)
{
    return Db::scalar(db(), sql, values);
}

void ReadyQueueTest::exactDuplicatesKeepTheNewestRow()
{
    const qint64 a = queue(QStringLiteral("13800000001"), QStringLiteral("春节快乐"));
    queue(QStringLiteral("13800000001"), QStringLiteral("春节快乐"));
    const qint64 c = queue(QStringLiteral("13800000001"), QStringLiteral("春节快乐"));
    // Another text, and a text that differs only in case, are other messages.
    const qint64 d = queue(QStringLiteral("13800000001"), QStringLiteral("Code AbC"));
    const qint64 e = queue(QStringLiteral("13800000001"), QStringLiteral("Code abc"));
    const qint64 f = queue(QStringLiteral("13800000002"), QStringLiteral("春节快乐"));
    // Rows a to c are equal in number and text, so the two older ones go. Rows d, e and f each
    // differ from the others in number, text or letter case and stay.
    QCOMPARE(ReadyQueue::deleteExactDuplicates(db()), 2);
    // The ids are sorted in the inner query because group_concat by itself promises no order, and
    // the expected string has a fixed one.
    QCOMPARE(value(QStringLiteral("select group_concat(ReadySmsId) from (select ReadySmsId from Ready_sms "
                                  "order by ReadySmsId)"))
                 .toString(),
        QStringLiteral("%1,%2,%3,%4").arg(c).arg(d).arg(e).arg(f));
    // Confirms that ids grow with insertion, on which the meaning of "newest" rests.
    QVERIFY(a < c);
    QCOMPARE(ReadyQueue::deleteExactDuplicates(db()), 0);
    // Rows without a number or a text are duplicates too.
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo) values ('无号', null), "
                       "('无号', null), (null, '13800000009'), (null, '13800000009')")));
    // In SQL, null = null is not true, so a plain comparison would find nothing here. Each of the
    // two pairs loses one row, which makes 2.
    QCOMPARE(ReadyQueue::deleteExactDuplicates(db()), 2);
}

void ReadyQueueTest::duplicateOfTheRowBeingSentGoesInsteadOfIt()
{
    const qint64 sending = queue(QStringLiteral("13800000001"), QStringLiteral("到货通知"));
    QVERIFY(ReadyQueue::takeNext(db(), ReadyQueue::filterAll()).has_value());
    // Queued again while it is on its way: the new row would send it twice.
    queue(QStringLiteral("13800000001"), QStringLiteral("到货通知"));
    // The rule that the newest row stays gives way here: the older row is already marked by
    // takeNext(), so the newer one is deleted.
    QCOMPARE(ReadyQueue::deleteExactDuplicates(db()), 1);
    // With one row left the text is a bare id. Two ids would read like "1,2", which converts to 0,
    // so the comparison also proves that a single row remains.
    QCOMPARE(value(QStringLiteral("select group_concat(ReadySmsId) from Ready_sms")).toLongLong(), sending);
}

void ReadyQueueTest::repeatedNumbersAreTheOlderRows()
{
    const qint64 a = queue(QStringLiteral("13800000001"), QStringLiteral("一"));
    const qint64 b = queue(QStringLiteral("13800000001"), QStringLiteral("二"));
    queue(QStringLiteral("13800000001"), QStringLiteral("三"));
    queue(QStringLiteral("13800000002"), QStringLiteral("一"));
    // Only the number counts, not the text. The third row is the newest for its number and is
    // therefore not reported, and a number that occurs once has no older row. A set is compared,
    // so the order of the ids doesn't matter.
    QCOMPARE(ReadyQueue::repeatedNumberIds(db()), (QSet<qint64> {a, b}));
}

void ReadyQueueTest::deletingRepeatedNumbersKeepsTheNewestOfEach()
{
    queue(QStringLiteral("13800000001"), QStringLiteral("一"));
    queue(QStringLiteral("13800000001"), QStringLiteral("二"));
    const qint64 newest = queue(QStringLiteral("13800000001"), QStringLiteral("三"));
    const qint64 other = queue(QStringLiteral("13800000002"), QStringLiteral("一"));
    // Three rows share a number and the two older ones go, the same rows that repeatedNumberIds()
    // would name.
    QCOMPARE(ReadyQueue::deleteRepeatedNumbers(db()), 2);
    QCOMPARE(value(QStringLiteral("select group_concat(ReadySmsId) from (select ReadySmsId from Ready_sms "
                                  "order by ReadySmsId)"))
                 .toString(),
        QStringLiteral("%1,%2").arg(newest).arg(other));
}

void ReadyQueueTest::userDeletesLeaveTheRowBeingSent()
{
    const qint64 a = queue(QStringLiteral("13800000001"), QStringLiteral("一"));
    const qint64 b = queue(QStringLiteral("13800000002"), QStringLiteral("二"));
    QCOMPARE(ReadyQueue::takeNext(db(), ReadyQueue::filterAll())->id, a);
    // Both ids are asked for, but row a was just taken. The return value counts rows really
    // removed, so it is 1 and not 2.
    QCOMPARE(ReadyQueue::deleteRows(db(), {a, b}), 1);
    queue(QStringLiteral("13800000003"), QStringLiteral("三"));
    // Deleting everything spares the taken row too: only the row queued just above is removed.
    QCOMPARE(ReadyQueue::deleteAll(db()), 1);
    QCOMPARE(value(QStringLiteral("select group_concat(ReadySmsId) from Ready_sms")).toLongLong(), a);
}

void ReadyQueueTest::rowsAreTakenFirstInFirstOutUnderTheFilter()
{
    // Rows whose ids are out of insertion order would show a fault of an unordered pick.
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into Ready_sms (ReadySmsId, SmsInfo, MobileNo, MobileType) values "
                       "(50, '五十', '13000000050', '联通'), (7, '七', '13800000007', '移动'), "
                       "(30, '三十', '13000000030', '联通')")));
    QCOMPARE(ReadyQueue::count(db(), QStringLiteral("联通")), 2);
    // Id 30 is expected although 50 was inserted before it, and although 7 is lower still: 7
    // belongs to another carrier. The order is by id among the rows that pass the filter.
    const auto first = ReadyQueue::takeNext(db(), QStringLiteral("联通"));
    QVERIFY(first.has_value());
    QCOMPARE(first->id, qint64(30));
    QCOMPARE(first->smsInfo, QStringLiteral("三十"));
    QCOMPARE(first->mobileNo, QStringLiteral("13000000030"));
    QCOMPARE(ReadyQueue::takeNext(db(), QStringLiteral("联通"))->id, qint64(50));
    // Rows being sent are not taken twice; the filter "全部" takes the remaining one.
    QVERIFY(!ReadyQueue::takeNext(db(), QStringLiteral("联通")).has_value());
    QCOMPARE(ReadyQueue::takeNext(db(), ReadyQueue::filterAll())->id, qint64(7));
    QVERIFY(!ReadyQueue::takeNext(db(), ReadyQueue::filterAll()).has_value());
    // Taking a row marks it and leaves it in the table. It disappears only when it is finished or
    // recovered.
    QCOMPARE(value(QStringLiteral("select count(*) from Ready_sms where SendState = 1")).toInt(), 3);
}

void ReadyQueueTest::finishWritesLogRowRemovalAndDatesTogether()
{
    // With a fixed time, the dates written by finish() can be compared as exact text.
    Clock::setFixed(QDateTime(QDate(2024, 3, 8), QTime(9, 30)));
    // Two customers share the number that is sent to and one has another number. This shows that
    // all customers with the number are dated, and nobody else.
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_CustomInfo (CustomName, mobileNo, LastSmsDate, AlarmDate) "
                       "values ('甲', '13800000001', '2020-01-01 00:00:00', '2020-01-01 00:00:00'), "
                       "('乙', '13800000001', null, null), ('丙', '13900000000', null, null)")));
    // Longer than the 200 characters that the log keeps, so the log row below must show a length
    // of 200.
    const QString text = QString(250, QLatin1Char('x'));
    queue(QStringLiteral("13800000001"), text);
    const auto row = ReadyQueue::takeNext(db(), ReadyQueue::filterAll());
    QVERIFY(row.has_value());
    SentRecord record;
    record.ok = true;
    record.seconds = 3;
    record.sender = QStringLiteral("默认");
    record.at = Clock::now();
    QString error;
    QVERIFY2(ReadyQueue::finish(db(), *row, record, &error), qPrintable(error));
    QCOMPARE(value(QStringLiteral("select count(*) from Ready_sms")).toInt(), 0);
    // Joining with || gives null as soon as one part is null, so this one comparison also fails if
    // any of the columns was left unset.
    QCOMPARE(value(QStringLiteral("select isOk || '|' || OperateTime || '|' || length(SmsInfo) || '|' || MobileNo || "
                                  "'|' || nodeName || '|' || CustomName || '|' || MobileType || '|' || mobileSend || "
                                  "'|' || CurTime from S_smsLog"))
                 .toString(),
        QStringLiteral("是|3|200|13800000001|老客户|张三|移动|默认|2024-03-08 09:30:00"));
    // The customers get the day at midnight, 00:00:00, while the log row keeps the time 09:30:00.
    // The old 2020 dates are replaced and the empty ones filled, so both customers count.
    QCOMPARE(value(QStringLiteral("select count(*) from S_CustomInfo where mobileNo = '13800000001' and "
                                  "LastSmsDate = '2024-03-08 00:00:00' and AlarmDate = '2024-03-08 00:00:00'"))
                 .toInt(),
        2);
    QCOMPARE(value(QStringLiteral("select count(*) from S_CustomInfo where LastSmsDate is null")).toInt(), 1);

    // A failed message is logged "否" and dates nobody.
    queue(QStringLiteral("13900000000"), QStringLiteral("失败的"));
    const auto failed = ReadyQueue::takeNext(db(), ReadyQueue::filterAll());
    record.ok = false;
    QVERIFY(ReadyQueue::finish(db(), *failed, record));
    QCOMPARE(value(QStringLiteral("select isOk from S_smsLog where MobileNo = '13900000000'")).toString(),
        QStringLiteral("否"));
    // The customer 丙 has exactly the number of the failed message, and the date is still null.
    QCOMPARE(value(QStringLiteral("select count(*) from S_CustomInfo where LastSmsDate is null")).toInt(), 1);
}

void ReadyQueueTest::failedFinishLeavesEverythingAsItWas()
{
    // The trigger below fires once per updated row, so without a customer of this number the
    // update would touch nothing and finish() would not fail.
    QVERIFY(
        Db::exec(db(), QStringLiteral("insert into S_CustomInfo (CustomName, mobileNo) values ('甲', '13800000001')")));
    queue(QStringLiteral("13800000001"), QStringLiteral("你好"));
    const auto row = ReadyQueue::takeNext(db(), ReadyQueue::filterAll());
    // The customer update fails after the log row and the removal were written: all three go back.
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger refuse before update on S_CustomInfo "
                       "begin select raise(abort, '写入被拒绝'); end")));
    SentRecord record;
    record.ok = true;
    QString error;
    QVERIFY(!ReadyQueue::finish(db(), *row, record, &error));
    // The database's own message must reach the caller through the error argument.
    QVERIFY(error.contains(QStringLiteral("写入被拒绝")));
    QCOMPARE(value(QStringLiteral("select count(*) from S_smsLog")).toInt(), 0);
    // The row is back, and still marked as being sent. It has not returned to the waiting rows,
    // from where it could be sent a second time.
    QCOMPARE(value(QStringLiteral("select SendState from Ready_sms")).toInt(), int(ReadyQueue::Sending));
    // The outcome is kept on the row for the next start.
    QVERIFY(ReadyQueue::markUnlogged(db(), row->id, true));
    QCOMPARE(value(QStringLiteral("select SendState from Ready_sms")).toInt(), int(ReadyQueue::SentUnlogged));
}

void ReadyQueueTest::interruptedRowsAreLoggedAndNeverSentAgain()
{
    const qint64 unknown = queue(QStringLiteral("13800000001"), QStringLiteral("在路上"));
    const qint64 sent = queue(QStringLiteral("13800000002"), QStringLiteral("已发出"));
    const qint64 failed = queue(QStringLiteral("13800000003"), QStringLiteral("失败了"));
    const qint64 waiting = queue(QStringLiteral("13800000004"), QStringLiteral("等待中"));
    // The states are written directly, as a program that stopped halfway would have left them: 1
    // comes back as Unknown, 2 as Sent and 3 as Failed. The fourth row keeps its default state and
    // must not be touched.
    QVERIFY(Db::exec(db(), QStringLiteral("update Ready_sms set SendState = 1 where ReadySmsId = ?"), {unknown}));
    QVERIFY(Db::exec(db(), QStringLiteral("update Ready_sms set SendState = 2 where ReadySmsId = ?"), {sent}));
    QVERIFY(Db::exec(db(), QStringLiteral("update Ready_sms set SendState = 3 where ReadySmsId = ?"), {failed}));
    QVERIFY(
        Db::exec(db(), QStringLiteral("insert into S_CustomInfo (CustomName, mobileNo) values ('乙', '13800000002')")));

    const QList<InterruptedRow> rows = ReadyQueue::recoverInterrupted(db());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].kind, InterruptedRow::Kind::Unknown);
    QCOMPARE(rows[1].kind, InterruptedRow::Kind::Sent);
    QCOMPARE(rows[2].kind, InterruptedRow::Kind::Failed);
    // A row with an unknown outcome is logged 否, like a failed one. Only the row known as sent
    // gets 是.
    QCOMPARE(value(QStringLiteral("select group_concat(MobileNo || isOk) from (select * from S_smsLog order by "
                                  "MobileNo)"))
                 .toString(),
        QStringLiteral("13800000001否,13800000002是,13800000003否"));
    // The only customer has the number of the sent row, so recovery dates customers just as a
    // normal finish does.
    QVERIFY(!value(QStringLiteral("select LastSmsDate from S_CustomInfo")).isNull());
    QCOMPARE(value(QStringLiteral("select group_concat(ReadySmsId) from Ready_sms")).toLongLong(), waiting);
    QCOMPARE(ReadyQueue::takeNext(db(), ReadyQueue::filterAll())->id, waiting);
}

void ReadyQueueTest::logTextKeepsSurrogatePairsWhole()
{
    const QString emoji = QString::fromUtf8("😀");
    const QString text = QString(199, QLatin1Char('a')) + emoji + QStringLiteral("b");
    // The emoji takes two UTF-16 units, at positions 200 and 201. A cut after 200 units would
    // leave half of it, so the text ends after 199.
    QCOMPARE(ReadyQueue::logText(text), QString(199, QLatin1Char('a')));
    // Here 198 + 2 is exactly 200, so the pair fits and nothing is cut.
    QCOMPARE(ReadyQueue::logText(QString(198, QLatin1Char('a')) + emoji), QString(198, QLatin1Char('a')) + emoji);
    QCOMPARE(ReadyQueue::logText(QStringLiteral("短")), QStringLiteral("短"));
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it.
ORVANE_TEST_CLASS(ReadyQueueTest)
#include "tst_readyqueue.moc"
