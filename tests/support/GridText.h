#pragma once

#include <QString>
#include <QStringList>

class DataGrid;

/** What a grid's column widths leave readable. */
namespace GridText {

/// The texts of a grid's column, found by field or title, that its width cuts short: its cells (the rows fetched so
/// far, as displayed) and its footer texts, each with the room the grid draws it in. Empty when all are whole.
QStringList cutShort(const DataGrid* grid, const QString& fieldOrTitle);

} // namespace GridText
