#include "platform/ColumnFit.h"

#include "platform/DataGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QSet>
#include <QTableView>

#include <algorithm>

namespace ColumnFit {

namespace {

enum class Fit { Both, WidenOnly };

// The rows a fit measures: from the first row on screen down, then up, kRowsMeasured at most, hidden rows left out.
QList<int> measuredRows(const QTableView* view)
{
    const int rows = view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
    QList<int> measured;
    const int top = std::max(0, view->verticalHeader()->visualIndexAt(0));
    for (int visual = top; visual < rows && measured.size() < kRowsMeasured; ++visual) {
        const int row = view->verticalHeader()->logicalIndex(visual);
        if (!view->isRowHidden(row))
            measured << row;
    }
    for (int visual = top - 1; visual >= 0 && measured.size() < kRowsMeasured; --visual) {
        const int row = view->verticalHeader()->logicalIndex(visual);
        if (!view->isRowHidden(row))
            measured << row;
    }
    return measured;
}

// The widest text of a column among the rows measured: each text measured once with the cell's font; the view
// then sizes that one cell as it sizes any (margins, check box, grid line), which is what its own fit would find.
int contentsWidth(const QTableView* view, int column, const QList<int>& rows)
{
    const QAbstractItemModel* model = view->model();
    const QFontMetrics plain(view->font());
    QSet<QString> seen;
    int widest = -1;
    QModelIndex widestIndex;
    for (int row : rows) {
        const QModelIndex index = model->index(row, column, view->rootIndex());
        const QString text = index.data(Qt::DisplayRole).toString();
        const QVariant font = index.data(Qt::FontRole);
        if (!font.isValid()) {
            if (seen.contains(text))
                continue;
            seen.insert(text);
        }
        const QFontMetrics metrics = font.isValid() ? QFontMetrics(font.value<QFont>()) : plain;
        int advance = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            advance = std::max(advance, metrics.horizontalAdvance(line));
        if (advance > widest) {
            widest = advance;
            widestIndex = index;
        }
    }
    if (!widestIndex.isValid())
        return -1;
    return view->sizeHintForIndex(widestIndex).width() + (view->showGrid() ? 1 : 0);
}

void fit(DataGrid* grid, int mostWidth, Fit how)
{
    QTableView* view = grid->view();
    QHeaderView* header = view->horizontalHeader();
    QFont bold = view->font();
    bold.setBold(true);
    const QFontMetrics footer(bold);
    // Room for the cell's frame and its text margins on both sides.
    const int pad = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 10;
    // The rows on screen and those around them, as many as a page of a list holds: a window not shown yet would
    // otherwise measure a thousand rows, reading five pages of a large list on the window thread.
    const QList<int> rows = measuredRows(view);
    for (int column : grid->visibleColumns()) {
        const int before = view->columnWidth(column);
        // The title and the rows, then the footer texts.
        int width = std::max(header->sectionSizeHint(column), contentsWidth(view, column, rows));
        for (int row = 0; row < grid->footerRowCount(); ++row)
            width = std::max(width, footer.horizontalAdvance(grid->footerText(row, column)) + pad);
        width = std::min(width, mostWidth);
        view->setColumnWidth(column, how == Fit::WidenOnly ? std::max(width, before) : width);
    }
}

} // namespace

void fitToContents(DataGrid* grid, int mostWidth)
{
    fit(grid, mostWidth, Fit::Both);
}

void widenToContents(DataGrid* grid, int mostWidth)
{
    fit(grid, mostWidth, Fit::WidenOnly);
}

void fitOnce(DataGrid* grid)
{
    static const char* const kFitted = "columnsFitted";
    if (grid->property(kFitted).toBool() || !grid->model() || grid->model()->rowCount() == 0)
        return;
    fitToContents(grid);
    grid->setProperty(kFitted, true);
}

} // namespace ColumnFit
