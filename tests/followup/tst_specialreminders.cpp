/*
 * Exercises the saving, scheduling and deleting of customer reminders against a fixture database,
 * together with the calendar event a reminder owns. A reminder is built in memory, turned into a
 * plan or saved for a given "today", and then the Events table is read back with SQL instead of
 * trusting the returned record. Reminder and event are linked by the reminder's id, stored as text
 * in UserField1, with UserField0 telling the kinds apart. Failure cases compare text dumps of the
 * tables taken before and after, and the in-memory calendar store is checked against the table as
 * well.
 */
#include "followup/MySch.h"
#include "followup/logic/Reminders.h"
#include "followup/logic/SpecialReminders.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "tests/followup/FollowupFixture.h"
#include "tests/support/TestMain.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace SpecialReminders;
using F = FollowupFixture;

namespace {
// Dumps a whole table as text, one line per row, so two states can be compared with a plain string
// comparison. The order column has to be unique, otherwise equal contents could come out in a
// different sequence. NULL and an empty string both print as nothing.
QString tableText(const QString& table, const QString& order)
{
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

// Covers the three tables a save may touch. RecordIDS is included so that an event number used up
// by a failed save shows as a difference even when no event row remains.
QString snapshot()
{
    return tableText(QStringLiteral("S_CustomHistory"), QStringLiteral("CHistoryID")) + QLatin1Char('#')
        + tableText(QStringLiteral("Events"), QStringLiteral("RecordID")) + QLatin1Char('#')
        + tableText(QStringLiteral("RecordIDS"), QStringLiteral("EventID"));
}

// The store holds nothing the table does not: every event it has is there, as it has it.
void verifyStoreMatchesTable()
{
    // Walks from the store to the table, so an event left in memory after a rollback is caught
    // here. A failed check returns from this helper and marks the test as failed, but the calling
    // test function carries on.
    CalendarStore& store = FMySch->store();
    for (const CalendarEvent& e : store.events()) {
        // An empty result stands for a missing row, which is why it is checked before the two
        // start times are compared as text.
        const QString start
            = F::value(QStringLiteral("select StartTime from Events where RecordID = ?"), {e.RecordID}).toString();
        QVERIFY2(!start.isEmpty(), qPrintable(QStringLiteral("event %1 is gone from the table").arg(e.RecordID)));
        QCOMPARE(DbDates::text(e.StartTime), start);
    }
}

// With no matching event the defaults stay: count 0 and empty strings. With several, the fields
// hold the last row read, so tests check count before they rely on the rest.
struct EventRow
{
    int count = 0;
    QString kind;
    QString start;
    QString end;
    QString lunar;
    QString description;
    // The amount of advance notice. It means nothing without advanceType, which gives its unit: 2
    // with Days is two days, 15 with Minutes a quarter of an hour.
    int advance = 0;
    int advanceType = 0;
    int repeat = 0;
};

// The events of kinds "4" and "5" of a reminder.
EventRow eventsOf(int historyId)
{
    EventRow row;
    // The kind filter is needed because UserField1 is not unique to reminders: customer events of
    // kinds 2 and 3 use the same column for the customer's number.
    QSqlQuery q = Db::query(F::db(),
        QStringLiteral("select UserField0, StartTime, EndTime, UserField4, Description, AlarmAdvance, "
                       "AlarmAdvanceType, RepeatCode from Events where UserField0 in ('4','5') and UserField1 = ?"),
        {QString::number(historyId)});
    while (q.next()) {
        ++row.count;
        row.kind = q.value(0).toString();
        row.start = q.value(1).toString();
        row.end = q.value(2).toString();
        row.lunar = q.value(3).toString();
        row.description = q.value(4).toString();
        row.advance = q.value(5).toInt();
        row.advanceType = q.value(6).toInt();
        row.repeat = q.value(7).toInt();
    }
    return row;
}

// Builds an unsaved notice due at midnight of the date. howDo carries the days of notice as free
// text, so tests can pass values that are no number.
Record reminder(int customId, const QString& type, const QDate& date, const QString& howDo = {},
    const QString& subject = QStringLiteral("结婚纪念日"))
{
    Record r = newRecord(customId, QStringLiteral("notice"));
    r.whoDo = type;
    r.nextTime = QDateTime(date, QTime(0, 0));
    r.howDo = howDo;
    r.recSubject = subject;
    r.recContent = QStringLiteral("买花");
    return r;
}
} // namespace

// Qt Test runs init and cleanup around each test function and each data row, so no row sees
// reminders or triggers left by an earlier one.
class SpecialRemindersTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_fixture = std::make_unique<FollowupFixture>(); }
    void cleanup()
    {
        // Problems found while releasing the fixture come back as text and fail the test that has
        // just run.
        const QString problems = FollowupFixture::release(m_fixture);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
    void scheduleOfAReminder_data();
    void scheduleOfAReminder();
    void savedReminderOwnsOneEventOfItsType();
    void newRemindersGetTheirOwnKeys();
    void customerWithTheSameNumberKeepsHisEvents();
    void failedStepLeavesNothingHalfWritten_data();
    void failedStepLeavesNothingHalfWritten();
    void reminderWithoutAnEventIsNotWritten();
    void deletingTakesTheEventAlong();
    void memoHasNoEvent();

private:
    std::unique_ptr<FollowupFixture> m_fixture;
};

// Each row gives a reminder and a "today", then the expected plan. Yearly kinds become "5" and
// start at 00:01 on the next matching day; one-time reminders become "4" and start at midnight of
// their own date.
void SpecialRemindersTest::scheduleOfAReminder_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("howDo");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("lunar");
    QTest::addColumn<int>("lead");
    const QDate day(2024, 9, 17);
    // 2023 has no 29 February, so the day falls back to the 28th. The stored date stays the 29th,
    // which is why the leap year row below gets the 29th again.
    QTest::newRow("29 February in a common year") << kSolarYearly << QDate(2020, 2, 29) << "2" << QDate(2023, 1, 10)
                                                  << true << "5" << F::at(2023, 2, 28, 0, 1) << "" << 2;
    // On 1 March 2024 this year's 29 February has passed, so the search moves to 2025 and the
    // fallback to the 28th applies there.
    QTest::newRow("29 February after it, leap year") << kSolarYearly << QDate(2020, 2, 29) << "" << QDate(2024, 3, 1)
                                                     << true << "5" << F::at(2025, 2, 28, 0, 1) << "" << 0;
    QTest::newRow("29 February before it, leap year") << kSolarYearly << QDate(2020, 2, 29) << "" << QDate(2024, 2, 1)
                                                      << true << "5" << F::at(2024, 2, 29, 0, 1) << "" << 0;
    // A day equal to today still counts as this year's. 31 is also the largest notice accepted; 45
    // further down is rejected.
    QTest::newRow("month and day of today")
        << kSolarYearly << QDate(1990, 9, 17) << "31" << day << true << "5" << F::at(2024, 9, 17, 0, 1) << "" << 31;
    // One day earlier than the row above is enough to push the event to 2025.
    QTest::newRow("passed this year") << kSolarYearly << QDate(1990, 9, 16) << "" << day << true << "5"
                                      << F::at(2025, 9, 16, 0, 1) << "" << 0;
    // 17 September 2024 is day 15 of lunar month 8. That day has passed by 1 October, and the next
    // 8-15 falls on 6 October 2025. The lunar text keeps the year of the original date, not of the
    // event.
    QTest::newRow("lunar 八月十五 after it") << kLunarYearly << QDate(2024, 9, 17) << "1" << QDate(2024, 10, 1) << true
                                             << "5" << F::at(2025, 10, 6, 0, 1) << "2024-8-15" << 1;
    QTest::newRow("lunar on the day") << kLunarYearly << QDate(2024, 9, 17) << "" << QDate(2025, 10, 6) << true << "5"
                                      << F::at(2025, 10, 6, 0, 1) << "2024-8-15" << 0;
    // 9 February 2024 is day 30 of lunar month 12 of 2023. The twelfth month of lunar 2024 has 29
    // days, so the event moves to its last day, 28 January 2025, rather than into the new year.
    QTest::newRow("lunar day 30 the month lacks") << kLunarYearly << QDate(2024, 2, 9) << "" << QDate(2024, 3, 1)
                                                  << true << "5" << F::at(2025, 1, 28, 0, 1) << "2023-12-30" << 0;
    QTest::newRow("once honours its days of notice")
        << kOnce << QDate(2024, 12, 25) << "3" << day << true << "4" << F::at(2024, 12, 25) << "" << 3;
    // A one-time reminder is not rolled forward: a date before today is kept as it is and still
    // gets a plan.
    QTest::newRow("once in the past") << kOnce << QDate(2024, 1, 2) << "" << day << true << "4" << F::at(2024, 1, 2)
                                      << "" << 0;
    QTest::newRow("days of notice that are no number")
        << kSolarYearly << QDate(2000, 12, 1) << "三天" << day << true << "5" << F::at(2024, 12, 1, 0, 1) << "" << 0;
    // Out of range notice becomes 0; it is not cut down to 31.
    QTest::newRow("days of notice over 31")
        << kOnce << QDate(2024, 12, 1) << "45" << day << true << "4" << F::at(2024, 12, 1) << "" << 0;
    // The refused rows leave the remaining columns empty, since the test stops after checking that
    // an error text was given.
    QTest::newRow("lunar from a day without a lunar date")
        << kLunarYearly << QDate(1900, 1, 15) << "" << day << false << "" << QDateTime() << "" << 0;
    QTest::newRow("lunar with no day left in the table")
        << kLunarYearly << QDate(2024, 2, 10) << "" << QDate(2100, 3, 1) << false << "" << QDateTime() << "" << 0;
    QTest::newRow("no type") << QString() << QDate(2024, 12, 1) << "" << day << false << "" << QDateTime() << "" << 0;
    QTest::newRow("no date") << kOnce << QDate() << "" << day << false << "" << QDateTime() << "" << 0;
}

// Checks the plan by itself first, then saves the same record and checks that the event row
// agrees. The clock is fixed to the row's "today" before saving, so code reading the clock and
// code taking the date as an argument see the same day.
void SpecialRemindersTest::scheduleOfAReminder()
{
    QFETCH(QString, type);
    QFETCH(QDate, date);
    QFETCH(QString, howDo);
    QFETCH(QDate, today);
    QFETCH(bool, ok);
    QFETCH(QString, kind);
    QFETCH(QDateTime, start);
    QFETCH(QString, lunar);
    QFETCH(int, lead);
    Record r = reminder(m_fixture->zhang, type, date, howDo);
    if (!date.isValid())
        r.nextTime = QDateTime();
    Schedule plan;
    QString error;
    QCOMPARE(schedule(r, today, &plan, &error), ok);
    // A refused plan needs a message, and nothing is saved for it in this test.
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(plan.kind, kind);
    QCOMPARE(plan.start, start);
    // Both kinds end at 00:30. A one-time event starts at 00:00 and lasts 1800 seconds, while a
    // yearly one starts at 00:01 and so lasts 29 minutes.
    QCOMPARE(plan.end, kind == QLatin1String("4") ? start.addSecs(1800) : QDateTime(start.date(), QTime(0, 30)));
    QCOMPARE(plan.lunarDate, lunar);
    QCOMPARE(plan.lead, lead);

    // Saved on that day, the event is exactly that.
    Clock::setFixed(QDateTime(today, QTime(10, 0)));
    Record saved;
    QVERIFY2(saveNotice(F::db(), FMySch->store(), r, QStringLiteral("张三"), today, &saved, &error), qPrintable(error));
    const EventRow row = eventsOf(saved.id);
    QCOMPARE(row.count, 1);
    QCOMPARE(row.kind, kind);
    QCOMPARE(row.start, DbDates::text(start));
    QCOMPARE(row.lunar, lunar);
    // No days of notice does not mean no advance alarm: lead 0 is stored as 15 minutes, while lead
    // 2 is stored as 2 days.
    QCOMPARE(row.advance, lead == 0 ? 15 : lead);
    QCOMPARE(row.advanceType, lead == 0 ? int(CalendarEvent::Minutes) : int(CalendarEvent::Days));
    QCOMPARE(row.repeat, kind == QLatin1String("5") ? 6 : 0);
    // The suffix is the one visible difference between solar and lunar events in the description,
    // as both are stored under kind "5".
    const QString suffix = type == kSolarYearly ? QStringLiteral("[每年公历提醒]")
        : type == kLunarYearly                  ? QStringLiteral("[每年农历提醒]")
                                                : QString();
    QCOMPARE(row.description, QStringLiteral("张三：结婚纪念日") + suffix);
}

// Switches one reminder through the types and expects the old event to be replaced, not joined by
// a second one.
void SpecialRemindersTest::savedReminderOwnsOneEventOfItsType()
{
    QString error;
    Record saved;
    QVERIFY(saveNotice(F::db(), FMySch->store(), reminder(m_fixture->zhang, kOnce, QDate(2024, 12, 1)),
        QStringLiteral("张三"), QDate(2024, 9, 17), &saved, &error));
    QCOMPARE(eventsOf(saved.id).kind, QStringLiteral("4"));
    // The kinds run 4, 5, 5, 4. The middle step keeps the kind while the type changes, so the
    // count is what reveals a leftover event there.
    for (const QString& type : {kSolarYearly, kLunarYearly, kOnce}) {
        // Starting from the last saved record keeps its id, which makes the save a change of the
        // same row. The count of notice rows after the loop confirms that.
        Record changed = saved;
        changed.whoDo = type;
        QVERIFY2(
            saveNotice(F::db(), FMySch->store(), changed, QStringLiteral("张三"), QDate(2024, 9, 17), &saved, &error),
            qPrintable(error));
        const EventRow row = eventsOf(saved.id);
        QCOMPARE(row.count, 1);
        QCOMPARE(row.kind, type == kOnce ? QStringLiteral("4") : QStringLiteral("5"));
    }
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory where recNo = 'notice'")).toInt(), 1);
    QCOMPARE(F::value(QStringLiteral("select whoDo from S_CustomHistory where CHistoryID = ?"), {saved.id}).toString(),
        kOnce);
    verifyStoreMatchesTable();
}

// The id links a reminder to its event, so a repeated or zero id would let one reminder replace
// another's event.
void SpecialRemindersTest::newRemindersGetTheirOwnKeys()
{
    QString error;
    Record first;
    Record second;
    QVERIFY(saveNotice(F::db(), FMySch->store(), reminder(m_fixture->zhang, kOnce, QDate(2024, 12, 1)),
        QStringLiteral("张三"), QDate(2024, 9, 17), &first, &error));
    QVERIFY(saveNotice(F::db(), FMySch->store(), reminder(m_fixture->zhang, kSolarYearly, QDate(2001, 5, 1)),
        QStringLiteral("张三"), QDate(2024, 9, 17), &second, &error));
    QVERIFY(first.id > 0);
    QVERIFY(second.id > 0);
    QVERIFY(first.id != second.id);
    QCOMPARE(F::value(QStringLiteral("select max(CHistoryID) from S_CustomHistory")).toInt(), second.id);
    // The second save took nothing of the first.
    QCOMPARE(eventsOf(first.id).count, 1);
    QCOMPARE(eventsOf(second.id).count, 1);
}

// Reminder ids and customer numbers are counted separately and may coincide. Replacing or deleting
// a reminder's event must therefore match on kind as well as on the number.
void SpecialRemindersTest::customerWithTheSameNumberKeepsHisEvents()
{
    QString error;
    Record saved;
    QVERIFY(saveNotice(F::db(), FMySch->store(), reminder(m_fixture->zhang, kOnce, QDate(2024, 12, 1)),
        QStringLiteral("张三"), QDate(2024, 9, 17), &saved, &error));
    const QString key = QString::number(saved.id);
    // A customer whose number is the reminder's has a birthday and a service end.
    QVERIFY(FMySch->DoMyEvent(Reminders::Kind::Birthday, key, QStringLiteral("王五：生日提醒"), QString(), QString(),
        F::at(2024, 10, 1, 0, 1), F::at(2024, 10, 1, 0, 30), true, 0, &error));
    QVERIFY(FMySch->DoMyEvent(Reminders::Kind::ServiceEnd, key, QStringLiteral("王五：服务到期"), QString(), QString(),
        F::at(2025, 1, 1, 0, 1), F::at(2025, 1, 1, 0, 30), true, 0, &error));
    // Going from once to yearly forces the removal of a kind "4" event, and removeNotice then
    // takes the kind "5" one. Both deletions run while the customer's events share the key.
    Record changed = saved;
    changed.whoDo = kSolarYearly;
    QVERIFY(saveNotice(F::db(), FMySch->store(), changed, QStringLiteral("张三"), QDate(2024, 9, 17), &saved, &error));
    QVERIFY(removeNotice(F::db(), FMySch->store(), saved.id, &error));
    QCOMPARE(eventsOf(saved.id).count, 0);
    QCOMPARE(
        F::value(QStringLiteral("select count(*) from Events where UserField1 = ? and UserField0 in ('2','3')"), {key})
            .toInt(),
        2);
}

// Each row names a statement that will be made to fail, so the save breaks off at a different
// step.
void SpecialRemindersTest::failedStepLeavesNothingHalfWritten_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("the row") << "before insert on S_CustomHistory";
    QTest::newRow("the row's change") << "before update on S_CustomHistory";
    QTest::newRow("the old event's removal") << "before delete on Events";
    QTest::newRow("the new event") << "before insert on Events";
    QTest::newRow("the event number") << "before update on RecordIDS";
}

// Shows that a save is one transaction across the reminder row, its event and the event number,
// and that the in-memory store follows the rollback.
void SpecialRemindersTest::failedStepLeavesNothingHalfWritten()
{
    QFETCH(QString, trigger);
    QString error;
    Record stored;
    QVERIFY(saveNotice(F::db(), FMySch->store(), reminder(m_fixture->zhang, kSolarYearly, QDate(2001, 9, 17)),
        QStringLiteral("张三"), QDate(2024, 9, 17), &stored, &error));
    // The trigger is created after the first save so that a complete reminder exists to be
    // changed. In SQLite, raise(abort) undoes the failing statement but leaves the transaction
    // open, so earlier steps vanish only if the save rolls back.
    QVERIFY(Db::exec(F::db(),
        QStringLiteral("create trigger fail_step %1 begin select raise(abort, '磁盘已满'); end").arg(trigger)));
    // A trigger need not hit both saves: one on inserts into S_CustomHistory does not stop an
    // update of a stored row. The test therefore asks for at least one failure instead of two.
    int failures = 0;
    // A new reminder and a change of the stored one: each is written whole or not at all.
    const Record fresh = reminder(m_fixture->li, kOnce, QDate(2024, 11, 11));
    QString before = snapshot();
    Record second;
    const bool newSaved
        = saveNotice(F::db(), FMySch->store(), fresh, QStringLiteral("李四"), QDate(2024, 9, 17), &second, &error);
    if (!newSaved) {
        ++failures;
        QVERIFY2(error.contains(QStringLiteral("磁盘已满")), qPrintable(error));
        QCOMPARE(snapshot(), before);
    }
    verifyStoreMatchesTable();
    Record changed = stored;
    changed.whoDo = kOnce;
    changed.nextTime = F::at(2024, 10, 2);
    // Taken anew because the first save may have succeeded and changed the tables.
    before = snapshot();
    if (!saveNotice(F::db(), FMySch->store(), changed, QStringLiteral("张三"), QDate(2024, 9, 17), &changed, &error)) {
        ++failures;
        QCOMPARE(snapshot(), before);
        // The stored reminder was yearly, so finding kind "5" shows that its old event survived
        // the failed switch to once.
        QCOMPARE(eventsOf(stored.id).kind, QStringLiteral("5"));
    }
    verifyStoreMatchesTable();
    QVERIFY(failures > 0);

    // Saved again once the fault is gone, the new reminder is written once.
    QVERIFY(Db::exec(F::db(), QStringLiteral("drop trigger fail_step")));
    // Repeated only if the first attempt failed; otherwise a second record without an id would add
    // another row and break the count below.
    if (!newSaved)
        QVERIFY2(
            saveNotice(F::db(), FMySch->store(), fresh, QStringLiteral("李四"), QDate(2024, 9, 17), &second, &error),
            qPrintable(error));
    QCOMPARE(
        F::value(QStringLiteral("select count(*) from S_CustomHistory where CustomId = ?"), {m_fixture->li}).toInt(),
        1);
    QCOMPARE(eventsOf(second.id).count, 1);
    QCOMPARE(eventsOf(stored.id).count, 1);
    verifyStoreMatchesTable();
}

// The lunar table has no entry for this date, so there is no event to plan. The save must stop
// before writing the row or using up an event number.
void SpecialRemindersTest::reminderWithoutAnEventIsNotWritten()
{
    const QString before = snapshot();
    QString error;
    QVERIFY(!saveNotice(F::db(), FMySch->store(), reminder(m_fixture->zhang, kLunarYearly, QDate(1900, 1, 2)),
        QStringLiteral("张三"), QDate(2024, 9, 17), nullptr, &error));
    // The message names the offending date without leading zeros.
    QVERIFY(error.contains(QStringLiteral("1900-1-2")));
    QCOMPARE(snapshot(), before);
}

void SpecialRemindersTest::deletingTakesTheEventAlong()
{
    QString error;
    Record a;
    Record b;
    QVERIFY(saveNotice(F::db(), FMySch->store(), reminder(m_fixture->zhang, kSolarYearly, QDate(2001, 9, 17)),
        QStringLiteral("张三"), QDate(2024, 9, 17), &a, &error));
    QVERIFY(saveNotice(F::db(), FMySch->store(), reminder(m_fixture->zhang, kOnce, QDate(2024, 9, 18)),
        QStringLiteral("张三"), QDate(2024, 9, 17), &b, &error));
    // The yearly one is due today: it is pending, and leaves the pending list with its event.
    FMySch->store().checkAlarms();
    // Makes sure something is pending, since the loop over the pending ids further down would pass
    // on an empty list without testing anything.
    QVERIFY(FMySch->noticeIds().size() >= 1);
    QVERIFY(removeNotice(F::db(), FMySch->store(), a.id, &error));
    QCOMPARE(eventsOf(a.id).count, 0);
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory where CHistoryID = ?"), {a.id}).toInt(), 0);
    QCOMPARE(eventsOf(b.id).count, 1);
    // Ids still pending after the removal must point to existing events; a leftover id of the
    // deleted event would count 0 here.
    for (const QString& id : FMySch->noticeIds())
        QVERIFY(F::value(QStringLiteral("select count(*) from Events where RecordID = ?"), {id.toInt()}).toInt() == 1);
    verifyStoreMatchesTable();
    // A failing delete keeps both the row and its event.
    QVERIFY(Db::exec(F::db(),
        QStringLiteral(
            "create trigger fail_step before delete on S_CustomHistory begin select raise(abort, '磁盘已满'); end")));
    // The trigger blocks the reminder row, so whichever of the two deletions runs first, the event
    // has to be there again afterwards.
    QVERIFY(!removeNotice(F::db(), FMySch->store(), b.id, &error));
    QCOMPARE(eventsOf(b.id).count, 1);
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_CustomHistory where CHistoryID = ?"), {b.id}).toInt(), 1);
    verifyStoreMatchesTable();
}

// Remarks share the table and the record type with notices, but their save and remove calls take
// no calendar store. Events is compared as a whole, so an added, changed or lost event would show.
void SpecialRemindersTest::memoHasNoEvent()
{
    const QString events = tableText(QStringLiteral("Events"), QStringLiteral("RecordID"));
    Record memo = newRecord(m_fixture->zhang, QStringLiteral("remark"));
    Record saved;
    QString error;
    QVERIFY2(saveRemark(F::db(), memo, &saved, &error), qPrintable(error));
    QVERIFY(saved.id > 0);
    // Takes over the id given by the first save, so the second call changes that remark.
    memo = saved;
    memo.recSubject = QStringLiteral("报价单");
    memo.nextContent = QStringLiteral("/tmp/报价单.xlsx");
    QVERIFY(saveRemark(F::db(), memo, &saved, &error));
    Record loaded;
    QVERIFY(load(F::db(), saved.id, &loaded));
    // Compares the stored record with the one the save returned, so a field that is returned but
    // not written is noticed.
    QCOMPARE(loaded, saved);
    QCOMPARE(loaded.recNo, QStringLiteral("remark"));
    QCOMPARE(tableText(QStringLiteral("Events"), QStringLiteral("RecordID")), events);
    QVERIFY(removeRemark(F::db(), saved.id, &error));
    QVERIFY(!load(F::db(), saved.id, &loaded));
}

// The Q_OBJECT class is defined in a source file, so its moc output has to be included below,
// after the class definition. Without it the meta-object code would be missing at link time.
ORVANE_TEST_CLASS(SpecialRemindersTest)

#include "tst_specialreminders.moc"
