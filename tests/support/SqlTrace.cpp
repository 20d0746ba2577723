#include "tests/support/SqlTrace.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSqlDriver>
#include <QThread>
#include <QVariant>

#include <sqlite3.h>

namespace {
struct Seen
{
    QString sql;
    bool onWindowThread = false;
};

QMutex& mutex()
{
    static QMutex m;
    return m;
}

QList<Seen>& seen()
{
    static QList<Seen> list;
    return list;
}

int statement(unsigned, void*, void* stmt, void*)
{
    const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))).trimmed();
    const bool window = QThread::currentThread() == QCoreApplication::instance()->thread();
    const QMutexLocker locked(&mutex());
    seen().append({sql, window});
    return 0;
}

int opened(sqlite3* db, const char**, const void*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &statement, nullptr);
    return SQLITE_OK;
}

sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
        ? *static_cast<sqlite3* const*>(handle.data())
        : nullptr;
}

QList<sqlite3*>& followed()
{
    static QList<sqlite3*> list;
    return list;
}
} // namespace

SqlTrace::SqlTrace()
{
    const QMutexLocker locked(&mutex());
    seen().clear();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&opened));
}

SqlTrace::~SqlTrace()
{
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&opened));
    for (sqlite3* db : std::as_const(followed()))
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
    followed().clear();
}

void SqlTrace::follow(const QSqlDatabase& db)
{
    if (sqlite3* handle = handleOf(db)) {
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &statement, nullptr);
        followed() << handle;
    }
}

QStringList SqlTrace::statements(const QString& start, Thread thread) const
{
    QStringList found;
    const QMutexLocker locked(&mutex());
    for (const Seen& s : std::as_const(seen())) {
        if (!s.sql.startsWith(start, Qt::CaseInsensitive))
            continue;
        if (thread == Thread::Any || (thread == Thread::Window) == s.onWindowThread)
            found << s.sql;
    }
    return found;
}
