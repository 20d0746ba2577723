#pragma once

#include "shop/logic/BuySave.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QVector>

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
    double money = 0;
    QString remark;
    // The item's stock and cost when it was chosen for the line (the cost rule's inputs).
    double stockAtChoice = 0;
    QVariant costAtChoice;

    bool hasGoods() const { return goodsLibId > 0; }
};

/**
 * The lines of the purchase entry: the grid's columns, entering quantity, price and (under "手工输入") cost, each
 * rounded once to its decimals, the line amount, and the cost price of every line by the cost rule, all lines of one
 * item worked out together as the save does. Typed goods numbers and names are not stored: the model hands them to
 * the window (goodsTextEntered), which finds the goods and fills the line. A saved purchase's lines are read-only.
 */
class BuyLinesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ColNo, // "序号"
        ColGoodsNo, // "货号"
        ColName, // "产品名称"
        ColSpec, // "规格型号"
        ColUnit, // "单位"
        ColQuantity, // "入库数量"
        ColPrice, // "进货单价"
        ColCost, // "成本单价"
        ColMoney, // "入库金额"
        ColRemark, // "备注"
        ColumnCount
    };

    explicit BuyLinesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    const BuyEntryLine& line(int row) const { return m_lines.at(row); }
    const QVector<BuyEntryLine>& lines() const { return m_lines; }

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    /// Quantity decimals (0, 2 or 3).
    void setQuantityDecimals(int decimals);
    int quantityDecimals() const { return m_quantityDecimals; }
    /// The format of the price and cost columns ("0.00", "0.000", …).
    void setPriceFormat(const QString& format);
    QString priceFormat() const { return m_priceFormat; }
    /// The cost rule in force (1 to 4); every line's cost is worked out again.
    void setCostRule(int rule);
    int costRule() const { return m_costRule; }

    int appendLine();
    void removeLine(int row);
    void clear();

    /// Fills a line from a goods item: the item's last purchase price as the price (none: empty), the quantity kept,
    /// the stock and cost as the rule's inputs; widens the price format to the item's price decimals.
    void fillLine(int row, const BuyGoodsItem& item);

    double totalMoney() const; // sswr of the amounts
    double totalQuantity() const;

    /// The lines of a saved purchase, read-only, in line order; false with the error text.
    bool loadSaved(const QSqlDatabase& db, const QString& buyNo, QString* error = nullptr);
    /// The lines as the save takes them.
    QList<BuyLine> draftLines() const;

    static QString columnTitle(int column);
    static int decimalsOf(const QString& format);

signals:
    /// A goods number or product text was typed into a line (not stored; the window looks it up).
    void goodsTextEntered(int row, int column, const QString& text);
    /// Any amount or quantity changed.
    void totalsChanged();

private:
    void changed(int row);
    /// The cost of every line of the item on `row`, from its lines together.
    void recomputeCosts(int goodsLibId);
    QString number(double value, int decimals) const;

    QVector<BuyEntryLine> m_lines;
    bool m_readOnly = false;
    int m_quantityDecimals = 2;
    int m_costRule = 1;
    QString m_priceFormat = QStringLiteral("0.00");
};
