// Sending through phones on the network, against two simulated phones on loopback (tests/sim/phone_sim.py):
// how soon the phones are listed after the listener starts, 10,000 queued messages through both phones on the
// large database against plain clients sending the same lines over the same phones, the memory of the run,
// and how many messages go after a stop request.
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
#include <QSqlQuery>
#include <QTcpSocket>
#include <QThread>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <cstdio>
#include <memory>

namespace {

constexpr int kMessages = 10000;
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
    QSqlQuery q = Db::query(db, QStringLiteral("select mobileNo from S_CustomInfo where length(mobileNo) = 11 limit ?"),
        {count});
    while (q.next())
        numbers << q.value(0).toString();
    if (numbers.isEmpty())
        Bench::fail(QStringLiteral("no mobile numbers in the large database"));
    Db::Transaction transaction(db);
    for (int i = 0; i < count; ++i) {
        if (!Db::exec(db,
                QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo, CustomName, MobileType) values (?, ?, ?, '移动')"),
                {QStringLiteral("尊敬的客户，您好！本店周年庆全场八折，欢迎光临。%1").arg(i), numbers.at(i % numbers.size()),
                    QStringLiteral("客户%1").arg(i)}))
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
    qint64 stopMs = 0; // from the stop request to the end of the run
};

Run sendQueue(PhoneSimulator& sim, SendControl& control, const SendRun& settings, int stopAfter)
{
    Run run;
    const QList<PhoneSenders::Phone> phones {{QStringLiteral("P1"), sim.phoneIp(1)}, {QStringLiteral("P2"), sim.phoneIp(2)}};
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
        run.stopMs = stopClock.elapsed();
        run.afterStop = run.finished - atStop;
    }
    thread.reset();
    return run;
}

/** The plain client: one connection to a phone, the same lines, each waited for, on its own thread. */
class PlainClient : public QThread
{
public:
    PlainClient(QString host, int lines)
        : m_host(std::move(host))
        , m_lines(lines)
    {
    }
    bool ok = false;

protected:
    void run() override
    {
        QTcpSocket socket;
        socket.connectToHost(m_host, PhoneProtocol::kPort);
        if (!socket.waitForConnected(10000))
            return;
        auto exchange = [&socket](const QString& line) {
            socket.write(line.toUtf8() + "\r\n");
            while (!socket.canReadLine()) {
                if (!socket.waitForReadyRead(10000))
                    return false;
            }
            socket.readLine();
            return true;
        };
        if (!exchange(PhoneProtocol::openingLine(PhoneProtocol::Transfer::Sending)))
            return;
        for (int i = 0; i < m_lines; ++i) {
            if (!exchange(PhoneProtocol::smsLine(QStringLiteral("13800138000"),
                    QStringLiteral("尊敬的客户，您好！本店周年庆全场八折，欢迎光临。%1").arg(i))))
                return;
        }
        exchange(PhoneProtocol::kQuitLine);
        ok = true;
    }

private:
    QString m_host;
    int m_lines;
};

} // namespace

int main(int argc, char** argv)
{
    // Loopback only, whatever the machine.
    qputenv("ORVANE_LOOPBACK_ONLY", "1");
    Bench::quietQt();
    QCoreApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    auto module = std::make_unique<TDM_ADOConn>();
    DM_ADOConn = module.get();
    if (!module->DataModuleCreate())
        Bench::fail(QStringLiteral("the data module did not open the database"));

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

    // 10,000 messages through both phones.
    sim.command({{QStringLiteral("cmd"), QStringLiteral("quiet")}, {QStringLiteral("on"), true}});
    queueMessages(DM_ADOConn->ADOConn(), kMessages);
    SendControl control;
    SendRun settings;
    settings.databaseFile = folder.database();
    const qint64 rssBefore = rssKb();
    const Run full = sendQueue(sim, control, settings, 0);
    if (full.end != RunEnd::QueueEmpty || full.finished != kMessages)
        Bench::fail(QStringLiteral("the run ended early after %1 messages").arg(full.finished));
    QElapsedTimer clock;
    clock.start();
    PlainClient first(sim.phoneIp(1), kMessages / 2);
    PlainClient second(sim.phoneIp(2), kMessages / 2);
    first.start();
    second.start();
    first.wait();
    second.wait();
    const qint64 plainMs = clock.elapsed();
    if (!first.ok || !second.ok)
        Bench::fail(QStringLiteral("the plain clients did not finish"));
    Bench::Figures ours;
    ours.medianMs = ours.minMs = double(full.ms) / kMessages;
    ours.runs = 1;
    Bench::Figures plain;
    plain.medianMs = plain.minMs = double(plainMs) / kMessages;
    plain.runs = 1;
    Bench::report(QStringLiteral("10,000 messages through 2 phones, per message (%1 s in all, %2 messages/s)")
                      .arg(double(full.ms) / 1000.0, 0, 'f', 1)
                      .arg(kMessages * 1000.0 / double(full.ms), 0, 'f', 0),
        QStringLiteral("TWifiSMSTrd with queue, sent log and customer dates"), ours,
        QStringLiteral("plain clients, same lines, same phones"), plain);
    QStringList rss;
    for (qint64 kb : full.rss)
        rss << QString::number(kb / 1024);
    std::printf("memory (RSS, MB): before %lld; after each 1,000 messages: %s\n", rssBefore / 1024,
        qPrintable(rss.join(QLatin1Char(' '))));

    // A stop request after 500 messages of 2,000.
    queueMessages(DM_ADOConn->ADOConn(), 2000);
    control.stop = false;
    const Run stopped = sendQueue(sim, control, settings, kStopAfter);
    std::printf("stop after %d messages: %d more finished (the one in hand), the run ended %lld ms after the request "
                "(%s)\n",
        kStopAfter, stopped.afterStop, stopped.stopMs, stopped.end == RunEnd::Stopped ? "stopped" : "not stopped");
    std::fflush(stdout);
    module.reset();
    DM_ADOConn = nullptr;
    return 0;
}
