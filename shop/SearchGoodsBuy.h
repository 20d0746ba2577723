#pragma once

#include "platform/FormBase.h"
#include "shop/logic/BuyList.h"

#include <QPointer>

class CheckedDateEdit;
class DataGrid;
class PagedQueryModel;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * "商品入库明细查询": purchase lines with their purchase, provider and goods, by date, goods name and goods number,
 * newest purchase first, with footer sums over the whole query. Opened for the purchase list's filter or for one
 * goods item's purchase history; a double click opens the purchase, "汇总" the sums per goods item.
 */
class TFSearchGoodsBuy : public FormBase
{
    Q_OBJECT
public:
    explicit TFSearchGoodsBuy(QWidget* owner = nullptr);
    ~TFSearchGoodsBuy() override;

    /// The purchase history of one goods item.
    void setGoodsLibId(const QString& sGoodsLibId);
    /// The lines of the purchases the list shows; "汇总" becomes available.
    void setSql(const BuyList::Filter& ASqlWhere);

    /// "查询(&F)": dates, name and number (the goods item or the list's conditions no longer apply).
    void queryClick();
    /// "清除(&C)": empty boxes, every purchase line.
    void clearClick();
    /// The date buttons: "今年", "本周", "上周", "本月", "上月", "今天".
    void presetClick(const QString& preset);
    void summaryClick();
    void viewClick();
    void exportClick();

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }
    const BuyList::Filter& filter() const { return m_filter; }

protected:
    int closeResult() const override { return m_changed; }

private:
    void run(const BuyList::Filter& filter);

    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    QLineEdit* edtGoodsName = nullptr;
    QLineEdit* edtGoodsNo = nullptr;
    QPushButton* BB_Summary = nullptr;
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    BuyList::Filter m_filter;
    int m_providerId = 0; // a list of one provider keeps its limit
    int m_changed = mrCancel;
    bool m_widthsSet = false;
    int m_quantityDecimals = 2;
};

extern QPointer<TFSearchGoodsBuy> FSearchGoodsBuy;
