/*
 * Tests the follow-up calendar from the rows of the Events table up to what the day, week and
 * month views show and the dialogs save. Each test function or data row runs on a new
 * FollowupFixture, which init makes and cleanup releases. Tests put events in with insertEvent, or
 * through the main window FMySch when the reminder path itself matters, then turn to a page and
 * date and compare shown items with the table. Rows written straight into the table are unknown to
 * the reminder store until it loads again. Expected messages and handlers for modal dialogs are
 * set up before the action that raises them, since that action does not return until they are
 * dealt with.
 */
#include "core/logic/UnitDM.h"
#include "followup/CalendarViews.h"
#include "followup/EditSNotice.h"
#include "followup/EventEditDlg.h"
#include "followup/MySch.h"
#include "followup/YueCalendar.h"
#include "followup/logic/CalendarOccurrences.h"
#include "followup/logic/Reminders.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "tests/followup/FollowupFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestZone.h"
#include "tests/support/Typing.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolButton>
#include <QtTest>

#include <array>
#include <sqlite3.h>

using F = FollowupFixture;

namespace {
// Reads text in the form the database stores. A date alone is accepted too and serves as its
// midnight, as in the range ends below.
QDateTime at(const char* text)
{
    return DbDates::parse(QString::fromLatin1(text));
}

// The parts of an event that the tests vary. Braced lists fill it by position, in the order start,
// end, code, rangeEnd, interval, lunar, kind, key, allDay, so a new field belongs at the end with
// a default or the existing lists change their meaning.
struct EventFields
{
    EventFields(QDateTime start, QDateTime end = {}, int code = 0, QDateTime rangeEnd = {}, int interval = 0,
        QString lunar = {}, QString kind = {}, QString key = {}, bool allDay = false)
        : start(std::move(start))
        , end(std::move(end))
        , code(code)
        , rangeEnd(std::move(rangeEnd))
        , interval(interval)
        , lunar(std::move(lunar))
        , kind(std::move(kind))
        , key(std::move(key))
        , allDay(allDay)
    { }
    QDateTime start;
    QDateTime end;
    int code = 0;
    QDateTime rangeEnd;
    int interval = 0;
    QString lunar;
    QString kind;
    QString key;
    bool allDay = false;
};

// Builds the event in memory, and insertEvent writes the same values to the table. Sharing this
// one function is what lets a test compare expand on the object with read on the row.
CalendarEvent eventOf(const EventFields& s, int id = 1)
{
    CalendarEvent e;
    e.RecordID = id;
    e.StartTime = s.start;
    // An end left out means half an hour after the start. An end equal to the start is valid and
    // is kept, which gives an event of no length.
    e.EndTime = s.end.isValid() ? s.end : s.start.addSecs(1800);
    e.RepeatCode = s.code;
    // A repeat without a range end runs to the end of 2054, far beyond the dates tested. A one-off
    // event carries the zero date instead, the mark for no date at all.
    e.RepeatRangeEnd = s.rangeEnd.isValid() ? s.rangeEnd : (s.code ? at("2054-12-30") : calendarZeroDate());
    e.CustInterval = s.interval;
    e.UserField[std::size_t(Reminders::kUserFieldLunarDate)] = s.lunar;
    e.UserField[std::size_t(Reminders::kUserFieldKind)] = s.kind;
    e.UserField[std::size_t(Reminders::kUserFieldKey)] = s.key;
    e.AllDayEvent = s.allDay;
    e.Description = QStringLiteral("事件%1").arg(id);
    e.ResourceID = 1;
    e.AlarmSet = true;
    return e;
}

// An event written straight into the table; answers its number.
int insertEvent(const EventFields& s, const QString& description = {})
{
    // The counter starts at 1001 and runs on through all tests of the process, so numbers rise in
    // the order of insertion and do not repeat. Tests that sort or compare by RecordID rely on
    // this. The counter in RecordIDS is left alone.
    static int next = 1000;
    const int id = ++next;
    CalendarEvent e = eventOf(s, id);
    // Without a description the text from eventOf stays, which holds the event's number.
    if (!description.isEmpty())
        e.Description = description;
    QString error;
    // The row has its alarm set 15 ahead and no snooze, so an inserted event can come due once the
    // store has loaded it. Of the user fields only 0, 1 and 4 are written; a test that needs
    // another one must extend both the column list and the values, in the same order.
    const bool ok = Db::exec(F::db(),
        QStringLiteral(
            "insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, Category, "
            "AllDayEvent, AlarmSet, AlarmAdvance, AlarmAdvanceType, SnoozeTime, RepeatCode, RepeatRangeEnd, "
            "CustomInterval, UserField0, UserField1, UserField4) values (?,?,?,1,?,0,?,1,15,0,?,?,?,?,?,?,?)"),
        {id, DbDates::bind(e.StartTime), DbDates::bind(e.EndTime), e.Description, e.AllDayEvent ? 1 : 0,
            DbDates::bind(calendarZeroDate()), e.RepeatCode, DbDates::bind(e.RepeatRangeEnd), e.CustInterval,
            e.UserField[0], e.UserField[1], e.UserField[4]},
        &error);
    // The function returns a number, so QVERIFY, which leaves with a plain return, cannot be used
    // here. A failed insert ends the whole run rather than letting a test go on without its event.
    if (!ok)
        qFatal("insertEvent: %s", qPrintable(error));
    return id;
}

// Reduces occurrences to their starts, to the minute, so that a failed comparison prints readable
// dates. Ends and record numbers are not compared through it.
QStringList starts(const QList<Occurrence>& list)
{
    QStringList out;
    for (const Occurrence& o : list)
        out << o.start.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return out;
}

// Gives the whole table as text, one row a line with cells parted by a bar, for comparing before
// and after. Sorting by the first column keeps the order steady between calls. Callers that split
// the text again need cells without line breaks.
QString tableText(const QString& table)
{
    QSqlQuery q = Db::query(F::db(), QStringLiteral("select * from %1 order by 1").arg(table));
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}
} // namespace

// The window FMySch is shared by the test functions, so tests that show it hide it again at their
// end. Only the fixture is held as state between init and cleanup.
class CalendarViewsTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_fixture = std::make_unique<FollowupFixture>(); }
    // A problem reported at release fails the test that has just run, even when its own checks all
    // passed.
    void cleanup()
    {
        const QString problems = FollowupFixture::release(m_fixture);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
    void repeatsFollowTheAlarmRules_data();
    void repeatsFollowTheAlarmRules();
    void readFindsWhatTheEventsHold_data();
    void readFindsWhatTheEventsHold();
    void browsingLeavesTheRemindersOnToday();
    void arrangements();
    void closeBoxKeepsArrangementAndDate();
    void theTwoMonthCalendarsMoveTogether();
    void monthViewMarksBusyDaysAndOverflow();
    void weekViewCaptionsFitTheirColumns();
    void yearlyEventsOfOtherDaysAreNotRead();
    void dayViewPlacesEvents();
    void dayViewTellsOfTheAllDayEventsBeyondItsBand();
    void dayViewGoesByTheClockOnDaysTheClocksJumped_data();
    void dayViewGoesByTheClockOnDaysTheClocksJumped();
    void ownEventOpensTheDialog();
    void reminderOpensItsRecord();
    void newAndDeletedOwnEvents();
    void pendingReminderOfARecordChangesOnlyItsAlarm();

private:
    std::unique_ptr<FollowupFixture> m_fixture;
};

// Each row gives one event, a range of days with both ends included, and the starts expected in
// it. A missing range end is passed as an invalid date, which eventOf turns into the end of 2054
// for repeats.
void CalendarViewsTest::repeatsFollowTheAlarmRules_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("lunar");
    QTest::addColumn<QDateTime>("rangeEnd");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("expected");
    const QDateTime none;
    // The range end is midnight of 3 October, yet the 09:00 occurrence of that day is expected:
    // the last day counts as a whole.
    QTest::newRow("1 every day, to its range end")
        << 1 << at("2024-09-28 09:00:00") << 0 << "" << at("2024-10-03") << QDate(2024, 9, 30) << QDate(2024, 10, 31)
        << QStringList {"2024-09-30 09:00", "2024-10-01 09:00", "2024-10-02 09:00", "2024-10-03 09:00"};
    QTest::newRow("1 every day, begun years ago")
        << 1 << at("2019-03-04 18:30:00") << 0 << "" << none << QDate(2024, 10, 1) << QDate(2024, 10, 3)
        << QStringList {"2024-10-01 18:30", "2024-10-02 18:30", "2024-10-03 18:30"};
    QTest::newRow("2 every week") << 2 << at("2024-09-03 14:05:00") << 0 << "" << none << QDate(2024, 10, 1)
                                  << QDate(2024, 10, 31)
                                  << QStringList {"2024-10-01 14:05", "2024-10-08 14:05", "2024-10-15 14:05",
                                         "2024-10-22 14:05", "2024-10-29 14:05"};
    QTest::newRow("3 fifth Friday, the months that have one")
        << 3 << at("2024-05-31 08:00:00") << 0 << "" << none << QDate(2024, 6, 1) << QDate(2024, 12, 31)
        << QStringList {"2024-08-30 08:00", "2024-11-29 08:00", "2024-12-27 08:00"};
    QTest::newRow("3 a Sunday of the week of the month before")
        << 3 << at("2024-09-01 00:01:00") << 0 << "" << none << QDate(2024, 9, 1) << QDate(2024, 12, 31)
        << QStringList {
               "2024-09-01 00:01", "2024-09-29 00:01", "2024-10-27 00:01", "2024-11-24 00:01", "2024-12-15 00:01"};
    // Each step goes on from the occurrence before it. 31 January is cut to 29 February, and from
    // there the day stays 29, so March gives the 29th and not the 31st.
    QTest::newRow("4 every month, the day cut")
        << 4 << at("2024-01-31 10:00:00") << 0 << "" << none << QDate(2024, 1, 1) << QDate(2024, 5, 31)
        << QStringList {
               "2024-01-31 10:00", "2024-02-29 10:00", "2024-03-29 10:00", "2024-04-29 10:00", "2024-05-29 10:00"};
    // Counts by the number of the day in the year. 1 March 2023 is day 60; in the leap year 2024
    // day 60 is 29 February, and in 2025 it is 1 March again.
    QTest::newRow("5 the same day of the year")
        << 5 << at("2023-03-01 07:00:00") << 0 << "" << none << QDate(2024, 1, 1) << QDate(2025, 12, 31)
        << QStringList {"2024-02-29 07:00", "2025-03-01 07:00"};
    // Counts by month and day, in contrast to code 5. A common year has no 29 February, so the day
    // is cut to the 28th.
    QTest::newRow("6 yearly from 29 February")
        << 6 << at("2024-02-29 00:01:00") << 0 << "" << none << QDate(2025, 2, 1) << QDate(2026, 3, 31)
        << QStringList {"2025-02-28 00:01", "2026-02-28 00:01"};
    QTest::newRow("6 yearly, once in its month")
        << 6 << at("2020-10-15 00:01:00") << 0 << "" << none << QDate(2024, 9, 30) << QDate(2024, 11, 10)
        << QStringList {"2024-10-15 00:01"};
    QTest::newRow("6 yearly past its range end") << 6 << at("2020-10-15 00:01:00") << 0 << "" << at("2023-12-30")
                                                 << QDate(2024, 9, 30) << QDate(2024, 11, 10) << QStringList {};
    // With a lunar date given, the solar start no longer decides the day. The 15th of the eighth
    // lunar month fell on 17 September in 2024 and falls on 6 October in 2025.
    QTest::newRow("6 lunar yearly on its lunar date")
        << 6 << at("2024-09-17 00:01:00") << 0 << "2024-8-15" << none << QDate(2025, 9, 1) << QDate(2025, 10, 31)
        << QStringList {"2025-10-06 00:01"};
    // The counterpart of the row above: 17 September 2025 lies inside this range, but the lunar
    // date does not, so nothing is found.
    QTest::newRow("6 lunar yearly, not on its solar date")
        << 6 << at("2024-09-17 00:01:00") << 0 << "2024-8-15" << none << QDate(2025, 9, 10) << QDate(2025, 9, 30)
        << QStringList {};
    // Three steps of ten days from 1 September reach 1 October, and the count goes on from there.
    // The last one falls on 31 October, the final day of the range, and must be included.
    QTest::newRow("7 every ten days") << 7 << at("2024-09-01 08:00:00") << 10 << "" << none << QDate(2024, 10, 1)
                                      << QDate(2024, 10, 31)
                                      << QStringList {"2024-10-01 08:00", "2024-10-11 08:00", "2024-10-21 08:00",
                                             "2024-10-31 08:00"};
    // A step of no days would not move forward, so the event is expected just once, on its own
    // start. The next row checks that it does not show up in later months.
    QTest::newRow("7 with no interval is the event once")
        << 7 << at("2024-09-01 08:00:00") << 0 << "" << none << QDate(2024, 8, 1) << QDate(2024, 12, 31)
        << QStringList {"2024-09-01 08:00"};
    QTest::newRow("7 with no interval, later months") << 7 << at("2024-09-01 08:00:00") << 0 << "" << none
                                                      << QDate(2024, 10, 1) << QDate(2024, 12, 31) << QStringList {};
    // The test gives one-off events a length of three days. This one runs from 28 September to 1
    // October 10:00, so it reaches into a range that begins on the 30th, and its start is reported
    // as it is, before the range.
    QTest::newRow("0 one-off begun before the range")
        << 0 << at("2024-09-28 10:00:00") << 0 << "" << none << QDate(2024, 9, 30) << QDate(2024, 10, 31)
        << QStringList {"2024-09-28 10:00"};
}

// Checks each rule twice: expand works on the event in memory, then read must find the same
// through its query. A rule changed in only one of the two places fails here.
void CalendarViewsTest::repeatsFollowTheAlarmRules()
{
    QFETCH(int, code);
    QFETCH(QDateTime, start);
    QFETCH(int, interval);
    QFETCH(QString, lunar);
    QFETCH(QDateTime, rangeEnd);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, expected);
    // One-off events last three days so that the last row can begin before its range and still
    // reach into it. Repeats last half an hour.
    EventFields fields {start, code == 0 ? start.addDays(3) : start.addSecs(1800), code, rangeEnd, interval, lunar};
    const QDateTime a(from, QTime(0, 0));
    // The range is half open. The end is midnight after the last day, so an occurrence at any time
    // of that last day is inside it.
    const QDateTime b(to.addDays(1), QTime(0, 0));
    QCOMPARE(starts(CalendarOccurrences::expand(eventOf(fields), a, b)), expected);
    // Read from the table, the views find the same.
    insertEvent(fields);
    QList<Occurrence> read;
    QString error;
    // The length of the longest one-off event tells read how far before the range an event can
    // begin and still reach into it.
    QVERIFY2(CalendarOccurrences::read(F::db(), 1, a, b, CalendarOccurrences::longestOneOff(F::db(), 1), &read, &error),
        qPrintable(error));
    QCOMPARE(starts(read), expected);
}

// Ranges where a search by month and day can go wrong: across the new year, around the end of
// February in a year without the 29th, and a single day. The three long ones are six whole weeks
// from a Monday, 42 days, like the grid of the month view.
void CalendarViewsTest::readFindsWhatTheEventsHold_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("a month view") << QDate(2024, 9, 30) << QDate(2024, 11, 10);
    QTest::newRow("over the new year") << QDate(2024, 12, 30) << QDate(2025, 2, 9);
    QTest::newRow("February of a common year") << QDate(2025, 1, 27) << QDate(2025, 3, 9);
    QTest::newRow("one day") << QDate(2025, 2, 28) << QDate(2025, 2, 28);
    QTest::newRow("a week") << QDate(2024, 12, 30) << QDate(2025, 1, 5);
}

// Compares read with expand run over every event in the list. expand needs no query, so a row that
// the query leaves out by mistake shows up as a difference in the two results.
void CalendarViewsTest::readFindsWhatTheEventsHold()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    // Yearly birthdays on every day around the new year and the end of February, lunar ones, repeats of every
    // kind and one-off events of all lengths.
    QList<CalendarEvent> all;
    // Steps by three days, from 20 December to 4 March, which gives 26 birthdays. 29 February is
    // not among them; the event of 2016 below adds it.
    for (QDate d(2019, 12, 20); d <= QDate(2020, 3, 5); d = d.addDays(3))
        all << eventOf({QDateTime(d, QTime(0, 1)), {}, 6, {}, 0, {}, QStringLiteral("2"), QStringLiteral("7")});
    all << eventOf({at("2016-02-29 00:01:00"), {}, 6});
    all << eventOf({at("2020-10-15 00:01:00"), {}, 6});
    all << eventOf({at("2024-01-02 00:01:00"), {}, 6, {}, 0, QStringLiteral("2023-11-21")});
    all << eventOf({at("2024-09-17 00:01:00"), {}, 6, {}, 0, QStringLiteral("2024-8-15")});
    all << eventOf({at("2024-09-03 14:05:00"), {}, 2});
    all << eventOf({at("2024-05-31 08:00:00"), {}, 3});
    all << eventOf({at("2024-01-31 10:00:00"), {}, 4});
    all << eventOf({at("2023-03-01 07:00:00"), {}, 5});
    all << eventOf({at("2024-09-01 08:00:00"), {}, 7, {}, 9});
    // This event crosses the new year, so it belongs to ranges that begin after its start.
    all << eventOf({at("2024-12-29 22:00:00"), at("2025-01-02 08:00:00")});
    // The longest one-off event of the set, 365 days. It begins months before most of the ranges
    // and still reaches into them.
    all << eventOf({at("2024-08-01 00:00:00"), at("2025-08-01 00:00:00"), 0, {}, 0, {}, {}, {}, true});
    // An event of no length at midnight, exactly on the start of the one-day range. A plain test
    // for an end after the start of the range would lose it.
    all << eventOf({at("2025-02-28 00:00:00"), at("2025-02-28 00:00:00")});
    all << eventOf({at("2024-10-20 09:00:00"), at("2024-10-20 09:30:00")});
    // The events are built with number 1 and take their real number from the insert. They need it
    // before expand is called, because occurrences carry it and the order of equal starts depends
    // on it.
    for (qsizetype i = 0; i < all.size(); ++i) {
        EventFields fields {all[i].StartTime, all[i].EndTime, all[i].RepeatCode, all[i].RepeatRangeEnd,
            all[i].CustInterval, all[i].UserField[4], all[i].UserField[0], all[i].UserField[1], all[i].AllDayEvent};
        all[i].RecordID = insertEvent(fields, all[i].Description);
    }
    const QDateTime a(from, QTime(0, 0));
    const QDateTime b(to.addDays(1), QTime(0, 0));
    QList<Occurrence> expected;
    for (const CalendarEvent& e : std::as_const(all))
        expected << CalendarOccurrences::expand(e, a, b);
    // The order read has to deliver: by start, and by record number where starts are equal.
    // Without the second key the comparison by position below could fail on events that begin at
    // the same minute.
    std::stable_sort(expected.begin(), expected.end(), [](const Occurrence& x, const Occurrence& y) {
        return x.start != y.start ? x.start < y.start : x.RecordID < y.RecordID;
    });
    QList<Occurrence> read;
    QString error;
    QVERIFY2(CalendarOccurrences::read(F::db(), 1, a, b, CalendarOccurrences::longestOneOff(F::db(), 1), &read, &error),
        qPrintable(error));
    // The sizes are compared first because a failed check leaves the function, which keeps the
    // index in the loop within both lists.
    QCOMPARE(read.size(), expected.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        QCOMPARE(read[i].RecordID, expected[i].RecordID);
        QCOMPARE(read[i].start, expected[i].start);
        // Every occurrence reaches into the range.
        QVERIFY(read[i].start < b);
        // An occurrence must end after the range begins, so one that ends exactly at that midnight
        // is outside. One of no length has no time after its start and counts when it starts at or
        // after the beginning.
        QVERIFY(read[i].end > a || (read[i].end == read[i].start && read[i].start >= a));
    }
    // Two empty lists would agree as well, so each range must really hold something.
    QVERIFY(!read.isEmpty());
    // From 1 August 2024 to 1 August 2025 is 365 days. The repeating events do not enter into this
    // figure.
    QCOMPARE(CalendarOccurrences::longestOneOff(F::db(), 1), 365);
}

// The date the user looks at and the date around which the store keeps its events are separate. If
// browsing moved the store's date, today's reminders would drop out of its list and checkAlarms
// would not raise them.
void CalendarViewsTest::browsingLeavesTheRemindersOnToday()
{
    // A reminder due this morning, and another one next month.
    QString error;
    QVERIFY(FMySch->DoMyEvent(Reminders::Kind::Birthday, QString::number(m_fixture->zhang),
        QStringLiteral("张三：生日提醒"), QString(), QString(), F::at(2024, 9, 17, 0, 1), F::at(2024, 9, 17, 0, 30),
        true, 0, &error));
    QVERIFY(
        FMySch->DoMyEvent(Reminders::Kind::ServiceEnd, QString::number(m_fixture->li), QStringLiteral("李四：服务到期"),
            QString(), QString(), F::at(2024, 10, 20), F::at(2024, 10, 20, 0, 30), true, 0, &error));
    CalendarStore& store = FMySch->store();
    const QDate anchored = store.activeDate();
    QCOMPARE(anchored, QDate(2024, 9, 17));
    FMySch->show();
    FMySch->setActivePage(4);
    auto* nav = FMySch->findChild<QCalendarWidget*>(QStringLiteral("VpCal_main"));
    for (const QDate& d : {QDate(2025, 3, 1), QDate(2024, 10, 20), QDate(1999, 1, 1)}) {
        nav->setSelectedDate(d);
        QCOMPARE(FMySch->monthView()->date(), d);
    }
    // The loop ended on 1 January 1999, long before either reminder begins, so the month must be
    // empty. A yearly event does not repeat backwards from its start.
    QVERIFY(starts(FMySch->monthView()->occurrences()).isEmpty());
    nav->setSelectedDate(QDate(2024, 10, 20));
    QVERIFY(starts(FMySch->monthView()->occurrences()).contains(QStringLiteral("2024-10-20 00:00")));
    QCOMPARE(store.activeDate(), anchored);
    FMySch->hide();
    // Today's reminder still comes due, and clearing it works.
    store.checkAlarms();
    QCOMPARE(FMySch->noticeIds().size(), 1);
    // Deleting the notice of a yearly birthday does not remove the event. It moves the start on by
    // one year, from 17 September 2024 to the same day and time in 2025, as the last check shows.
    QVERIFY2(FMySch->ToDeleteEvent(FMySch->noticeIds().first(), &error), qPrintable(error));
    QVERIFY(FMySch->noticeIds().isEmpty());
    QCOMPARE(F::value(QStringLiteral("select StartTime from Events where UserField0 = '2'")).toString(),
        QStringLiteral("2025-09-17 00:01:00"));
}

// Walks through the arrangements by the same buttons a user has. The fixture sets today to Tuesday
// 17 September 2024, and the expected dates all follow from that.
void CalendarViewsTest::arrangements()
{
    FMySch->show();
    auto* slider = FMySch->findChild<QSlider*>(QStringLiteral("TrackBar1"));
    auto* weekends = FMySch->findChild<QCheckBox*>(QStringLiteral("CB_includeWeekEnd"));
    auto* dayBar = FMySch->findChild<QWidget*>(QStringLiteral("P_dayCtrl"));
    QVERIFY(weekends->isChecked());
    // Today is Tuesday 17 September 2024: one day.
    QCOMPARE(FMySch->activePage(), 1);
    QVERIFY(FMySch->dayView()->isVisible());
    QVERIFY(!dayBar->isVisible());
    QCOMPARE(FMySch->dayView()->days(), QList<QDate> {QDate(2024, 9, 17)});
    QCOMPARE(FMySch->dayView()->dayCaption(0), QStringLiteral("2024年9月17日 星期二"));
    QCOMPARE(FMySch->dayView()->resourceCaption(), QStringLiteral("Admin"));
    // The check is repeated for a while as events are processed, because the view may reach its
    // scroll position only after the window has been laid out.
    QTRY_COMPARE(FMySch->dayView()->topHour(), 7);

    QTest::mouseClick(FMySch->findChild<QToolButton*>(QStringLiteral("SB_day")), Qt::LeftButton);
    QVERIFY(dayBar->isVisible());
    slider->setValue(5);
    weekends->setChecked(false);
    // Five working days from Tuesday: the 17th to the 20th, then Saturday and Sunday are left out
    // and Monday the 23rd is the fifth. With weekends back on, the fifth day is Saturday the 21st.
    QCOMPARE(FMySch->dayView()->days(),
        (QList<QDate> {
            QDate(2024, 9, 17), QDate(2024, 9, 18), QDate(2024, 9, 19), QDate(2024, 9, 20), QDate(2024, 9, 23)}));
    QCOMPARE(FMySch->dayView()->dayCaption(4), QStringLiteral("23日(星期一)"));
    weekends->setChecked(true);
    QCOMPARE(FMySch->dayView()->days().last(), QDate(2024, 9, 21));

    QTest::mouseClick(FMySch->findChild<QToolButton*>(QStringLiteral("SB_allWeek")), Qt::LeftButton);
    QVERIFY(FMySch->weekView()->isVisible());
    QVERIFY(!FMySch->dayView()->isVisible());
    QCOMPARE(FMySch->weekView()->firstDay(), QDate(2024, 9, 16));
    QCOMPARE(FMySch->weekView()->lastDay(), QDate(2024, 9, 22));
    QTest::mouseClick(FMySch->findChild<QToolButton*>(QStringLiteral("SB_month")), Qt::LeftButton);
    QVERIFY(FMySch->monthView()->isVisible());
    // 1 September 2024 is a Sunday, so its week begins on Monday 26 August. Six weeks from there,
    // 42 days, end on 6 October.
    QCOMPARE(FMySch->monthView()->firstDay(), QDate(2024, 8, 26));
    QCOMPARE(FMySch->monthView()->lastDay(), QDate(2024, 10, 6));
    // A page number outside the range brings this message and leaves the month page in place. The
    // expectation has to stand before the call that raises the message.
    m_fixture->messages().expect(MsgIcon::None, QStringLiteral("ErrorCode = 0002"));
    FMySch->setActivePage(5);
    QCOMPARE(FMySch->activePage(), 4);
    auto* nav = FMySch->findChild<QCalendarWidget*>(QStringLiteral("VpCal_main"));
    nav->setSelectedDate(QDate(2024, 12, 1));
    // Going to today resets both the date, from December, and the arrangement, from month to one
    // day.
    QTest::mouseClick(FMySch->findChild<QToolButton*>(QStringLiteral("SB_today")), Qt::LeftButton);
    QCOMPARE(FMySch->activePage(), 1);
    QCOMPARE(FMySch->shownDate(), QDate(2024, 9, 17));
    FMySch->hide();
}

void CalendarViewsTest::closeBoxKeepsArrangementAndDate()
{
    FMySch->show();
    FMySch->setActivePage(3);
    FMySch->findChild<QCalendarWidget*>(QStringLiteral("VpCal_main"))->setSelectedDate(QDate(2025, 1, 8));
    // A false answer means the close event was refused: the window only hides itself. That is why
    // the page and the date are still there when it is shown again.
    QVERIFY(!FMySch->close());
    QVERIFY(!FMySch->isVisible());
    FMySch->show();
    QCOMPARE(FMySch->activePage(), 3);
    QCOMPARE(FMySch->shownDate(), QDate(2025, 1, 8));
    // 8 January 2025 is a Wednesday, so the week on show begins on Monday the 6th.
    QCOMPARE(FMySch->weekView()->firstDay(), QDate(2025, 1, 6));
    FMySch->hide();
}

// Checks the link in both directions: a date set in the navigation calendar reaches the lunar one,
// and a click in the lunar one comes back and also moves the day view.
void CalendarViewsTest::theTwoMonthCalendarsMoveTogether()
{
    auto* nav = FMySch->findChild<QCalendarWidget*>(QStringLiteral("VpCal_main"));
    auto* lunar = FMySch->findChild<TYueCalendar*>(QStringLiteral("CnBirth"));
    QVERIFY(lunar->UseISO8601());
    QCOMPARE(nav->firstDayOfWeek(), Qt::Monday);
    nav->setSelectedDate(QDate(2023, 3, 22));
    QCOMPARE(lunar->Date(), QDate(2023, 3, 22));
    // A definite size gives the cells real rectangles, so the click below lands in the cell it is
    // meant for. The window is not shown in this test.
    lunar->resize(380, 300);
    // Cells are numbered from the first day of the grid, which may belong to the month before, so
    // the cell of a date is its distance in days from gridStart.
    const int cell = int(lunar->gridStart().daysTo(QDate(2023, 3, 30)));
    QTest::mouseClick(lunar, Qt::LeftButton, {}, lunar->cellRect(cell).center());
    QCOMPARE(nav->selectedDate(), QDate(2023, 3, 30));
    QCOMPARE(FMySch->dayView()->date(), QDate(2023, 3, 30));
    // The navigation calendar knows no more years than the lunar one.
    QCOMPARE(nav->minimumDate(), QDate(1900, 1, 1));
    QCOMPARE(nav->maximumDate(), QDate(2100, 12, 31));
    nav->setSelectedDate(QDate(2100, 12, 31));
    QCOMPARE(lunar->Date(), QDate(2100, 12, 31));
}

// A day with more events than its cell can hold must account for all of them: what is drawn and
// what is counted as hidden add up to the total.
void CalendarViewsTest::monthViewMarksBusyDaysAndOverflow()
{
    // Sixty birthdays on one day, one event on another.
    for (int i = 0; i < 60; ++i)
        insertEvent({at("2020-10-15 00:01:00"), {}, 6, {}, 0, {}, QStringLiteral("2"), QString::number(i + 1), true},
            QStringLiteral("客户%1：生日提醒").arg(i));
    insertEvent({at("2024-10-21 09:00:00"), at("2024-10-21 10:00:00")}, QStringLiteral("拜访"));
    FMySch->show();
    // The number of lines that fit in a cell depends on the window's size, so the size is fixed
    // before the items are counted.
    FMySch->resize(971, 653);
    FMySch->setActivePage(4);
    FMySch->findChild<QCalendarWidget*>(QStringLiteral("VpCal_main"))->setSelectedDate(QDate(2024, 10, 10));
    TVpMonthView* view = FMySch->monthView();
    // The yearly events began in 2020 and give one occurrence each in October 2024. Sixty of them
    // and the single visit make 61.
    QCOMPARE(view->occurrences().size(), 61);
    QVERIFY(view->markedDay(QDate(2024, 10, 15)));
    QVERIFY(view->markedDay(QDate(2024, 10, 21)));
    QVERIFY(!view->markedDay(QDate(2024, 10, 16)));
    const QList<ShownItem> items = view->shownItems();
    int onThe15th = 0;
    for (const ShownItem& item : items) {
        QVERIFY(view->rect().contains(item.rect));
        if (item.occurrence.start.date() == QDate(2024, 10, 15)) {
            ++onThe15th;
            // The index of a day rectangle is the distance from the first day of the grid. An item
            // reaching out of its day would cover the neighbour's events.
            QVERIFY(view->dayRect(int(view->firstDay().daysTo(QDate(2024, 10, 15)))).contains(item.rect));
        }
    }
    // Without this check the sum below would also hold if nothing at all were drawn and all sixty
    // were counted as hidden.
    QVERIFY(onThe15th > 0);
    QCOMPARE(onThe15th + view->hiddenCount(QDate(2024, 10, 15)), 60);
    QCOMPARE(view->hiddenCount(QDate(2024, 10, 21)), 0);
    // Grabbing the widget makes it paint, so the drawing code runs here too and not only the
    // calculation of the rectangles.
    QVERIFY(!view->grab().isNull());
    FMySch->hide();
}

void CalendarViewsTest::weekViewCaptionsFitTheirColumns()
{
    // The week of 28 December 2020: two-digit months and days, the longest captions a week has.
    insertEvent({at("2020-12-28 09:00:00"), at("2020-12-28 10:00:00")}, QStringLiteral("拜访"));
    FMySch->show();
    FMySch->resize(971, 653);
    FMySch->setActivePage(3);
    FMySch->findChild<QCalendarWidget*>(QStringLiteral("VpCal_main"))->setSelectedDate(QDate(2020, 12, 30));
    TVpWeekView* view = FMySch->weekView();
    QCOMPARE(view->firstDay(), QDate(2020, 12, 28));
    QCOMPARE(view->dayCaption(QDate(2020, 12, 28)), QStringLiteral("12月28日 星期一"));
    // Measures with the view's own font, so the widths compared below are those the captions have
    // when drawn.
    const QFontMetrics metrics(view->font());
    // At the window's own size, larger and smaller; at the smallest the lines are cut at their end only.
    for (const int windowWidth : {971, 1600, 860, 700}) {
        FMySch->resize(windowWidth, 653);
        // Lets the resize and the layout that follows it take effect. Otherwise the rectangles
        // read below could still belong to the width before.
        QCoreApplication::processEvents();
        const QString size = QStringLiteral("window %1 wide: ").arg(windowWidth);
        for (int d = 0; d < 7; ++d) {
            const QDate day = view->firstDay().addDays(d);
            const QRect header = view->headerRect(d);
            QVERIFY2(view->dayRect(d).contains(header), qPrintable(size + day.toString(Qt::ISODate)));
            const QStringList lines = view->headerLines(day);
            const QString shown = size + lines.join(u'/') + QStringLiteral(" in %1 pixels").arg(header.width());
            QVERIFY(!lines.isEmpty());
            // Each line within its column, the lines within the band, and the caption whole where there is room.
            for (const QString& line : lines)
                QVERIFY2(metrics.horizontalAdvance(line) <= header.width() - 2, qPrintable(shown));
            QVERIFY2(lines.size() * metrics.height() <= header.height(), qPrintable(shown));
            // Spaces are taken out on both sides, because a caption that is broken into two lines
            // loses the space at the break.
            const QString caption = view->dayCaption(day).remove(QLatin1Char(' '));
            if (windowWidth >= 860) {
                QVERIFY2(lines.join(QString()).remove(QLatin1Char(' ')) == caption, qPrintable(shown));
            } else {
                // At 700 pixels a line may be cut, and then its last character can be the mark of
                // the cut. Without that character the line must still be the beginning of the
                // caption.
                QVERIFY2(caption.startsWith(lines.first().chopped(1)), qPrintable(shown));
            }
        }
        // The day's events begin under its caption.
        const QList<ShownItem> items = view->shownItems();
        QCOMPARE(items.size(), 1);
        QVERIFY(items.first().rect.top() >= view->headerRect(0).bottom());
        QVERIFY(view->dayRect(0).contains(items.first().rect));
    }
    FMySch->hide();
}

// Measures the reading by the work SQLite does and not by time, so the result does not depend on
// the speed or load of the machine. The amount of far-away data grows ninefold while the days on
// show hold the same sixty events.
void CalendarViewsTest::yearlyEventsOfOtherDaysAreNotRead()
{
    // Sixty birthdays today; thousands of other yearly events and one-off events four months away, which neither
    // the month view nor the reminder store's days (a month either side of today) hold.
    const QDate today = Clock::today();
    for (int i = 0; i < 60; ++i)
        insertEvent({QDateTime(QDate(2000, today.month(), today.day()), QTime(0, 1)), {}, 6, {}, 0, {},
                        QStringLiteral("2"), QString::number(i + 1), true},
            QStringLiteral("客户%1：生日提醒").arg(i));
    const QDate away = today.addMonths(4);
    int added = 0;
    // Fills up to the given total, starting after the rows already there. Each number gives two
    // rows, a yearly event and a one-off, so addAway(1000) writes 2,000 rows and addAway(9000)
    // then adds 8,000 of each. Their record numbers start above 100000 and 200000, which keeps the
    // two groups apart from each other and from insertEvent.
    const auto addAway = [&](int total) {
        QString error;
        QVERIFY2(Db::exec(F::db(),
                     QStringLiteral("with recursive n(i) as (select ? union all select i + 1 from n where i < ?) "
                                    "insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, "
                                    "AllDayEvent, AlarmSet, RepeatCode, RepeatRangeEnd, UserField0, UserField1) "
                                    "select 100000 + i, ?, ?, 1, '远处的生日' || i, 1, 0, 6, '2054-12-30 00:00:00', "
                                    "'2', i from n union all "
                                    "select 200000 + i, ?, ?, 1, '远处的拜访' || i, 0, 0, 0, '1899-12-30 00:00:00', "
                                    "'', '' from n"),
                     {added + 1, total, DbDates::bind(QDateTime(QDate(1990, away.month(), away.day()), QTime(0, 1))),
                         DbDates::bind(QDateTime(QDate(1990, away.month(), away.day()), QTime(23, 59))),
                         DbDates::bind(QDateTime(away, QTime(9, 0))), DbDates::bind(QDateTime(away, QTime(10, 0)))},
                     &error),
            qPrintable(error));
        added = total;
    };
    FMySch->show();
    FMySch->setActivePage(4);
    FMySch->findChild<QCalendarWidget*>(QStringLiteral("VpCal_main"))->setSelectedDate(today);
    TVpMonthView* view = FMySch->monthView();
    CalendarStore& store = FMySch->store();
    // The driver's handle is a QVariant that contains the sqlite3 pointer. data() gives the
    // address of that pointer, hence the cast to a pointer to a pointer and the one dereference.
    sqlite3* handle = *static_cast<sqlite3* const*>(F::db().driver()->handle().data());
    // The work of SQLite's machine, in steps of a hundred instructions, for the month view to read its days again
    // and for the store to read its days.
    const auto work = [&] {
        qint64 steps = 0;
        // The handler adds one to the counter and returns 0; any other value would make SQLite
        // break off the running statement.
        sqlite3_progress_handler(
            handle, 100, [](void* counter) { return ++*static_cast<qint64*>(counter), 0; }, &steps);
        store.loadEvents();
        const qsizetype held = store.events().size();
        const qsizetype shown = view->occurrences().size();
        // The handler holds the address of a local variable, so it must be taken off before the
        // lambda returns. A later query would otherwise write to a counter that no longer exists.
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        return std::array<qint64, 3> {steps, held, shown};
    };
    addAway(1000);
    const auto some = work();
    addAway(9000);
    const auto more = work();
    // The window is hidden before the comparisons because a failed one leaves the function at
    // once, and the window would stay open for the next test.
    FMySch->hide();
    // The result holds the steps, the events held by the store and those shown by the view, in
    // that order. Equal counts in both runs show that the added rows changed only the table's
    // size, so the steps can be compared.
    QCOMPARE(some[1], 60);
    QCOMPARE(more[1], 60);
    QCOMPARE(some[2], 60);
    QCOMPARE(more[2], 60);
    // Sixteen thousand more rows read one by one would take several times the work of the first count; the
    // indexes leave them unread.
    QVERIFY2(more[0] < some[0] * 2,
        qPrintable(QStringLiteral("%1 hundred steps with 1,000 yearly and 1,000 one-off events of another day, "
                                  "%2 with 9,000 of each")
                       .arg(some[0])
                       .arg(more[0])));
}

// One slot stands for half an hour, counted from midnight. 9:00 is therefore slot 18, an hour is
// two slots high, and 14:00 is slot 28.
void CalendarViewsTest::dayViewPlacesEvents()
{
    const int a = insertEvent({at("2024-09-17 09:00:00"), at("2024-09-17 10:00:00")}, QStringLiteral("甲"));
    const int b = insertEvent({at("2024-09-17 09:30:00"), at("2024-09-17 11:00:00")}, QStringLiteral("乙"));
    const int c = insertEvent({at("2024-09-17 14:00:00"), at("2024-09-17 14:30:00")}, QStringLiteral("丙"));
    const int d = insertEvent(
        {at("2024-09-17 00:00:00"), at("2024-09-17 23:59:00"), 0, {}, 0, {}, {}, {}, true}, QStringLiteral("全天"));
    FMySch->show();
    FMySch->setActivePage(1);
    TVpDayView* view = FMySch->dayView();
    QHash<int, QRect> rects;
    for (const ShownItem& item : view->shownItems())
        rects.insert(item.occurrence.RecordID, item.rect);
    // Four events were inserted, but the all-day one goes to the band above the grid, so only
    // three have a rectangle in it.
    QCOMPARE(rects.size(), 3);
    QCOMPARE(rects[a].top(), 18 * TVpDayView::kSlotHeight);
    QCOMPARE(rects[a].height(), 2 * TVpDayView::kSlotHeight);
    QCOMPARE(rects[c].top(), 28 * TVpDayView::kSlotHeight);
    // The two that overlap stand side by side; the third has the column to itself.
    QVERIFY(!rects[a].intersects(rects[b]));
    QCOMPARE(rects[a].width(), rects[b].width());
    QVERIFY(rects[c].width() > rects[a].width());
    QCOMPARE(view->bandItems().size(), 1);
    QCOMPARE(view->bandItems().first().occurrence.RecordID, d);
    FMySch->hide();
}

// The band has little room, so the rest of the all-day events must be reachable another way. Of
// twelve events, three are shown and nine stand behind the mark, with none lost and none listed
// twice.
void CalendarViewsTest::dayViewTellsOfTheAllDayEventsBeyondItsBand()
{
    QList<int> ids;
    for (int i = 0; i < 12; ++i)
        ids << insertEvent({at("2024-09-17 00:00:00"), at("2024-09-17 23:59:00"), 0, {}, 0, {}, {}, {}, true},
            QStringLiteral("全天%1").arg(i));
    FMySch->show();
    FMySch->setActivePage(1);
    TVpDayView* view = FMySch->dayView();
    // Three rows of the band, its last row the mark of the nine others.
    QCOMPARE(view->bandItems().size(), 3);
    const QList<Occurrence> hidden = view->hiddenAllDay(0);
    QCOMPARE(hidden.size(), 9);
    QList<int> seen;
    for (const ShownItem& item : view->bandItems())
        seen << item.occurrence.RecordID;
    for (const Occurrence& o : hidden)
        seen << o.RecordID;
    std::sort(seen.begin(), seen.end());
    // Numbers from insertEvent rise, so ids is already in order. Equality with the sorted list
    // proves that shown and hidden events together are exactly the twelve.
    QCOMPARE(seen, ids);
    const QRect mark = view->moreMark(0);
    QVERIFY(!mark.isEmpty());
    QVERIFY(view->header()->rect().contains(mark));
    for (const ShownItem& item : view->bandItems())
        QVERIFY(!item.rect.intersects(mark));
    // A click on the mark lists them; choosing one opens it as a double click does.
    QTest::mouseClick(view->header(), Qt::LeftButton, {}, mark.center());
    auto* menu = view->findChild<QMenu*>(QStringLiteral("moreAllDay"));
    QVERIFY(menu);
    QVERIFY(menu->isVisible());
    QCOMPARE(menu->actions().size(), 9);
    QCOMPARE(menu->actions().last()->text(), hidden.last().text);
    QSignalSpy opened(view, &CalendarView::eventDoubleClicked);
    // The handler is set before the menu entry is triggered, since opening the event runs a modal
    // dialog that holds the test until it is closed.
    ModalDriver::whenModal<TDlgEventEdit>([](TDlgEventEdit* dialog) { dialog->close(); });
    menu->actions().last()->trigger();
    QCOMPARE(opened.size(), 1);
    // The signal's first argument is the record number, which ties the chosen menu entry to the
    // event behind its text.
    QCOMPARE(opened.first().first().toInt(), hidden.last().RecordID);
    menu->close();
    FMySch->hide();
}

void CalendarViewsTest::dayViewGoesByTheClockOnDaysTheClocksJumped_data()
{
    // zdump Asia/Shanghai: on 1988-04-17 the clocks went from 2:00 to 3:00, on 1988-09-11 from 2:00 back to 1:00,
    // on 1940-06-01 from 0:00 to 1:00.
    QTest::addColumn<QDate>("day");
    QTest::newRow("summer time begins") << QDate(1988, 4, 17);
    QTest::newRow("summer time ends") << QDate(1988, 9, 11);
    QTest::newRow("midnight skipped") << QDate(1940, 6, 1);
}

// Places in the grid must follow the clock's reading and not the hours gone since midnight. On 17
// April 1988 only eight hours pass before 9:00, but the event still belongs at slot 18.
void CalendarViewsTest::dayViewGoesByTheClockOnDaysTheClocksJumped()
{
    QFETCH(QDate, day);
    // The zone must be in place before any date and time below is made, and it has to last until
    // the end of the test.
    const TestZone china("Asia/Shanghai");
    const auto on = [&](const QDate& d, int hour) { return DbDates::local(d, QTime(hour, 0)); };
    const int morning = insertEvent({on(day, 9), on(day, 10)}, QStringLiteral("上午"));
    const int night = insertEvent({DbDates::local(day, QTime(0, 30)), on(day, 4)}, QStringLiteral("夜里"));
    const int yearly = insertEvent({on(day, 1), on(day, 4), 6}, QStringLiteral("每年"));
    FMySch->show();
    FMySch->setActivePage(1);
    TVpDayView* view = FMySch->dayView();
    view->setDate(day);
    QHash<int, QRect> rects;
    for (const ShownItem& item : view->shownItems())
        rects.insert(item.occurrence.RecordID, item.rect);
    QCOMPARE(rects.size(), 3);
    QCOMPARE(rects[morning].top(), 18 * TVpDayView::kSlotHeight);
    QCOMPARE(rects[morning].height(), 2 * TVpDayView::kSlotHeight);
    QCOMPARE(rects[night].top(), 1 * TVpDayView::kSlotHeight);
    // From 0:30 to 4:00 is seven half hours by the clock. Time elapsed would give five slots on
    // the day summer time begins in 1988 and nine on the day it ends.
    QCOMPARE(rects[night].height(), 7 * TVpDayView::kSlotHeight);
    QCOMPARE(rects[yearly].top(), 2 * TVpDayView::kSlotHeight);

    // The yearly event keeps its hours of the clock in the years after.
    view->setDate(day.addYears(1));
    QStringList yearlyShown;
    for (const ShownItem& item : view->shownItems()) {
        if (item.occurrence.RecordID == yearly)
            yearlyShown << DbDates::text(item.occurrence.start) + QLatin1Char('|') + DbDates::text(item.occurrence.end);
    }
    const QDate next = day.addYears(1);
    QCOMPARE(yearlyShown, QStringList {DbDates::text(on(next, 1)) + QLatin1Char('|') + DbDates::text(on(next, 4))});

    // A double click on the 10:00 slot makes an event at 10:00.
    view->setDate(day);
    ModalDriver::whenModal<TDlgEventEdit>([](TDlgEventEdit* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("edtDescription"))->setText(QStringLiteral("盘点"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    // The point lies just right of the column of hours and a few pixels into slot 20, which is
    // 10:00. The morning event ends at 10:00, so the slot is free and the double click makes a new
    // event instead of opening one.
    QTest::mouseDClick(
        view->grid(), Qt::LeftButton, {}, QPoint(TVpDayView::kTimeWidth + 20, 20 * TVpDayView::kSlotHeight + 5));
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(F::value(QStringLiteral("select StartTime from Events where Description = '盘点'")).toString(),
        day.toString(QStringLiteral("yyyy-MM-dd 10:00:00")));
    FMySch->hide();
}

// Follows an edit through all its places: the dialog, the one row in the table, the view's items
// and the store's copy.
void CalendarViewsTest::ownEventOpensTheDialog()
{
    const int own = insertEvent({at("2024-09-17 09:00:00"), at("2024-09-17 10:00:00")}, QStringLiteral("拜访客户"));
    const int other = insertEvent({at("2024-09-17 15:00:00"), at("2024-09-17 16:00:00")}, QStringLiteral("开会"));
    // The two rows were written behind the store's back. It has to load them before an event can
    // be opened by its number.
    FMySch->store().loadEvents();
    FMySch->show();
    FMySch->setActivePage(1);
    TVpDayView* view = FMySch->dayView();
    QRect target;
    for (const ShownItem& item : view->shownItems()) {
        if (item.occurrence.RecordID == own)
            target = item.rect;
    }
    QVERIFY(target.isValid());
    // A picture of the whole table is taken before the edit, so a change to some other row or
    // column is noticed as well and not only the description asked for.
    const QString before = tableText(QStringLiteral("Events"));
    ModalDriver::whenModal<TDlgEventEdit>([](TDlgEventEdit* dialog) {
        auto* subject = dialog->findChild<QLineEdit*>(QStringLiteral("edtDescription"));
        QCOMPARE(subject->text(), QStringLiteral("拜访客户"));
        subject->setText(QStringLiteral("拜访张三"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    QTest::mouseDClick(view->grid(), Qt::LeftButton, {}, target.center());
    QVERIFY(!ModalDriver::timedOut());
    // Exactly that row changed.
    const QStringList was = before.split(QLatin1Char('\n'));
    const QStringList now = tableText(QStringLiteral("Events")).split(QLatin1Char('\n'));
    QCOMPARE(now.size(), was.size());
    int changed = 0;
    for (qsizetype i = 0; i < now.size(); ++i) {
        if (now[i] != was[i]) {
            ++changed;
            // The record number is the first cell of a row. Testing for the number with its bar
            // keeps 1001 from matching 10010.
            QVERIFY(now[i].startsWith(QString::number(own) + QLatin1Char('|')));
        }
    }
    QCOMPARE(changed, 1);
    QCOMPARE(F::value(QStringLiteral("select Description from Events where RecordID = ?"), {own}).toString(),
        QStringLiteral("拜访张三"));
    QCOMPARE(F::value(QStringLiteral("select Description from Events where RecordID = ?"), {other}).toString(),
        QStringLiteral("开会"));
    // The view and the store show the new text.
    bool seen = false;
    for (const ShownItem& item : view->shownItems())
        seen = seen || item.occurrence.text == QStringLiteral("拜访张三");
    QVERIFY(seen);
    QCOMPARE(FMySch->store().findEvent(own)->Description, QStringLiteral("拜访张三"));
    FMySch->hide();
}

// An event made from a customer's record is only a copy of what that record says. It is therefore
// changed through the record's own editor, and the calendar refuses to delete it.
void CalendarViewsTest::reminderOpensItsRecord()
{
    // A special reminder's event opens the special reminder editor, never the bare event dialog.
    const int history = F::addHistory(
        m_fixture->zhang, QStringLiteral("notice"), F::at(2024, 9, 1), F::at(2024, 9, 17), QStringLiteral("合同到期"));
    // The text in whoDo goes with the kind SpecialOnce used below, which the event stores as '4'
    // in UserField0.
    QVERIFY(Db::exec(F::db(), QStringLiteral("update S_CustomHistory set whoDo = ? where CHistoryID = ?"),
        {QStringLiteral("只提醒一次"), history}));
    QString error;
    QVERIFY(FMySch->DoMyEvent(Reminders::Kind::SpecialOnce, QString::number(history), QStringLiteral("张三：合同到期"),
        QString(), QString(), F::at(2024, 9, 17), F::at(2024, 9, 17, 0, 30), true, 0, &error));
    const int event = F::value(QStringLiteral("select RecordID from Events where UserField0 = '4'")).toInt();
    const QString before = tableText(QStringLiteral("Events"));
    bool editorSeen = false;
    // The handler waits for this type of dialog. If the plain event dialog opened instead,
    // editorSeen would stay false and the test would fail.
    ModalDriver::whenModal<TFEditSNotice>([&editorSeen](TFEditSNotice* editor) {
        editorSeen = true;
        QCOMPARE(editor->storedRecord().recSubject, QStringLiteral("合同到期"));
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("bb_exit")), Qt::LeftButton);
    });
    FMySch->openOccurrence(event);
    QVERIFY(!ModalDriver::timedOut());
    QVERIFY(editorSeen);
    QCOMPARE(tableText(QStringLiteral("Events")), before);
    // Nor can it be deleted from the views.
    m_fixture->messages().expect(
        MsgIcon::Warning, QStringLiteral("这是客户资料里的提醒，请在它所属的记录里修改或删除。"));
    QVERIFY(!FMySch->deleteOccurrence(event));
    QCOMPARE(tableText(QStringLiteral("Events")), before);
}

// Takes one event through its life: made by a double click, numbered, raised as a reminder and
// deleted together with its notice.
void CalendarViewsTest::newAndDeletedOwnEvents()
{
    FMySch->show();
    FMySch->setActivePage(1);
    TVpDayView* view = FMySch->dayView();
    const int events = F::value(QStringLiteral("select count(*) from Events")).toInt();
    ModalDriver::whenModal<TDlgEventEdit>([](TDlgEventEdit* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("edtDescription"))->setText(QStringLiteral("进货"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    // A double click on the 10:00 slot.
    QTest::mouseDClick(
        view->grid(), Qt::LeftButton, {}, QPoint(TVpDayView::kTimeWidth + 20, 20 * TVpDayView::kSlotHeight + 5));
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(F::value(QStringLiteral("select count(*) from Events")).toInt(), events + 1);
    const int id = F::value(QStringLiteral("select RecordID from Events where Description = '进货'")).toInt();
    QCOMPARE(F::value(QStringLiteral("select StartTime from Events where RecordID = ?"), {id}).toString(),
        QStringLiteral("2024-09-17 10:00:00"));
    // The number given to the new event is also written to RecordIDS, from where the next one goes
    // on. If the two fell apart, a later event could get a number already in use.
    QCOMPARE(F::value(QStringLiteral("select EventID from RecordIDS")).toInt(), id);
    QCOMPARE(view->shownItems().size(), 1);
    // It comes due like any reminder: 15 minutes before.
    Clock::setFixed(F::at(2024, 9, 17, 9, 50));
    FMySch->hide();
    FMySch->store().checkAlarms();
    QCOMPARE(FMySch->noticeIds(), QStringList {QString::number(id)});

    // The deletion asks first, and the fixture answers yes. The question and its answer must be
    // set before the call.
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除事件“进货”吗？"), mrYes);
    QVERIFY(FMySch->deleteOccurrence(id));
    QCOMPARE(F::value(QStringLiteral("select count(*) from Events")).toInt(), events);
    QVERIFY(FMySch->noticeIds().isEmpty());
    QVERIFY(view->shownItems().isEmpty());
}

// Opens two due reminders in the same dialog. For the birthday, which belongs to a customer's
// record, everything but the alarm is locked; for the user's own event all fields are open.
// Switching the alarm off must remove the notice in both cases.
void CalendarViewsTest::pendingReminderOfARecordChangesOnlyItsAlarm()
{
    QString error;
    QVERIFY(FMySch->DoMyEvent(Reminders::Kind::Birthday, QString::number(m_fixture->zhang),
        QStringLiteral("张三：生日提醒"), QString(), QString(), F::at(2024, 9, 17, 0, 1), F::at(2024, 9, 17, 0, 30),
        true, 0, &error));
    const int own = insertEvent({at("2024-09-17 09:00:00"), at("2024-09-17 09:30:00")}, QStringLiteral("进货"));
    // The own event went straight into the table, so the store needs to load again before the
    // check for due alarms can find it beside the birthday.
    FMySch->store().loadEvents();
    FMySch->store().checkAlarms();
    QCOMPARE(FMySch->noticeIds().size(), 2);
    const int birthday = F::value(QStringLiteral("select RecordID from Events where UserField0 = '2'")).toInt();
    const QString start
        = F::value(QStringLiteral("select StartTime from Events where RecordID = ?"), {birthday}).toString();
    const QList<QPair<int, bool>> cases = {{birthday, false}, {own, true}};
    for (const auto& [id, free] : cases) {
        bool seen = false;
        // free is copied under its own name because a structured binding cannot be captured
        // directly before C++20. seen is taken by reference, as the handler runs while openEvent
        // is still waiting and the variable is alive.
        ModalDriver::whenModal<TDlgEventEdit>([&seen, free = free](TDlgEventEdit* dialog) {
            // A failed check leaves the handler early. The guard hides the dialog on that way out
            // too; otherwise the modal dialog would stay open and openEvent would not return.
            const auto closing = qScopeGuard([dialog] { dialog->hide(); });
            seen = true;
            for (const char* name : {"edtDescription", "dtStart", "dtEnd", "chkAllDay"})
                QCOMPARE(dialog->findChild<QWidget*>(QLatin1String(name))->isEnabled(), free);
            auto* alarm = dialog->findChild<QCheckBox*>(QStringLiteral("chkAlarmSet"));
            QVERIFY(alarm->isEnabled());
            alarm->setChecked(false);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
        });
        FMySch->openEvent(QString::number(id));
        QVERIFY(!ModalDriver::timedOut());
        QVERIFY(seen);
        QVERIFY(!FMySch->noticeIds().contains(QString::number(id)));
    }
    // The birthday kept its day; only its alarm is off.
    QCOMPARE(F::value(QStringLiteral("select StartTime from Events where RecordID = ?"), {birthday}).toString(), start);
    QCOMPARE(F::value(QStringLiteral("select AlarmSet from Events where RecordID = ?"), {birthday}).toInt(), 0);
}

ORVANE_TEST_CLASS(CalendarViewsTest)

#include "tst_calendarviews.moc"
