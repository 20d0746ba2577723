#pragma once

#include "messaging/logic/ModemLink.h"
#include "messaging/logic/ReadyQueue.h"
#include "messaging/logic/SerialSession.h"

#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>

/** What a sending run and the window share while it runs: each flag written by one side and read by the other. */
class SendControl
{
public:
    std::atomic<bool> stop {false}; // "停止发送": the run ends after the message in hand
    std::atomic<bool> abandon {false}; // the program ends: every wait ends at once
    std::atomic<bool> queueChanged {false}; // setAddFlag: the window cleans the queue before the next message

    void setCarrier(const QString& carrier);
    QString carrier() const;

private:
    mutable QMutex m_mutex;
    QString m_carrier = ReadyQueue::filterAll();
};

/** The settings a run starts with. */
struct SendRun
{
    QString databaseFile;
    int batchCount = 0; // N; 0 sends without batches
    QString pauseText; // M as written in its box, for the log
    int intervalSeconds = 0; // S
    bool beepOnError = false; // "发送错误响铃"
    QString sender = QStringLiteral("默认");
    // The phone port, for the modem worker's link before the run.
    QString devicePath;
    QString portLabel; // the port as the user chose it, for the texts
    int baudRate = 0;
    QString centreToWrite; // written to a modem without SMS centre; empty: the user is asked
    bool linkFirst = false; // the terminal: not linked since the set-up, its port is opened and probed first
    bool autoAddCaller = false; // the two device settings the status text names
};

/** Why a run ended. */
enum class RunEnd {
    QueueEmpty, // "发送完毕。"
    Stopped, // the stop request
    BatchPause, // N messages went: pause
    FailurePause, // more than 3 failures in a row: pause
    PortLost, // the device went away; the message in hand stays queued unless it may have gone out
    PortNotSet, // no phone port in the settings
    LinkFailed, // the port would not open or the modem gave no SMS centre
    CentreMissing, // the modem has no SMS centre and none was given to write
    DatabaseError, // the worker's connection could not be opened
};

/** How one message or part went. */
struct PartResult
{
    enum class Kind {
        Sent,
        Failed, // refused, certainly not sent
        Unknown, // handed to the modem without confirmation: it may have gone out
        PortLost, // the port went away before the part was handed over
    };
    Kind kind = Kind::Failed;
    QString reason;
    bool portGone = false; // the port closed under the exchange
};

/**
 * The run loop that the senders share: the queue re-read on the window's mark, stop, empty queue, batch and
 * failure pauses, the interval, one queue row taken and marked, its parts sent, and the sent-log row written
 * with the queue row's removal in one transaction. Runs on its own thread with a database connection of its own;
 * everything the window shows leaves through queued signals.
 */
class SendWorker : public QObject
{
    Q_OBJECT
public:
    SendWorker(SerialSession* session, SendControl* control, const SendRun& run);
    ~SendWorker() override;

    /// More than this many failed messages in a row pause the sending.
    static constexpr int kFailuresBeforePause = 3;

public slots:
    void run();

signals:
    void logLine(const QString& line);
    /// The text of both status bars (the link before the run).
    void statusText(const QString& text);
    /// A warning for the user (the window shows it as a box when the user started the run).
    void warning(const QString& text);
    /// The queue row left the queue (sent or failed).
    void rowFinished(qint64 id);
    /// The window should re-read (and clean) the queue.
    void refreshRequested();
    /// A message failed and the beep on errors is on.
    void failureBeep();
    /// The modem's state found by the link before the run.
    void linked(const QString& centre, bool textMode, bool ucs2);
    /// The terminal answered on its port opened again before the run.
    void terminalLinked();
    void finished(RunEnd end);

protected:
    /// Before the loop: the link to the device. False ends the run with `end`.
    virtual bool prepare(RunEnd& end);
    /// Seconds to wait before a message (`first`: the first of the run).
    virtual int secondsBefore(bool first) const = 0;
    /// The parts a text goes in.
    virtual QStringList partsOf(const QString& text) const = 0;
    /// The log line for a text that goes in several parts.
    virtual QString partsLine(const QString& text, int parts) const = 0;
    /// Sends one part; `reference` 0 for a message in one piece.
    virtual PartResult sendPart(
        const QString& number, const QString& part, const QString& wholeText, int reference, int total, int seq)
        = 0;
    /// The concatenation reference of a long message (0: none).
    virtual int referenceFor(int parts) const;

    void log(const QString& line) { emit logLine(line); }
    bool stopRequested() const { return m_control->stop.load() || m_control->abandon.load(); }

    SerialSession* m_session;
    SendControl* m_control;
    SendRun m_run;
    ModemLink m_link;

private:
    enum class Wait { Done, Stopped };
    Wait waitSeconds(int seconds);
    bool openDatabase();
    /// Sends one queue row; false when the run must end (port lost).
    bool sendRow(const QueueRow& row, RunEnd& end);

    QString m_connectionName;
    QSqlDatabase m_db;
    int m_taken = 0;
    int m_failuresInRow = 0;
};

/** TSMSTrd: a GSM modem or a phone with a modem, in PDU mode or, when the modem refuses it, in text mode. */
class TSMSTrd : public SendWorker
{
    Q_OBJECT
public:
    using SendWorker::SendWorker;

    /// sendMessage: one message or one part in PDU mode (or text mode after the link found it).
    PartResult sendMessage(
        const QString& num, const QString& sMessage, const QString& wholeText, int onlyFlag, int TotalSms, int NowSeq);
    /// SendTextModeSms: the same in text mode, in the modem's character set.
    PartResult SendTextModeSms(const QString& num, const QString& text);

protected:
    bool prepare(RunEnd& end) override;
    int secondsBefore(bool first) const override;
    QStringList partsOf(const QString& text) const override;
    QString partsLine(const QString& text, int parts) const override;
    PartResult sendPart(const QString& number, const QString& part, const QString& wholeText, int reference, int total,
        int seq) override;
    int referenceFor(int parts) const override;

private:
    bool everyTextInUcs2() const;

    QString m_centre;
    bool m_textMode = false;
    bool m_ucs2 = false;
};

/** TFwtSMSTrd: the telecom fixed wireless terminal ("使用电信无线固话发送短信"). */
class TFwtSMSTrd : public SendWorker
{
    Q_OBJECT
public:
    using SendWorker::SendWorker;

    /// SendFwtSms: one message or part through the terminal.
    PartResult SendFwtSms(const QString& num, const QString& text);

protected:
    /// With `linkFirst`: the port opened again and the terminal asked who it is, as the set-up does.
    bool prepare(RunEnd& end) override;
    int secondsBefore(bool first) const override;
    QStringList partsOf(const QString& text) const override;
    QString partsLine(const QString& text, int parts) const override;
    PartResult sendPart(const QString& number, const QString& part, const QString& wholeText, int reference, int total,
        int seq) override;
};

/// The result of an exchange that carried a message: sent, refused, or handed over without confirmation.
/// `commandCarriesMessage`: the message is in the command itself (the terminal), not sent after a prompt.
PartResult partResultOf(const AtReply& reply, const QString& confirmation, bool commandCarriesMessage);
