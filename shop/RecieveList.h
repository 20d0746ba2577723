#pragma once

#include "platform/FormBase.h"
#include "shop/PaymentsForm.h"

#include <QPointer>

class DateTimeBox;
class NumberEdit;
class QLineEdit;
class QPushButton;

/** "收款明细": the receipts of one saved sale, newest first; each change recomputes the sale at once. */
class TFRecieveList : public PaymentsForm
{
    Q_OBJECT
public:
    explicit TFRecieveList(QWidget* owner = nullptr);
    ~TFRecieveList() override;

    /// Lists the receipts of the sale; `SaleMoney` is the total the caller shows.
    void EditState(const QString& saleNo, double SaleMoney);

    void appendClick();
    void editClick();
    void deleteClick();
};

/** "收款": one receipt of a sale, new or changed; the amount is not 0, and one that overpays is asked about. */
class TFEditRecieveList : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditRecieveList(QWidget* owner = nullptr);
    ~TFEditRecieveList() override;

    /// A new receipt for the sale, dated now.
    void AppendRecieve(const QString& saleNo);
    /// The receipt with this id; false when it is gone.
    bool EditState(int RECIEVELISTID);

    /// "保存(&S)".
    bool saveClick();
    int receiptId() const { return m_id; }

protected:
    int closeResult() const override { return m_result; }

private:
    DateTimeBox* dtpDate = nullptr;
    NumberEdit* edtMoney = nullptr;
    QLineEdit* edtMemo = nullptr;
    int m_id = 0;
    QString m_saleNo;
    int m_result = mrCancel;
};

extern QPointer<TFRecieveList> FRecieveList;
extern QPointer<TFEditRecieveList> FEditRecieveList;
