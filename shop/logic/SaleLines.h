#pragma once

#include "shop/logic/EntryLines.h"
#include "shop/logic/SaleGoods.h"
#include "shop/logic/SaleSave.h"

#include <QSqlDatabase>

/** The arithmetic of a sale line, one rule for every way a line changes. */
namespace SaleLineMath {

/// A typed number as a line reads it: four decimals, `ok` false (and 0) for text that is not a number.
double readNumber(const QString& text, bool* ok = nullptr);
/// The discount factor that counts: an empty discount is 1.
double factor(const QVariant& discount);
/// sswr(price × quantity × discount), the product taken to four decimals first; the discount as stored (four
/// decimals), so that re-typing a quantity of a line with a batch discount keeps that discount exactly.
double amount(double price, double quantity, const QVariant& discount);
/// sswr(points per unit × quantity).
double points(double pointsPerUnit, double quantity);

} // namespace SaleLineMath

/** One line of the sale entry's grid. */
struct SaleEntryLine
{
    int saleSlaveId = -1; // lines of a saved sale
    int goodsLibId = -1;
    QString goodsNo;
    QString goodsBar;
    QString goodsName;
    QString size;
    QString unit;
    double pointsPerUnit = 0;
    double quantity = 0;
    bool quantityEmpty = false; // the quantity was typed away
    QVariant price; // null until goods are on the line, or when typed away
    QVariant discount; // null: no discount
    double money = 0;
    double points = 0;
    QString remark;
    QString lastPrice;
    QVariant cost;
    bool amountTyped = false;

    bool hasGoods() const { return goodsLibId > 0; }
    bool isBlank() const
    {
        return !hasGoods() && quantity == 0 && !quantityEmpty && price.isNull() && discount.isNull() && money == 0
            && !amountTyped && remark.isEmpty();
    }
};

/**
 * The lines of the sale entry: the grid's columns, the entry rules of quantity, price, discount and amount, filling
 * a line from a goods item, the batch discount and the sums. Typed goods numbers and names are not stored: the
 * model hands them to the window (goodsTextEntered), which finds the goods and fills the line. A saved sale's lines
 * are loaded read-only.
 */
class SaleLinesModel : public EntryLines<SaleEntryLine>
{
    Q_OBJECT
public:
    enum Column {
        ColNo = NoColumn, // "序号"
        ColGoodsNo = GoodsNoColumn, // "货号"
        ColName = NameColumn, // "产品名称"
        ColSize = SizeColumn, // "规格型号"
        ColUnit = UnitColumn, // "单位"
        ColQuantity, // "销售数量"
        ColPrice, // "单价"
        ColDiscount, // "折扣"
        ColMoney, // "销售金额"
        ColPoints, // "积分"
        ColRemark, // "备注"
        ColLastPrice, // "上次单价"
        ColumnCount
    };

    explicit SaleLinesModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    /// The unit-price format ("0.00", "0.000", …).
    void setPriceFormat(const QString& format);

    void removeLine(int row);

    /// Fills a line from a goods item at the price of the price type: quantity 1, amount the price, no discount,
    /// the goods' default remark and cost; `lastPrice` is the customer's last price text. Widens the price format
    /// to the item's price decimals.
    void fillLine(int row, const SaleGoodsItem& item, int priceType, const QString& lastPrice);
    /// Adds one to the quantity of a line (the scanner's second scan of the same goods).
    void addOne(int row);
    /// The first line of the goods item taking more of it (quantity above 0), or -1.
    int lineOfGoods(int goodsLibId) const;

    /// Spreads a new total over the lines: each amount × new ÷ old and its discount, both to four decimals.
    void applyBatchDiscount(double oldTotal, double newTotal);

    double totalPoints() const;
    double totalQuantity() const;

    /// The lines of a saved sale, read-only, in line order; false with the error text.
    bool loadSaved(const QSqlDatabase& db, const QString& saleNo, QString* error = nullptr);
    /// The lines as the save takes them, blank lines left out.
    QList<SaleLine> draftLines() const;

    static QString columnTitle(int column);

protected:
    QString title(int column) const override { return columnTitle(column); }

private:
    /// The amount from price, quantity and discount, the typed amount forgotten.
    bool recomputeAmount(int row);
    /// Refuses a value typed into `column` whose line (amount `money`, points `points`) or sale total the ledger
    /// cannot hold; true when refused.
    bool refuseBeyondLimit(int row, int column, const QString& typed, double value, double money, double points);
    bool typeQuantity(int row, const QString& text);
    bool typePrice(int row, const QString& text);
    bool typeDiscount(int row, const QString& text);
    bool typeAmount(int row, const QString& text);
};
