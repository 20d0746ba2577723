#include "platform/logic/Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QStorageInfo>
#include <QUrl>

#include <sqlite3.h>

namespace Db {

namespace {

int g_busyTimeout = 10000;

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

// SQLite's own words, said to the user in Chinese with the original behind. `file` names the database where
// the cause lies on its disk.
QString explain(const QString& raw, const QString& file = {})
{
    const QString shownFile = QDir::toNativeSeparators(file);
    const QString disk = file.isEmpty()
        ? QString()
        : QDir::toNativeSeparators(QStorageInfo(QFileInfo(file).absolutePath()).rootPath());
    QString reason;
    if (raw.contains(QLatin1String("not a database")))
        reason = QStringLiteral("不是有效的数据库文件");
    else if (raw.contains(QLatin1String("malformed")))
        reason = QStringLiteral("数据库文件已损坏");
    else if (raw.contains(QLatin1String("locked")) || raw.contains(QLatin1String("busy")))
        reason = QStringLiteral("文件正被其他程序使用");
    else if (raw.contains(QLatin1String("readonly")) || raw.contains(QLatin1String("read-only")))
        reason = QStringLiteral("文件只读，无法写入");
    else if (raw.contains(QLatin1String("unable to open")))
        reason = QStringLiteral("无法打开文件");
    else if (raw.contains(QLatin1String("database or disk is full")))
        reason = file.isEmpty()
            ? QStringLiteral("磁盘已满，无法写入数据库")
            : QStringLiteral("磁盘 %1 已满，无法写入数据库文件 %2，请腾出磁盘空间后再试").arg(disk, shownFile);
    else if (raw.contains(QLatin1String("disk I/O error")))
        reason = file.isEmpty()
            ? QStringLiteral("读写磁盘出错")
            : QStringLiteral("读写磁盘 %1 上的数据库文件 %2 时出错，磁盘可能有故障或已被移除").arg(disk, shownFile);
    return reason.isEmpty() ? raw : reason + QStringLiteral("（") + raw + QStringLiteral("）");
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
    close(connectionName);
    const QFileInfo info(file);
    if (mode != OpenMode::Create && !info.exists()) {
        setError(error, QStringLiteral("文件不存在：%1").arg(file));
        return false;
    }
    if (mode != OpenMode::ReadOnly && !writableByPermissions(info)) {
        setError(error, explain(QStringLiteral("readonly file")));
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
                    problem = explain(QStringLiteral("readonly file"));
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

QSqlDatabase connection(const QString& connectionName)
{
    return QSqlDatabase::database(connectionName, false);
}

bool startWriting(const QSqlDatabase& db, QString* error)
{
    if (sqlite3* handle = handleOf(db))
        sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), {}, error)
        && exec(db, QStringLiteral("PRAGMA synchronous=FULL"), {}, error);
}

QString errorText(const QSqlDatabase& db, const QSqlError& error)
{
    return explain(rawText(error), fileOf(db));
}

bool isBusyText(const QString& error)
{
    return error.contains(QLatin1String("locked")) || error.contains(QLatin1String("busy"));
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
