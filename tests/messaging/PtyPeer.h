#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

/**
 * The far end of a pseudo-terminal for tests of the port's line handling: the program opens slavePath(),
 * the test reads what it wrote and answers byte by byte. (Whole devices are the simulators of tests/sim.)
 */
class PtyPeer : public QObject
{
    Q_OBJECT
public:
    PtyPeer();
    ~PtyPeer() override;

    QString slavePath() const { return m_slavePath; }
    /// Everything the program wrote so far.
    QByteArray received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    /// Writes bytes to the program.
    void send(const QByteArray& bytes);
    /// Waits (running the event loop) until the program has written `text`; false after the time-out.
    bool waitForReceived(const QByteArray& text, int timeoutMs = 5000);
    /// Closes the far end: the program's port sees the device vanish.
    void hangUp();

signals:
    void bytesReceived();

private:
    void readMaster();

    int m_master = -1;
    QString m_slavePath;
    QByteArray m_received;
    QSocketNotifier* m_notifier = nullptr;
};
