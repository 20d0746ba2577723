/*
 * Checks the reminder rules with tables of fixed dates: how far off an event is, how its
 * repetition is worded, what a notice row holds and when it next occurs, by the solar or the lunar
 * calendar. makeEvent builds the event for the tests that need one, and "now" is passed in, so
 * results do not depend on the day of the run. A randomised test holds the direct jump to a date
 * years ahead against nextOccurrence taken step by step. The last test runs a separate worker
 * program, kills it while it clears 20,000 reminders and looks at the database it leaves. The
 * short date format is shared state: initTestCase sets it, and a test that changes it must put it
 * back.
 */
#include "followup/logic/LunarCalendar.h"
#include "followup/logic/Reminders.h"
#include "platform/logic/Database.h"
#include "platform/logic/Registry.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

namespace {
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// The event lasts 29 minutes, so 14:05 ends at 14:34. A repeating event may run until 30 December
// 2054, while one with code 0 gets the zero date as its range end. The fixed id 7 and key 42 are
// what noticeRows looks for in the finished row.
CalendarEvent makeEvent(const QDateTime& start, int repeatCode, bool allDay, const QString& kind = {},
    const QString& description = {}, const QString& lunar = {})
{
    CalendarEvent e;
    e.RecordID = 7;
    e.StartTime = start;
    e.EndTime = start.addSecs(29 * 60);
    e.AllDayEvent = allDay;
    e.RepeatCode = repeatCode;
    e.RepeatRangeEnd = repeatCode ? at(2054, 12, 30) : calendarZeroDate();
    e.Description = description;
    e.UserField[Reminders::kUserFieldKind] = kind;
    e.UserField[Reminders::kUserFieldKey] = QStringLiteral("42");
    e.UserField[Reminders::kUserFieldLunarDate] = lunar;
    return e;
}
} // namespace

class ReminderTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void dueText_data();
    void dueText();
    void repeatText_data();
    void repeatText();
    void noticeRows_data();
    void noticeRows();
    void startTextFollowsTheShortDateFormat();
    void lunarText();
    void nextLunarBirthday_data();
    void nextLunarBirthday();
    void nextOccurrence_data();
    void nextOccurrence();
    void aMomentYearsOnTakesTheRuleStepByStep_data();
    void aMomentYearsOnTakesTheRuleStepByStep();
    void nothingFollowsTheRangeEnd_data();
    void nothingFollowsTheRangeEnd();
    void weekdayOfTheMonth_data();
    void weekdayOfTheMonth();

    void aKilledClearingClearsAllOrNone();

private:
    std::unique_ptr<AppFolder> m_folder; // a settings folder of its own for the short date format
};

// The settings folder has to exist before the format is set, so that the setting lands there.
void ReminderTest::initTestCase()
{
    m_folder = std::make_unique<AppFolder>(QStringList {});
    ShortDateFormat::set(QStringLiteral("yyyy-M-d"));
}

void ReminderTest::cleanupTestCase()
{
    m_folder.reset();
}

// Units are cut, not rounded: 190 minutes are 3 hours, and 59 seconds are 0 minutes. Days ahead
// are the full days plus one, so 47 hours give 47 / 24 + 1 = 2 and 48 hours give 3. Days gone by
// get no such addition: 25 hours ago is 1 day. A start equal to now counts as still ahead.
void ReminderTest::dueText_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("text");
    const QDateTime now = at(2024, 9, 15, 14, 5);
    QTest::newRow("20 minutes ago") << now.addSecs(-20 * 60) << now << QStringLiteral("已过期 20 分钟");
    QTest::newRow("in 3 h 10 min") << now.addSecs(190 * 60) << now << QStringLiteral("距现在还有 3 小时");
    QTest::newRow("50 hours ahead") << now.addSecs(50 * 3600) << now << QStringLiteral("距现在还有 3 天");
    QTest::newRow("47 hours ahead") << now.addSecs(47 * 3600) << now << QStringLiteral("距现在还有 2 天");
    QTest::newRow("48 hours ahead") << now.addSecs(48 * 3600) << now << QStringLiteral("距现在还有 3 天");
    QTest::newRow("25 hours ago") << now.addSecs(-25 * 3600) << now << QStringLiteral("已过期 1 天");
    QTest::newRow("59 seconds ahead") << now.addSecs(59) << now << QStringLiteral("距现在还有 0 分钟");
    QTest::newRow("just now") << now << now << QStringLiteral("距现在还有 0 分钟");
    QTest::newRow("59 minutes ago") << now.addSecs(-59 * 60 - 59) << now << QStringLiteral("已过期 59 分钟");
    QTest::newRow("23 h 59 min ago") << now.addSecs(-(24 * 60 - 1) * 60) << now << QStringLiteral("已过期 23 小时");
}

void ReminderTest::dueText()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, now);
    QFETCH(QString, text);
    QCOMPARE(Reminders::dealMin(start, now), text);
}

// The all-day flag decides whether the time of day is named; hours and minutes are written without
// leading zeros, as in 14时5分. Code 0 gives an empty text.
void ReminderTest::repeatText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("allDay");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("text");
    const QDateTime tuesday = at(2024, 9, 17, 14, 5); // ISO week 3 of September
    QTest::newRow("none") << 0 << false << tuesday << QString();
    QTest::newRow("daily") << 1 << true << tuesday << QStringLiteral("每天提醒");
    QTest::newRow("daily timed") << 1 << false << tuesday << QStringLiteral("每天 14时5分 提醒");
    QTest::newRow("weekly") << 2 << true << tuesday << QStringLiteral("每周 星期二 提醒");
    QTest::newRow("weekly timed") << 2 << false << tuesday << QStringLiteral("每周 星期二 14时5分 提醒");
    QTest::newRow("monthly by weekday") << 3 << true << tuesday << QStringLiteral("每月第 3 周的 星期二 提醒");
    // The timed wording has no space before 周, unlike the all-day one. Texts are compared exactly,
    // so a change of spacing fails here.
    QTest::newRow("monthly by weekday timed")
        << 3 << false << tuesday << QStringLiteral("每月第 3周的 星期二 14时5分 提醒");
    // 1 September 2024 is a Sunday and closes the week that began on 26 August. That week's
    // Thursday, 29 August, is the fifth of its month, so the day counts as week 5, not week 1.
    QTest::newRow("week of the month before")
        << 3 << true << at(2024, 9, 1) << QStringLiteral("每月第 5 周的 星期日 提醒");
    QTest::newRow("monthly by date") << 4 << true << tuesday << QStringLiteral("每月第 17 天提醒");
    QTest::newRow("monthly by date timed") << 4 << false << tuesday << QStringLiteral("每月第 17 天 14时5分 提醒");
    QTest::newRow("yearly by day") << 5 << true << tuesday << QStringLiteral("每年 9月17日 提醒");
    QTest::newRow("yearly") << 6 << true << tuesday << QStringLiteral("每年 9月17日 提醒");
    QTest::newRow("yearly timed") << 6 << false << at(2024, 1, 2, 9, 0) << QStringLiteral("每年 1月2日 9时0分 提醒");
    QTest::newRow("every n days") << 7 << true << tuesday << QStringLiteral("每隔 3 天提醒");
    QTest::newRow("every n days timed") << 7 << false << tuesday << QStringLiteral("每隔 3 天 14时5分 提醒");
}

void ReminderTest::repeatText()
{
    QFETCH(int, code);
    QFETCH(bool, allDay);
    QFETCH(QDateTime, start);
    QFETCH(QString, text);
    CalendarEvent e = makeEvent(start, code, allDay);
    // Read by the code 7 rows, whose texts name an interval of 3 days; the other codes' texts show
    // no interval.
    e.CustInterval = 3;
    QCOMPARE(Reminders::repeatText(e), text);
}

// The due text depends on the kind, on words in the description and on the row variant. An alert
// for kind 2 with 生日提醒 in its description, or for kind 5 with 生日, gets the birthday wording. The
// rebuilt row gives the plain distance with the repetition in brackets. From 00:01 to 10:00 are 9
// hours 59 minutes, hence the 9 小时 in several rows.
void ReminderTest::noticeRows_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("code");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("alert");
    QTest::addColumn<QString>("due");
    const QDateTime birthday = at(2024, 9, 17, 0, 1);
    const QString name = QStringLiteral("张三：生日提醒");
    QTest::newRow("birthday today, alert")
        << "2" << name << 6 << birthday << at(2024, 9, 17, 10) << true << QStringLiteral("[今日寿星]");
    QTest::newRow("birthday today, rebuilt") << "2" << name << 6 << birthday << at(2024, 9, 17, 10) << false
                                             << QStringLiteral("已过期 9 小时(生日提醒：9月17日)");
    QTest::newRow("birthday tomorrow") << "2" << name << 6 << birthday << at(2024, 9, 16, 10) << true
                                       << QStringLiteral("[明日寿星]");
    QTest::newRow("birthday passed") << "2" << name << 6 << birthday << at(2024, 9, 20, 10) << true
                                     << QStringLiteral("已经过了 3 天");
    QTest::newRow("birthday ahead") << "2" << name << 6 << birthday << at(2024, 9, 12, 10) << true
                                    << QStringLiteral("距现在还有 5 天");
    // Kind 2 alone is not enough: without the word in the description the alert falls back to the
    // plain distance.
    QTest::newRow("kind 2 without the word, alert") << "2" << QStringLiteral("张三") << 6 << birthday
                                                    << at(2024, 9, 17, 10) << true << QStringLiteral("已过期 9 小时");
    QTest::newRow("special yearly birthday") << "5" << QStringLiteral("母亲生日") << 6 << birthday
                                             << at(2024, 9, 17, 10) << true << QStringLiteral("[今日寿星]");
    QTest::newRow("special yearly, rebuilt keeps the yearly text")
        << "5" << QStringLiteral("母亲生日") << 6 << birthday << at(2024, 9, 17, 10) << false
        << QStringLiteral("已过期 9 小时(每年 9月17日 提醒)");
    // A yearly event of kind 5 that is no birthday shows the distance alone in an alert, without
    // the yearly text its rebuilt row would carry.
    QTest::newRow("special yearly, alert") << "5" << QStringLiteral("续费") << 6 << birthday << at(2024, 9, 17, 10)
                                           << true << QStringLiteral("已过期 9 小时");
    // With no kind, the repetition is added even in an alert. From 15:05 on the 15th to 14:05 on
    // the 17th are 47 hours, which read as 2 days.
    QTest::newRow("weekly event of the user")
        << "" << QStringLiteral("例会") << 2 << at(2024, 9, 17, 14, 5) << at(2024, 9, 15, 15, 5) << true
        << QStringLiteral("距现在还有 2 天(每周 星期二 14时5分 提醒)");
    QTest::newRow("once") << "1" << QStringLiteral("回访") << 0 << at(2024, 9, 17, 9, 30) << at(2024, 9, 17, 9, 50)
                          << false << QStringLiteral("已过期 20 分钟");
}

void ReminderTest::noticeRows()
{
    QFETCH(QString, kind);
    QFETCH(QString, description);
    QFETCH(int, code);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, now);
    QFETCH(bool, alert);
    QFETCH(QString, due);
    // A start at 00:00 or 00:01 is taken as an all-day event. That is why the birthday rows, at
    // 00:01, expect a yearly text with no time, while the weekly row at 14:05 names its time.
    const CalendarEvent e
        = makeEvent(start, code, start.time() == QTime(0, 1) || start.time() == QTime(0, 0), kind, description);
    const QStringList row
        = Reminders::noticeRow(e, now, alert ? Reminders::RowVariant::Alert : Reminders::RowVariant::Rebuild);
    QCOMPARE(row.size(), 6);
    QCOMPARE(row[0], QStringLiteral("7"));
    QCOMPARE(row[1], description);
    QCOMPARE(row[2], due);
    QCOMPARE(row[3], kind);
    QCOMPARE(row[4], QStringLiteral("42"));
}

// Exact midnight drops the time, while 00:01 is written out as 0:01:00. The date part follows the
// setting, so 8 September becomes 2024-09-08 once the format asks for two digits.
void ReminderTest::startTextFollowsTheShortDateFormat()
{
    QCOMPARE(Reminders::startText(at(2024, 9, 17, 0, 1)), QStringLiteral("2024-9-17 0:01:00 星期二"));
    QCOMPARE(Reminders::startText(at(2024, 9, 17)), QStringLiteral("2024-9-17 星期二"));
    ShortDateFormat::set(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(Reminders::startText(at(2024, 9, 8, 14, 5)), QStringLiteral("2024-09-08 14:05:00 星期日"));
    // Puts back the format from initTestCase, which the tests after this one share.
    ShortDateFormat::set(QStringLiteral("yyyy-M-d"));
}

void ReminderTest::lunarText()
{
    int y = 0;
    int m = 0;
    int d = 0;
    QCOMPARE(Reminders::gLToNL(at(2024, 9, 17), y, m, d), QStringLiteral("二零二四年八月十五(属龙)"));
    QCOMPARE(QList<int>({y, m, d}), QList<int>({2024, 8, 15}));
    // Between 立春 and the lunar new year the old lunar year goes with the new animal.
    QCOMPARE(Reminders::gLToNL(at(2024, 2, 5), y, m, d), QStringLiteral("二零二三年腊月廿六(属龙)"));
    // A leap month is written, but its number alone is returned.
    QCOMPARE(Reminders::gLToNL(at(2023, 3, 22), y, m, d), QStringLiteral("二零二三年闰二月初一(属兔)"));
    QCOMPARE(QList<int>({y, m, d}), QList<int>({2023, 2, 1}));
    // A date outside the calendar's range gives an empty text and zeros. The three numbers still
    // hold 2023, 2 and 1 from the call before, so the zeros must really have been written.
    QCOMPARE(Reminders::gLToNL(at(1800, 1, 1), y, m, d), QString());
    QCOMPARE(QList<int>({y, m, d}), QList<int>({0, 0, 0}));
}

// The year in the lunar date plays no part in the search; month and day do. With nextYear 0 the
// result is the first such day on or after "from", with 1 the one in the lunar year after. Input
// that cannot be read or lies out of range gives a null date, not a guess.
void ReminderTest::nextLunarBirthday_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QString>("lunar");
    QTest::addColumn<int>("nextYear");
    QTest::addColumn<QDate>("expected");
    // Lunar 2024 runs from 10 February 2024 to 28 January 2025; its twelfth month has 29 days.
    QTest::newRow("this lunar year, still ahead") << QDate(2024, 6, 1) << "1990-8-15" << 0 << QDate(2024, 9, 17);
    QTest::newRow("two-digit month") << QDate(2024, 6, 1) << "1990-08-15" << 0 << QDate(2024, 9, 17);
    QTest::newRow("day 30 falls back to 29") << QDate(2024, 6, 1) << "1985-12-30" << 0 << QDate(2025, 1, 28);
    // Lunar 15 August of 2024 fell on 17 September, before the starting day, so the search moves
    // on to lunar 2025 and finds 6 October.
    QTest::newRow("already past: next lunar year") << QDate(2024, 10, 1) << "1990-8-15" << 0 << QDate(2025, 10, 6);
    QTest::newRow("on the day itself") << QDate(2024, 9, 17) << "1990-8-15" << 0 << QDate(2024, 9, 17);
    QTest::newRow("the lunar year after") << QDate(2024, 9, 17) << "1990-8-15" << 1 << QDate(2025, 10, 6);
    // On 1 January 2024 the lunar year is still 2023, whose second month is over. Lunar 2024 began
    // on 10 February and its second month on 10 March, so the tenth day is 19 March.
    QTest::newRow("a leap month's day falls on the ordinary month")
        << QDate(2024, 1, 1) << "2023-2-10" << 0 << QDate(2024, 3, 19);
    // The eighth month has 30 days in lunar 2024 and 29 in lunar 2025.
    QTest::newRow("day 30 ahead in a 30-day month") << QDate(2024, 6, 1) << "1985-8-30" << 0 << QDate(2024, 10, 2);
    QTest::newRow("day 30 past: the year after lacks it")
        << QDate(2024, 12, 1) << "1985-8-30" << 0 << QDate(2025, 10, 20);
    // The second hyphen is missing, so month and day cannot be told apart.
    QTest::newRow("no month") << QDate(2024, 6, 1) << "1990-815" << 0 << QDate();
    QTest::newRow("month 13") << QDate(2024, 6, 1) << "1990-13-1" << 0 << QDate();
    QTest::newRow("outside the table") << QDate(1800, 6, 1) << "1990-8-15" << 0 << QDate();
    // In December 2099 the first day of that lunar year is long past, and the next would belong to
    // lunar 2100, which is refused.
    QTest::newRow("past the years a lunar date may name") << QDate(2099, 12, 1) << "1990-1-1" << 0 << QDate();
}

void ReminderTest::nextLunarBirthday()
{
    QFETCH(QDate, from);
    QFETCH(QString, lunar);
    QFETCH(int, nextYear);
    QFETCH(QDate, expected);
    QCOMPARE(Reminders::nlToGl(from, lunar, nextYear), expected);
}

// Start and end are both given, because the event must keep its time of day and its length when it
// moves.
void ReminderTest::nextOccurrence_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("lunar");
    QTest::addColumn<QDateTime>("nextStart");
    QTest::addColumn<QDateTime>("nextEnd");
    const QDateTime s = at(2024, 9, 17, 14, 5);
    const QDateTime e = s.addSecs(29 * 60);
    QTest::newRow("daily") << 1 << s << QString() << s.addDays(1) << e.addDays(1);
    QTest::newRow("weekly") << 2 << s << QString() << s.addDays(7) << e.addDays(7);
    QTest::newRow("monthly by weekday") << 3 << s << QString() << at(2024, 10, 15, 14, 5) << at(2024, 10, 15, 14, 34);
    // The start counts as week 5, as it belongs to August's last week, and the next date is then
    // looked for as a fifth Sunday. September's Sundays are the 1st, 8th, 15th, 22nd and 29th.
    QTest::newRow("Sunday in week 5 of August")
        << 3 << at(2024, 9, 1, 8) << QString() << at(2024, 9, 29, 8) << at(2024, 9, 29, 8, 29);
    // 30 August 2024 is a fifth Friday; November is the next month with one.
    QTest::newRow("fifth Friday") << 3 << at(2024, 8, 30, 8) << QString() << at(2024, 11, 29, 8)
                                  << at(2024, 11, 29, 8, 29);
    // February 2024 has no 31st, so the date is cut to the 29th instead of running over into
    // March.
    QTest::newRow("monthly by date, cut to the month")
        << 4 << at(2024, 1, 31, 9) << QString() << at(2024, 2, 29, 9) << at(2024, 2, 29, 9, 29);
    // Code 5 keeps the number of the day in the year. 1 March 2024 is day 31 + 29 + 1 = 61; in
    // 2025, with 28 days in February, day 61 is 2 March. Code 6 keeps month and day instead.
    QTest::newRow("yearly by day number")
        << 5 << at(2024, 3, 1, 9) << QString() << at(2025, 3, 2, 9) << at(2025, 3, 2, 9, 29);
    QTest::newRow("yearly") << 6 << s << QString() << at(2025, 9, 17, 14, 5) << at(2025, 9, 17, 14, 34);
    // The next year has no such day, so the date falls back to the 28th and not forward to 1
    // March.
    QTest::newRow("29 February") << 6 << at(2024, 2, 29, 0, 1) << QString() << at(2025, 2, 28, 0, 1)
                                 << at(2025, 2, 28, 0, 30);
    // With a lunar date filled in, code 6 follows the lunar calendar: a year on is 6 October 2025,
    // not 17 September. The time 00:01 stays.
    QTest::newRow("lunar birthday") << 6 << at(2024, 9, 17, 0, 1) << QStringLiteral("1990-8-15")
                                    << at(2025, 10, 6, 0, 1) << at(2025, 10, 6, 0, 30);
}

void ReminderTest::nextOccurrence()
{
    QFETCH(int, code);
    QFETCH(QDateTime, start);
    QFETCH(QString, lunar);
    QFETCH(QDateTime, nextStart);
    QFETCH(QDateTime, nextEnd);
    const CalendarEvent e = makeEvent(start, code, false, QStringLiteral("2"), {}, lunar);
    QDateTime actualStart;
    QDateTime actualEnd;
    QVERIFY(Reminders::nextOccurrence(e, &actualStart, &actualEnd));
    QCOMPARE(actualStart, nextStart);
    QCOMPARE(actualEnd, nextEnd);
}

// The lunar row uses a day 30 of the twelfth month, which some lunar years lack, so the fallback
// to day 29 comes up among the steps.
void ReminderTest::aMomentYearsOnTakesTheRuleStepByStep_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("lunar");
    QTest::newRow("daily") << 1 << QString();
    QTest::newRow("weekly") << 2 << QString();
    QTest::newRow("monthly by weekday") << 3 << QString();
    QTest::newRow("monthly by date") << 4 << QString();
    QTest::newRow("yearly by day number") << 5 << QString();
    QTest::newRow("yearly") << 6 << QString();
    QTest::newRow("lunar yearly") << 6 << QStringLiteral("1990-12-30");
}

// nextOccurrenceAfter may take any shortcut as long as it lands where the single steps do. A step
// sees only the dates of the one before it, so a 31st once cut to a shorter month goes on from the
// cut day; a shortcut reckoned from the first start would differ.
void ReminderTest::aMomentYearsOnTakesTheRuleStepByStep()
{
    QFETCH(int, code);
    QFETCH(QString, lunar);
    // Starts of 2000 to 2024 on any day and minute (29 February, the 31st, fifth weekdays among them), cleared at
    // moments up to years later, some before the start, some with the range end in between: the first date after
    // the moment is the rule's next occurrence taken one step at a time.
    QRandomGenerator random(quint32(code * 31 + lunar.size()));
    for (int i = 0; i < 400; ++i) {
        const QDateTime start(
            QDate(2000, 1, 1).addDays(random.bounded(25 * 366)), QTime(random.bounded(24), random.bounded(60)));
        CalendarEvent e = makeEvent(start, code, false, QStringLiteral("5"), {}, lunar);
        // About a third of the events last 36 hours, so their end lies on a later day than their
        // start and has to move along with it.
        e.EndTime = start.addSecs(random.bounded(3) == 0 ? 36 * 3600 : 29 * 60);
        // About a quarter get an early range end. It is a midnight and may fall on the start's own
        // day, in which case nothing follows at all.
        if (random.bounded(4) == 0)
            e.RepeatRangeEnd = QDateTime(start.date().addDays(random.bounded(8 * 366)), QTime(0, 0));
        // Stepped a day at a time, a few months make the point.
        const int spanDays = code == 1 ? 120 : (code == 2 ? 800 : 9 * 366);
        // The moment lies between 30 days before the start and the span less 30 days after it. For
        // daily events that means up to 90 days, or about 90 steps of the loop below.
        const QDateTime moment = start.addSecs(qint64(random.bounded(spanDays * 24)) * 3600 - 30 * 24 * 3600);
        QDateTime expectedStart;
        QDateTime expectedEnd;
        bool expected = false;
        // This copy is moved along step by step while e stays as it was for the call under test.
        CalendarEvent cur = e;
        // The loop ends without a result when the rule has no further date, and then
        // nextOccurrenceAfter must return false too. The date has to be later than the moment; one
        // equal to it is stepped over. Even if the moment lies before the start, the first
        // candidate is the occurrence after the start.
        while (Reminders::nextOccurrence(cur, &expectedStart, &expectedEnd)) {
            cur.StartTime = expectedStart;
            cur.EndTime = expectedEnd;
            if (expectedStart > moment) {
                expected = true;
                break;
            }
        }
        QDateTime actualStart;
        QDateTime actualEnd;
        const bool actual = Reminders::nextOccurrenceAfter(e, moment, &actualStart, &actualEnd);
        // Names the start and the moment in the failure message, as random data says little
        // without them.
        const QString which = start.toString(Qt::ISODate) + QStringLiteral(" cleared ") + moment.toString(Qt::ISODate);
        QVERIFY2(actual == expected, qPrintable(which));
        // Without a next occurrence the two output dates are left out of the comparison.
        if (expected) {
            QVERIFY2(actualStart == expectedStart, qPrintable(which + QStringLiteral(": ") + actualStart.toString()));
            QVERIFY2(actualEnd == expectedEnd, qPrintable(which + QStringLiteral(": ") + actualEnd.toString()));
        }
    }
}

// A false result means there is nothing to move the event to. Code 0 does not repeat, and code 7
// gives no next date here although repeatText has a wording for it. The yearly row would reach 5
// January 2055, past the end of 2054, and the daily one 18 September, past a range that ends at
// midnight on the 17th.
void ReminderTest::nothingFollowsTheRangeEnd_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("rangeEnd");
    QTest::newRow("once") << 0 << at(2024, 9, 17, 9) << at(2054, 12, 30);
    QTest::newRow("every n days") << 7 << at(2024, 9, 17, 9) << at(2054, 12, 30);
    QTest::newRow("yearly past the range end") << 6 << at(2054, 1, 5, 0, 1) << at(2054, 12, 30);
    QTest::newRow("daily past the range end") << 1 << at(2024, 9, 17, 9) << at(2024, 9, 17);
}

void ReminderTest::nothingFollowsTheRangeEnd()
{
    QFETCH(int, code);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, rangeEnd);
    CalendarEvent e = makeEvent(start, code, false);
    e.RepeatRangeEnd = rangeEnd;
    QDateTime s;
    QDateTime end;
    QVERIFY(!Reminders::nextOccurrence(e, &s, &end));
}

// Weekdays run from 1 for Monday to 7 for Sunday, and the week is the count of that weekday within
// the month. A month without a fifth one is passed over: after September, October 2024 has four
// Fridays too, so the result is 29 November. No month has a sixth, so week 6 gives a null date
// instead of an endless search.
void ReminderTest::weekdayOfTheMonth_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("week");
    QTest::addColumn<int>("weekday");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("first Monday") << 2024 << 9 << 1 << 1 << QDate(2024, 9, 2);
    QTest::newRow("third Tuesday") << 2024 << 9 << 3 << 2 << QDate(2024, 9, 17);
    QTest::newRow("fifth Sunday") << 2024 << 9 << 5 << 7 << QDate(2024, 9, 29);
    QTest::newRow("no fifth Friday until November") << 2024 << 9 << 5 << 5 << QDate(2024, 11, 29);
    // December 2024 has four Wednesdays, so the search has to carry into January and raise the
    // year with it.
    QTest::newRow("across the year") << 2024 << 12 << 5 << 3 << QDate(2025, 1, 29);
    QTest::newRow("week 6") << 2024 << 9 << 6 << 1 << QDate();
}

void ReminderTest::weekdayOfTheMonth()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, week);
    QFETCH(int, weekday);
    QFETCH(QDate, expected);
    QCOMPARE(Reminders::getMyWeekDate(year, month, week, weekday), expected);
}

void ReminderTest::aKilledClearingClearsAllOrNone()
{
    // The clearing runs in a process of its own, because killing it must not take the test along.
    // The program is expected beside the test's executable.
    const QString worker = QCoreApplication::applicationDirPath() + QStringLiteral("/reminder_clear_worker");
    QVERIFY(QFileInfo::exists(worker));
    // A book with 20,000 due reminders: half of them once (they are disarmed), half yearly (they move a year on).
    AppFolder folder;
    const QString base = folder.file(QStringLiteral("base.mdb"));
    QVERIFY(QFile::copy(folder.file(QStringLiteral("DudizURE.emp")), base));
    // A copied file takes over the permissions of its source, so a read-only one would leave a
    // base that cannot be filled.
    QVERIFY(QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner));
    {
        // The block ends the connection before the file is copied for the rounds; the guard also
        // closes it when a check inside fails and returns early.
        QVERIFY(Db::open(QStringLiteral("kill"), base, Db::OpenMode::ReadWrite));
        const auto close = qScopeGuard([] { Db::close(QStringLiteral("kill")); });
        // Odd numbers become events due once on 16 September 2024, even ones yearly events of 17
        // September 2023, 10,000 of each and all armed. The two kinds need different changes, so a
        // clearing stopped between them would show in the counts.
        QVERIFY(Db::exec(Db::connection(QStringLiteral("kill")),
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
                           "insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, AlarmSet, "
                           "AlarmAdvance, AlarmAdvanceType, RepeatCode, RepeatRangeEnd, UserField0, UserField4) "
                           "select i, iif(i % 2, '2024-09-16 08:00:00', '2023-09-17 00:01:00'), "
                           "iif(i % 2, '2024-09-16 08:30:00', '2023-09-17 00:30:00'), 1, '提醒', 1, 15, 0, "
                           "iif(i % 2, 0, 6), '2099-12-31 00:00:00', '2', '' from n")));
    }
    // None is a book as it was before, All a fully cleared one, and Torn whatever lies in between
    // or cannot be opened.
    enum class Outcome { None, All, Torn };
    const auto outcomeOf = [](const QString& file, QString* integrity) {
        QString error;
        // Opened for writing, because SQLite may have to roll back what the killed process left
        // behind before the file can be read.
        if (!Db::open(QStringLiteral("check"), file, Db::OpenMode::ReadWrite, &error)) {
            *integrity = error;
            return Outcome::Torn;
        }
        const auto value = [](const QString& sql) { return Db::scalar(Db::connection(QStringLiteral("check")), sql); };
        *integrity = value(QStringLiteral("pragma integrity_check")).toString();
        const int armed = value(QStringLiteral("select count(*) from Events where AlarmSet = 1")).toInt();
        const int moved
            = value(QStringLiteral("select count(*) from Events where RepeatCode = 6 "
                                   "and StartTime = '2024-09-17 00:01:00' and EndTime = '2024-09-17 00:30:00'"))
                  .toInt();
        Db::close(QStringLiteral("check"));
        // Untouched, all 20,000 are armed and no yearly event has moved. Cleared, the 10,000
        // single ones are disarmed, while the yearly ones stay armed with their dates a year on.
        // Other pairs of numbers mean a partial write.
        if (armed == 20000 && moved == 0)
            return Outcome::None;
        if (armed == 10000 && moved == 10000)
            return Outcome::All;
        return Outcome::Torn;
    };
    // One run to the end gives the length of the write; then kills at random moments of it.
    const auto runOnce = [&](int round, int killAfterMs, bool* committed, qint64* wroteMs) {
        // A fresh copy of the base for each round, so no round starts from what an earlier kill
        // left.
        const QString file = folder.file(QStringLiteral("round%1.mdb").arg(round));
        QFile::copy(base, file);
        QProcess p;
        // Cleared the day they came due: the yearly ones move to 17 September 2024, a year on and still ahead.
        p.start(worker, {file, QStringLiteral("2024-09-16 09:00:00")});
        if (!p.waitForStarted())
            return file;
        // The clock starts when the worker reports that it is ready, which keeps the time it needs
        // to start out of the measurement. The state is checked as well, so a worker that ends
        // early does not leave the loop waiting.
        while (!p.readAllStandardOutput().contains("ready") && p.state() == QProcess::Running)
            p.waitForReadyRead(100);
        QElapsedTimer clock;
        clock.start();
        // A negative delay lets the worker run to its end. kill() gives it no chance to finish or
        // tidy up, unlike a polite request to close.
        if (killAfterMs >= 0) {
            QThread::msleep(ulong(killAfterMs));
            p.kill();
        }
        p.waitForFinished(60000);
        *wroteMs = clock.elapsed();
        *committed = p.readAllStandardOutput().contains("committed");
        return file;
    };
    bool committed = false;
    qint64 writeMs = 0;
    QString integrity;
    // Round 0 is not killed. It proves that the worker does the whole job and measures how long
    // that takes, which sets the range for the kills.
    QCOMPARE(outcomeOf(runOnce(0, -1, &committed, &writeMs), &integrity), Outcome::All);
    QVERIFY(committed);
    QRandomGenerator random(41);
    int torn = 0;
    // Counts kills that left the book untouched. A kill after the data was written but before the
    // worker reported it leaves All without "committed", and is counted neither here nor as torn.
    int killedWriting = 0;
    for (int round = 1; round <= 8; ++round) {
        qint64 ms = 0;
        // The delay runs from 0 to the measured time, both included: a write of 300 ms gives kills
        // between 0 and 300 ms.
        const QString file = runOnce(round, random.bounded(int(writeMs) + 1), &committed, &ms);
        const Outcome outcome = outcomeOf(file, &integrity);
        // Checked apart from the counts, since a damaged file could still give the right numbers.
        QCOMPARE(integrity, QStringLiteral("ok"));
        if (outcome == Outcome::Torn)
            ++torn;
        // Reported written, it is written.
        if (committed)
            QCOMPARE(outcome, Outcome::All);
        else if (outcome == Outcome::None)
            ++killedWriting;
    }
    QCOMPARE(torn, 0);
    // Without this the test would pass even if the worker had finished before each kill, and would
    // then prove nothing.
    QVERIFY2(killedWriting > 0, "no kill came while the clearing was being written");
    qInfo("the write took %lld ms; %d of 8 kills came while it was being written", writeMs, killedWriting);
}

ORVANE_TEST_CLASS(ReminderTest)

#include "tst_reminders.moc"
