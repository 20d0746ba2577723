#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class CheckedDateEdit;
class NumberEdit;
class QPushButton;

/**
 * "修改成本单价": gives one goods item's lines in the sales of a date range a new unit cost and recomputes the profit
 * of those sales, in one transaction.
 */
class TFModiCost : public FormBase
{
    Q_OBJECT
public:
    explicit TFModiCost(QWidget* owner = nullptr);
    ~TFModiCost() override;

    /// The goods item whose cost the window changes.
    void setGoodsLibId(const QString& sGoodsLibId);
    /// "开始修改": true when the cost was changed.
    bool startClick();

protected:
    int closeResult() const override { return m_result; }

private:
    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    NumberEdit* edtCost = nullptr;
    QPushButton* BB_Start = nullptr;
    int m_goodsLibId = 0;
    int m_result = mrCancel;
};

extern QPointer<TFModiCost> FModiCost;
