#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/**
 * Files written so that a crash or a full disk never leaves a half-written file under the final name:
 * the data goes to a file beside it, is synced to the disk, and is then renamed over the final name.
 */
namespace SafeFiles {

/// Flushes a file's data to the disk. False with the system's reason.
bool syncFile(const QString& path, QString* error = nullptr);
/// Flushes a folder's entries (a rename in it) to the disk.
bool syncFolder(const QString& folder);
/// Renames `from` to `to`, replacing `to` in one step, and syncs the folder. False with the reason.
bool replaceFile(const QString& from, const QString& to, QString* error = nullptr);
/// Copies a file to `to` through "to.part": synced, then renamed over `to`. `keepGoing` (given the bytes
/// copied so far) may stop the copy, which then fails; the ".part" file never stays behind.
bool copyFile(const QString& from, const QString& to, QString* error = nullptr,
    const std::function<bool(qint64)>& keepGoing = {});
/// Line breaks of a text file: LF, or CR LF where Windows programs read the file.
enum class LineEnds { Lf, CrLf };
/// Writes lines of text (UTF-8, each ending in a line break) as the whole new content of a file, such as an
/// import's list of refused rows. False with the reason.
bool writeLines(const QString& path, const QStringList& lines, QString* error = nullptr, LineEnds ends = LineEnds::Lf);
/// True when both names lead to one file (the same device and inode), also through links.
bool sameFile(const QString& a, const QString& b);
/// The system's text for the last failed call (errno).
QString systemError();

} // namespace SafeFiles
