#pragma once

#include <QString>

#include <memory>

class QLockFile;

/**
 * The single-instance guard: a lock file named after the guard in the user's configuration folder.
 * A lock left behind by a copy that crashed is taken over.
 */
class InstanceLock
{
public:
    explicit InstanceLock(const QString& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// False when another running copy holds the guard.
    bool tryAcquire();
    void release();
    bool isHeld() const { return m_held; }
    const QString& fileName() const { return m_fileName; }

private:
    QString m_fileName;
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};
