// The program as a user runs it on the large database: the real start routine (data module, login, main window,
// calendar with its reminders and the show hook, outbox), warm and with the database file evicted from the operating
// system's cache; the customer list opened from the main window while the pending-reminder window is up; and the
// program's memory while it runs. References run the same statements on a warm connection of the sqlite3 library in
// this process.
#include "app/StartUp.h"
#include "bench/BenchSupport.h"
#include "bench/CustomerListStatements.h"
#include "core/Login.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/CustomerCommands.h"
#include "customers/SearchPerson.h"
#include "followup/NoticeWin.h"
#include "platform/FormBase.h"
#include "platform/logic/Clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

template<typename T> std::vector<T>& operator<<(std::vector<T>& v, const T& value)
{
    v.push_back(value);
    return v;
}

double msSince(const QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1e6;
}

/** Stalls of the window thread: a 10 ms timer, and the gaps between its ticks. */
class StallWatch : public QObject
{
public:
    explicit StallWatch(const QElapsedTimer& clock)
        : m_clock(clock)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = msSince(m_clock);
            const double gap = now - m_last - 10;
            if (gap > largest)
                largest = gap;
            if (gap > 50)
                lastStallEnd = now;
            m_last = now;
        });
    }
    void start()
    {
        m_last = msSince(m_clock);
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    double largest = 0;
    double lastStallEnd = -1;

private:
    const QElapsedTimer& m_clock;
    QTimer m_timer;
    double m_last = 0;
};

/**
 * Notes when a window of a class has first painted (with `rows`, the rows of a table in it): the moment the window
 * thread is back from that paint.
 */
class FirstPaint : public QObject
{
public:
    FirstPaint(const char* className, const QElapsedTimer& clock, bool rows = false)
        : m_className(className)
        , m_clock(clock)
        , m_rows(rows)
    {
        qApp->installEventFilter(this);
    }
    ~FirstPaint() override { qApp->removeEventFilter(this); }

    double paintedAt = -1; // the paint began
    double at = -1; // the window thread was free again
    QWidget* window = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!window && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            QWidget* top = widget->window();
            if (top->inherits(m_className) && (!m_rows || qobject_cast<QTableView*>(widget->parentWidget()))) {
                window = top;
                paintedAt = msSince(m_clock);
                QMetaObject::invokeMethod(
                    this, [this] { at = msSince(m_clock); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    const char* m_className;
    const QElapsedTimer& m_clock;
    bool m_rows;
};

void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct StartFigures
{
    double toLogin = 0; // start routine to the login window on screen
    double loginToPaint = 0; // OK pressed to the main window's first paint
    double loginToMain = 0; // OK pressed to the main window painted and the window thread free again
    double toSettled = 0; // as toMain, to the end of the last stall over 50 ms in the next seconds
    double largestStall = 0;
    int reminders = 0;
    double toMain() const { return toLogin + loginToMain; }
};

// One start through the real start routine; the login is confirmed the moment it shows, and that wait is left out.
StartFigures startOnce(std::unique_ptr<StartUp>& start, int settleMs)
{
    StartFigures f;
    QElapsedTimer clock;
    double clickedAt = -1;
    QTimer login;
    login.setInterval(0);
    QObject::connect(&login, &QTimer::timeout, [&] {
        auto* window = qobject_cast<TFLogin*>(QApplication::activeModalWidget());
        if (!window || clickedAt >= 0)
            return;
        clickedAt = msSince(clock);
        window->findChild<QLineEdit*>(QStringLiteral("Epass"))->clear();
        window->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    FirstPaint mainPainted("TFMainFrm", clock);
    clock.start();
    start = std::make_unique<StartUp>();
    login.start();
    if (!start->run())
        Bench::fail(QStringLiteral("the program did not start"));
    login.stop();
    StallWatch stalls(clock);
    stalls.start();
    runEventLoop(settleMs);
    stalls.stop();
    if (mainPainted.at < 0 || clickedAt < 0)
        Bench::fail(QStringLiteral("the main window never painted"));
    f.toLogin = clickedAt;
    f.loginToPaint = mainPainted.paintedAt - clickedAt;
    f.loginToMain = mainPainted.at - clickedAt;
    f.toSettled = std::max(mainPainted.at, stalls.lastStallEnd) - clickedAt + f.toLogin;
    f.largestStall = stalls.largest;
    f.reminders = FNoticeWin ? FNoticeWin->reminderCount() : 0;
    return f;
}

Bench::Figures figuresOf(std::vector<double> ms)
{
    Bench::Figures f;
    f.runs = int(ms.size());
    std::sort(ms.begin(), ms.end());
    f.minMs = ms.front();
    f.medianMs = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    return f;
}

void printStarts(const QString& name, const std::vector<StartFigures>& runs, const Bench::Figures& reference)
{
    std::vector<double> toLogin, toPaint, loginToMain, toMain, toSettled, stall;
    for (const StartFigures& f : runs) {
        toLogin << f.toLogin;
        toPaint << f.toLogin + f.loginToPaint;
        loginToMain << f.loginToMain;
        toMain << f.toMain();
        toSettled << f.toSettled;
        stall << f.largestStall;
    }
    Bench::report(name + QStringLiteral(".main"),
        QStringLiteral("start routine to a responsive main window: painted, and the window thread free again (login "
                       "wait left out: %1 ms to the login, %2 ms from OK; the main window's first paint at %3 ms, "
                       "the calendar and the outbox made after it)")
            .arg(figuresOf(toLogin).medianMs, 0, 'f', 1)
            .arg(figuresOf(loginToMain).medianMs, 0, 'f', 1)
            .arg(figuresOf(toPaint).medianMs, 0, 'f', 1),
        figuresOf(toMain), QStringLiteral("sqlite3 library open + schema read + close in process"), reference);
    QTextStream(stdout) << QStringLiteral("%1.settled: start routine to the end of the last stall over 50 ms: %2 ms "
                                          "(min %3); largest stall of the window thread %4 ms (max %5); %6 reminders "
                                          "pending")
                               .arg(name)
                               .arg(figuresOf(toSettled).medianMs, 0, 'f', 1)
                               .arg(figuresOf(toSettled).minMs, 0, 'f', 1)
                               .arg(figuresOf(stall).medianMs, 0, 'f', 1)
                               .arg(*std::max_element(stall.begin(), stall.end()), 0, 'f', 1)
                               .arg(runs.front().reminders)
                        << Qt::endl;
}

// The customer list as the main window opens it (F3), to its first screen painted; closed again at once.
double openListOnce()
{
    QElapsedTimer clock;
    FirstPaint gridPainted("TFSearchPerson", clock, true);
    double at = -1;
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (gridPainted.at >= 0 && at < 0) {
            at = gridPainted.at;
            gridPainted.window->close();
        }
    });
    clock.start();
    closer.start();
    CustomerCommands::customerList(true);
    closer.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (at < 0)
        Bench::fail(QStringLiteral("the customer list never painted"));
    return at;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    // The evening of the database's last day: the day's reminders are due.
    Clock::setRunningFrom(QDateTime(Bench::databaseToday(), QTime(18, 0)));
    const int runs = Bench::runs(5);
    const int settleMs
        = qEnvironmentVariableIntValue("BENCH_SETTLE_MS") > 0 ? qEnvironmentVariableIntValue("BENCH_SETTLE_MS") : 6000;

    std::unique_ptr<StartUp> start;
    // The first start on the copy does what every later start finds done (missing indexes, search columns).
    startOnce(start, 500);
    start.reset();

    const Bench::Figures openReference = Bench::measure(runs, [&] {
        Bench::PlainConnection plain(folder.database());
        plain.run(QStringLiteral("select count(*) from sqlite_master"));
    });
    for (const bool cold : {false, true}) {
        std::vector<StartFigures> starts;
        for (int i = 0; i < runs; ++i) {
            if (cold)
                Bench::evict(folder.database());
            starts << startOnce(start, settleMs);
            start.reset();
        }
        printStarts(cold ? QStringLiteral("start.cold") : QStringLiteral("start.warm"), starts, openReference);
    }

    // The list opened with the pending-reminder window up, as every window opening rebuilds it; then without the
    // calendar's show hook, which shows what the pending window costs; against the list's statements on a warm
    // connection of the sqlite3 library.
    startOnce(start, settleMs);
    std::vector<double> withPending;
    for (int i = 0; i < runs; ++i)
        withPending << openListOnce();
    const int reminders = FNoticeWin ? FNoticeWin->reminderCount() : 0;
    FormBase::setShowHook(nullptr);
    std::vector<double> withoutPending;
    for (int i = 0; i < runs; ++i)
        withoutPending << openListOnce();
    FormBase::setShowHook([] { DM_ADOConn->checkNotice(); });

    Bench::PlainConnection plain(folder.database());
    const auto listStatements = [&] { CustomerListStatements::opening(plain, Bench::databaseToday()); };
    listStatements();
    const Bench::Figures raw = Bench::measure(runs, listStatements);
    Bench::report(QStringLiteral("list.open.pending"),
        QStringLiteral("F3 to the first screen painted, pending-reminder window up with %1 reminders").arg(reminders),
        figuresOf(withPending), QStringLiteral("the list's statements on a warm sqlite3 connection"), raw);
    Bench::report(QStringLiteral("list.open.nopending"),
        QStringLiteral("F3 to the first screen painted, the calendar's show hook taken away"),
        figuresOf(withoutPending), QStringLiteral("the list's statements on a warm sqlite3 connection"), raw);

    // Memory of the running program: its timers run (the calendar's minute), and every 30 s the user opens the list.
    // BENCH_SESSION_HOOK=0 runs it without the calendar's show hook, so that opening windows rebuilds no pending
    // window.
    const bool hook = qEnvironmentVariable("BENCH_SESSION_HOOK") != QLatin1String("0");
    if (!hook)
        FormBase::setShowHook(nullptr);
    const int seconds = qEnvironmentVariableIntValue("BENCH_SESSION_SECONDS") > 0
        ? qEnvironmentVariableIntValue("BENCH_SESSION_SECONDS")
        : 600;
    std::vector<long> samples;
    QElapsedTimer session;
    session.start();
    samples << Bench::residentKb();
    int nextList = 30;
    while (session.elapsed() < seconds * 1000LL) {
        runEventLoop(5000);
        samples << Bench::residentKb();
        if (session.elapsed() >= nextList * 1000LL) {
            openListOnce();
            nextList += 30;
        }
    }
    const long first = samples.front();
    const long peak = *std::max_element(samples.begin(), samples.end());
    const long half = samples[samples.size() / 2];
    QTextStream(stdout) << QStringLiteral("session.memory: %1 s running%6, the list opened every 30 s: resident %2 MB "
                                          "after the start, %3 MB at half time, %4 MB at the end, peak %5 MB")
                               .arg(seconds)
                               .arg(first / 1024.0, 0, 'f', 1)
                               .arg(half / 1024.0, 0, 'f', 1)
                               .arg(samples.back() / 1024.0, 0, 'f', 1)
                               .arg(peak / 1024.0, 0, 'f', 1)
                               .arg(hook ? QString() : QStringLiteral(" without the calendar's show hook"))
                        << Qt::endl;
    start.reset();
    return 0;
}
