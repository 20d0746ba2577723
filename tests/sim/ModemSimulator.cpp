/*
 * Runs the Python modem simulator as a child process and drives it over a local control socket.
 * start() has to succeed first: it launches the script, waits for the "ready" line and then
 * connects the socket. From then on command() trades one text line for one line of JSON, and the
 * remaining calls only pick a field out of that reply.
 */
#include "tests/sim/ModemSimulator.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

namespace {
// Bounds each wait separately: start() can spend it once on the ready line and again on the
// connection.
constexpr int kWaitMs = 10000;
}

ModemSimulator::ModemSimulator(Mode mode)
    : m_mode(mode)
{ }

ModemSimulator::~ModemSimulator()
{
    m_control.abort();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel(); // the simulator ends when its input closes
        // The second wait collects the killed process before the members go; m_dir is declared
        // before m_process and so outlives it.
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString ModemSimulator::portPath() const
{
    return m_dir.filePath(QStringLiteral("modem"));
}

QString ModemSimulator::recordPath() const
{
    return m_dir.filePath(QStringLiteral("sent.json"));
}

bool ModemSimulator::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString mode = m_mode == Mode::Gsm ? QStringLiteral("gsm")
        : m_mode == Mode::Fwt                ? QStringLiteral("fwt")
                                             : QStringLiteral("cid");
    const QString control = m_dir.filePath(QStringLiteral("control"));
    m_process.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(ORVANE_SIM_DIR "/modem_sim.py"), QStringLiteral("--link"), portPath(),
            QStringLiteral("--control"), control, QStringLiteral("--mode"), mode, QStringLiteral("--record"),
            recordPath()});
    const QDeadlineTimer deadline(kWaitMs);
    while (!m_process.canReadLine()) {
        // One wake-up may bring only part of a line, so the loop asks again with what is left of
        // the deadline. A child that exits early makes the wait fail at once.
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            m_error = QStringLiteral("the simulator did not start: ") + m_process.errorString()
                + QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
    }
    if (!m_process.readLine().startsWith("ready")) {
        m_error = QString::fromUtf8(m_process.readAllStandardError());
        return false;
    }
    m_control.connectToServer(control);
    if (!m_control.waitForConnected(kWaitMs)) {
        m_error = m_control.errorString();
        return false;
    }
    return true;
}

QJsonObject ModemSimulator::command(const QString& line)
{
    if (m_control.state() != QLocalSocket::ConnectedState)
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("not started")}};
    m_control.write(line.toUtf8() + '\n');
    m_control.flush();
    const QDeadlineTimer deadline(kWaitMs);
    while (!m_control.canReadLine()) {
        if (deadline.hasExpired() || !m_control.waitForReadyRead(int(deadline.remainingTime())))
            return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("no reply")}};
    }
    // A line that is not a JSON object gives an empty object, so send() then answers false and the
    // list calls answer empty.
    return QJsonDocument::fromJson(m_control.readLine()).object();
}

bool ModemSimulator::send(const QString& line)
{
    return command(line).value(QStringLiteral("ok")).toBool();
}

QJsonArray ModemSimulator::sent()
{
    return command(QStringLiteral("sent")).value(QStringLiteral("sent")).toArray();
}

QJsonArray ModemSimulator::messages()
{
    return command(QStringLiteral("messages")).value(QStringLiteral("messages")).toArray();
}

QStringList ModemSimulator::commands()
{
    QStringList lines;
    for (const QJsonValue& v : command(QStringLiteral("commands")).value(QStringLiteral("commands")).toArray())
        lines << v.toString();
    return lines;
}
