#pragma once

#include "platform/FormBase.h"
#include "shop/logic/SalesList.h"

#include <QPointer>

class CheckedDateEdit;
class DataGrid;
class PagedQueryModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class TfrmSaleDetail;

/**
 * "商品销售管理": saved sales with their customers under date, text and customer filters, footer sums over the
 * whole query; opens, starts, deletes (with every roll-back) and marks sales paid, prints the list or every
 * listed bill, exports the list, and previews a sale's lines when the mouse rests on its customer.
 */
class TFManGoodsSale : public FormBase
{
    Q_OBJECT
public:
    explicit TFManGoodsSale(QWidget* owner = nullptr);
    ~TFManGoodsSale() override;

    /// Restricts the list to one customer for the window's life and runs the query.
    void setCustomId(const QString& sCustomId, const QString& sCustomName);

    // Commands.
    /// "查询(&F)".
    void queryClick();
    /// The date buttons: "今天", "本周", "上周", "本月", "上月", "本年", "上年".
    void presetClick(const QString& preset);
    void viewClick();
    void appendClick(bool forRowCustomer = false);
    void deleteClick();
    void markPaidClick();
    void customerClick();
    /// "打印快递单(&P)": the waybill window for the row's customer.
    void waybillClick();
    void sortByCustomerClick();
    void greenOnlyClick();
    /// "查看销售商品明细" and "查看销售商品汇总": the lines of the listed sales, and their sums per goods item.
    void saleLinesClick();
    void saleGroupClick();
    void printListClick();
    /// "打印上图送货单" onto `printer` (null: the default printer); answers the bills printed.
    int printBillsClick(QPrinter* printer = nullptr);
    void exportClick();
    /// Shows the lines of the sale in `row` beside the list (hover preview); -1 hides it.
    void previewRow(int row);

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }
    TfrmSaleDetail* preview() const { return m_preview; }
    const SalesList::Filter& filter() const { return m_filter; }
    /// The sale number of a listed row.
    QString saleNoAt(int row) const;

protected:
    int closeResult() const override { return m_changed; }
    bool canClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    enum class Sort { Reset, Keep };
    /// Runs the list query; `Reset` also drops a column sort the user chose, `Keep` keeps it (and `order`).
    void run(
        const SalesList::Filter& filter, const QString& order, const QString& keepSaleNo = {}, Sort sort = Sort::Reset);
    void refreshSums();
    void showMenu(const QPoint& pos);
    void autoDirectory(int customId);

    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    QLineEdit* edtRemark = nullptr;
    QComboBox* cbbHowSend = nullptr;
    QLineEdit* edtPhone = nullptr;
    QComboBox* cbbHowPay = nullptr;
    QComboBox* cbbSaleName = nullptr;
    QLineEdit* edtCustomName = nullptr;
    QCheckBox* chkNotRecieve = nullptr;
    QLabel* lblHowSend = nullptr;
    QLabel* lblHowPay = nullptr;
    QLabel* lblSaleName = nullptr;
    QPushButton* BB_Query = nullptr;
    QPushButton* BB_Print = nullptr;
    QPushButton* BB_Export = nullptr;
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    QLabel* lblRecieve = nullptr;
    QLabel* lblNotRecieve = nullptr;
    QMenu* m_menu = nullptr;
    TfrmSaleDetail* m_preview = nullptr;
    int m_previewRow = -1;

    SalesList::Filter m_filter;
    QString m_order; // the order of the last query when no column is sorted
    int m_customId = 0;
    int m_changed = mrCancel;
    bool m_querying = false;
    bool m_layoutChanged = false;
    bool m_layoutRestored = false;
};

extern QPointer<TFManGoodsSale> FManGoodsSale;
