#pragma once

#include <QString>

#include <functional>

/**
 * Looks at a database file without changing it, on a connection of its own that only reads and waits
 * briefly for locks: whether it is a sound database of this program, and of which version.
 */
namespace DatabaseCheck {

enum class Verdict {
    Current, // a sound database of the current version
    Older, // a sound database of an older version that the start-up brings up to date
    Missing,
    Unreadable, // cannot be opened or read (permissions, locked)
    JetFile, // an Access file of the old Windows program
    NotDatabase, // not an SQLite file at all (a text file, an empty file)
    Damaged, // an SQLite file that fails the check (truncated, corrupt)
    NoVersion, // an SQLite file that is not this program's (no version row)
    Newer, // a version newer than this program knows
    UnknownVersion,
};

struct Result
{
    Verdict verdict = Verdict::Missing;
    QString version; // S_DBInfo.DBVersion when read
    QString detail; // the cause in Chinese, with the file, when one is known

    bool isSound() const { return verdict == Verdict::Current || verdict == Verdict::Older; }
};

/// Checks a file: header, `PRAGMA quick_check`, the version row. Waits at most `busyTimeoutMs` for a lock.
Result inspect(const QString& file, int busyTimeoutMs = 2000);

/// The user's message for a verdict that is not sound (and for an older version, which a switch refuses).
QString message(const Result& result);

/// True when the file starts as an Access database ("Standard Jet DB" or "Standard ACE DB").
bool isJetFile(const QString& file);
/// True when the file starts with "PK" (zip) or "Rar!"; false also when it cannot be read.
bool isZipFile(const QString& file);

/// True when the file lies on a network file system (SMB, NFS, ...), where SQLite's locking is not safe.
bool isNetworkPath(const QString& file);
/// Replaces the file system test (tests); an empty function restores the real one.
void setNetworkPathTest(std::function<bool(const QString&)> test);

} // namespace DatabaseCheck
