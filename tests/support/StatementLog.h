#pragma once

#include <QSqlDatabase>
#include <QStringList>

struct sqlite3;

/** The statements a connection runs while it lives, as SQLite traces them (with their bound values). */
class StatementLog
{
public:
    explicit StatementLog(const QSqlDatabase& db);
    ~StatementLog();
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    QStringList statements;
    /// The statements that contain a text (case-insensitive).
    QStringList containing(const QString& text) const;

private:
    static int traced(unsigned kind, void* self, void* statement, void* extra);
    sqlite3* m_handle;
};
