#pragma once

#include "platform/FormBase.h"
#include "platform/logic/CsvTable.h"

class DbTreeView;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace BuyerImportView {
class RowsModel;
}

/**
 * "导入淘宝买家数据": an online shop's order file (CSV) shown as a list that can be narrowed by item title and
 * thinned by hiding rows, whose buyers are imported into one directory; buyers already in the book may get their
 * missing e-mail and Wangwang account.
 */
class TFImportBuyer : public FormBase
{
    Q_OBJECT
public:
    explicit TFImportBuyer(QWidget* owner = nullptr);
    ~TFImportBuyer() override;

    /// "请选择要导入的CSV文件" with the file already chosen.
    bool openFile(const QString& path);
    /// "包含查询", "不包含查询", "所有记录".
    void query(bool holding);
    void queryAll();
    /// "隐藏所选行(&H)".
    void hideRows();
    /// "开始导入".
    void beginImport();

    /// The rows shown, as indexes into the file's rows, in the order shown.
    QList<int> shownRows() const;

protected:
    bool canClose() override { return !m_reading; }

private:
    void chooseFile();
    void showCount();
    bool listOpen() const;
    /// The header's sort: the rows listed shown in the column's order.
    void sortList(int column, Qt::SortOrder order);
    /// The rows listed in the order of the column sorted by; false when the sort was stopped.
    bool orderRows(const QList<int>& listed, QList<int>* shown);
    /// Lists these rows (in the file's order), shown sorted as the list is.
    void listRows(QList<int> listed);

    CsvTable m_table;
    QList<int> m_allRows; // every row of the file, made with it on the worker
    bool m_open = false;
    bool m_reading = false;
    BuyerImportView::RowsModel* m_rows = nullptr;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QTableView* DBGridEh1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* lblCount = nullptr;
    QCheckBox* CB_RepeatEmail = nullptr;
    DbTreeView* DBLTV_cat = nullptr;
    QAction* N_HideRow = nullptr;
};
