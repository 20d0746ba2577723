#include "platform/ColumnFit.h"

#include "platform/DataGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QSet>
#include <QTableView>

#include <algorithm>

namespace ColumnFit {

QList<int> measuredRows(const QTableView* view, int most)
{
    const int rows = view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
    QList<int> measured;
    const int top = std::max(0, view->verticalHeader()->visualIndexAt(0));
    for (int visual = top; visual < rows && measured.size() < most; ++visual) {
        const int row = view->verticalHeader()->logicalIndex(visual);
        if (!view->isRowHidden(row))
            measured << row;
    }
    for (int visual = top - 1; visual >= 0 && measured.size() < most; --visual) {
        const int row = view->verticalHeader()->logicalIndex(visual);
        if (!view->isRowHidden(row))
            measured << row;
    }
    return measured;
}

int screenRows(const QTableView* view)
{
    const int rowHeight = std::max(1, view->verticalHeader()->defaultSectionSize());
    return std::max(kScreenRowsLeast, view->viewport()->height() / rowHeight + 1);
}

namespace {

// The widest text of a column among the rows measured: each text measured once with the cell's font; the view
// then sizes that one cell as it sizes any (margins, check box, grid line), which is what its own fit would find.
int contentsWidth(const QTableView* view, int column, const QList<int>& rows, bool* hasText)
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
        if (hasText && !text.isEmpty())
            *hasText = true;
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

} // namespace

int neededWidth(const QTableView* view, int column, const QList<int>& rows, bool* hasText)
{
    return std::max(view->horizontalHeader()->sectionSizeHint(column), contentsWidth(view, column, rows, hasText));
}

bool fit(DataGrid* grid, Fit how, bool keepGiven, int mostWidth, int rowsMeasured)
{
    QTableView* view = grid->view();
    QFont bold = view->font();
    bold.setBold(true);
    const QFontMetrics footer(bold);
    // Room for the cell's frame and its text margins on both sides.
    const int pad = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 10;
    // The rows on screen and those around them, no more than a page of a list holds: a window not shown yet would
    // otherwise measure a thousand rows, reading five pages of a large list on the window thread.
    const QList<int> rows = measuredRows(view, rowsMeasured);
    bool hasText = false;
    for (int column : grid->visibleColumns()) {
        if (keepGiven && !grid->isWidthFree(column))
            continue;
        const int before = view->columnWidth(column);
        // The title and the rows, then the footer texts.
        int width = neededWidth(view, column, rows, &hasText);
        for (int row = 0; row < grid->footerRowCount(); ++row)
            width = std::max(width, footer.horizontalAdvance(grid->footerText(row, column)) + pad);
        width = std::min(width, mostWidth);
        grid->setFittedWidth(column, how == Fit::WidenOnly ? std::max(width, before) : width);
    }
    return hasText;
}

void fitToContents(DataGrid* grid, int mostWidth)
{
    fit(grid, Fit::Both, false, mostWidth);
}

void widenToContents(DataGrid* grid, int mostWidth)
{
    fit(grid, Fit::WidenOnly, false, mostWidth);
}

void fitOnce(DataGrid* grid)
{
    grid->fitColumnsToRows();
}

} // namespace ColumnFit
