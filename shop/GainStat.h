#pragma once

#include "platform/FormBase.h"
#include "shop/logic/ProfitAnalysis.h"

#include <QPointer>

class CheckedDateEdit;
class QCheckBox;
class QLineEdit;

/**
 * "利润分析": for a range of days, the sales, the cost of the goods sold, other income, expenses and money received,
 * with gross profit, profit, rate and balance; the stock's value now. It only reads.
 */
class TFGainStat : public FormBase
{
    Q_OBJECT
public:
    explicit TFGainStat(QWidget* owner = nullptr);
    ~TFGainStat() override;

    /// "统计(&S)"; false when the database failed (the boxes keep what was summed before).
    bool statClick();
    /// The date buttons "本年", "本周", "上周", "本月", "上月", "今天".
    void rangeClick(const QString& caption);

    const ProfitAnalysis::Figures& figures() const { return m_figures; }

private:
    void showFigures(const ProfitAnalysis::Figures& f);

    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    QCheckBox* chkNotPay = nullptr;
    QLineEdit* edtSaleMoney = nullptr;
    QLineEdit* edtPayout = nullptr;
    QLineEdit* edtIncome = nullptr;
    QLineEdit* edtGrossProfit = nullptr;
    QLineEdit* edtInputMoney = nullptr;
    QLineEdit* edtRemain = nullptr;
    QLineEdit* edtGainMoney = nullptr;
    QLineEdit* edtGainRate = nullptr;
    QLineEdit* edtStockMoney = nullptr;
    QLineEdit* edtBuyMoney = nullptr;
    ProfitAnalysis::Figures m_figures;
};

extern QPointer<TFGainStat> FGainStat;
