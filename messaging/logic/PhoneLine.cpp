/*
 * Turns the events of one QTcpSocket into answers handed out a line at a time. open() moves the
 * state to Connecting and onConnected() to Open; awaitLine() sets m_waiting, and the next whole
 * line clears it in deliverLine(), so lines that arrive unasked stay in m_buffer. One timer serves
 * both the connect and the read, since the two never wait together. Failures end in fail(), and
 * m_generation tells a postponed failure whether the exchange it was meant for is still the
 * current one.
 */
#include "messaging/logic/PhoneLine.h"

#include "messaging/logic/LocalNetwork.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

PhoneLine::PhoneLine(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &PhoneLine::onTimeout);
}

PhoneLine::~PhoneLine()
{
    dropSocket();
}

void PhoneLine::setTimeouts(int connectMs, int readMs)
{
    m_connectMs = connectMs;
    m_readMs = readMs;
}

void PhoneLine::open(const QString& host, quint16 port)
{
    // Raised before anything else, so that a failure queued for the previous exchange is dropped,
    // while one queued further down carries the new number and gets through.
    ++m_generation;
    dropSocket();
    m_buffer.clear();
    m_peerClosed = false;
    m_waiting = false;
    m_host = host;
    const QHostAddress address(host);
    if (address.isNull() || !LocalNetwork::mayReach(address)) {
        m_state = State::Connecting;
        failLater(Failure::Unreachable, QStringLiteral("无法连接地址：") + host);
        return;
    }
    m_socket = new QTcpSocket(this);
    // Qt's own buffer stays small too: what does not fit waits in the system's until it is read.
    m_socket->setReadBufferSize(kMaxLineLength);
    connect(m_socket, &QTcpSocket::connected, this, &PhoneLine::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &PhoneLine::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &PhoneLine::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &PhoneLine::onError);
    m_state = State::Connecting;
    m_timer->start(m_connectMs);
    m_socket->connectToHost(address, port);
}

void PhoneLine::write(const QString& line)
{
    if (m_state != State::Open || !m_socket) {
        failLater(Failure::Transport, QStringLiteral("连接已断开。"));
        return;
    }
    m_socket->write(line.toUtf8() + "\r\n");
}

void PhoneLine::ask(const QString& line)
{
    write(line);
    // When write() found no open connection it has queued a failure already; waiting as well would
    // queue a second one.
    if (m_state == State::Open && m_socket)
        awaitLine();
}

void PhoneLine::awaitLine()
{
    if (m_state != State::Open || !m_socket) {
        failLater(Failure::Transport, QStringLiteral("连接已断开。"));
        return;
    }
    m_waiting = true;
    if (m_buffer.hasLine()) {
        // Goes through the event loop, so lineRead() is not emitted inside the caller's own call.
        // With the socket as context, the delivery vanishes if the socket is deleted first.
        QTimer::singleShot(0, m_socket, [this] { deliverLine(); });
        return;
    }
    // Tested only after the buffer: lines that came before the phone closed can still be read one
    // by one, and the closing is reported once none is left.
    if (m_peerClosed) {
        failLater(Failure::Closed, QStringLiteral("连接已被手机关闭。"));
        return;
    }
    m_timer->start(m_readMs);
}

void PhoneLine::close()
{
    ++m_generation;
    m_timer->stop();
    m_waiting = false;
    m_state = State::Done;
    if (!m_socket)
        return;
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    // Without a parent the socket outlives this object, so destroying the PhoneLine right after
    // close() does not cut off lines still being sent.
    socket->setParent(nullptr);
    // The socket goes once the lines written so far have left.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    // A socket already unconnected emits no further disconnected(), so the connections above would
    // leave it undeleted.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void PhoneLine::cancel()
{
    ++m_generation;
    m_timer->stop();
    m_waiting = false;
    m_state = State::Done;
    dropSocket();
}

bool PhoneLine::isOpen() const
{
    return m_state == State::Open && m_socket && !m_peerClosed;
}

QString PhoneLine::partialLine() const
{
    return m_buffer.partialLine();
}

void PhoneLine::onConnected()
{
    m_timer->stop();
    m_state = State::Open;
    emit opened();
}

void PhoneLine::onReadyRead()
{
    if (!m_socket)
        return;
    switch (m_buffer.append(m_socket->readAll())) {
    case PhoneLineBuffer::Fault::None:
        break;
    case PhoneLineBuffer::Fault::LineTooLong:
        fail(Failure::LineTooLong, QStringLiteral("手机发来的一行过长。"));
        return;
    case PhoneLineBuffer::Fault::TooMuch:
        fail(Failure::TooMuchData, QStringLiteral("手机发来的数据过多，已断开连接。"));
        return;
    }
    if (m_waiting && m_buffer.hasLine())
        deliverLine();
}

void PhoneLine::deliverLine()
{
    if (!m_waiting)
        return;
    const std::optional<QString> line = m_buffer.takeLine();
    if (!line)
        return;
    m_waiting = false;
    m_timer->stop();
    emit lineRead(*line);
}

void PhoneLine::onDisconnected()
{
    // The last bytes may arrive together with the end of the connection; they are taken first, so
    // that a final answer is delivered rather than reported as a closed connection.
    if (m_socket && m_socket->bytesAvailable() > 0)
        onReadyRead();
    m_peerClosed = true;
    if (m_state == State::Connecting) {
        fail(Failure::Connect, QStringLiteral("连接失败。"));
        return;
    }
    if (m_waiting && !m_buffer.hasLine())
        fail(Failure::Closed, QStringLiteral("连接已被手机关闭。"));
}

void PhoneLine::onError()
{
    if (!m_socket)
        return;
    const QAbstractSocket::SocketError error = m_socket->error();
    if (m_state == State::Connecting) {
        fail(Failure::Connect, m_socket->errorString());
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    // With nobody waiting the error is only remembered; the next awaitLine() reports it as closed
    // once the buffered lines are used up.
    m_peerClosed = true;
    if (m_waiting)
        fail(Failure::Transport, m_socket->errorString());
}

void PhoneLine::onTimeout()
{
    if (m_state == State::Connecting)
        fail(Failure::ConnectTimeout, QStringLiteral("连接超时。"));
    else if (m_waiting)
        fail(Failure::ReadTimeout, QStringLiteral("等待手机应答超时。"));
}

// The state is settled and the socket gone before the signal goes out, so a slot connected to
// failed() may call open() at once.
void PhoneLine::fail(Failure failure, const QString& error)
{
    ++m_generation;
    m_timer->stop();
    m_waiting = false;
    m_state = State::Done;
    dropSocket();
    emit failed(failure, error);
}

void PhoneLine::failLater(Failure failure, const QString& error)
{
    // Reported from the event loop, so that a caller never sees a signal inside its own call; a new open, a
    // close or a cancel meanwhile drops the report.
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, failure, error, generation] {
        if (m_generation == generation)
            fail(failure, error);
    });
}

void PhoneLine::dropSocket()
{
    if (!m_socket)
        return;
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    // Must come before abort(), which can emit disconnected() at once and would run
    // onDisconnected() in the middle of the teardown. deleteLater() is needed because this may be
    // running inside one of the socket's own signals.
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}
