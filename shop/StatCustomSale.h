#pragma once

#include "platform/FormBase.h"
#include "shop/StatSupport.h"

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <functional>

class CheckedDateEdit;
class QLabel;
class QMenu;

/** The hover panel of the customer statistics: the goods one customer bought in the statistics' days. */
class TfrmCustomSaleStat : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmCustomSaleStat(QWidget* parent = nullptr);
    ~TfrmCustomSaleStat() override;

    /// Lists the goods of a customer (null: the sales without customer) in a range, counted on a worker; `listed`
    /// gets the number of rows once they are in.
    void EditState(const QVariant& customId, const SalesStats::Range& range, std::function<void(int rows)> listed = {});

    QLabel* lblCustomShow = nullptr;
    QLabel* lblSaleDate = nullptr;
    DataGrid* grid() const { return m_list.grid(); }
    PagedQueryModel* model() const { return m_list.model(); }
    /// The width that shows every column of the goods beside each other, fitted to what they hold.
    int wantedWidth() const;

private:
    // The goods of the customer at hand: counted, paged and summed without grouping his lines again.
    StatList m_list;
};

/**
 * "客户销售统计": per customer with sales in a range the number of sales, the amount, received and open amounts,
 * the profit and the points, largest buyers first; opens the customer's lines, card, sales, summary and a new sale,
 * moves the selected customers to another directory and stages a text message to them.
 */
class TFStatCustomSale : public FormBase
{
    Q_OBJECT
public:
    explicit TFStatCustomSale(QWidget* owner = nullptr);
    ~TFStatCustomSale() override;

    /// The group-send window, opened once the selected customers are staged (registered by the messaging room).
    static void setGroupSend(std::function<int(QWidget* owner)> open);

    /// "统计(&S)": counts on a worker; the list fills when it answers, then `filled` runs.
    bool statClick(std::function<void(bool ok)> filled = {});
    /// The date buttons "上月", "本周", "本月", "本年".
    void rangeClick(const QString& caption);
    /// The directory picker's choice: the target of the move.
    void setGMoveNodeID(int aNodeId) { m_moveNodeId = aNodeId; }

    void saleDetailClick();
    void customerClick();
    void salesClick();
    void printSumClick();
    /// "移入其它目录(&M)"; answers the customers moved, -1 when nothing happened.
    int moveClick();
    void smsClick();
    void saleAppendClick();
    void exportClick();
    void printClick();

    /// The hover panel for a grid row (as the pointer over its company cell shows it).
    void showPanel(int row);
    TfrmCustomSaleStat* panel() const { return frmCustomSaleStat1; }

    DataGrid* grid() const { return m_list.grid(); }
    PagedQueryModel* model() const { return m_list.model(); }
    QMenu* menu() const { return m_menu; }
    void updateMenu();

protected:
    int closeResult() const override { return m_result; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVariant customIdAt(int row) const;
    /// The customers of the selected rows (the current row when none is selected) that are on file.
    QList<int> selectedCustomers() const;

    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    StatList m_list;
    TfrmCustomSaleStat* frmCustomSaleStat1 = nullptr;
    QMenu* m_menu = nullptr;
    QTimer m_hoverDelay;
    int gNowMouseRow = -1;
    int m_pendingRow = -1;
    int m_moveNodeId = 0;
    int m_result = mrCancel;
    int m_grownWidth = 0;
    SalesStats::Range m_last;
};

extern QPointer<TFStatCustomSale> FStatCustomSale;
