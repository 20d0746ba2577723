// Sending through phones on the network, against two simulated phones on loopback (tests/sim/phone_sim.py):
// how soon the phones are listed after the listener starts, 10,000 queued messages through both phones on the
// large database against a plain client sending the same lines to the same phones in turn (once with phones
// answering at once, once with phones taking 10 ms a line), the memory of the run, and how many messages go
// after a stop request.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "messaging/logic/PhoneLink.h"
#include "messaging/logic/PhoneProtocol.h"
#include "messaging/logic/WifiSending.h"
#include "messaging/logic/WorkerThread.h"
#include "platform/logic/Database.h"
#include "tests/messaging/PhoneSimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kMessages = 10000;
constexpr int kSlowMessages = 1000;
constexpr int kDatabaseOnly = 2000;
constexpr int kStopAfter = 500;

qint64 rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

void queueMessages(const QSqlDatabase& db, int count)
{
    // Numbers of real customers, so that each success dates a customer of the large database.
    QStringList numbers;
    QSqlQuery q = Db::query(
        db, QStringLiteral("select mobileNo from S_CustomInfo where length(mobileNo) = 11 limit ?"), {count});
    while (q.next())
        numbers << q.value(0).toString();
    if (numbers.isEmpty())
        Bench::fail(QStringLiteral("no mobile numbers in the large database"));
    Db::Transaction transaction(db);
    for (int i = 0; i < count; ++i) {
        if (!Db::exec(db,
                QStringLiteral(
                    "insert into Ready_sms (SmsInfo, MobileNo, CustomName, MobileType) values (?, ?, ?, '移动')"),
                {QStringLiteral("尊敬的客户，您好！本店周年庆全场八折，欢迎光临。%1").arg(i),
                    numbers.at(i % numbers.size()), QStringLiteral("客户%1").arg(i)}))
            Bench::fail(QStringLiteral("cannot queue the messages"));
    }
    if (!transaction.commit())
        Bench::fail(transaction.error());
}

struct Run
{
    RunEnd end = RunEnd::QueueEmpty;
    qint64 ms = 0;
    int finished = 0;
    QList<qint64> rss; // after every 1,000 messages
    int afterStop = -1; // messages finished after the stop request
    double stopMs = 0; // from the stop request to the end of the run
};

Run sendQueue(PhoneSimulator& sim, SendControl& control, const SendRun& settings, int stopAfter)
{
    Run run;
    const QList<PhoneSenders::Phone> phones {
        {QStringLiteral("P1"), sim.phoneIp(1)}, {QStringLiteral("P2"), sim.phoneIp(2)}};
    auto* worker = new TWifiSMSTrd(&control, settings, phones, SmsAdvSettings());
    bool done = false;
    QElapsedTimer clock;
    QElapsedTimer stopClock;
    int atStop = 0;
    QObject::connect(worker, &TWifiSMSTrd::rowFinished, qApp, [&](qint64) {
        ++run.finished;
        if (run.finished % 1000 == 0)
            run.rss << rssKb();
        if (stopAfter > 0 && run.finished == stopAfter) {
            control.stop = true;
            atStop = run.finished;
            stopClock.start();
        }
    });
    QObject::connect(worker, &TWifiSMSTrd::finished, qApp, [&](RunEnd end) {
        run.end = end;
        done = true;
    });
    clock.start();
    ThreadPtr thread = startWorker(worker, &TWifiSMSTrd::finished, "wifi-bench");
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    run.ms = clock.elapsed();
    if (stopClock.isValid()) {
        run.stopMs = double(stopClock.nsecsElapsed()) / 1e6;
        run.afterStop = run.finished - atStop;
    }
    thread.reset();
    return run;
}

/**
 * The plain client: the same lines, one at a time, to the phones in turn, each answer waited for: the round trip
 * of the run without the queue, the sent log and the customer dates. On its own thread.
 */
class PlainClient : public QThread
{
public:
    PlainClient(QStringList hosts, int lines)
        : m_hosts(std::move(hosts))
        , m_lines(lines)
    { }
    bool ok = false;

protected:
    void run() override
    {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        auto exchange = [](QTcpSocket& socket, const QString& line) {
            socket.write(line.toUtf8() + "\r\n");
            while (!socket.canReadLine()) {
                if (!socket.waitForReadyRead(10000))
                    return false;
            }
            socket.readLine();
            return true;
        };
        for (const QString& host : m_hosts) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(host, PhoneProtocol::kPort);
            if (!socket->waitForConnected(10000)
                || !exchange(*socket, PhoneProtocol::openingLine(PhoneProtocol::Transfer::Sending)))
                return;
            sockets.push_back(std::move(socket));
        }
        for (int i = 0; i < m_lines; ++i) {
            if (!exchange(*sockets[size_t(i) % sockets.size()],
                    PhoneProtocol::smsLine(QStringLiteral("13800138000"),
                        QStringLiteral("尊敬的客户，您好！本店周年庆全场八折，欢迎光临。%1").arg(i))))
                return;
        }
        for (auto& socket : sockets)
            exchange(*socket, PhoneProtocol::kQuitLine);
        ok = true;
    }

private:
    QStringList m_hosts;
    int m_lines;
};

/** One run of `count` messages, ours against the plain client, reported per message. */
void compare(PhoneSimulator& sim, SendControl& control, const SendRun& settings, int count, const QString& what)
{
    queueMessages(DM_ADOConn->ADOConn(), count);
    control.stop = false;
    const qint64 rssBefore = rssKb();
    const Run run = sendQueue(sim, control, settings, 0);
    if (run.end != RunEnd::QueueEmpty || run.finished != count)
        Bench::fail(QStringLiteral("the run ended early after %1 messages").arg(run.finished));
    PlainClient plain({sim.phoneIp(1), sim.phoneIp(2)}, count);
    QElapsedTimer clock;
    clock.start();
    plain.start();
    plain.wait();
    const qint64 plainMs = clock.elapsed();
    if (!plain.ok)
        Bench::fail(QStringLiteral("the plain client did not finish"));
    Bench::Figures ours;
    ours.medianMs = ours.minMs = double(run.ms) / count;
    ours.runs = 1;
    Bench::Figures reference;
    reference.medianMs = reference.minMs = double(plainMs) / count;
    reference.runs = 1;
    Bench::report(QStringLiteral("%1 messages through 2 phones %2, per message (%3 s, %4 messages/s)")
                      .arg(count)
                      .arg(what)
                      .arg(double(run.ms) / 1000.0, 0, 'f', 1)
                      .arg(count * 1000.0 / double(run.ms), 0, 'f', 0),
        QStringLiteral("TWifiSMSTrd with queue, sent log and customer dates"), ours,
        QStringLiteral("plain client, same lines, phones in turn"), reference);
    if (!run.rss.isEmpty()) {
        QStringList rss;
        for (qint64 kb : run.rss)
            rss << QString::number(kb / 1024);
        std::printf("memory (RSS, MB): before %lld; after each 1,000 messages: %s\n", rssBefore / 1024,
            qPrintable(rss.join(QLatin1Char(' '))));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Loopback only, whatever the machine.
    qputenv("ORVANE_LOOPBACK_ONLY", "1");
    Bench::quietQt();
    QCoreApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    auto module = Bench::openDataModule();

    PhoneSimulator sim(2, QStringLiteral("8888"));
    QString error;
    if (!sim.start(&error))
        Bench::fail(error);

    // Phones listed: from the start of the listener (its first hello) until both phones are in the table,
    // against a bare hello datagram and both answers.
    const int runs = Bench::runs(5);
    QList<qint64> listed;
    const Bench::Figures listing = Bench::measure(runs, [&] {
        PhoneLink link;
        link.setPairingCode(QStringLiteral("8888"));
        link.setBindAddress(QHostAddress(sim.computerIp()));
        link.setLocalAddresses({{QHostAddress(sim.computerIp()), QHostAddress(sim.broadcastIp())}});
        if (!link.StartPhoneListener(&error))
            Bench::fail(error);
        link.startHelloTimer();
        if (!sim.waitFor([&] { return link.online().count() == 2; }, 8000))
            Bench::fail(QStringLiteral("the phones were not listed within 8 s"));
    });
    const Bench::Figures bareHello = Bench::measure(runs, [&] {
        QUdpSocket socket;
        if (!socket.bind(QHostAddress(sim.computerIp()), PhoneProtocol::kPort))
            Bench::fail(socket.errorString());
        socket.writeDatagram(PhoneProtocol::encodeDatagram(PhoneProtocol::serverCommandText(0, QStringLiteral("8888"))),
            QHostAddress(sim.broadcastIp()), PhoneProtocol::kPort);
        int answers = 0;
        while (answers < 2 && socket.waitForReadyRead(8000)) {
            while (socket.hasPendingDatagrams()) {
                socket.receiveDatagram();
                ++answers;
            }
        }
    });
    Bench::report(QStringLiteral("phones listed after the listener starts (2 phones, limit 8 s)"),
        QStringLiteral("PhoneLink hello to table"), listing, QStringLiteral("bare hello datagram and answers"),
        bareHello);

    // 10,000 messages through both phones answering at once, then 1,000 through phones that take 10 ms a line.
    sim.command({{QStringLiteral("cmd"), QStringLiteral("quiet")}, {QStringLiteral("on"), true}});
    SendControl control;
    SendRun settings;
    settings.databaseFile = folder.database();
    compare(sim, control, settings, kMessages, QStringLiteral("answering at once"));
    for (int phone = 1; phone <= 2; ++phone)
        sim.set(phone, {{QStringLiteral("line_delay_ms"), 10}});
    compare(sim, control, settings, kSlowMessages, QStringLiteral("taking 10 ms a line"));
    for (int phone = 1; phone <= 2; ++phone)
        sim.set(phone, {{QStringLiteral("line_delay_ms"), 0}});

    // The queue's own work per message without any phone: the row taken and marked, then the sent-log row, its
    // removal and the customer dates, each a durable write (what a run adds to the round trip).
    queueMessages(DM_ADOConn->ADOConn(), kDatabaseOnly);
    {
        const QString connection = QStringLiteral("bench-queue");
        if (!Db::open(connection, folder.database(), Db::OpenMode::ReadWrite, &error))
            Bench::fail(error);
        QSqlDatabase db = Db::connection(connection);
        QElapsedTimer clock;
        clock.start();
        int done = 0;
        while (const std::optional<QueueRow> row = ReadyQueue::takeNext(db, ReadyQueue::filterAll())) {
            SentRecord record;
            record.ok = true;
            record.sender = QStringLiteral("P1");
            record.at = QDateTime::currentDateTime();
            if (!ReadyQueue::finish(db, *row, record, &error))
                Bench::fail(error);
            ++done;
        }
        std::printf("the queue's own work without phones: %.2f ms per message (%d messages)\n",
            double(clock.elapsed()) / qMax(1, done), done);
        db = QSqlDatabase();
        Db::close(connection);
    }

    // A stop request after 500 messages of 2,000.
    queueMessages(DM_ADOConn->ADOConn(), 2000);
    control.stop = false;
    const Run stopped = sendQueue(sim, control, settings, kStopAfter);
    std::printf("stop after %d messages: %d more finished (at most the one in hand), the run ended %.2f ms after the "
                "request (%s)\n",
        kStopAfter, stopped.afterStop, stopped.stopMs, stopped.end == RunEnd::Stopped ? "stopped" : "not stopped");
    std::fflush(stdout);
    module.reset();
    DM_ADOConn = nullptr;
    return 0;
}
