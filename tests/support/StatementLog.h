#pragma once

#include <QList>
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
    /// A statement that stepped through a whole table as it ran.
    struct Scan
    {
        QString sql;
        int steps = 0; // rows stepped through
    };
    QList<Scan> scans;
    /// The statements that contain a text (case-insensitive).
    QStringList containing(const QString& text) const;
    /// The statements over a whole list's query that names a table (a count or sums of "FROM (the query)"), not
    /// its pages.
    QStringList wholePasses(const QString& table) const;

private:
    static int traced(unsigned kind, void* self, void* statement, void* extra);
    sqlite3* m_handle;
};
