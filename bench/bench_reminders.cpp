// The calendar and its pending-reminder window on the large database, where about 21,000 reminders are due at
// the first check: the calendar's start, the first alarm check that fills the pending window, the check of every
// minute, a window opening with the pending window up (checkNotice), the largest stall of the window thread from
// the calendar's start to the filled pending window, memory over many checks and openings, and the same with
// 1,000 reminders due. References: the same rows read on a plain sqlite3 connection in this process, or the same
// window opening without a calendar.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "followup/MySch.h"
#include "followup/NoticeWin.h"
#include "followup/logic/PendingReminders.h"
#include "platform/FormBase.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

const QString kArmedEvents = QStringLiteral(
    "select * from Events where AlarmSet = 1 and ((StartTime >= ? and EndTime <= ?) or (RepeatCode > 0 and "
    "RepeatRangeEnd >= ?))");

/** The longest time the window thread did not come back to its event loop while `until` was awaited. */
double largestStall(const std::function<void()>& start, const std::function<bool()>& until, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 largest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        largest = std::max(largest, now - last);
        last = now;
    });
    tick.start();
    QTimer::singleShot(0, start);
    while (!until() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The step that ended the wait counts too.
    QCoreApplication::processEvents();
    largest = std::max(largest, clock.nsecsElapsed() - last);
    if (!until())
        Bench::fail(QStringLiteral("the pending window was not filled within %1 ms").arg(timeoutMs));
    return double(largest) / 1e6;
}

// Drops a file's pages from the system's cache (its own pages only; nothing else is touched).
void evict(const QString& file)
{
    for (const QString& name : {file, file + QStringLiteral("-wal")}) {
        const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

/** A small window of the program, as any window the user opens. */
class SmallWindow : public FormBase
{
public:
    SmallWindow() { resize(300, 200); }
};

struct Session
{
    std::unique_ptr<TFMySch> calendar;

    void start(bool alarmTimer)
    {
        calendar = std::make_unique<TFMySch>();
        calendar->store().setAlarmTimerEnabled(alarmTimer);
    }
    void stop()
    {
        calendar.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int due() const { return FNoticeWin ? FNoticeWin->reminderCount() : 0; }
};

double openWindow()
{
    QElapsedTimer t;
    t.start();
    auto* w = new SmallWindow;
    w->show();
    QCoreApplication::processEvents();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

void measureAll(Bench::AppFolder& folder, const QString& label, const QDateTime& now)
{
    Session s;
    const QVariantList range
        = {DbDates::bind(now.addDays(-31)), DbDates::bind(now.addDays(31)), DbDates::bind(now.addDays(-31))};
    const QStringList rangeText = {range[0].toString(), range[1].toString(), range[2].toString()};

    Bench::PlainConnection plain(folder.database());
    const Bench::Figures readReference = Bench::measure(Bench::runs(5), [&] { plain.run(kArmedEvents, rangeText); });

    const Bench::Figures start = Bench::measure(
        Bench::runs(5), [&] { s.start(false); }, [&] { s.stop(); });
    Bench::report(label + QStringLiteral(": calendar start"), QStringLiteral("TFMySch with its store"), start,
        QStringLiteral("armed events read on a plain connection"), readReference);

    int due = 0;
    const Bench::Figures first = Bench::measure(
        Bench::runs(5),
        [&] {
            s.calendar->store().checkAlarms();
            QCoreApplication::processEvents();
            due = s.due();
        },
        [&] {
            s.stop();
            s.start(false);
            // The calendar has loaded its events in slices by the time of its first check.
            s.calendar->store().finishLoading();
        });
    Bench::report(label + QStringLiteral(": first alarm check (%1 reminders due)").arg(due),
        QStringLiteral("checkAlarms + pending window"), first,
        QStringLiteral("armed events read on a plain connection"), readReference);

    const Bench::Figures minute = Bench::measure(Bench::runs(5), [&] {
        s.calendar->store().checkAlarms();
        QCoreApplication::processEvents();
    });
    Bench::report(label + QStringLiteral(": alarm check of a minute, nothing new"),
        QStringLiteral("checkAlarms + pending window"), minute,
        QStringLiteral("armed events read on a plain connection"), readReference);

    FormBase::setShowHook([] { DM_ADOConn->checkNotice(); });
    std::vector<double> withCalendar;
    std::vector<double> without;
    for (int i = 0; i < Bench::runs(7); ++i)
        withCalendar.push_back(openWindow());
    const qint64 before = residentKiB();
    for (int i = 0; i < 10; ++i) {
        s.calendar->store().checkAlarms();
        QCoreApplication::processEvents();
        openWindow();
    }
    const qint64 after = residentKiB();
    s.stop();
    for (int i = 0; i < Bench::runs(7); ++i)
        without.push_back(openWindow());
    FormBase::setShowHook(nullptr);
    const auto figures = [](std::vector<double> ms) {
        Bench::Figures f;
        std::sort(ms.begin(), ms.end());
        f.runs = int(ms.size());
        f.minMs = ms.front();
        f.medianMs = ms[ms.size() / 2];
        return f;
    };
    Bench::report(label + QStringLiteral(": window opening (checkNotice)"),
        QStringLiteral("with the pending window up"), figures(withCalendar),
        QStringLiteral("the same window without a calendar"), figures(without));
    QTextStream(stdout) << label
                        << QStringLiteral(": memory after 10 more checks and window openings: %1 MiB more (%2 MiB)")
                               .arg(double(after - before) / 1024, 0, 'f', 1)
                               .arg(double(after) / 1024, 0, 'f', 1)
                        << Qt::endl;

    // "全部清除": every pending reminder cleared in one transaction (rolled back after each run).
    std::vector<double> clearAll;
    std::vector<double> clearReference;
    std::vector<double> sameChange;
    int cleared = 0;
    for (int i = 0; i < Bench::runs(3); ++i) {
        s.stop();
        s.start(false);
        s.calendar->store().checkAlarms();
        QCoreApplication::processEvents();
        const QList<int> ids = s.calendar->pendingList()->ids();
        const QSqlDatabase db = DM_ADOConn->ADOConn();
        Db::exec(db, QStringLiteral("BEGIN"));
        QElapsedTimer t;
        t.start();
        cleared = int(s.calendar->clearNotices(ids).size());
        clearAll.push_back(double(t.nsecsElapsed()) / 1e6);
        Db::exec(db, QStringLiteral("ROLLBACK"));
        s.calendar->store().loadEvents();
        plain.run(QStringLiteral("BEGIN"));
        t.restart();
        plain.run(QStringLiteral("update Events set AlarmSet = 0 where AlarmSet = 1 and StartTime < ?"),
            {DbDates::text(now)});
        clearReference.push_back(double(t.nsecsElapsed()) / 1e6);
        plain.run(QStringLiteral("ROLLBACK"));
        // The change the clearing makes, in two plain statements: a yearly reminder moves on to its first date after
        // now (its start, end and the indexes over them), any other is disarmed.
        plain.run(QStringLiteral("BEGIN"));
        t.restart();
        plain.run(QStringLiteral("update Events set AlarmSet = 0 where AlarmSet = 1 and StartTime < ? "
                                 "and coalesce(RepeatCode, 0) <> 6"),
            {DbDates::text(now)});
        plain.run(QStringLiteral("update Events set StartTime = datetime(StartTime, '+' || y || ' years'), "
                                 "EndTime = datetime(EndTime, '+' || y || ' years') from (select RecordID as id, "
                                 "strftime('%Y', ?1) - strftime('%Y', StartTime) + (substr(StartTime, 6) <= substr(?1, "
                                 "6)) as y from Events where AlarmSet = 1 and StartTime < ?1 and RepeatCode = 6) "
                                 "where RecordID = id"),
            {DbDates::text(now)});
        sameChange.push_back(double(t.nsecsElapsed()) / 1e6);
        plain.run(QStringLiteral("ROLLBACK"));
    }
    Bench::report(label + QStringLiteral(": clear all (%1 reminders)").arg(cleared),
        QStringLiteral("pending window's clearing in one transaction"), figures(clearAll),
        QStringLiteral("one update statement on a plain connection"), figures(clearReference));
    Bench::report(label + QStringLiteral(": clear all (%1 reminders)").arg(cleared),
        QStringLiteral("pending window's clearing in one transaction"), figures(clearAll),
        QStringLiteral("the same change in two plain statements"), figures(sameChange));

    std::vector<double> stalls;
    for (int i = 0; i < Bench::runs(3); ++i) {
        stalls.push_back(largestStall([&] { s.start(true); }, [&] { return s.due() > 0; }, 20000));
        s.stop();
    }
    Bench::report(label + QStringLiteral(": largest stall, calendar start to filled pending window"),
        QStringLiteral("window thread"), figures(stalls), QStringLiteral("armed events read on a plain connection"),
        readReference);
    // The same with the database file out of the system's cache, as after a restart.
    std::vector<double> coldStalls;
    std::vector<double> coldReads;
    for (int i = 0; i < Bench::runs(3); ++i) {
        evict(folder.database());
        coldStalls.push_back(largestStall([&] { s.start(true); }, [&] { return s.due() > 0; }, 20000));
        s.stop();
        evict(folder.database());
        QElapsedTimer t;
        t.start();
        Bench::PlainConnection cold(folder.database());
        cold.run(kArmedEvents, rangeText);
        coldReads.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    Bench::report(label + QStringLiteral(": largest stall, file not in the cache"), QStringLiteral("window thread"),
        figures(coldStalls), QStringLiteral("armed events read cold on a plain connection"), figures(coldReads));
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
    const QDateTime now(Bench::databaseToday(), QTime(18, 0));
    Clock::setFixed(now);

    measureAll(folder, QStringLiteral("all due"), now);

    // The same with 1,000 reminders due: the others disarmed.
    if (!Db::exec(DM_ADOConn->ADOConn(),
            QStringLiteral("update Events set AlarmSet = 0 where AlarmSet = 1 and StartTime < ? and RecordID not in "
                           "(select RecordID from Events where AlarmSet = 1 and StartTime < ? order by RecordID "
                           "limit 1000)"),
            {DbDates::bind(now), DbDates::bind(now)}))
        Bench::fail(QStringLiteral("cannot disarm reminders"));
    measureAll(folder, QStringLiteral("1,000 due"), now);

    DM_ADOConn = nullptr;
    return 0;
}
