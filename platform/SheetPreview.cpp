#include "platform/SheetPreview.h"

#include "platform/logic/MessageService.h"

#include <QApplication>
#include <QStandardItemModel>

namespace SheetPreview {

bool read(Workbook::Reader& book, int index, QStandardItemModel* preview, int previewRows, Sheet* sheet)
{
    preview->clear();
    *sheet = {};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    QStringList titles;
    int rows = 0;
    const bool ok = Workbook::forEachRecord(
        book, index, &titles,
        [&](int, const Workbook::Row& cells) {
            if (rows == 0)
                preview->setHorizontalHeaderLabels(titles);
            if (rows < previewRows) {
                QList<QStandardItem*> items;
                for (const Workbook::Cell& c : cells)
                    items << new QStandardItem(c.text);
                preview->appendRow(items);
            }
            ++rows;
            return true;
        },
        &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        Msg::warning(QStringLiteral("打开Excel文件失败。\n\r请确定该Excel文件是否有效，并检查工作表名是否为sheet1"));
        return false;
    }
    if (rows == 0 || titles.isEmpty()) {
        Msg::warning(QStringLiteral("该Excel文件没有数据。"));
        return false;
    }
    *sheet = {titles, rows};
    return true;
}

} // namespace SheetPreview
