#pragma once

#include "platform/FormBase.h"
#include "shop/StatSupport.h"

#include <QPointer>

class CheckedDateEdit;
class QLabel;

/**
 * "商品销售统计": per goods item sold in a range its quantity, amount and gross profit, the champions by quantity,
 * amount and profit, and a summary report by goods name. It only reads.
 */
class TFStatGoodsSale : public FormBase
{
    Q_OBJECT
public:
    explicit TFStatGoodsSale(QWidget* owner = nullptr);
    ~TFStatGoodsSale() override;

    /// "统计(&S)": counts on a worker; the grid and the champions fill when it answers.
    bool statClick();
    /// The date buttons "上月", "本周", "本月", "本年", "今天".
    void rangeClick(const QString& caption);
    /// The sales lines of the current row's goods item over the last run's days.
    void detailClick();
    /// "汇总(&T)": the summary report by goods name.
    void groupClick();
    void printClick();
    void exportClick();

    DataGrid* grid() const { return m_list.grid(); }
    PagedQueryModel* model() const { return m_list.model(); }

private:
    void champion(QLabel* label, const QString& order);

    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    StatList m_list;
    QLabel* lblAmount = nullptr;
    QLabel* lblMoney = nullptr;
    QLabel* lblBen = nullptr;
    SalesStats::Range m_last;
};

extern QPointer<TFStatGoodsSale> FStatGoodsSale;
