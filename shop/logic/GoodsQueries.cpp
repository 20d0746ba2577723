/*
 * Builds the goods list's SQL as condition fragments with their values kept apart, and runs the
 * maintenance commands on goods rows. A fragment starts with its own where and is appended to the
 * base query by select, so two finished fragments cannot be joined to each other. Inside one
 * search the tests are chained with and, and values are stored in the order of their question
 * marks. The deletion and the pinyin fill return without committing as soon as a step reports
 * failure.
 */
#include "shop/logic/GoodsQueries.h"

#include "core/logic/Pinyin.h"
#include "platform/logic/Database.h"
#include "shop/logic/GoodsRules.h"

#include <QStringList>

namespace GoodsQueries {

namespace {
// The first test opens with where and later ones with and. Since and binds tighter than or, a test
// containing or must bring its own parentheses. A name plus the in-stock filter gives two tests
// but only one bound value.
void add(Condition& c, const QString& test, const QVariantList& values = {})
{
    c.sql += (c.sql.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) + test;
    c.values += values;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}
} // namespace

QString baseSelect()
{
    return QStringLiteral("select *, (LastPrice * GoodsStock) as stockMoney from S_GoodsLib");
}

QString select(const Condition& condition)
{
    return baseSelect() + condition.sql;
}

// Holds only the columns, without the words order by. Goods sharing a number are ordered by name.
QString sortOrder()
{
    return QStringLiteral("GoodsNo ASC, GoodsName ASC");
}

// Empty boxes add nothing, so a blank search yields an empty condition and the full list. The
// escape clause in the shared like text belongs to the patterns from likeContains; neither should
// be changed without the other.
Condition search(const Search& s)
{
    Condition c;
    const QString like = QStringLiteral(" like ?") + Db::likeEscape();
    if (!s.name.isEmpty())
        add(c, QStringLiteral("GoodsName") + like, {Db::likeContains(s.name)});
    if (!s.goodsNo.isEmpty())
        add(c, QStringLiteral("GoodsNo") + like, {Db::likeContains(s.goodsNo)});
    if (!s.pinyin.isEmpty())
        add(c, QStringLiteral("GOODSPY") + like, {Db::likeContains(s.pinyin)});
    if (!s.size.isEmpty())
        add(c, QStringLiteral("StrDef1") + like, {Db::likeContains(s.size)});
    if (!s.bar.isEmpty())
        add(c, QStringLiteral("GoodsBar = ?"), {s.bar});
    if (s.lowStock)
        add(c, GoodsRules::lowStockSql());
    if (s.inStock)
        add(c, QStringLiteral("GoodsStock > 0"));
    return c;
}

// Ids 4, 7 and 9 become in (?,?,?) with three bound values. No ids returns an empty condition
// rather than an empty in list.
Condition ofTypes(const QList<int>& typeIds)
{
    Condition c;
    if (typeIds.isEmpty())
        return c;
    QStringList marks;
    for (int id : typeIds) {
        marks << QStringLiteral("?");
        c.values << id;
    }
    c.sql = QStringLiteral(" where GoodsTypeId in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    return c;
}

Condition withoutCost()
{
    return {QStringLiteral(" where (BuyNowPrice = 0) or (BuyNowPrice is null)"), {}};
}

Condition byGoodsNo(const QString& goodsNo)
{
    return {QStringLiteral(" where GoodsNo = ?"), {goodsNo}};
}

// Repeats the test of withoutCost, so the count matches the filtered list only while both are
// changed together.
int missingCostCount(const QSqlDatabase& db)
{
    return Db::scalar(db, QStringLiteral("select count(GoodsLibId) from S_GoodsLib where (BuyNowPrice = 0) or "
                                         "(BuyNowPrice is null)"))
        .toInt();
}

DeleteOutcome removeGoods(const QSqlDatabase& db, int goodsLibId, QString* error)
{
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        setError(error, transaction.error());
        return DeleteOutcome::Failed;
    }
    // Sales are tested first, so goods with both sale and purchase lines report HasSales.
    if (Db::scalar(db, QStringLiteral("select exists (select 1 from S_SaleSlave where GoodsLibId = ?)"), {goodsLibId})
            .toInt())
        return DeleteOutcome::HasSales;
    if (Db::scalar(db, QStringLiteral("select exists (select 1 from S_BuySlave where GoodsLibId = ?)"), {goodsLibId})
            .toInt())
        return DeleteOutcome::HasPurchases;
    // The item may be the big or the small side of a pair, hence the id is bound twice.
    if (!Db::exec(db, QStringLiteral("delete from S_GOODSSPLITSETUP where BIGGOODSID = ? or SMALLGOODSID = ?"),
            {goodsLibId, goodsLibId}, error)
        || !Db::exec(db, QStringLiteral("delete from S_GoodsLib where GoodsLibId = ?"), {goodsLibId}, error))
        return DeleteOutcome::Failed;
    if (!transaction.commit()) {
        setError(error, transaction.error());
        return DeleteOutcome::Failed;
    }
    return DeleteOutcome::Deleted;
}

int fillPinyin(const QSqlDatabase& db, QString* error)
{
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        setError(error, transaction.error());
        return -1;
    }
    // The names are collected before the first update, so the select is not still being read while
    // its own rows change.
    QList<QPair<int, QString>> names;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select GoodsLibId, GoodsName from S_GoodsLib where GOODSPY is null or GOODSPY = ''"), {}, error);
    while (q.next())
        names.append({q.value(0).toInt(), q.value(1).toString()});
    for (const auto& [id, name] : names) {
        if (!Db::exec(db, QStringLiteral("update S_GoodsLib set GOODSPY = ? where GoodsLibId = ?"), {transGB2PY(name), id},
                error))
            return -1;
    }
    if (!transaction.commit()) {
        setError(error, transaction.error());
        return -1;
    }
    return int(names.size());
}

// The where part picks rows with at least one null counter; coalesce then leaves the row's other
// counters at their values. A row with stock null and points 5 ends with 0 and 5.
bool fillEmptyCounters(const QSqlDatabase& db, QString* error)
{
    QStringList sets;
    QStringList empty;
    for (const QString& column : GoodsRules::counterColumns()) {
        sets << QStringLiteral("%1 = coalesce(%1, 0)").arg(column);
        empty << column + QStringLiteral(" is null");
    }
    return Db::exec(db,
        QStringLiteral("update S_GoodsLib set %1 where %2").arg(sets.join(QStringLiteral(", ")), empty.join(QStringLiteral(" or "))),
        {}, error);
}

} // namespace GoodsQueries
