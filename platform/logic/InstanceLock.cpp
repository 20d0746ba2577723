#include "platform/logic/InstanceLock.h"

#include "platform/logic/Registry.h"

#include <QDir>
#include <QLockFile>

InstanceLock::InstanceLock(const QString& name)
    : m_fileName(Registry::root() + QLatin1Char('/') + name + QStringLiteral(".lock"))
{ }

InstanceLock::~InstanceLock()
{
    release();
}

bool InstanceLock::tryAcquire()
{
    if (m_held)
        return true;
    QDir().mkpath(Registry::root());
    m_lock = std::make_unique<QLockFile>(m_fileName);
    // Only a lock whose process is gone counts as stale, however old it is.
    m_lock->setStaleLockTime(0);
    m_held = m_lock->tryLock(0);
    if (!m_held)
        m_lock.reset();
    return m_held;
}

void InstanceLock::release()
{
    if (m_lock && m_held)
        m_lock->unlock();
    m_lock.reset();
    m_held = false;
}
