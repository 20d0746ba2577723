#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class NumberEdit;
class QLineEdit;

/**
 * "销售扣款": deducts an amount for a saved sale from the member balance of its customer, with one card-log row,
 * after a question; the balance and the sale's deductions on file decide, not the caller's copies.
 */
class TFSaleDec : public FormBase
{
    Q_OBJECT
public:
    explicit TFSaleDec(QWidget* owner = nullptr);
    ~TFSaleDec() override;

    /// The amount still due (preset as the deduction), the balance as the caller shows it, the customer and sale.
    void setDecValue(double dNeedMoney, double ARemainMoney, int customId, const QString& ASaleNo);

    /// "扣款".
    void decClick();
    /// The balance after the deduction (valid after OK).
    double remaining() const { return m_remaining; }

protected:
    int closeResult() const override { return m_result; }

private:
    NumberEdit* edtDecMoney = nullptr;
    QLineEdit* edtRemark = nullptr;
    double m_need = 0;
    double m_balance = 0;
    double m_remaining = 0;
    int m_customId = 0;
    QString m_saleNo;
    int m_result = mrCancel;
};

extern QPointer<TFSaleDec> FSaleDec;
