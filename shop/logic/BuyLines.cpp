/*
 * Holds the grid of a purchase while it is entered: typed text becomes rounded values, line
 * amounts and cost prices. A quantity or price edit goes through setData, which rounds, checks the
 * limits, stores, works out the amount and then has recomputeCosts renew the cost on every line of
 * the same item. fillLine takes the same last steps after goods are chosen, and removeLine and
 * setCostRule also end in recomputeCosts. Lines share their item only through goodsLibId, so a
 * change that adds, drops or swaps an item must recompute by that id. draftLines hands the filled
 * rows to the save, and loadSaved shows stored ones.
 */
#include "shop/logic/BuyLines.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "shop/logic/BuyCost.h"
#include "shop/logic/LedgerLimit.h"

#include <QSqlQuery>

#include <cmath>

namespace BuyGoods {

// A goods item that is gone comes back as the default BuyGoodsItem, whose goodsLibId of -1 makes
// isValid() false.
BuyGoodsItem byId(const QSqlDatabase& db, int goodsLibId, QString* error)
{
    BuyGoodsItem item;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select GoodsLibId, GoodsNo, GoodsBar, GoodsName, GoodsUnit, StrDef1, IntDef1, LastPrice, "
                       "BuyNowPrice, GoodsStock from S_GoodsLib where GoodsLibId = ?"),
        {goodsLibId}, error);
    if (!q.next())
        return item;
    // Values are read by position, so this order must follow the select list. Decimals, last price
    // and cost stay QVariants to keep null apart from 0; a null stock becomes 0.
    item.goodsLibId = q.value(0).toInt();
    item.goodsNo = q.value(1).toString();
    item.goodsBar = q.value(2).toString();
    item.goodsName = q.value(3).toString();
    item.unit = q.value(4).toString();
    item.size = q.value(5).toString();
    item.priceDecimals = q.value(6);
    item.lastPrice = q.value(7);
    item.cost = q.value(8);
    item.stock = q.value(9).toDouble();
    return item;
}

} // namespace BuyGoods

namespace {
// Indexed by Column, so the order must follow the enum. A title missing at the end would still
// compile and leave a null pointer there.
const char* const kTitles[BuyLinesModel::ColumnCount]
    = {"序号", "货号", "产品名称", "规格型号", "单位", "入库数量", "进货单价", "成本单价", "入库金额", "备注"};

// A typed number, or nothing for an empty or unreadable text.
std::optional<double> typed(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}
} // namespace

BuyLinesModel::BuyLinesModel(QObject* parent)
    : EntryLines(ColumnCount, ColQuantity, parent)
{ }

QString BuyLinesModel::columnTitle(int column)
{
    return column >= 0 && column < ColumnCount ? QString::fromUtf8(kTitles[column]) : QString();
}

QVariant BuyLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const BuyEntryLine& l = m_lines.at(index.row());
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case ColQuantity:
        case ColPrice:
        case ColCost:
        case ColMoney:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    // The tip tells why a cost cell is open or locked. Under Manual, and on read-only lines, there
    // is nothing to explain.
    if (role == Qt::ToolTipRole && index.column() == ColCost && !m_readOnly && m_costRule != BuyCost::Manual) {
        if (costEditable(l))
            return QStringLiteral("按“%1”算不出该商品的成本单价，请在此填写。").arg(BuyCost::ruleName(m_costRule));
        return QStringLiteral("成本单价按“%1”计算；要自己填写，请选择“手工输入”。").arg(BuyCost::ruleName(m_costRule));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const bool display = role == Qt::DisplayRole;
    const int priceDecimals = decimalsOf(m_priceFormat);
    // Display gets formatted text, editing the stored value itself; a null gives an empty cell in
    // both roles.
    const auto shown = [&](const QVariant& v, int decimals) -> QVariant {
        if (v.isNull())
            return {};
        return display ? QVariant(number(v.toDouble(), decimals)) : v;
    };
    if (const std::optional<QVariant> cell = sharedCell(l, index.row(), index.column(), display))
        return *cell;
    switch (index.column()) {
    case ColQuantity:
        return shown(l.quantity, m_quantityDecimals);
    case ColPrice:
        // The wider of the two wins, so no stored digit is hidden: with a format of 2 decimals and
        // goods of 4, this cell shows 4.
        return shown(l.price, std::max(priceDecimals, l.priceDecimals));
    case ColCost:
        return shown(l.cost, std::max(priceDecimals, l.priceDecimals));
    case ColMoney:
        // A row without goods and amount stays empty instead of showing a zero.
        if (!l.hasGoods() && l.money == 0)
            return {};
        return display ? QVariant(number(l.money, 2)) : QVariant(l.money);
    case ColRemark:
        return l.remark;
    default:
        return {};
    }
}

Qt::ItemFlags BuyLinesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_readOnly || index.row() >= m_lines.size())
        return f;
    const BuyEntryLine& l = m_lines.at(index.row());
    switch (index.column()) {
    case ColGoodsNo:
    case ColName:
    case ColQuantity:
    case ColPrice:
    case ColRemark:
        return f | Qt::ItemIsEditable;
    case ColCost:
        return costEditable(l) ? f | Qt::ItemIsEditable : f;
    default:
        return f;
    }
}

// Testing costTyped as well keeps a typed cost open for correction. Once typed, the cost is no
// longer null, and the null test alone would lock the cell after the first entry.
bool BuyLinesModel::costEditable(const BuyEntryLine& l) const
{
    // The other rules work the cost out themselves, at the save too: a cost is typed only where they give none.
    return m_costRule == BuyCost::Manual || (l.hasGoods() && (l.cost.isNull() || l.costTyped));
}

bool BuyLinesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || m_readOnly || index.row() >= m_lines.size())
        return false;
    const int row = index.row();
    const QString text = value.toString();
    BuyEntryLine& l = m_lines[row];
    switch (index.column()) {
    case ColGoodsNo:
    case ColName:
        // The typed text is passed on beside the cell's present text, and false is returned
        // because this branch stores nothing itself.
        goodsTyped(row, index.column(), text, index.column() == ColGoodsNo ? l.goodsNo : l.goodsName);
        return false;
    case ColQuantity: {
        // Rounded once, here: the line, the stock and a later delete all use this value.
        const double q = BuyCost::roundTo(typed(text).value_or(0), m_quantityDecimals);
        // Checked before anything is stored, so a refusal leaves quantity, amount and costs as
        // they were. With a price of 2.5, a typed 4 is tested as the quantity 4 and the amount 10.
        if (refuseBeyondLimit(row, ColQuantity, text, q, SSWR(l.price.toDouble() * q)))
            return false;
        // An emptied cell stores null, not 0: recomputeCosts leaves a line with a null quantity
        // out of the rule, while a typed 0 takes part.
        l.quantity = text.trimmed().isEmpty() ? QVariant() : QVariant(q);
        break;
    }
    case ColPrice: {
        // Rounded to the decimals of the line's goods, not of the column: 1.256 becomes 1.26 for
        // goods with 2 decimals.
        const double p = BuyCost::roundTo(typed(text).value_or(0), l.priceDecimals);
        if (refuseBeyondLimit(row, ColPrice, text, p, SSWR(p * l.quantity.toDouble())))
            return false;
        l.price = text.trimmed().isEmpty() ? QVariant() : QVariant(p);
        break;
    }
    case ColCost: {
        if (!costEditable(l))
            return false;
        const std::optional<double> c = typed(text);
        if (c && refuse(row, ColCost, text, {LedgerLimit::refusal(title(ColCost), *c)}))
            return false;
        l.cost = text.trimmed().isEmpty() || !c ? QVariant() : QVariant(BuyCost::roundTo(*c, l.priceDecimals));
        // The flag follows the stored value, so emptying the cell also ends its protection in
        // recomputeCosts.
        l.costTyped = !l.cost.isNull();
        // A typed cost changes neither the amount nor the cost of other lines, because
        // recomputeCosts passes its lines to the rule without typed costs. Both steps at the end
        // are therefore skipped.
        changed(row);
        return true;
    }
    case ColRemark:
        l.remark = text;
        changed(row);
        return true;
    default:
        return false;
    }
    // Reached after a quantity or price edit only. A null counts as 0 here, so emptying either one
    // brings the amount back to 0.
    l.money = SSWR(l.price.toDouble() * l.quantity.toDouble());
    recomputeCosts(l.goodsLibId);
    changed(row);
    return true;
}

bool BuyLinesModel::refuseBeyondLimit(int row, int column, const QString& typed, double value, double money)
{
    return refuse(row, column, typed,
        limitRefusals(column, value, QStringLiteral("这一行的入库金额"), money, QStringLiteral("这张入库单的总金额"),
            totalWith(row, money)));
}

// Gathers the rows of the item, gives their prices and quantities to the rule in one call and
// writes the one result to all of them. If the item stands in rows 0 and 3 and row 3 has no price
// yet, only row 0 feeds the rule, but both rows show its cost.
void BuyLinesModel::recomputeCosts(int goodsLibId)
{
    // Lines without goods carry -1 and have no item to work on; under Manual the costs belong to
    // the user.
    if (goodsLibId <= 0 || m_costRule == BuyCost::Manual)
        return;
    QList<int> rows;
    QList<BuyCost::Line> lines;
    for (int r = 0; r < m_lines.size(); ++r) {
        const BuyEntryLine& l = m_lines.at(r);
        if (l.goodsLibId != goodsLibId)
            continue;
        rows << r;
        // A line whose quantity or price is not there yet takes part once it has both.
        if (!l.quantity.isNull() && !l.price.isNull())
            lines << BuyCost::Line {l.price.toDouble(), l.quantity.toDouble(), {}};
    }
    if (rows.isEmpty())
        return;
    // The stock, cost and decimals kept by the item's first row stand for all its rows, even if a
    // later row recorded others.
    const BuyEntryLine& first = m_lines.at(rows.first());
    const std::optional<double> cost = lines.isEmpty()
        ? std::nullopt
        : BuyCost::cost(m_costRule, first.stockAtChoice, first.costAtChoice, lines, first.priceDecimals);
    for (const int r : std::as_const(rows)) {
        BuyEntryLine& l = m_lines[r];
        // A cost from the rule replaces a typed one too. Without one, typed costs stay and the
        // rest are emptied, which opens those cells for typing.
        if (cost || !l.costTyped) {
            l.cost = cost ? QVariant(*cost) : QVariant();
            l.costTyped = false;
        }
        emit dataChanged(index(r, ColCost), index(r, ColCost));
    }
}

void BuyLinesModel::setPriceFormat(const QString& format)
{
    m_priceFormat = format;
    if (!m_lines.isEmpty())
        emit dataChanged(index(0, ColPrice), index(rowCount() - 1, ColCost));
}

void BuyLinesModel::setCostRule(int rule)
{
    // A rule outside the known range falls back to WeightedAverage.
    m_costRule = rule >= BuyCost::WeightedAverage && rule <= BuyCost::Manual ? rule : BuyCost::WeightedAverage;
    // Each item is listed once, so one on five lines is worked out once.
    QList<int> items;
    for (const BuyEntryLine& l : std::as_const(m_lines)) {
        if (l.hasGoods() && !items.contains(l.goodsLibId))
            items << l.goodsLibId;
    }
    beginResetModel(); // the cost column's editability changed
    endResetModel();
    // Under Manual these calls return at once, so the costs worked out by the former rule stay as
    // the starting values.
    for (const int id : std::as_const(items))
        recomputeCosts(id);
}

void BuyLinesModel::removeLine(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    // Read before the removal, after which this row index no longer means the same line. The
    // item's remaining lines then get a cost without it.
    const int goods = m_lines.at(row).goodsLibId;
    removeAt(row);
    recomputeCosts(goods);
    emit totalsChanged();
}

void BuyLinesModel::fillLine(int row, const BuyGoodsItem& item)
{
    if (row < 0 || row >= m_lines.size())
        return;
    // The price and cost columns only ever widen to the decimals of the goods on the purchase.
    if (const QString format = widenedPriceFormat(item.priceDecimals); format != m_priceFormat)
        setPriceFormat(format);
    // Kept before the line is overwritten, because the former item's other lines must be worked
    // out again without this row.
    const int previous = m_lines.at(row).goodsLibId;
    BuyEntryLine& l = m_lines[row];
    l.goodsLibId = item.goodsLibId;
    l.goodsNo = item.goodsNo;
    l.goodsBar = item.goodsBar;
    l.goodsName = item.goodsName;
    l.unit = item.unit;
    l.size = item.size;
    l.priceDecimals = BuyCost::priceDecimals(item.priceDecimals);
    l.stockAtChoice = item.stock;
    l.costAtChoice = item.cost;
    // Needs the line's priceDecimals set just above: a last price of 3.456 becomes 3.46 at 2
    // decimals. A null last price leaves the cell empty.
    l.price
        = item.lastPrice.isNull() ? QVariant() : QVariant(BuyCost::roundTo(item.lastPrice.toDouble(), l.priceDecimals));
    // Cost and flag must go before recomputeCosts runs. It keeps typed costs where the rule gives
    // none, so the former item's cost would otherwise pass to the new one.
    l.cost = {};
    l.costTyped = false;
    l.money = SSWR(l.price.toDouble() * l.quantity.toDouble());
    if (previous > 0 && previous != item.goodsLibId)
        recomputeCosts(previous);
    recomputeCosts(item.goodsLibId);
    changed(row);
}

double BuyLinesModel::totalQuantity() const
{
    double sum = 0;
    for (const BuyEntryLine& l : m_lines)
        sum += l.quantity.toDouble();
    return sum;
}

// Rows are collected in a local list and shown at the end, so a failed query leaves the grid
// untouched. The left join keeps lines whose goods were deleted, with empty number and name.
bool BuyLinesModel::loadSaved(const QSqlDatabase& db, const QString& buyNo, QString* error)
{
    QString failure;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select l.BuySlaveID, l.GoodsLibId, g.GoodsNo, g.GoodsBar, g.GoodsName, g.StrDef1, "
                       "g.GoodsUnit, g.IntDef1, l.BuySlaveAmount, l.BuySlavePrice, l.BuySlaveMoney, "
                       "l.BuySlaveRemark, coalesce(l.CostAfter, g.BuyNowPrice) "
                       "from S_BuySlave l left join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId "
                       "where l.BuyNo = ? order by l.BuySlaveID"),
        {buyNo}, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    QVector<BuyEntryLine> lines;
    while (q.next()) {
        BuyEntryLine l;
        l.buySlaveId = q.value(0).toInt();
        l.goodsLibId = q.value(1).toInt();
        l.goodsNo = q.value(2).toString();
        l.goodsBar = q.value(3).toString();
        l.goodsName = q.value(4).toString();
        l.size = q.value(5).toString();
        l.unit = q.value(6).toString();
        l.priceDecimals = BuyCost::priceDecimals(q.value(7));
        // Null means "not typed yet" in this grid, so a stored null quantity or price is shown as
        // 0.
        l.quantity = q.value(8).isNull() ? QVariant(0.0) : q.value(8);
        l.price = q.value(9).isNull() ? QVariant(0.0) : q.value(9);
        l.money = q.value(10).toDouble();
        l.remark = q.value(11).toString();
        // The cost recorded with the line, or the goods' present cost where none was recorded.
        l.cost = q.value(12);
        lines.append(l);
    }
    showSaved(lines);
    return true;
}

QList<BuyLine> BuyLinesModel::draftLines() const
{
    QList<BuyLine> out;
    for (const int row : filledRows()) {
        const BuyEntryLine& l = m_lines.at(row);
        BuyLine line;
        line.goodsLibId = l.goodsLibId;
        line.price = l.price.toDouble();
        line.quantity = l.quantity.toDouble();
        line.money = l.money;
        line.remark = l.remark;
        // Passed on as a QVariant, so that the save can tell a missing cost from 0.
        line.cost = l.cost;
        line.costTyped = l.costTyped;
        out << line;
    }
    return out;
}
