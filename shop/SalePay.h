#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class DateTimeBox;
class NumberEdit;
class PagedQueryModel;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

/** "费用": the fees of one saved sale (expenses carrying its number); each change recomputes the sale at once. */
class TFSalePay : public FormBase
{
    Q_OBJECT
public:
    explicit TFSalePay(QWidget* owner = nullptr);
    ~TFSalePay() override;

    /// Lists the fees of the sale with this number.
    void EditState(const QString& userTableId);

    void appendClick();
    void editClick();
    void deleteClick();

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }

protected:
    int closeResult() const override { return m_result; }

private:
    void reload(int payoutListId = 0);

    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QString m_saleNo;
    int m_result = mrCancel;
};

/** "支出登记": one expense, a fee of a sale when a sale number is set; the sale's fee total follows in its write. */
class TFEditPayoutList : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditPayoutList(QWidget* owner = nullptr);
    ~TFEditPayoutList() override;

    /// The sale whose fees new records are.
    void setSaleNo(const QString& saleNo) { m_saleNo = saleNo; }
    /// "新增(&A)": a new expense dated today.
    void BB_appendClick();
    /// The expense with this id; false when it is gone.
    bool EditState(int userTableId);

    /// "保存(&S)".
    bool saveClick();
    /// The blue "支出项目": the item list, after which the drop-down lists the items again.
    void itemsClick();
    int payoutListId() const { return m_id; }

protected:
    int closeResult() const override { return m_result; }

private:
    void loadItems();

    DateTimeBox* dtpDate = nullptr;
    QComboBox* edtPayoutName = nullptr;
    NumberEdit* edtMoney = nullptr;
    QPlainTextEdit* edtMemo = nullptr;
    QComboBox* cbbMark = nullptr;
    QPushButton* BB_Append = nullptr;
    int m_id = 0;
    QString m_saleNo;
    QString m_rowSaleNo;
    int m_result = mrCancel;
};

extern QPointer<TFSalePay> FSalePay;
extern QPointer<TFEditPayoutList> FEditPayoutList;
