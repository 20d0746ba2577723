#pragma once

#include "messaging/logic/PhoneLineBuffer.h"
#include "messaging/logic/PhoneProtocol.h"

#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

/**
 * One TCP exchange with a phone, a line at a time, without blocking the thread it lives on: the computer opens
 * the connection, writes lines ended by CR LF and reads answers up to LF (a CR before it dropped). Each wait has
 * its own timer; cancel ends the exchange at once. Results come as signals on the object's thread.
 */
class PhoneLine : public QObject
{
    Q_OBJECT
public:
    enum class Failure {
        Unreachable, // not an address this program may reach
        Connect, // refused, no route
        ConnectTimeout,
        Closed, // the phone closed the connection before the line ended
        ReadTimeout,
        LineTooLong,
        TooMuchData, // lines kept coming that nobody asked for
        Transport, // any other socket error
        Cancelled,
    };
    Q_ENUM(Failure)

    /// A line longer than this without its end is refused.
    static constexpr int kMaxLineLength = int(PhoneLineBuffer::kMaxLineLength);
    /// More than this waiting unread drops the connection.
    static constexpr int kMaxBuffered = int(PhoneLineBuffer::kMaxBuffered);

    explicit PhoneLine(QObject* parent = nullptr);
    ~PhoneLine() override;
    PhoneLine(const PhoneLine&) = delete;
    PhoneLine& operator=(const PhoneLine&) = delete;

    void setTimeouts(int connectMs, int readMs);
    int readTimeout() const { return m_readMs; }

    /// Connects; opened() or failed(). An exchange still open is dropped first.
    void open(const QString& host, quint16 port = PhoneProtocol::kPort);
    /// Writes one line.
    void write(const QString& line);
    /// Writes one line and waits for the answer: lineRead() or failed().
    void ask(const QString& line);
    /// Waits for the next line without writing.
    void awaitLine();
    /// Lets written lines go, then disconnects; no signal follows.
    void close();
    /// Drops the connection at once; failed(Cancelled) when a connect or a wait was running.
    void cancel();

    bool isOpen() const;
    QString host() const { return m_host; }
    /// What arrived of a line that has not ended.
    QString partialLine() const;

signals:
    void opened();
    void lineRead(const QString& line);
    void failed(PhoneLine::Failure failure, const QString& error);

private:
    enum class State { Idle, Connecting, Open, Done };

    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onError();
    void onTimeout();
    void deliverLine();
    void fail(Failure failure, const QString& error);
    void failLater(Failure failure, const QString& error);
    void dropSocket();

    QTcpSocket* m_socket = nullptr;
    QTimer* m_timer = nullptr;
    State m_state = State::Idle;
    bool m_waiting = false;
    bool m_peerClosed = false;
    PhoneLineBuffer m_buffer;
    QString m_host;
    int m_connectMs = 10000;
    int m_readMs = 30000;
    quint64 m_generation = 0;
};
