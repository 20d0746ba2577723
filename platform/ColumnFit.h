#pragma once

class DataGrid;

/** Column widths that show what the columns hold. */
namespace ColumnFit {

/// The rows a fit measures at most: those on screen first, then the rows next to them.
inline constexpr int kRowsMeasured = 200;

/// Widens or narrows every visible column of a grid to its title, its rows (kRowsMeasured of them) and its footer
/// texts, at most `mostWidth` pixels (a long remark column stays readable by its tip).
void fitToContents(DataGrid* grid, int mostWidth = 320);
/// The same, the first time the grid holds rows; after that the widths are the user's.
void fitOnce(DataGrid* grid);
/// Widens the columns whose texts (title, rows so far, footer) their width cuts, at most to `mostWidth`; wider
/// columns stay as they are.
void widenToContents(DataGrid* grid, int mostWidth = 320);

} // namespace ColumnFit
