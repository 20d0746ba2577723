/*
 * Drives a Python process that plays the phones, writing commands to its standard input as JSON
 * lines and collecting its standard output as a list of JSON events. start reserves a loopback
 * subnet and must succeed before commands are sent, since the addresses derive from that subnet.
 * Questions are answered through the same event list: a method writes a command, then waitFor
 * pumps the Qt event loop and the pipe until a matching event appears. Events stay in the list
 * until clearEvents or a new start, so waits for a fresh answer must tell it from older ones.
 */
#include "tests/messaging/PhoneSimulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QRandomGenerator>
#include <QThread>

#ifndef ORVANE_PHONE_SIM
// Keeps the file compiling when the build does not define the script's path.
#define ORVANE_PHONE_SIM ""
#endif

PhoneSimulator::PhoneSimulator(int phones, const QString& pairingCode, QObject* parent)
    : QObject(parent)
    , m_phones(phones)
    , m_pairing(pairingCode)
{
    // Collects reports whenever the event loop runs, also outside waitFor.
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &PhoneSimulator::readReports);
}

PhoneSimulator::~PhoneSimulator()
{
    // Asks the process to quit and closes its input, then kills it if it is still there after
    // three seconds. The subnet lock is a member declared before the process, so it is released
    // only after the process is gone.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.write("{\"cmd\":\"quit\"}\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString PhoneSimulator::scriptPath()
{
    return QStringLiteral(ORVANE_PHONE_SIM);
}

bool PhoneSimulator::start(QString* error)
{
    QString lastError;
    for (int attempt = 0; attempt < 60; ++attempt) {
        m_subnet = QStringLiteral("127.10.%1").arg(QRandomGenerator::global()->bounded(1, 255));
        // The subnet is this simulator's alone while it runs, whatever other test programs of the machine (other
        // runs, other checkouts) do: a lock file per subnet, left behind by a dead process only until the next try.
        auto lock
            = std::make_unique<QLockFile>(QDir::temp().filePath(QStringLiteral("orvane-phones-%1.lock").arg(m_subnet)));
        // Zero turns off expiry by age, so a long test run keeps its subnet; a lock whose process
        // has died can still be taken over.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            lastError = QStringLiteral("every subnet tried is in use");
            continue;
        }
        m_subnetLock = std::move(lock);
        // A bind_error left from the previous attempt would end the wait below at once, so each
        // attempt starts with no events and no partial line.
        m_events.clear();
        m_pending.clear();
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"),
            {scriptPath(), QStringLiteral("--subnet"), m_subnet, QStringLiteral("--phones"), QString::number(m_phones),
                QStringLiteral("--pairing"), m_pairing});
        if (!m_process.waitForStarted(10000)) {
            lastError = m_process.errorString();
            // A program that cannot be launched will not launch on another subnet either, so there
            // is no further try.
            break;
        }
        // Either report ends the wait. If neither comes in time, `ready` is false and the
        // process's error output becomes the reason.
        const bool ready = waitFor(
            [this] { return count(QStringLiteral("ready")) > 0 || count(QStringLiteral("bind_error")) > 0; }, 20000);
        if (ready && count(QStringLiteral("ready")) > 0)
            return true;
        lastError = ready ? eventsOf(QStringLiteral("bind_error")).value(0).value(QStringLiteral("error")).toString()
                          : QString::fromLocal8Bit(m_process.readAllStandardError());
        // The process has to be gone before the next attempt can start it again, and its subnet is
        // given up only then.
        m_process.kill();
        m_process.waitForFinished(3000);
        m_subnetLock.reset();
    }
    if (error)
        *error = QStringLiteral("phone simulator: ") + lastError;
    return false;
}

void PhoneSimulator::command(QJsonObject cmd)
{
    // Compact JSON holds no line breaks, so the newline marks the end of exactly one command.
    m_process.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
}

void PhoneSimulator::set(int phone, const QJsonObject& fields)
{
    QJsonObject cmd = fields;
    // Inserted after the copy, so these two keys win over fields of the same name.
    cmd.insert(QStringLiteral("cmd"), QStringLiteral("set"));
    cmd.insert(QStringLiteral("phone"), phone);
    command(cmd);
}

void PhoneSimulator::script(int phone, const QStringList& sms, const QStringList& pieces)
{
    command({{QStringLiteral("cmd"), QStringLiteral("script")}, {QStringLiteral("phone"), phone},
        {QStringLiteral("sms"), QJsonArray::fromStringList(sms)},
        {QStringLiteral("pieces"), QJsonArray::fromStringList(pieces)}});
}

void PhoneSimulator::setData(int phone, const QString& kind, const QJsonArray& records, bool append)
{
    command({{QStringLiteral("cmd"), QStringLiteral("data")}, {QStringLiteral("phone"), phone},
        {QStringLiteral("kind"), kind}, {QStringLiteral("records"), records},
        {QStringLiteral("mode"), append ? QStringLiteral("add") : QStringLiteral("set")}});
}

void PhoneSimulator::generate(int phone, const QString& kind, int count, int start)
{
    command({{QStringLiteral("cmd"), QStringLiteral("data")}, {QStringLiteral("phone"), phone},
        {QStringLiteral("kind"), kind}, {QStringLiteral("generate"), count}, {QStringLiteral("start"), start}});
}

QJsonArray PhoneSimulator::uploaded(int phone)
{
    // Earlier answers may still be in the list: with two there, the wait is for a third, and the
    // last one is taken. A timeout gives an empty array, just like a phone without uploads.
    const int before = count(QStringLiteral("uploaded"), phone);
    command({{QStringLiteral("cmd"), QStringLiteral("uploaded")}, {QStringLiteral("phone"), phone}});
    if (!waitForCount(QStringLiteral("uploaded"), before + 1, phone))
        return {};
    return eventsOf(QStringLiteral("uploaded"), phone).last().value(QStringLiteral("contacts")).toArray();
}

void PhoneSimulator::sendFromPhone(int phone, int ccmd, const QString& message, const std::optional<QString>& rand,
    const std::optional<QString>& equip)
{
    QJsonObject cmd {{QStringLiteral("cmd"), QStringLiteral("send")}, {QStringLiteral("phone"), phone},
        {QStringLiteral("to"), computerIp()}, {QStringLiteral("ccmd"), ccmd}, {QStringLiteral("msg"), message}};
    // An unset value leaves the key out, which is different from sending an empty string.
    if (rand)
        cmd.insert(QStringLiteral("rand"), *rand);
    if (equip)
        cmd.insert(QStringLiteral("equip"), *equip);
    command(cmd);
}

void PhoneSimulator::sendRaw(int phone, const QByteArray& data)
{
    // Latin-1 maps each byte to the character of the same code, so byte 0xE4 travels through the
    // JSON text as U+00E4.
    command({{QStringLiteral("cmd"), QStringLiteral("raw")}, {QStringLiteral("phone"), phone},
        {QStringLiteral("to"), computerIp()}, {QStringLiteral("data"), QString::fromLatin1(data)}});
}

bool PhoneSimulator::sync(int timeoutMs)
{
    // Each call uses a new id, so an acknowledgement of an earlier sync cannot end this one.
    const QString id = QString::number(++m_acks);
    command({{QStringLiteral("cmd"), QStringLiteral("stats")}, {QStringLiteral("ack"), id}});
    return waitFor(
        [this, id] {
            for (const QJsonObject& e : std::as_const(m_events)) {
                if (e.value(QStringLiteral("ev")) == QLatin1String("ack") && e.value(QStringLiteral("id")) == id)
                    return true;
            }
            return false;
        },
        timeoutMs);
}

QList<QJsonObject> PhoneSimulator::eventsOf(const QString& ev, int phone) const
{
    QList<QJsonObject> out;
    for (const QJsonObject& e : m_events) {
        // Phones count from 1, and 0 matches any. An event without a phone field reads as 0, so it
        // is found only when no phone is asked for.
        if (e.value(QStringLiteral("ev")).toString() == ev
            && (phone == 0 || e.value(QStringLiteral("phone")).toInt() == phone))
            out << e;
    }
    return out;
}

bool PhoneSimulator::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Serves the sockets and timers of the code under test, which shares this thread; the
        // short pipe wait below keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(5);
        // Also picks up output still buffered after the process has ended.
        readReports();
    }
    return true;
}

bool PhoneSimulator::waitForCount(const QString& ev, int atLeast, int phone, int timeoutMs)
{
    return waitFor([&] { return count(ev, phone) >= atLeast; }, timeoutMs);
}

void PhoneSimulator::readReports()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    // A read can end in the middle of a line: {"ev":"re stays in m_pending until ady"} and its
    // newline arrive. Complete lines that are not JSON objects are dropped.
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            m_events << doc.object();
    }
}
