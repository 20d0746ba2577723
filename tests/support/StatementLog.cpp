#include "tests/support/StatementLog.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

StatementLog::StatementLog(const QSqlDatabase& db)
    : m_handle(*static_cast<sqlite3* const*>(db.driver()->handle().data()))
{
    sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT, &StatementLog::traced, this);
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

int StatementLog::traced(unsigned, void* self, void* statement, void*)
{
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    static_cast<StatementLog*>(self)->statements << QString::fromUtf8(sql);
    sqlite3_free(sql);
    return 0;
}
