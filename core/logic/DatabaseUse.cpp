/*
 * Keeps a registry of checks that can object to replacing the database, and closes the calling
 * thread's connections to given files. The registry is shared between threads under one mutex,
 * while the connections come from Qt's own list. Closing works in two passes, first finding every
 * matching connection and then closing them, so that an obstacle is met before anything has
 * changed.
 */
#include "core/logic/DatabaseUse.h"

#include "platform/logic/Database.h"
#include "platform/logic/SafeFiles.h"

#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QThread>

namespace DatabaseUse {

namespace {

QMutex g_mutex;

QMap<QString, BusyCheck>& checks()
{
    static QMap<QString, BusyCheck> registered;
    return registered;
}

bool isOneOf(const QString& file, const QStringList& files)
{
    if (file.isEmpty())
        return false;
    // The canonical path is empty for a file that does not exist; without the test below, two
    // missing files would count as the same one.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    for (const QString& f : files) {
        if (SafeFiles::sameFile(file, f) || (!canonical.isEmpty() && canonical == QFileInfo(f).canonicalFilePath()))
            return true;
    }
    return false;
}

} // namespace

void setBusyCheck(const QString& owner, BusyCheck check)
{
    QMutexLocker lock(&g_mutex);
    if (check)
        checks().insert(owner, std::move(check));
    else
        checks().remove(owner);
}

QString busyReason()
{
    // The checks are copied and run outside the lock, so a check may itself call setBusyCheck
    // without a deadlock. A check removed meanwhile by another thread can therefore still run
    // once. They run in the order of their owners' names.
    QList<BusyCheck> all;
    {
        QMutexLocker lock(&g_mutex);
        all = checks().values();
    }
    for (const BusyCheck& check : all) {
        const QString reason = check();
        if (!reason.isEmpty())
            return reason;
    }
    return {};
}

QString fileOfConnection(const QString& connectionName)
{
    // A clone reads the name of a connection of any thread without touching it.
    const QString probe = connectionName + QStringLiteral("\x01probe");
    QString name;
    {
        // The clone must be gone before removeDatabase, which complains about a connection still
        // in use; hence the inner block.
        const QSqlDatabase clone = QSqlDatabase::cloneDatabase(connectionName, probe);
        name = clone.databaseName();
    }
    QSqlDatabase::removeDatabase(probe);
    return Db::fileOfName(name);
}

bool closeConnectionsTo(const QStringList& files, QString* blocker)
{
    QStringList ours;
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (!isOneOf(fileOfConnection(name), files))
            continue;
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        // Qt allows a connection to be used only in the thread it belongs to, so one from
        // elsewhere stops the whole operation.
        if (!db.isValid() || !db.driver() || db.driver()->thread() != QThread::currentThread()) {
            if (blocker)
                *blocker = name;
            return false;
        }
        ours << name;
    }
    for (const QString& name : ours) {
        {
            // The checkpoint moves the contents of the write-ahead log into the database file and
            // empties the log. The handle lives in its own block so that it is released before the
            // connection is removed.
            const QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen())
                Db::exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        Db::close(name);
    }
    return true;
}

} // namespace DatabaseUse
