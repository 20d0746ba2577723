#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

struct sqlite3;

/** The database layer: SQLite files through QtSql, in WAL mode with a busy timeout and the Jet functions. */
namespace Db {

enum class OpenMode {
    ReadWrite, // the file must exist
    ReadOnly, // the file must exist; nothing is written
    Create, // made when missing
    // The file must exist and is opened for writing, but nothing is written to it (no change of journal,
    // no checkpoint when closed) until startWriting: a start checks the file first.
    Checking,
};

/// How long a statement waits for another connection's lock before it fails (10 s unless set).
void setBusyTimeout(int milliseconds);
int busyTimeout();

/// Opens a named connection to a file. On failure the connection is removed and `error` says why.
/// A file or folder without write permission for its owner counts as read only, whoever runs the program.
/// With `requiredTable`, a file without that table is refused before anything is written to it.
/// `onWait` is called once when the open has to wait for another program's lock (the wait may then last up to
/// the busy timeout).
bool open(const QString& connectionName, const QString& file, OpenMode mode, QString* error = nullptr,
    const QString& requiredTable = {}, const std::function<void()>& onWait = {});
void close(const QString& connectionName);
/// Closes a connection without folding its write-ahead log into the file: another connection takes the log up.
void closeLeavingLog(const QString& connectionName);
/// The file behind a connection, to hand to open() on another thread (a connection's name is a file: URI).
QString fileOf(const QSqlDatabase& db);
/// Runs `work` on a read-only connection of its own to a file, opened on the calling thread (a worker's) and closed
/// after; false with the error when the file cannot be opened or `work` fails.
bool readApart(const QString& file, const std::function<bool(const QSqlDatabase& db, QString* error)>& work,
    QString* error = nullptr);
/// The file named by a connection's database name.
QString fileOfName(const QString& databaseName);
QSqlDatabase connection(const QString& connectionName);
/// A file used from several computers keeps a plain journal: the workers' connections opened on it for writing
/// leave its journal as it is instead of taking up the write-ahead log. An empty name forgets it.
void setPlainJournalFile(const QString& file);
QString plainJournalFile();
/// The sqlite3 connection behind an open connection, null when there is none.
sqlite3* handle(const QSqlDatabase& db);
/// True while the connection is inside a transaction begun by BEGIN or SAVEPOINT.
bool inTransaction(const QSqlDatabase& db);
/// Ends the Checking state of a connection: write-ahead log, full syncs, and a checkpoint when closed. Every
/// generation of the log then holds a copy of the file's header (PRAGMA wal_autocheckpoint undoes that).
bool startWriting(const QSqlDatabase& db, QString* error = nullptr);
/// Writes the file's header into the write-ahead log now, unless its current generation holds it: a log then
/// names its file from its first frame on, whoever writes to the file next. Never waits for another writer.
bool logHeader(const QSqlDatabase& db);

/// A database error as the user reads it: the cause in Chinese with the file, its folder or its disk (not a
/// database, damaged, held by another program, read only, missing, a full or failing disk). SQLite's own words go
/// to the log only.
QString errorText(const QSqlDatabase& db, const QSqlError& error);
/// The same for SQLite's words from elsewhere (sqlite3_errmsg of a connection of the sqlite3 library).
QString describe(const QString& libraryText, const QString& file);
/// True when an error text says that another program held the file longer than the busy timeout.
bool isBusyText(const QString& error);

/// Registers now, date, cdate, DateDiff, DateAdd and the other Jet functions on an open connection.
bool registerJetFunctions(const QSqlDatabase& db);
/// The same on a connection of the sqlite3 library.
bool registerJetFunctions(sqlite3* handle);

/// Runs a statement with bound values; false with the error text on failure.
bool exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}, QString* error = nullptr);
/// Prepares and runs a query with bound values, positioned before its first row.
QSqlQuery query(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}, QString* error = nullptr);
/// The first column of the first row, or an invalid value when there is no row or the query fails.
QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}, QString* error = nullptr);
/// A table or column name as an SQL identifier, in double quotes.
QString quotedName(const QString& name);
/// A LIKE pattern that finds `text` anywhere, with %, _ and \ taken literally; write "like ?" + likeEscape().
QString likeContains(const QString& text);
/// A LIKE pattern for values that start with `text`, escaped the same way.
QString likePrefix(const QString& text);
/// The clause that follows "like ?" for the patterns above: " ESCAPE '\'".
QString likeEscape();
/// Runs a script of statements separated by ";" at line ends (comments "--" allowed).
bool execScript(const QSqlDatabase& db, const QString& script, QString* error = nullptr);

bool tableExists(const QSqlDatabase& db, const QString& table);
bool columnExists(const QSqlDatabase& db, const QString& table, const QString& column);

/** One transaction on a connection: rolled back when left without commit. */
class Transaction
{
public:
    explicit Transaction(const QSqlDatabase& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool isActive() const { return m_active; }
    const QString& error() const { return m_error; }
    bool commit();
    void rollback();

private:
    QSqlDatabase m_db;
    bool m_active = false;
    QString m_error;
};

} // namespace Db
