/*
 * Builds the statements behind the sales and expense statistics; only saleSpan and goodsMatching
 * run theirs. The usual path is a head that ends in "where 1 = 1", narrowed by dated to the days
 * of the range and then by further conditions, grouped in a subquery, and wrapped in an outer
 * select that joins the names and puts a label where a row is missing. Nested texts carry their
 * bound values along, and the lists must be joined in the order in which the placeholders appear
 * in the final text.
 */
#include "shop/logic/SalesStats.h"

#include "platform/logic/Database.h"
#include "shop/logic/ShopLedger.h"

#include <functional>

namespace SalesStats {

namespace {

// The inner join leaves out lines whose sale number has no master row.
const QString kLinesOfSales
    = QStringLiteral(" from S_SaleSlave l join S_SaleMaster m on m.SaleNo = l.SaleNo where 1 = 1");

// Appends the range at the end of the head, so the head must already have its where clause and
// must not have its group by yet.
Statement dated(const QString& head, const QString& column, const Range& range)
{
    Statement s {head, {}};
    s.dayRange(column, range.begin, range.end);
    return s;
}

void customer(Statement& s, const QVariant& customId)
{
    // A null id needs its own form, because in SQL "CustomID = null" holds for no row. The
    // statement must have S_SaleMaster under the alias m.
    if (customId.isNull())
        s.where(QStringLiteral("m.CustomID is null"));
    else
        s.where(QStringLiteral("m.CustomID = ?"), {customId.toInt()});
}

// "x" labelled "(无)" when `missing` holds.
QString labelled(const QString& missing, const QString& column)
{
    // The texts become part of the SQL unbound, so only expressions written in the code belong
    // here.
    return QStringLiteral("case when %1 then '%2' else %3 end").arg(missing, noneLabel(), column);
}

// Exact matches joined by "and". A key without any text adds no condition and so names every goods
// item.
void goodsConditions(Statement& s, const GoodsKey& goods, const QString& table)
{
    const GoodsKey k = goods.trimmed();
    if (!k.goodsNo.isEmpty())
        s.where(table + QStringLiteral(".GoodsNo = ?"), {k.goodsNo});
    if (!k.goodsName.isEmpty())
        s.where(table + QStringLiteral(".GoodsName = ?"), {k.goodsName});
    if (!k.size.isEmpty())
        s.where(table + QStringLiteral(".StrDef1 = ?"), {k.size});
}

// The months of a range as rows of a recursive CTE named `months` (column m, "yyyy-MM"); none when a date is
// missing or the begin comes after the end.
Statement monthList(const Range& range)
{
    // The empty list still has to be a valid CTE, because months selects from it by name; "where
    // 0" gives it no row.
    if (!range.begin.isValid() || !range.end.isValid())
        return {QStringLiteral("with months(m) as (select null where 0)"), {}};
    // The form "yyyy-MM" sorts as time does. From 2024-01-15 to 2024-03-02 the list starts at
    // 2024-01, goes on while m is below 2024-03 and yields three months. The start row compares
    // the full dates, so a begin after the end within one month gives no row.
    const QString first = range.begin.toString(QStringLiteral("yyyy-MM"));
    const QString last = range.end.toString(QStringLiteral("yyyy-MM"));
    // The step goes on from the first day of the month, because SQLite turns January 31 plus one
    // month into a day of March.
    return {QStringLiteral("with recursive months(m) as (select ? where ? <= ? union all "
                           "select strftime('%Y-%m', m || '-01', '+1 month') from months where m < ?)"),
        {first, range.begin.toString(Qt::ISODate), range.end.toString(Qt::ISODate), last}};
}

// Lays the grouped sums over the full list of months, so a month without rows still appears, with
// totoalMoney null and totoalMoney1 0. The sums need one row per showMonth. The list's values come
// first because the CTE opens the text.
Statement months(const Range& range, const Statement& sums)
{
    const Statement list = monthList(range);
    return {list.sql
            + QStringLiteral(" select months.m as TempMonthId, coalesce(b.totoalMoney, 0) as totoalMoney1, "
                             "b.totalCount as totalCount, b.totoalMoney as totoalMoney, b.showMonth as showMonth "
                             "from months "
                             "left join (%1) b on b.showMonth = months.m order by months.m")
                  .arg(sums.sql),
        list.values + sums.values};
}


} // namespace

// Looks at the trimmed texts, so a key of blanks counts as empty.
bool GoodsKey::isEmpty() const
{
    const GoodsKey k = trimmed();
    return k.goodsNo.isEmpty() && k.goodsName.isEmpty() && k.size.isEmpty();
}

GoodsKey GoodsKey::trimmed() const
{
    return {goodsNo.trimmed(), goodsName.trimmed(), size.trimmed()};
}

QString noneLabel()
{
    return QStringLiteral("(无)");
}

// A line's profit is its money less amount times cost: 3 pieces at a cost of 4 sold for 20 give 8,
// and with the cost missing the whole 20.
Statement goodsSales(const Range& range)
{
    // Summed per goods item first, then named: one look-up per item, and lines of a deleted item stay.
    Statement sums = dated(QStringLiteral("select l.GoodsLibId as id, sum(l.SaleSlaveAmount) as saleNum, "
                                          "sum(l.SaleSlaveMoney) as SaleSumMoney, "
                                          "sum(coalesce(l.SaleSlaveMoney, 0) - %1) as BenMoney")
                               .arg(ShopLedger::lineCostSql(QStringLiteral("l")))
            + kLinesOfSales,
        QStringLiteral("m.SaleDate"), range);
    // "+" keeps SQLite from walking the goods index for the grouping: over every line, a scan of the table and a
    // sort take a fifth of the time of a million look-ups through the index.
    sums.sql += QStringLiteral(" group by +l.GoodsLibId");
    // The left join keeps a group whose goods item is gone; its name becomes the label, while
    // number, unit and price stay null.
    return {QStringLiteral("select s.id as GoodsLibId, g.GoodsNo as GoodsNo, %1 as GoodsName, g.StrDef1 as StrDef1, "
                           "g.GoodsUnit as GoodsUnit, g.GoodsPrice as GoodsPrice, s.saleNum as saleNum, "
                           "s.SaleSumMoney as SaleSumMoney, s.BenMoney as BenMoney from (%2) s "
                           "left join S_GoodsLib g on g.GoodsLibId = s.id")
                .arg(labelled(QStringLiteral("g.GoodsLibId is null"), QStringLiteral("g.GoodsName")), sums.sql),
        sums.values};
}

// Nests three levels: the sale numbers of the days, the profit per sale, and the sums per
// customer. The subquery x has one row per sale, so count(*) stays a count of sales; joining the
// lines directly would add SaleMoney once for each line.
Statement customerSales(const Range& range)
{
    // The gross profit of the lines, as the goods statistics and the profit analysis count it, not the sales' stored
    // profits, each rounded on its own. The lines are summed per sale first (through their sale index, only those of
    // the days' sales), so that each sale is looked up once.
    const Statement daySales = dated(
        QStringLiteral("select ds.SaleNo from S_SaleMaster ds where 1 = 1"), QStringLiteral("ds.SaleDate"), range);
    Statement perSale {QStringLiteral("select l.SaleNo as SaleNo, sum(coalesce(l.SaleSlaveMoney, 0) - %1) as profit "
                                      "from S_SaleSlave l where 1 = 1")
                           .arg(ShopLedger::lineCostSql(QStringLiteral("l"))),
        {}};
    // Without any date this condition would just list every sale, so it is left out. Otherwise the
    // range applies twice, here to the lines and below to the masters.
    if (range.begin.isValid() || range.end.isValid())
        perSale.where(QStringLiteral("l.SaleNo in (%1)").arg(daySales.sql), daySales.values);
    perSale.sql += QStringLiteral(" group by l.SaleNo");
    // The left join keeps a sale without lines. Its null profit is skipped by the sum, and the
    // coalesce gives 0 to a customer who has only such sales.
    Statement sums = dated(QStringLiteral("select m.CustomID as id, count(*) as totalCount, "
                                          "sum(m.SaleMoney) as SaleSumMoney, coalesce(sum(x.profit), 0) as SaleProfit, "
                                          "sum(m.RECIEVEMONEY) as sumRecieve, sum(m.NOTRECIEVEMONEY) as sumNotRecieve "
                                          "from S_SaleMaster m left join (%1) x on x.SaleNo = m.SaleNo where 1 = 1")
                               .arg(perSale.sql),
        QStringLiteral("m.SaleDate"), range);
    // The text of perSale stands inside the head, ahead of the outer date condition, so its values
    // come first.
    sums.values = perSale.values + sums.values;
    sums.sql += QStringLiteral(" group by +m.CustomID");
    // The id comes from the sales, so a deleted customer keeps a row of his own under his old id,
    // with the label for both his name and his directory.
    return {QStringLiteral("select %1 as nodeName, c.CustomCompany as CustomCompany, %2 as CustomName, "
                           "c.mobileNo as MobileNo, c.ContactTel as ContactTel, s.totalCount as totalCount, "
                           "s.SaleSumMoney as SaleSumMoney, s.sumRecieve as sumRecieve, "
                           "s.sumNotRecieve as sumNotRecieve, s.SaleProfit as SaleProfit, c.NowPoint as NowPoint, "
                           "s.id as CustomId from (%3) s left join S_CustomInfo c on c.CustomId = s.id "
                           "left join S_ClassType d on d.ClassId = c.nodeId")
                .arg(labelled(QStringLiteral("d.ClassId is null"), QStringLiteral("d.nodeName")),
                    labelled(QStringLiteral("c.CustomId is null"), QStringLiteral("c.CustomName")), sums.sql),
        sums.values};
}

// One row per goods item, line size and unit price: 2 pieces at 10 and 1 at 9 of the same item
// give two rows. The size is the one on the line, with null and '' in one group, while number,
// name and unit come from the goods item as it is now.
Statement customerGoods(const QVariant& customId, const Range& range)
{
    Statement s = dated(QStringLiteral("select g.GoodsNo as goodsNo, %1 as GoodsName, l.StrDef1 as StrDef1, "
                                       "g.GoodsUnit as GoodsUnit, sum(l.SaleSlaveAmount) as mySumAmount, "
                                       "l.SaleSlavePrice as saleSlavePrice, sum(l.SaleSlaveMoney) as mySumMoney "
                                       "from S_SaleSlave l join S_SaleMaster m on m.SaleNo = l.SaleNo "
                                       "left join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId where 1 = 1")
                            .arg(labelled(QStringLiteral("g.GoodsLibId is null"), QStringLiteral("g.GoodsName"))),
        QStringLiteral("m.SaleDate"), range);
    customer(s, customId);
    s.sql += QStringLiteral(" group by l.GoodsLibId, coalesce(l.StrDef1, ''), l.SaleSlavePrice");
    return s;
}

QString customerGoodsOrder()
{
    return QStringLiteral("goodsNo, GoodsName, saleSlavePrice");
}

QPair<QString, QString> saleSpan(const QSqlDatabase& db, const QVariant& customId, QString* error)
{
    Statement s {QStringLiteral("select min(m.SaleDate), max(m.SaleDate) from S_SaleMaster m where 1 = 1"), {}};
    customer(s, customId);
    QSqlQuery q = Db::query(db, s.sql, s.values, error);
    // An aggregate without group by answers one row even when there are no sales, and its nulls
    // become empty texts. No row at all therefore means that the query failed.
    if (!q.next())
        return {};
    return {q.value(0).toString(), q.value(1).toString()};
}

namespace {

// Per customer first (his sales and their sum), then per place: a customer counts once in his province, and the
// customers are looked up once each, not once per sale.
Statement places(const QString& keyColumn, const QString& keyName, const QString& labelName, const Range& range,
    const std::function<void(Statement&)>& more)
{
    Statement perCustomer = dated(QStringLiteral("select m.CustomID as id, count(*) as n, sum(m.SaleMoney) as money "
                                                 "from S_SaleMaster m where 1 = 1"),
        QStringLiteral("m.SaleDate"), range);
    perCustomer.sql += QStringLiteral(" group by +m.CustomID");
    // The key is '' for an empty place and for a missing customer alike. The closing where lets
    // `more` append conditions on the customer, whose values then follow those of perCustomer as
    // their placeholders do.
    Statement joined {QStringLiteral("select coalesce(%1, '') as k, s.id as id, s.n as n, s.money as money from (%2) s "
                                     "left join S_CustomInfo c on c.CustomId = s.id where 1 = 1")
                          .arg(keyColumn, perCustomer.sql),
        perCustomer.values};
    if (more)
        more(joined);
    // Places group as their columns compare (without case); the first spelling names the group.
    return {QStringLiteral("select min(k) as %1, case when min(k) = '' then '%2' else min(k) end as %3, "
                           "count(*) as CustomCount, sum(n) as saleCount, sum(money) as thesaleMoney from (%4) "
                           "group by k collate nocase")
                .arg(keyName, noneLabel(), labelName, joined.sql),
        joined.values};
}

} // namespace

Statement provinces(const Range& range)
{
    return places(
        QStringLiteral("c.CustomProvince"), QStringLiteral("provinceKey"), QStringLiteral("province"), range, {});
}

// The key is compared as provinces groups it, with null as '' and without case. So '' reaches the
// sales with an empty province or a missing customer, and the group "Abc" also takes in customers
// stored with "abc". The lambda may hold the key by reference because places calls it before
// returning.
Statement cities(const QString& provinceKey, const Range& range)
{
    return places(QStringLiteral("c.CustomCity"), QStringLiteral("cityKey"), QStringLiteral("city"), range,
        [&provinceKey](Statement& s) {
            s.where(QStringLiteral("coalesce(c.CustomProvince, '') = ? collate nocase"), {provinceKey});
        });
}

// The count is of sale lines, not sales: a sale with three lines adds 3 to totalCount.
Statement monthlySales(const Range& range, const GoodsKey& goods)
{
    Statement sums = dated(QStringLiteral("select sum(l.SaleSlaveMoney) as totoalMoney, %1 as showMonth, "
                                          "count(*) as totalCount")
                               .arg(ShopSql::monthKey(QStringLiteral("m.SaleDate")))
            + kLinesOfSales,
        QStringLiteral("m.SaleDate"), range);
    // Without this test an empty key would still ask for ids found in S_GoodsLib and drop the
    // lines whose goods item was deleted. Several items that match a key are summed together.
    if (!goods.isEmpty()) {
        Statement g {QStringLiteral("select GoodsLibId from S_GoodsLib where 1 = 1"), {}};
        goodsConditions(g, goods, QStringLiteral("S_GoodsLib"));
        sums.where(QStringLiteral("l.GoodsLibId in (%1)").arg(g.sql), g.values);
    }
    sums.sql += QStringLiteral(" group by showMonth");
    return months(range, sums);
}

Statement monthlyExpenses(const Range& range, const QString& name)
{
    Statement sums = dated(QStringLiteral("select sum(p.PayoutMoney) as totoalMoney, %1 as showMonth, "
                                          "count(*) as totalCount from S_PayoutList p where 1 = 1")
                               .arg(ShopSql::monthKey(QStringLiteral("p.PayoutDate"))),
        QStringLiteral("p.PayoutDate"), range);
    // Has to come before the group by, which closes the where part.
    sums.contains(QStringLiteral("p.PayoutName"), name);
    sums.sql += QStringLiteral(" group by showMonth");
    return months(range, sums);
}

// Shares goodsConditions with monthlySales, so for a key with text it counts the items whose lines
// that statement sums.
int goodsMatching(const QSqlDatabase& db, const GoodsKey& goods, QString* error)
{
    Statement s {QStringLiteral("select count(*) from S_GoodsLib where 1 = 1"), {}};
    goodsConditions(s, goods, QStringLiteral("S_GoodsLib"));
    return Db::scalar(db, s.sql, s.values, error).toInt();
}

// The inner select settles one spelling per group, so that the outer one can test the key and show
// the label for ''. "Rent" and "rent" fall into one row.
Statement expenseItems(const Range& range)
{
    // Items group as their column compares (without case); the first spelling names the item.
    Statement s = dated(QStringLiteral("select min(coalesce(PayoutName, '')) as payoutKey, "
                                       "sum(PayoutMoney) as totalMoney, count(*) as countPay "
                                       "from S_PayoutList where 1 = 1"),
        QStringLiteral("PayoutDate"), range);
    s.sql += QStringLiteral(" group by coalesce(PayoutName, '') collate nocase");
    return {QStringLiteral("select payoutKey, case when payoutKey = '' then '%1' else payoutKey end as payoutname, "
                           "totalMoney, countPay from (%2)")
                .arg(noneLabel(), s.sql),
        s.values};
}

// One row per line, left unsorted for the caller. The unpaid mark follows the blank SendDate and
// not the amounts, as the unpaid filter of the sales list does.
Statement customerLines(const QVariant& customId, const Range& range)
{
    Statement s = dated(
        QStringLiteral("select m.SaleDate as SaleDate, %1 as CustomShow, %2 as GoodsName, g.StrDef1 as StrDef1, "
                       "l.SaleSlaveAmount as SaleSlaveAmount, l.SaleSlavePrice as SaleSlavePrice, "
                       "l.SaleSlaveMoney as SaleSlaveMoney, m.HowSend as HowSend, m.HowPay as HowPay, "
                       "m.SendDate as SendDate, l.SaleSlaveID as SaleSlaveID, "
                       "case when %3 then 1 else 0 end as unpaid "
                       "from S_SaleSlave l join S_SaleMaster m on m.SaleNo = l.SaleNo "
                       "left join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId "
                       "left join S_CustomInfo c on c.CustomId = m.CustomID where 1 = 1")
            .arg(labelled(QStringLiteral("c.CustomId is null"),
                     ShopSql::joinTexts({QStringLiteral("c.CustomCompany"), QStringLiteral("c.CustomName")})),
                labelled(QStringLiteral("g.GoodsLibId is null"), QStringLiteral("g.GoodsName")),
                ShopSql::isBlank(QStringLiteral("m.SendDate"))),
        QStringLiteral("m.SaleDate"), range);
    customer(s, customId);
    return s;
}

QString customerLinesOrder()
{
    // SaleSlaveID gives lines with the same sale time a fixed order, the higher id first.
    return QStringLiteral("SaleDate DESC, SaleSlaveID DESC");
}

// Sales with the same stored time fall into one point. The text already ends in its order by, so
// no condition can be appended to the result.
Statement customerChart(const QVariant& customId, const Range& range)
{
    Statement s
        = dated(QStringLiteral("select m.SaleDate as SaleDate, sum(l.SaleSlaveMoney) as saleSumMoney") + kLinesOfSales,
            QStringLiteral("m.SaleDate"), range);
    customer(s, customId);
    s.sql += QStringLiteral(" group by m.SaleDate order by m.SaleDate");
    return s;
}

} // namespace SalesStats
