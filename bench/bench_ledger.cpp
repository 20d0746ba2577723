// The shop's ledger windows on the large database (1,000,000 sale lines, 28,000 expenses): the sales line query's
// first screen with its footer sums (this month, every line, a goods name, the lines without cost), the expense list,
// the profit analysis (all time, this year) and the cost change of the most-sold goods item on a copy of the
// database; each beside the same SQL in the sqlite3 shell in the same run (the shell has no sswr(): round() stands in
// for it there), the cost change also beside per-sale statements in one transaction on a plain sqlite3 connection.
#include "bench/BenchSupport.h"
#include "core/logic/Money.h"
#include "core/logic/UnitDM.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/ReportRunner.h"
#include "shop/ManPayoutList.h"
#include "shop/SearchGoodsSale.h"
#include "shop/logic/Expenses.h"
#include "shop/logic/ProfitAnalysis.h"
#include "shop/logic/SaleLineQuery.h"
#include "shop/logic/ShopLedger.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTableView>

namespace {

// The line query as the shell runs it: the count and both sums, then the first 200 lines in the list's order.
QString shellLines(const SaleLineQuery::Filter& f)
{
    // One filter gives two separate statements, each with its own list of values, so each is
    // turned into shell text by itself before the semicolon joins them.
    const SaleLineQuery::Statement sums = SaleLineQuery::sumRows(f);
    const SaleLineQuery::Statement lines = SaleLineQuery::lines(f);
    // SaleSlaveID comes last in the sort to break ties, so lines that are equal in the list's
    // order still have a settled place and the cut at 200 picks the same lines each time.
    return Bench::shellStatement(ReportResult::countAndSumSql(sums.sql, SaleLineQuery::sumFields()), sums.values) + QStringLiteral("; ")
        + Bench::shellStatement(lines.sql + QStringLiteral(" ORDER BY ") + SaleLineQuery::linesOrder()
                + QStringLiteral(", SaleSlaveID LIMIT 200"),
            lines.values);
}

// The cost change as one set-based transaction, written out for the shell.
QString shellCostChange(int goods, double cost)
{
    // The order of the steps matters: the sale numbers are collected first, then the lines get the
    // new cost, and the profit is summed last because it reads the srefDef1 just written. A sale
    // with one line of 30.00 for 2 pieces at cost 10 gets mrefDef1 = 30 - 20 = 10.00. mintDef1
    // becomes -1 when no line's cost rounds to 0.00, and 0 as soon as one does; a null cost counts
    // as 0.
    return QStringLiteral(
        "BEGIN; create temp table cost_sales (SaleNo text collate nocase primary key); "
        "insert or ignore into temp.cost_sales (SaleNo) select distinct l.SaleNo from S_SaleSlave l "
        "where l.GoodsLibId = %1; "
        "update S_SaleSlave set srefDef1 = %2 where GoodsLibId = %1 and SaleNo in (select SaleNo from "
        "temp.cost_sales); "
        "update S_SaleMaster set mrefDef1 = (select round(coalesce(sum(coalesce(l.SaleSlaveMoney, 0) - "
        "coalesce(l.SaleSlaveAmount, 0) * coalesce(l.srefDef1, 0)), 0), 2) from S_SaleSlave l "
        "where l.SaleNo = S_SaleMaster.SaleNo), mintDef1 = case when exists (select 1 from S_SaleSlave l "
        "where l.SaleNo = S_SaleMaster.SaleNo and round(coalesce(l.srefDef1, 0), 2) = 0) then 0 else -1 end "
        "where SaleNo in (select SaleNo from temp.cost_sales); COMMIT;")
        .arg(goods)
        .arg(cost);
}

} // namespace

// The first three sections measure on the folder's database through the data module's connection.
// The cost change writes, so it works on a separate copy under a connection name of its own and
// leaves the database of the other sections as it was.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set before
    // that line; offscreen lets the windows paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench::quietQt();
    const QString large = Bench::largeDatabase(argc, argv);
    Bench::AppFolder folder(large);
    folder.freshDatabase();
    // Declared after the folder and so destroyed before it: the module is gone by the time the
    // folder's destructor runs.
    const std::unique_ptr<TDM_ADOConn> dm = Bench::openDataModule();
    const QDate today = Bench::databaseToday();
    // The window's 本月 button and the month filter built below must mean the same month, so the
    // clock is fixed to the day the filter is computed from.
    Clock::setFixed(QDateTime(today, QTime(12, 0)));
    const int runs = Bench::runs(5);
    const QSqlDatabase db = dm->ADOConn();
    // The shell measurement takes its database as a function instead of a path, which lets the
    // cost change further down pass one that renews its copy first.
    const auto database = [&folder] { return folder.database(); };

    // --- The sales line query ---
    std::unique_ptr<TFSearchGoodsSale> window;
    // Runs as the untimed preparation of each line query run, so creating the window is not in the
    // figure. The unique_ptr owns the window and deletes it, hence free-on-close is off. The fixed
    // size keeps the number of rows on the first screen the same in each run.
    const auto open = [&window] {
        window = std::make_unique<TFSearchGoodsSale>();
        window->setFreeOnClose(false);
        window->resize(1200, 700);
        window->show();
    };
    // repaint() paints at once, where update() would merely queue the painting; the events still
    // waiting are handled after it. Called inside the timed work, it makes the figure include the
    // rows being fetched and drawn.
    const auto screen = [](DataGrid* grid) {
        grid->view()->viewport()->repaint();
        QApplication::processEvents();
    };
    SaleLineQuery::Filter month;
    month.begin = QDate(today.year(), today.month(), 1);
    // One month on from the first, then one day back, gives the last day for any month length: 1
    // February 2024 goes to 1 March and back to 29 February.
    month.end = month.begin.addMonths(1).addDays(-1);
    SaleLineQuery::Filter tea;
    tea.goodsName = QStringLiteral("茶");
    SaleLineQuery::Filter green;
    green.greenOnly = true;
    struct Case
    {
        QString name;
        std::function<void(TFSearchGoodsSale&)> run;
        SaleLineQuery::Filter filter;
    };
    // Each case states the same selection twice, as clicks on the window and as a filter for the
    // shell. Nothing ties the two together, so a change to one needs the same change to the other
    // or the figures compare different work. The empty filter of the second case sets no
    // condition.
    const QList<Case> cases {
        {QStringLiteral("line query: this month"), [](TFSearchGoodsSale& w) { w.rangeClick(QStringLiteral("本月")); },
            month},
        {QStringLiteral("line query: 清除, every line"), [](TFSearchGoodsSale& w) { w.clearClick(); }, {}},
        {QStringLiteral("line query: goods name contains 茶, all dates"),
            [](TFSearchGoodsSale& w) {
                // The field is found by its object name, and findChild gives null when no child
                // has it, so a rename in the window has to be followed here.
                w.findChild<QLineEdit*>(QStringLiteral("edtGoodsName"))->setText(QStringLiteral("茶"));
                w.btnStatClick();
            },
            tea},
        {QStringLiteral("line query: lines without cost (只显示绿色标识行)"),
            [](TFSearchGoodsSale& w) { w.greenOnlyClick(); }, green},
    };
    for (const Case& c : cases) {
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                c.run(*window);
                screen(window->grid());
            },
            open);
        const Bench::Figures shell = Bench::measureShell(runs, database, shellLines(c.filter));
        // The window of the last run is still open after the measurement, so its model can be
        // asked for the number of lines.
        Bench::report(c.name, QStringLiteral("%1 lines, first screen and footer sums").arg(window->model()->rowCount()),
            ours, QStringLiteral("sqlite3 shell, count and sums then the first 200 lines"), shell);
    }
    window.reset();

    // --- The expense list, every expense ---
    std::unique_ptr<TFManPayoutList> expenses;
    // Unlike the line query, creating and showing the window is part of the timed work here; the
    // preparation just removes the window of the run before. The last one stays open for the row
    // count in the report.
    const Bench::Figures expenseOurs = Bench::measure(
        runs,
        [&] {
            expenses = std::make_unique<TFManPayoutList>();
            expenses->setFreeOnClose(false);
            expenses->resize(1000, 600);
            expenses->show();
            screen(expenses->grid());
        },
        [&] { expenses.reset(); });
    const Expenses::Statement all = Expenses::payouts({});
    const Expenses::Statement allSums = Expenses::payoutSums({});
    const Bench::Figures expenseShell = Bench::measureShell(runs, database,
        Bench::shellStatement(allSums.sql, allSums.values) + QStringLiteral("; ")
            + Bench::shellStatement(all.sql + QStringLiteral(" ORDER BY PayoutDate DESC, PayoutListID LIMIT 200"), all.values));
    Bench::report(QStringLiteral("expense list: every expense"),
        QStringLiteral("%1 rows, first screen and sum").arg(expenses->model()->rowCount()), expenseOurs,
        QStringLiteral("sqlite3 shell, count and sum then the first 200 rows"), expenseShell);
    expenses.reset();

    // --- The profit analysis ---
    const QString profitShell = QStringLiteral(
        "select coalesce(sum(RECIEVEMONEY), 0) from S_RECIEVELIST where 1 = 1%1; "
        "select coalesce(sum(l.SaleSlaveMoney), 0), coalesce(sum(coalesce(l.SaleSlaveAmount, 0) * "
        "coalesce(l.srefDef1, 0)), 0) from S_SaleSlave l join S_SaleMaster m on m.SaleNo = l.SaleNo where 1 = 1%2; "
        "select coalesce(sum(IncomeMoney), 0) from S_IncomeList where 1 = 1%3; "
        "select coalesce(sum(PayoutMoney), 0) from S_PayoutList where 1 = 1%4; "
        "select coalesce(sum(coalesce(GoodsStock, 0) * coalesce(LastPrice, 0)), 0) from S_GoodsLib;");
    // An invalid start date gives an empty string, which leaves "where 1 = 1" alone and so takes
    // all dates. Otherwise both ends are included up to the last second: for 2024 the sales get
    // m.SaleDate >= '2024-01-01 00:00:00' and m.SaleDate <= '2024-12-31 23:59:59'. The stock
    // statement has no such placeholder and is the same for both periods.
    const auto bound = [](const QString& column, const QDate& from, const QDate& to) {
        return from.isValid() ? QStringLiteral(" and %1 >= '%2 00:00:00' and %1 <= '%3 23:59:59'")
                                    .arg(column, from.toString(Qt::ISODate), to.toString(Qt::ISODate))
                              : QString();
    };
    for (const auto& [name, from, to] : {std::tuple {QStringLiteral("all time"), QDate(), QDate()},
             std::tuple {QStringLiteral("this year"), QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)}}) {
        // Declared outside the timed work so that the figures of the last run are still there for
        // the report.
        ProfitAnalysis::Figures f;
        const Bench::Figures ours = Bench::measure(runs, [&] {
            if (!ProfitAnalysis::run(db, {from, to, false}, f))
                Bench::fail(QStringLiteral("profit analysis failed"));
        });
        const Bench::Figures shell = Bench::measureShell(runs, database,
            profitShell.arg(bound(QStringLiteral("RECIEVEDATE"), from, to),
                bound(QStringLiteral("m.SaleDate"), from, to), bound(QStringLiteral("IncomeDate"), from, to),
                bound(QStringLiteral("PayoutDate"), from, to)));
        Bench::report(QStringLiteral("profit analysis: %1").arg(name),
            QStringLiteral("sales %1, profit %2").arg(f.sales.text(), f.profit().text()), ours,
            QStringLiteral("sqlite3 shell, the same five statements"), shell);
    }

    // --- The cost change of the most-sold goods item, each run on a fresh copy ---
    const int goods = Db::scalar(db,
        QStringLiteral("select GoodsLibId from S_SaleSlave group by GoodsLibId order by count(distinct SaleNo) desc "
                       "limit 1"))
                          .toInt();
    // The half added to the buying price keeps the new cost off that price: 12 becomes 12.5, and a
    // missing price counts as 1 and gives 1.5.
    const double cost = Db::scalar(db,
        QStringLiteral("select coalesce(BuyNowPrice, 1) + 0.5 from S_GoodsLib "
                       "where GoodsLibId = ?"),
        {goods})
                            .toDouble();
    const QString copy = folder.path() + QStringLiteral("cost.mdb");
    // QFile::copy does not overwrite, so the old copy must go first. It also carries over the
    // permissions of the source, and a read-only source would give a copy that cannot be written,
    // so the owner's rights are set afterwards.
    const auto freshCopy = [&] {
        QFile::remove(copy);
        if (!QFile::copy(large, copy))
            Bench::fail(QStringLiteral("cannot copy %1").arg(large));
        QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    // Each of these runs needs a whole new copy of the large database, so there are at most three
    // even when more runs are asked for.
    const int costRuns = std::min(runs, 3);
    ShopLedger::CostChangeResult changed;
    const QString connection = QStringLiteral("benchCost");
    // The preparation closes the connection before it replaces the file, since an open one would
    // still be on the old file. Copying and opening stay outside the timed work, and the change
    // starts from unchanged data each time.
    const Bench::Figures costOurs = Bench::measure(
        costRuns,
        [&] {
            changed = ShopLedger::changeCost(Db::connection(connection), {goods, {}, {}}, cost);
            if (!changed.ok)
                Bench::fail(changed.error);
        },
        [&] {
            Db::close(connection);
            freshCopy();
            QString error;
            if (!Db::open(connection, copy, Db::OpenMode::ReadWrite, &error))
                Bench::fail(error);
        });
    Db::close(connection);
    // The function that names the database also renews the copy, so the shell too starts from
    // costs that have not been changed yet.
    const Bench::Figures costShell = Bench::measureShell(
        costRuns,
        [&] {
            freshCopy();
            return copy;
        },
        shellCostChange(goods, cost));
    Bench::report(QStringLiteral("cost change: goods item %1 in every sale").arg(goods),
        QStringLiteral("%1 sales, %2 lines, set-based in one transaction").arg(changed.sales).arg(changed.lines),
        costOurs, QStringLiteral("sqlite3 shell, the same statements"), costShell);
    // Per sale: the lines of the item in that sale, then its profit, every statement bound, in one transaction.
    QStringList sales;
    {
        // The sale numbers are read once, before the timing, from the database that the cost
        // change does not touch. The block ends the query's life as soon as the list is filled.
        QSqlQuery q
            = Db::query(db, QStringLiteral("select distinct SaleNo from S_SaleSlave where GoodsLibId = ?"), {goods});
        while (q.next())
            sales << q.value(0).toString();
    }
    std::unique_ptr<Bench::PlainConnection> plain;
    const Bench::Figures perSale = Bench::measure(
        costRuns,
        [&] {
            // Without an explicit transaction SQLite would commit after each UPDATE, and the
            // figure would mostly show those commits.
            plain->run(QStringLiteral("BEGIN"));
            for (const QString& saleNo : sales) {
                // The numbers refer to places in the value list and not to the order in the text:
                // ?2 is the cost although it stands first.
                plain->run(QStringLiteral("update S_SaleSlave set srefDef1 = ?2 where SaleNo = ?1 and GoodsLibId = ?3"),
                    {saleNo, QString::number(cost), QString::number(goods)});
                // Has to follow the update of the lines, because the sum reads their new cost. ?1
                // is used three times but bound once.
                plain->run(
                    QStringLiteral("update S_SaleMaster set mrefDef1 = (select round(coalesce(sum("
                                   "coalesce(l.SaleSlaveMoney, 0) - coalesce(l.SaleSlaveAmount, 0) * "
                                   "coalesce(l.srefDef1, 0)), 0), 2) from S_SaleSlave l where l.SaleNo = ?1), "
                                   "mintDef1 = case when exists (select 1 from S_SaleSlave l where l.SaleNo = ?1 "
                                   "and round(coalesce(l.srefDef1, 0), 2) = 0) then 0 else -1 end "
                                   "where SaleNo = ?1"),
                    {saleNo});
            }
            // The commit is inside the timed work, so writing the changes out counts here as it
            // does in the set-based transaction.
            plain->run(QStringLiteral("COMMIT"));
        },
        [&] {
            plain.reset();
            freshCopy();
            plain = std::make_unique<Bench::PlainConnection>(copy);
        });
    // The connection is closed before its file is deleted at the end.
    plain.reset();
    Bench::report(QStringLiteral("cost change: the same, sale by sale"),
        QStringLiteral("%1 sales, set-based (ours, above)").arg(sales.size()), costOurs,
        QStringLiteral("plain sqlite3, two statements per sale in one transaction"), perSale);
    QFile::remove(copy);
    return 0;
}
