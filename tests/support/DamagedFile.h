#pragma once

#include <QList>
#include <QString>

/** Damage done to a database file on purpose, as a failing disk or a bad copy leaves it. */
namespace DamagedFile {

/// The pages of a table or index ("leaf" or "internal" pages) in key order, read through dbstat.
QList<int> pagesOf(const QString& file, const QString& name, const QString& pageType = QStringLiteral("leaf"));
/// Writes junk over one page of a database file that no connection holds.
bool overwritePage(const QString& file, int page);
/// Writes junk over the root page of a table or index (not the schema's own, page 1).
bool overwriteRoot(const QString& file, const QString& name);

} // namespace DamagedFile
