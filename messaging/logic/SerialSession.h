#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>

/** One AT exchange: a command, optionally a text sent after the modem's ">" prompt, and how long to wait. */
struct AtRequest
{
    QByteArray command; // written as is, line end included ("AT+CGMI\r")
    int timeoutMs = 6000; // for the final result code, before the time scale
    QByteArray payload; // when set: sent after the ">" prompt (a PDU and Ctrl+Z)
    int promptTimeoutMs = 10000;
    bool noAnswer = false; // written and done, nothing awaited
    /// When set: an "OK" before a line starting with this leaves the exchange open until that line (Ok), an error
    /// (Error) or the time-out counted from the command (Ok: the device took the command and said nothing more).
    QString confirmation;
    /// True for a line that a data line follows (a "+CMGL:" header in text mode): that next line is part of the
    /// answer even when it reads "OK" or "ERROR".
    std::function<bool(const QString& line)> dataFollows;
};

/** How an exchange ended. */
enum class AtOutcome {
    Ok, // final "OK"
    Error, // "ERROR", "+CME ERROR: n", "+CMS ERROR: n" or another final code
    NoPrompt, // the ">" did not come in time (the modem was told to drop the input)
    Timeout, // no final result code in time
    PortClosed, // the port closed or vanished, or the session was shut down
};

struct AtReply
{
    AtOutcome outcome = AtOutcome::PortClosed;
    QStringList lines; // information lines of the answer, without the echo and the final code
    QString finalLine; // "OK", "ERROR", "+CMS ERROR: 500" …; empty without one
    bool commandWritten = false; // the command went out
    bool payloadWritten = false; // the text after the prompt went out

    bool ok() const { return outcome == AtOutcome::Ok; }
    /// The answer as received: the lines and the final code, each followed by CR LF.
    QString text() const;
    /// The first information line starting with `prefix` (case ignored), or empty.
    QString lineStartingWith(const QString& prefix) const;
    /// A short reason for the log when the exchange failed ("ERROR", "超时" …).
    QString failureText() const;
};

/**
 * The one owner of a serial port. Runs AT exchanges one at a time as a state machine on its own thread's
 * event loop: final result codes are whole lines, the ">" prompt is seen without a line end, echoed commands
 * are dropped, and lines that are not part of the answer in hand (RING, +CLIP, +CMTI, ^CEND, NUM=, and every
 * line while no exchange runs) leave through unsolicitedLine. Nothing else reads or writes the port.
 *
 * Windows use exchange() with a callback; worker threads use call(), which blocks the worker (never the
 * session's thread) until the reply.
 */
class SerialSession : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(const AtReply&)>;

    explicit SerialSession(const QString& name, QObject* parent = nullptr);
    ~SerialSession() override;
    SerialSession(const SerialSession&) = delete;
    SerialSession& operator=(const SerialSession&) = delete;

    QString name() const { return m_name; }

    /// Opens a device (8 data bits, no parity, 1 stop bit); closes an open one first.
    bool open(const QString& devicePath, int baudRate, QString* error = nullptr);
    /// Closes the port; exchanges in hand and waiting end with PortClosed.
    void close();
    bool isOpen() const;
    QString devicePath() const { return m_devicePath; }
    int baudRate() const { return m_baudRate; }

    /// Queues an exchange; `done` runs on the session's thread when it ends, unless `context` is gone.
    void exchange(const AtRequest& request, QObject* context, Callback done);
    /// Writes bytes at once, outside any exchange (a command nobody waits for).
    void writeRaw(const QByteArray& bytes);
    /// True while an exchange runs or waits.
    bool isBusy() const;

    /**
     * For worker threads: queues the exchange on the session's thread and waits for its reply. The wait ends
     * early with PortClosed when the session shuts down or `abandon` becomes true.
     */
    AtReply call(const AtRequest& request, const std::atomic<bool>* abandon = nullptr);
    /// For worker threads: opens or closes the port on the session's thread and waits for the result.
    bool callOpen(const QString& devicePath, int baudRate, QString* error, const std::atomic<bool>* abandon = nullptr);
    void callClose(const std::atomic<bool>* abandon = nullptr);
    /// Fails every exchange and every waiting caller now, and refuses new ones: the owner is going away.
    void shutdown();

    /// Line beginnings reported as unsolicited even while an exchange runs (unless the command asked for them).
    void setUnsolicitedPrefixes(const QStringList& prefixes);
    QStringList unsolicitedPrefixes() const { return m_unsolicited; }
    static QStringList defaultUnsolicitedPrefixes();

    /// True for "OK", "ERROR", "+CME ERROR: …", "+CMS ERROR: …" and the call results that end a command.
    static bool isFinalResult(const QString& line);

signals:
    void unsolicitedLine(const QString& line);
    /// The port went away under the session (unplugged, pty closed); it is closed now.
    void portLost(const QString& error);
    void opened(const QString& devicePath);
    void closed();

private:
    enum class State { Idle, AwaitPrompt, AwaitFinal, AwaitConfirmation, Settling };
    struct Pending
    {
        AtRequest request;
        QPointer<QObject> context;
        bool hasContext = false;
        Callback done;
    };

    void startNext();
    void onReadyRead();
    void processBuffer();
    void handleLine(const QString& line);
    void finish(AtOutcome outcome, const QString& finalLine = {});
    void onTimer();
    void onPortError(QSerialPort::SerialPortError error);
    void failAll(const QString& reason);
    void deliver(Pending& pending, const AtReply& reply);
    bool isEcho(const QString& line) const;
    bool isUnsolicited(const QString& line) const;
    QString ownPrefix() const;

    QString m_name;
    QSerialPort* m_port = nullptr;
    QString m_devicePath;
    int m_baudRate = 0;
    QByteArray m_buffer;
    std::deque<Pending> m_queue;
    Pending m_current;
    AtReply m_reply;
    State m_state = State::Idle;
    bool m_dataNext = false; // the next line of the answer is data
    QTimer m_timer;
    QStringList m_unsolicited;
    std::atomic<bool> m_shutDown {false};
};
