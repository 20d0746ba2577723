#pragma once

#include <QString>
#include <QStringList>

class DataGrid;
class QTableView;

/** What a grid's column widths leave readable. */
namespace GridText {

/// The texts of a grid's column, found by field or title, that its width cuts short: its heading (with the room for
/// the sort mark its header draws), its cells (the rows fetched so far, as displayed) and its footer texts, each with
/// the room the grid draws it in. Empty when all are whole.
QStringList cutShort(const DataGrid* grid, const QString& fieldOrTitle);
/// The same for every visible column (its first `rows` cells), each text after its column's title.
QStringList cutShortAnywhere(const DataGrid* grid, int rows = -1);
/// The headings and cells of a plain table view's visible columns that their widths cut short (the first `rows`).
QStringList cutShortInView(const QTableView* view, int rows = 1000);

} // namespace GridText
