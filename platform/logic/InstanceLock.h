#pragma once

#include <QString>

/**
 * The single-instance guard: a lock file named after the guard in the user's configuration folder,
 * held with an advisory lock of the system. The system gives the lock back when its process ends, so
 * the file of a copy that crashed is taken over whatever it holds.
 */
class InstanceLock
{
public:
    explicit InstanceLock(const QString& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// False when another running copy holds the guard or the lock file cannot be made (see `failed`).
    bool tryAcquire();
    void release();
    bool isHeld() const { return m_fd >= 0; }
    /// True when the last tryAcquire could not make or open the lock file, rather than finding it held.
    bool failed() const { return m_failed; }
    const QString& fileName() const { return m_fileName; }

private:
    QString m_fileName;
    int m_fd = -1;
    bool m_failed = false;
};
