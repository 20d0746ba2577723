/*
 * Runs the save, numbering, loading and delete functions for customer follow-up records against a
 * real database and checks what they leave behind. A save can touch the record's row, the
 * customer's dates, the reminder in Events and the event counter, while the calendar store in
 * memory has to follow the same changes. The tests therefore read the tables back with SQL and
 * then compare the store with Events. Failures are provoked with SQLite triggers that abort one
 * chosen step, and a text snapshot taken beforehand shows whether the whole save or delete was
 * undone. Records enter through the local saveRecord() helper when a reminder matters, and through
 * the fixture's addHistory() when a bare row is enough.
 */
#include "core/logic/UnitDM.h"
#include "followup/MySch.h"
#include "followup/logic/ContactRecords.h"
#include "followup/logic/PendingReminders.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "tests/followup/FollowupFixture.h"
#include "tests/support/TestMain.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace ContactRecords;
using F = FollowupFixture;

namespace {
// Every row of a table as text, to see that a failed save left it exactly as it was.
QString tableText(const QString& table, const QString& order)
{
    // Table and column names cannot be bound as SQL parameters, so they are spliced in; pass only
    // fixed names. The order column must be unique in its table, or equal contents could come back
    // in a different order and make two snapshots differ.
    QSqlQuery q = Db::query(F::db(), QStringLiteral("select * from %1 order by %2").arg(table, order));
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

// Joins the tables that a save or delete may write, including the RecordIDS counter, so a
// rolled-back save must also give back the event number it took. If saving starts to write another
// table, add it here, or the rollback tests will not notice it.
QString snapshot()
{
    return tableText(QStringLiteral("S_CustomHistory"), QStringLiteral("CHistoryID")) + QLatin1Char('#')
        + tableText(QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId")) + QLatin1Char('#')
        + tableText(QStringLiteral("Events"), QStringLiteral("RecordID")) + QLatin1Char('#')
        + tableText(QStringLiteral("RecordIDS"), QStringLiteral("EventID"));
}

// The store holds the events the table holds, no more and no fewer.
void verifyStoreMatchesTable()
{
    CalendarStore& store = FMySch->store();
    QList<int> inStore;
    for (const CalendarEvent& e : store.events())
        inStore << e.RecordID;
    QList<int> inTable;
    // Sorted by key because the lists are compared element by element; the store is thereby also
    // held to ascending RecordID order.
    QSqlQuery q = Db::query(F::db(), QStringLiteral("select RecordID from Events order by RecordID"));
    while (q.next())
        inTable << q.value(0).toInt();
    // A failed check returns from this helper only. The calling test is marked as failed but
    // carries on with its next statement.
    QCOMPARE(inStore, inTable);
    for (int id : inTable) {
        // Has to come before the comparison below, which dereferences the result: on a null
        // pointer the macro returns first.
        QVERIFY(store.findEvent(id));
        // Compared as text in the database's own date format, so a difference in how the time was
        // written shows as well.
        QCOMPARE(DbDates::text(store.findEvent(id)->StartTime),
            F::value(QStringLiteral("select StartTime from Events where RecordID = ?"), {id}).toString());
    }
}

// Builds an unsaved record and leaves its id alone; tests that change a record pass back one that
// was saved or loaded, which carries its key. Without a next time the next content stays empty
// too, so both fields describe the same state.
Record newRecord(int customId, const QString& recNo, const QDateTime& recTime, const QDateTime& nextTime = {})
{
    Record r;
    r.customId = customId;
    r.recNo = recNo;
    r.recTime = recTime;
    r.whoDo = QStringLiteral("管理员");
    r.recSubject = QStringLiteral("回访");
    r.nextTime = nextTime;
    r.nextContent = nextTime.isValid() ? QStringLiteral("再次回访") : QString();
    return r;
}

// The two flags are independent: stamp concerns the customer's follow-up dates, nextChanged
// concerns the reminder. A test can thus change a record's text without touching either.
bool saveRecord(const Record& record, bool stamp, bool nextChanged, Record* saved = nullptr, QString* error = nullptr)
{
    SaveRequest request;
    request.record = record;
    request.stampCustomer = stamp;
    request.nextTimeChanged = nextChanged;
    request.reminderDescription = QStringLiteral("北京贸易张三：提醒您联系");
    Record stored;
    // The result goes into a local first, so callers may pass the same object as record and saved.
    // It is copied out even when the save fails, so rely on it only after a true result.
    const bool ok = save(F::db(), FMySch->store(), request, &stored, error);
    if (saved)
        *saved = stored;
    return ok;
}
} // namespace

class ContactRecordsTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around every test function and every data row, so rows
    // can reuse the same record numbers without meeting each other's data.
    void init() { m_fixture = std::make_unique<FollowupFixture>(); }
    // Destroys the old fixture before init() builds the next one. The assignment in init() alone
    // would construct the new fixture first and destroy the old one afterwards, leaving both alive
    // for a moment.
    void cleanup() { m_fixture.reset(); }
    void numbering_data();
    void numbering();
    void customerWithoutDirectoryRow();
    void newRecordWithNextContact();
    void backDatedRecordKeepsTheLastFollowUp_data();
    void backDatedRecordKeepsTheLastFollowUp();
    void nextContactChangesOnlyWhenChanged();
    void takenNumberIsNotUsedTwice();
    void failedStepLeavesNothingHalfWritten_data();
    void failedStepLeavesNothingHalfWritten();
    void deletingTakesTheReminderAlong();
    void deletingManyIsOneTransaction();
    void deletingWhatAQueryFinds();
    void eachRecordOwnsOneReminder();
    void workingHour_data();
    void workingHour();

private:
    std::unique_ptr<FollowupFixture> m_fixture;
};

void ContactRecordsTest::numbering_data()
{
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("next");
    QTest::newRow("empty table") << QStringList() << "0000001";
    // The next number is one above the highest that counts, padded with zeros to seven digits: 2
    // gives 0000003.
    QTest::newRow("after two") << QStringList {"0000001", "0000002"} << "0000003";
    QTest::newRow("twelve-character numbers play no part")
        << QStringList {"200401010001", "201912319999", "0000005"} << "0000006";
    QTest::newRow("only twelve-character numbers") << QStringList {"200401010001"} << "0000001";
    // Only 0000004 decides the result here. Both 12x4567 and 000001a are seven characters long, so
    // length alone must not make a text count as a number.
    QTest::newRow("stray texts, notices and memos")
        << QStringList {"0000004", "abc", "12x4567", "notice", "remark", "0", "", "000001a"} << "0000005";
    // Seven digits are a minimum width, not a limit: 9999999 + 1 becomes the eight-digit 10000000.
    QTest::newRow("past 9999999") << QStringList {"9999998", "9999999"} << "10000000";
    // As text, 9999999 sorts above 10000000, and a text maximum would yield 10000000 a second
    // time. The expected 10000001 requires comparison by value.
    QTest::newRow("on from 10000000") << QStringList {"9999999", "10000000", "0000003"} << "10000001";
}

void ContactRecordsTest::numbering()
{
    QFETCH(QStringList, numbers);
    QFETCH(QString, next);
    for (const QString& n : numbers)
        F::addHistory(m_fixture->zhang, n);
    const QString before = snapshot();
    QString recNo;
    QString error;
    QVERIFY2(nextRecNo(F::db(), &recNo, &error), qPrintable(error));
    QCOMPARE(recNo, next);
    // Numbering changes no stored row.
    QCOMPARE(snapshot(), before);
}

void ContactRecordsTest::customerWithoutDirectoryRow()
{
    // The customer points to directory 999, which has no row. Loading must still succeed with an
    // empty nodeName; a join that demands a directory row would lose the customer.
    const int orphan
        = F::addCustomer(QStringLiteral("王五"), 999, {{QStringLiteral("CustomCompany"), QStringLiteral("远方")}});
    Customer c;
    QVERIFY(loadCustomer(F::db(), orphan, &c));
    QCOMPARE(c.name, QStringLiteral("王五"));
    QCOMPARE(c.company, QStringLiteral("远方"));
    QVERIFY(c.nodeName.isEmpty());
    QVERIFY(loadCustomer(F::db(), m_fixture->zhang, &c));
    QCOMPARE(c.nodeName, QStringLiteral("北京客户"));
    QVERIFY(!loadCustomer(F::db(), 12345, &c));
    const int record = F::addHistory(orphan, QStringLiteral("0000001"));
    // The same Customer object was last filled with zhang's data, so the check below also shows
    // that the lookup replaced it.
    QVERIFY(customerOfRecord(F::db(), record, &c));
    QCOMPARE(c.customId, orphan);
}

void ContactRecordsTest::newRecordWithNextContact()
{
    Record saved;
    QString error;
    QVERIFY2(saveRecord(
                 newRecord(m_fixture->zhang, QStringLiteral("0000001"), F::at(2024, 9, 17), F::at(2024, 9, 20, 9, 30)),
                 true, true, &saved, &error),
        qPrintable(error));
    QVERIFY(saved.id > 0);
    QCOMPARE(F::value(QStringLiteral("select recNo from S_CustomHistory where CHistoryID = ?"), {saved.id}).toString(),
        QStringLiteral("0000001"));
    // Both customer dates take the day of the follow-up itself, 17 September, and not the next
    // contact on the 20th.
    QCOMPARE(F::value(QStringLiteral("select LastTraceDate from S_CustomInfo where CustomId = ?"), {m_fixture->zhang})
                 .toString(),
        QStringLiteral("2024-09-17 00:00:00"));
    QCOMPARE(F::value(QStringLiteral("select alarmDate from S_CustomInfo where CustomId = ?"), {m_fixture->zhang})
                 .toString(),
        QStringLiteral("2024-09-17 00:00:00"));
    // One next-contact reminder, keyed by the record, half an hour long, timed.
    QCOMPARE(F::contactEvents(saved.id), 1);
    // The link to the record is UserField0 = '1' together with the record key in UserField1. The
    // key is stored as text, hence the conversion before binding.
    QSqlQuery e = Db::query(F::db(),
        QStringLiteral("select StartTime, EndTime, AllDayEvent, Description, Notes, AlarmSet from Events "
                       "where UserField0 = '1' and UserField1 = ?"),
        {QString::number(saved.id)});
    QVERIFY(e.next());
    QCOMPARE(e.value(0).toString(), QStringLiteral("2024-09-20 09:30:00"));
    QCOMPARE(e.value(1).toString(), QStringLiteral("2024-09-20 10:00:00"));
    QCOMPARE(e.value(2).toInt(), 0);
    // Description comes from the save request, while Notes comes from the record's nextContent.
    QCOMPARE(e.value(3).toString(), QStringLiteral("北京贸易张三：提醒您联系"));
    QCOMPARE(e.value(4).toString(), QStringLiteral("再次回访"));
    QCOMPARE(e.value(5).toInt(), 1);
    verifyStoreMatchesTable();
}

void ContactRecordsTest::backDatedRecordKeepsTheLastFollowUp_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QDateTime>("recordDate");
    QTest::addColumn<QString>("after");
    QTest::newRow("none yet") << QVariant() << F::at(2024, 9, 1) << "2024-09-01 00:00:00";
    QTest::newRow("empty text") << QVariant(QString()) << F::at(2024, 9, 1) << "2024-09-01 00:00:00";
    QTest::newRow("older") << QVariant(QStringLiteral("2024-08-01 00:00:00")) << F::at(2024, 9, 1)
                           << "2024-09-01 00:00:00";
    // The later date wins: a record of 1 September does not move a stored 10 September back.
    QTest::newRow("later: dated back") << QVariant(QStringLiteral("2024-09-10 00:00:00")) << F::at(2024, 9, 1)
                                       << "2024-09-10 00:00:00";
}

void ContactRecordsTest::backDatedRecordKeepsTheLastFollowUp()
{
    QFETCH(QVariant, stored);
    QFETCH(QDateTime, recordDate);
    QFETCH(QString, after);
    QVERIFY(
        Db::exec(F::db(), QStringLiteral("update S_CustomInfo set LastTraceDate = ?, alarmDate = ? where CustomId = ?"),
            {stored, stored, m_fixture->zhang}));
    QVERIFY(saveRecord(newRecord(m_fixture->zhang, QStringLiteral("0000001"), recordDate), true, false));
    // The column name is spliced into the select because a bound value would be read as a
    // constant, not as a column.
    for (const char* column : {"LastTraceDate", "alarmDate"}) {
        QCOMPARE(F::value(QStringLiteral("select %1 from S_CustomInfo where CustomId = ?").arg(QLatin1String(column)),
                     {m_fixture->zhang})
                     .toString(),
            after);
    }
    // A changed old record stamps nothing.
    QVERIFY(Db::exec(F::db(), QStringLiteral("update S_CustomInfo set LastTraceDate = null where CustomId = ?"),
        {m_fixture->zhang}));
    Record old;
    // Key 1 is the record saved above, the first one in this row's fixture.
    QVERIFY(loadRecord(F::db(), 1, &old));
    old.recSubject = QStringLiteral("改过");
    // The date was cleared beforehand so that any stamping would show: with stamp false it has to
    // stay null, although the record has a valid date of its own.
    QVERIFY(saveRecord(old, false, false));
    QVERIFY(F::value(QStringLiteral("select LastTraceDate from S_CustomInfo where CustomId = ?"), {m_fixture->zhang})
                .isNull());
}

void ContactRecordsTest::nextContactChangesOnlyWhenChanged()
{
    Record saved;
    QVERIFY(saveRecord(
        newRecord(m_fixture->zhang, QStringLiteral("0000001"), F::at(2024, 9, 17), F::at(2024, 9, 20, 9, 30)), true,
        true, &saved));
    const int event
        = F::value(QStringLiteral("select RecordID from Events where UserField1 = ?"), {QString::number(saved.id)})
              .toInt();
    // Saved again without touching the time: the reminder is the same event.
    saved.recSubject = QStringLiteral("改过");
    // The event's key is compared rather than the number of events, since a reminder deleted and
    // created anew would also count as one.
    QVERIFY(saveRecord(saved, false, false, &saved));
    QCOMPARE(F::value(QStringLiteral("select RecordID from Events where UserField1 = ?"), {QString::number(saved.id)})
                 .toInt(),
        event);
    // A midnight time is an all-day reminder.
    saved.nextTime = F::at(2024, 9, 21);
    QVERIFY(saveRecord(saved, false, true, &saved));
    QCOMPARE(F::contactEvents(saved.id), 1);
    QCOMPARE(
        F::value(QStringLiteral("select AllDayEvent from Events where UserField1 = ?"), {QString::number(saved.id)})
            .toInt(),
        1);
    // The time cleared: the reminder goes.
    saved.nextTime = QDateTime();
    // An invalid QDateTime means no next contact. It takes effect on the reminder only because
    // nextChanged is true; the record's column becomes null.
    QVERIFY(saveRecord(saved, false, true, &saved));
    QCOMPARE(F::contactEvents(saved.id), 0);
    QVERIFY(F::value(QStringLiteral("select nextTime from S_CustomHistory where CHistoryID = ?"), {saved.id}).isNull());
    verifyStoreMatchesTable();
}

void ContactRecordsTest::takenNumberIsNotUsedTwice()
{
    F::addHistory(m_fixture->li, QStringLiteral("0000001"));
    Record saved;
    QVERIFY(
        saveRecord(newRecord(m_fixture->zhang, QStringLiteral("0000001"), F::at(2024, 9, 17)), true, false, &saved));
    // Numbers are shared by all customers. As li already holds 0000001, zhang's record is saved
    // under the next free number instead of being refused, so callers must read the number back
    // from the saved record.
    QCOMPARE(saved.recNo, QStringLiteral("0000002"));
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory where recNo = '0000001'")).toInt(), 1);
}

void ContactRecordsTest::failedStepLeavesNothingHalfWritten_data()
{
    QTest::addColumn<QString>("trigger");
    // Each text completes a "create trigger" statement and names one write that a save performs.
    QTest::newRow("the record's row") << "before insert on S_CustomHistory";
    QTest::newRow("the customer's dates") << "before update on S_CustomInfo";
    QTest::newRow("the old reminder's removal") << "before delete on Events";
    QTest::newRow("the new reminder") << "before insert on Events";
    QTest::newRow("the event number") << "before update on RecordIDS";
}

void ContactRecordsTest::failedStepLeavesNothingHalfWritten()
{
    QFETCH(QString, trigger);
    // The customer already has a record with a reminder, and another record is pending in the calendar.
    Record first;
    // Must be saved before the trigger exists, or the fault would stop the preparation as well.
    QVERIFY(
        saveRecord(newRecord(m_fixture->zhang, QStringLiteral("0000001"), F::at(2024, 9, 10), F::at(2024, 9, 17, 9)),
            true, true, &first));
    FMySch->store().checkAlarms();
    QCOMPARE(FMySch->noticeIds().size(), 1);
    // In SQLite, raise(abort) undoes only the statement that hit it and leaves the transaction
    // open. Earlier steps of the same save disappear only if save() rolls back itself, which is
    // what the snapshots test.
    QVERIFY(Db::exec(F::db(),
        QStringLiteral("create trigger fail_step %1 begin select raise(abort, '磁盘已满'); end").arg(trigger)));
    // Each save fails as a whole or is written as a whole.
    QStringList errors;
    const auto attempt = [&errors](const Record& record, bool stamp, Record* saved) {
        QString error;
        const bool ok = saveRecord(record, stamp, true, saved, &error);
        if (!ok)
            errors << error;
        return ok;
    };
    Record second;
    const Record fresh
        = newRecord(m_fixture->zhang, QStringLiteral("0000002"), F::at(2024, 9, 17), F::at(2024, 9, 25, 9));
    const QString beforeNew = snapshot();
    const bool newSaved = attempt(fresh, true, &second);
    if (!newSaved)
        QCOMPARE(snapshot(), beforeNew);
    verifyStoreMatchesTable();
    // Works on a copy, so first.id remains usable below even if the failed save returns something
    // else in moved.
    Record moved = first;
    moved.nextTime = F::at(2024, 9, 30, 9);
    const QString beforeMove = snapshot();
    const bool movedSaved = attempt(moved, false, &moved);
    if (!movedSaved)
        QCOMPARE(snapshot(), beforeMove);
    verifyStoreMatchesTable();
    // A fault need not stop both saves. The new record has no old reminder to remove, and the
    // moved one inserts no history row; but at least one must fail, or the trigger tested nothing.
    QVERIFY2(!newSaved || !movedSaved, "the fault stopped no save");
    for (const QString& error : std::as_const(errors))
        QVERIFY2(error.contains(QStringLiteral("磁盘已满")), qPrintable(error));
    // Holds whether the move succeeded or not: there is one reminder, at either the new or the old
    // time.
    QCOMPARE(F::contactEvents(first.id), 1);

    // Once the fault is gone, a retried save writes the record once.
    QVERIFY(Db::exec(F::db(), QStringLiteral("drop trigger fail_step")));
    QString error;
    // Retried only if the first attempt failed; otherwise second already holds the saved record
    // and another save would add a second one.
    if (!newSaved)
        QVERIFY2(saveRecord(fresh, true, true, &second, &error), qPrintable(error));
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory where recNo = '0000002'")).toInt(), 1);
    QCOMPARE(F::contactEvents(second.id), 1);
    QCOMPARE(F::contactEvents(first.id), 1);
    verifyStoreMatchesTable();
}

void ContactRecordsTest::deletingTakesTheReminderAlong()
{
    Record saved;
    QVERIFY(
        saveRecord(newRecord(m_fixture->zhang, QStringLiteral("0000001"), F::at(2024, 9, 10), F::at(2024, 9, 17, 9)),
            true, true, &saved));
    FMySch->store().checkAlarms();
    QCOMPARE(FMySch->noticeIds().size(), 1);
    QVERIFY(Db::exec(F::db(),
        QStringLiteral("create trigger keep before delete on S_CustomHistory begin select raise(abort, '只读'); end")));
    QString error;
    // The record's row refuses to go, so its reminder has to stay too, in the table as well as in
    // the store.
    QVERIFY(!remove(F::db(), FMySch->store(), saved.id, &error));
    QCOMPARE(F::contactEvents(saved.id), 1);
    verifyStoreMatchesTable();
    QVERIFY(Db::exec(F::db(), QStringLiteral("drop trigger keep")));
    QVERIFY(remove(F::db(), FMySch->store(), saved.id, &error));
    QCOMPARE(F::contactEvents(saved.id), 0);
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory")).toInt(), 0);
    // Its reminder left the pending list too.
    QVERIFY(FMySch->noticeIds().isEmpty());
    verifyStoreMatchesTable();
}

void ContactRecordsTest::deletingManyIsOneTransaction()
{
    // Three records with reminders, one without, a memo and a special reminder of the same customer.
    QList<int> ids;
    // One counter gives distinct values: day 10 becomes number 0000001 with a reminder at 09:10,
    // day 12 becomes 0000003 at 09:12.
    for (int day = 10; day <= 12; ++day) {
        Record saved;
        QVERIFY(saveRecord(newRecord(m_fixture->zhang, QStringLiteral("000000%1").arg(day - 9), F::at(2024, 9, day),
                               F::at(2024, 9, 17, 9, day)),
            true, true, &saved));
        ids << saved.id;
    }
    const int plain = F::addHistory(m_fixture->li, QStringLiteral("0000004"), F::at(2024, 9, 13));
    const int memo = F::addHistory(m_fixture->zhang, kRemark, F::at(2024, 9, 13));
    const int notice = F::addHistory(m_fixture->zhang, kNotice, F::at(2024, 9, 13));
    FMySch->store().checkAlarms();
    QCOMPARE(FMySch->noticeIds().size(), 3);
    // Events that do not belong to the three records are counted rather than assumed to be absent,
    // so the later comparison shows that none of them was deleted.
    const int otherEvents = F::value(QStringLiteral("select count(*) from Events")).toInt() - 3;

    // A failure on the last row leaves every record and every reminder where it was.
    QVERIFY(Db::exec(F::db(),
        QStringLiteral("create trigger keep before delete on S_CustomHistory when old.CHistoryID = %1 "
                       "begin select raise(abort, '只读'); end")
            .arg(plain)));
    const QString before = snapshot();
    QString error;
    int removed = -1;
    QVERIFY(!removeMany(F::db(), FMySch->store(), ids + QList<int> {plain}, &removed, &error));
    QVERIFY(error.contains(QStringLiteral("只读")));
    QCOMPARE(snapshot(), before);
    verifyStoreMatchesTable();
    QVERIFY(Db::exec(F::db(), QStringLiteral("drop trigger keep")));

    // Memos, special reminders, unknown keys and repeated keys are passed over.
    QVERIFY2(removeMany(
                 F::db(), FMySch->store(), ids + QList<int> {plain, memo, notice, 9999, ids.first()}, &removed, &error),
        qPrintable(error));
    // Eight keys went in and four records went out: the three with reminders and the plain one.
    // The repeated first key is counted once.
    QCOMPARE(removed, 4);
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory")).toInt(), 2);
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory where CHistoryID in (?, ?)"), {memo, notice})
                 .toInt(),
        2);
    for (int id : ids)
        QCOMPARE(F::contactEvents(id), 0);
    QCOMPARE(F::value(QStringLiteral("select count(*) from Events")).toInt(), otherEvents);
    QVERIFY(FMySch->noticeIds().isEmpty());
    verifyStoreMatchesTable();
    // Nothing of the work stays behind on the connection.
    QVERIFY(removeMany(F::db(), FMySch->store(), {}, &removed, &error));
    // The variable still held 4, so zero shows that the count is also set for an empty list, which
    // is a success and not an error.
    QCOMPARE(removed, 0);
}

void ContactRecordsTest::deletingWhatAQueryFinds()
{
    QList<int> zhangs;
    for (int i = 1; i <= 3; ++i) {
        Record saved;
        QVERIFY(saveRecord(
            newRecord(m_fixture->zhang, QStringLiteral("000000%1").arg(i), F::at(2024, 9, i), F::at(2024, 10, i, 9)),
            true, true, &saved));
        zhangs << saved.id;
    }
    Record lis;
    QVERIFY(saveRecord(newRecord(m_fixture->li, QStringLiteral("0000004"), F::at(2024, 9, 4), F::at(2024, 10, 4, 9)),
        true, true, &lis));
    int removed = 0;
    QString error;
    // The select supplies the record keys and its parameters are bound separately.
    QVERIFY2(removeFound(F::db(), FMySch->store(),
                 QStringLiteral("select CHistoryID from S_CustomHistory where CustomId = ?"), {m_fixture->zhang},
                 &removed, &error),
        qPrintable(error));
    QCOMPARE(removed, 3);
    for (int id : zhangs)
        QCOMPARE(F::contactEvents(id), 0);
    QCOMPARE(F::contactEvents(lis.id), 1);
    // Four records were saved and three removed, so the single row left must be li's.
    QCOMPARE(F::value(QStringLiteral("select CHistoryID from S_CustomHistory")).toInt(), lis.id);
    verifyStoreMatchesTable();
    // A select that fails changes nothing.
    QVERIFY(
        !removeFound(F::db(), FMySch->store(), QStringLiteral("select nothing from nowhere"), {}, &removed, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(F::contactEvents(lis.id), 1);
    verifyStoreMatchesTable();
}

void ContactRecordsTest::eachRecordOwnsOneReminder()
{
    // Adds, changes, cleared times and deletes in a fixed pseudo-random order.
    QList<Record> records;
    quint32 seed = 7;
    const auto next = [&seed](int n) {
        // Unsigned arithmetic wraps by definition, and the upper half is used because the low bits
        // of such a generator repeat quickly. From seed 7 the first call stores 3429651764, whose
        // upper half is 52332; next(3) then gives 0, so the first record has no next contact.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    for (int step = 0; step < 60; ++step) {
        // With no records the step must add one: the other operations pick from the list, and
        // next(0) would divide by zero.
        const int op = records.isEmpty() ? 0 : next(4);
        // Hours run from 8 to 15 in quarter-hour steps, so midnight, which would make an all-day
        // reminder, does not occur.
        const QDateTime time = next(3) == 0 ? QDateTime() : F::at(2024, 9, 18 + next(20), 8 + next(8), next(4) * 15);
        if (op == 0) {
            QString recNo;
            QVERIFY(nextRecNo(F::db(), &recNo));
            Record saved;
            QVERIFY(saveRecord(newRecord(next(2) ? m_fixture->zhang : m_fixture->li, recNo, F::at(2024, 9, 17), time),
                true, true, &saved));
            records << saved;
        } else if (op == 1 || op == 2) {
            Record& r = records[next(int(records.size()))];
            // Operation 2 clears the time in every case; operation 1 sets the drawn time, which
            // may be empty as well.
            r.nextTime = op == 1 ? time : QDateTime();
            QVERIFY(saveRecord(r, false, true, &r));
        } else {
            const int i = next(int(records.size()));
            QVERIFY(remove(F::db(), FMySch->store(), records[i].id));
            records.removeAt(i);
        }
    }
    // Each record with a next contact has exactly one reminder at that time; no reminder without its record.
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory h where nextTime is not null and "
                                     "(select count(*) from Events e where e.UserField0 = '1' and "
                                     "e.UserField1 = cast(h.CHistoryID as text) and e.StartTime = h.nextTime) <> 1"))
                 .toInt(),
        0);
    // The reverse case: a record without a next contact must not keep an old reminder.
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory h where nextTime is null and exists "
                                     "(select 1 from Events e where e.UserField0 = '1' and "
                                     "e.UserField1 = cast(h.CHistoryID as text))"))
                 .toInt(),
        0);
    QCOMPARE(
        F::value(QStringLiteral("select count(*) from Events e where UserField0 = '1' and not exists "
                                "(select 1 from S_CustomHistory h where cast(h.CHistoryID as text) = e.UserField1)"))
            .toInt(),
        0);
    // Numbers are unique and rise.
    QCOMPARE(F::value(QStringLiteral("select count(*) - count(distinct recNo) from S_CustomHistory")).toInt(), 0);
    verifyStoreMatchesTable();
}

void ContactRecordsTest::workingHour_data()
{
    QTest::addColumn<QDateTime>("typed");
    QTest::addColumn<QDateTime>("stored");
    // Any time within the first minute of the day counts as no hour given and becomes 09:00.
    // Seconds are ignored, so 00:00:30 moves too, while 00:01 is kept as typed.
    QTest::newRow("midnight") << F::at(2024, 5, 6) << F::at(2024, 5, 6, 9);
    QTest::newRow("thirty seconds past midnight") << F::at(2024, 5, 6, 0, 0, 30) << F::at(2024, 5, 6, 9);
    QTest::newRow("a minute past midnight") << F::at(2024, 5, 6, 0, 1) << F::at(2024, 5, 6, 0, 1);
    QTest::newRow("half past nine") << F::at(2024, 5, 6, 9, 30) << F::at(2024, 5, 6, 9, 30);
    // An invalid time stays invalid and must not turn into nine o'clock on some day.
    QTest::newRow("none") << QDateTime() << QDateTime();
}

void ContactRecordsTest::workingHour()
{
    QFETCH(QDateTime, typed);
    QFETCH(QDateTime, stored);
    QCOMPARE(withWorkingHour(typed), stored);
}

// The Q_OBJECT class is defined in a source file rather than a header, so the moc output has to be
// included below, after the class.
ORVANE_TEST_CLASS(ContactRecordsTest)

#include "tst_contactrecords.moc"
