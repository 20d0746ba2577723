/*
 * Runs PhoneLine over real TCP connections on a loopback address, mostly against a RawPeer that
 * sends exactly the bytes a test gives it. A test opens the line, asks or waits for a line, and
 * then sees either lineRead with the text or failed with a kind of failure. The spies are created
 * before the step that may trigger a signal, since a spy records only what comes after it.
 * Time-outs are shortened where a test has to sit one out.
 */
#include "messaging/logic/PhoneLine.h"
#include "tests/support/TestMain.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback address of its own for each test program run.
QString loopbackHost()
{
    // Chosen once and then kept, so every peer of a run shares the address. The upper bounds are
    // exclusive: the third part lies between 1 and 254, the fourth between 10 and 249.
    static const QString host = QStringLiteral("127.10.%1.%2")
                                    .arg(QRandomGenerator::global()->bounded(1, 255))
                                    .arg(QRandomGenerator::global()->bounded(10, 250));
    return host;
}

/** A peer that writes what the test tells it, byte for byte. */
struct RawPeer
{
    // Port 0 lets the system pick a free port, which take reads back from the server. A failed
    // check in a constructor only leaves the constructor; no connection is accepted then, and the
    // test fails in take.
    RawPeer()
    {
        QVERIFY(server.listen(QHostAddress(loopbackHost()), 0));
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { received += socket->readAll(); });
        });
    }
    bool waitConnected()
    {
        return QTest::qWaitFor([this] { return socket != nullptr; }, 3000);
    }
    /// Opens the line to this peer and waits until both ends are connected.
    bool take(PhoneLine& line)
    {
        // The spy has to exist before open is called, or a quick connection could be missed. The
        // line may report opened before this side has accepted the connection, hence the second
        // wait.
        QSignalSpy opened(&line, &PhoneLine::opened);
        line.open(loopbackHost(), server.serverPort());
        return opened.wait(3000) && waitConnected();
    }

    QTcpServer server;
    // Null until a connection is accepted. The server owns the socket, so the pointer is good as
    // long as the peer exists.
    QTcpSocket* socket = nullptr;
    // Everything received so far; it is never cleared.
    QByteArray received;
};

} // namespace

/** The TCP line envelope: lines, time-outs, a peer that closes or never ends its line, cancel. */
class PhoneLineTest : public QObject
{
    Q_OBJECT
private slots:
    void linesAcrossWrites();
    void lineWithoutItsEnd();
    void closedMidLine();
    void lineTooLong();
    void peerThatKeepsSending_data();
    void peerThatKeepsSending();
    void refused();
    void connectTimeOut();
    void unreachableAddress();
    void cancelEndsQuietly();
    void waitingDoesNotStall();
};

// The answer is cut in the worst places, between O and K and between CR and LF, with pauses so
// that the pieces arrive apart. The line must put them together and report nothing before the LF
// is there.
void PhoneLineTest::linesAcrossWrites()
{
    RawPeer peer;
    PhoneLine line;
    QSignalSpy lines(&line, &PhoneLine::lineRead);
    QSignalSpy failed(&line, &PhoneLine::failed);
    QVERIFY(peer.take(line));
    line.ask(QStringLiteral("你好 a"));
    QVERIFY(QTest::qWaitFor([&] { return peer.received.endsWith("\r\n"); }, 3000));
    QCOMPARE(peer.received, QStringLiteral("你好 a\r\n").toUtf8());
    peer.socket->write("O");
    peer.socket->flush();
    QTest::qWait(30);
    peer.socket->write("K\r");
    peer.socket->flush();
    QTest::qWait(30);
    QCOMPARE(lines.count(), 0);
    // The LF completes OK; the three bytes after it are 好 in UTF-8. The last two lines end in a
    // bare LF, so the CR is optional.
    peer.socket->write("\n\xe5\xa5\xbd\nbye\n");
    QVERIFY(lines.wait(3000));
    QCOMPARE(lines.first().first().toString(), QStringLiteral("OK"));
    // Lines already here are handed over one per wait.
    line.awaitLine();
    QVERIFY(lines.wait(3000));
    QCOMPARE(lines.last().first().toString(), QStringLiteral("好"));
    line.awaitLine();
    QVERIFY(lines.wait(3000));
    QCOMPARE(lines.last().first().toString(), QStringLiteral("bye"));
    QCOMPARE(failed.count(), 0);
    line.close();
    QVERIFY(QTest::qWaitFor([&] { return peer.socket->state() == QAbstractSocket::UnconnectedState; }, 3000));
}

// The read time-out, the second value given to setTimeouts, also runs out when part of a line has
// come. That part stays readable through partialLine after the failure, and the line is closed.
void PhoneLineTest::lineWithoutItsEnd()
{
    RawPeer peer;
    PhoneLine line;
    line.setTimeouts(3000, 200);
    QSignalSpy failed(&line, &PhoneLine::failed);
    QVERIFY(peer.take(line));
    peer.socket->write("OK");
    line.ask(QStringLiteral("x"));
    QVERIFY(failed.wait(3000));
    QCOMPARE(failed.first().at(0).value<PhoneLine::Failure>(), PhoneLine::Failure::ReadTimeout);
    QCOMPARE(line.partialLine(), QStringLiteral("OK"));
    QVERIFY(!line.isOpen());
}

void PhoneLineTest::closedMidLine()
{
    RawPeer peer;
    PhoneLine line;
    QSignalSpy failed(&line, &PhoneLine::failed);
    QVERIFY(peer.take(line));
    line.ask(QStringLiteral("x"));
    peer.socket->write("O");
    peer.socket->flush();
    // Closing a QTcpSocket still sends what is waiting to be written, so the O arrives before the
    // end of the connection.
    peer.socket->close();
    QVERIFY(failed.wait(3000));
    QCOMPARE(failed.first().at(0).value<PhoneLine::Failure>(), PhoneLine::Failure::Closed);
    QCOMPARE(line.partialLine(), QStringLiteral("O"));
}

void PhoneLineTest::lineTooLong()
{
    RawPeer peer;
    PhoneLine line;
    QSignalSpy failed(&line, &PhoneLine::failed);
    QVERIFY(peer.take(line));
    line.awaitLine();
    // No line end anywhere, and 1000 bytes more than a line may have. The length limit has to end
    // this, not the read time-out.
    peer.socket->write(QByteArray(PhoneLine::kMaxLineLength + 1000, 'x'));
    QVERIFY(failed.wait(3000));
    QCOMPARE(failed.first().at(0).value<PhoneLine::Failure>(), PhoneLine::Failure::LineTooLong);
}

// Both blocks are 64 KB, the first being 16384 times the four bytes of OK and its line end.
// Complete lines that pile up unread and one line that never ends are different failures.
void PhoneLineTest::peerThatKeepsSending_data()
{
    QTest::addColumn<QByteArray>("flood");
    QTest::addColumn<PhoneLine::Failure>("failure");
    QTest::newRow("lines nobody asked for")
        << QByteArray("OK\r\n").repeated(16 * 1024) << PhoneLine::Failure::TooMuchData;
    QTest::newRow("an endless line after the answer") << QByteArray(64 * 1024, 'x') << PhoneLine::Failure::LineTooLong;
}

void PhoneLineTest::peerThatKeepsSending()
{
    QFETCH(QByteArray, flood);
    QFETCH(PhoneLine::Failure, failure);
    RawPeer peer;
    PhoneLine line;
    QSignalSpy lines(&line, &PhoneLine::lineRead);
    QSignalSpy failed(&line, &PhoneLine::failed);
    QVERIFY(peer.take(line));
    line.ask(QStringLiteral("<TSCMD=8/>"));
    peer.socket->write("OK\r\n");
    QVERIFY(lines.wait(3000));
    QCOMPARE(lines.first().first().toString(), QStringLiteral("OK"));
    // Then the peer never stops: an answer nobody asked for, then a piece every few milliseconds, 64 MB at most,
    // while it is connected.
    peer.socket->write("OK\r\n");
    // Counts the bytes handed to the socket, to tell at the end whether the peer was stopped or
    // simply ran out.
    qint64 written = 0;
    QTimer pump;
    connect(&pump, &QTimer::timeout, &pump, [&] {
        if (peer.socket->state() != QAbstractSocket::ConnectedState || written > (64 << 20)) {
            pump.stop();
            return;
        }
        // Adds a block only when less than one is still queued. Otherwise the peer's own buffer
        // would swallow the data and the count would say nothing about how much the line let
        // through.
        if (peer.socket->bytesToWrite() < flood.size())
            written += peer.socket->write(flood);
    });
    pump.start(2);
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().at(0).value<PhoneLine::Failure>(), failure);
    QVERIFY(!line.isOpen());
    // The connection is dropped long before the peer ran out of data to send.
    QVERIFY(QTest::qWaitFor([&] { return peer.socket->state() == QAbstractSocket::UnconnectedState; }, 5000));
    // Below 64 MB the pump can only have stopped because the connection was gone.
    QVERIFY2(written < (64 << 20), qPrintable(QString::number(written)));
    // Still only the answer that was asked for; the unrequested lines were never delivered.
    QCOMPARE(lines.count(), 1);
}

// The port comes from a server that listened a moment ago and is closed at the end of the block,
// so nobody answers there and the connection is refused at once.
void PhoneLineTest::refused()
{
    quint16 port = 0;
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress(loopbackHost()), 0));
        port = closed.serverPort();
    }
    PhoneLine line;
    QSignalSpy failed(&line, &PhoneLine::failed);
    line.open(loopbackHost(), port);
    QVERIFY(failed.wait(3000));
    QCOMPARE(failed.first().at(0).value<PhoneLine::Failure>(), PhoneLine::Failure::Connect);
    QVERIFY(!failed.first().at(1).toString().isEmpty());
}

void PhoneLineTest::connectTimeOut()
{
    // A listener whose queue holds one connection and is full: the next connect waits for ever.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    ::inet_pton(AF_INET, loopbackHost().toLatin1().constData(), &address.sin_addr);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QCOMPARE(::listen(fd, 0), 0);
    // The socket was bound to port 0, so the number the system chose has to be read back before
    // anyone can connect.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    // Takes the single place in the queue. Nothing ever calls accept, so the place stays taken
    // while this socket lives.
    QTcpSocket first;
    first.connectToHost(loopbackHost(), port);
    QVERIFY(first.waitForConnected(3000));

    PhoneLine line;
    line.setTimeouts(300, 300);
    QSignalSpy failed(&line, &PhoneLine::failed);
    QElapsedTimer clock;
    clock.start();
    line.open(loopbackHost(), port);
    QVERIFY(failed.wait(3000));
    QCOMPARE(failed.first().at(0).value<PhoneLine::Failure>(), PhoneLine::Failure::ConnectTimeout);
    QCOMPARE(failed.first().at(1).toString(), QStringLiteral("连接超时。"));
    // A little under the 300 ms that were set, since timers may fire slightly early. It proves
    // that the line waited and did not fail at once.
    QVERIFY(clock.elapsed() >= 250);
    ::close(fd);
}

void PhoneLineTest::unreachableAddress()
{
    PhoneLine line;
    QSignalSpy failed(&line, &PhoneLine::failed);
    line.open(QStringLiteral("192.168.1.5"));
    // The failure must not be raised inside open. It arrives from the event loop, so a caller can
    // finish its own work after the call before it hears of it.
    QCOMPARE(failed.count(), 0);
    QVERIFY(failed.wait(1000));
    QCOMPARE(failed.first().at(0).value<PhoneLine::Failure>(), PhoneLine::Failure::Unreachable);
    // The same line is opened again after a failure; a text that isn't an address ends in the same
    // kind of failure as one out of reach.
    line.open(QStringLiteral("not an address"));
    QVERIFY(failed.wait(1000));
    QCOMPARE(failed.last().at(0).value<PhoneLine::Failure>(), PhoneLine::Failure::Unreachable);
}

void PhoneLineTest::cancelEndsQuietly()
{
    RawPeer peer;
    PhoneLine line;
    QSignalSpy failed(&line, &PhoneLine::failed);
    QSignalSpy lines(&line, &PhoneLine::lineRead);
    line.setTimeouts(3000, 200);
    QVERIFY(peer.take(line));
    line.ask(QStringLiteral("x"));
    line.cancel();
    peer.socket->write("OK\r\n");
    // Twice the read time-out. If cancel left the timer running or still read the answer, a signal
    // would turn up within this time.
    QTest::qWait(400);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(lines.count(), 0);
    QVERIFY(!line.isOpen());
    QVERIFY(QTest::qWaitFor([&] { return peer.socket->state() == QAbstractSocket::UnconnectedState; }, 3000));
}

void PhoneLineTest::waitingDoesNotStall()
{
    RawPeer peer;
    PhoneLine line;
    line.setTimeouts(3000, 1000);
    QSignalSpy failed(&line, &PhoneLine::failed);
    QVERIFY(peer.take(line));
    line.ask(QStringLiteral("x"));
    // A probe timer keeps ticking while the line waits for a silent phone. A line that blocked would stop it for
    // the whole wait; a busy machine only delays its ticks, by far less than half of it.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, &probe, [&] {
        // Keeps the longest gap between two ticks. With a wait of 1000 ms the test accepts gaps
        // below 500, although the probe is due every 10.
        longest = qMax(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    probe.start(10);
    QVERIFY(failed.wait(5000));
    const qint64 waited = clock.elapsed();
    QVERIFY2(longest < waited / 2, qPrintable(QStringLiteral("%1 ms of %2").arg(longest).arg(waited)));
}

ORVANE_TEST_CLASS(PhoneLineTest)
#include "tst_phoneline.moc"
