/*
 * Looks up goods items for sale entry and works out what a customer last paid for one. The lookups
 * put a fixed column name into the SQL and bind the typed text, and the single-item ones share one
 * query and one row reader. A failed query is told apart from no match by the error text, or by -1
 * when counting.
 */
#include "shop/logic/SaleGoods.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"

#include <QSqlQuery>
#include <QSqlRecord>

// Any type other than 1 or 2, including an unknown one, falls back to the retail price.
double SaleGoodsItem::priceFor(int priceType) const
{
    switch (priceType) {
    case 1:
        return wholesalePrice;
    case 2:
        return keyCustomerPrice;
    default:
        return retailPrice;
    }
}

namespace SaleGoods {

namespace {

// Column names cannot be bound as values, so only these fixed names reach the SQL text.
QString column(Field field)
{
    switch (field) {
    case Field::GoodsNo:
        return QStringLiteral("GoodsNo");
    case Field::GoodsName:
        return QStringLiteral("GoodsName");
    case Field::Pinyin:
        return QStringLiteral("GOODSPY");
    case Field::Bar:
        return QStringLiteral("GoodsBar");
    }
    return {};
}

// readItem reads by position, so a column added or moved here must be matched there.
const QString kColumns = QStringLiteral(
    "GoodsLibId, GoodsNo, GoodsBar, GoodsName, GoodsUnit, StrDef1, StrDef2, GoodsPoint, BuyNowPrice, IntDef1, "
    "GoodsPrice, RealDef1, DaySale");

SaleGoodsItem readItem(QSqlQuery& q)
{
    SaleGoodsItem item;
    item.goodsLibId = q.value(0).toInt();
    item.goodsNo = q.value(1).toString();
    item.goodsBar = q.value(2).toString();
    item.goodsName = q.value(3).toString();
    item.unit = q.value(4).toString();
    item.size = q.value(5).toString();
    item.saleRemark = q.value(6).toString();
    // A points value that is empty or not a number counts as 0.
    item.points = q.value(7).toDouble();
    // Cost and decimals stay variants, so that a missing value remains distinct from 0.
    item.cost = q.value(8);
    item.priceDecimals = q.value(9);
    item.retailPrice = q.value(10).toDouble();
    item.wholesalePrice = q.value(11).toDouble();
    item.keyCustomerPrice = q.value(12).toDouble();
    return item;
}

// When several items match, the lowest GoodsLibId wins, which keeps the choice stable. `where`
// goes into the SQL as it is, so values belong in `values`.
SaleGoodsItem first(const QSqlDatabase& db, const QString& where, const QVariantList& values, QString* error)
{
    QString failure;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select %1 from S_GoodsLib where %2 order by GoodsLibId limit 1").arg(kColumns, where), values,
        &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return {};
    }
    return q.next() ? readItem(q) : SaleGoodsItem {};
}

} // namespace

int count(const QSqlDatabase& db, Field field, Match match, const QString& text, QString* error)
{
    const QString sql = match == Match::Exact
        ? QStringLiteral("select count(*) from S_GoodsLib where %1 = ?").arg(column(field))
        : QStringLiteral("select count(*) from S_GoodsLib where %1 like ?%2").arg(column(field), Db::likeEscape());
    QString failure;
    const QVariant n
        = Db::scalar(db, sql, {match == Match::Exact ? text : Db::likeContains(text)}, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return -1;
    }
    return n.toInt();
}

SaleGoodsItem findExact(const QSqlDatabase& db, Field field, const QString& text, QString* error)
{
    return first(db, column(field) + QStringLiteral(" = ?"), {text}, error);
}

SaleGoodsItem byId(const QSqlDatabase& db, int goodsLibId, QString* error)
{
    return first(db, QStringLiteral("GoodsLibId = ?"), {goodsLibId}, error);
}

// One character beyond ASCII is enough; an empty text gives false.
bool isNameText(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return true;
    }
    return false;
}

QString lastPrice(const QSqlDatabase& db, int customId, int goodsLibId, QString* error)
{
    QString failure;
    // Newest means the highest SaleNo, then the highest line id within that sale; the sale date is
    // not looked at.
    QSqlQuery q = Db::query(db,
        QStringLiteral("select l.SaleSlaveAmount, l.SaleSlavePrice, l.SaleSlaveMoney from S_SaleSlave l "
                       "join S_SaleMaster m on m.SaleNo = l.SaleNo "
                       "where l.GoodsLibId = ? and m.CustomID = ? order by l.SaleNo desc, l.SaleSlaveID desc limit 1"),
        {goodsLibId, customId}, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return {};
    }
    if (!q.next())
        return {};
    double price = SSWR(q.value(1).toDouble());
    const double quantity = SSWR(q.value(0).toDouble());
    const double money = SSWR(q.value(2).toDouble());
    // The amount paid counts before the listed price: 3 pieces at 10 for 27 give 9. A quantity of
    // 0 or below keeps the stored price, which also avoids dividing by zero.
    if (quantity > 0)
        price = SSWR(money / quantity);
    return QString::number(price);
}

} // namespace SaleGoods
