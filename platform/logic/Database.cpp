#include "platform/logic/Database.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>

#include <sqlite3.h>

namespace Db {

namespace {

int g_busyTimeout = 10000;

QString errorText(const QSqlError& error)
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

// SQLite's own words, said to the user in Chinese with the original behind.
QString explain(const QString& raw)
{
    QString reason;
    if (raw.contains(QLatin1String("not a database")) || raw.contains(QLatin1String("malformed")))
        reason = QStringLiteral("不是有效的数据库文件");
    else if (raw.contains(QLatin1String("locked")) || raw.contains(QLatin1String("busy")))
        reason = QStringLiteral("文件正被其他程序使用");
    else if (raw.contains(QLatin1String("readonly")) || raw.contains(QLatin1String("read-only")))
        reason = QStringLiteral("文件只读，无法写入");
    else if (raw.contains(QLatin1String("unable to open")))
        reason = QStringLiteral("无法打开文件");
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

} // namespace

void setBusyTimeout(int milliseconds)
{
    g_busyTimeout = milliseconds;
}

int busyTimeout()
{
    return g_busyTimeout;
}

bool open(
    const QString& connectionName, const QString& file, OpenMode mode, QString* error, const QString& requiredTable)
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
            problem = errorText(db.lastError());
        } else {
            // Opening is lazy: reading the schema proves the file is a database and is not locked away.
            QString readError;
            if (!query(db, QStringLiteral("select count(*) from sqlite_master"), {}, &readError).isActive()) {
                problem = readError;
            } else if (!requiredTable.isEmpty() && !tableExists(db, requiredTable)) {
                problem = QStringLiteral("不是有效的数据库文件（没有表 %1）").arg(requiredTable);
            } else if (mode != OpenMode::ReadOnly) {
                sqlite3* handle = handleOf(db);
                if (handle && sqlite3_db_readonly(handle, "main") == 1) {
                    problem = QStringLiteral("readonly file");
                } else if (exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), {}, &problem)
                    && exec(db, QStringLiteral("PRAGMA synchronous=FULL"), {}, &problem)
                    // A write lock taken and given back proves that nobody holds the file exclusively.
                    && exec(db, QStringLiteral("BEGIN IMMEDIATE"), {}, &problem)) {
                    exec(db, QStringLiteral("ROLLBACK"));
                }
            }
            if (problem.isEmpty() && !registerJetFunctions(db))
                problem = QStringLiteral("无法注册数据库函数。");
        }
        if (problem.isEmpty())
            return true;
        setError(error, explain(problem));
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

bool exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        setError(error, errorText(q.lastError()));
        return false;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        setError(error, errorText(q.lastError()));
        return false;
    }
    return true;
}

QSqlQuery query(const QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        setError(error, errorText(q.lastError()));
        return q;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        setError(error, errorText(q.lastError()));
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
        setError(error, QString::fromUtf8(message ? message : "error"));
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
