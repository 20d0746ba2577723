#pragma once

#include "platform/FormBase.h"
#include "shop/GoodsPickTarget.h"
#include "shop/StatSupport.h"

#include <QPointer>

class CheckedDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;

/**
 * "月份销售统计": the sale lines of a range month by month (every month a row, also without sales), for all goods or
 * the goods items of one number, name and model, as a grid and a bar or pie chart; charts go to a PDF document.
 */
class TFStatSaleMonth : public FormBase, public GoodsPickTarget
{
    Q_OBJECT
public:
    explicit TFStatSaleMonth(QWidget* owner = nullptr);
    ~TFStatSaleMonth() override;

    /// Fills the three goods boxes (the goods library's "月份销售统计").
    void setGoods(const QString& goodsNo, const QString& goodsName, const QString& size);
    /// "统计(&S)": counts on a worker (the grid and chart fill when it answers); false when a date is missing.
    bool statClick();
    /// The date buttons "上月", "本月", "今年", "去年".
    void rangeClick(const QString& caption);
    /// "查看明细(&V)": the sale lines the current month counts.
    void detailClick();
    void printClick();
    void printChartClick();
    /// A click on "产品名称", "货号" or "型号规格": the goods library as picker.
    void pickGoodsClick();
    /// "导出该图表到word": the chart into a PDF file chosen by the user; false when nothing was written.
    bool exportChartClick();
    /// "导出所有产品到word": one chart per goods item and one for all goods; false when stopped or failed.
    bool exportAllClick();

    void SetGoodsLibId(const QString& goodsLibId) override;

    DataGrid* grid() const { return m_list.grid(); }
    PagedQueryModel* model() const { return m_list.model(); }
    StatChart* chart() const { return DBChart1; }
    QMenu* chartMenu() const { return m_chartMenu; }

private:
    void showChart(const QString& days);

    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    QLineEdit* edtGoodsName = nullptr;
    QLineEdit* edtGoodsNo = nullptr;
    QLineEdit* edtSize = nullptr;
    StatList m_list;
    QRadioButton* rbBar = nullptr;
    QRadioButton* rbPie = nullptr;
    StatChart* DBChart1 = nullptr;
    QMenu* m_chartMenu = nullptr;
    SalesStats::Range m_last;
    SalesStats::GoodsKey m_lastGoods;
};

/** "月份支出统计": the expenses of a range month by month, optionally of the items whose name contains a text. */
class TFStatPayoutMonth : public FormBase
{
    Q_OBJECT
public:
    explicit TFStatPayoutMonth(QWidget* owner = nullptr);
    ~TFStatPayoutMonth() override;

    bool statClick();
    /// The date buttons "今年", "本月", "上月", "去年".
    void rangeClick(const QString& caption);
    void detailClick();
    void printClick();

    DataGrid* grid() const { return m_list.grid(); }
    PagedQueryModel* model() const { return m_list.model(); }
    StatChart* chart() const { return DBChart1; }

private:
    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    QLineEdit* edtPayoutName = nullptr;
    StatList m_list;
    QLabel* lblCount = nullptr;
    QRadioButton* rbBar = nullptr;
    QRadioButton* rbPie = nullptr;
    StatChart* DBChart1 = nullptr;
    SalesStats::Range m_last;
    QString m_lastName;
};

extern QPointer<TFStatSaleMonth> FStatSaleMonth;
extern QPointer<TFStatPayoutMonth> FStatPayoutMonth;
