/*
 * Manages pairs of a big item and the small item it breaks into, and moves stock from one to the
 * other. A pair is checked and then added; later it is read back, the typed quantity is turned
 * into a plan, and split applies that plan. Checking and writing are separate calls, and addPair
 * and split do not repeat the checks. A split changes two stocks and adds a log row in one
 * transaction, so they take effect together.
 */
#include "shop/logic/GoodsSplit.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <cmath>

namespace GoodsSplit {

namespace {
// In binary, 1.005 * 100 comes out just below 100.5 and would round down to 1.00. The tiny factor
// lifts it over the half, giving 101 and so 1.01.
double roundTo(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // Half away from zero, on the decimal the user typed rather than its binary neighbour.
    return std::round(v * scale * (1 + 1e-12)) / scale;
}
} // namespace

// The goods table is joined twice, b as the big item and c as the small one. A pair appears only
// when both goods rows exist.
QString listSelect()
{
    // The pair's columns in the order the list shows them: each item's number, name, size, unit and stock, then the
    // number of small units.
    return QStringLiteral(
        "select a.GOODSSPLITSETUPID, a.BIGGOODSID, a.SMALLGOODSID, b.GoodsNo as BIGNO, b.GoodsName as BIGGOODSNAME, "
        "b.StrDef1 as BIGSIZE, b.GoodsUnit as BIGUNIT, b.GoodsStock as BIGSTOCK, c.GoodsNo as SMALLNO, "
        "c.GoodsName as SMALLGOODSNAME, c.StrDef1 as SMALLSIZE, c.GoodsUnit as SMALLUNIT, c.GoodsStock as SMALLSTOCK, "
        "a.SPLITNUM "
        "from S_GOODSSPLITSETUP as a, S_GoodsLib as b, S_GoodsLib as c "
        "where a.BIGGOODSID = b.GoodsLibId and a.SMALLGOODSID = c.GoodsLibId");
}

// Negative ids stand for an item not chosen, and they are tested before equality so that two
// unchosen items are not reported as the same one.
PairFault checkPair(int bigId, int smallId, double units)
{
    if (bigId < 0)
        return PairFault::NoBig;
    if (smallId < 0)
        return PairFault::NoSmall;
    if (bigId == smallId)
        return PairFault::Same;
    // Rounding comes first, so 0.004 is refused as 0 while 0.005 passes as 0.01. The negated
    // comparison also refuses NaN, for which every ordering test is false.
    if (!(roundTo(units, 2) > 0))
        return PairFault::NotPositive;
    return PairFault::None;
}

QString pairFaultText(PairFault fault)
{
    switch (fault) {
    case PairFault::NoBig:
        return QStringLiteral("请选择大件商品！");
    case PairFault::NoSmall:
        return QStringLiteral("请选择小件商品！");
    case PairFault::Same:
        return QStringLiteral("大件商品和小件商品不能是同一件商品！");
    case PairFault::NotPositive:
        return QStringLiteral("每一大件商品可拆分成的小件商品的数量必须是大于0的数值！");
    case PairFault::None:
        break;
    }
    return {};
}

// Rounds to the same two decimals as checkPair, so the stored number is the one that was checked.
bool addPair(const QSqlDatabase& db, int bigId, int smallId, double units, QString* error)
{
    return Db::exec(db, QStringLiteral("insert into S_GOODSSPLITSETUP (BIGGOODSID, SMALLGOODSID, SPLITNUM) values (?, ?, ?)"),
        {bigId, smallId, roundTo(units, 2)}, error);
}

bool removePair(const QSqlDatabase& db, int pairId, QString* error)
{
    return Db::exec(db, QStringLiteral("delete from S_GOODSSPLITSETUP where GOODSSPLITSETUPID = ?"), {pairId}, error);
}

PlanFault plan(const QString& typed, double units, int decimals, Plan* out)
{
    bool ok = false;
    const double q = typed.trimmed().toDouble(&ok);
    // Texts such as inf and nan convert successfully, so the finite test is needed as well. A
    // comma as decimal sign fails the conversion.
    if (!ok || !std::isfinite(q))
        return PlanFault::NotNumber;
    const double rounded = roundTo(q, decimals);
    if (!(rounded > 0))
        return PlanFault::NotPositive;
    // The small quantity is derived from the rounded number, not the typed one. Typed 1.255 with
    // two decimals and 12 units gives 1.26 big and 15.12 small. The output is left untouched on a
    // fault.
    if (out)
        *out = {rounded, rounded * units};
    return PlanFault::None;
}

QString planFaultText(PlanFault fault, const QString& typed)
{
    switch (fault) {
    case PlanFault::NotNumber:
        return QStringLiteral("数量必须是数值：") + typed;
    case PlanFault::NotPositive:
        return QStringLiteral("数量必须大于0");
    case PlanFault::None:
        break;
    }
    return {};
}

// When no row has this id, the caller receives a default-constructed Pair.
Pair readPair(const QSqlDatabase& db, int pairId)
{
    Pair pair;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select GOODSSPLITSETUPID, BIGGOODSID, SMALLGOODSID, SPLITNUM from S_GOODSSPLITSETUP "
                       "where GOODSSPLITSETUPID = ?"),
        {pairId});
    if (q.next())
        pair = {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toDouble()};
    return pair;
}

bool split(const QSqlDatabase& db, const Pair& pair, const Plan& plan, const QString& user, const QDateTime& when,
    QString* error)
{
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    // The subtraction is done in SQL on the stock currently on file, so a figure read earlier
    // cannot overwrite a sale made since. Splitting 2 at 12 units takes 2 here and adds 24 below.
    QSqlQuery lower = Db::query(db,
        QStringLiteral("update S_GoodsLib set GoodsStock = coalesce(GoodsStock, 0) - ? where GoodsLibId = ?"),
        {plan.bigQuantity, pair.bigId}, error);
    if (!lower.isActive())
        return false;
    // An update that matches no row still succeeds, so only the row count shows that the item is
    // gone. Returning here leaves the transaction uncommitted.
    if (lower.numRowsAffected() != 1) {
        if (error)
            *error = QStringLiteral("大件商品已经不存在。");
        return false;
    }
    QSqlQuery raise = Db::query(db,
        QStringLiteral("update S_GoodsLib set GoodsStock = coalesce(GoodsStock, 0) + ? where GoodsLibId = ?"),
        {plan.smallQuantity, pair.smallId}, error);
    if (!raise.isActive())
        return false;
    if (raise.numRowsAffected() != 1) {
        if (error)
            *error = QStringLiteral("小件商品已经不存在。");
        return false;
    }
    // The log row copies both ids, the units and the quantities, so it stays readable after
    // removePair has deleted the pair.
    if (!Db::exec(db,
            QStringLiteral("insert into S_GOODSSPLITLOG (SPLITTIME, GOODSSPLITSETUPID, BIGGOODSID, SMALLGOODSID, "
                           "SPLITNUM, BIGAMOUNT, SMALLAMOUNT, OPERATOR) values (?, ?, ?, ?, ?, ?, ?, ?)"),
            {DbDates::bind(when), pair.id, pair.bigId, pair.smallId, pair.units, plan.bigQuantity, plan.smallQuantity,
                user},
            error))
        return false;
    if (!transaction.commit()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    return true;
}

} // namespace GoodsSplit
