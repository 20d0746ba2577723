#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class DateTimeBox;
class NumberEdit;
class PagedQueryModel;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * "付款明细": the payments of one saved purchase, newest first. Each added, changed or deleted payment recomputes the
 * purchase's paid amount, open amount and paid date in the same transaction, so that nothing depends on how the
 * window is closed.
 */
class TFBuyPayList : public FormBase
{
    Q_OBJECT
public:
    explicit TFBuyPayList(QWidget* owner = nullptr);
    ~TFBuyPayList() override;

    /// Lists the payments of the purchase; `ABuyMoney` is the total the caller shows.
    void EditState(const QString& ABuyNo, double ABuyMoney);

    void appendClick();
    void editClick();
    void deleteClick();

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }

protected:
    int closeResult() const override { return m_result; }

private:
    void reload(int paymentId = 0);

    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblBuyMoney = nullptr;
    QLabel* lblNotPay = nullptr;
    QString m_buyNo;
    int m_result = mrCancel;
};

/** "付款": one payment of a purchase, new or changed; the amount is above 0, and one that overpays is asked about. */
class TFEditBuyPayList : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditBuyPayList(QWidget* owner = nullptr);
    ~TFEditBuyPayList() override;

    /// A new payment for the purchase, dated now, by the logged-in user.
    void AppendRecieve(const QString& ABuyNo);
    /// The payment with this id; false when it is gone.
    bool EditState(int ABUYPAYLISTID);

    /// "保存(&S)".
    bool saveClick();
    int paymentId() const { return m_id; }

protected:
    int closeResult() const override { return m_result; }

private:
    DateTimeBox* dtpDate = nullptr;
    NumberEdit* edtMoney = nullptr;
    QLineEdit* edtMemo = nullptr;
    QLineEdit* edtOperator = nullptr;
    int m_id = 0;
    QString m_buyNo;
    int m_result = mrCancel;
};

extern QPointer<TFBuyPayList> FBuyPayList;
extern QPointer<TFEditBuyPayList> FEditBuyPayList;
