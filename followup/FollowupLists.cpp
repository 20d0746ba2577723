/*
 * Helpers for the follow-up lists: painting the date column, turning a selection into record keys,
 * exporting a grid and building a print heading. For actions on selected records, selectedRows
 * gives sorted row numbers, which keysOf then turns into keys; its pass over many rows relies on
 * that order.
 */
#include "followup/FollowupLists.h"

#include "core/ExpExcelType.h"
#include "platform/FileDialogs.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/Registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QSet>
#include <QSqlRecord>
#include <QTableView>

#include <algorithm>

namespace FollowupLists {

DateColumnDelegate::DateColumnDelegate(DataGrid* grid, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_grid(grid)
{ }

void DateColumnDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base class fills in text and colours from the model, so it has to run before they are
    // overridden.
    QStyledItemDelegate::initStyleOption(option, index);
    option->font.setBold(true);
    const QAbstractItemModel* model = index.model();
    // Only the painted text is cleared, not the data. Each row is compared with the one directly
    // above, so the values A, A, B, A show as A, blank, B, A.
    if (index.row() > 0 && model->data(model->index(index.row() - 1, index.column())) == index.data())
        option->text.clear();
    const DataGrid::CellLook look
        = m_grid->cellLook(index.row(), index.column(), option->state & QStyle::State_Selected);
    if (look.foreground.isValid()) {
        option->palette.setColor(QPalette::Text, look.foreground);
        // The highlighted colour is set too, or a selected row would lose the colour the grid gave
        // it.
        option->palette.setColor(QPalette::HighlightedText, look.foreground);
    }
    if (look.background.isValid())
        option->backgroundBrush = look.background;
}

QList<int> selectedRows(const DataGrid* grid)
{
    QList<int> rows;
    const QItemSelectionModel* selection = grid->view()->selectionModel();
    if (!selection)
        return rows;
    // A row can lie in several ranges, for example when single cells are selected. Ranges 3 to 5
    // and 4 to 6 give 3, 4, 5, 4, 5, 6, which sorting and removing duplicates turn into 3, 4, 5,
    // 6.
    for (const QItemSelectionRange& range : selection->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows << row;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QList<int> keysOf(const PagedQueryModel* model, const QList<int>& rows, const QString& keyField)
{
    QList<int> keys;
    if (rows.isEmpty())
        return keys;
    // A few rows come from the pages the list holds; many would read page after page, each further down.
    if (rows.size() <= 200) {
        for (int row : rows)
            keys << model->value(row, keyField).toInt();
        return keys;
    }
    const QSet<int> wanted(rows.cbegin(), rows.cend());
    // This is the highest wanted row only if the rows come in ascending order; otherwise the pass
    // would stop early and miss keys.
    const int last = rows.last();
    model->forEachRow([&](int row, const QSqlRecord& record) {
        if (wanted.contains(row))
            keys << record.value(keyField).toInt();
        // Returning false ends the pass. With 900 as the last wanted row, reading stops there
        // however long the list is.
        return row < last;
    });
    return keys;
}

void exportGrid(QWidget* owner, DataGrid* grid, const QString& filter, bool askExcelType)
{
    const QString offered = filter.isEmpty()
        ? QStringLiteral("Excel文件(*.xlsx)|*.xlsx|HTML网页(*.htm;*.html)|*.htm;*.html|文本文件(*.txt)|*.txt")
        : filter;
    QString extension;
    const QString file = FileDialogs::chooseSaveFile(owner, QStringLiteral("导出文件"), QString(), offered, &extension);
    if (file.isEmpty())
        return;
    // The format follows the extension reported by the save dialog, not the filter text.
    const DataGrid::ExportFormat format = DataGrid::formatForExtension(extension);
    if (format == DataGrid::ExportFormat::Xlsx && askExcelType) {
        // Both ways write the workbook in one pass; the remark option belongs to the customer list.
        auto* type = new TFExpExcelType(owner);
        type->chkMemo()->hide();
        // Cancelling the chooser ends the export before anything is written.
        if (type->ShowModal() != mrOk)
            return;
    }
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = grid->exportTo(file, format, &error);
    // The cursor is restored before any message box is shown, on success and failure alike.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // A failure without an error text ends silently.
        if (!error.isEmpty())
            Msg::warning(error);
        return;
    }
    if (QFileInfo::exists(file))
        Msg::info(QStringLiteral("导出完成"));
}

QString printHeading(const QString& title, const QDate& first, const QDate& last)
{
    const QString format = ShortDateFormat::get();
    QString heading = title;
    // Each end is added only when valid, so a list with just a start date gets the title and the
    // "自" part alone.
    if (first.isValid())
        heading += QStringLiteral("  自") + first.toString(format);
    if (last.isValid())
        heading += QStringLiteral("  至") + last.toString(format);
    return heading;
}

} // namespace FollowupLists
