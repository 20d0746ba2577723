#include "tests/support/GridText.h"

#include "platform/DataGrid.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QStyle>
#include <QTableView>

namespace GridText {

QStringList cutShort(const DataGrid* grid, const QString& fieldOrTitle)
{
    QStringList cut;
    const QTableView* view = grid->view();
    const int column = grid->columnOf(fieldOrTitle);
    if (column < 0 || view->isColumnHidden(column))
        return {fieldOrTitle + QStringLiteral(": no such column shown")};
    // A cell's text stands inside its grid line and the style's item margins on both sides; a footer's 3 pixels in
    // from its borders.
    const int width = view->columnWidth(column);
    const int line = view->showGrid() ? 1 : 0;
    const int itemMargin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QFontMetrics cells(view->font());
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString text = model->index(row, column).data().toString();
        if (cells.horizontalAdvance(text) > width - line - 2 * itemMargin)
            cut << text;
    }
    const QFontMetrics footer(grid->font());
    for (int row = 0; row < grid->footerRowCount(); ++row) {
        const QString text = grid->footerText(row, column);
        if (footer.horizontalAdvance(text) > width - 6)
            cut << QStringLiteral("footer: ") + text;
    }
    return cut;
}

} // namespace GridText
