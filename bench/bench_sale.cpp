// The sale: the save of a 20-line sale against the same statements in the sqlite3 shell, with the query plan of
// the day's number; the customer's last price of a goods item for a customer with 5,000 sales against the plain
// sqlite3 library; the quick customer pick opening on every customer and filtering per keystroke, against reading
// the same columns on a plain connection; 200 scanned lines into one sale; and 200 saves killed at random moments
// (SIGKILL) on a copy of the large database, then checked.
#include "bench/BenchSupport.h"
#include "core/logic/Money.h"
#include "core/logic/UnitDM.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/EditGoodsSale.h"
#include "shop/logic/QuickCustomers.h"
#include "shop/logic/SaleGoods.h"
#include "shop/logic/SaleLines.h"
#include "shop/logic/SaleNumbers.h"
#include "shop/logic/SaleSave.h"
#include "tests/shop/LedgerCheck.h"
#include "tests/shop/SaleKillDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTableView>
#include <QTextStream>

namespace {

void say(const QString& line)
{
    // Qt::endl flushes the stream, so each line is out before the next measurement starts and
    // survives an abort later in the run.
    QTextStream(stdout) << line << Qt::endl;
}

// Works through the data module's global connection, so main has to open the module before a bench
// calls this.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Takes the first column of each row in query order. No rows give an empty list, and several
// callers take first() of it directly, so their offsets need a database that large: offset 500
// needs at least 501 customers.
QList<int> ids(const QString& sql)
{
    QList<int> list;
    QSqlQuery q = Db::query(db(), sql);
    while (q.next())
        list << q.value(0).toInt();
    return list;
}

// The generator comes in by reference, so successive calls draw different sales while the fixed
// seed keeps the whole sequence repeatable. The goods list must not be empty, and the same goods
// item can be drawn for more than one line.
SaleDraft twentyLines(int customId, const QList<int>& goods, QRandomGenerator& rng)
{
    SaleDraft d;
    d.customId = customId;
    d.saleDate = Clock::now();
    d.sendDate = d.saleDate;
    d.operatorName = QStringLiteral("Admin");
    for (int i = 0; i < 20; ++i) {
        SaleLine l;
        l.goodsLibId = goods.at(rng.bounded(int(goods.size())));
        l.quantity = 1 + rng.bounded(4);
        // bounded(9999) gives 0 to 9998, so prices run from 1.00 to 100.98 in whole cents.
        l.price = 1 + rng.bounded(9999) / 100.0;
        l.money = SaleLineMath::amount(l.price, l.quantity, {});
        l.points = l.quantity;
        l.cost = l.price / 2;
        d.lines << l;
    }
    return d;
}

// The save's statements with literal values, as one transaction for the sqlite3 shell (round for sswr).
QString shellSave(const SaleDraft& d)
{
    QString sql = QStringLiteral("begin;\n");
    // This is SQL text, evaluated by sqlite when the script runs, not a number fixed here. The
    // same script can therefore be run repeatedly and store its sale under a new random number
    // each time.
    const QString no = QStringLiteral("'S' || abs(random())");
    sql += QStringLiteral("select SaleNo from S_SaleMaster where SaleNo between '%10000' and '%19999' and "
                          "length(SaleNo) = 12 order by SaleNo desc limit 1;\n")
               .arg(Clock::today().toString(QStringLiteral("yyyyMMdd")));
    sql += QStringLiteral("insert or replace into S_SALENUMBERLOG values ('shell', 1);\n");
    // random() would give another value at each mention, so the number is drawn once into a
    // temporary table. The statements below read it from n, which ties lines, payment and master
    // row to one sale.
    sql += QStringLiteral("create temp table n as select %1 as SaleNo;\n").arg(no);
    for (const SaleLine& l : d.lines) {
        sql += QStringLiteral(
            "insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
            "SaleSlavePoint, SaleSlaveMoney, srefDef1) select SaleNo, %1, %2, %3, %4, %5, %6 from n;\n")
                   .arg(l.goodsLibId)
                   .arg(l.quantity)
                   .arg(l.price)
                   .arg(l.points)
                   .arg(l.money)
                   .arg(l.cost.toDouble());
        // One arg() call fills both places of %1: a quantity of 3 adds 3 to SaleAmount and takes 3
        // from GoodsStock. Null columns count as 0, and goods that occur on two lines are updated
        // twice, so both quantities add up.
        sql += QStringLiteral("update S_GoodsLib set SaleAmount = coalesce(SaleAmount, 0) + %1, GoodsStock = "
                              "coalesce(GoodsStock, 0) - %1, LastSaleDate = '2026-01-01' where GoodsLibId = %2;\n")
                   .arg(l.quantity)
                   .arg(l.goodsLibId);
    }
    // The 40 points are a constant, not the draft's sum, which lies between 20 and 80. The write
    // to the customer row is what counts for the timing.
    sql += QStringLiteral("update S_CustomInfo set NowPoint = round(coalesce(NowPoint, 0) + 40, 2), TotalPoint = "
                          "round(coalesce(TotalPoint, 0) + 40, 2), MyInt1 = 0 where CustomId = %1;\n")
               .arg(d.customId);
    sql += QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SendDate) select SaleNo, "
                          "'2026-01-01 10:00:00', %1, '2026-01-01 10:00:00' from n;\n")
               .arg(d.customId);
    // The payment is summed from the lines just stored, so they must be inserted before this. It
    // equals the sale's total, which leaves nothing outstanding in the updates below.
    sql += QStringLiteral("insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) select n.SaleNo, "
                          "'2026-01-01 10:00:00', round(coalesce(sum(SaleSlaveMoney), 0), 2) from n, S_SaleSlave l "
                          "where l.SaleNo = n.SaleNo;\n");
    // Three updates in this order, because an SQL update computes its right-hand sides from the
    // row's old values. NOTRECIEVEMONEY needs SaleMoney and RECIEVEMONEY already written by the
    // first one. The last one stores money less quantity times cost: a line of 2 pieces with money
    // 20 and cost 5 contributes 20 - 2 * 5 = 10.
    sql += QStringLiteral(
        "update S_SaleMaster set SaleMoney = (select round(coalesce(sum(SaleSlaveMoney), 0), 2) from S_SaleSlave "
        "where SaleNo = S_SaleMaster.SaleNo), RECIEVEMONEY = (select round(coalesce(sum(RECIEVEMONEY), 0), 2) from "
        "S_RECIEVELIST where SaleNo = S_SaleMaster.SaleNo), mrefDef2 = (select round(coalesce(sum(PayoutMoney), 0), "
        "2) from S_PayoutList where SaleNo = S_SaleMaster.SaleNo), DecMoney = (select -coalesce(sum(CHARGEMONEY), 0) "
        "from S_MONEYLOG2 where SALENO = S_SaleMaster.SaleNo and LOGFLAG = 2) where SaleNo in (select SaleNo from n);\n"
        "update S_SaleMaster set NOTRECIEVEMONEY = round(SaleMoney - RECIEVEMONEY, 2) where SaleNo in (select SaleNo "
        "from n);\n"
        "update S_SaleMaster set mrefDef1 = (select round(sum(SaleSlaveMoney - SaleSlaveAmount * coalesce(srefDef1, "
        "0)), 2) from S_SaleSlave l where l.SaleNo = S_SaleMaster.SaleNo), mintDef1 = -1 where SaleNo in (select "
        "SaleNo from n);\n");
    // Runs after the master row is inserted, so that max(SaleDate) takes the new sale into
    // account. The commit closes the transaction opened at the top of the script.
    sql += QStringLiteral("update S_CustomInfo set LastSaleDate = (select max(SaleDate) from S_SaleMaster where "
                          "CustomID = %1) where CustomId = %1;\ncommit;\n")
               .arg(d.customId);
    return sql;
}

// Times the program's save and the shell script on the same database file. Sales from both stay in
// the file, so the tables grow during the runs and the later benches see these rows.
void saveBench(Bench::AppFolder& folder)
{
    QRandomGenerator rng(1);
    const QList<int> goods = ids(QStringLiteral("select GoodsLibId from S_GoodsLib limit 500"));
    const int customer
        = ids(QStringLiteral("select CustomId from S_CustomInfo order by CustomId limit 1 offset 500")).first();
    QString error;
    QSqlQuery plan = Db::query(db(), QStringLiteral("explain query plan ") + SaleNumbers::highestOnFileStatement(),
        {QStringLiteral("202601010000"), QStringLiteral("202601019999")}, &error);
    QStringList steps;
    // Column 3 of sqlite's explain query plan is the readable detail text, which tells whether a
    // step searches an index or scans a table.
    while (plan.next())
        steps << plan.value(3).toString();
    say(QStringLiteral("day's number query plan: %1").arg(steps.join(QStringLiteral(" / "))));
    const int runs = Bench::runs(30);
    // The draft is built inside the timed function, so its small cost counts towards our figure,
    // and each run saves a different sale.
    const auto ours = Bench::measure(runs, [&] {
        const auto r = SaleSave::save(db(), twentyLines(customer, goods, rng), Clock::now());
        if (!r.ok)
            Bench::fail(r.error);
    });
    // Built once and outside the timing. Repeated runs insert the same lines, but under a new sale
    // number.
    const QString script = shellSave(twentyLines(customer, goods, rng));
    const auto shell = Bench::measureShell(
        runs, [&] { return folder.database(); }, script);
    Bench::report(QStringLiteral("save of a 20-line sale"), QStringLiteral("SaleSave::save"), ours,
        QStringLiteral("sqlite3 shell, same statements (process included)"), shell);
    // The shell's own start and exit, to read the line above by.
    const auto start = Bench::measureShell(runs, [&] { return folder.database(); }, QStringLiteral("select 1;"));
    // Taking this reference time from the shell time reported before it leaves roughly what the
    // statements themselves cost.
    Bench::report(QStringLiteral("sqlite3 shell start and exit alone"), QStringLiteral("SaleSave::save"), ours,
        QStringLiteral("sqlite3 shell, select 1"), start);
}

void lastPriceBench(Bench::AppFolder& folder)
{
    // A customer with 5,000 sales of two lines each, one of them the goods item looked up.
    const int customer
        = ids(QStringLiteral("select CustomId from S_CustomInfo order by CustomId limit 1 offset 700")).first();
    const QList<int> goods = ids(QStringLiteral("select GoodsLibId from S_GoodsLib limit 2 offset 40"));
    {
        // One transaction covers all 15,000 inserts, 5,000 master rows and 10,000 lines. Otherwise
        // each insert would be a commit of its own and the preparation would take far longer.
        Db::Transaction t(db());
        for (int i = 0; i < 5000; ++i) {
            // Padding to eight digits, as in LP00000042 for 42, makes text order equal to numeric
            // order. The reference query relies on that when it sorts by SaleNo descending to find
            // the latest sale.
            const QString no = QStringLiteral("LP%1").arg(i, 8, 10, QLatin1Char('0'));
            Db::exec(db(),
                QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney) values "
                               "(?, '2025-01-01 10:00:00', ?, 3)"),
                {no, customer});
            for (int g : goods)
                Db::exec(db(),
                    QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, "
                                   "SaleSlavePrice, SaleSlaveMoney) values (?, ?, 1, 1.5, 1.5)"),
                    {no, g});
        }
        // The reference reads through a second connection, which sees the rows once they are
        // committed.
        t.commit();
    }
    const int runs = Bench::runs(200);
    QString price;
    const auto ours = Bench::measure(runs, [&] { price = SaleGoods::lastPrice(db(), customer, goods.first()); });
    Bench::PlainConnection plain(folder.database());
    const auto reference = Bench::measure(runs, [&] {
        plain.run(QStringLiteral("select l.SaleSlaveAmount, l.SaleSlavePrice, l.SaleSlaveMoney from S_SaleSlave l "
                                 "join S_SaleMaster m on m.SaleNo = l.SaleNo where l.GoodsLibId = ? and m.CustomID = ? "
                                 "order by l.SaleNo desc, l.SaleSlaveID desc limit 1"),
            {QString::number(goods.first()), QString::number(customer)});
    });
    Bench::report(QStringLiteral("last price, customer with 5,000 sales (%1)").arg(price),
        QStringLiteral("SaleGoods::lastPrice"), ours, QStringLiteral("sqlite3 library, same statement"), reference);
}

void quickPickBench(Bench::AppFolder& folder)
{
    const int customers = Db::scalar(db(), QStringLiteral("select count(*) from S_CustomInfo")).toInt();
    const long before = Bench::residentKb();
    // Declared outside the timed function so that the last loaded model survives it, both for the
    // memory figure and for the filter runs below.
    std::unique_ptr<QuickCustomersModel> model;
    const auto open = Bench::measure(Bench::runs(10), [&] {
        model = std::make_unique<QuickCustomersModel>(db());
        if (!model->load())
            Bench::fail(QStringLiteral("the quick pick did not load"));
        // Reads the cells of the first 30 rows, about what a first screen would ask for, so that
        // work the model puts off until data() is timed too. qMin covers a list with fewer rows.
        for (int row = 0; row < qMin(30, model->rowCount()); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                model->data(model->index(row, column));
    });
    // Taken while the last model is still alive. It is the growth of the whole process over all
    // opening runs, not the exact size of one model.
    const long memory = Bench::residentKb() - before;
    Bench::PlainConnection plain(folder.database());
    const auto reference = Bench::measure(Bench::runs(10),
        [&] { plain.run(QStringLiteral("select CustomId, NAMEPY, COMPANYPY, CustomNo from S_CustomInfo")); });
    Bench::report(QStringLiteral("quick customer pick opening, %1 customers (+%2 kB)").arg(customers).arg(memory),
        QStringLiteral("QuickCustomersModel::load"), open, QStringLiteral("sqlite3 library, reading the keys"),
        reference);
    const QStringList typed {QStringLiteral("Z"), QStringLiteral("ZH"), QStringLiteral("ZHA"), QStringLiteral("W"),
        QStringLiteral("WX"), QStringLiteral("1"), QStringLiteral("12")};
    int i = 0;
    // Steps through the seven entries and starts over: the eighth call filters by Z again. The
    // sequence thus covers narrowing a prefix as well as switching to an unrelated one.
    const auto filter = Bench::measure(Bench::runs(50), [&] { model->setFilter(typed.at(i++ % typed.size())); });
    Bench::Figures none;
    Bench::report(QStringLiteral("quick customer pick, filter per keystroke"), QStringLiteral("setFilter"), filter,
        QStringLiteral("(no reference)"), none);
}

// Sends key events to a real sale window. The grouping keeps bar codes that belong to exactly one
// goods item, so a scan cannot match several.
void scanBench()
{
    // Goods with distinct bar codes; each scan is a burst of keys 5 ms apart ending in Enter.
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select GoodsBar from S_GoodsLib where GoodsBar is not null and "
                       "GoodsBar <> '' group by GoodsBar having count(*) = 1 limit 200"));
    QStringList codes;
    while (q.next())
        codes << q.value(0).toString();
    if (codes.size() < 200)
        Bench::fail(QStringLiteral("fewer than 200 distinct bar codes"));
    qint64 keyTime = 0;
    // The form reads keyTime through this function, so the gaps between keys are simulated and do
    // not depend on how fast the machine handles the events.
    TFEditGoodsSale::setKeyClock([&] { return keyTime; });
    auto* sale = new TFEditGoodsSale;
    sale->SaleAppend(
        QString::number(ids(QStringLiteral("select CustomId from S_CustomInfo limit 1 offset 900")).first()));
    sale->show();
    sale->activateWindow();
    QApplication::setActiveWindow(sale);
    QApplication::processEvents();
    QList<double> perScan;
    for (const QString& code : std::as_const(codes)) {
        QElapsedTimer timer;
        timer.start();
        // A second of simulated time separates one scan from the next, against 5 ms between keys.
        // For a 13-digit code the first key comes at 1005, Enter at 1070, and the next scan starts
        // at 2075.
        keyTime += 1000;
        for (const QChar c : code + QLatin1Char('\r')) {
            keyTime += 5;
            // Looked up anew for each key, since handling the previous one may have moved the
            // focus. The grid's view takes the key when no widget has the focus.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : sale->grid()->view();
            // Characters travel as the event's text with key code 0; the closing carriage return
            // alone gets a real key code.
            QKeyEvent press(QEvent::KeyPress, c == QLatin1Char('\r') ? Qt::Key_Return : 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &press);
            // Work the form posts while handling a key runs here, inside the measured time.
            QApplication::processEvents();
        }
        QApplication::processEvents();
        perScan << timer.nsecsElapsed() / 1e6;
    }
    std::sort(perScan.begin(), perScan.end());
    say(QStringLiteral("200 scans into one sale: %1 lines, per scan median %2 ms, max %3 ms, 95th percentile %4 ms")
            .arg(sale->lines()->rowCount())
            .arg(perScan.at(perScan.size() / 2), 0, 'f', 2)
            .arg(perScan.last(), 0, 'f', 2)
            .arg(perScan.at(perScan.size() - 5), 0, 'f', 2));
    delete sale;
}

// Needs the data module closed, because the database file is replaced first. The fresh copy also
// drops the sales of the earlier benches, so that they do not enter the check.
void killBench(Bench::AppFolder& folder)
{
    folder.freshDatabase();
    const auto r = SaleKillDriver::run(QStringLiteral(ORVANE_KILL_WORKER), folder.database(), 200, 11, 30000);
    // The yes or no hangs on the wording of the violations: it is yes when none contains "reported
    // but not". A change of that text in the checker has to be made here too.
    say(QStringLiteral("SIGKILL during 200 saves on a copy of the large database: %1 sales on file, %2 kills, "
                       "%3 reported committed and all on file: %4; integrity_check: %5; invariant violations: %6; %7 s")
            .arg(r.saves)
            .arg(r.kills)
            .arg(r.reported)
            .arg(r.violations.filter(QStringLiteral("reported but not")).isEmpty() ? QStringLiteral("yes")
                                                                                   : QStringLiteral("no"))
            .arg(r.integrity)
            .arg(r.violations.size())
            .arg(r.milliseconds / 1000.0, 0, 'f', 1));
    // Violations by rule, with the first sale of each.
    QMap<QString, QStringList> byRule;
    // Splits at the first ": " and leaves later ones in the detail: "total: S1: 5" goes under
    // "total" as "S1: 5". A text without the separator becomes a rule of its own with an empty
    // detail.
    for (const QString& v : r.violations)
        byRule[v.section(QStringLiteral(": "), 0, 0)] << v.section(QStringLiteral(": "), 1);
    for (auto it = byRule.begin(); it != byRule.end(); ++it)
        say(QStringLiteral("  %1: %2 sales, e.g. %3").arg(it.key()).arg(it.value().size()).arg(it.value().first()));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString large = Bench::largeDatabase(argc, argv);
    Bench::quietQt();
    // Holds the program's clock at noon of the database's last day, before the data module opens,
    // so the dates of the saved sales do not depend on when the bench is run.
    Clock::setFixed(QDateTime(Bench::databaseToday(), QTime(12, 0)));
    Bench::AppFolder folder(large);
    folder.freshDatabase();
    {
        // The inner block limits the module's life to the benches that use its connection; it is
        // gone before killBench replaces the database.
        auto module = Bench::openDataModule();
        saveBench(folder);
        lastPriceBench(folder);
        quickPickBench(folder);
        scanBench();
    }
    killBench(folder);
    return 0;
}
