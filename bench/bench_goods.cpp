// The goods library on a database of 50,000 goods (BENCH_GOODS_DB, made by scripts/bench): its first screen with
// the stock sums, the type counts, the delete check and the missing-cost count against the same statements in the
// sqlite3 shell or library; a 10,000-row workbook written by openpyxl imported (read, checked, written) with its
// memory, against openpyxl reading it; the cost back-fill of a goods item sold 50,000 times as one transaction
// against the statement-by-statement way.
#include "bench/BenchSupport.h"
#include "core/logic/Money.h"
#include "core/logic/UnitDM.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/Workbook.h"
#include "shop/ManGoodsLib.h"
#include "shop/logic/GoodsImporter.h"
#include "shop/logic/GoodsQueries.h"
#include "shop/logic/GoodsTypes.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/ShopLedger.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

namespace {

void say(const QString& line)
{
    QTextStream(stdout) << line << Qt::endl;
}

// Follows the global data module, so it may be called only while DM_ADOConn is set: after
// openDataModule() and before main clears it.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Asks the model for every visible cell of up to 30 rows, so that the paged query really fetches
// what a user would see first; processEvents then delivers the pending show and paint events
// within the timed run.
void showFirstScreen(TFManGoodsLib* library)
{
    PagedQueryModel* model = library->model();
    for (int row = 0; row < qMin(model->rowCount(), 30); ++row) {
        for (int column : library->grid()->visibleColumns())
            model->data(model->index(row, column));
    }
    QApplication::processEvents();
}

// Waits up to ten minutes (600,000 ms) and returns false if Python cannot start, runs out of time
// or exits with a code other than 0. Output is handed over only on success.
bool python(const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// A goods sheet of `rows` rows written by openpyxl, as a shop exports it from elsewhere.
QString writeSheet(const QTemporaryDir& dir, int rows)
{
    // The row count is part of the name, so sheets of different sizes can lie in the same folder.
    const QString file = dir.filePath(QStringLiteral("goods%1.xlsx").arg(rows));
    // With -c the path arrives as argv[1] and the row count as argv[2], which is also the random
    // seed, so a given size yields the same values each time. A retail price of 200 gives 180
    // wholesale, 120 for purchase and cost, and 20 points. Every seventh row has a note. Numbering
    // starts at IMP000000 in each sheet, so a larger one repeats the goods numbers of a smaller
    // one.
    const QString script = QStringLiteral(
        "import sys,datetime,random,openpyxl\n"
        "random.seed(int(sys.argv[2]))\n"
        "wb=openpyxl.Workbook(write_only=True); ws=wb.create_sheet('商品')\n"
        "ws.append(['货号','产品名称','规格型号','单位','零售单价','批发单价','进货单价','成本单价','目前库存',"
        "'预警库存','积分','上架日期','条码','备注'])\n"
        "units=['个','支','盒','包','瓶','件']\n"
        "for i in range(int(sys.argv[2])):\n"
        "  p=round(random.uniform(1,500),2)\n"
        "  ws.append(['IMP%06d'%i,'导入商品%d号'%i,'%dml'%random.randint(1,999),random.choice(units),p,round(p*0.9,2),"
        "round(p*0.6,2),round(p*0.6,2),random.randint(0,300),random.choice([0,5,10]),int(p/10),"
        "datetime.date(2024,1,1)+datetime.timedelta(days=i%300),'69%011d'%i,'备注%d'%i if i%7==0 else None])\n"
        "wb.save(sys.argv[1])\n");
    if (!python({QStringLiteral("-c"), script, file, QString::number(rows)}))
        Bench::fail(QStringLiteral("openpyxl could not write the sheet"));
    return file;
}

// Timing and memory of one sheet's import. The peak is the highest of the samples taken, in kB,
// not the kernel's own high-water mark; appended is the row count of the last run.
struct ImportRun
{
    Bench::Figures figures;
    int appended = 0;
    long before = 0;
    long peak = 0;
};

// The starting memory is read once, before the first run, and the peak is the highest over all
// runs, so memory kept from one run to the next counts as growth. Opening the workbook is inside
// the timed part, as a user waits for that too.
ImportRun importSheet(const QString& file, int typeId, int runs)
{
    ImportRun run;
    run.before = Bench::residentKb();
    run.peak = run.before;
    run.figures = Bench::measure(runs, [&] {
        QString error;
        auto book = Workbook::open(file, &error);
        if (!book)
            Bench::fail(error);
        QStringList titles;
        // This pass is only for the titles that autoMap needs to match columns to fields, so the
        // callback turns down the first record instead of walking the sheet.
        Workbook::forEachRecord(*book, 0, &titles, [](int, const Workbook::Row&) { return false; });
        // The progress callback samples memory while rows are being imported; a sample taken only
        // at the end could miss what was released before it.
        const GoodsImporter::Outcome out = GoodsImporter::run(db(), *book, 0, GoodsImporter::autoMap(titles), typeId,
            Clock::today(), [&](int) { run.peak = qMax(run.peak, Bench::residentKb()); });
        if (!out.ok)
            Bench::fail(QStringLiteral("import: %1 %2").arg(out.error, out.errorLines.value(0)));
        run.appended = out.appended;
        // Sampled once more while the workbook is still open, since book lives until the end of
        // this lambda.
        run.peak = qMax(run.peak, Bench::residentKb());
    });
    return run;
}

// The back-fill as the old window did it: sale by sale, every statement committed by itself.
void backfillStatementByStatement(int goodsLibId, double cost)
{
    QStringList sales;
    QSqlQuery find = Db::query(db(),
        QStringLiteral("select distinct S_SaleMaster.SaleNo from S_SaleMaster, S_SaleSlave where S_SaleMaster.SaleNo = "
                       "S_SaleSlave.SaleNo and (S_SaleSlave.srefDef1 = 0 or S_SaleSlave.srefDef1 is null) and "
                       "S_SaleSlave.GoodsLibId = ?"),
        {goodsLibId});
    // The sale numbers are collected before anything is written: the updates below change
    // srefDef1, on which this very query filters, and the rows seen by a SELECT still running over
    // a changing table are not defined in SQLite.
    while (find.next())
        sales << find.value(0).toString();
    for (const QString& sale : sales) {
        // Zero and null both count as no cost. Lines that already have one keep it.
        Db::exec(db(),
            QStringLiteral("update S_SaleSlave set srefDef1 = ? where SaleNo = ? and GoodsLibId = ? and "
                           "(srefDef1 = 0 or srefDef1 is null)"),
            {SSWR(cost), sale, goodsLibId});
        // Counts the uncosted lines of the whole sale, not just of this goods item. A sale with
        // another goods item still without cost therefore gets mintDef1 0, and only a fully costed
        // one gets -1.
        const int missing = Db::scalar(db(),
            QStringLiteral("select count(*) from S_SaleSlave where SaleNo = ? and (srefDef1 = 0 or srefDef1 is null)"), {sale})
                                .toInt();
        // Profit is money less amount times cost, summed over the sale: one line of 15 for 2
        // pieces at cost 3 gives 15 - 6 = 9. A line whose cost is null drops out of the sum, while
        // one with cost 0 adds its full money.
        const double profit = SSWR(Db::scalar(db(),
            QStringLiteral("select sum(SaleSlaveMoney - SaleSlaveAmount * srefDef1) from S_SaleSlave where SaleNo = ?"), {sale})
                                       .toDouble());
        Db::exec(db(), QStringLiteral("update S_SaleMaster set mrefDef1 = ?, mintDef1 = ? where SaleNo = ?"),
            {profit, missing == 0 ? -1 : 0, sale});
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    const QString goodsDb = qEnvironmentVariable("BENCH_GOODS_DB");
    if (goodsDb.isEmpty() || !QFile::exists(goodsDb))
        Bench::fail(QStringLiteral("BENCH_GOODS_DB: the database with 50,000 goods that scripts/bench makes"));
    Bench::AppFolder folder(goodsDb);
    folder.freshDatabase();
    const auto module = Bench::openDataModule();
    // Holds the clock at noon of the database's own day, so results do not depend on the day the
    // bench is run; the import takes its date from here as well.
    Clock::setFixed(QDateTime(Bench::databaseToday(), QTime(12, 0)));
    RetailConfig::setProfitChk(folder.path(), true);
    const int runs = Bench::runs(15);
    const auto file = [&] { return folder.database(); };
    const int goods = Db::scalar(db(), QStringLiteral("select count(*) from S_GoodsLib")).toInt();

    // Opening from the goods icon: tree with counts, all goods, the stock sums, the first screen.
    std::unique_ptr<TFManGoodsLib> library;
    // The second function closes the previous window outside the timed part. It has to run before
    // a run and not after it, because the window of the last run is still used below for the row
    // count and the footer.
    const Bench::Figures open = Bench::measure(
        runs,
        [&] {
            library = std::make_unique<TFManGoodsLib>();
            library->ShowStockGroup();
            library->findClick();
            library->show();
            showFirstScreen(library.get());
        },
        [&] { library.reset(); });
    // Put in for all four %1 marks of the shell script, three times as a subquery and once with
    // ORDER BY and LIMIT behind it, so it must carry neither an order of its own nor a semicolon.
    const QString all = GoodsQueries::baseSelect();
    Bench::report(QStringLiteral("library.open"),
        QStringLiteral("TFManGoodsLib with stock sums, first screen of %1 goods").arg(library->model()->rowCount()), open,
        QStringLiteral("sqlite3 shell: types, grouped count, count(*), first page, two sums"),
        Bench::measureShell(runs, file,
            QStringLiteral("SELECT * FROM S_GoodsType ORDER BY TypeNo; SELECT S_GoodsLib.GoodsTypeId, PARENTID, count(*) "
                           "FROM S_GoodsLib, S_GoodsType WHERE S_GoodsLib.GoodsTypeId = S_GoodsType.GoodsTypeId GROUP BY "
                           "S_GoodsLib.GoodsTypeId, PARENTID; SELECT count(*) FROM (%1); %1 ORDER BY GoodsLibId LIMIT 200; "
                           "SELECT sum(GoodsStock) FROM (%1); SELECT sum(stockMoney) FROM (%1);")
                .arg(all)));
    say(QStringLiteral("library.footer.values: stock %1, stock value %2")
            .arg(library->grid()->footerText(0, library->grid()->columnOf(QStringLiteral("GoodsStock"))),
                library->grid()->footerText(0, library->grid()->columnOf(QStringLiteral("stockMoney")))));

    Bench::PlainConnection plain(folder.database());
    // Works on the grid of the window left open by the opening test, so only the sums are timed
    // and not the loading of the goods.
    const Bench::Figures footer = Bench::measure(runs, [&] { library->grid()->refreshFooter(); });
    Bench::report(QStringLiteral("library.footer"), QStringLiteral("the two stock sums over %1 goods").arg(goods), footer,
        QStringLiteral("sqlite3 library: sum(GoodsStock), sum(LastPrice * GoodsStock)"), Bench::measure(runs, [&] {
            plain.run(QStringLiteral("select sum(GoodsStock), sum(LastPrice * GoodsStock) from S_GoodsLib"));
        }));

    // The tree is loaded once beforehand, so the timing covers the counting alone.
    TreeTable table(GoodsTypes::treeLayout());
    table.load(db());
    const Bench::Figures counts = Bench::measure(runs, [&] { GoodsTypes::count(db(), table); });
    Bench::report(QStringLiteral("library.typecounts"), QStringLiteral("goods per type, one grouped query"), counts,
        QStringLiteral("sqlite3 library: the same statement"), Bench::measure(runs, [&] {
            plain.run(QStringLiteral("SELECT S_GoodsLib.GoodsTypeId, PARENTID, count(*) FROM S_GoodsLib, S_GoodsType WHERE "
                                     "S_GoodsLib.GoodsTypeId = S_GoodsType.GoodsTypeId GROUP BY S_GoodsLib.GoodsTypeId, PARENTID"));
        }));

    // For goods, no cost means BuyNowPrice is 0 or null, as the comparison statement spells out;
    // sale lines keep theirs in srefDef1.
    const Bench::Figures missing = Bench::measure(runs, [&] { GoodsQueries::missingCostCount(db()); });
    Bench::report(QStringLiteral("library.missingcost"),
        QStringLiteral("goods without cost: %1").arg(GoodsQueries::missingCostCount(db())), missing,
        QStringLiteral("sqlite3 library: the same count"), Bench::measure(runs, [&] {
            plain.run(QStringLiteral("select count(GoodsLibId) from S_GoodsLib where (BuyNowPrice = 0) or (BuyNowPrice is null)"));
        }));

    // Best seller by number of sale lines, not by pieces or money, as it is the lines that the
    // fetching comparison has to read.
    const int bestSeller
        = Db::scalar(db(), QStringLiteral("select GoodsLibId from S_SaleSlave group by GoodsLibId order by count(*) desc limit 1"))
              .toInt();
    const int lines = Db::scalar(db(), QStringLiteral("select count(*) from S_SaleSlave where GoodsLibId = ?"), {bestSeller}).toInt();
    // A refusal leaves the goods in place, so every run meets the same work. Any other outcome
    // ends the bench, since later runs would no longer measure the same check.
    const Bench::Figures check = Bench::measure(runs, [&] {
        if (GoodsQueries::removeGoods(db(), bestSeller) != GoodsQueries::DeleteOutcome::HasSales)
            Bench::fail(QStringLiteral("the best seller was deleted"));
    });
    Bench::report(QStringLiteral("library.deletecheck"),
        QStringLiteral("delete refused by EXISTS for the best seller (%1 sale lines)").arg(lines), check,
        QStringLiteral("sqlite3 library: every sale line of it fetched"), Bench::measure(runs, [&] {
            plain.run(QStringLiteral("select * from S_SaleSlave where GoodsLibId = ?"), {QString::number(bestSeller)});
        }));
    // Closed before importSheet reads its starting memory, so the window and its pages are not in
    // use during the import.
    library.reset();

    // Import of a 10,000-row sheet, and of 40,000 rows to see that memory does not follow the rows.
    QTemporaryDir dir;
    // The imported goods get a type of their own, added only after the type counts and the other
    // figures on the original goods have been taken.
    const int typeId = GoodsTypes::add(db(), {-1, QStringLiteral("99"), QStringLiteral("导入测试"), 0});
    const QString sheet = writeSheet(dir, 10000);
    const QString large = writeSheet(dir, 40000);
    const int importRuns = qMin(runs, 5);
    const ImportRun ten = importSheet(sheet, typeId, importRuns);
    QElapsedTimer openpyxlTimer;
    std::vector<double> openpyxlMs;
    for (int i = 0; i < importRuns; ++i) {
        // Starting the Python process and loading openpyxl fall within this time.
        openpyxlTimer.start();
        python({QStringLiteral("-c"),
            QStringLiteral("import sys,openpyxl\n"
                           "ws=openpyxl.load_workbook(sys.argv[1],read_only=True).active\n"
                           "n=sum(1 for r in ws.iter_rows(values_only=True))\n"),
            sheet});
        openpyxlMs.push_back(openpyxlTimer.nsecsElapsed() / 1e6);
    }
    // Sorted because the median and the best time are read by position: with 5 runs the median is
    // element 2 and the best is element 0. With an even number it is the upper of the two middle
    // values.
    std::sort(openpyxlMs.begin(), openpyxlMs.end());
    Bench::Figures openpyxlFigures {openpyxlMs[openpyxlMs.size() / 2], openpyxlMs.front(), int(openpyxlMs.size())};
    Bench::report(QStringLiteral("import.xlsx10k"),
        QStringLiteral("%1 rows read, checked and written in one transaction").arg(ten.appended), ten.figures,
        QStringLiteral("openpyxl (read-only mode) only reading the same sheet"), openpyxlFigures);
    // Its starting memory is read afresh, so whatever the 10,000-row runs left resident belongs to
    // the baseline and not to the growth reported for 40,000.
    const ImportRun forty = importSheet(large, typeId, 1);
    say(QStringLiteral("import.memory: resident memory grew by %1 kB during 10,000 rows and by %2 kB during 40,000 "
                       "rows (%3 ms for 40,000)")
            .arg(ten.peak - ten.before)
            .arg(forty.peak - forty.before)
            .arg(forty.figures.medianMs, 0, 'f', 0));

    // The back-fill of one goods item sold 50,000 times without a cost.
    const int item = Db::scalar(db(), QStringLiteral("select min(GoodsLibId) from S_GoodsLib")).toInt();
    {
        // Makes 50,000 sales of one line each in a single commit. Both statements build the number
        // alike, so i = 1 gives X00000000001 in master and slave and the two join. Each line is 2
        // pieces at 7.5, money 15; with cost 0 the master's profit starts at the full 15, and
        // mintDef1 0 marks it as not fully costed.
        Db::Transaction t(db());
        Db::exec(db(), QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 50000) "
                                      "insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                                      "SaleSlaveMoney, srefDef1) select printf('X%011d', i), ?, 2, 7.5, 15, 0 from n"),
            {item});
        Db::exec(db(), QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 50000) "
                                      "insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, mrefDef1, mintDef1) "
                                      "select printf('X%011d', i), '2024-05-01 10:00:00', 15, 15, 0 from n"));
        t.commit();
    }
    // Puts back every column the back-fill changes, in the made-up sales only, which the X prefix
    // picks out. Without it a second run would find no uncosted lines and time next to nothing.
    const auto reset = [&] {
        Db::exec(db(), QStringLiteral("update S_SaleSlave set srefDef1 = 0 where GoodsLibId = ? and SaleNo like 'X%'"), {item});
        Db::exec(db(), QStringLiteral("update S_SaleMaster set mrefDef1 = 15, mintDef1 = 0 where SaleNo like 'X%'"));
    };
    const int backfillRuns = qMin(runs, 3);
    ShopLedger::BackfillResult result;
    // Only the outcome of the last run is kept in result, and that is the one checked and
    // reported.
    const Bench::Figures setBased = Bench::measure(
        backfillRuns, [&] { result = ShopLedger::backfillCost(db(), item, 3.125); }, reset);
    if (!result.ok)
        Bench::fail(result.error);
    // Has to be read before the next measurement, whose reset sets mrefDef1 back to 15. With the
    // cost kept at 3.125 each sale earns 15 - 2 * 3.125 = 8.75, or 437,500.00 in all; a cost
    // rounded to 3.13 would give 8.74 and 437,000.00.
    const double profit = Db::scalar(db(), QStringLiteral("select sum(mrefDef1) from S_SaleMaster where SaleNo like 'X%'")).toDouble();
    // One run: 200,000 statements, each its own commit.
    const Bench::Figures oneByOne = Bench::measure(1, [&] { backfillStatementByStatement(item, 3.125); }, reset);
    Bench::report(QStringLiteral("backfill.50k"),
        QStringLiteral("cost into %1 lines of %2 sales, profits recomputed, one transaction").arg(result.lines).arg(result.sales),
        setBased, QStringLiteral("sale by sale, every statement committed by itself"), oneByOne);
    say(QStringLiteral("backfill.check: profit of the 50,000 sales %1 (set-based, unrounded cost 3.125)").arg(profit, 0, 'f', 2));
    // The module is destroyed when main returns, so the global pointer is cleared first; db() must
    // not be called after this.
    DM_ADOConn = nullptr;
    return 0;
}
