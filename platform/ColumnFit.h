#pragma once

#include <QList>

class DataGrid;
class QTableView;

/** Column widths that show what the columns hold. */
namespace ColumnFit {

/// The rows a fit measures at most: those on screen first, then the rows next to them.
inline constexpr int kRowsMeasured = 200;
/// The widest a fit makes a column (a long remark column stays readable by its tip).
inline constexpr int kMostWidth = 320;

/// The rows a fit measures: from the first row on screen down, then up, `most` at most, hidden rows left out.
QList<int> measuredRows(const QTableView* view, int most = kRowsMeasured);
/// The rows a screen of the view holds at its height (kScreenRowsLeast at least, for a view not laid out yet).
inline constexpr int kScreenRowsLeast = 30;
int screenRows(const QTableView* view);
/// The width a column needs to show its title and its texts in these rows whole, each distinct text measured once;
/// `hasText` tells whether any of them holds a text.
int neededWidth(const QTableView* view, int column, const QList<int>& rows, bool* hasText = nullptr);

enum class Fit { Both, WidenOnly };
/// Widens or narrows (or only widens) the visible columns of a grid to their titles, their rows (`rowsMeasured` of
/// them) and their footer texts, at most `mostWidth` pixels. `keepGiven` leaves the columns whose width the user, a
/// window or a saved layout gave. Answers whether any measured row holds a text.
bool fit(DataGrid* grid, Fit how, bool keepGiven, int mostWidth = kMostWidth, int rowsMeasured = kRowsMeasured);

/// Every visible column fitted, whatever its width was.
void fitToContents(DataGrid* grid, int mostWidth = kMostWidth);
/// The grid's own fit now, when it has not fitted its columns to rows yet (it does when it shows).
void fitOnce(DataGrid* grid);
/// Widens the columns whose texts (title, rows so far, footer) their width cuts, at most to `mostWidth`; wider
/// columns stay as they are.
void widenToContents(DataGrid* grid, int mostWidth = kMostWidth);

} // namespace ColumnFit
