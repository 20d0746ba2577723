#pragma once

#include <QSqlDatabase>
#include <QStringList>

#include <memory>

/**
 * The statements SQLite runs, and the thread each ran on: on the connections opened while the trace lives (a
 * worker's own), and on connections already open that it is told to follow. One trace at a time.
 */
class SqlTrace
{
public:
    SqlTrace();
    ~SqlTrace();
    SqlTrace(const SqlTrace&) = delete;
    SqlTrace& operator=(const SqlTrace&) = delete;

    /// Follows a connection opened before the trace (the window's).
    void follow(const QSqlDatabase& db);

    enum class Thread { Any, Window, Other };
    /// The statements that begin with `start` (without case), run on that thread.
    QStringList statements(const QString& start, Thread thread = Thread::Any) const;
};
