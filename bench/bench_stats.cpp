// The sales and expense statistics on the large database (1,000,000 sale lines, 150,000 sales): each window opened
// over all time (this year for the monthly windows, which need dates) with its first screen, footers and charts,
// beside the same SQL in the sqlite3 shell in the same run; the goods statistics also beside the grouping through the
// goods index (the plan SQLite takes without the "+"); one customer's lines and chart for the walk-in customer; the
// chart export of every goods item into a PDF, its time and the growth of the peak memory.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "platform/DataGrid.h"
#include "platform/FileDialogs.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/MoneyRule.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/CardLogQuery.h"
#include "shop/SateAreaSale.h"
#include "shop/SearchCustomSale.h"
#include "shop/StatCustomSale.h"
#include "shop/StatGoodsSale.h"
#include "shop/StatPayout.h"
#include "shop/StatSaleMonth.h"
#include "shop/logic/MemberCard.h"
#include "shop/logic/SalesStats.h"
#include "tests/support/Counting.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineSeries>
#include <QTableView>

namespace {

// The bound values are written into the text, as the shell has nothing to bind them with. The
// closing semicolon lets callers put several statements one after the other.
QString shell(const SalesStats::Statement& s)
{
    return Bench::shellStatement(s.sql, s.values) + QLatin1Char(';');
}

// The highest resident memory of the process since the last reset, in kB.
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // The answer is -1 when the status cannot be opened or has no such line, so it cannot be
    // mistaken for a size.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as VmHWM: 123456 kB loses its six-character label and the padding, and the first
    // word left is the number.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void resetPeak()
{
    // On Linux, writing 5 here sets the peak resident size back to the present one. If the file
    // cannot be opened nothing happens, and the later peak then covers the whole life of the
    // process.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

/** Answers the export's save dialog with a file and opens nothing. */
class BenchDialogs : public FileDialogs
{
public:
    // Has to be set before the export asks for a name. An empty one would look like a cancelled
    // dialog.
    QString file;
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&, QString*, bool) override
    {
        return file;
    }
    // The empty answers here and for the folder mean cancelled, so code that asks for them goes no
    // further.
    QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&, QString*) override { return {}; }
    QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    void printPreview(
        QWidget*, const QString&, const std::function<void(QPrinter*)>&, QPageLayout::Orientation) override
    { }
    // Reports success without starting a viewer, so that the export can finish unattended.
    bool openDocument(const QString&) override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    // Set before the application object is made, because Qt chooses its platform plugin there. The
    // windows can then be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench::quietQt();
    const QString large = Bench::largeDatabase(argc, argv);
    Bench::AppFolder folder(large);
    folder.freshDatabase();
    // Kept to the end of main: the windows and the queries below all use its connection.
    const std::unique_ptr<TDM_ADOConn> dm = Bench::openDataModule();
    const QDate today = Bench::databaseToday();
    // The windows take their current day from this clock, so it must agree with the year used for
    // the shell statements below.
    Clock::setFixed(QDateTime(today, QTime(12, 0)));
    const int runs = Bench::runs(5);
    // Handed to the shell measurements, which ask for the path through it.
    const auto database = [&folder] { return folder.database(); };
    // Shown and filled: the statistics are counted on a worker, and the user waits for their rows.
    const auto screen = [](QWidget* w) {
        // A fixed size keeps the number of visible rows, and with it the work for the first
        // screen, the same in each run.
        w->resize(1200, 760);
        w->show();
        // The repaint draws at once instead of waiting for the event loop. The events already
        // queued are then handled before the wait for the worker's counts begins.
        w->repaint();
        QApplication::processEvents();
        if (!waitCounted(w, 600000))
            Bench::fail(QStringLiteral("the statistics were never counted"));
    };
    // A range without dates sets no limit and stands for all time.
    const SalesStats::Range allTime;
    // The year comes from the data's own day, not from the calendar of the machine, so the range
    // always falls within the sales in the database.
    const SalesStats::Range thisYear {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};

    // --- Goods statistics, as the launcher opens them: every sale ever made ---
    {
        std::unique_ptr<TFStatGoodsSale> w;
        // The second function prepares each run by dropping the window of the run before. The
        // window of the last run therefore stays alive, and the report reads its row count from
        // it. The same pattern returns in most blocks below.
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                w = std::make_unique<TFStatGoodsSale>();
                // The unique pointer owns the window, so the window must not delete itself when it
                // closes.
                w->setFreeOnClose(false);
                screen(w.get());
            },
            [&] { w.reset(); });
        const SalesStats::Statement s = SalesStats::goodsSales(allTime);
        const Bench::Figures sameSql = Bench::measureShell(runs, database, shell(s));
        Bench::report(QStringLiteral("goods statistics: all time, opening"),
            QStringLiteral("%1 goods items, first screen, footers and the three champions").arg(w->model()->rowCount()),
            ours, QStringLiteral("sqlite3 shell, the same statement"), sameSql);
        // In SQLite a unary plus keeps a column from being matched with an index. Taking it out
        // gives the planner back its free choice. The text has to match the statement exactly: if
        // the grouping is ever written differently, nothing is replaced and both figures measure
        // the same plan.
        QString indexWalk = shell(s);
        indexWalk.replace(QStringLiteral("group by +l.GoodsLibId"), QStringLiteral("group by l.GoodsLibId"));
        const Bench::Figures walk = Bench::measureShell(runs, database, indexWalk);
        // Both sides of this report come from the shell, so it compares the two plans without any
        // share of the window.
        Bench::report(QStringLiteral("goods statistics: all time, the grouping SQLite chooses by itself"),
            QStringLiteral("the same statement"), sameSql,
            QStringLiteral("sqlite3 shell, grouped through the goods index"), walk);
    }

    // --- Customer statistics: every customer who ever bought ---
    {
        std::unique_ptr<TFStatCustomSale> w;
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                w = std::make_unique<TFStatCustomSale>();
                w->setFreeOnClose(false);
                screen(w.get());
            },
            [&] { w.reset(); });
        const Bench::Figures sameSql = Bench::measureShell(runs, database, shell(SalesStats::customerSales(allTime)));
        Bench::report(QStringLiteral("customer statistics: all time, opening"),
            QStringLiteral("%1 customers, first screen and footers").arg(w->model()->rowCount()), ours,
            QStringLiteral("sqlite3 shell, the same statement"), sameSql);
        // The hover panel of the largest buyer (the walk-in customer).
        const Bench::Figures panel = Bench::measure(runs, [&] { w->showPanel(0); });
        // The customer is taken from the first row of the window, the same row whose panel was
        // measured, so the shell statement asks for the same goods.
        const QVariant first = w->model()->value(0, QStringLiteral("CustomId"));
        const Bench::Figures panelSql
            = Bench::measureShell(runs, database, shell(SalesStats::customerGoods(first, allTime)));
        Bench::report(QStringLiteral("customer statistics: hover panel of the first row"),
            QStringLiteral("%1 goods rows").arg(w->panel()->model()->rowCount()), panel,
            QStringLiteral("sqlite3 shell, the same statement"), panelSql);
    }

    // --- Provinces, as the launcher runs them: all time ---
    {
        std::unique_ptr<TFSateAreaSale> w;
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                w = std::make_unique<TFSateAreaSale>();
                w->setFreeOnClose(false);
                // The counting is started by hand here, before the wait, as the launcher does it.
                w->statClick();
                screen(w.get());
            },
            [&] { w.reset(); });
        // The cities are asked for the province in the first row of the window. The key has to be
        // read while the last window is still alive.
        const QString key = w->provinceModel()->value(0, QStringLiteral("provinceKey")).toString();
        // The two statements run in one call of the shell, one after the other, each closed by its
        // own semicolon.
        const Bench::Figures sameSql = Bench::measureShell(
            runs, database, shell(SalesStats::provinces(allTime)) + shell(SalesStats::cities(key, allTime)));
        Bench::report(QStringLiteral("province statistics: all time, opening"),
            QStringLiteral("%1 provinces and the cities of the first").arg(w->provinceModel()->rowCount()), ours,
            QStringLiteral("sqlite3 shell, the same two statements"), sameSql);
    }

    // --- Monthly sales and expenses, this year (they need dates) ---
    {
        std::unique_ptr<TFStatSaleMonth> w;
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                w = std::make_unique<TFStatSaleMonth>();
                w->setFreeOnClose(false);
                screen(w.get());
            },
            [&] { w.reset(); });
        // The empty second argument means no particular item, so the months are summed over all
        // goods. The window was given no dates, so the two agree only as long as it opens on the
        // current year of the fixed clock.
        const Bench::Figures sameSql
            = Bench::measureShell(runs, database, shell(SalesStats::monthlySales(thisYear, {})));
        Bench::report(QStringLiteral("monthly sales: this year, all goods, opening"),
            QStringLiteral("%1 months, grid and bar chart").arg(w->model()->rowCount()), ours,
            QStringLiteral("sqlite3 shell, the same statement"), sameSql);

        // Every goods item's chart into one PDF: time and memory.
        BenchDialogs dialogs;
        // The name is set before the dialogs are installed, as the export asks for it during the
        // click.
        dialogs.file = folder.path() + QStringLiteral("charts.pdf");
        // The former dialogs are kept because they have to be put back: the replacement lives only
        // in this block, and a pointer to it must not remain installed afterwards.
        FileDialogs* previous = FileDialogs::install(&dialogs);
        // The resident size is noted and the peak reset directly before the export, so that the
        // windows measured earlier do not count in its peak.
        const long before = Bench::residentKb();
        resetPeak();
        bool written = false;
        // Measured once, since a single run already draws the chart of every goods item.
        const Bench::Figures exportAll = Bench::measure(1, [&] { written = w->exportAllClick(); });
        // Read before the long text of statements is built below, which would raise the mark.
        const long peak = peakKb();
        FileDialogs::install(previous);
        // Checked only after the former dialogs are back in place.
        if (!written)
            Bench::fail(QStringLiteral("the chart export failed"));
        const int goods = Db::scalar(dm->ADOConn(), QStringLiteral("select count(*) from S_GoodsLib")).toInt();
        QString perItem;
        {
            // One statement is made for each item, named by its number, name and StrDef1 together.
            // The text grows with the goods list, hence the file below.
            QSqlQuery q = Db::query(
                dm->ADOConn(), QStringLiteral("select GoodsNo, GoodsName, StrDef1 from S_GoodsLib order by GoodsNo"));
            while (q.next())
                perItem += shell(SalesStats::monthlySales(
                    thisYear, {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}));
        }
        // Too long for one argument of the shell: read from a file.
        QFile statements(folder.path() + QStringLiteral("per-item.sql"));
        // The open is tested first, so nothing is written to a file that did not open. A negative
        // count from the write means it failed.
        if (!statements.open(QIODevice::WriteOnly) || statements.write(perItem.toUtf8()) < 0)
            Bench::fail(QStringLiteral("cannot write %1").arg(statements.fileName()));
        // Closing writes out what is still buffered. Without it the shell could read a file cut
        // off in the middle of a statement.
        statements.close();
        // The shell's own read command takes the statements from the file, so the argument stays
        // short however many goods there are.
        const Bench::Figures perItemSql
            = Bench::measureShell(1, database, QStringLiteral(".read '%1'").arg(statements.fileName()));
        // The export side includes drawing and writing the pages, and the shell side only the
        // queries, so the difference shows what the charts and the PDF cost.
        Bench::report(QStringLiteral("monthly sales: every goods item's chart into a PDF"),
            QStringLiteral("%1 pages, %2 MB file, resident %3 MB before, peak %4 MB during")
                .arg(goods + 1)
                .arg(QFile(dialogs.file).size() / 1e6, 0, 'f', 1)
                .arg(before / 1024.0, 0, 'f', 0)
                .arg(peak / 1024.0, 0, 'f', 0),
            exportAll, QStringLiteral("sqlite3 shell, the %1 statements alone").arg(goods), perItemSql);
    }
    {
        std::unique_ptr<TFStatPayoutMonth> w;
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                w = std::make_unique<TFStatPayoutMonth>();
                w->setFreeOnClose(false);
                screen(w.get());
            },
            [&] { w.reset(); });
        // The empty second argument again leaves the choice open, so the statement covers all
        // expenses of the year.
        const Bench::Figures sameSql
            = Bench::measureShell(runs, database, shell(SalesStats::monthlyExpenses(thisYear, {})));
        Bench::report(QStringLiteral("monthly expenses: this year, opening"),
            QStringLiteral("%1 months").arg(w->model()->rowCount()), ours,
            QStringLiteral("sqlite3 shell, the same statement"), sameSql);
    }

    // --- Expense items: all time ---
    {
        std::unique_ptr<TFStatPayout> w;
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                w = std::make_unique<TFStatPayout>();
                w->setFreeOnClose(false);
                screen(w.get());
            },
            [&] { w.reset(); });
        const Bench::Figures sameSql = Bench::measureShell(runs, database, shell(SalesStats::expenseItems(allTime)));
        Bench::report(QStringLiteral("expense items: all time, opening"),
            QStringLiteral("%1 items, grid and chart").arg(w->model()->rowCount()), ours,
            QStringLiteral("sqlite3 shell, the same statement"), sameSql);
    }

    // --- One customer's lines and chart: the walk-in customer, all time ---
    {
        // The walk-in customer is found as the one with the most sales and not by a fixed id, so
        // the block also works on a database with other ids.
        const QVariant walkIn = Db::scalar(dm->ADOConn(),
            QStringLiteral("select CustomID from S_SaleMaster group by CustomID order by count(*) desc limit 1"));
        std::unique_ptr<TFSearchCustomSale> w;
        // The preparation builds the window here instead of dropping it, so only setting the
        // customer and filling the screen are measured, not the making of the window. The two
        // empty arguments leave the dates open, which matches the range used for the shell.
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                w->setCustomId(walkIn.toString(), {}, {});
                screen(w.get());
            },
            [&] {
                w = std::make_unique<TFSearchCustomSale>();
                w->setFreeOnClose(false);
            });
        const SalesStats::Statement lines = SalesStats::customerLines(walkIn, allTime);
        // Three statements stand for what the window needs: the number of lines, the first 200 in
        // the window's order, and the points of the chart. The order is added from its own
        // function because the base statement is also used inside the count, where it would be of
        // no use.
        const Bench::Figures sameSql = Bench::measureShell(runs, database,
            QStringLiteral("select count(*) from (%1);").arg(Bench::shellStatement(lines.sql, lines.values))
                + Bench::shellStatement(lines.sql + QStringLiteral(" order by ") + SalesStats::customerLinesOrder()
                        + QStringLiteral(" limit 200"),
                    lines.values)
                + QLatin1Char(';') + shell(SalesStats::customerChart(walkIn, allTime)));
        Bench::report(QStringLiteral("customer lines: customer %1, all time").arg(walkIn.toString()),
            QStringLiteral("%1 lines, %2 chart points").arg(w->model()->rowCount()).arg(w->series()->count()), ours,
            QStringLiteral("sqlite3 shell, count, first 200 lines and the chart points"), sameSql);
    }

    // --- The card log of every member (the launcher's "会员卡统计") ---
    {
        std::unique_ptr<TFCardLogQuery> w;
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                w = std::make_unique<TFCardLogQuery>();
                w->setFreeOnClose(false);
                // The scope is set to all members before the query is started, so that the query
                // already runs with it.
                w->showAllMembers();
                w->queryClick();
                screen(w.get());
            },
            [&] { w.reset(); });
        // Empty criteria select the whole log. The text is given to the shell without values
        // further down, so it must not contain placeholders.
        const MemberCard::Statement all = MemberCard::logSelect({});
        // The launcher's "查询(&S)" alone lists the log: the count and the three footer sums in one statement, then the
        // first screen.
        QStringList sums;
        // The sums use the same exact-sum expression the program has for money, over quoted column
        // names, so the shell does comparable work for the footers.
        for (const char* field : {"CHARGEMONEY", "CHARGEBONUS", "SALEMONEY"})
            sums << ExactSum::sumSql(Db::quotedName(QString::fromLatin1(field)));
        // Both texts are filled in by one call. With two calls in a row, a percent sign followed
        // by a digit in the first text could be taken for a place to fill. The log statement is
        // used twice, once inside the count and once for the first 200 rows, newest first, with
        // the id settling equal times.
        const QString once
            = QStringLiteral("select count(*), %1 from (%2); ").arg(sums.join(QStringLiteral(", ")), all.sql) + all.sql
            + QStringLiteral(" order by LOGTIME desc, MONEYLOGID desc limit 200;");
        const Bench::Figures sameSql = Bench::measureShell(runs, database, once);
        Bench::report(QStringLiteral("card log: every member"),
            QStringLiteral("%1 rows, first screen and footers").arg(w->model()->rowCount()), ours,
            QStringLiteral("sqlite3 shell, the count with the footer sums and the first 200 rows"), sameSql);
    }

    // --- The goods statistics beside a covering index of the lines (last: the index changes the file) ---
    {
        const SalesStats::Statement s = SalesStats::goodsSales(allTime);
        // The plain statement is measured again instead of reusing the figure from the first
        // block, so that both sides are taken close together on the same file.
        const Bench::Figures plain = Bench::measureShell(runs, database, shell(s));
        const qint64 before = QFileInfo(folder.database()).size();
        // The index holds the grouping column first and then the other columns of the lines, so
        // that SQLite can answer from the index without visiting the table rows. It stays in this
        // copy of the database, so a measurement added after this block would no longer see the
        // file as the others did.
        if (!Db::exec(dm->ADOConn(),
                QStringLiteral("create index IX_SaleSlave_Cover on S_SaleSlave(GoodsLibId, SaleNo, SaleSlaveAmount, "
                               "SaleSlaveMoney, srefDef1)")))
            Bench::fail(QStringLiteral("cannot make the covering index"));
        // In WAL mode the new index may still be in the log beside the database. The checkpoint
        // moves it into the main file, so the size read next includes it.
        Db::exec(dm->ADOConn(), QStringLiteral("pragma wal_checkpoint(truncate)"));
        const qint64 after = QFileInfo(folder.database()).size();
        QString covered = shell(s);
        // The plus would keep the planner from grouping through the new index just as it does with
        // the old one, so it is removed here too.
        covered.replace(QStringLiteral("group by +l.GoodsLibId"), QStringLiteral("group by l.GoodsLibId"));
        const Bench::Figures walk = Bench::measureShell(runs, database, covered);
        // The two file sizes show the price of the index next to the time it gains or loses, in
        // millions of bytes.
        Bench::report(QStringLiteral("goods statistics: all time, plain scan without a new index"),
            QStringLiteral("the statement of the window"), plain,
            QStringLiteral("sqlite3 shell, through a covering index of the lines (file %1 -> %2 MB)")
                .arg(before / 1e6, 0, 'f', 0)
                .arg(after / 1e6, 0, 'f', 0),
            walk);
    }
    return 0;
}
