#pragma once

#include "platform/FormBase.h"
#include "shop/logic/BuyList.h"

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

/**
 * "商品入库管理(所有供应商)": the purchases under date, provider, remark and payment filters, newest first, with
 * footer sums over the whole query; starts, views and deletes purchases (the stock taken back, the goods' costs
 * worked out again), marks them paid, prints the list or every listed bill, exports the list and opens the line
 * query and the per-goods summary for the listed purchases. Limited to one provider by the provider editor.
 */
class TFManGoodsBuy : public FormBase
{
    Q_OBJECT
public:
    explicit TFManGoodsBuy(QWidget* owner = nullptr);
    ~TFManGoodsBuy() override;

    /// Limits the list to one provider for the window's life (the provider box greyed) and runs the query.
    void setProviderID(const QString& sID);

    // Commands.
    /// "查询(&F)".
    void queryClick();
    /// The date buttons: "本周", "上周", "本月", "上月", "前月".
    void presetClick(const QString& preset);
    void appendClick();
    void viewClick();
    void deleteClick();
    void markPaidClick();
    void linesClick();
    void summaryClick();
    void printListClick();
    /// "打印上图入库单" onto `printer` (null: the default printer); answers the bills printed.
    int printBillsClick(QPrinter* printer = nullptr);
    void exportClick();

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }
    const BuyList::Filter& filter() const { return m_filter; }
    QString buyNoAt(int row) const;

protected:
    int closeResult() const override { return m_changed; }

private:
    void run(const BuyList::Filter& filter, const QString& keepBuyNo = {});
    void showMenu(const QPoint& pos);

    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    QComboBox* cbbProvider = nullptr;
    QLineEdit* edtRemark = nullptr;
    QCheckBox* chkNotPay = nullptr;
    QPushButton* BB_Query = nullptr;
    QPushButton* BB_Append = nullptr;
    QPushButton* BB_View = nullptr;
    QPushButton* BB_Delete = nullptr;
    QPushButton* BB_Detail = nullptr;
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    QMenu* m_menu = nullptr;

    BuyList::Filter m_filter;
    int m_providerId = 0;
    int m_changed = mrCancel;
    bool m_widthsSet = false;
};

extern QPointer<TFManGoodsBuy> FManGoodsBuy;
