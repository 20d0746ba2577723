#pragma once

#include "messaging/logic/PhoneSending.h"
#include "messaging/logic/ReadyQueue.h"
#include "messaging/logic/SmsWorkers.h"

#include <QObject>
#include <QSqlDatabase>
#include <QTimer>

#include <optional>

/** The waits of the TCP side of the phone link, before the time scale of the platform clock. */
namespace PhoneTimeouts {
inline constexpr int kConnect = 10000; // a connection to a phone
inline constexpr int kWindowRead = 30000; // an answer line in the transfer windows
inline constexpr int kSendingRead = 60000; // an answer line of the sending run
inline constexpr int kQuit = 5000; // the answer to "<quit>quit</quit>" at the end of a run
} // namespace PhoneTimeouts

/**
 * TWifiSMSTrd: sends the outbox queue through one to five phones in turn (transfer 8), inserting the control
 * messages of "smsadvsetup.ini". The phones are connected on the worker's own thread; the queue and the sent log
 * go through ReadyQueue on a database connection of its own. Everything the window shows leaves through signals.
 */
class TWifiSMSTrd : public QObject
{
    Q_OBJECT
public:
    TWifiSMSTrd(SendControl* control, const SendRun& run, const QList<PhoneSenders::Phone>& phones,
        const SmsAdvSettings& advanced);
    ~TWifiSMSTrd() override;

    /// More than this many failed messages in a row pause the sending.
    static constexpr int kFailuresBeforePause = 3;
    /// The sender label of the sent log holds at most this much of the phone's name.
    static constexpr int kSenderLength = 20;

public slots:
    void run();

signals:
    void logLine(const QString& line);
    void rowFinished(qint64 id);
    void refreshRequested();
    void failureBeep();
    /// The phones that took part, connected, in their order (the outbox reuses them after a pause).
    void phonesConnected(const QList<PhoneSenders::Phone>& phones);
    /// No phone could be connected ("连接手机失败。").
    void noPhoneConnected();
    /// A phone left the run on a broken connection.
    void phoneDropped(const QString& name, const QString& ip);
    void finished(RunEnd end);

private:
    enum class Phase { Idle, Connecting, Waiting, Control, Message, Closing, Done };

    void log(const QString& line) { emit logLine(line); }
    bool stopRequested() const { return m_control->stop.load() || m_control->abandon.load(); }
    void connected(int count);
    void step();
    void waitThen(int seconds, void (TWifiSMSTrd::*next)());
    void waitTick();
    void takeRow();
    void choosePhone();
    void sendMessage();
    void onSent(const PhoneSenders::Outcome& outcome);
    void finishRow(bool ok, const QString& sender);
    void end(RunEnd how);
    bool openDatabase();

    SendControl* m_control;
    SendRun m_run;
    QList<PhoneSenders::Phone> m_phones;
    ControlMessages m_controlMessages;
    PhoneSenders* m_senders = nullptr;
    QTimer* m_timer = nullptr;

    QString m_connectionName;
    QSqlDatabase m_db;
    Phase m_phase = Phase::Idle;
    RunEnd m_end = RunEnd::QueueEmpty;
    int m_total = 0; // the queue when the run started
    int m_taken = 0; // messages taken in this run
    int m_failuresInRow = 0;
    std::optional<QueueRow> m_row;
    int m_phone = 0; // the connection of the message in hand
    bool m_lineWritten = false; // the message in hand went to a phone
    qint64 m_startedMs = 0;
    // The interval wait in hand.
    int m_waitSeconds = 0;
    int m_waited = 0;
    qint64 m_waitStartMs = 0;
    void (TWifiSMSTrd::*m_afterWait)() = nullptr;
};
