#include "core/logic/BackupArchive.h"

#include "platform/logic/SafeFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <sqlite3.h>
#include <zlib.h>

namespace BackupArchive {

const QString kDatabaseEntry = QStringLiteral("DudizURE.mdb");
const QString kDataFolder = QStringLiteral("Data");

namespace {

constexpr qint64 kChunk = 1 << 20;
// Pages copied per backup step: progress is reported between steps.
constexpr int kPagesPerStep = 1024;
// Entries at least this large are written in zip64 form.
constexpr qint64 kZip64From = 0xFFFF0000LL;

void setError(QString* out, const QString& text)
{
    if (out)
        *out = text;
}

QString zipError(const QString& what, int code)
{
    return QStringLiteral("%1（zip %2）").arg(what).arg(code);
}

/** The sqlite3 library's connection to one file, closed on scope exit. */
class Connection
{
public:
    Connection(const QString& file, bool readOnly)
    {
        const QByteArray uri
            = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded).toUtf8()
            + (readOnly ? "?mode=ro" : "?mode=rwc");
        const int flags = SQLITE_OPEN_URI | (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        m_ok = sqlite3_open_v2(uri.constData(), &m_db, flags, nullptr) == SQLITE_OK;
        if (m_ok)
            sqlite3_busy_timeout(m_db, 10000);
    }
    ~Connection() { sqlite3_close_v2(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return m_ok; }
    sqlite3* handle() const { return m_db; }
    QString error() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory"); }
    bool exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* m_db = nullptr;
    bool m_ok = false;
};

struct Entry
{
    QString name; // in the archive
    QString file; // on the disk
    qint64 size = 0;
};

QList<Entry> entriesOf(const QString& databaseFile, const QString& dataFolder)
{
    QList<Entry> entries {{kDatabaseEntry, databaseFile, QFileInfo(databaseFile).size()}};
    if (dataFolder.isEmpty() || !QFileInfo(dataFolder).isDir())
        return entries;
    const QDir root(dataFolder);
    QList<Entry> data;
    // Folders linked from elsewhere are not walked into; sockets and pipes are never read.
    QDirIterator it(dataFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isFile())
            continue;
        data.append({kDataFolder + QLatin1Char('/') + root.relativeFilePath(info.absoluteFilePath()),
            info.absoluteFilePath(), info.size()});
    }
    std::sort(data.begin(), data.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries + data;
}

/// The entry name with "/" as the only separator.
QString normalName(const QString& name)
{
    return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool isUnsafe(const QString& rawName)
{
    const QString name = normalName(rawName);
    if (name.startsWith(QLatin1Char('/')) || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return true;
    const QStringList parts = name.split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

bool isDataEntry(const QString& rawName)
{
    return normalName(rawName).startsWith(kDataFolder + QLatin1Char('/'), Qt::CaseInsensitive);
}

/// Copies one open entry into a file, checking the CRC at its end.
bool extractEntry(QuaZipFile& in, const QString& target, qint64& done, qint64 total, const Progress& progress,
    QString* error, bool* damaged)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, target + QStringLiteral("：") + out.errorString());
        return false;
    }
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), kChunk);
        if (n < 0) {
            setError(error, zipError(QStringLiteral("压缩文件已损坏"), in.getZipError()));
            *damaged = true;
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            setError(error, target + QStringLiteral("：") + out.errorString());
            return false;
        }
        done += n;
        if (progress && !progress(done, total)) {
            setError(error, QStringLiteral("已取消"));
            return false;
        }
    }
    in.close();
    if (in.getZipError() != UNZ_OK) {
        setError(error, zipError(QStringLiteral("压缩文件已损坏（校验不符）"), in.getZipError()));
        *damaged = true;
        return false;
    }
    if (!out.flush() || !SafeFiles::syncFile(target, error))
        return false;
    out.close();
    return true;
}

} // namespace

bool snapshot(const QString& source, const QString& target, QString* error, const Progress& progress)
{
    QFile::remove(target);
    Connection from(source, true);
    if (!from.isOpen()) {
        setError(error, source + QStringLiteral("：") + from.error());
        return false;
    }
    // One read transaction for the whole copy: every step sees the same moment while writers go on.
    if (!from.exec("BEGIN") || !from.exec("SELECT count(*) FROM sqlite_master")) {
        setError(error, source + QStringLiteral("：") + from.error());
        return false;
    }
    bool ok = false;
    {
        Connection to(target, false);
        if (!to.isOpen()) {
            setError(error, target + QStringLiteral("：") + to.error());
        } else if (sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main")) {
            int rc = SQLITE_OK;
            bool stopped = false;
            while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                rc = sqlite3_backup_step(backup, kPagesPerStep);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                    QThread::msleep(20);
                    continue;
                }
                const qint64 pages = sqlite3_backup_pagecount(backup);
                if (progress && rc == SQLITE_OK && !progress(pages - sqlite3_backup_remaining(backup), pages)) {
                    stopped = true;
                    break;
                }
            }
            sqlite3_backup_finish(backup);
            if (stopped) {
                setError(error, QStringLiteral("已取消"));
            } else if (rc != SQLITE_DONE || sqlite3_errcode(to.handle()) != SQLITE_OK) {
                setError(error, target + QStringLiteral("：") + to.error());
            } else if (!to.exec("PRAGMA journal_mode=DELETE")) {
                // The copy carries the source's WAL mark; a plain journal keeps the file whole by itself.
                setError(error, target + QStringLiteral("：") + to.error());
            } else {
                ok = true;
            }
        } else {
            setError(error, target + QStringLiteral("：") + to.error());
        }
    }
    from.exec("COMMIT");
    if (ok)
        ok = SafeFiles::syncFile(target, error);
    if (!ok) {
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
        QFile::remove(target + QStringLiteral("-wal"));
        QFile::remove(target + QStringLiteral("-shm"));
    }
    return ok;
}

bool writeArchive(const QString& archive, const QString& databaseFile, const QString& dataFolder, QString* error,
    const Progress& progress)
{
    const QString part = archive + QStringLiteral(".part");
    const QList<Entry> entries = entriesOf(databaseFile, dataFolder);
    qint64 total = 0;
    for (const Entry& e : entries)
        total += e.size;

    bool ok = true;
    {
        QuaZip zip(part);
        zip.setUtf8Enabled(true);
        if (!zip.open(QuaZip::mdCreate)) {
            setError(error, zipError(part, zip.getZipError()));
            return false;
        }
        qint64 done = 0;
        QByteArray buffer(kChunk, Qt::Uninitialized);
        for (const Entry& e : entries) {
            QFile in(e.file);
            if (!in.open(QIODevice::ReadOnly)) {
                setError(error, e.file + QStringLiteral("：") + in.errorString());
                ok = false;
                break;
            }
            zip.setZip64Enabled(e.size >= kZip64From);
            QuaZipFile out(&zip);
            if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(e.name, e.file), nullptr, 0, Z_DEFLATED,
                    Z_DEFAULT_COMPRESSION)) {
                setError(error, zipError(part, out.getZipError()));
                ok = false;
                break;
            }
            for (;;) {
                const qint64 n = in.read(buffer.data(), kChunk);
                if (n < 0) {
                    setError(error, e.file + QStringLiteral("：") + in.errorString());
                    ok = false;
                    break;
                }
                if (n == 0)
                    break;
                if (out.write(buffer.constData(), n) != n) {
                    setError(error, zipError(part, out.getZipError()));
                    ok = false;
                    break;
                }
                done += n;
                if (progress && !progress(done, total)) {
                    setError(error, QStringLiteral("已取消"));
                    ok = false;
                    break;
                }
            }
            out.close();
            if (ok && out.getZipError() != ZIP_OK) {
                setError(error, zipError(part, out.getZipError()));
                ok = false;
            }
            if (!ok)
                break;
        }
        zip.close();
        if (ok && zip.getZipError() != ZIP_OK) {
            setError(error, zipError(part, zip.getZipError()));
            ok = false;
        }
    }
    if (ok)
        ok = SafeFiles::syncFile(part, error);
    if (ok) {
        // Read back: every entry there, of its size, with a matching CRC.
        QString problem;
        Contents contents;
        ok = verify(part, &problem) && list(part, &contents, &problem) == Problem::None && contents.size == total
            && contents.dataEntries.size() == entries.size() - 1;
        if (!ok)
            setError(error, problem.isEmpty() ? QStringLiteral("压缩文件校验失败") : problem);
    }
    if (ok)
        ok = SafeFiles::replaceFile(part, archive, error);
    if (!ok)
        QFile::remove(part);
    return ok;
}

bool makeBackup(const QString& archive, const QString& source, const QString& dataFolder, const QString& workFolder,
    QString* error, const Progress& progress)
{
    if (!QDir().mkpath(workFolder)) {
        setError(error, QStringLiteral("Cannot create ") + QDir::toNativeSeparators(workFolder));
        return false;
    }
    const QString image = QDir(workFolder).filePath(QStringLiteral("%1-%2.snapshot")
                                                        .arg(kDatabaseEntry)
                                                        .arg(QCoreApplication::applicationPid()));
    // The database copy is the first fifth of the work, the archive the rest.
    const qint64 dbSize = std::max<qint64>(1, QFileInfo(source).size());
    qint64 dataSize = 0;
    for (const Entry& e : entriesOf(QString(), dataFolder))
        dataSize += e.size;
    const qint64 whole = dbSize * 2 + dataSize;
    const Progress snapProgress = [&](qint64 done, qint64 total) {
        return !progress || progress(total > 0 ? dbSize * done / total : 0, whole);
    };
    const Progress zipProgress = [&](qint64 done, qint64) { return !progress || progress(dbSize + done, whole); };
    const bool ok = snapshot(source, image, error, snapProgress)
        && writeArchive(archive, image, dataFolder, error, zipProgress);
    QFile::remove(image);
    return ok;
}

bool verify(const QString& archive, QString* error)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip)) {
        setError(error, zipError(QStringLiteral("不是有效的压缩文件"), zip.getZipError()));
        return false;
    }
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly)) {
            setError(error, zipError(QStringLiteral("压缩文件已损坏"), in.getZipError()));
            return false;
        }
        for (;;) {
            const qint64 n = in.read(buffer.data(), kChunk);
            if (n < 0) {
                setError(error, zipError(QStringLiteral("压缩文件已损坏"), in.getZipError()));
                return false;
            }
            if (n == 0)
                break;
        }
        in.close();
        if (in.getZipError() != UNZ_OK) {
            setError(error, zipError(QStringLiteral("压缩文件已损坏（校验不符）"), in.getZipError()));
            return false;
        }
    }
    if (zip.getZipError() != UNZ_OK) {
        setError(error, zipError(QStringLiteral("压缩文件已损坏"), zip.getZipError()));
        return false;
    }
    return true;
}

Problem list(const QString& archive, Contents* contents, QString* detail)
{
    *contents = {};
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip)) {
        setError(detail, zipError(QStringLiteral("不是有效的压缩文件"), zip.getZipError()));
        return Problem::Invalid;
    }
    const QList<QuaZipFileInfo64> infos = zip.getFileInfoList64();
    if (zip.getZipError() != UNZ_OK || infos.isEmpty()) {
        setError(detail, zipError(QStringLiteral("压缩文件已损坏或为空"), zip.getZipError()));
        return Problem::Invalid;
    }
    for (const QuaZipFileInfo64& info : infos) {
        if (isUnsafe(info.name)) {
            contents->unsafeEntry = info.name;
            setError(detail, info.name);
            return Problem::UnsafeEntry;
        }
    }
    for (const QuaZipFileInfo64& info : infos) {
        if (contents->databaseEntry.isEmpty() && info.name.compare(kDatabaseEntry, Qt::CaseInsensitive) == 0) {
            contents->databaseEntry = info.name;
            contents->size += qint64(info.uncompressedSize);
        } else if (isDataEntry(info.name)) {
            contents->dataEntries.append(info.name);
            contents->size += qint64(info.uncompressedSize);
        }
    }
    return contents->databaseEntry.isEmpty() ? Problem::NoDatabase : Problem::None;
}

bool extract(const QString& archive, const Contents& contents, const QString& folder, QString* error,
    bool* damaged, const Progress& progress)
{
    bool damagedHere = false;
    if (!damaged)
        damaged = &damagedHere;
    *damaged = false;
    QDir target(folder);
    if ((target.exists() && !target.removeRecursively()) || !QDir().mkpath(folder)) {
        setError(error, QStringLiteral("删除失败：") + QDir::toNativeSeparators(folder));
        return false;
    }
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip)) {
        setError(error, zipError(QStringLiteral("不是有效的压缩文件"), zip.getZipError()));
        *damaged = true;
        return false;
    }
    qint64 done = 0;
    const auto extractOne = [&](const QString& entry, const QString& relative) {
        if (!zip.setCurrentFile(entry, QuaZip::csSensitive)) {
            setError(error, zipError(QStringLiteral("压缩文件已损坏"), zip.getZipError()));
            *damaged = true;
            return false;
        }
        const QString path = QDir::cleanPath(target.absoluteFilePath(relative));
        // Names were checked when listed; this keeps every write inside the folder whatever they hold.
        if (!path.startsWith(target.absolutePath() + QLatin1Char('/'))) {
            setError(error, entry);
            *damaged = true;
            return false;
        }
        if (relative.endsWith(QLatin1Char('/')))
            return QDir().mkpath(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            setError(error, QStringLiteral("Cannot create ") + QFileInfo(path).absolutePath());
            return false;
        }
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly)) {
            setError(error, zipError(QStringLiteral("压缩文件已损坏"), in.getZipError()));
            *damaged = true;
            return false;
        }
        return extractEntry(in, path, done, contents.size, progress, error, damaged);
    };
    if (!extractOne(contents.databaseEntry, kDatabaseEntry))
        return false;
    for (const QString& entry : contents.dataEntries) {
        const QString relative = kDataFolder + normalName(entry).mid(kDataFolder.size());
        if (!extractOne(entry, relative))
            return false;
    }
    SafeFiles::syncFolder(folder);
    return true;
}

} // namespace BackupArchive
