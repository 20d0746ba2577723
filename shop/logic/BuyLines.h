#pragma once

#include "shop/logic/BuySave.h"
#include "shop/logic/EntryLines.h"

#include <QSqlDatabase>

/** A goods item as a purchase line takes it from S_GoodsLib. */
struct BuyGoodsItem
{
    int goodsLibId = -1;
    QString goodsNo;
    QString goodsBar;
    QString goodsName;
    QString unit;
    QString size; // StrDef1
    QVariant priceDecimals; // IntDef1, null when not set
    QVariant lastPrice; // LastPrice
    QVariant cost; // BuyNowPrice
    double stock = 0; // GoodsStock

    bool isValid() const { return goodsLibId > 0; }
};

namespace BuyGoods {
/// One goods item by id (invalid when gone).
BuyGoodsItem byId(const QSqlDatabase& db, int goodsLibId, QString* error = nullptr);
} // namespace BuyGoods

/** One line of the purchase entry's grid. */
struct BuyEntryLine
{
    int buySlaveId = -1; // lines of a saved purchase
    int goodsLibId = -1;
    QString goodsNo;
    QString goodsBar;
    QString goodsName;
    QString size;
    QString unit;
    int priceDecimals = 2;
    QVariant quantity; // null until typed
    QVariant price; // null until filled or typed
    QVariant cost; // null: empty
    bool costTyped = false; // `cost` was typed (under "手工输入", or where the rule gives the item none)
    double money = 0;
    QString remark;
    // The item's stock and cost when it was chosen for the line (the cost rule's inputs).
    double stockAtChoice = 0;
    QVariant costAtChoice;

    bool hasGoods() const { return goodsLibId > 0; }
    bool isBlank() const
    {
        return !hasGoods() && quantity.isNull() && price.isNull() && cost.isNull() && remark.isEmpty();
    }
};

/**
 * The lines of the purchase entry: the grid's columns, entering quantity, price and cost, each rounded once to its
 * decimals, the line amount, and the cost price of every line by the cost rule, all lines of one item worked out
 * together as the save does. The cost is typed under "手工输入", and under the other rules where the rule gives the
 * item none (no earlier cost, a price of 0), so that such a purchase can be saved. Typed goods numbers and names are
 * not stored: the model hands them to the window (goodsTextEntered), which finds the goods and fills the line. A
 * saved purchase's lines are read-only.
 */
class BuyLinesModel : public EntryLines<BuyEntryLine>
{
    Q_OBJECT
public:
    enum Column {
        ColNo = NoColumn, // "序号"
        ColGoodsNo = GoodsNoColumn, // "货号"
        ColName = NameColumn, // "产品名称"
        ColSize = SizeColumn, // "规格型号"
        ColUnit = UnitColumn, // "单位"
        ColQuantity, // "入库数量"
        ColPrice, // "进货单价"
        ColCost, // "成本单价"
        ColMoney, // "入库金额"
        ColRemark, // "备注"
        ColumnCount
    };

    explicit BuyLinesModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    /// The format of the price and cost columns ("0.00", "0.000", …).
    void setPriceFormat(const QString& format);
    /// The cost rule in force (1 to 4); every line's cost is worked out again.
    void setCostRule(int rule);
    int costRule() const { return m_costRule; }

    void removeLine(int row);

    /// Fills a line from a goods item: the item's last purchase price as the price (none: empty), the quantity kept,
    /// the stock and cost as the rule's inputs; widens the price format to the item's price decimals.
    void fillLine(int row, const BuyGoodsItem& item);

    double totalQuantity() const;

    /// The lines of a saved purchase, read-only, in line order; false with the error text.
    bool loadSaved(const QSqlDatabase& db, const QString& buyNo, QString* error = nullptr);
    /// The lines as the save takes them, blank lines left out.
    QList<BuyLine> draftLines() const;

    static QString columnTitle(int column);

protected:
    QString title(int column) const override { return columnTitle(column); }

private:
    /// The cost of every line of the item on `row`, from its lines together; typed costs stay where it gives none.
    void recomputeCosts(int goodsLibId);
    /// Whether the cost of a line may be typed.
    bool costEditable(const BuyEntryLine& l) const;
    /// Refuses a value typed into `column` whose line (amount `money`) or purchase total the ledger cannot hold;
    /// true when refused.
    bool refuseBeyondLimit(int row, int column, const QString& typed, double value, double money);

    int m_costRule = 1;
};
