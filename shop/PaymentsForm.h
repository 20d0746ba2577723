#pragma once

#include "platform/FormBase.h"

#include <QList>
#include <QSize>

#include <utility>

class DataGrid;
class PagedQueryModel;
class QLabel;
class QPushButton;

/**
 * The common part of the money lists of one saved entry (the receipts of a sale, the payments of a purchase): the
 * entry's total and open amount as the ledger stores them, the rows newest first with their sum, and the buttons
 * "新增", "修改", "删除" and "关闭". A subclass names the table and connects the commands.
 */
class PaymentsForm : public FormBase
{
    Q_OBJECT
public:
    ~PaymentsForm() override;

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }

protected:
    struct Layout
    {
        QString objectName;
        QString title;
        QSize size;
        const char* totalLabel; // object names of the two amounts
        const char* openLabel;
        QString totalText; // "应收金额：", …
        QString openText;
        QString idField;
        QString dateField;
        QString moneyField;
        QList<std::pair<QString, QString>> titles; // field, column title
        QString rowsSql; // the rows of one entry, its number bound
        QString totalsSql; // the entry's total and open amount, its number bound
    };

    PaymentsForm(QWidget* owner, const Layout& layout);

    int closeResult() const override { return m_result; }
    /// Reads the rows and amounts of `m_entryNo` again, on the row of `rowId` when above 0.
    void reload(int rowId = 0);

    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QPushButton* BB_Append = nullptr;
    QPushButton* BB_Edit = nullptr;
    QPushButton* BB_Delete = nullptr;
    QString m_entryNo;
    int m_result = mrCancel;

private:
    const Layout m_layout;
    QLabel* m_total = nullptr;
    QLabel* m_open = nullptr;
};
