#pragma once

#include "platform/FormBase.h"
#include "platform/logic/ReportRunner.h"
#include "shop/logic/SaleLineQuery.h"

#include <QPointer>

class CheckedDateEdit;
class DataGrid;
class GridReport;
class PagedQueryModel;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

/**
 * "商品销售明细查询": the lines of past sales under thirteen filters, lines without a cost in green and lines of
 * unpaid sales in red; opens the sale, the customer, the per-goods summary and the cost change of a goods item.
 */
class TFSearchGoodsSale : public FormBase
{
    Q_OBJECT
public:
    explicit TFSearchGoodsSale(QWidget* owner = nullptr);
    ~TFSearchGoodsSale() override;

    /// The lines of one goods item, from the start of `sBegin` to the end of `sEnd` (empty texts: no bound).
    void setGoodsLibId(const QString& sGoodsLibId, const QString& sBegin, const QString& sEnd);
    /// The lines of the goods items whose number, name and model equal the texts (empty: any), in a range (invalid
    /// dates: open): the lines a month of the monthly statistics counts.
    void showGoods(const QDate& begin, const QDate& end, const SaleLineQuery::Filter::ExactGoods& goods);
    /// The lines of the sales the sales list shows under its filter; the summary takes the same.
    void DoSaleDetail(const SalesList::Filter& sales);

    /// "查询(&F)" (`btnStat`); false when a box is wrong (an unknown directory).
    bool btnStatClick();
    /// "清除(&C)": every box emptied, every line listed.
    void clearClick();
    /// The date buttons "今天", "本周", "上周", "本月", "上月", "今年".
    void rangeClick(const QString& caption);
    /// The customer card of the current line; the double click titles it "查看客户资料".
    void customerClick(bool titled = false);
    void saleClick();
    /// "批量修改成本单价" for the current line's goods item.
    void costClick();
    /// "只显示绿色标识行".
    void greenOnlyClick();
    /// "汇总" and "查看汇总".
    void groupClick();
    void printClick();
    void exportClick();

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }
    QMenu* menu() const { return m_menu; }
    void updateMenu();
    /// The filter the summary is given.
    const SaleLineQuery::Filter& groupFilter() const { return m_groupFilter; }

protected:
    int closeResult() const override { return m_result; }
    bool canClose() override;

private:
    /// Counts the lines on a worker, then lists them.
    void run(const SaleLineQuery::Filter& filter, const QString& keepSaleNo = {});
    void fill(const SaleLineQuery::Filter& filter, const ReportResult::Counted& counted, const QString& keepSaleNo);
    void arrangeColumns();

    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    QLineEdit* edtNodeName = nullptr;
    QLineEdit* edtSaleRemark = nullptr;
    QLineEdit* edtGoodsName = nullptr;
    QLineEdit* edtSlaveRemark = nullptr;
    QLineEdit* edtGoodsNo = nullptr;
    QLineEdit* edtCustomName = nullptr;
    QLineEdit* edtCompany = nullptr;
    QLineEdit* edtTel = nullptr;
    QLineEdit* edtMobile = nullptr;
    QLineEdit* edtSaleName = nullptr;
    QLineEdit* edtMyField1 = nullptr;
    QLabel* lblMyField1 = nullptr;
    QPushButton* btnStat = nullptr;
    QPushButton* BB_Group = nullptr;
    QPushButton* BB_Print = nullptr;
    QPushButton* BB_Export = nullptr;
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    GridReport* m_report = nullptr;
    QLabel* lblCount = nullptr;
    QMenu* m_menu = nullptr;

    SaleLineQuery::Filter m_lastFilter;
    SaleLineQuery::Filter m_groupFilter;
    QString m_myFieldCaption;
    bool m_myFieldShown = true;
    int m_result = mrCancel;
    bool m_querying = false;
    bool m_layoutRestored = false;
    bool m_layoutChanged = false;
};

extern QPointer<TFSearchGoodsSale> FSearchGoodsSale;
