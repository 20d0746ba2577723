#include "platform/ColumnFit.h"

#include "platform/DataGrid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace ColumnFit {

namespace {

enum class Fit { Both, WidenOnly };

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
    const int precision = header->resizeContentsPrecision();
    header->setResizeContentsPrecision(kRowsMeasured);
    for (int column : grid->visibleColumns()) {
        const int before = view->columnWidth(column);
        // The title and the rows (the view's own measure), then the footer texts.
        view->resizeColumnToContents(column);
        int width = std::max(header->sectionSizeHint(column), view->columnWidth(column));
        for (int row = 0; row < grid->footerRowCount(); ++row)
            width = std::max(width, footer.horizontalAdvance(grid->footerText(row, column)) + pad);
        width = std::min(width, mostWidth);
        view->setColumnWidth(column, how == Fit::WidenOnly ? std::max(width, before) : width);
    }
    header->setResizeContentsPrecision(precision);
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
