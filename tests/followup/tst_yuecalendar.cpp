/*
 * Checks the TYueCalendar widget by sending it clicks, drags, keys and pointer moves, and by
 * setting its properties, then comparing its dates, texts and signals with expected values. The
 * broadest check runs a Python script as a second opinion: the script prints one line per day,
 * oracle() parses these into OracleDay records, and the name tables turn the numbers into the text
 * a cell should show. The other tests use literal dates and strings. Each test builds its own
 * calendar, so the only state they share is the fixed clock, which init() sets and cleanup()
 * releases.
 */
#include "followup/YueCalendar.h"
#include "platform/logic/Clock.h"
#include "tests/support/AppFolder.h"
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The names a calendar shows, written out here apart from the program's own tables.
const QStringList kDayNames = {QString(), QStringLiteral("初一"), QStringLiteral("初二"), QStringLiteral("初三"),
    QStringLiteral("初四"), QStringLiteral("初五"), QStringLiteral("初六"), QStringLiteral("初七"),
    QStringLiteral("初八"), QStringLiteral("初九"), QStringLiteral("初十"), QStringLiteral("十一"),
    QStringLiteral("十二"), QStringLiteral("十三"), QStringLiteral("十四"), QStringLiteral("十五"),
    QStringLiteral("十六"), QStringLiteral("十七"), QStringLiteral("十八"), QStringLiteral("十九"),
    QStringLiteral("二十"), QStringLiteral("廿一"), QStringLiteral("廿二"), QStringLiteral("廿三"),
    QStringLiteral("廿四"), QStringLiteral("廿五"), QStringLiteral("廿六"), QStringLiteral("廿七"),
    QStringLiteral("廿八"), QStringLiteral("廿九"), QStringLiteral("三十")};
// As with the day names, an empty entry at index 0 lets the month number serve directly as the
// index: month 8 gives 八月, and month 12 gives 腊月.
const QStringList kMonthNames
    = {QString(), QStringLiteral("正月"), QStringLiteral("二月"), QStringLiteral("三月"), QStringLiteral("四月"),
        QStringLiteral("五月"), QStringLiteral("六月"), QStringLiteral("七月"), QStringLiteral("八月"),
        QStringLiteral("九月"), QStringLiteral("十月"), QStringLiteral("十一月"), QStringLiteral("腊月")};
// Unlike the two tables above, this one counts from 0, because the oracle's term is a zero-based
// index with -1 for no term. Index 0 is 小寒, the first term of the calendar year, and 15 is 处暑.
const QStringList kTermNames
    = {QStringLiteral("小寒"), QStringLiteral("大寒"), QStringLiteral("立春"), QStringLiteral("雨水"),
        QStringLiteral("惊蛰"), QStringLiteral("春分"), QStringLiteral("清明"), QStringLiteral("谷雨"),
        QStringLiteral("立夏"), QStringLiteral("小满"), QStringLiteral("芒种"), QStringLiteral("夏至"),
        QStringLiteral("小暑"), QStringLiteral("大暑"), QStringLiteral("立秋"), QStringLiteral("处暑"),
        QStringLiteral("白露"), QStringLiteral("秋分"), QStringLiteral("寒露"), QStringLiteral("霜降"),
        QStringLiteral("立冬"), QStringLiteral("小雪"), QStringLiteral("大雪"), QStringLiteral("冬至")};
// The position of each character is its digit value, so kDigits[2] is 二.
const QString kDigits = QStringLiteral("零一二三四五六七八九");

// Spells the year digit by digit and not as a number, as lunar dates are written: 2024 becomes
// 二零二四年.
QString yearText(int year)
{
    QString text;
    for (const QChar c : QString::number(year))
        text += kDigits[c.digitValue()];
    return text + QStringLiteral("年");
}

// One day as the Python script reports it. The records are filled by position in oracle(), so the
// order of these fields must stay in step with that initializer.
struct OracleDay
{
    QDate date;
    QChar source; // 'L' lunardate, 'A' by the new moons, '-' none
    int year = 0;
    int month = 0;
    int day = 0;
    bool leap = false;
    // Index into kTermNames, or -1 when no solar term falls on the day.
    int term = -1;
};

// The independent peer's answer for `count` days from `first`.
QList<OracleDay> oracle(const QDate& first, int count, QString* error)
{
    QProcess python;
    // The script gets the first date in ISO form and the number of days, both as separate
    // arguments, so no shell quoting is involved.
    python.start(QStringLiteral("/usr/bin/python3"),
        {AppFolder::sourceFolder() + QStringLiteral("tests/followup/lunar_cells.py"), first.toString(Qt::ISODate),
            QString::number(count)});
    QList<OracleDay> days;
    // A script that cannot start, runs longer than a minute or exits with an error leaves the list
    // empty and puts the reason in *error. On success *error is not touched, so the caller must
    // pass in an empty string.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError()) + python.errorString();
        return days;
    }
    for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '));
        // A day has exactly seven fields separated by single spaces: date, source, year, month,
        // day, leap flag and term. Lines of another shape, such as the empty piece after the last
        // newline, are dropped, so the caller has to check the number of days it got back.
        if (f.size() != 7)
            continue;
        days.append(OracleDay {QDate::fromString(f[0], Qt::ISODate), f[1][0], f[2].toInt(), f[3].toInt(), f[4].toInt(),
            f[5] == QLatin1String("1"), f[6].toInt()});
    }
    return days;
}

// The week start before the first of the month; a whole week back when the month begins on it.
QDate expectedGridStart(const QDate& inMonth, bool iso)
{
    QDate d(inMonth.year(), inMonth.month(), 1);
    // Qt numbers the days of the week from Monday as 1 to Sunday as 7.
    const int weekStart = iso ? 1 : 7;
    // The step back comes before the test, so a month that begins on the week start still gets a
    // full row of earlier days. September 2024 begins on a Sunday: with Sunday weeks the loop
    // passes 31 August and stops at 25 August, not at 1 September.
    do {
        d = d.addDays(-1);
    } while (d.dayOfWeek() != weekStart);
    return d;
}

// Clicks the middle of a cell. The cell number counts from the current grid start, so the same
// number means another date once the calendar shows another month.
void clickCell(TYueCalendar& cal, int cell, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseClick(&cal, Qt::LeftButton, mods, cal.cellRect(cell).center());
}
} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, and feeds each
// function whose name has a _data twin with the rows of that twin.
class YueCalendarTest : public QObject
{
    Q_OBJECT
private slots:
    // Pins the current time so that nothing depending on today varies between runs.
    void init() { Clock::setFixed(QDateTime(QDate(2024, 9, 17), QTime(10, 0))); }
    void cleanup() { Clock::setFixed({}); }
    void cellsAgreeWithTheOracle_data();
    void cellsAgreeWithTheOracle();
    void gridStart_data();
    void gridStart();
    void datesOutsideTheYearsAreIgnored();
    void daysWithoutALunarDateCannotBeChosen();
    void clickOnEachCellCentreSelectsIt();
    void reclickFiresNoChange();
    void keysMoveTheDate_data();
    void keysMoveTheDate();
    void dragSelectsAsItGoes();
    void arrowsMoveByMonthsAndYears();
    void hoverHint();
    void hintOfDays();
    void festivalCutToTheRoom();
    void sharedStripShowsTheFestival();
    void chineseEarShowsStemBranches();
    void fontFitMatchesALinearSearch();
    void propertiesKeepTheDateInRange();
};

void YueCalendarTest::cellsAgreeWithTheOracle_data()
{
    QTest::addColumn<QDate>("month");
    QTest::addColumn<bool>("iso");
    // The rows at both ends of the table make the grid reach past it, into 1899 and into 2101,
    // where days have no lunar date.
    QTest::newRow("January 1900, starts in 1899") << QDate(1900, 1, 15) << false;
    QTest::newRow("March 2023, a leap second month") << QDate(2023, 3, 22) << false;
    QTest::newRow("April 2023, leap month in ISO weeks") << QDate(2023, 4, 10) << true;
    QTest::newRow("December 2100, runs into 2101") << QDate(2100, 12, 5) << false;
    // Months with a term the approximation put on another day.
    QTest::newRow("August 2024, 处暑 on the 22nd") << QDate(2024, 8, 22) << false;
    QTest::newRow("June 2026, 芒种 on the 5th") << QDate(2026, 6, 5) << true;
    QTest::newRow("December 2017, 冬至 on the 22nd") << QDate(2017, 12, 22) << false;
}

void YueCalendarTest::cellsAgreeWithTheOracle()
{
    QFETCH(QDate, month);
    QFETCH(bool, iso);
    TYueCalendar cal;
    cal.resize(700, 560);
    // The week rule is set before the date here, and both must be in place before gridStart() is
    // read, since the start depends on the two together.
    cal.setUseISO8601(iso);
    cal.setDate(month);
    QCOMPARE(cal.Date(), month);
    QCOMPARE(cal.gridStart(), expectedGridStart(month, iso));

    QString error;
    // The oracle is asked from the calendar's own grid start, so record i and cell i stand for the
    // same day. That start was checked against expectedGridStart() just before.
    const QList<OracleDay> days = oracle(cal.gridStart(), TYueCalendar::kCells, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(days.size(), TYueCalendar::kCells);
    // Mismatches are gathered and reported together at the end, because a failing QCOMPARE would
    // leave the function at the first wrong cell.
    QStringList problems;
    for (int i = 0; i < TYueCalendar::kCells; ++i) {
        const OracleDay& o = days[i];
        QCOMPARE(cal.cellDate(i), o.date);
        // Days the oracle has no lunar date for, and all days from 2101 on, count as outside the
        // calendar's table even if the oracle could convert them.
        const bool inTable = o.source != QLatin1Char('-') && o.date < QDate(2101, 1, 1);
        QString expected;
        // A solar term takes the place of the lunar day, even on a day outside the table.
        // Otherwise the first day of a lunar month shows the month's name and later days show the
        // day's name. 2023-03-22 is day 1 of the leap second month, so its cell reads 闰二月, and
        // 2023-03-26 reads 初五.
        if (o.term >= 0)
            expected = kTermNames[o.term];
        else if (inTable)
            expected
                = o.day == 1 ? (o.leap ? QStringLiteral("闰") : QString()) + kMonthNames[o.month] : kDayNames[o.day];
        if (cal.lunarText(o.date) != expected)
            problems << QStringLiteral("%1: %2, expected %3")
                            .arg(o.date.toString(Qt::ISODate), cal.lunarText(o.date), expected);
        // A day without a lunar date has no hint; the others name their lunar date.
        const QString hint = cal.hintText(o.date);
        if (!inTable) {
            if (!hint.isEmpty())
                problems << o.date.toString(Qt::ISODate) + QStringLiteral(" has a hint: ") + hint;
            continue;
        }
        const QString lunarLine = QStringLiteral("农历= ") + yearText(o.year)
            + (o.leap ? QStringLiteral("闰") : QString()) + kMonthNames[o.month] + kDayNames[o.day];
        // Splitting first makes this a match of one entire line, so extra text before or after the
        // lunar date on that line would count as a problem.
        if (!hint.split(QLatin1Char('\n')).contains(lunarLine))
            problems << o.date.toString(Qt::ISODate) + QStringLiteral(" hint: ") + hint + QStringLiteral(" lacks ")
                    + lunarLine;
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // Painting a month at the ends of the table draws every cell.
    QVERIFY(!cal.grab().isNull());
}

void YueCalendarTest::gridStart_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("iso");
    QTest::addColumn<QDate>("start");
    QTest::newRow("September 2024 begins on Sunday") << QDate(2024, 9, 17) << false << QDate(2024, 8, 25);
    QTest::newRow("same month, Monday weeks") << QDate(2024, 9, 17) << true << QDate(2024, 8, 26);
    QTest::newRow("July 2024 begins on Monday") << QDate(2024, 7, 4) << true << QDate(2024, 6, 24);
    QTest::newRow("July 2024, Sunday weeks") << QDate(2024, 7, 4) << false << QDate(2024, 6, 30);
    // 1 January 1900 was a Monday, so Sunday weeks need one day of 1899 and Monday weeks a full
    // seven.
    QTest::newRow("January 1900") << QDate(1900, 1, 1) << false << QDate(1899, 12, 31);
    QTest::newRow("January 1900, Monday weeks") << QDate(1900, 1, 1) << true << QDate(1899, 12, 25);
}

void YueCalendarTest::gridStart()
{
    QFETCH(QDate, date);
    QFETCH(bool, iso);
    QFETCH(QDate, start);
    TYueCalendar cal;
    cal.setUseISO8601(iso);
    cal.setDate(date);
    QCOMPARE(cal.gridStart(), start);
    for (int i = 0; i < TYueCalendar::kCells; ++i)
        QCOMPARE(cal.cellDate(i), start.addDays(i));
}

void YueCalendarTest::datesOutsideTheYearsAreIgnored()
{
    TYueCalendar cal;
    const QList<QPair<QDate, QDate>> cases
        = {{QDate(1900, 1, 1), QDate(1899, 12, 31)}, {QDate(2100, 12, 31), QDate(2101, 1, 1)}};
    // The spy is created after the valid date is set, so it would count only signals from the two
    // rejected calls. An invalid QDate is ignored in the same way as one outside 1900 to 2100.
    for (const auto& [inside, outside] : cases) {
        cal.setDate(inside);
        QSignalSpy changed(&cal, &TYueCalendar::OnChange);
        cal.setDate(outside);
        cal.setDate(QDate());
        QCOMPARE(cal.Date(), inside);
        QCOMPARE(changed.count(), 0);
    }
}

void YueCalendarTest::daysWithoutALunarDateCannotBeChosen()
{
    TYueCalendar cal;
    // Clicks go to pixel positions, so the widget needs a size before cellRect() is used.
    cal.resize(700, 560);
    // January 1900: 1899-12-31 and the days before lunar new year (1900-01-31) have no lunar date.
    cal.setDate(QDate(1900, 1, 31));
    QSignalSpy changed(&cal, &TYueCalendar::OnChange);
    // With the grid starting on 1899-12-31, cell n is that date plus n days: cell 1 is 1 January
    // and cell 30 is 30 January, the last day before the lunar new year. Such days are refused
    // only as clicks; setDate() accepts them, as the gridStart rows for 1900-01-01 show.
    for (int cell : {0, 1, 5, 30}) {
        QVERIFY(cal.cellDate(cell) < QDate(1900, 1, 31));
        clickCell(cal, cell);
        QCOMPARE(cal.Date(), QDate(1900, 1, 31));
    }
    QCOMPARE(changed.count(), 0);
    clickCell(cal, 33); // 1900-02-02
    QCOMPARE(cal.Date(), QDate(1900, 2, 2));

    // December 2100: the days of 2101 are not chosen either.
    cal.setDate(QDate(2100, 12, 31));
    // Drops the signals of the accepted click and of setDate(), so that the count below covers
    // only the click into 2101.
    changed.clear();
    const int lastCell = TYueCalendar::kCells - 1;
    QCOMPARE(cal.cellDate(lastCell).year(), 2101);
    clickCell(cal, lastCell);
    QCOMPARE(cal.Date(), QDate(2100, 12, 31));
    QCOMPARE(changed.count(), 0);
}

void YueCalendarTest::clickOnEachCellCentreSelectsIt()
{
    // None of these widths is a multiple of 7, which brings out rounding differences between where
    // a cell is drawn and where a click is looked up.
    for (const QSize& size : {QSize(300, 210), QSize(944, 657), QSize(383, 301)}) {
        TYueCalendar cal;
        cal.resize(size);
        cal.setDate(QDate(2024, 9, 17));
        const QDate start = cal.gridStart();
        for (int cell = 0; cell < TYueCalendar::kCells; ++cell) {
            // Clicking a cell of another month moves the grid: come back first.
            cal.setDate(QDate(2024, 9, 17));
            // Checks that cellAt() undoes cellRect() before clicking, so a geometry error shows up
            // apart from an error in the mouse handling.
            QCOMPARE(cal.cellAt(cal.cellRect(cell).center()), cell);
            clickCell(cal, cell);
            QCOMPARE(cal.Date(), start.addDays(cell));
        }
    }
}

void YueCalendarTest::reclickFiresNoChange()
{
    TYueCalendar cal;
    cal.resize(700, 560);
    cal.setDate(QDate(2024, 9, 17));
    QSignalSpy changed(&cal, &TYueCalendar::OnChange);
    // The cell number is taken from the grid start, so it stays right whichever day the week
    // begins on.
    const int cell = int(cal.gridStart().daysTo(QDate(2024, 9, 18)));
    clickCell(cal, cell);
    QCOMPARE(changed.count(), 1);
    clickCell(cal, cell);
    // Neither a second click on the selected day nor setDate() with the same day may fire OnChange
    // again, so the count stays at 1.
    cal.setDate(QDate(2024, 9, 18));
    QCOMPARE(changed.count(), 1);
}

void YueCalendarTest::keysMoveTheDate_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QDate>("expected");
    // This must be the date keysMoveTheDate() starts from. The 31st is chosen because a month step
    // may have to shorten it: February 2024 has 29 days, so PageDown lands on the 29th, while
    // December keeps the 31st.
    const QDate from(2024, 1, 31);
    QTest::newRow("PageDown cuts to February") << int(Qt::Key_PageDown) << 0 << QDate(2024, 2, 29);
    QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 0 << QDate(2023, 12, 31);
    QTest::newRow("Home") << int(Qt::Key_Home) << 0 << QDate(2024, 1, 1);
    // The start is already the last day of January, so End leaves it in place.
    QTest::newRow("End") << int(Qt::Key_End) << 0 << from;
    QTest::newRow("Left") << int(Qt::Key_Left) << 0 << QDate(2024, 1, 30);
    QTest::newRow("Right") << int(Qt::Key_Right) << 0 << QDate(2024, 2, 1);
    QTest::newRow("Up") << int(Qt::Key_Up) << 0 << QDate(2024, 1, 24);
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << QDate(2024, 2, 7);
    QTest::newRow("Shift+Down does nothing") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << from;
    QTest::newRow("Ctrl+Right does nothing") << int(Qt::Key_Right) << int(Qt::ControlModifier) << from;
}

void YueCalendarTest::keysMoveTheDate()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QDate, expected);
    TYueCalendar cal;
    cal.setDate(QDate(2024, 1, 31));
    // Key and modifiers travel through the data table as plain integers and are turned back into
    // Qt's types here.
    QTest::keyClick(&cal, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(cal.Date(), expected);
    // The spy starts after the first key, so it sees only what Return does: one OnClick and no
    // change of date.
    QSignalSpy clicked(&cal, &TYueCalendar::OnClick);
    QTest::keyClick(&cal, Qt::Key_Return);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(cal.Date(), expected);
}

void YueCalendarTest::dragSelectsAsItGoes()
{
    TYueCalendar cal;
    cal.resize(700, 560);
    cal.setDate(QDate(2024, 9, 10));
    QSignalSpy changed(&cal, &TYueCalendar::OnChange);
    const QDate start = cal.gridStart();
    const int first = int(start.daysTo(QDate(2024, 9, 11)));
    // The press alone already selects 11 September; the three moves then select the 12th, 13th and
    // 14th, which makes the four changes counted below. The release adds none.
    QTest::mousePress(&cal, Qt::LeftButton, {}, cal.cellRect(first).center());
    for (int cell = first + 1; cell <= first + 3; ++cell) {
        // A move has no button of its own, but lists the left button as held. That held button is
        // what tells a drag from plain hovering.
        QMouseEvent move(QEvent::MouseMove, QPointF(cal.cellRect(cell).center()),
            QPointF(cal.mapToGlobal(cal.cellRect(cell).center())), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&cal, &move);
        QCOMPARE(cal.Date(), start.addDays(cell));
    }
    QTest::mouseRelease(&cal, Qt::LeftButton, {}, cal.cellRect(first + 3).center());
    QCOMPARE(changed.count(), 4);
    // Without the button held, moving only hints.
    QTest::mouseMove(&cal, cal.cellRect(first).center());
    QCOMPARE(cal.Date(), QDate(2024, 9, 14));
}

void YueCalendarTest::arrowsMoveByMonthsAndYears()
{
    TYueCalendar cal;
    cal.resize(700, 560);
    // Arrows 0 to 3 mean a year back, a month back, a month on and a year on. Each step starts
    // from the date the last one left, so the four clicks lead from 2024-01-31 to 2022-12-31 and
    // back again.
    const QList<QPair<int, QDate>> steps
        = {{0, QDate(2023, 1, 31)}, {1, QDate(2022, 12, 31)}, {2, QDate(2023, 1, 31)}, {3, QDate(2024, 1, 31)}};
    cal.setDate(QDate(2024, 1, 31));
    for (const auto& [arrow, expected] : steps) {
        QVERIFY(cal.titleRect().contains(cal.arrowRect(arrow)));
        QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.arrowRect(arrow).center());
        QCOMPARE(cal.Date(), expected);
    }
    // The arrows stop at the ends of the years the calendar knows.
    cal.setDate(QDate(2100, 6, 1));
    QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.arrowRect(3).center());
    QCOMPARE(cal.Date(), QDate(2100, 6, 1));
    cal.setShowArrow(false);
    cal.setDate(QDate(2024, 1, 31));
    // With the arrows switched off, a click near the left edge of the title must not act as one.
    QTest::mouseClick(&cal, Qt::LeftButton, {}, QPoint(8, cal.titleRect().center().y()));
    QCOMPARE(cal.Date(), QDate(2024, 1, 31));
}

void YueCalendarTest::hoverHint()
{
    QWidget window;
    // The calendar belongs to the window and is deleted with it.
    auto* cal = new TYueCalendar(&window);
    cal->resize(700, 560);
    window.resize(700, 560);
    window.show();
    // Pointer moves are sent only once the window is on screen, and the hint is then polled with
    // the QTRY macros because it need not appear at once.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    cal->setDate(QDate(2024, 9, 17));
    const int cell = int(cal->gridStart().daysTo(QDate(2024, 9, 17)));
    TCalendarHint* hint = cal->hintWindow();

    QTest::mouseMove(cal, cal->cellRect(cell).center());
    QTRY_VERIFY(hint->isVisible());
    QCOMPARE(hint->text(), cal->hintText(QDate(2024, 9, 17)));
    QVERIFY(!hint->testAttribute(Qt::WA_WState_Hidden));
    // The hint lets mouse events pass through to what lies beneath it, so it cannot take the
    // pointer away from the calendar.
    QVERIFY(hint->windowFlags() & Qt::WindowTransparentForInput);

    QTest::mouseMove(cal, cal->cellRect(cell + 1).center());
    QTRY_COMPARE(hint->text(), cal->hintText(QDate(2024, 9, 18)));
    QTest::mouseMove(cal, cal->arrowRect(1).center());
    QTRY_COMPARE(hint->text(), QStringLiteral("上一月"));
    QTest::mouseMove(cal, cal->arrowRect(3).center());
    QTRY_COMPARE(hint->text(), QStringLiteral("下一年"));
    // Over the title between the arrows there is nothing to say.
    QTest::mouseMove(cal, cal->titleRect().center());
    QTRY_VERIFY(!hint->isVisible());
    QTest::mouseMove(cal, cal->cellRect(cell).center());
    QTRY_VERIFY(hint->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(cal, &leave);
    // sendEvent() delivers the event before it returns, so the hint must be hidden at once and no
    // polling is needed.
    QVERIFY(!hint->isVisible());

    // Over a day without a lunar date the hint hides.
    cal->setDate(QDate(1900, 1, 31));
    QTest::mouseMove(cal, cal->cellRect(1).center());
    QTRY_VERIFY(!hint->isVisible());
}

void YueCalendarTest::hintOfDays()
{
    TYueCalendar cal;
    // The week number counts weeks from Sunday, with 1 January in week 1. 2023 began on a Sunday,
    // so 26 March, day 85, opens week 13 in the next case, where ISO 8601 would say week 12.
    QCOMPARE(cal.hintText(QDate(2024, 9, 17)),
        QStringLiteral("公元= 2024年9月17日 星期二  第38周\n农历= 二零二四年八月十五\n"
                       "干支= 甲辰(龙)年癸酉月甲申日\n节日= 中秋节 甲午海战(1894年) 国际和平日"));
    // A day without festivals has no festival line; a leap month says so.
    QCOMPARE(cal.hintText(QDate(2023, 3, 26)),
        QStringLiteral("公元= 2023年3月26日 星期日  第13周\n农历= 二零二三年闰二月初五\n"
                       "干支= 癸卯(兔)年乙卯月癸未日"));
    // The month turns on the day of its first term: 芒种 2026 falls at 23:48 on 06-05.
    QCOMPARE(cal.hintText(QDate(2026, 6, 5)),
        QStringLiteral("公元= 2026年6月5日 星期五  第23周\n农历= 二零二六年四月二十\n干支= 丙午(马)年甲午月庚戌日\n"
                       "节日= 世界环境日"));
    // Just before the first lunar date and just after the last year, the text is empty.
    QCOMPARE(cal.hintText(QDate(1900, 1, 30)), QString());
    QCOMPARE(cal.hintText(QDate(2101, 1, 1)), QString());
}

void YueCalendarTest::festivalCutToTheRoom()
{
    // 2024-12-13 has the longest built-in festival text.
    const QDate day(2024, 12, 13);
    const QString whole = QStringLiteral("南京大屠杀(1937年)纪念日！紧记血泪史！");
    TYueCalendar cal;
    cal.setDate(day);
    const int cell = int(cal.gridStart().daysTo(day));
    QVERIFY(cal.lunar().GetFtv(day).contains(whole));
    for (const QSize& size : {QSize(2000, 1600), QSize(700, 560), QSize(300, 210), QSize(70, 40), QSize(7, 8)}) {
        cal.resize(size);
        const QString shown = cal.cellFestivalText(cell);
        const int room = cal.MaxFtvLen();
        QVERIFY2(shown != cal.lunar().GetFtv(day) || cal.lunar().GetFtv(day).size() <= room,
            qPrintable(QStringLiteral("%1x%2 shows the whole text").arg(size.width()).arg(size.height())));
        // A text longer than the room keeps room - 2 characters plus the mark, so one place stays
        // free: a room of 10 gives 8 characters and the mark, 9 in all. With a room of 2 or less,
        // only the mark is left.
        if (cal.lunar().GetFtv(day).size() > room) {
            QCOMPARE(shown, cal.lunar().GetFtv(day).left(std::max(0, room - 2)) + QStringLiteral("…"));
            QVERIFY(shown.size() <= std::max(room - 1, 1));
        }
    }
    // The smallest cells keep nothing but the mark.
    cal.resize(7, 8);
    QCOMPARE(cal.cellFestivalText(cell), QStringLiteral("…"));
    // A short festival fits a large cell whole.
    cal.resize(2000, 1600);
    cal.setDate(QDate(2024, 10, 1));
    const int national = int(cal.gridStart().daysTo(QDate(2024, 10, 1)));
    // left() returns the whole text when it is no longer than the room. A cut text would end in
    // the mark and fail the comparison.
    QCOMPARE(cal.cellFestivalText(national), cal.lunar().GetFtv(QDate(2024, 10, 1)).left(cal.MaxFtvLen()));
}

void YueCalendarTest::sharedStripShowsTheFestival()
{
    TYueCalendar cal;
    cal.resize(700, 560);
    // With both texts sent to the bottom strip there is room for one, and the festival wins: the
    // 17th shows 中秋 and no lunar day, while the 19th, which has no festival, shows its lunar day.
    cal.setLunarCalStyle(TYueCalStyle::csBottom);
    cal.setFtvCalStyle(TYueCalStyle::csBottom);
    cal.setDate(QDate(2024, 9, 17));
    const int festive = int(cal.gridStart().daysTo(QDate(2024, 9, 17)));
    const int plain = int(cal.gridStart().daysTo(QDate(2024, 9, 19)));
    QCOMPARE(cal.cellLunarText(festive), QString());
    QVERIFY(cal.cellFestivalText(festive).startsWith(QStringLiteral("中秋")));
    QCOMPARE(cal.cellLunarText(plain), QStringLiteral("十七"));
    QCOMPARE(cal.cellFestivalText(plain), QString());
    // Apart, both show.
    cal.setLunarCalStyle(TYueCalStyle::csRight);
    QCOMPARE(cal.cellLunarText(festive), QStringLiteral("十五"));
    QVERIFY(cal.cellFestivalText(festive).startsWith(QStringLiteral("中秋")));
    cal.setFtvCalStyle(TYueCalStyle::csNone);
    QCOMPARE(cal.cellFestivalText(festive), QString());
}

void YueCalendarTest::chineseEarShowsStemBranches()
{
    TYueCalendar cal;
    cal.setDate(QDate(2024, 9, 17));
    QCOMPARE(cal.titleText(), QStringLiteral("2024年9月"));
    // This switches both the title and the cells from dates to stem-branch names.
    cal.setChineseEar(true);
    QCOMPARE(cal.titleText(), QStringLiteral("甲辰(龙)年癸酉月"));
    QCOMPARE(cal.lunarText(QDate(2024, 9, 17)), QStringLiteral("甲申"));
    QCOMPARE(cal.lunarText(QDate(2024, 9, 7)), QStringLiteral("白露")); // a solar term comes first
    // Before 1900 there is no stem-branch day, and no failure.
    cal.setDate(QDate(1900, 1, 3));
    QCOMPARE(cal.lunarText(QDate(1899, 12, 31)), QString());
    QVERIFY(!cal.grab().isNull());
    cal.setChineseEar(false);
    cal.setEnWeekName(true);
    QCOMPARE(cal.titleText(), QStringLiteral("January 1900"));
}

void YueCalendarTest::fontFitMatchesALinearSearch()
{
    // The cases cover a small box, a wide flat one, one too small for any text and a large one.
    const QList<QPair<QString, QSizeF>> cases
        = {{QStringLiteral("九九九"), QSizeF(60, 20)}, {QStringLiteral("2024年09月"), QSizeF(900, 70)},
            {QStringLiteral("9"), QSizeF(1, 1)}, {QStringLiteral("17"), QSizeF(133, 60)}};
    for (const auto& [sample, box] : cases) {
        QFont font(QStringLiteral("宋体"));
        // 5 is the smallest size the search gives, even when the text does not fit at that size,
        // as with the box of 1 by 1. The expected value is measured here and not written down,
        // because it depends on the fonts installed.
        int expected = 5;
        for (int size = 5; size <= 1000; ++size) {
            font.setPointSize(size);
            const QFontMetricsF fm(font);
            if (fm.horizontalAdvance(sample) > box.width() || fm.height() > box.height())
                break;
            expected = size;
        }
        QCOMPARE(TYueCalendar::fitFontSize(QFont(QStringLiteral("宋体")), sample, box), expected);
    }
}

void YueCalendarTest::propertiesKeepTheDateInRange()
{
    TYueCalendar cal;
    cal.setDate(QDate(2024, 1, 31));
    // Each setter works on the date the one before it left. Unlike setDate(), which ignores dates
    // outside the range, these pull the value to the nearest allowed one: month 13 becomes 12, day
    // 40 becomes 31 and year 1800 becomes 1900. A day too large for the new month or year is
    // shortened too.
    cal.setMonth(2);
    QCOMPARE(cal.Date(), QDate(2024, 2, 29));
    cal.setYear(2023);
    QCOMPARE(cal.Date(), QDate(2023, 2, 28));
    cal.setYear(1800);
    QCOMPARE(cal.Date(), QDate(1900, 2, 28));
    cal.setMonth(13);
    QCOMPARE(cal.Date(), QDate(1900, 12, 28));
    cal.setDay(40);
    QCOMPARE(cal.Date(), QDate(1900, 12, 31));
    cal.setYear(3000);
    QCOMPARE(cal.Date(), QDate(2100, 12, 31));
}

ORVANE_TEST_CLASS(YueCalendarTest)

#include "tst_yuecalendar.moc"
