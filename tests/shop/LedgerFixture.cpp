/*
 * Fills a database with a small, fixed set of shop records and offers a second way to add them up.
 * `build` writes goods, directories and customers first because sales need their ids, then sales,
 * receipts, payouts and income with master totals of 0. It next has `ShopLedger` compute those
 * totals over a second connection, and only then deletes a customer and a goods item.
 * `pythonCount` shares nothing with it but the database file, which it reads in another process.
 */
#include "tests/shop/LedgerFixture.h"

#include "core/logic/Pinyin.h"
#include "platform/logic/Database.h"
#include "shop/logic/ShopLedger.h"
#include "tests/shop/ShopFixture.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QUrl>

namespace LedgerFixture {

namespace {

// `qFatal` ends the test program, so a half-written ledger never reaches a test. The message
// includes the SQL because all the helpers below come through here or through `insert`.
void run(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QString error;
    if (!Db::exec(db, sql, values, &error))
        qFatal("LedgerFixture: %s: %s", qPrintable(sql), qPrintable(error));
}

// Answers the new row's id, which `build` passes on as the parent of a directory or the node of a
// customer.
int insert(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QString error;
    QSqlQuery q = Db::query(db, sql, values, &error);
    if (!error.isEmpty())
        qFatal("LedgerFixture: %s: %s", qPrintable(sql), qPrintable(error));
    return q.lastInsertId().toInt();
}

// A parent of 0 puts the directory at the top level.
int directory(const QSqlDatabase& db, int parent, const QString& name)
{
    return insert(db, QStringLiteral("insert into S_ClassType (prentId, nodeName) values (?, ?)"), {parent, name});
}

// The company is a variant so that it can be NULL. Points start at 0 instead of NULL, and every
// customer gets the same address.
int customer(const QSqlDatabase& db, int node, const QString& name, const QVariant& company, const QString& mobile,
    const QString& tel, const QString& field1)
{
    return insert(db,
        QStringLiteral("insert into S_CustomInfo (nodeId, CustomName, CustomCompany, mobileNo, ContactTel, MyField1, "
                       "CompanyAddress, NowPoint, TotalPoint) values (?, ?, ?, ?, ?, ?, ?, 0, 0)"),
        {node, name, company, mobile, tel, field1, QStringLiteral("中山路1号")});
}

// One sale line as `build` writes it down. `money` is the total for the line, not the price of one
// piece. `cost` is per piece and a variant, since NULL and 0 have to stay distinct in the table.
struct Line
{
    int goods;
    double quantity;
    double money;
    QVariant cost;
    QString remark;
};

// The unit price is worked out from the line: 45 for 3 pieces gives 15, and a return of -1 for -10
// gives 10. A quantity of 0 gets a price of 0 instead of a division by zero. The master's amounts
// stay 0 until `build` has them recomputed, so a sale made elsewhere with this helper would need
// that step too.
QString sale(const QSqlDatabase& db, const QString& saleNo, const QString& when, const QVariant& customId,
    const QList<Line>& lines, const QString& remark = {}, const QString& salesperson = {})
{
    for (const Line& l : lines) {
        run(db,
            QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                           "SaleSlaveMoney, srefDef1, SaleSlaveRemark) values (?, ?, ?, ?, ?, ?, ?)"),
            {saleNo, l.goods, l.quantity, l.quantity != 0 ? l.money / l.quantity : 0.0, l.money, l.cost, l.remark});
    }
    run(db,
        QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleRemark, StrDef2, HowPay, HowSend, "
                       "SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY) values (?, ?, ?, ?, ?, '现金', '自提', 0, 0, 0)"),
        {saleNo, when, customId, remark, salesperson});
    return saleNo;
}

// Adds only the receipt row; the received and open amounts on the sale's master do not change
// here.
void receipt(const QSqlDatabase& db, const QString& saleNo, const QString& when, double money)
{
    run(db, QStringLiteral("insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) values (?, ?, ?)"),
        {saleNo, when, money});
}

// With a sale number the row is a fee of that sale, without one a general expense. `mark` goes
// into userDefField1, where NULL, an empty text and the two payment words are all different
// values.
void payout(const QSqlDatabase& db, const QString& when, const QString& name, double money, const QVariant& mark,
    const QString& memo = {}, const QVariant& saleNo = {})
{
    run(db,
        QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, PayoutListMemo, SaleNo, "
                       "userDefField1) values (?, ?, ?, ?, ?, ?)"),
        {when, name, money, memo, saleNo, mark});
}

void income(const QSqlDatabase& db, const QString& when, const QString& name, double money)
{
    run(db,
        QStringLiteral("insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney, IncomeListMemo) "
                       "values (?, ?, ?, '')"),
        {when, name, money});
}

} // namespace

// The order matters: ids before the rows that use them, all rows before the recompute, deletions
// last. The `ShopFixture` helpers take no connection while everything else writes through `db`, so
// both have to reach the same database.
Ids build(const QSqlDatabase& db)
{
    Ids ids;
    const int type = ShopFixture::addType(QStringLiteral("茶叶"));
    ids.tea = ShopFixture::addGoods(QStringLiteral("绿茶"), type,
        {{"GoodsNo", QStringLiteral("T-01")}, {"StrDef1", QStringLiteral("500g")}, {"GoodsStock", 10.0},
            {"LastPrice", 3.0}});
    // The NULL price makes this item count as 0 in a stock value: as inserted, the goods that stay
    // are worth 10 × 3 + 0 + 2.5 × 4 = 40.
    ids.blackTea = ShopFixture::addGoods(QStringLiteral("红茶_特级"), type,
        {{"GoodsNo", QStringLiteral("T_02")}, {"GoodsStock", 5.0}, {"LastPrice", QVariant()}});
    // In an SQL `like`, _ and % are wildcards and a backslash is a common escape sign, so these
    // names tell a literal search from a pattern.
    ids.coffee = ShopFixture::addGoods(QStringLiteral("咖啡\\豆"), type,
        {{"GoodsNo", QStringLiteral("C\\03")}, {"GoodsStock", 2.5}, {"LastPrice", 4.0}});
    // Exists only so that s5 can be sold and recomputed; its row is deleted at the end, which is
    // why `Ids` has no field for it.
    const int gone = ShopFixture::addGoods(QStringLiteral("旧货"), type, {{"GoodsNo", QStringLiteral("X-09")}});

    // The two directories of one name hang under different parents, so only the id or the full
    // path tells them apart.
    const int east = directory(db, 0, QStringLiteral("华东"));
    const int shanghai = directory(db, east, QStringLiteral("上海"));
    const int pudong = directory(db, shanghai, QStringLiteral("浦东"));
    const int north = directory(db, 0, QStringLiteral("华北"));
    const int shanghai2 = directory(db, north, QStringLiteral("上海"));
    directory(db, 0, QStringLiteral("空目录"));
    ids.zhang = customer(db, pudong, QStringLiteral("张三"), QStringLiteral("甲公司"), QStringLiteral("13800000001"),
        QStringLiteral("021-5550001"), QStringLiteral("VIP_1"));
    ids.li = customer(db, shanghai2, QStringLiteral("李四"), QVariant(), QStringLiteral("13900000002"),
        QStringLiteral("010-5550002"), QString());
    ids.wang = customer(db, north, QStringLiteral("王五"), QStringLiteral("乙%公司"), QStringLiteral("13700000003"),
        QString(), QStringLiteral("100%"));
    // Like the goods item above, this customer is there for s5 and is deleted at the end.
    const int leaver = customer(db, north, QStringLiteral("赵六"), QVariant(), QString(), QString(), QString());

    // Dated one second before April, while s2 falls on its first second. Together they show
    // whether the start of a period is cut at the right place.
    ids.s1 = sale(db, QStringLiteral("202603310001"), QStringLiteral("2026-03-31 23:59:59"), ids.zhang,
        {{ids.tea, 2, 20, 5.0, {}}});
    // One line has no cost and the other costs 10 for each of 3 pieces, so the sale's profit is 55
    // - 30 = 25 with one cost missing.
    ids.s2 = sale(db, QStringLiteral("202604010001"), QStringLiteral("2026-04-01 00:00:00"), ids.zhang,
        {{ids.tea, 1, 10, QVariant(), {}}, {ids.blackTea, 3, 45, 10.0, QStringLiteral("礼盒")}},
        QStringLiteral("含运费 'A'"), QStringLiteral("小周"));
    ids.s3 = sale(db, QStringLiteral("202604150001"), QStringLiteral("2026-04-15 12:00:00"), ids.li,
        {{ids.blackTea, 1, 15, 0.0, QStringLiteral("样品_1")}}, QStringLiteral("50%折扣"), QStringLiteral("小王"));
    // The line of 10.006 has a fraction of a cent, which brings the sale to 20.006 before
    // rounding. A sum of rounded lines and a rounded sum can thus be told apart from the raw
    // figure.
    ids.s4 = sale(db, QStringLiteral("202604300001"), QStringLiteral("2026-04-30 18:00:00"), ids.wang,
        {{ids.coffee, 2, 10.006, 5.003, QStringLiteral("C:\\豆")}, {ids.tea, 1, 10, 4.0, {}}});
    ids.s5 = sale(
        db, QStringLiteral("202604300002"), QStringLiteral("2026-04-30 23:59:59"), leaver, {{gone, 1, 99, 50.0, {}}});
    ids.s6 = sale(
        db, QStringLiteral("202605010001"), QStringLiteral("2026-05-01 00:00:00"), ids.li, {{ids.tea, 1, 10, 5.0, {}}});
    // This sale and the next are dated before s6 but written after it, so the order of the rows is
    // not the order of the dates.
    ids.s7 = sale(db, QStringLiteral("202604200001"), QStringLiteral("2026-04-20 10:00:00"), QVariant(),
        {{ids.blackTea, 2, 30, 9.0, {}}});
    // A return has both quantity and money negative, so it lowers the month's sums: with it, the
    // April lines come to a quantity of 10 and 209.006 in money.
    ids.s8 = sale(db, QStringLiteral("202604100001"), QStringLiteral("2026-04-10 09:30:00"), ids.wang,
        {{ids.tea, -1, -10, 4.0, QStringLiteral("退货")}});

    // Receipts count by their own date, not the sale's. April thus gets 55 + 5 + 99 + 30 - 10 =
    // 179, and the 10 for s4, an April sale, falls in May. s3 gets 5 of its 15 and stays open.
    receipt(db, ids.s1, QStringLiteral("2026-03-31 23:59:59"), 20);
    receipt(db, ids.s2, QStringLiteral("2026-04-01 00:00:00"), 55);
    receipt(db, ids.s3, QStringLiteral("2026-04-30 23:59:59"), 5);
    receipt(db, ids.s4, QStringLiteral("2026-05-01 00:00:00"), 10);
    receipt(db, ids.s5, QStringLiteral("2026-04-30 20:00:00"), 99);
    receipt(db, ids.s6, QStringLiteral("2026-05-01 08:00:00"), 10);
    receipt(db, ids.s7, QStringLiteral("2026-04-20 10:01:00"), 30);
    receipt(db, ids.s8, QStringLiteral("2026-04-10 09:31:00"), -10);

    // Seven of these payouts fall in April and add up to 3387.5, fees of sales included. Only the
    // one of 100 is marked 未支付 in that month; NULL and the empty text are not that mark.
    payout(db, QStringLiteral("2026-04-01 00:00:00"), QStringLiteral("运费"), 8, QStringLiteral("已支付"), {}, ids.s2);
    payout(db, QStringLiteral("2026-04-30 00:00:00"), QStringLiteral("佣金"), 3, QVariant(), {}, ids.s5);
    payout(db, QStringLiteral("2026-04-01 00:00:00"), QStringLiteral("房租"), 3000, QStringLiteral("已支付"));
    payout(db, QStringLiteral("2026-04-30 00:00:00"), QStringLiteral("电费_四月"), 250.5, QVariant(),
        QStringLiteral("含'税'"));
    payout(db, QStringLiteral("2026-04-10 00:00:00"), QStringLiteral("广告费"), 100, QStringLiteral("未支付"),
        QStringLiteral("传单 100%"));
    payout(db, QStringLiteral("2026-04-11 00:00:00"), QStringLiteral("杂费%"), 20, QStringLiteral(""));
    // This payout and the next lie one day outside April on either side, with amounts large enough
    // to show in a sum that takes them in.
    payout(db, QStringLiteral("2026-03-31 00:00:00"), QStringLiteral("房租"), 500, QStringLiteral("已支付"));
    payout(db, QStringLiteral("2026-05-01 00:00:00"), QStringLiteral("房租"), 700, QStringLiteral("未支付"));
    // A fee of a sale that was deleted long ago.
    payout(db, QStringLiteral("2026-04-02 00:00:00"), QStringLiteral("运费"), 6, QVariant(), {},
        QStringLiteral("202601010009"));

    // April income is 50.25 + 1.11 = 51.36. The second row has a time late on the last day, so
    // comparing its full text with the bare date "2026-04-30" would lose it.
    income(db, QStringLiteral("2026-04-05 00:00:00"), QStringLiteral("废品回收"), 50.25);
    income(db, QStringLiteral("2026-04-30 23:00:00"), QStringLiteral("利息_活期"), 1.11);
    income(db, QStringLiteral("2026-05-01 00:00:00"), QStringLiteral("利息_活期"), 99);
    income(db, QStringLiteral("2026-03-31 00:00:00"), QStringLiteral("场地出租"), 88);

    // Totals by the ledger's own rules, as the program keeps them; on a connection of their own, so that the
    // connection under test has only what the program itself gave it (its SQL functions among them).
    {
        // The name is handed to `Db::open` and fetched again by `Db::connection`, then closed
        // below, so it must not be in use by another connection. The ledger has to be a real file
        // with nothing uncommitted on `db`, or the second connection would not see the rows just
        // written.
        const QString name = QStringLiteral("LedgerFixture");
        QString error;
        // A database name may be given as a file URI; `toLocalFile` takes the plain path out of
        // it, without scheme or query.
        const QString file = db.databaseName().startsWith(QStringLiteral("file:"))
            ? QUrl(db.databaseName()).toLocalFile()
            : db.databaseName();
        if (!Db::open(name, file, Db::OpenMode::ReadWrite, &error))
            qFatal("LedgerFixture: %s", qPrintable(error));
        const QSqlDatabase own = Db::connection(name);
        // A fixed time, later than every sale and receipt above, keeps the result independent of
        // the day the test runs.
        const QDateTime now(QDate(2026, 5, 2), QTime(9, 0));
        {
            // All eight sales are recomputed in one transaction. The inner braces end it before
            // the connection is closed.
            Db::Transaction transaction(own);
            for (const QString& no : {ids.s1, ids.s2, ids.s3, ids.s4, ids.s5, ids.s6, ids.s7, ids.s8}) {
                if (!ShopLedger::recomputeSale(own, no, ShopLedger::PaidDate::FromReceipts, now, &error))
                    qFatal("LedgerFixture: %s", qPrintable(error));
            }
            if (!transaction.commit())
                qFatal("LedgerFixture: %s", qPrintable(transaction.error()));
        }
        // From here on only `db` is used again, for the changes that must come after the
        // recompute.
        Db::close(name);
    }
    // What older files hold: an empty text for "not paid", a customer and a goods item deleted since.
    run(db, QStringLiteral("update S_SaleMaster set SendDate = '' where SaleNo = ?"), {ids.s4});
    // Done last so that the recompute still found both rows. s5 now names a customer that is gone,
    // and its line a goods item that is gone, while the sale, its receipt and its fee stay.
    run(db, QStringLiteral("delete from S_CustomInfo where CustomId = ?"), {leaver});
    run(db, QStringLiteral("delete from S_GoodsLib where GoodsLibId = ?"), {gone});
    return ids;
}

// A row is inside when the first ten characters of its date, compared as text, lie from `begin` to
// `end`, both days included; 23:59:59 on the last day thus still counts. Lines go by their sale's
// date and are skipped without a master. A sale is paid when SendDate is neither NULL nor empty,
// so s4 is not. Stock ignores the period. Names come out sorted, with six decimals, so a caller
// has to look values up by name and not by position.
QString pythonCount(const QString& file, const QString& begin, const QString& end)
{
    // Plain Python over the rows: no SQL but the reads, every rule written out again.
    static const char* const script = R"PY(
import sqlite3, sys
db, begin, end = sys.argv[1], sys.argv[2], sys.argv[3]
con = sqlite3.connect('file:' + db + '?mode=ro', uri=True)
def inside(t):
    if t is None:
        return False
    day = str(t)[:10]
    return (not begin or day >= begin) and (not end or day <= end)
def num(v):
    try:
        return float(v) if v is not None else 0.0
    except ValueError:
        return 0.0
masters = {}
for no, date, send in con.execute('select SaleNo, SaleDate, SendDate from S_SaleMaster'):
    masters[no.upper()] = (date, send)
f = dict.fromkeys(['received', 'sales', 'cost', 'income', 'expenses', 'stock', 'paidSales', 'paidCost',
                   'lines', 'quantity', 'payouts', 'unpaid', 'incomes'], 0.0)
for no, qty, money, cost in con.execute('select SaleNo, SaleSlaveAmount, SaleSlaveMoney, srefDef1 from S_SaleSlave'):
    m = masters.get(no.upper())
    if m is None or not inside(m[0]):
        continue
    f['lines'] += 1
    f['quantity'] += num(qty)
    f['sales'] += num(money)
    f['cost'] += num(qty) * num(cost)
    if m[1] not in (None, ''):
        f['paidSales'] += num(money)
        f['paidCost'] += num(qty) * num(cost)
for date, money in con.execute('select RECIEVEDATE, RECIEVEMONEY from S_RECIEVELIST'):
    if inside(date):
        f['received'] += num(money)
for date, money in con.execute('select IncomeDate, IncomeMoney from S_IncomeList'):
    if inside(date):
        f['income'] += num(money)
        f['incomes'] += 1
for date, money, mark in con.execute('select PayoutDate, PayoutMoney, userDefField1 from S_PayoutList'):
    if inside(date):
        f['expenses'] += num(money)
        f['payouts'] += 1
        if mark == '未支付':
            f['unpaid'] += num(money)
for stock, price in con.execute('select GoodsStock, LastPrice from S_GoodsLib'):
    f['stock'] += num(stock) * num(price)
for k in sorted(f):
    print('%s=%.6f' % (k, f[k]))
)PY";
    // Receives what the script prints. It opens the file read-only in its own process, so only
    // committed rows are counted.
    QByteArray out;
    // The arguments arrive as `sys.argv[1]` to `[3]`, so their order is fixed. If Python fails the
    // answer is empty, which cannot be confused with a count of nothing, as that still prints
    // every name with 0.000000.
    if (!ShopFixture::python(QString::fromUtf8(script), {file, begin, end}, &out))
        return {};
    return QString::fromUtf8(out);
}

} // namespace LedgerFixture
