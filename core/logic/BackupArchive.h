#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/**
 * Backup archives of the program's data: a zip holding the database as the root entry "DudizURE.mdb"
 * and the attachments of the folder "Data" under "Data/". Archives are written beside their final name,
 * checked by reading them back, and only then renamed into place.
 */
namespace BackupArchive {

extern const QString kDatabaseEntry; // "DudizURE.mdb"
extern const QString kDataFolder; // "Data"

/// Reports the work done out of the whole (bytes) and answers false to stop the work.
using Progress = std::function<bool(qint64 done, qint64 total)>;

/// Copies one consistent image of the database `source` (rows committed but still in its write-ahead log
/// included) into a new file `target` in rollback-journal mode, through SQLite's online backup, while other
/// connections go on writing. The target is synced to the disk.
bool snapshot(const QString& source, const QString& target, QString* error, const Progress& progress = {});

/// Writes an archive of the database file `databaseFile` (stored as "DudizURE.mdb") and every file below
/// `dataFolder` (when it exists, as "Data/…") into archive + ".part", reads it back checking every entry,
/// and renames it over `archive`. A failure leaves an existing archive of that name untouched.
bool writeArchive(const QString& archive, const QString& databaseFile, const QString& dataFolder, QString* error,
    const Progress& progress = {});

/// A snapshot of `source` made in `workFolder`, then written with the data folder as an archive.
bool makeBackup(const QString& archive, const QString& source, const QString& dataFolder, const QString& workFolder,
    QString* error, const Progress& progress = {});

/// Reads every entry of an archive, checking its CRC. False with the reason.
bool verify(const QString& archive, QString* error);

enum class Problem {
    None,
    Invalid, // not a zip archive, or a damaged one
    UnsafeEntry, // an entry with an absolute path or ".."
    NoDatabase, // no "DudizURE.mdb" at the root
    TooLarge, // more to extract than kMaxExtractBytes
};

/// The most a restore extracts: far above a shop's database and attachments, far below what a crafted archive
/// may claim.
inline constexpr qint64 kMaxExtractBytes = qint64(64) << 30;

struct Contents
{
    QString databaseEntry; // the root entry named "DudizURE.mdb" without regard to case
    QStringList dataEntries; // entries below "Data/" (any case), folders included
    QString unsafeEntry; // the first unsafe entry found
    qint64 size = 0; // uncompressed bytes of the entries above
};

/// Lists an archive and checks its entry names.
Problem list(const QString& archive, Contents* contents, QString* detail = nullptr);

/// Extracts the database (as "DudizURE.mdb") and the "Data" entries of a listed archive into `folder`, which
/// is emptied first; every entry's CRC is checked, and an entry that holds more than the size it declares is
/// refused as soon as it does. False with the reason; `damaged` tells whether the archive was at fault (rather
/// than the disk).
bool extract(const QString& archive, const Contents& contents, const QString& folder, QString* error,
    bool* damaged = nullptr, const Progress& progress = {});

} // namespace BackupArchive
