#include "platform/logic/InstanceLock.h"

#include "platform/logic/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

InstanceLock::InstanceLock(const QString& name)
    : m_fileName(Registry::root() + QLatin1Char('/') + name + QStringLiteral(".lock"))
{ }

InstanceLock::~InstanceLock()
{
    release();
}

bool InstanceLock::tryAcquire()
{
    if (isHeld())
        return true;
    m_failed = false;
    const QString folder = QFileInfo(m_fileName).absolutePath();
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(m_fileName);
    // A folder without write permission counts as read only for every user, root included.
    if (!QFileInfo::exists(m_fileName) && !(QFileInfo(folder).permissions() & QFileDevice::WriteOwner)) {
        m_failed = true;
        return false;
    }
    // The holder removes the file when it lets go; a lock won on a file removed meanwhile is tried again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            m_failed = true;
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool held = errno == EWOULDBLOCK;
            ::close(fd);
            m_failed = !held;
            return false;
        }
        struct stat opened
        {
        };
        struct stat named
        {
        };
        if (::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino) {
            m_fd = fd;
            return true;
        }
        ::close(fd);
    }
    m_failed = true;
    return false;
}

void InstanceLock::release()
{
    if (m_fd < 0)
        return;
    // Removed while still locked, so nobody can win the lock on a file that is about to vanish.
    ::unlink(QFile::encodeName(m_fileName).constData());
    ::close(m_fd);
    m_fd = -1;
}
