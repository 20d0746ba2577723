#pragma once

#include <QSqlDatabase>
#include <QString>

/**
 * The database file between two runs of the program. A run marks the file when it starts writing and folds its
 * write-ahead log back in when it ends, so that a closed program leaves one self-contained file. A start can then
 * tell a log left by a run that did not end from a log that belongs to another file (the file was copied over),
 * and checks the file before anything is written to it.
 */
namespace DbFile {

/// What lies beside a database file before it is opened. The log tells by its copy of the file's header (which
/// every log of a run holds, see Db::startWriting); a log without one is judged by the mark kept for the file.
enum class LeftoverLog {
    None, // no write-ahead log, or one without committed frames
    Belongs, // a log of the run that last marked this file
    Unknown, // a log that names no run, and no run of this program was kept for this file here
    Foreign, // a log of a run that marked another file: the file was replaced since
};
LeftoverLog leftoverLog(const QString& file);

/// Looks at the header of an SQLite file before it is opened: a file cut short (a copy that stopped) fails here.
bool checkHeader(const QString& file, QString* problem);
/// Files up to this size are checked throughout at start; larger ones by their edges, to keep the start fast.
constexpr qint64 kFullCheckUpTo = 16 * 1024 * 1024;
/// Looks for damage before the file is used: a small file throughout (quick_check), a larger one from the root to
/// the first and last entries of every table and index. False with the problem found.
bool check(const QSqlDatabase& db, const QString& file, QString* problem, qint64 fullCheckUpTo = kFullCheckUpTo);

/// The first write of a run on a connection opened with Db::OpenMode::Checking: folds in a log left by an earlier
/// run, marks the file for this run and starts the write-ahead log.
bool beginRun(const QSqlDatabase& db, const QString& file, QString* error = nullptr);
/// The last write of a run: folds the log back into the file and leaves the write-ahead log mode, so that the
/// closed file stands alone. Other connections to the file must be closed first.
bool endRun(const QSqlDatabase& db, QString* error = nullptr);

} // namespace DbFile
