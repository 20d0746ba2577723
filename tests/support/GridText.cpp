/*
 * Finds the texts that need more pixels than their column has, measured in the fonts of the view
 * and of the footer. The two grid functions go through cutInGrid, which adds the footer texts to
 * what cutInView finds in heading and cells; cutShortInView uses cutInView alone, as a plain view
 * has no footer. The answer holds for the widths, font and style at the time of the call.
 */
#include "tests/support/GridText.h"

#include "platform/DataGrid.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

namespace GridText {

namespace {

// The heading and the cells of a view's column that its width cuts short. A cell's text stands inside its grid line
// and the style's item margins on both sides.
QStringList cutInView(const QTableView* view, int column, int rows)
{
    QStringList cut;
    const int width = view->columnWidth(column);
    const QAbstractItemModel* model = view->model();
    if (view->horizontalHeader()->sectionSizeHint(column) > width)
        cut << QStringLiteral("heading: ") + model->headerData(column, Qt::Horizontal).toString();
    const int line = view->showGrid() ? 1 : 0;
    // Qt's item delegate insets text by this metric plus one pixel on each side. With a metric of
    // 2 and a grid line, a column of 100 leaves 100 - 1 - 2 * 3 = 93 pixels.
    const int itemMargin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QFontMetrics cells(view->font());
    for (int row = 0; row < std::min(rows, model->rowCount()); ++row) {
        const QString text = model->index(row, column).data().toString();
        if (cells.horizontalAdvance(text) > width - line - 2 * itemMargin)
            cut << text;
    }
    return cut;
}

QStringList cutInGrid(const DataGrid* grid, int column, int rows = -1)
{
    const QTableView* view = grid->view();
    QStringList cut = cutInView(view, column, rows < 0 ? view->model()->rowCount() : rows);
    // A footer's text stands 3 pixels in from its borders.
    const int width = view->columnWidth(column);
    const QFontMetrics footer(grid->font());
    for (int row = 0; row < grid->footerRowCount(); ++row) {
        const QString text = grid->footerText(row, column);
        // A column of 80 leaves 74 pixels; a text of exactly 74 still counts as whole.
        if (footer.horizontalAdvance(text) > width - 6)
            cut << QStringLiteral("footer: ") + text;
    }
    return cut;
}

} // namespace

QStringList cutShort(const DataGrid* grid, const QString& fieldOrTitle)
{
    const int column = grid->columnOf(fieldOrTitle);
    // An unknown or hidden column gives an entry instead of an empty list, so a misspelt field
    // cannot pass for one whose texts all fit.
    if (column < 0 || grid->view()->isColumnHidden(column))
        return {fieldOrTitle + QStringLiteral(": no such column shown")};
    return cutInGrid(grid, column);
}

QStringList cutShortAnywhere(const DataGrid* grid, int rows)
{
    QStringList cut;
    for (int column : grid->visibleColumns()) {
        for (const QString& text : cutInGrid(grid, column, rows))
            cut << grid->columnTitle(column) + QStringLiteral(": ") + text;
    }
    return cut;
}

QStringList cutShortInView(const QTableView* view, int rows)
{
    QStringList cut;
    for (int column = 0; column < view->model()->columnCount(); ++column) {
        // A hidden column has width 0, so its texts would all be reported as cut.
        if (view->isColumnHidden(column))
            continue;
        const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
        for (const QString& text : cutInView(view, column, rows))
            cut << title + QStringLiteral(": ") + text;
    }
    return cut;
}

} // namespace GridText
