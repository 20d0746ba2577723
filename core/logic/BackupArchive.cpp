#include "core/logic/BackupArchive.h"

#include "platform/logic/Database.h"
#include "platform/logic/FileErrors.h"
#include "platform/logic/Libzip.h"
#include "platform/logic/SafeFiles.h"
#include "platform/logic/TextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <sqlite3.h>

namespace BackupArchive {

const QString kDatabaseEntry = QStringLiteral("DudizURE.mdb");
const QString kDataFolder = QStringLiteral("Data");

namespace {

constexpr qint64 kChunk = 1 << 20;
// Pages copied per backup step: progress is reported between steps.
constexpr int kPagesPerStep = 1024;
// The deflate level of zip's "-6", the usual balance of size and time.
constexpr int kDeflateLevel = 6;

void setError(QString* out, const QString& text)
{
    if (out)
        *out = text;
}

// libzip's error said in Chinese: a system error as the cause at `file` (read or written), any other as `what`
// alone. libzip's own words go to the log.
QString zipError(const QString& what, zip_error_t* error, const QString& file = {}, bool writing = false)
{
    const QString library = QString::fromLocal8Bit(Libzip::zip_error_strerror(error));
    const int system = Libzip::zip_error_system_type(error) == ZIP_ET_SYS ? Libzip::zip_error_code_system(error) : 0;
    const int code = Libzip::zip_error_code_zip(error);
    const bool fileError = system != 0 || code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_WRITE
        || code == ZIP_ER_TMPOPEN || code == ZIP_ER_RENAME || code == ZIP_ER_CLOSE || code == ZIP_ER_NOENT
        || code == ZIP_ER_RDONLY;
    if (file.isEmpty() || !fileError) {
        qWarning("%s: %s", qPrintable(what), qPrintable(library));
        return what;
    }
    return writing ? FileErrors::writeFailure(file, system, library) : FileErrors::readFailure(file, system, library);
}

QString openError(const QString& what, int code, const QString& file, bool writing)
{
    zip_error_t error;
    Libzip::zip_error_init_with_code(&error, code);
    const QString text = zipError(what, &error, file, writing);
    Libzip::zip_error_fini(&error);
    return text;
}

/** An archive opened for reading, closed on scope exit. */
class ReadArchive
{
public:
    explicit ReadArchive(const QString& file)
        : m_file(file)
    {
        if (!Libzip::library().load(&m_missing))
            return;
        int code = 0;
        m_zip = Libzip::zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
        m_code = code;
    }
    ~ReadArchive()
    {
        if (m_zip)
            Libzip::zip_discard(m_zip);
    }
    ReadArchive(const ReadArchive&) = delete;
    ReadArchive& operator=(const ReadArchive&) = delete;

    zip_t* handle() const { return m_zip; }
    /// Why the archive could not be opened.
    QString openFailure() const
    {
        return m_missing.isEmpty() ? openError(QStringLiteral("不是有效的压缩文件"), m_code, m_file, false) : m_missing;
    }
    qint64 count() const { return m_zip ? Libzip::zip_get_num_entries(m_zip, 0) : 0; }
    /// The entry's name: UTF-8 when it is valid UTF-8, else GB18030 (archives made on Chinese Windows).
    QString name(qint64 index) const
    {
        const char* raw = Libzip::zip_get_name(m_zip, zip_uint64_t(index), ZIP_FL_ENC_RAW);
        return raw ? TextCodec::decodeText(QByteArray(raw)) : QString();
    }
    qint64 size(qint64 index) const
    {
        zip_stat_t st;
        Libzip::zip_stat_init(&st);
        if (Libzip::zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return 0;
        return qint64(st.size);
    }

private:
    zip_t* m_zip = nullptr;
    int m_code = 0;
    QString m_file;
    QString m_missing; // the zip library's, when it cannot be loaded
};

/// Reads one entry to its end (libzip checks its CRC there), handing the data to `sink`. False with the
/// reason; `damaged` tells whether the archive was at fault.
bool readEntry(
    zip_t* zip, qint64 index, const std::function<bool(const char*, qint64)>& sink, QString* error, bool* damaged)
{
    zip_file_t* file = Libzip::zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!file) {
        setError(error, zipError(QStringLiteral("压缩文件已损坏"), Libzip::zip_get_error(zip)));
        *damaged = true;
        return false;
    }
    QByteArray buffer(kChunk, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const zip_int64_t n = Libzip::zip_fread(file, buffer.data(), zip_uint64_t(kChunk));
        if (n < 0) {
            setError(error, zipError(QStringLiteral("压缩文件已损坏"), Libzip::zip_file_get_error(file)));
            *damaged = true;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!sink(buffer.constData(), n)) {
            ok = false; // the sink said why
            break;
        }
    }
    Libzip::zip_fclose(file);
    return ok;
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
        const int flags
            = SQLITE_OPEN_URI | (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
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

} // namespace

bool snapshot(const QString& source, const QString& target, QString* error, const Progress& progress)
{
    QFile::remove(target);
    Connection from(source, true);
    if (!from.isOpen()) {
        setError(error, Db::describe(from.error(), source));
        return false;
    }
    // One read transaction for the whole copy: every step sees the same moment while writers go on.
    if (!from.exec("BEGIN") || !from.exec("SELECT count(*) FROM sqlite_master")) {
        setError(error, Db::describe(from.error(), source));
        return false;
    }
    bool ok = false;
    {
        Connection to(target, false);
        if (!to.isOpen()) {
            setError(error, Db::describe(to.error(), target));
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
                setError(error, Db::describe(to.error(), target));
            } else if (!to.exec("PRAGMA journal_mode=DELETE") || !to.exec("PRAGMA user_version=0")) {
                // The copy carries the source's WAL mode and the mark of the run it was taken in: a plain
                // journal keeps the file whole by itself, and without the mark a log that the running program
                // leaves behind is never taken for the copy's own when the copy is put in place by hand.
                setError(error, Db::describe(to.error(), target));
            } else {
                ok = true;
            }
        } else {
            setError(error, Db::describe(to.error(), target));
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

namespace {

struct WriteState
{
    const Progress* progress;
    qint64 total;
    bool stopped = false;
};

void onZipProgress(zip_t*, double share, void* state)
{
    auto* s = static_cast<WriteState*>(state);
    if (*s->progress && !(*s->progress)(qint64(share * double(s->total)), s->total))
        s->stopped = true;
}

int onZipCancel(zip_t*, void* state)
{
    return static_cast<WriteState*>(state)->stopped ? 1 : 0;
}

} // namespace

bool writeArchive(const QString& archive, const QString& databaseFile, const QString& dataFolder, QString* error,
    const Progress& progress)
{
    const QString part = archive + QStringLiteral(".part");
    // A folder made read only stays so, whoever runs the program.
    const QFileInfo folder(QFileInfo(archive).absolutePath());
    if (folder.isDir() && !(folder.permissions() & QFileDevice::WriteOwner)) {
        setError(error, FileErrors::writeFailure(archive, EACCES));
        return false;
    }
    QFile::remove(part);
    const QList<Entry> entries = entriesOf(databaseFile, dataFolder);
    qint64 total = 0;
    for (const Entry& e : entries)
        total += e.size;

    if (!Libzip::library().load(error))
        return false;
    int code = 0;
    zip_t* zip = Libzip::zip_open(QFile::encodeName(part).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        setError(error,
            openError(QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(archive)), code, archive, true));
        return false;
    }
    bool ok = true;
    for (const Entry& e : entries) {
        zip_source_t* source = Libzip::zip_source_file(zip, QFile::encodeName(e.file).constData(), 0, -1);
        const zip_int64_t index = source
            ? Libzip::zip_file_add(zip, e.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
            : -1;
        if (index < 0) {
            if (source)
                Libzip::zip_source_free(source);
            setError(error,
                zipError(QStringLiteral("无法读取文件 %1").arg(QDir::toNativeSeparators(e.file)),
                    Libzip::zip_get_error(zip), e.file));
            ok = false;
            break;
        }
        if (Libzip::zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, kDeflateLevel) != 0
            || Libzip::zip_file_set_mtime(
                   zip, zip_uint64_t(index), QFileInfo(e.file).lastModified().toSecsSinceEpoch(), 0)
                != 0) {
            setError(error,
                zipError(QStringLiteral("无法读取文件 %1").arg(QDir::toNativeSeparators(e.file)),
                    Libzip::zip_get_error(zip), e.file));
            ok = false;
            break;
        }
    }
    WriteState state {&progress, total};
    if (ok) {
        Libzip::zip_register_progress_callback_with_state(zip, 0.001, onZipProgress, nullptr, &state);
        Libzip::zip_register_cancel_callback_with_state(zip, onZipCancel, nullptr, &state);
        // The archive is written here, into a file of its own beside ".part" and renamed to it at the end.
        if (Libzip::zip_close(zip) != 0) {
            setError(error,
                state.stopped ? QStringLiteral("已取消")
                              : zipError(QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(archive)),
                                  Libzip::zip_get_error(zip), archive, true));
            ok = false;
        } else {
            zip = nullptr;
        }
    }
    if (zip)
        Libzip::zip_discard(zip);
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
    const QString image
        = QDir(workFolder)
              .filePath(QStringLiteral("%1-%2.snapshot").arg(kDatabaseEntry).arg(QCoreApplication::applicationPid()));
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
    const bool ok
        = snapshot(source, image, error, snapProgress) && writeArchive(archive, image, dataFolder, error, zipProgress);
    QFile::remove(image);
    return ok;
}

bool verify(const QString& archive, QString* error)
{
    ReadArchive zip(archive);
    if (!zip.handle()) {
        setError(error, zip.openFailure());
        return false;
    }
    bool damaged = false;
    for (qint64 i = 0; i < zip.count(); ++i) {
        if (!readEntry(
                zip.handle(), i, [](const char*, qint64) { return true; }, error, &damaged))
            return false;
    }
    return true;
}

Problem list(const QString& archive, Contents* contents, QString* detail)
{
    *contents = {};
    ReadArchive zip(archive);
    if (!zip.handle() || zip.count() <= 0) {
        setError(detail, zip.openFailure());
        return Problem::Invalid;
    }
    QStringList names;
    for (qint64 i = 0; i < zip.count(); ++i) {
        names << zip.name(i);
        if (isUnsafe(names.last())) {
            contents->unsafeEntry = names.last();
            setError(detail, names.last());
            return Problem::UnsafeEntry;
        }
    }
    for (qint64 i = 0; i < zip.count(); ++i) {
        const QString& name = names.at(i);
        if (contents->databaseEntry.isEmpty() && name.compare(kDatabaseEntry, Qt::CaseInsensitive) == 0) {
            contents->databaseEntry = name;
            contents->size += zip.size(i);
        } else if (isDataEntry(name)) {
            contents->dataEntries.append(name);
            contents->size += zip.size(i);
        }
    }
    if (contents->databaseEntry.isEmpty())
        return Problem::NoDatabase;
    if (contents->size > kMaxExtractBytes) {
        setError(detail, QString::number(contents->size));
        return Problem::TooLarge;
    }
    return Problem::None;
}

bool extract(const QString& archive, const Contents& contents, const QString& folder, QString* error, bool* damaged,
    const Progress& progress)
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
    ReadArchive zip(archive);
    if (!zip.handle()) {
        setError(error, zip.openFailure());
        *damaged = true;
        return false;
    }
    QHash<QString, qint64> indexOf;
    for (qint64 i = 0; i < zip.count(); ++i)
        indexOf.insert(zip.name(i), i);
    qint64 done = 0;
    const auto extractOne = [&](const QString& entry, const QString& relative) {
        const QString path = QDir::cleanPath(target.absoluteFilePath(relative));
        // Names were checked when listed; this keeps every write inside the folder whatever they hold.
        if (!indexOf.contains(entry) || !path.startsWith(target.absolutePath() + QLatin1Char('/'))) {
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
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            setError(error, FileErrors::writeFailure(path, 0, out.errorString()));
            return false;
        }
        const qint64 declared = zip.size(indexOf.value(entry));
        qint64 written = 0;
        const bool read = readEntry(
            zip.handle(), indexOf.value(entry),
            [&](const char* data, qint64 n) {
                // The sizes were checked when listed: an entry that expands beyond its own goes no further.
                written += n;
                if (written > declared) {
                    setError(error, QStringLiteral("压缩文件中“%1”的内容超过了它记录的大小").arg(entry));
                    *damaged = true;
                    return false;
                }
                if (out.write(data, n) != n) {
                    setError(error, FileErrors::writeFailure(path, 0, out.errorString()));
                    return false;
                }
                done += n;
                if (progress && !progress(done, contents.size)) {
                    setError(error, QStringLiteral("已取消"));
                    return false;
                }
                return true;
            },
            error, damaged);
        if (!read || !out.flush())
            return false;
        out.close();
        return SafeFiles::syncFile(path, error);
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
