#include "platform/logic/Database.h"

#include "platform/logic/FileErrors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QStorageInfo>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <sqlite3.h>

namespace Db {

namespace {

int g_busyTimeout = 10000;

QMutex g_plainJournalLock;
QString g_plainJournalFile;

bool keepsPlainJournal(const QFileInfo& info)
{
    QMutexLocker lock(&g_plainJournalLock);
    return !g_plainJournalFile.isEmpty() && QFileInfo(g_plainJournalFile).canonicalFilePath() == info.canonicalFilePath();
}

QString rawText(const QSqlError& error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    return text;
}

void setError(QString* out, const QString& text)
{
    if (out)
        *out = text;
}

sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

// SQLite's own words, said to the user in Chinese with the file, or the folder or disk where the cause lies. The
// library's words go to the log only.
QString explain(const QString& raw, const QString& file = {})
{
    if (file.isEmpty())
        qWarning("SQLite: %s", qPrintable(raw));
    else
        qWarning("SQLite, %s: %s", qPrintable(file), qPrintable(raw));
    // A text without English is no text of SQLite's: one that a trigger of the database raises for the user.
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    if (!raw.trimmed().isEmpty() && !latin.match(raw).hasMatch())
        return raw;
    const QString shownFile = QDir::toNativeSeparators(file);
    const QString subject
        = file.isEmpty() ? QStringLiteral("数据库文件") : QStringLiteral("数据库文件 %1").arg(shownFile);
    if (raw.contains(QLatin1String("not a database")))
        return file.isEmpty() ? QStringLiteral("不是有效的数据库文件")
                              : QStringLiteral("文件 %1 不是有效的数据库文件").arg(shownFile);
    if (raw.contains(QLatin1String("malformed")) || raw.contains(QLatin1String("corrupt")))
        return subject + QStringLiteral(" 已损坏");
    if (isBusyText(raw))
        return subject + QStringLiteral(" 正被其他程序使用");
    if (raw.contains(QLatin1String("database or disk is full")))
        return file.isEmpty() ? QStringLiteral("磁盘已满，无法写入数据库")
                              : FileErrors::writeCause(file, subject, ENOSPC);
    if (raw.contains(QLatin1String("disk I/O error")))
        return file.isEmpty() ? QStringLiteral("读写磁盘出错") : FileErrors::writeCause(file, subject, EIO);
    const bool readOnly = raw.contains(QLatin1String("readonly")) || raw.contains(QLatin1String("read-only"));
    if (readOnly || raw.contains(QLatin1String("unable to open"))) {
        if (!file.isEmpty() && !QFileInfo::exists(file) && QFileInfo(QFileInfo(file).absolutePath()).isDir())
            return subject + QStringLiteral(" 不存在");
        const QString cause = file.isEmpty() ? QString() : FileErrors::writeCause(file, subject);
        if (!cause.isEmpty())
            return cause;
        return readOnly ? subject + QStringLiteral(" 是只读的，无法写入") : QStringLiteral("无法打开") + subject;
    }
    // An older database without a table or column that this program uses.
    static const QRegularExpression missing(QStringLiteral("no such (table|column): ([^\\s]+)"));
    const QRegularExpressionMatch m = missing.match(raw);
    if (m.hasMatch()) {
        return QStringLiteral("%1中没有%2 %3")
            .arg(subject + (file.isEmpty() ? QString() : QStringLiteral(" ")),
                m.captured(1) == QLatin1String("table") ? QStringLiteral("表") : QStringLiteral("列"), m.captured(2));
    }
    return file.isEmpty() ? QStringLiteral("数据库操作出错") : QStringLiteral("操作%1 时出错").arg(subject);
}

// Permission bits decide, not the user's rights: root may write anywhere, but a file or folder made
// read only stays so.
bool writableByPermissions(const QFileInfo& info)
{
    const QFileInfo folder(info.absolutePath());
    if (!(folder.permissions() & QFileDevice::WriteOwner))
        return false;
    return !info.exists() || (info.permissions() & QFileDevice::WriteOwner);
}

// The busy handler of an open that tells its caller once when it starts waiting; all waits of the open together
// last at most the busy timeout.
struct Wait
{
    const std::function<void()>& told;
    QElapsedTimer since;
    bool waiting;
};

int waitForLock(void* data, int)
{
    auto* wait = static_cast<Wait*>(data);
    if (!wait->waiting) {
        wait->waiting = true;
        wait->since.start();
        wait->told();
    }
    if (wait->since.elapsed() >= g_busyTimeout)
        return 0;
    sqlite3_sleep(20);
    return 1;
}

// SQLite's automatic checkpoint, which keepHeaderInLog takes over.
constexpr int kAutoCheckpointFrames = 1000;

QMutex g_logsMutex;

// The salts of each log's current generation known to hold page 1, by the log's path.
QHash<QByteArray, QByteArray>& logsWithHeader()
{
    static QHash<QByteArray, QByteArray> logs;
    return logs;
}

// The salts of a log's header name its current generation: SQLite starts the log anew with new salts.
QByteArray logSalts(const QByteArray& log)
{
    QFile f(QString::fromUtf8(log));
    if (!f.open(QIODevice::ReadOnly) || !f.seek(16))
        return {};
    const QByteArray salts = f.read(8);
    return salts.size() == 8 ? salts : QByteArray();
}

// Writes page 1 into the log unchanged: user_version set to its own value. Never waits for another writer, whose
// own commit may do it.
bool rewriteHeader(sqlite3* handle, const char* schema, int busyTimeout)
{
    const QByteArray pragma = QByteArrayLiteral("PRAGMA \"") + QByteArray(schema).replace('"', "\"\"")
        + QByteArrayLiteral("\".user_version");
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(handle, pragma.constData(), -1, &read, nullptr) != SQLITE_OK)
        return false;
    const bool known = sqlite3_step(read) == SQLITE_ROW;
    const qint64 mark = known ? sqlite3_column_int64(read, 0) : 0;
    sqlite3_finalize(read);
    if (!known)
        return false;
    sqlite3_busy_timeout(handle, 0);
    const QByteArray write = pragma + " = " + QByteArray::number(mark);
    const bool ok = sqlite3_exec(handle, write.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_busy_timeout(handle, busyTimeout);
    return ok;
}

// Puts page 1 into the current generation of the log once; `start` also starts a log that has no frame yet.
bool keepHeader(sqlite3* handle, const char* schema, int busyTimeout, bool start)
{
    static thread_local bool writing = false;
    const char* file = sqlite3_db_filename(handle, schema);
    if (writing || !file || !*file)
        return true;
    const QByteArray log = QByteArray(file) + "-wal";
    const QByteArray salts = logSalts(log);
    if (salts.isEmpty() && !start)
        return true;
    {
        QMutexLocker lock(&g_logsMutex);
        if (!salts.isEmpty() && logsWithHeader().value(log) == salts)
            return true;
    }
    writing = true;
    const bool ok = rewriteHeader(handle, schema, busyTimeout);
    writing = false;
    if (ok) {
        const QByteArray now = logSalts(log);
        QMutexLocker lock(&g_logsMutex);
        logsWithHeader().insert(log, now);
    }
    return ok;
}

// Called after every commit in log mode. Each generation of the log gets a copy of page 1, the file's header with
// the mark of its run: a log left by a run that did not end then tells by itself which file it belongs to.
int keepHeaderInLog(void* busyTimeout, sqlite3* handle, const char* schema, int frames)
{
    keepHeader(handle, schema, int(reinterpret_cast<qintptr>(busyTimeout)), false);
    if (frames >= kAutoCheckpointFrames)
        sqlite3_wal_checkpoint(handle, schema);
    return SQLITE_OK;
}

// The library's memory statistics take one lock around every allocation of every connection: a worker's long
// statement then holds up the window thread's short ones. Nothing here reads those statistics. Set before the
// library starts, that is before the first connection opens.
void configureLibrary()
{
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

QString fileOfName(const QString& databaseName)
{
    // open() names a connection by a file: URI with its mode as the query.
    if (!databaseName.startsWith(QLatin1String("file:")))
        return databaseName;
    return QUrl(databaseName).toLocalFile();
}

QString fileOf(const QSqlDatabase& db)
{
    return fileOfName(db.databaseName());
}

void setBusyTimeout(int milliseconds)
{
    g_busyTimeout = milliseconds;
}

int busyTimeout()
{
    return g_busyTimeout;
}

bool open(const QString& connectionName, const QString& file, OpenMode mode, QString* error,
    const QString& requiredTable, const std::function<void()>& onWait)
{
    configureLibrary();
    close(connectionName);
    const QFileInfo info(file);
    if (mode != OpenMode::Create && !info.exists()) {
        setError(error, QStringLiteral("文件不存在：%1").arg(file));
        return false;
    }
    if (mode != OpenMode::ReadOnly && !writableByPermissions(info)) {
        setError(error, explain(QStringLiteral("readonly file"), info.absoluteFilePath()));
        return false;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        const char* modeText = mode == OpenMode::ReadOnly ? "ro" : (mode == OpenMode::Create ? "rwc" : "rw");
        QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
        db.setDatabaseName(url.toString(QUrl::FullyEncoded) + QStringLiteral("?mode=") + QLatin1String(modeText));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(g_busyTimeout)
            + (mode == OpenMode::ReadOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
        QString problem;
        if (!db.open()) {
            problem = errorText(db, db.lastError());
        } else {
            sqlite3* handle = handleOf(db);
            // Until the checks are done a close leaves a write-ahead log as it found it (a log made by this open
            // stays empty and goes again).
            if (handle && mode == OpenMode::Checking && QFileInfo(file + QStringLiteral("-wal")).size() > 0)
                sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            Wait wait {onWait, {}, false};
            if (handle && onWait)
                sqlite3_busy_handler(handle, waitForLock, &wait);
            // Opening is lazy: reading the schema proves the file is a database and is not locked away.
            const bool readable
                = query(db, QStringLiteral("select count(*) from sqlite_master"), {}, &problem).isActive();
            if (readable && !requiredTable.isEmpty() && !tableExists(db, requiredTable)) {
                problem = QStringLiteral("不是有效的数据库文件（没有表 %1）").arg(requiredTable);
            } else if (readable && mode != OpenMode::ReadOnly) {
                if (handle && sqlite3_db_readonly(handle, "main") == 1) {
                    problem = explain(QStringLiteral("readonly file"), info.absoluteFilePath());
                } else if ((mode == OpenMode::Checking || startWriting(db, &problem))
                    // A write lock taken and given back proves that nobody holds the file exclusively.
                    && exec(db, QStringLiteral("BEGIN IMMEDIATE"), {}, &problem)) {
                    exec(db, QStringLiteral("ROLLBACK"));
                }
            }
            if (handle && onWait)
                sqlite3_busy_timeout(handle, g_busyTimeout);
            if (problem.isEmpty() && !registerJetFunctions(db))
                problem = QStringLiteral("无法注册数据库函数。");
        }
        if (problem.isEmpty())
            return true;
        setError(error, problem);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return false;
}

bool readApart(
    const QString& file, const std::function<bool(const QSqlDatabase& db, QString* error)>& work, QString* error)
{
    static std::atomic<quint64> serial {0};
    const QString name = QStringLiteral("apart-%1").arg(++serial);
    if (!open(name, file, OpenMode::ReadOnly, error))
        return false;
    bool ok = false;
    {
        const QSqlDatabase db = connection(name);
        QString problem;
        ok = work(db, &problem);
        if (!ok)
            setError(error, problem);
    }
    close(name);
    return ok;
}

void close(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

void closeLeavingLog(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    if (sqlite3* h = handle(connection(connectionName)))
        sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    close(connectionName);
}

QSqlDatabase connection(const QString& connectionName)
{
    return QSqlDatabase::database(connectionName, false);
}

sqlite3* handle(const QSqlDatabase& db)
{
    return db.isOpen() ? handleOf(db) : nullptr;
}

bool inTransaction(const QSqlDatabase& db)
{
    sqlite3* h = handle(db);
    return h && sqlite3_get_autocommit(h) == 0;
}

void setPlainJournalFile(const QString& file)
{
    QMutexLocker lock(&g_plainJournalLock);
    g_plainJournalFile = file;
}

QString plainJournalFile()
{
    QMutexLocker lock(&g_plainJournalLock);
    return g_plainJournalFile;
}

bool startWriting(const QSqlDatabase& db, QString* error)
{
    sqlite3* handle = handleOf(db);
    if (handle) {
        sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        sqlite3_wal_hook(handle, keepHeaderInLog, reinterpret_cast<void*>(qintptr(g_busyTimeout)));
    }
    if (keepsPlainJournal(QFileInfo(fileOf(db))))
        return exec(db, QStringLiteral("PRAGMA synchronous=FULL"), {}, error);
    return exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), {}, error)
        && exec(db, QStringLiteral("PRAGMA synchronous=FULL"), {}, error);
}

bool logHeader(const QSqlDatabase& db)
{
    sqlite3* handle = handleOf(db);
    return handle && keepHeader(handle, "main", g_busyTimeout, true);
}

QString errorText(const QSqlDatabase& db, const QSqlError& error)
{
    return explain(rawText(error), fileOf(db));
}

bool isBusyText(const QString& error)
{
    return error.contains(QLatin1String("locked")) || error.contains(QLatin1String("busy"))
        || error.contains(QStringLiteral("正被其他程序使用"));
}

QString describe(const QString& libraryText, const QString& file)
{
    return explain(libraryText, file);
}

bool exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        setError(error, errorText(db, q.lastError()));
        return false;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        setError(error, errorText(db, q.lastError()));
        return false;
    }
    return true;
}

QSqlQuery query(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        setError(error, errorText(db, q.lastError()));
        return q;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        setError(error, errorText(db, q.lastError()));
    return q;
}

QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error)
{
    QSqlQuery q = query(db, sql, values, error);
    if (q.isActive() && q.next())
        return q.value(0);
    return {};
}

bool execScript(const QSqlDatabase& db, const QString& script, QString* error)
{
    sqlite3* handle = handleOf(db);
    if (!handle) {
        setError(error, QStringLiteral("数据库未连接。"));
        return false;
    }
    char* message = nullptr;
    const QByteArray utf8 = script.toUtf8();
    if (sqlite3_exec(handle, utf8.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        setError(error, explain(QString::fromUtf8(message ? message : "error"), fileOf(db)));
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool tableExists(const QSqlDatabase& db, const QString& table)
{
    return scalar(db,
               QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = ? collate nocase"),
               {table})
               .toInt()
        > 0;
}

bool columnExists(const QSqlDatabase& db, const QString& table, const QString& column)
{
    return scalar(db, QStringLiteral("select count(*) from pragma_table_info(?) where name = ? collate nocase"),
               {table, column})
               .toInt()
        > 0;
}

Transaction::Transaction(const QSqlDatabase& db)
    : m_db(db)
{
    // IMMEDIATE takes the write lock now, so two connections never deadlock upgrading their locks.
    m_active = exec(m_db, QStringLiteral("BEGIN IMMEDIATE"), {}, &m_error);
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    if (!exec(m_db, QStringLiteral("COMMIT"), {}, &m_error)) {
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void Transaction::rollback()
{
    if (m_active) {
        exec(m_db, QStringLiteral("ROLLBACK"));
        m_active = false;
    }
}

QString quotedName(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

namespace {
QString escapeLike(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    text.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return text;
}
} // namespace

QString likeContains(const QString& text)
{
    return QLatin1Char('%') + escapeLike(text) + QLatin1Char('%');
}

QString likePrefix(const QString& text)
{
    return escapeLike(text) + QLatin1Char('%');
}

QString likeEscape()
{
    return QStringLiteral(" ESCAPE '\\'");
}

} // namespace Db
