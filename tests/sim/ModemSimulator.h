#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

/**
 * The simulated modem of modem_sim.py for C++ tests: starts it on a pseudo-terminal in a temporary folder and
 * drives it through its control socket (commands in README.md). The simulator ends with this object.
 */
class ModemSimulator
{
public:
    enum class Mode { Gsm, Fwt, CallerId };

    explicit ModemSimulator(Mode mode = Mode::Gsm);
    ~ModemSimulator();
    ModemSimulator(const ModemSimulator&) = delete;
    ModemSimulator& operator=(const ModemSimulator&) = delete;

    /// Starts the simulator and waits until its port and control socket exist; false and error() otherwise.
    bool start();
    QString error() const { return m_error; }

    /// The port to open: a link in the temporary folder to the pseudo-terminal (gone while the port has
    /// vanished, back on "return").
    QString portPath() const;
    /// A JSON file holding every message stored so far, rewritten after each one.
    QString recordPath() const;

    /// One control command; the simulator's reply, {"ok": false, "error": ...} when it failed.
    QJsonObject command(const QString& line);
    /// One control command; true when the simulator took it.
    bool send(const QString& line);
    /// Every message the modem was sent (PDUs, text-mode texts, terminal sends) in order.
    QJsonArray sent();
    /// The messages as they arrived: parts joined.
    QJsonArray messages();
    /// The command lines the modem received.
    QStringList commands();

private:
    Mode m_mode;
    QTemporaryDir m_dir;
    QProcess m_process;
    QLocalSocket m_control;
    QString m_error;
};
