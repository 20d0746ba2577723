#include "platform/logic/SafeFiles.h"

#include "platform/logic/FileErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFiles {

namespace {

void setError(QString* out, const QString& text)
{
    if (out)
        *out = text;
}

class Descriptor
{
public:
    Descriptor(const QString& path, int flags, mode_t mode = 0644)
        : m_fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode))
    { }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    /// Closes now and answers whether the close reported no error (a delayed write error shows here).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd = -1;
};

} // namespace

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool syncFile(const QString& path, QString* error)
{
    Descriptor file(path, O_RDONLY);
    if (!file.isOpen() || ::fsync(file.fd()) != 0) {
        setError(error, FileErrors::writeFailure(path, errno));
        return false;
    }
    return true;
}

bool syncFolder(const QString& folder)
{
    Descriptor dir(folder, O_RDONLY | O_DIRECTORY);
    return dir.isOpen() && ::fsync(dir.fd()) == 0;
}

bool replaceFile(const QString& from, const QString& to, QString* error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        setError(error, FileErrors::writeFailure(to, errno));
        return false;
    }
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

bool copyFile(const QString& from, const QString& to, QString* error, const std::function<bool(qint64)>& keepGoing)
{
    const QString part = to + QStringLiteral(".part");
    Descriptor in(from, O_RDONLY);
    if (!in.isOpen()) {
        setError(error, FileErrors::readFailure(from, errno));
        return false;
    }
    bool ok = false;
    {
        Descriptor out(part, O_WRONLY | O_CREAT | O_TRUNC);
        if (!out.isOpen()) {
            setError(error, FileErrors::writeFailure(to, errno));
            return false;
        }
        static constexpr qint64 kChunk = 1 << 20;
        QByteArray buffer(kChunk, Qt::Uninitialized);
        qint64 copied = 0;
        ok = true;
        for (;;) {
            const ssize_t n = ::read(in.fd(), buffer.data(), kChunk);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                setError(error, FileErrors::readFailure(from, errno));
                ok = false;
                break;
            }
            for (ssize_t written = 0; written < n;) {
                const ssize_t w = ::write(out.fd(), buffer.constData() + written, size_t(n - written));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    setError(error, FileErrors::writeFailure(to, w < 0 ? errno : ENOSPC));
                    ok = false;
                    break;
                }
                written += w;
            }
            if (!ok)
                break;
            copied += n;
            if (keepGoing && !keepGoing(copied)) {
                setError(error, QStringLiteral("已取消"));
                ok = false;
                break;
            }
        }
        if (ok && ::fsync(out.fd()) != 0) {
            setError(error, FileErrors::writeFailure(to, errno));
            ok = false;
        }
        if (!out.close() && ok) {
            setError(error, FileErrors::writeFailure(to, errno));
            ok = false;
        }
    }
    if (ok)
        ok = replaceFile(part, to, error);
    if (!ok)
        QFile::remove(part);
    return ok;
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool writeLines(const QString& path, const QStringList& lines, QString* error, LineEnds ends)
{
    QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // A line may hold breaks of its own: every break is the file's.
    if (ends == LineEnds::CrLf)
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        setError(error, FileErrors::writeFailure(path, 0, file.errorString()));
        return false;
    }
    return true;
}

} // namespace SafeFiles
