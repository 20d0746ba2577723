#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <functional>
#include <memory>

struct sqlite3;

/**
 * What every benchmark shares: the large database it is given, timing with a plain reference measured
 * in the same run, and the one line per measure that scripts/bench collects.
 */
class TDM_ADOConn;

namespace Bench {

struct Figures
{
    double medianMs = 0;
    double minMs = 0;
    int runs = 0;
    double maxMs = 0; // the largest run; 0 where not kept
};

/// The large database from the command line (the program's first argument); ends the program without it.
QString largeDatabase(int argc, char** argv);
/// The last day with activity in the large database (BENCH_TODAY, else today).
QDate databaseToday();
/// Repetitions of a measure: BENCH_RUNS when set, else the default given.
int runs(int fallback);

/// Times `work` `runs` times; `prepare` runs untimed before each run.
Figures measure(int runs, const std::function<void()>& work, const std::function<void()>& prepare = {});

/// A statement with its values written in, as the sqlite3 shell takes it (texts quoted; the program's sswr() as
/// SQLite's own round(), which the shell has).
QString shellStatement(QString sql, const QVariantList& values);

/// Times the sqlite3 shell running one statement on a file, the whole process from start to exit (its sum() in place
/// of the program's exactsum()).
Figures measureShell(int runs, const std::function<QString()>& file, const QString& sql);

/// Drops a file from the operating system's cache, as after a reboot (written pages are synced first).
void evict(const QString& file);

/// Resident memory of this process in kB (Linux), -1 when unknown.
long residentKb();
/// A figure of this process's /proc status in kB ("VmHWM:", "VmRSS:"), -1 when unknown.
long statusKb(const char* key);
/// Starts the peak of resident memory (VmHWM) again from what is resident now.
void forgetPeak();
/// CPU time of this process (all threads), in ms.
double cpuMs();

/// Drops Qt's warnings, so that the output holds only the measures (a benchmark's errors go through fail).
void quietQt();

/**
 * A connection of the sqlite3 library to a file, without anything the program sets up on its own:
 * the in-process reference for statements the program runs through QtSql.
 */
class PlainConnection
{
public:
    explicit PlainConnection(const QString& file);
    ~PlainConnection();
    PlainConnection(const PlainConnection&) = delete;
    PlainConnection& operator=(const PlainConnection&) = delete;

    /// Prepares the statement, binds the values as text, steps through every row and finalizes it.
    void run(const QString& sql, const QStringList& values = {});
    /// Registers the program's SQL functions (cdate, DateDiff, ...), for replaying the program's own statements.
    void addProgramFunctions();

private:
    sqlite3* m_db = nullptr;
};

/// Prints one measure: ours, the reference and their ratio, on one line.
void report(const QString& measure, const QString& ours, const Figures& oursFigures, const QString& reference,
    const Figures& referenceFigures);

/// Ends the benchmark with a message on standard error.
[[noreturn]] void fail(const QString& message);

/**
 * A temporary application folder beside the large database (same disk, no copy into memory) with the
 * build's shipped files and its own settings folder, made the application folder of the program.
 * Message boxes end the benchmark.
 */
class AppFolder
{
public:
    explicit AppFolder(const QString& largeDatabase);
    ~AppFolder();
    AppFolder(const AppFolder&) = delete;
    AppFolder& operator=(const AppFolder&) = delete;

    QString path() const; // with a trailing slash
    /// Replaces the application folder's "DudizURE.mdb" by a fresh copy of the large database.
    void freshDatabase();
    QString database() const;

private:
    QString m_source;
    QTemporaryDir m_dir;
};

/// A data module on the application folder's database, made the global one; the benchmark fails when it
/// cannot open the database.
std::unique_ptr<TDM_ADOConn> openDataModule();

/// The marketplace's export as a shop in China saves it: GB18030, Chinese names, addresses, item titles, statuses and
/// notes: `rows` orders of `bytes` bytes in all (a closing note of each order takes up what the rows leave; the
/// benchmark fails when they take more).
void writeChineseExport(const QString& file, int rows, qint64 bytes);

} // namespace Bench
