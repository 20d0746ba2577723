// The calendar window on the large database (about 60 birthdays on every day of the year): the month view's
// first showing of a busy month, switching to another month (nothing read before), switching back (read
// before), and the lunar month control's resize and drag-select. Reference: the reminder store's own range
// query for the same six weeks in the sqlite3 shell, and the view's two statements on a plain sqlite3
// connection of this process.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "followup/CalendarViews.h"
#include "followup/MySch.h"
#include "followup/YueCalendar.h"
#include "platform/logic/Clock.h"
#include "platform/logic/DbDates.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QMouseEvent>

namespace {
QString day(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
}

void paintNow(QWidget* w)
{
    w->repaint();
    QCoreApplication::processEvents();
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    auto module = Bench::openDataModule();
    const QDate today = Bench::databaseToday();
    Clock::setFixed(QDateTime(today, QTime(10, 0)));

    auto* calendar = new TFMySch;
    FMySch = calendar;
    calendar->store().setAlarmTimerEnabled(false);
    calendar->store().finishLoading();
    calendar->resize(971, 653);
    auto* nav = calendar->findChild<QCalendarWidget*>(QStringLiteral("VpCal_main"));
    TVpMonthView* month = calendar->monthView();
    CalendarSource* source = calendar->viewSource();
    const int runs = Bench::runs(9);

    const QDate busy = today.addMonths(1);
    nav->setSelectedDate(busy);
    const QDate a = QDate(busy.year(), busy.month(), 1).addDays(1 - QDate(busy.year(), busy.month(), 1).dayOfWeek());
    const QDate b = a.addDays(42);
    int occurrences = 0;

    // "全月" in the window shown on another arrangement: the month's events read and laid out, the view painted.
    calendar->show();
    const Bench::Figures firstShow = Bench::measure(
        runs,
        [&] {
            calendar->setActivePage(4);
            paintNow(calendar);
            occurrences = int(month->occurrences().size());
        },
        [&] {
            calendar->setActivePage(1);
            paintNow(calendar);
            source->invalidate();
        });
    // The store's own range query for the same six weeks, in the shell.
    const QString storeFilter = QStringLiteral("select * from Events where ((StartTime >= '%1' and EndTime <= '%2') "
                                               "and ResourceID = 1) or (RepeatCode > 0 and RepeatRangeEnd >= '%1' "
                                               "and ResourceID = 1);")
                                    .arg(day(a), day(b));
    const Bench::Figures shell = Bench::measureShell(
        runs, [&] { return folder.database(); }, storeFilter);
    Bench::report(QStringLiteral("month view, \"全月\" of a busy month (%1 occurrences)").arg(occurrences),
        QStringLiteral("read, lay out, paint"), firstShow, QStringLiteral("store range query, sqlite3 shell"), shell);

    // Switching to a month not read yet, and back to one read before.
    QDate shown = busy;
    const Bench::Figures switching = Bench::measure(
        runs,
        [&] {
            shown = shown.addMonths(1);
            nav->setSelectedDate(shown);
            paintNow(month);
        },
        [&] { source->invalidate(); });
    Bench::report(QStringLiteral("month view, switch to a month not read"), QStringLiteral("read, lay out, paint"),
        switching, QStringLiteral("store range query, sqlite3 shell"), shell);

    // The view's own two statements on a plain connection (the read alone, without the program).
    Bench::PlainConnection plain(folder.database());
    const Bench::Figures statements = Bench::measure(runs, [&] {
        plain.run(QStringLiteral("select RecordID, StartTime, EndTime, Description, Category, AllDayEvent, AlarmSet, "
                                 "RepeatCode, RepeatRangeEnd, CustomInterval, UserField0, UserField4 from Events "
                                 "where StartTime >= ? and StartTime < ? and EndTime >= ? and +ResourceID = 1 and "
                                 "coalesce(RepeatCode, 0) <= 0"),
            {day(a.addDays(-2)), day(b), day(a)});
        plain.run(QStringLiteral("select RecordID, StartTime, EndTime, Description, Category, AllDayEvent, AlarmSet, "
                                 "RepeatCode, RepeatRangeEnd, CustomInterval, UserField0, UserField4 from Events "
                                 "where RecordID in (select RecordID from Events where (RepeatCode > 0 and "
                                 "RepeatCode < 6) or RepeatCode > 6 or (RepeatCode = 6 and "
                                 "(coalesce(UserField4, '') <> '') = 1) or (RepeatCode = 6 and "
                                 "(coalesce(UserField4, '') <> '') = 0 and substr(StartTime, 6, 5) between ? and ?)) "
                                 "and RepeatCode > 0 and RepeatRangeEnd >= ? and +StartTime < ? and ResourceID = 1"),
            {a.toString(QStringLiteral("MM-dd")), b.addDays(-1).toString(QStringLiteral("MM-dd")), day(a), day(b)});
    });
    Bench::report(QStringLiteral("month view, switch to a month not read"), QStringLiteral("read, lay out, paint"),
        switching, QStringLiteral("the view's statements, plain sqlite3"), statements);

    const QDate back = shown;
    nav->setSelectedDate(back.addMonths(-1));
    paintNow(month);
    const Bench::Figures cached = Bench::measure(runs, [&] {
        nav->setSelectedDate(nav->selectedDate() == back ? back.addMonths(-1) : back);
        paintNow(month);
    });
    Bench::report(QStringLiteral("month view, switch between two months read before"), QStringLiteral("lay out, paint"),
        cached, QStringLiteral("store range query, sqlite3 shell"), shell);

    // The lunar control: a resize lays out and sizes six fonts; a drag over a week of days.
    auto* lunar = calendar->findChild<TYueCalendar*>(QStringLiteral("CnBirth"));
    TYueCalendar big;
    big.resize(944, 657);
    big.show();
    int width = 944;
    const Bench::Figures resize = Bench::measure(runs, [&] {
        width = width == 944 ? 700 : 944;
        big.resize(width, 657 * width / 944);
        paintNow(&big);
    });
    Bench::report(QStringLiteral("lunar calendar, resize with font sizes (perpetual calendar)"),
        QStringLiteral("lay out, paint"), resize, QStringLiteral("store range query, sqlite3 shell"), shell);
    calendar->setActivePage(4);
    const Bench::Figures drag = Bench::measure(runs, [&] {
        const QDate start = lunar->Date();
        const int cell = int(lunar->gridStart().daysTo(start));
        for (int step = 1; step <= 7; ++step) {
            const QPoint at = lunar->cellRect(std::min(41, cell + step)).center();
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(lunar->mapToGlobal(at)), Qt::NoButton,
                Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(lunar, &move);
            paintNow(calendar);
        }
        lunar->setDate(start);
    });
    Bench::report(QStringLiteral("lunar calendar, drag over 7 days (views following)"),
        QStringLiteral("select, move the views, paint"), drag, QStringLiteral("store range query, sqlite3 shell"),
        shell);
    // The reminder store stayed on today.
    if (calendar->store().activeDate() != today)
        Bench::fail(QStringLiteral("the reminder store moved to %1").arg(calendar->store().activeDate().toString()));
    delete calendar;
    DM_ADOConn = nullptr;
    return 0;
}
