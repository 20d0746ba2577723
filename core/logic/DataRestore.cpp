#include "core/logic/DataRestore.h"

#include "core/logic/DatabaseCheck.h"
#include "platform/logic/SafeFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

const QString kUnzipFolder = QStringLiteral("tempUnzip");
const QString kSafetyFolder = QStringLiteral("BackLast");
const QString kWorkFolder = QStringLiteral("TEMP");

QString withDetail(const QString& message, const QString& detail)
{
    return detail.isEmpty() ? message : message + QStringLiteral("\r\n") + detail;
}

/// True when another connection (of any program) has the database open: exclusive locking cannot be had then.
/// Otherwise this connection is the last one, and its close folds and removes any log left beside the file.
bool isOpenElsewhere(const QString& file)
{
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(file);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false; // not a database we can open: nobody else can use it either
    }
    sqlite3_busy_timeout(db, 500);
    const int rc = sqlite3_exec(
        db, "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

/// True when the file's header says it keeps no write-ahead log (rollback journal).
bool usesPlainJournal(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = f.read(20);
    return header.size() == 20 && header.at(18) == 1 && header.at(19) == 1;
}

bool isInside(const QString& file, const QString& folder)
{
    const QString f = QFileInfo(file).absoluteFilePath();
    const QString d = QFileInfo(folder).absoluteFilePath() + QLatin1Char('/');
    return f.startsWith(d);
}

} // namespace

DataRestore::DataRestore(const QString& applicationPath, const QString& liveDatabase)
    : m_appPath(applicationPath)
    , m_live(liveDatabase)
{ }

QString DataRestore::targetDatabase() const
{
    return m_appPath + BackupArchive::kDatabaseEntry;
}

QString DataRestore::newDatabase() const
{
    return targetDatabase() + QStringLiteral(".new");
}

QString DataRestore::unzipFolder() const
{
    return m_appPath + kUnzipFolder;
}

QString DataRestore::safetyFolder() const
{
    return m_appPath + kSafetyFolder;
}

bool DataRestore::prepare(const QString& chosen, QString* message, const BackupArchive::Progress& progress)
{
    m_source.clear();
    m_hasData = false;
    const QString file = QFileInfo(chosen).absoluteFilePath();
    if (!QFileInfo(file).isFile()) {
        *message = QStringLiteral("该文件不存在，请重新选择。");
        return false;
    }
    // A copy of a file onto itself empties it: the open database and its journal are never a source.
    for (const QString& used : {m_live, targetDatabase()}) {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            if (SafeFiles::sameFile(file, used + suffix)
                || QFileInfo(file).absoluteFilePath() == QFileInfo(used + suffix).absoluteFilePath()) {
                *message = QStringLiteral("不能用正在使用的数据库文件恢复，请选择备份文件。");
                return false;
            }
        }
    }
    if (isInside(file, unzipFolder())) {
        *message = QStringLiteral("请先把该文件移出tempUnzip文件夹，再恢复。");
        return false;
    }

    QString database = file;
    if (DatabaseCheck::isZipFile(file)) {
        BackupArchive::Contents contents;
        QString detail;
        switch (BackupArchive::list(file, &contents, &detail)) {
        case BackupArchive::Problem::Invalid:
            *message = QStringLiteral("该压缩文件无效！");
            return false;
        case BackupArchive::Problem::UnsafeEntry:
            *message = QStringLiteral("该压缩文件含有不安全的路径“%1”，不能恢复。").arg(contents.unsafeEntry);
            return false;
        case BackupArchive::Problem::NoDatabase:
            *message = QStringLiteral("该压缩文件不存在DudizUre.mdb文件！");
            return false;
        case BackupArchive::Problem::TooLarge:
            *message = QStringLiteral("该压缩文件解压后有%1GB，超过了能恢复的%2GB，不能恢复。")
                           .arg(double(contents.size) / double(1 << 30), 0, 'f', 1)
                           .arg(BackupArchive::kMaxExtractBytes >> 30);
            return false;
        case BackupArchive::Problem::None:
            break;
        }
        QString error;
        bool damaged = false;
        if (!BackupArchive::extract(file, contents, unzipFolder(), &error, &damaged, progress)) {
            *message
                = damaged ? QStringLiteral("该压缩文件无效！") : withDetail(QStringLiteral("恢复数据库出错！"), error);
            cleanUp();
            return false;
        }
        database = QDir(unzipFolder()).filePath(BackupArchive::kDatabaseEntry);
        m_hasData = QFileInfo(QDir(unzipFolder()).filePath(BackupArchive::kDataFolder)).isDir();
    }
    const DatabaseCheck::Result check = DatabaseCheck::inspect(database);
    if (!check.isSound()) {
        *message = DatabaseCheck::message(check);
        cleanUp();
        return false;
    }
    m_source = database;
    return true;
}

bool DataRestore::makeSafetyArchive(const QDateTime& now, QString* message, const BackupArchive::Progress& progress)
{
    const QString folder = safetyFolder();
    if (!QDir().mkpath(folder)) {
        *message = QStringLiteral("Cannot create ") + QDir::toNativeSeparators(folder);
        return false;
    }
    QString archive = QDir(folder).filePath(now.toString(QStringLiteral("yyyyMMddHHmmss")));
    // Two restores in one second keep both safety archives.
    for (int n = 2; QFile::exists(archive); ++n)
        archive = QDir(folder).filePath(now.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("-%1").arg(n));
    QString error;
    if (!QFile::exists(targetDatabase())) {
        m_safetyArchive.clear();
        return true; // nothing there yet to keep
    }
    if (!BackupArchive::makeBackup(archive, targetDatabase(), m_appPath + BackupArchive::kDataFolder,
            m_appPath + kWorkFolder, &error, progress)) {
        *message = withDetail(QStringLiteral("无法建立恢复前的安全备份，恢复已停止。"), error);
        return false;
    }
    m_safetyArchive = archive;
    return true;
}

bool DataRestore::writeNewDatabase(QString* message, const BackupArchive::Progress& progress)
{
    // A database just extracted, synced and checked, in a plain journal, is moved beside the live one as it is;
    // any other (a bare file perhaps with its log, a file marked for a log) is copied through SQLite.
    if (isInside(m_source, unzipFolder()) && usesPlainJournal(m_source)) {
        QFile::remove(newDatabase());
        QString error;
        if (SafeFiles::replaceFile(m_source, newDatabase(), &error))
            return true;
        *message = withDetail(QStringLiteral("恢复数据库出错！"), error);
        return false;
    }
    QString error;
    if (!BackupArchive::snapshot(m_source, newDatabase(), &error, progress)) {
        *message = withDetail(QStringLiteral("恢复数据库出错！"), error);
        QFile::remove(newDatabase());
        return false;
    }
    const DatabaseCheck::Result check = DatabaseCheck::inspect(newDatabase());
    if (!check.isSound()) {
        *message = withDetail(QStringLiteral("恢复数据库出错！"), DatabaseCheck::message(check));
        QFile::remove(newDatabase());
        return false;
    }
    return true;
}

bool DataRestore::install(QString* message)
{
    const QString target = targetDatabase();
    // Another program that has the file open would go on writing old pages (and a log) into the new file.
    if (QFile::exists(target) && isOpenElsewhere(target)) {
        *message = QStringLiteral("恢复数据库出错！\r\n数据库正被其他程序使用，请关闭后再试。");
        return false;
    }
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        if (QFile::exists(target + suffix) && !QFile::remove(target + suffix)) {
            *message = withDetail(QStringLiteral("恢复数据库出错！"), target + suffix);
            return false;
        }
    }
    QString error;
    if (!SafeFiles::replaceFile(newDatabase(), target, &error)) {
        *message = withDetail(QStringLiteral("恢复数据库出错！"), error);
        return false;
    }
    return true;
}

bool DataRestore::restoreData(QString* message)
{
    if (!m_hasData)
        return true;
    const QString from = QDir(unzipFolder()).filePath(BackupArchive::kDataFolder);
    const QString to = m_appPath + BackupArchive::kDataFolder;
    const QDir root(from);
    // Listed first: the files are moved out of the folder being walked.
    QList<QFileInfo> entries;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QFileInfo(it.next());
    bool ok = true;
    QString error;
    for (const QFileInfo& info : std::as_const(entries)) {
        const QString target = QDir(to).filePath(root.relativeFilePath(info.absoluteFilePath()));
        if (info.isDir()) {
            ok = QDir().mkpath(target) && ok;
            continue;
        }
        // The extracted file is not needed again: moved when it can be, else copied.
        if (!QDir().mkpath(QFileInfo(target).absolutePath())
            || !(SafeFiles::replaceFile(info.absoluteFilePath(), target)
                || SafeFiles::copyFile(info.absoluteFilePath(), target, &error)))
            ok = false;
    }
    if (!ok)
        *message = withDetail(QStringLiteral("复制data目录失败！"), error);
    return ok;
}

void DataRestore::cleanUp()
{
    QDir(unzipFolder()).removeRecursively();
    QFile::remove(newDatabase());
    QFile::remove(newDatabase() + QStringLiteral("-journal"));
}

QStringList DataRestore::clearLeftovers(const QString& applicationPath)
{
    const DataRestore folder(applicationPath, QString());
    QStringList removed;
    const auto removeFile = [&removed](const QString& file) {
        if (QFileInfo(file).isFile() && QFile::remove(file))
            removed << file;
    };
    if (QFileInfo(folder.unzipFolder()).isDir() && QDir(folder.unzipFolder()).removeRecursively())
        removed << folder.unzipFolder();
    for (const QString& suffix : {QString(), QStringLiteral("-journal")})
        removeFile(folder.newDatabase() + suffix);
    // The database image of a backup (its name carries the process number) and the archives being written: an
    // archive goes to its ".part" file, which the zip library writes as ".part.XXXXXX" and renames at its end.
    const QString work = applicationPath + kWorkFolder;
    for (const QString& name : QDir(work).entryList(
             {BackupArchive::kDatabaseEntry + QStringLiteral("-*.snapshot*")}, QDir::Files | QDir::Hidden))
        removeFile(QDir(work).filePath(name));
    for (const QString& dir : {work, folder.safetyFolder()}) {
        for (const QString& name :
            QDir(dir).entryList({QStringLiteral("*.part"), QStringLiteral("*.part.*")}, QDir::Files | QDir::Hidden))
            removeFile(QDir(dir).filePath(name));
    }
    return removed;
}
