#pragma once

#include "platform/FormBase.h"

class NumberEdit;

/**
 * "折扣换算": turns a sale's total into a new one, as an amount or as a discount, each following the other. The
 * new total lies between 0 and the old one (the same sign, not more), so that no line's discount leaves 0 … 1.
 */
class TFCalDiscount : public FormBase
{
    Q_OBJECT
public:
    explicit TFCalDiscount(QWidget* owner = nullptr);

    /// The sale total: into "原金额" and "现金额".
    void setOldMoney(double dMoney);
    /// "确定(&O)": a new amount of 0 closes with Cancel; one outside the range is refused; else it goes to the sale
    /// entry that opened the window (setNewMoney) and the window closes with OK.
    void confirmClick();
    double newMoney() const;

private:
    void newMoneyEdited();
    void discountEdited();

    double m_old = 0;
    bool m_following = false;
    NumberEdit* edtOldMoney = nullptr;
    NumberEdit* edtNewMoney = nullptr;
    NumberEdit* edtDiscount = nullptr;
};
