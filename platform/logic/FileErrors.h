#pragma once

#include <QString>

/**
 * Why a file could not be read or written, said in Chinese with the file or folder concerned: a read-only file,
 * folder or disk, a missing file or folder, a full disk, a file held by another program, a failing disk. The cause
 * comes from the system's error number when there is one, else from the file system as it is now. The library's
 * or the system's own words go to the log, never into the text.
 */
namespace FileErrors {

/// What keeps `file` from being written (made, replaced or added to).
QString writeFailure(const QString& file, int systemError = 0, const QString& libraryText = {});
/// What keeps `file` from being read.
QString readFailure(const QString& file, int systemError = 0, const QString& libraryText = {});

/// The cause of a failed write when one of the common ones holds, else empty (`subject` names the file as the
/// caller wants it said, such as "数据库文件 /path").
QString writeCause(const QString& file, const QString& subject, int systemError = 0);

} // namespace FileErrors
