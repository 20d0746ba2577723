#include "tests/support/StatementLog.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

StatementLog::StatementLog(const QSqlDatabase& db)
    : m_handle(*static_cast<sqlite3* const*>(db.driver()->handle().data()))
{
    sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &StatementLog::traced, this);
}

StatementLog::~StatementLog()
{
    sqlite3_trace_v2(m_handle, 0, nullptr, nullptr);
}

QStringList StatementLog::containing(const QString& text) const
{
    QStringList found;
    for (const QString& s : statements) {
        if (s.contains(text, Qt::CaseInsensitive))
            found << s;
    }
    return found;
}

QStringList StatementLog::wholePasses(const QString& table) const
{
    QStringList found;
    for (const QString& s : containing(table)) {
        if (s.contains(QStringLiteral("FROM ("), Qt::CaseInsensitive) && !s.contains(QStringLiteral(" LIMIT "), Qt::CaseInsensitive))
            found << s;
    }
    return found;
}

int StatementLog::traced(unsigned kind, void* self, void* statement, void*)
{
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    auto* log = static_cast<StatementLog*>(self);
    // A statement is told when it starts and, with the rows it stepped through in a whole table, when it ends (the
    // count starts again for its next run).
    const int steps = kind == SQLITE_TRACE_PROFILE ? sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1) : 0;
    if (kind == SQLITE_TRACE_PROFILE && steps == 0)
        return 0;
    char* sql = sqlite3_expanded_sql(stmt);
    const QString text = QString::fromUtf8(sql);
    sqlite3_free(sql);
    if (kind == SQLITE_TRACE_PROFILE)
        log->scans.append({text, steps});
    else
        log->statements << text;
    return 0;
}
