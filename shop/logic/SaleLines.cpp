/*
 * Turns what is typed, scanned or picked in the sale grid into consistent line values, and passes
 * the result to saving. A cell edit enters through setData, which picks the rule for its column;
 * the rule parses the text, tests the outcome while the line is still unchanged, and then writes
 * the line. SaleLineMath supplies the rounding, so quantity, price and discount edits lead to the
 * same amount. Goods come in through fillLine, a repeated scan through addOne, and a saved sale
 * through loadSaved. The flag amountTyped tells an amount that was entered or spread from one that
 * was computed.
 */
#include "shop/logic/SaleLines.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "shop/logic/LedgerLimit.h"

#include <QSqlQuery>

#include <cmath>

namespace SaleLineMath {

double readNumber(const QString& text, bool* ok)
{
    bool parsed = false;
    const double value = text.trimmed().toDouble(&parsed);
    if (ok)
        *ok = parsed && std::isfinite(value);
    return parsed && std::isfinite(value) ? SaleSave::fourDecimals(value) : 0.0;
}

// A null discount and a discount of 0 are different things: null gives factor 1, while 0 makes the
// line free.
double factor(const QVariant& discount)
{
    return discount.isNull() ? 1.0 : discount.toDouble();
}

// The product is cut to four decimals first so that binary noise does not decide the cent. Price
// 9.99, quantity 3 and discount 0.85 give 25.4745 and then 25.47.
double amount(double price, double quantity, const QVariant& discount)
{
    return SSWR(SaleSave::fourDecimals(price * quantity * factor(discount)));
}

double points(double pointsPerUnit, double quantity)
{
    return SSWR(pointsPerUnit * quantity);
}

} // namespace SaleLineMath

namespace {
// Indexed by the Column enum, so the order here must follow the enum and a new column needs its
// title at the same position.
const char* const kTitles[SaleLinesModel::ColumnCount] = {
    "序号", "货号", "产品名称", "规格型号", "单位", "销售数量", "单价", "折扣", "销售金额", "积分", "备注", "上次单价"};
} // namespace

SaleLinesModel::SaleLinesModel(QObject* parent)
    : EntryLines(ColumnCount, ColQuantity, parent)
{ }

QString SaleLinesModel::columnTitle(int column)
{
    return column >= 0 && column < ColumnCount ? QString::fromUtf8(kTitles[column]) : QString();
}

// The display role gives formatted text and the edit role the stored value, so opening an editor
// does not lose decimals that the cell hides.
QVariant SaleLinesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const SaleEntryLine& l = m_lines.at(index.row());
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case ColQuantity:
        case ColPrice:
        case ColDiscount:
        case ColMoney:
        case ColPoints:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const bool display = role == Qt::DisplayRole;
    // The shared columns are answered first; the switch below deals with what sharedCell leaves
    // open.
    if (const std::optional<QVariant> cell = sharedCell(l, index.row(), index.column(), display))
        return *cell;
    switch (index.column()) {
    case ColQuantity:
        // A line without goods stays blank instead of showing 0. A quantity typed away is blank
        // too, although it is stored and calculated as 0.
        if ((!l.hasGoods() && l.quantity == 0) || l.quantityEmpty)
            return {};
        return display ? QVariant(number(l.quantity, m_quantityDecimals)) : QVariant(l.quantity);
    case ColPrice:
        if (l.price.isNull())
            return {};
        return display ? QVariant(number(l.price.toDouble(), decimalsOf(m_priceFormat))) : l.price;
    case ColDiscount:
        if (l.discount.isNull())
            return {};
        return display ? QVariant(number(l.discount.toDouble(), 2)) : l.discount;
    case ColMoney:
        // With goods on the line an amount of 0 is shown as 0.00; without goods only a nonzero
        // amount appears.
        if (!l.hasGoods() && l.money == 0)
            return {};
        return display ? QVariant(number(l.money, 2)) : QVariant(l.money);
    case ColPoints:
        if (!l.hasGoods() && l.points == 0)
            return {};
        return display ? QVariant(number(l.points, 2)) : QVariant(l.points);
    case ColRemark:
        return l.remark;
    case ColLastPrice:
        return l.lastPrice;
    default:
        return {};
    }
}

// Size, unit, points and last price follow from the goods and the other fields, so they cannot be
// edited. A read-only model offers no editing in any column.
Qt::ItemFlags SaleLinesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_readOnly)
        return f;
    switch (index.column()) {
    case ColGoodsNo:
    case ColName:
    case ColQuantity:
    case ColPrice:
    case ColDiscount:
    case ColMoney:
    case ColRemark:
        return f | Qt::ItemIsEditable;
    default:
        return f;
    }
}

bool SaleLinesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || m_readOnly || index.row() >= m_lines.size())
        return false;
    const int row = index.row();
    const QString text = value.toString();
    switch (index.column()) {
    case ColGoodsNo:
    case ColName: {
        const SaleEntryLine& l = m_lines.at(row);
        // The typed text is handed on together with the text the line holds now. The result is
        // false because nothing has been stored in the cell at this point.
        goodsTyped(row, index.column(), text, index.column() == ColGoodsNo ? l.goodsNo : l.goodsName);
        return false;
    }
    case ColQuantity:
        return typeQuantity(row, text);
    case ColPrice:
        return typePrice(row, text);
    case ColDiscount:
        return typeDiscount(row, text);
    case ColMoney:
        return typeAmount(row, text);
    case ColRemark:
        // A remark has no effect on amounts, so it needs neither a limit check nor a
        // recomputation.
        m_lines[row].remark = text;
        changed(row);
        return true;
    default:
        return false;
    }
}

// Drops a typed amount in favour of the computed one. A null price counts as 0 here. It returns
// true so that the callers can pass the result straight on as an accepted edit.
bool SaleLinesModel::recomputeAmount(int row)
{
    SaleEntryLine& l = m_lines[row];
    l.money = SaleLineMath::amount(l.price.toDouble(), l.quantity, l.discount);
    l.amountTyped = false;
    changed(row);
    return true;
}

// The money and points passed in are those the line would have after the edit, not those it has
// now, and totalWith puts that amount in place of the row's present one. The caller must therefore
// call this before it writes to the line.
bool SaleLinesModel::refuseBeyondLimit(
    int row, int column, const QString& typed, double value, double money, double points)
{
    QStringList refusals = limitRefusals(column, value, QStringLiteral("这一行的销售金额"), money,
        QStringLiteral("这张销售单的总金额"), totalWith(row, money));
    // Goes in as the third entry, so limitRefusals has to return at least two.
    refusals.insert(2, LedgerLimit::resultRefusal(QStringLiteral("这一行的积分"), points));
    return refuse(row, column, typed, refusals);
}

// Amount and points both depend on the quantity, so both are worked out and tested before anything
// is stored. With price 10 and discount 0.9, typing 3 tests and then stores 27.
bool SaleLinesModel::typeQuantity(int row, const QString& text)
{
    SaleEntryLine& l = m_lines[row];
    const double quantity = SaleLineMath::readNumber(text);
    const double points = SaleLineMath::points(l.pointsPerUnit, quantity);
    if (refuseBeyondLimit(row, ColQuantity, text, quantity,
            SaleLineMath::amount(l.price.toDouble(), quantity, l.discount), points))
        return false;
    l.quantity = quantity;
    // Remembers that the cell was cleared, which a quantity of 0 alone could not tell.
    l.quantityEmpty = text.trimmed().isEmpty();
    l.points = points;
    return recomputeAmount(row);
}

// Points depend on the quantity and not on the price, so the line's present points go into the
// check. Clearing the cell stores null, which is shown as blank and calculated as 0.
bool SaleLinesModel::typePrice(int row, const QString& text)
{
    SaleEntryLine& l = m_lines[row];
    const double price = SaleLineMath::readNumber(text);
    if (refuseBeyondLimit(
            row, ColPrice, text, price, SaleLineMath::amount(price, l.quantity, l.discount), l.points))
        return false;
    l.price = text.trimmed().isEmpty() ? QVariant() : QVariant(price);
    return recomputeAmount(row);
}

// Empty text removes the discount. Other text must be a number from 0 to 1, both included, tested
// after rounding to four decimals: 1.00004 becomes 1 and is accepted.
bool SaleLinesModel::typeDiscount(int row, const QString& text)
{
    SaleEntryLine& l = m_lines[row];
    QVariant discount;
    if (!text.trimmed().isEmpty()) {
        bool ok = false;
        const double d = SaleLineMath::readNumber(text, &ok);
        if (!ok || d < 0 || d > 1) {
            emit entryRefused(row, ColDiscount, QStringLiteral("折扣必须是0和1之间的小数！"), text);
            return false;
        }
        discount = d;
    }
    l.discount = discount;
    return recomputeAmount(row);
}

bool SaleLinesModel::typeAmount(int row, const QString& text)
{
    SaleEntryLine& l = m_lines[row];
    bool ok = false;
    // Money is kept in cents from the start: fractions of a cent on the lines would make the sale's total differ
    // from the sum of the amounts shown.
    SaleLineMath::readNumber(text, &ok);
    // Empty or unreadable text leaves the line as it was.
    if (!ok)
        return false;
    // Rounded from the text itself and not from readNumber's result, since rounding twice can
    // shift a cent: 0.12496 would first become 0.1250 and then 0.13 instead of 0.12.
    const double typed = SSWR(text.trimmed().toDouble());
    if (refuseBeyondLimit(row, ColMoney, text, typed, typed, l.points))
        return false;
    // With price 20 and quantity 3, typing 54 gives discount 0.9, while 66 gives 1.1 and is
    // refused. For a negative quantity the amount must be negative too. If price or quantity is 0,
    // only an amount of 0 passes; the -1 stands for "no valid discount".
    const double full = l.price.toDouble() * l.quantity;
    // An amount is a discount of price × quantity: one outside 0 … 1 would contradict the line's own fields.
    const double d = full != 0 ? SaleSave::fourDecimals(typed / full) : (typed == 0 ? 1.0 : -1.0);
    if (d < 0 || d > 1) {
        emit entryRefused(row, ColMoney,
            QStringLiteral("根据您输入的金额计算的折扣已超出范围。\r\n\r\n折扣必须是0和1之间的小数。"), text);
        return false;
    }
    // The full price is stored as no discount, so the discount cell stays blank.
    l.discount = d == 1 ? QVariant() : QVariant(d);
    // The typed amount is kept instead of being recomputed from the rounded discount. Price 1000,
    // quantity 3 and amount 2000 give discount 0.6667, which would come back as 2000.10.
    l.money = typed;
    l.amountTyped = true;
    changed(row);
    return true;
}

// The stored prices do not change, only their display, so repainting the price column is enough.
// Without lines there is no valid index range to report.
void SaleLinesModel::setPriceFormat(const QString& format)
{
    m_priceFormat = format;
    if (!m_lines.isEmpty())
        emit dataChanged(index(0, ColPrice), index(rowCount() - 1, ColPrice));
}

void SaleLinesModel::removeLine(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    removeAt(row);
    emit totalsChanged();
}

// Overwrites what the line held before, including a typed discount, amount and remark. Since the
// quantity is 1, the points per unit are also the line's points.
void SaleLinesModel::fillLine(int row, const SaleGoodsItem& item, int priceType, const QString& lastPrice)
{
    if (row < 0 || row >= m_lines.size())
        return;
    // The price column only ever widens to the decimals of the goods on the sale.
    if (const QString format = widenedPriceFormat(item.priceDecimals); format != m_priceFormat)
        setPriceFormat(format);
    SaleEntryLine& l = m_lines[row];
    const double price = item.priceFor(priceType);
    l.goodsLibId = item.goodsLibId;
    l.goodsNo = item.goodsNo;
    l.goodsBar = item.goodsBar;
    l.goodsName = item.goodsName;
    l.unit = item.unit;
    l.size = item.size;
    l.pointsPerUnit = item.points;
    l.points = item.points;
    l.price = price;
    l.quantity = 1;
    l.quantityEmpty = false;
    l.money = SSWR(price);
    l.discount = {};
    l.remark = item.saleRemark;
    l.cost = item.cost;
    l.lastPrice = lastPrice;
    l.amountTyped = false;
    changed(row);
}

// A discount on the line stays in force and a typed amount is replaced: at price 12.5 and discount
// 0.8, going from 1 to 2 changes the amount from 10 to 20.
void SaleLinesModel::addOne(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    SaleEntryLine& l = m_lines[row];
    l.quantity = SaleSave::fourDecimals(l.quantity + 1);
    l.quantityEmpty = false;
    l.money = SaleLineMath::amount(l.price.toDouble(), l.quantity, l.discount);
    l.points = SaleLineMath::points(l.pointsPerUnit, l.quantity);
    l.amountTyped = false;
    changed(row);
}

// Lines that take goods back have a negative quantity and are passed over, so a match is a line
// where adding one means selling one more.
int SaleLinesModel::lineOfGoods(int goodsLibId) const
{
    for (int row = 0; row < m_lines.size(); ++row) {
        if (m_lines.at(row).goodsLibId == goodsLibId && m_lines.at(row).quantity > 0)
            return row;
    }
    return -1;
}

// An old total of 0 has no ratio to spread and leaves the lines alone. The views get one change
// signal for the whole grid after the loop instead of one per line.
void SaleLinesModel::applyBatchDiscount(double oldTotal, double newTotal)
{
    if (oldTotal == 0)
        return;
    for (int row = 0; row < m_lines.size(); ++row) {
        SaleEntryLine& l = m_lines[row];
        l.money = SaleSave::fourDecimals(l.money * newTotal / oldTotal);
        // The new discount is measured against price × quantity, so it absorbs an earlier one:
        // price 100 at 0.8 is 80, and going from total 200 to 180 makes it 72 with discount 0.72.
        // Where price × quantity is 0 the old discount stays, which avoids a division by zero.
        const double full = l.price.toDouble() * l.quantity;
        if (full != 0)
            l.discount = SaleSave::fourDecimals(l.money / full);
        l.amountTyped = true;
    }
    if (!m_lines.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    emit totalsChanged();
}

// Rounded once, after summing, so the rounding of single lines does not add up.
double SaleLinesModel::totalPoints() const
{
    double sum = 0;
    for (const SaleEntryLine& l : m_lines)
        sum += l.points;
    return SSWR(sum);
}

double SaleLinesModel::totalQuantity() const
{
    double sum = 0;
    for (const SaleEntryLine& l : m_lines)
        sum += l.quantity;
    return sum;
}

// The lines are collected apart and shown only after the query succeeded, so a failed query leaves
// the grid's present lines in place. The value positions below must match the order of the select
// list.
bool SaleLinesModel::loadSaved(const QSqlDatabase& db, const QString& saleNo, QString* error)
{
    QString failure;
    QSqlQuery q = Db::query(db,
        QStringLiteral(
            "select l.SaleSlaveID, l.GoodsLibId, g.GoodsNo, g.GoodsBar, g.GoodsName, g.StrDef1, g.GoodsUnit, "
            "g.GoodsPoint, l.SaleSlaveAmount, l.SaleSlavePrice, l.SaleSlaveDisCount, l.SaleSlaveMoney, "
            "l.SaleSlavePoint, l.SaleSlaveRemark, l.srefDef1 "
            "from S_SaleSlave l join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId "
            "where l.SaleNo = ? order by l.SaleSlaveID"),
        {saleNo}, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return false;
    }
    QVector<SaleEntryLine> lines;
    while (q.next()) {
        SaleEntryLine l;
        l.saleSlaveId = q.value(0).toInt();
        l.goodsLibId = q.value(1).toInt();
        l.goodsNo = q.value(2).toString();
        l.goodsBar = q.value(3).toString();
        l.goodsName = q.value(4).toString();
        l.size = q.value(5).toString();
        l.unit = q.value(6).toString();
        l.pointsPerUnit = q.value(7).toDouble();
        l.quantity = q.value(8).toDouble();
        // A stored null price becomes 0, because null on an entry line means that no price was
        // entered.
        l.price = q.value(9).isNull() ? QVariant(0.0) : q.value(9);
        l.discount = q.value(10);
        l.money = q.value(11).toDouble();
        // Points and amount are taken as saved, not recomputed, while the points per unit come
        // from the goods item as it is now.
        l.points = q.value(12).toDouble();
        l.remark = q.value(13).toString();
        l.cost = q.value(14);
        lines.append(l);
    }
    showSaved(lines);
    return true;
}

// A null price becomes 0 here, but the discount stays a variant, so "no discount" reaches the
// database as null.
QList<SaleLine> SaleLinesModel::draftLines() const
{
    QList<SaleLine> lines;
    for (const int row : filledRows()) {
        const SaleEntryLine& l = m_lines.at(row);
        SaleLine line;
        line.goodsLibId = l.goodsLibId;
        line.price = l.price.toDouble();
        line.quantity = l.quantity;
        line.discount = l.discount;
        line.money = l.money;
        line.points = l.points;
        line.remark = l.remark;
        line.size = l.size;
        line.cost = l.cost;
        lines << line;
    }
    return lines;
}
