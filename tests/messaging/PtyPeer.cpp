/*
 * Opens a pseudo-terminal pair, keeps the master end and publishes the slave's path. A notifier on
 * the master drains arriving bytes into one buffer, which waitForReceived searches while the event
 * loop runs. After hangUp the descriptor is -1 and send does nothing.
 */
#include "tests/messaging/PtyPeer.h"

#include <QSocketNotifier>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPeer::PtyPeer()
{
    int slave = -1;
    char name[256] = {};
    if (openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
        qFatal("openpty failed");
    // Raw bytes both ways: no echo, no line editing, no CR/LF translation.
    termios t {};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    ::close(slave);
    // readMaster reads until read fails, so a blocking descriptor would stall the event loop
    // there.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyPeer::readMaster);
}

PtyPeer::~PtyPeer()
{
    hangUp();
}

void PtyPeer::readMaster()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) {
            // Nobody holds the other end (EIO): stop watching until the program opens it again.
            if (n < 0 && errno == EIO)
                m_notifier->setEnabled(false);
            break;
        }
        m_received.append(buffer, n);
    }
    emit bytesReceived();
}

void PtyPeer::send(const QByteArray& bytes)
{
    if (m_master >= 0)
        (void)::write(m_master, bytes.constData(), size_t(bytes.size()));
}

bool PtyPeer::waitForReceived(const QByteArray& text, int timeoutMs)
{
    // readMaster turns the notifier off on EIO; without this, bytes from a program that opens the
    // device later would go unread.
    if (m_notifier && !m_notifier->isEnabled())
        m_notifier->setEnabled(true);
    return QTest::qWaitFor([&] { return m_received.contains(text); }, timeoutMs);
}

void PtyPeer::hangUp()
{
    if (m_master < 0)
        return;
    // Deleted before the close, so that it does not watch a closed descriptor.
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_master);
    m_master = -1;
}
