#pragma once

#include <QString>
#include <QStringList>

/**
 * Pick-list files: plain text in the application folder, one entry per line. Empty lines are
 * entries too; a line break at the end of the file ends the last line and adds none.
 */
namespace PickList {

/// The file as it is on disk: when `path` does not exist, a file of its folder whose name differs only in case.
QString resolve(const QString& path);

/// The entries of a file as memo text lines split them (none for a missing or empty file).
QStringList read(const QString& path);
/// The lines of a text as an editor holds them: a final line break closes the last line.
QStringList splitLines(const QString& text);

/// Replaces the file with these lines, each ended by a line break.
bool write(const QString& path, const QStringList& lines, QString* error = nullptr);

/// The first line longer than `maxChars` characters, or -1.
int firstTooLong(const QStringList& lines, int maxChars);

} // namespace PickList
