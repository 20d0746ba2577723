// After the sale, on the large database (150,000 sales, 1,000,000 lines): the sales list's first screen with its
// whole-query sums for a month, for the customer with the most sales over all time, for the unpaid sales and for
// a name search, each against the same count and sums on a plain sqlite3 connection; the hover preview of a sale's
// lines; exporting every sale to xlsx and printing a month of bills to PDF, with the peak memory of each.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/BillPrinter.h"
#include "shop/ManGoodsSale.h"
#include "shop/SaleDetailFrame.h"
#include "shop/logic/Expenses.h"
#include "shop/logic/MemberCard.h"
#include "shop/logic/SaleDoors.h"
#include "shop/logic/SaleLines.h"
#include "shop/logic/SaleSave.h"
#include "shop/logic/SalesList.h"
#include "shop/logic/ShopLedger.h"
#include "tests/shop/LedgerCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QRandomGenerator>
#include <QSqlRecord>
#include <QTableView>
#include <QElapsedTimer>
#include <QTextStream>
#include "core/logic/Money.h"

namespace {

// The peak resident memory since the last reset, in kB.
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The file is read whole because files under /proc report a size of zero, which would end a
    // loop on atEnd() at once. The label takes six characters, so "VmHWM:  51200 kB" leaves "51200
    // kB" after trimming and 51200 after the split.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void resetPeak()
{
    // Writing 5 to clear_refs makes Linux set VmHWM back to what is resident now. Where the file
    // cannot be opened nothing happens, and peakKb() goes on reporting the older, higher peak.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The list query's count and sums with literal values, as the plain reference runs them.
void plainList(Bench::PlainConnection& plain, const SalesList::Filter& filter)
{
    // The filter becomes SQL through the program's own SalesList::select, so both sides of the
    // comparison ask for the same rows. The one statement is wrapped three times, for the count,
    // the sums and the first 200 rows, with the same values bound as text each time.
    const SalesList::Statement s = SalesList::select(filter);
    QStringList values;
    for (const QVariant& v : s.values)
        values << v.toString();
    plain.run(QStringLiteral("select count(*) from (%1)").arg(s.sql), values);
    plain.run(QStringLiteral("select sum(SaleMoney), sum(RECIEVEMONEY), sum(NOTRECIEVEMONEY), sum(mrefDef2), "
                             "sum(grossProfit) from (%1)")
                  .arg(s.sql),
        values);
    plain.run(QStringLiteral("select * from (%1) order by SaleDate DESC, SaleNo DESC limit 200").arg(s.sql), values);
}

// One row of a table as text.
QString rowText(const QSqlDatabase& db, const QString& table, const QString& key, int id)
{
    // Table and key names cannot be bound as parameters, so they are written into the text and
    // must come from the code itself; only the id is bound. A missing row gives an empty text.
    QSqlQuery q = Db::query(db, QStringLiteral("select * from %1 where %2 = ?").arg(table, key), {id});
    QString text;
    while (q.next()) {
        for (int i = 0; i < q.record().count(); ++i) {
            const QString field = q.record().fieldName(i);
            // His price type and last contact date are the customer's own record's, not the sale's to give back.
            if (field.compare(QLatin1String("MyInt1"), Qt::CaseInsensitive) != 0
                && field.compare(QLatin1String("alarmDate"), Qt::CaseInsensitive) != 0)
                text += field + QLatin1Char('=') + q.value(i).toString() + QLatin1Char('|');
        }
    }
    return text;
}

SaleDraft draftOf(int customId, const QList<int>& goods, QRandomGenerator& rng, const QDateTime& now)
{
    // Draws one to six lines dated up to 29 days back, half of the drafts with a send date. The
    // list of goods must not be empty, and the same goods may turn up on several lines of one
    // draft.
    SaleDraft d;
    d.customId = customId;
    d.saleDate = now.addDays(-int(rng.bounded(30)));
    if (rng.bounded(2))
        d.sendDate = now;
    for (int i = 0, n = 1 + int(rng.bounded(6)); i < n; ++i) {
        SaleLine l;
        l.goodsLibId = goods.at(int(rng.bounded(int(goods.size()))));
        // One line in six gets a quantity of -1, so negative lines are covered too. The others run
        // from 0.01 to 5.00: a draw of 0 gives 1 / 100.0, a draw of 499 gives 500 / 100.0.
        l.quantity = rng.bounded(6) == 0 ? -1 : (1 + rng.bounded(500)) / 100.0;
        l.price = rng.bounded(5000) / 100.0;
        l.money = SaleLineMath::amount(l.price, l.quantity, {});
        l.points = SSWR(l.quantity * rng.bounded(3));
        // A quarter of the lines carry a null cost rather than a number, so that saving and
        // deleting also meet lines whose cost is not given.
        l.cost = rng.bounded(4) == 0 ? QVariant() : QVariant(1.5);
        d.lines << l;
    }
    return d;
}

// Random doors on the large database: counts, time per door, the ledger's rules before and after, and save then
// delete giving back every column of a customer and his goods.
void sequences(const QSqlDatabase& db, const QDate& today)
{
    // The fixed seed repeats the same draws in each run, but the goods and customers they point at
    // are picked by SQLite's random() below and differ from run to run. An extra draw anywhere
    // shifts the ones after it.
    QRandomGenerator rng(19);
    const QDateTime now(today, QTime(15, 0));
    QList<int> goods;
    QSqlQuery g = Db::query(db, QStringLiteral("select GoodsLibId from S_GoodsLib order by random() limit 40"));
    while (g.next())
        goods << g.value(0).toInt();
    QList<int> customers;
    // Both loops below index this list with 0 to 19 directly, so the database needs at least 20
    // customers.
    QSqlQuery c = Db::query(db, QStringLiteral("select CustomId from S_CustomInfo order by random() limit 20"));
    while (c.next())
        customers << c.value(0).toInt();
    QElapsedTimer checkTimer;
    checkTimer.start();
    // Rules already broken in the database as given are noted first, so that the doors below
    // answer only for what they add.
    const QStringList before = LedgerCheck::sales(db, 1000000);
    const qint64 checkMs = checkTimer.elapsed();

    // Save, a few doors, delete: the customer's and goods' rows as they were.
    int roundTrips = 0;
    int restored = 0;
    for (int i = 0; i < 20; ++i) {
        const int customId = customers.at(i);
        const SaleDraft d = draftOf(customId, goods, rng, now);
        // The customer's row and the row of each line's goods are joined into one text. Goods on
        // two lines appear twice, which does no harm because the text after the deletion is built
        // in the same order.
        QString beforeRows = rowText(db, QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId"), customId);
        for (const SaleLine& l : d.lines)
            beforeRows += rowText(db, QStringLiteral("S_GoodsLib"), QStringLiteral("GoodsLibId"), l.goodsLibId);
        const SaleSave::Result saved = SaleSave::save(db, d, now);
        if (!saved.ok)
            Bench::fail(saved.error);
        // A receipt, a fee and a deduction are hung on the new sale before it is deleted. The
        // comparison afterwards therefore tests whether the deletion also takes back what these
        // did to the customer and the goods, not just the sale's own lines.
        SaleDoors::saveReceipt(db, {0, saved.saleNo, now, 1, {}}, now);
        Expenses::Payout fee;
        fee.name = QStringLiteral("运费");
        fee.money = 2;
        fee.saleNo = saved.saleNo;
        Expenses::savePayout(db, fee, now);
        ShopLedger::deduct(db, {saved.saleNo, 1, QStringLiteral("Admin"), {}}, now);
        const SaleDoors::DeleteResult deleted = SaleDoors::deleteSale(db, saved.saleNo, now, QStringLiteral("Admin"));
        if (!deleted.ok)
            Bench::fail(deleted.error);
        QString afterRows = rowText(db, QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId"), customId);
        for (const SaleLine& l : d.lines)
            afterRows += rowText(db, QStringLiteral("S_GoodsLib"), QStringLiteral("GoodsLibId"), l.goodsLibId);
        ++roundTrips;
        if (afterRows == beforeRows) {
            ++restored;
        } else {
            // Both texts hold "field=value" pieces in the same order, so comparing them position
            // by position names the columns that differ. The shorter length bounds the loop in
            // case a row is missing on one side.
            const QStringList b = beforeRows.split(QLatin1Char('|'));
            const QStringList a = afterRows.split(QLatin1Char('|'));
            for (int k = 0; k < std::min(a.size(), b.size()); ++k)
                if (a[k] != b[k])
                    QTextStream(stdout) << QStringLiteral("  not given back: %1 -> %2").arg(b[k], a[k]) << Qt::endl;
        }
    }

    // The pool the random doors draw from starts with the 200 newest sales; sales saved below join
    // it and deleted ones leave it, so later steps can act on sales made by earlier ones.
    QStringList sales;
    QSqlQuery recent = Db::query(db, QStringLiteral("select SaleNo from S_SaleMaster order by SaleDate desc limit 200"));
    while (recent.next())
        sales << recent.value(0).toString();
    const int steps = 400;
    int refused = 0;
    QElapsedTimer timer;
    timer.start();
    for (int step = 0; step < steps; ++step) {
        const QString saleNo = sales.at(int(rng.bounded(int(sales.size()))));
        bool ok = true;
        // Draws of 0 to 6 have a case of their own and 7 falls to the default, the deletion, so
        // each door comes up about once in eight steps. A saving step and a deleting step are
        // equally likely, which keeps the pool near its starting size.
        switch (rng.bounded(8)) {
        case 0: {
            const SaleSave::Result r = SaleSave::save(db, draftOf(customers.at(int(rng.bounded(20))), goods, rng, now), now);
            ok = r.ok;
            if (ok)
                sales << r.saleNo;
            break;
        }
        case 1: {
            SaleDoors::Line l;
            l.saleNo = saleNo;
            l.goodsLibId = goods.at(int(rng.bounded(int(goods.size()))));
            l.quantity = 1 + rng.bounded(5);
            l.price = 3;
            l.money = SSWR(l.quantity * 3);
            l.points = l.quantity;
            l.priceFormat = QStringLiteral("0.00");
            ok = SaleDoors::saveLine(db, l, now).ok;
            break;
        }
        case 2:
            ok = SaleDoors::saveReceipt(db, {0, saleNo, now, double(1 + rng.bounded(100)), {}}, now).ok;
            break;
        case 3:
            ok = SaleDoors::markPaid(db, saleNo, now).ok;
            break;
        case 4: {
            Expenses::Payout fee;
            fee.name = QStringLiteral("运费");
            fee.money = rng.bounded(1000) / 100.0;
            fee.saleNo = saleNo;
            ok = Expenses::savePayout(db, fee, now) > 0;
            break;
        }
        case 5:
            ok = ShopLedger::deduct(db, {saleNo, 0.5, QStringLiteral("Admin"), {}}, now).ok;
            break;
        case 6: {
            MemberCard::TopUp t;
            t.customId = customers.at(int(rng.bounded(20)));
            t.amount = 10;
            ok = MemberCard::topUp(db, t, now).ok;
            break;
        }
        default:
            ok = SaleDoors::deleteSale(db, saleNo, now, QStringLiteral("Admin")).ok;
            if (ok)
                sales.removeAll(saleNo);
            break;
        }
        if (!ok)
            ++refused; // nothing open, no balance, a sale deleted before: each refused door wrote nothing
    }
    // The time covers whole steps, including the random draws and the building of drafts. 1000 ms
    // over 400 steps is reported as 2.50 ms per door.
    const double perDoor = double(timer.elapsed()) / steps;
    const QStringList after = LedgerCheck::sales(db, 1000000);
    // Broken rules are compared by their full text. With three before and four after, two of them
    // the same, the count is 2; an old violation whose text has changed counts as new.
    int fresh = 0;
    for (const QString& v : after)
        fresh += before.contains(v) ? 0 : 1;
    QTextStream(stdout) << QStringLiteral("doors on the large database: %1 random doors, %2 refused, %3 ms per door; "
                                          "ledger rules broken before %4, after %5, new %6 (check of all sales %7 ms); "
                                          "save-doors-delete round trips restoring customer and goods: %8 of %9; %10")
                               .arg(steps)
                               .arg(refused)
                               .arg(perDoor, 0, 'f', 2)
                               .arg(before.size())
                               .arg(after.size())
                               .arg(fresh)
                               .arg(checkMs)
                               .arg(restored)
                               .arg(roundTrips)
                               .arg(LedgerCheck::integrity(db))
                        << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    // With "offscreen" the windows are laid out and painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench::quietQt();
    const QString large = Bench::largeDatabase(argc, argv);
    Bench::AppFolder folder(large);
    folder.freshDatabase();
    QFile::copy(QStringLiteral(ORVANE_APP_DIR "/SaleBill.rmf"), folder.path() + QStringLiteral("SaleBill.rmf"));
    const std::unique_ptr<TDM_ADOConn> dm = Bench::openDataModule();
    const QDate today = Bench::databaseToday();
    // The program's clock is pinned to the day from which the month filter below is built.
    // Otherwise the window's 本月 preset could cover another month than the reference, and the two
    // times would belong to different rows.
    Clock::setFixed(QDateTime(today, QTime(12, 0)));
    const int runs = Bench::runs(5);
    // Opened after freshDatabase(), which puts a new file in place; a connection opened earlier
    // would not be on that copy.
    Bench::PlainConnection plain(folder.database());

    const QSqlDatabase db = dm->ADOConn();
    const int busiest = Db::scalar(db,
        QStringLiteral("select CustomID from S_SaleMaster group by CustomID order by count(*) desc limit 1"))
                            .toInt();
    const int busiestSales
        = Db::scalar(db, QStringLiteral("select count(*) from S_SaleMaster where CustomID = ?"), {busiest}).toInt();
    // Two characters of the busiest customer's name.
    const QString someName = Db::scalar(db, QStringLiteral("select substr(CustomName, 1, 2) from S_CustomInfo where CustomId = ?"),
        {busiest}).toString();

    // Each case on a window of its own, opened and filled untimed; timed: the query, the first screen, the sums.
    std::unique_ptr<TFManGoodsSale> window;
    const auto open = [&window](const std::function<void(TFManGoodsSale&)>& fill) {
        // The returned function outlives this call, so it keeps its own copy of fill, while window
        // is held by reference because each run replaces it.
        return [&window, fill] {
            window = std::make_unique<TFManGoodsSale>();
            // The unique_ptr owns the window, so the window must not delete itself on closing as
            // well.
            window->setFreeOnClose(false);
            window->resize(1200, 700);
            window->show();
            fill(*window);
        };
    };
    const auto screen = [&window] {
        // repaint() draws at once where update() would only queue the drawing, and processEvents()
        // then handles what is still waiting. Both run inside the timed part, so the figure
        // includes the screen as the user sees it.
        window->grid()->view()->viewport()->repaint();
        QApplication::processEvents();
    };
    struct Case
    {
        QString name;
        std::function<void(TFManGoodsSale&)> fill;
        std::function<void(TFManGoodsSale&)> run;
        SalesList::Filter filter;
    };
    SalesList::Filter month;
    // The end is the first of the next month less one day, which is right for any length of month:
    // in February 2024 it goes from 1 March back to 29 February.
    month.begin = QDate(today.year(), today.month(), 1);
    month.end = month.begin.addMonths(1).addDays(-1);
    SalesList::Filter customer;
    customer.customId = busiest;
    SalesList::Filter unpaid;
    unpaid.unpaidOnly = true;
    SalesList::Filter name;
    name.customer = someName;
    const auto nothing = [](TFManGoodsSale&) {};
    // In each case the action on the window and the filter must describe the same sales, or the
    // ratio compares different work. The unfiltered case has to stay last, because its window is
    // used for the export below.
    const QList<Case> cases {
        {QStringLiteral("sales list: this month"), nothing,
            [](TFManGoodsSale& w) { w.presetClick(QStringLiteral("本月")); }, month},
        {QStringLiteral("sales list: one customer (%1 sales), all dates").arg(busiestSales), nothing,
            [busiest](TFManGoodsSale& w) { w.setCustomId(QString::number(busiest), QStringLiteral("x")); }, customer},
        {QStringLiteral("sales list: unpaid only, all dates"),
            [](TFManGoodsSale& w) { w.findChild<QCheckBox*>(QStringLiteral("chkNotRecieve"))->setChecked(true); },
            [](TFManGoodsSale& w) { w.queryClick(); }, unpaid},
        {QStringLiteral("sales list: customer name contains \"%1\", all dates").arg(someName),
            [someName](TFManGoodsSale& w) { w.findChild<QLineEdit*>(QStringLiteral("edtCustomName"))->setText(someName); },
            [](TFManGoodsSale& w) { w.queryClick(); }, name},
        {QStringLiteral("sales list: every sale, no filter"), nothing, [](TFManGoodsSale& w) { w.queryClick(); },
            SalesList::Filter {}},
    };
    for (const Case& c : cases) {
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                // The window is looked up through the pointer at each run, since the untimed
                // preparation has just put a new one there.
                c.run(*window);
                screen();
            },
            open(c.fill));
        const Bench::Figures ref = Bench::measure(runs, [&] { plainList(plain, c.filter); });
        Bench::report(c.name, QStringLiteral("%1 rows, first screen and sums").arg(window->model()->rowCount()), ours,
            QStringLiteral("count, sums and first page on plain sqlite3"), ref);
    }
    TFManGoodsSale& list = *window;

    // Export of every sale (the window of the last case lists them all).
    const int allRows = list.model()->rowCount();
    const QString xlsx = folder.path() + QStringLiteral("sales.xlsx");
    const long before = Bench::residentKb();
    // Starting the peak again here keeps the list cases above out of the export's figure. The
    // export runs just once, so the peak belongs to a single pass.
    resetPeak();
    const Bench::Figures exported = Bench::measure(1, [&] {
        QString error;
        if (!list.grid()->exportTo(xlsx, DataGrid::ExportFormat::Xlsx, &error))
            Bench::fail(error);
    });
    const long exportPeak = peakKb();
    // The reference reads the same rows in the same order but writes no file, so the ratio shows
    // what building the xlsx costs on top of reading.
    const Bench::Figures readAll = Bench::measure(1, [&] {
        plain.run(QStringLiteral("select * from (%1) order by SaleDate DESC, SaleNo DESC").arg(SalesList::select({}).sql));
    });
    Bench::report(QStringLiteral("export %1 sales to xlsx (%2 kB)").arg(allRows).arg(QFileInfo(xlsx).size() / 1024),
        QStringLiteral("resident %1 kB before, peak %2 kB").arg(before).arg(exportPeak), exported,
        QStringLiteral("reading the rows on plain sqlite3"), readAll);

    // Hover preview: the lines of 200 sales, one after the other.
    list.presetClick(QStringLiteral("本月"));
    const int previewRows = std::min(200, list.model()->rowCount());
    const Bench::Figures hover = Bench::measure(runs, [&] {
        for (int row = 0; row < previewRows; ++row)
            list.previewRow(row);
    });
    // The sale numbers are collected outside the timing, so the reference measures just the
    // lookups of the lines.
    QStringList numbers;
    for (int row = 0; row < previewRows; ++row)
        numbers << list.saleNoAt(row);
    const Bench::Figures hoverRef = Bench::measure(runs, [&] {
        for (const QString& no : numbers)
            plain.run(QStringLiteral("select * from S_SaleSlave l join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId "
                                     "where l.SaleNo = ?"),
                {no});
    });
    // Each run went through all the preview rows, so the times are divided to give one row's
    // share: 100 ms for 200 rows becomes 0.5 ms.
    Bench::Figures perRow = hover;
    perRow.medianMs /= previewRows;
    perRow.minMs /= previewRows;
    Bench::Figures perRowRef = hoverRef;
    perRowRef.medianMs /= previewRows;
    perRowRef.minMs /= previewRows;
    Bench::report(QStringLiteral("hover preview, per row"), QStringLiteral("TfrmSaleDetail::EditState"), perRow,
        QStringLiteral("the lines with their goods on plain sqlite3"), perRowRef);

    // Bills of this month to PDF, one at a time: the peak after ten bills against the peak after all.
    list.presetClick(QStringLiteral("本月"));
    QStringList monthSales;
    list.model()->forEachRow([&monthSales](int, const QSqlRecord& r) {
        monthSales << r.value(QStringLiteral("SaleNo")).toString();
        return true;
    });
    const QString layout = folder.path() + QStringLiteral("SaleBill.rmf");
    // A printer of its own for each call gives each PDF its own file, and it is destroyed on
    // return, before the file's size is read.
    const auto printTo = [&](const QString& file, const QStringList& sales) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return BillPrinter::printSales(&printer, layout, sales);
    };
    resetPeak();
    // This first pass is for memory alone; the ten bills are timed later into another file. If the
    // month's peak stays close to this one, memory does not grow with the number of bills.
    printTo(folder.path() + QStringLiteral("ten.pdf"), monthSales.mid(0, 10));
    const long tenPeak = peakKb();
    resetPeak();
    int printed = 0;
    const Bench::Figures bills
        = Bench::measure(1, [&] { printed = printTo(folder.path() + QStringLiteral("month.pdf"), monthSales); });
    const long monthPeak = peakKb();
    const Bench::Figures tenBills
        = Bench::measure(1, [&] { printTo(folder.path() + QStringLiteral("ten2.pdf"), monthSales.mid(0, 10)); });
    // The reference here is the same printing code on at most ten bills, not sqlite3, so a ratio
    // near the number of bills divided by ten means that the time per bill stays even.
    Bench::report(QStringLiteral("a month of bills to PDF (%1 bills, %2 kB)")
                      .arg(printed)
                      .arg(QFileInfo(folder.path() + QStringLiteral("month.pdf")).size() / 1024),
        QStringLiteral("peak %1 kB (ten bills: peak %2 kB)").arg(monthPeak).arg(tenPeak), bills,
        QStringLiteral("ten bills"), tenBills);
    // The random doors come last because they add, change and delete sales, while the figures
    // above are meant for the database as it was copied. The window goes first, so no open list is
    // left on rows that are about to change.
    window.reset();
    sequences(db, today);
    return 0;
}
