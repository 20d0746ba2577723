#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class NumberEdit;
class QLineEdit;

/**
 * "充值": tops up a member card's balance by an amount and a bonus, with one card-log row, after a question.
 * The balance shown is the caller's; the write is checked against the balance on file.
 */
class TFChangeMoney : public FormBase
{
    Q_OBJECT
public:
    explicit TFChangeMoney(QWidget* owner = nullptr);
    ~TFChangeMoney() override;

    /// The customer and his balance as the caller shows it ("目前金额").
    void SetValue(int ACustomId, double AOldMoney);

    /// "充值(&S)": checks, asks, writes; closes with OK after a top-up.
    void chargeClick();

protected:
    int closeResult() const override { return m_result; }

private:
    NumberEdit* edtOldMoney = nullptr;
    NumberEdit* edtMoney = nullptr;
    NumberEdit* edtBonus = nullptr;
    QLineEdit* edtRemark = nullptr;
    int m_customId = 0;
    int m_result = mrCancel;
};

extern QPointer<TFChangeMoney> FChangeMoney;
