// Purchases: the save of a 200-line purchase against the same statements in the sqlite3 shell; the purchase list,
// the purchase line query and the per-goods summary over every row (the count, the first page and the footer sums
// a window shows when it opens), each against the same SQL in the sqlite3 shell; the unpaid filter.
#include "bench/BenchSupport.h"
#include "core/logic/Money.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/logic/BuyList.h"
#include "shop/logic/BuyNumbers.h"
#include "shop/logic/BuySave.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

// The stream lives for one call and Qt::endl flushes it, so a line is out before the next
// measurement starts instead of waiting in a buffer.
void say(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

// Fetches the handle anew on each call from the global data module, so main must have opened that
// module before anything here asks for the database.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Takes the first column of each row as an int. A query without rows gives an empty list, so check
// it before calling first() where the table may be empty.
QList<int> ids(const QString& sql)
{
    QList<int> list;
    QSqlQuery q = Db::query(db(), sql);
    while (q.next())
        list << q.value(0).toInt();
    return list;
}

// The goods list must not be empty, since each line picks an entry by random index. The generator
// comes in by reference and moves on, so successive drafts differ, while a fixed seed repeats the
// same series in the next run of the program.
BuyDraft twoHundredLines(int providerId, const QList<int>& goods, QRandomGenerator& rng)
{
    BuyDraft d;
    d.buyNo = BuyNumbers::provisional(db(), Clock::today());
    d.buyDate = Clock::now();
    d.paidDate = d.buyDate;
    d.providerId = providerId;
    d.operatorName = QStringLiteral("Admin");
    for (int i = 0; i < 200; ++i) {
        BuyLine l;
        // Drawn with replacement: an item can turn up on several lines of one purchase, and a
        // later line then has to work on the stock the earlier one left.
        l.goodsLibId = goods.at(rng.bounded(int(goods.size())));
        l.quantity = 1 + rng.bounded(50);
        // bounded(9999) gives 0 to 9998, so prices run from 1.00 to 100.98. With a draw of 250 the
        // price is 3.50, and 4 pieces make a line of 14.00.
        l.price = 1 + rng.bounded(9999) / 100.0;
        l.money = SSWR(l.price * l.quantity);
        l.cost = l.price;
        d.lines << l;
    }
    return d;
}

// The save's statements with literal values, as one transaction for the sqlite3 shell (round for sswr; the cost
// worked out in SQL as the weighted average of the stock and the line).
QString shellSave(const BuyDraft& d)
{
    QString sql = QStringLiteral("begin;\n");
    sql += QStringLiteral("select BuyNo from S_BuyMaster where BuyNo between '%10000' and '%19999' and "
                          "length(BuyNo) = 12 order by BuyNo desc limit 1;\n")
               .arg(Clock::today().toString(QStringLiteral("yyyyMMdd")));
    // Table n holds the purchase number that the statements below share. It is temporary and ends
    // with the shell's connection, and random() draws another number at each execution, so one
    // script text can be run repeatedly without adding to its own earlier purchase. The serial
    // goes under the key 'shell', apart from the rows of real days.
    sql += QStringLiteral("select LASTSERIAL from S_BUYNUMBERLOG where BUYDAY = 'shell';\n"
                          "insert or replace into S_BUYNUMBERLOG values ('shell', 1);\n"
                          "create temp table n as select 'B' || abs(random()) as BuyNo;\n"
                          "select count(*) from S_GoodsProvider where GProviderID = %1;\n")
               .arg(d.providerId);
    for (const BuyLine& l : d.lines) {
        sql += QStringLiteral("select GoodsStock, BuyNowPrice, LastPrice, IntDef1, GoodsName from S_GoodsLib where "
                              "GoodsLibId = %1;\n")
                   .arg(l.goodsLibId);
        sql += QStringLiteral("insert into S_BuySlave (BuyNo, GoodsLibId, BuySlaveAmount, BuySlavePrice, "
                              "BuySlaveMoney, BuySlaveRemark, StockBefore, CostBefore, CostAfter, LastPriceBefore, "
                              "CostRule) select BuyNo, %1, %2, %3, %4, '', 0, 0, 0, 0, 1 from n;\n")
                   .arg(l.goodsLibId)
                   .arg(l.quantity)
                   .arg(l.price)
                   .arg(l.money);
        // Has to follow the insert directly: last_insert_rowid() names the newest row of the
        // connection, and another insert in between would move it away from this line.
        sql += QStringLiteral("update S_BuySlave set CostStep = BuySlaveID where BuySlaveID = last_insert_rowid();\n");
        // coalesce counts a missing stock as 0; without it null + 5 would stay null and the
        // delivery would be lost. Rounding to 6 places keeps binary fractions from piling up over
        // many additions.
        sql += QStringLiteral("update S_GoodsLib set GoodsStock = round(coalesce(GoodsStock, 0) + %1, 6) "
                              "where GoodsLibId = %2;\n"
                              "update S_GoodsLib set LastPrice = %3, BuyNowPrice = %3 where GoodsLibId = %2;\n")
                   .arg(l.quantity)
                   .arg(l.goodsLibId)
                   .arg(l.price);
    }
    // The master row starts with zero amounts, because its totals are taken from the stored lines
    // and payments by the updates that follow.
    sql += QStringLiteral("insert into S_BuyMaster (BuyNo, BuyDate, BuyMoney, GProviderID, StrDef1, StrDef2, StrDef3, "
                          "NOTPAY, PAYMONEY) select BuyNo, '2026-01-01 10:00:00', 0, %1, '0.00', "
                          "'2026-01-01 10:00:00', 'Admin', 0, 0 from n;\n")
               .arg(d.providerId);
    // The order matters. The payment is the sum of the lines, so the purchase is fully paid; then
    // BuyMoney and PAYMONEY are filled, and only a second update works out NOTPAY, since an SQL
    // update reads the old column values on its right-hand sides. Lines of 14.00 and 6.00 give a
    // payment of 20.00, both totals 20.00 and NOTPAY 0.
    sql += QStringLiteral(
        "insert into S_BUYPAYLIST (BUYNO, BUYPAYDATE, BUYPAYMONEY, BUYPAYDEF1) select n.BuyNo, '2026-01-01 10:00:00', "
        "round(coalesce(sum(BuySlaveMoney), 0), 2), 'Admin' from n, S_BuySlave l where l.BuyNo = n.BuyNo;\n"
        "update S_BuyMaster set BuyMoney = (select round(coalesce(sum(BuySlaveMoney), 0), 2) from S_BuySlave where "
        "BuyNo = S_BuyMaster.BuyNo), PAYMONEY = (select round(coalesce(sum(BUYPAYMONEY), 0), 2) from S_BUYPAYLIST "
        "where BUYNO = S_BuyMaster.BuyNo) where BuyNo in (select BuyNo from n);\n"
        "update S_BuyMaster set NOTPAY = round(BuyMoney - PAYMONEY, 2), StrDef2 = (select max(BUYPAYDATE) from "
        "S_BUYPAYLIST p where p.BUYNO = S_BuyMaster.BuyNo) where BuyNo in (select BuyNo from n);\n"
        "select BuyMoney from S_BuyMaster where BuyNo in (select BuyNo from n);\ncommit;\n");
    return sql;
}

void saveBench(Bench::AppFolder& folder)
{
    QRandomGenerator rng(1);
    const QList<int> goods = ids(QStringLiteral("select GoodsLibId from S_GoodsLib limit 500"));
    const int provider = ids(QStringLiteral("select GProviderID from S_GoodsProvider limit 1")).first();
    const int runs = Bench::runs(20);
    // The draft is built inside the measured step, so our figure includes its random lines and the
    // provisional number. Each run stores a further purchase.
    const auto ours = Bench::measure(runs, [&] {
        const auto r = BuySave::save(db(), twoHundredLines(provider, goods, rng), Clock::now());
        if (!r.ok)
            Bench::fail(r.error);
    });
    // Built once before timing, so the shell's figure does not include putting the text together.
    const QString script = shellSave(twoHundredLines(provider, goods, rng));
    const auto shell = Bench::measureShell(
        runs, [&] { return folder.database(); }, script);
    Bench::report(QStringLiteral("save of a 200-line purchase"), QStringLiteral("BuySave::save"), ours,
        QStringLiteral("sqlite3 shell, same statements (process included)"), shell);
    // The shell figures include starting a process. This run of a trivial statement shows how much
    // of the save's reference is that start and not SQL.
    const auto start = Bench::measureShell(
        runs, [&] { return folder.database(); }, QStringLiteral("select 1;"));
    Bench::report(QStringLiteral("sqlite3 shell start and exit alone"), QStringLiteral("BuySave::save"), ours,
        QStringLiteral("sqlite3 shell, select 1"), start);
}

/**
 * What a list window does when it opens on a statement: count the rows, read the first page in its order and the
 * footer sums; against the same three statements in the sqlite3 shell.
 */
void openBench(Bench::AppFolder& folder, const QString& name, const BuyList::Statement& s, const QString& order,
    const QString& key, const QStringList& sums)
{
    // The shell gets plain SQL text, where a ? placeholder would have no value to take.
    if (!s.values.isEmpty())
        Bench::fail(QStringLiteral("the shell reference takes statements without bound values"));
    const QString sumSql = BuyList::sums(s, sums).sql;
    int rows = 0;
    const int runs = Bench::runs(10);
    const auto ours = Bench::measure(runs, [&] {
        PagedQueryModel model;
        model.setDefaultOrder(order);
        if (!model.setQuery(db(), s.sql, s.values, key))
            Bench::fail(model.lastError());
        rows = model.rowCount();
        // Reading cells makes the model deliver rows and not just the count; 40 stands for the
        // visible part, and min covers shorter lists.
        for (int r = 0; r < std::min(rows, 40); ++r)
            model.value(r, 0);
        BuyList::sumTexts(db(), s, sums, {});
    });
    // The four texts go in with a single arg call, which replaces in one pass, so a % sign inside
    // the inserted SQL is not taken for a marker. The key after the order settles ties, which
    // gives the page a definite row order.
    const QString shellSql = QStringLiteral("select count(*) from (%1);\n%1 order by %2, %3 limit 200 offset 0;\n%4;\n")
                                 .arg(s.sql, order, key, sumSql);
    const auto shell = Bench::measureShell(
        runs, [&] { return folder.database(); }, shellSql);
    Bench::report(QStringLiteral("%1, %2 rows: count, first page, footer sums").arg(name).arg(rows),
        QStringLiteral("PagedQueryModel"), ours, QStringLiteral("sqlite3 shell, same statements"), shell);
}

void listBenches(Bench::AppFolder& folder)
{
    BuyList::Filter all;
    openBench(folder, QStringLiteral("purchase list, every purchase"), BuyList::purchases(all),
        BuyList::purchasesOrder(), QStringLiteral("BuyMasterID"),
        {QStringLiteral("BuyMoney"), QStringLiteral("PAYMONEY"), QStringLiteral("NOTPAY")});
    BuyList::Filter unpaid;
    unpaid.unpaidOnly = true;
    openBench(folder, QStringLiteral("purchase list, unpaid only"), BuyList::purchases(unpaid),
        BuyList::purchasesOrder(), QStringLiteral("BuyMasterID"),
        {QStringLiteral("BuyMoney"), QStringLiteral("PAYMONEY"), QStringLiteral("NOTPAY")});
    openBench(folder, QStringLiteral("purchase lines, every line"), BuyList::lines(all), BuyList::linesOrder(),
        QStringLiteral("BuySlaveID"), {QStringLiteral("BuySlaveAmount"), QStringLiteral("BuySlaveMoney")});
    openBench(folder, QStringLiteral("per-goods summary, every line"), BuyList::summary(all),
        QStringLiteral("GoodsNo, GoodsName"), QStringLiteral("GoodsLibId"),
        {QStringLiteral("SUMBUYAMOUNT"), QStringLiteral("SUMBUYMONEY")});
    // The item with the most purchase lines, so the history below is the longest one in the
    // database. The list is empty when there are no lines at all.
    const QList<int> item = ids(QStringLiteral("select GoodsLibId from S_BuySlave group by GoodsLibId "
                                               "order by count(*) desc limit 1"));
    QString error;
    QSqlQuery plan = Db::query(db(),
        QStringLiteral("explain query plan ") + BuyList::lines(all).sql + QStringLiteral(" order by ")
            + BuyList::linesOrder() + QStringLiteral(" limit 200"),
        {}, &error);
    QStringList steps;
    while (plan.next())
        steps << plan.value(3).toString();
    say(QStringLiteral("line query plan: %1").arg(steps.join(QStringLiteral(" / "))));
    if (!item.isEmpty()) {
        BuyList::Filter one;
        one.goodsLibId = item.first();
        int rows = 0;
        // Measured here and not through openBench, which refuses statements with bound values;
        // this one hands s.values to the model.
        const auto ours = Bench::measure(Bench::runs(20), [&] {
            PagedQueryModel model;
            model.setDefaultOrder(BuyList::linesOrder());
            const BuyList::Statement s = BuyList::lines(one);
            if (!model.setQuery(db(), s.sql, s.values, QStringLiteral("BuySlaveID")))
                Bench::fail(model.lastError());
            rows = model.rowCount();
            model.value(0, 0);
        });
        // Opened outside the measured step, as our own connection is already open too, so both
        // sides time only their queries.
        Bench::PlainConnection plain(folder.database());
        const auto reference = Bench::measure(Bench::runs(20), [&] {
            plain.run(QStringLiteral("select count(*) from S_BuySlave where GoodsLibId = ?"),
                {QString::number(item.first())});
            plain.run(QStringLiteral("select * from S_BuySlave l join S_BuyMaster m on m.BuyNo = l.BuyNo "
                                     "where l.GoodsLibId = ? order by m.BuyDate desc limit 200"),
                {QString::number(item.first())});
        });
        Bench::report(QStringLiteral("one goods item's purchase history, %1 lines").arg(rows),
            QStringLiteral("PagedQueryModel"), ours, QStringLiteral("sqlite3 library, count and page"), reference);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString large = Bench::largeDatabase(argc, argv);
    Bench::quietQt();
    // Fixes the date before any draft or number is made, so purchases fall on the database's own
    // day whatever the machine's date.
    Clock::setFixed(QDateTime(Bench::databaseToday(), QTime(12, 0)));
    Bench::AppFolder folder(large);
    folder.freshDatabase();
    {
        // The inner block releases the module before the folder and the application object are
        // destroyed.
        auto module = Bench::openDataModule();
        say(QStringLiteral("purchases %1, lines %2, providers %3")
                .arg(Db::scalar(db(), QStringLiteral("select count(*) from S_BuyMaster")).toInt())
                .arg(Db::scalar(db(), QStringLiteral("select count(*) from S_BuySlave")).toInt())
                .arg(Db::scalar(db(), QStringLiteral("select count(*) from S_GoodsProvider")).toInt()));
        // The lists come first because saveBench adds purchases through both the program and the
        // shell, which would change the row counts printed above.
        listBenches(folder);
        saveBench(folder);
    }
    return 0;
}
