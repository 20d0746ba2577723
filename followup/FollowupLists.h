#pragma once

#include "platform/DataGrid.h"

#include <QList>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

class PagedQueryModel;
class QWidget;

/** Pieces the follow-up list windows share: their grid's first column, selections of many rows, the export. */
namespace FollowupLists {

/**
 * The first column of a dated list: bold, a value that repeats the row above left blank, and the row's colours
 * (the grid's cell look) as in the other columns.
 */
class DateColumnDelegate : public QStyledItemDelegate
{
public:
    DateColumnDelegate(DataGrid* grid, QObject* parent);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    DataGrid* m_grid;
};

/// The selected rows of a grid in ascending order, read from the selection's ranges (fast for many rows).
QList<int> selectedRows(const DataGrid* grid);
/// The keys of rows of a paged list: from the cached pages for a few rows, else in one pass over the query.
QList<int> keysOf(const PagedQueryModel* model, const QList<int>& rows, const QString& keyField);

/**
 * "导出(&E)" of a list: the save dialog "导出文件" with Excel, HTML and text files (or the filter given), the
 * extension of the chosen type when the name has none, "该文件已经存在，覆盖吗？" for a file that exists, the
 * export chooser for a workbook (unless the window offers none), the grid's export with its progress window, and
 * "导出完成".
 */
void exportGrid(QWidget* owner, DataGrid* grid, const QString& filter = {}, bool askExcelType = true);

/// The grid's heading for print previews: a title and the date range of a list ("自 … 至 …").
QString printHeading(const QString& title, const QDate& first, const QDate& last);

} // namespace FollowupLists
