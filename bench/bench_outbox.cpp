// The outbox on the large database: the database work of each message against the same statements on a plain
// sqlite3 connection; 10,000 messages through the simulated modem answering at once (the program's own CPU per
// message, memory, the log pane); refreshGrid at 10,000 and 100,000 queued rows against the same statements on a
// plain connection; the window thread's longest stall while the set-up probes a modem that never answers, against
// the same probe while nothing runs.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "messaging/SmsState.h"
#include "messaging/logic/ReadyQueue.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

namespace {

// The number of rows put in the queue for the per-message measures. The divisor is taken from what
// was really handled, which can be fewer once duplicates are cleaned out.
constexpr int kMessages = 10000;

// CPU time of another process, in ms.
double cpuMsOf(qint64 pid)
{
    // The program name in this file stands in parentheses and may contain spaces, so fields are
    // counted only after the ")". The first one there is field 3, the state, which puts user and
    // system time, fields 14 and 15, at indexes 11 and 12.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    // The times are in clock ticks: at 100 ticks a second, 250 ticks are 2500 ms. A process that
    // can no longer be read gives 0.
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Customers' numbers, so that a sent message dates real customers.
QStringList customerNumbers(int n)
{
    // May return fewer than n numbers when the database has fewer customers, so callers index the
    // list modulo its size. An empty list would make that a division by zero and is refused here.
    QStringList numbers;
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select mobileNo from S_CustomInfo where length(mobileNo) = 11 order by CustomId limit ?"), {n});
    while (q.next())
        numbers << q.value(0).toString();
    if (numbers.isEmpty())
        Bench::fail(QStringLiteral("the large database has no mobile numbers"));
    return numbers;
}

// n queued messages: repeated numbers every 7th row and an exact duplicate every 50th, as group sends leave them.
void fillQueue(int n, const QStringList& numbers)
{
    Db::exec(db(), QStringLiteral("delete from Ready_sms"));
    // One transaction for all rows; otherwise SQLite would commit after each insert, which is very
    // slow at 100,000 rows.
    Db::Transaction t(db());
    QSqlQuery q(db());
    q.prepare(QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo, NodeName, CustomName, MobileType, WhoSend) "
                             "values (?, ?, '老客户', '客户', '移动', '默认')"));
    for (int i = 0; i < n; ++i) {
        // k picks the text and, with i, the number. Row 99 has k = 98, so it repeats both the text
        // and the number of row 98. Row 6 keeps its own text but takes number 5, the one row 5
        // has, which makes a repeated number with a different text.
        const int k = i % 50 == 49 ? i - 1 : i;
        q.addBindValue(QStringLiteral("尊敬的客户%1，本店周年庆全场八折，欢迎光临！").arg(k));
        // The remainder wraps round when there are more rows than numbers. k - 1 cannot be
        // negative, since the first row to use it is row 6.
        q.addBindValue(numbers.at((i % 7 == 6 ? k - 1 : k) % numbers.size()));
        q.exec();
    }
    t.commit();
}

/** modem_sim.py on a pseudo-terminal, answering at once (no record file: it would be rewritten per message). */
class Modem
{
public:
    bool start()
    {
        // The link and the control socket both lie in the temporary directory, so simulators
        // started one after another do not meet.
        m_process.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(ORVANE_SOURCE_DIR "/tests/sim/modem_sim.py"), QStringLiteral("--link"), link(),
                QStringLiteral("--control"), m_dir.filePath(QStringLiteral("control"))});
        // The simulator prints a line starting with "ready" once it is up. Connecting before that
        // line could find no socket.
        if (!m_process.waitForReadyRead(10000) || !m_process.readLine().startsWith("ready"))
            return false;
        m_control.connectToServer(m_dir.filePath(QStringLiteral("control")));
        return m_control.waitForConnected(5000);
    }
    QByteArray command(const QByteArray& line)
    {
        // One line out, one line back. The loop blocks without an event loop until a whole line
        // has arrived or 10 seconds pass without data; after a timeout the result may be empty.
        m_control.write(line + '\n');
        m_control.flush();
        while (!m_control.canReadLine() && m_control.waitForReadyRead(10000)) { }
        return m_control.readLine();
    }
    QString link() const { return m_dir.filePath(QStringLiteral("modem")); }
    qint64 pid() const { return m_process.processId(); }
    ~Modem()
    {
        m_control.abort();
        // Closing its standard input is the signal to end. The process is killed only if it is
        // still there after 3 seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }

private:
    // Declared first so that it is destroyed last: the directory is removed after the socket and
    // the process that use it.
    QTemporaryDir m_dir;
    QProcess m_process;
    QLocalSocket m_control;
};

void setPort(const QString& port)
{
    // The update has no condition and so changes each row of the table. SelectComSetup follows it,
    // so that it works on the new values; an outbox has to be created after this call to start
    // with them.
    Db::exec(db(),
        QStringLiteral("update S_ComSetup set Comport = ?, ComRate = 115200, userDefField2 = '常规', "
                       "TelPort = '', PortType3 = '专用猫'"),
        {port});
    DM_ADOConn->SelectComSetup();
}

// Runs the event loop (sleeping between events) until the condition holds.
void waitUntil(const std::function<bool()>& done, int timeoutMs, const char* failure)
{
    // The window's events keep running meanwhile, which a plain sleep would prevent. The condition
    // is polled every 20 ms, so the end is noticed up to about 20 ms late.
    QEventLoop loop;
    QTimer check;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
        else if (clock.elapsed() > timeoutMs)
            Bench::fail(QString::fromLatin1(failure));
    });
    check.start(20);
    // The test before exec() spares a condition that already holds the wait for the first tick.
    if (!done())
        loop.exec();
}

std::unique_ptr<TFSmsState> makeOutbox()
{
    TFSmsState::Options options;
    // With a path that does not exist no device library can be loaded. The address below is a
    // loopback address, so traffic to it stays on this machine.
    options.deviceLibraries = {QStringLiteral("/nonexistent/libQVCIDDLL.so")};
    options.localAddresses = [] {
        return QList<LocalAddress> {
            {QHostAddress(QStringLiteral("127.10.0.1")), QHostAddress(QStringLiteral("127.10.0.255"))}};
    };
    auto outbox = std::make_unique<TFSmsState>(nullptr, options);
    // The set-up goes on after the constructor returns. It is waited for here, so that it does not
    // overlap with what the caller measures.
    waitUntil([&] { return !outbox->isSetupRunning(); }, 60000, "the device set-up did not end");
    return outbox;
}

/** The gaps between the ticks of a 10 ms timer on this thread: how long the event loop was held up. */
struct Stalls
{
    // An undisturbed thread shows gaps of about 10 ms, the timer's interval, so this is not the
    // stall alone.
    qint64 longest = 0;
    int over50 = 0; // gaps of more than 50 ms
    int ticks = 0;
    qint64 ms = 0;
    double cpuMs = 0; // CPU time of the window thread meanwhile
};

double threadCpuMs()
{
    timespec t {};
    // Counts the calling thread only, so work done by other threads of the program does not show.
    // 1 s and 500,000,000 ns give 1500 ms.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

Stalls measureStalls(const std::function<bool()>& running, int atLeastMs)
{
    Stalls stalls;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // A blocked event loop delivers the tick late, so the time since the previous tick shows
        // the stall. If the loop is held for 200 ms, one gap of at least 200 ms is recorded and
        // not twenty missed ticks.
        const qint64 gap = clock.elapsed() - last;
        last = clock.elapsed();
        stalls.longest = qMax(stalls.longest, gap);
        stalls.over50 += gap > 50 ? 1 : 0;
        ++stalls.ticks;
    });
    const double cpuBefore = threadCpuMs();
    probe.start(10);
    // Both conditions must hold: the watched work has ended and the minimum time has passed. With
    // running always false, as in the idle reference, the time alone decides.
    waitUntil([&] { return !running() && clock.elapsed() >= atLeastMs; }, 120000, "the probe did not end");
    stalls.ms = clock.elapsed();
    stalls.cpuMs = threadCpuMs() - cpuBefore;
    return stalls;
}

QString describe(const Stalls& s)
{
    return QStringLiteral("longest gap %1 ms, %2 of %3 gaps over 50 ms in %4 ms, window thread CPU %5 ms")
        .arg(s.longest)
        .arg(s.over50)
        .arg(s.ticks)
        .arg(s.ms)
        .arg(s.cpuMs, 0, 'f', 1);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    const auto module = Bench::openDataModule();
    // Set before any message is handled, so that log rows and customer dates get the database's
    // own day.
    Clock::setFixed(QDateTime(Bench::databaseToday(), QTime(12, 0)));
    const QStringList numbers = customerNumbers(kMessages);
    const int customers = Db::scalar(db(), QStringLiteral("select count(*) from S_CustomInfo")).toInt();

    // ---- The database work of each message: take and mark, log row, removal, customer dates.
    {
        fillQueue(kMessages, numbers);
        QString error;
        // The worker has a connection of its own on the same file, apart from the one that fills
        // the queue.
        if (!Db::open(QStringLiteral("bench-worker"), folder.database(), Db::OpenMode::ReadWrite, &error))
            Bench::fail(error);
        const QSqlDatabase worker = Db::connection(QStringLiteral("bench-worker"));
        QElapsedTimer clock;
        clock.start();
        int done = 0;
        // takeNext marks a row and hands it over; finish then logs it, removes it and dates the
        // customers. The loop ends when nothing is left to take.
        while (const auto row = ReadyQueue::takeNext(worker, ReadyQueue::filterAll())) {
            SentRecord record;
            record.ok = true;
            record.seconds = 1;
            record.sender = QStringLiteral("默认");
            record.at = Clock::now();
            if (!ReadyQueue::finish(worker, *row, record, &error))
                Bench::fail(error);
            ++done;
        }
        // One pass over the queue gives one average, so the report below gets the same value twice
        // and a run count of 1.
        const double oursMs = double(clock.nsecsElapsed()) / 1e6 / done;
        Db::close(QStringLiteral("bench-worker"));

        // The first pass emptied the queue, so it is filled again in the same way for the
        // reference.
        fillQueue(kMessages, numbers);
        Bench::PlainConnection plain(folder.database());
        const QString today = DbDates::text(Clock::today());
        clock.restart();
        // Runs as many rounds as the first pass had messages, so both averages have the same
        // divisor.
        for (int i = 0; i < done; ++i) {
            plain.run(QStringLiteral("update Ready_sms set SendState = 1 where ReadySmsId = (select ReadySmsId from "
                                     "Ready_sms where SendState = 0 order by ReadySmsId limit 1) returning "
                                     "ReadySmsId, SmsInfo, MobileNo, NodeName, CustomName, MobileType"));
            plain.run(QStringLiteral("begin"));
            plain.run(
                QStringLiteral("insert into S_smsLog (isOk, OperateTime, SmsInfo, MobileNo, nodeName, CustomName, "
                               "MobileType, mobileSend, CurTime) values ('是', 1, ?, ?, '老客户', '客户', '移动', "
                               "'默认', ?)"),
                {QStringLiteral("尊敬的客户"), numbers.at(i % numbers.size()), today});
            // The lowest id is the row just marked, because each earlier round has deleted its
            // own.
            plain.run(
                QStringLiteral("delete from Ready_sms where ReadySmsId = (select min(ReadySmsId) from Ready_sms)"));
            plain.run(QStringLiteral("update S_CustomInfo set LastSmsDate = ?, AlarmDate = ? where mobileNo = ?"),
                {today, today, numbers.at(i % numbers.size())});
            plain.run(QStringLiteral("commit"));
        }
        const double plainMs = double(clock.nsecsElapsed()) / 1e6 / done;
        Bench::report(QStringLiteral("outbox.database"),
            QStringLiteral("per message of %1 (take and mark, log row, removal, dates of the customers among %2)")
                .arg(done)
                .arg(customers),
            {oursMs, oursMs, 1}, QStringLiteral("the same statements on a plain sqlite3 connection"),
            {plainMs, plainMs, 1});
    }

    // ---- 10,000 messages through the simulated modem.
    {
        Modem modem;
        if (!modem.start())
            Bench::fail(QStringLiteral("the modem simulator did not start"));
        setPort(modem.link());
        // The pacing waits (200 ms before each message) shrink to 4 ms: what is left is the work.
        Clock::setTimeScale(0.02);
        auto outbox = makeOutbox();
        fillQueue(kMessages, numbers);
        // Both fields are set to 0 after the set-up and before the run is started by the button
        // below.
        outbox->findChild<QLineEdit*>(QStringLiteral("edtSendCount"))->setText(QStringLiteral("0"));
        outbox->findChild<QLineEdit*>(QStringLiteral("edtInterval"))->setText(QStringLiteral("0"));
        outbox->refreshGrid();
        // Counted after refreshGrid, which removes duplicates, so the averages divide by the
        // messages that are really left to send.
        const int queued = ReadyQueue::count(db());
        bool finished = false;
        RunEnd end = RunEnd::Stopped;
        // Connected before the click, so that the end of even a very short run is not missed.
        QObject::connect(outbox.get(), &TFSmsState::runFinished, [&](RunEnd e) {
            finished = true;
            end = e;
        });
        QList<long> memory;
        int lastSample = queued;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const int left = ReadyQueue::count(db());
            // The queue is looked at every 200 ms, but a value is kept only when at least 1,000
            // messages have gone since the last one, or when none are left. From 9,800 queued, the
            // first sample comes at 8,800 or fewer.
            if (lastSample - left >= 1000 || left == 0) {
                memory << Bench::residentKb();
                lastSample = left;
            }
        });
        sampler.start(200);
        // The log already holds rows, so the sent messages are found as a difference, and CPU time
        // is treated the same way below.
        const int logBefore = Db::scalar(db(), QStringLiteral("select count(*) from S_smsLog")).toInt();
        const long before = Bench::residentKb();
        const double cpuBefore = Bench::cpuMs();
        const double modemBefore = cpuMsOf(modem.pid());
        QElapsedTimer clock;
        clock.start();
        outbox->BB_DealSms->click();
        waitUntil([&] { return finished; }, 3600000, "the run did not end");
        const double wall = clock.elapsed();
        const double cpu = Bench::cpuMs() - cpuBefore;
        // Has to be read while the simulator is still running, as its figures vanish with the
        // process.
        const double modemCpu = cpuMsOf(modem.pid()) - modemBefore;
        sampler.stop();
        const int sent = Db::scalar(db(), QStringLiteral("select count(*) from S_smsLog")).toInt() - logBefore;
        // An empty queue and the matching end reason are both required. A run stopped halfway
        // would give averages over messages that were not sent.
        if (end != RunEnd::QueueEmpty || ReadyQueue::count(db()) != 0)
            Bench::fail(QStringLiteral("the run ended early: %1").arg(int(end)));
        auto* log = outbox->findChild<QPlainTextEdit*>(QStringLiteral("mmoInfo"));
        Bench::report(QStringLiteral("outbox.send"),
            QStringLiteral("CPU of the program per message, %1 messages (%2 logged) through the simulated modem, "
                           "wall %3 ms per message")
                .arg(queued)
                .arg(sent)
                .arg(wall / queued, 0, 'f', 2),
            {cpu / queued, cpu / queued, 1}, QStringLiteral("CPU of the simulated modem (python3, gammu) per message"),
            {modemCpu / queued, modemCpu / queued, 1});
        QStringList samples;
        for (long kb : memory)
            samples << QString::number(kb);
        QTextStream(stdout) << QStringLiteral("outbox.memory: resident memory %1 kB before, then every 1,000 messages: "
                                              "%2 kB; log pane %3 lines (at most %4)")
                                   .arg(before)
                                   .arg(samples.join(QStringLiteral(", ")))
                                   .arg(log->document()->blockCount())
                                   .arg(log->maximumBlockCount())
                            << Qt::endl;
        // The window goes while the simulator is still there and before the clock returns to
        // normal speed.
        outbox.reset();
        Clock::setTimeScale(1.0);
    }

    // ---- refreshGrid on 10,000 and 100,000 queued rows.
    setPort(QStringLiteral("关闭"));
    {
        auto outbox = makeOutbox();
        const int runs = Bench::runs(7);
        for (int n : {10000, 100000}) {
            fillQueue(n, customerNumbers(n));
            // A table left by an interrupted run would make the create below fail.
            Db::exec(db(), QStringLiteral("drop table if exists bench_queue"));
            Db::exec(db(), QStringLiteral("create table bench_queue as select * from Ready_sms"));
            // The cleaning changes the table, so each run needs the original rows back. The copy
            // holds the ids too, which keeps the order and makes the same rows count as duplicates
            // again.
            const auto restore = [&] {
                Db::exec(db(), QStringLiteral("delete from Ready_sms"));
                Db::exec(db(), QStringLiteral("insert into Ready_sms select * from bench_queue"));
            };
            const Bench::Figures ours = Bench::measure(
                runs, [&] { outbox->refreshGrid(); }, restore);
            // The queue is in the state the last refreshGrid left it in, so this is the count
            // after the cleaning.
            const int rows = ReadyQueue::count(db());
            Bench::PlainConnection plain(folder.database());
            const Bench::Figures reference = Bench::measure(
                runs,
                [&] {
                    // The four statements follow the order of the window's work: exact duplicates,
                    // repeated numbers, the count, the first page. The first two come from
                    // ReadyQueue itself, so the reference keeps up with changes there.
                    plain.run(ReadyQueue::exactDuplicatesSql());
                    plain.run(ReadyQueue::repeatedNumbersSql());
                    plain.run(QStringLiteral("select count(*) from (select * from Ready_sms)"));
                    plain.run(QStringLiteral("select * from Ready_sms order by ReadySmsId limit 200"));
                },
                restore);
            Bench::report(QStringLiteral("outbox.refreshGrid.%1").arg(n),
                QStringLiteral("%1 queued rows (%2 after the cleaning): cleaning, repeat marks, count, first page")
                    .arg(n)
                    .arg(rows),
                ours, QStringLiteral("the same statements on a plain sqlite3 connection"), reference);
            Db::exec(db(), QStringLiteral("drop table bench_queue"));
        }
        Db::exec(db(), QStringLiteral("delete from Ready_sms"));
        outbox->refreshGrid();
    }

    // ---- The window thread while the set-up probes a modem that never answers (2 × 6 s).
    {
        Modem modem;
        if (!modem.start())
            Bench::fail(QStringLiteral("the modem simulator did not start"));
        // Sent before the port is set and the set-up starts, so that the probe meets silence from
        // its first command.
        modem.command("silent on");
        setPort(modem.link());
        TFSmsState::Options options;
        // The set-up is held back in the constructor and started by DoInitTrd, so that the
        // measurement begins right after it.
        options.runSetup = false;
        options.deviceLibraries = {QStringLiteral("/nonexistent/libQVCIDDLL.so")};
        TFSmsState outbox(nullptr, options);
        outbox.DoInitTrd();
        const Stalls probing = measureStalls([&] { return outbox.isSetupRunning(); }, 0);
        // The reference: the same timer for as long, with nothing running (what the machine's load alone does).
        const Stalls idle = measureStalls([] { return false; }, int(probing.ms));
        QTextStream(stdout) << QStringLiteral("outbox.setup.stall: 10 ms timer on the window thread while the set-up "
                                              "probed a silent modem: %1 (modem linked: %2) | reference, nothing "
                                              "running: %3")
                                   .arg(describe(probing),
                                       outbox.getMobileLinked() ? QStringLiteral("yes") : QStringLiteral("no"),
                                       describe(idle))
                            << Qt::endl;
    }
    DM_ADOConn = nullptr;
    return 0;
}
