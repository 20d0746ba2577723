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
#include "shop/logic/SalesList.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QTableView>

namespace {

// The peak resident memory since the last reset, in kB.
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The list query's count and sums with literal values, as the plain reference runs them.
void plainList(Bench::PlainConnection& plain, const SalesList::Filter& filter)
{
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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench::quietQt();
    const QString large = Bench::largeDatabase(argc, argv);
    Bench::AppFolder folder(large);
    folder.freshDatabase();
    QFile::copy(QStringLiteral(ORVANE_APP_DIR "/SaleBill.rmf"), folder.path() + QStringLiteral("SaleBill.rmf"));
    const std::unique_ptr<TDM_ADOConn> dm = Bench::openDataModule();
    const QDate today = Bench::databaseToday();
    Clock::setFixed(QDateTime(today, QTime(12, 0)));
    const int runs = Bench::runs(5);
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
        return [&window, fill] {
            window = std::make_unique<TFManGoodsSale>();
            window->setFreeOnClose(false);
            window->resize(1200, 700);
            window->show();
            fill(*window);
        };
    };
    const auto screen = [&window] {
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
    month.begin = QDate(today.year(), today.month(), 1);
    month.end = month.begin.addMonths(1).addDays(-1);
    SalesList::Filter customer;
    customer.customId = busiest;
    SalesList::Filter unpaid;
    unpaid.unpaidOnly = true;
    SalesList::Filter name;
    name.customer = someName;
    const auto nothing = [](TFManGoodsSale&) {};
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
    resetPeak();
    const Bench::Figures exported = Bench::measure(1, [&] {
        QString error;
        if (!list.grid()->exportTo(xlsx, DataGrid::ExportFormat::Xlsx, &error))
            Bench::fail(error);
    });
    const long exportPeak = peakKb();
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
    QStringList numbers;
    for (int row = 0; row < previewRows; ++row)
        numbers << list.saleNoAt(row);
    const Bench::Figures hoverRef = Bench::measure(runs, [&] {
        for (const QString& no : numbers)
            plain.run(QStringLiteral("select * from S_SaleSlave l join S_GoodsLib g on g.GoodsLibId = l.GoodsLibId "
                                     "where l.SaleNo = ?"),
                {no});
    });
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
    const auto printTo = [&](const QString& file, const QStringList& sales) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return BillPrinter::printSales(&printer, layout, sales);
    };
    resetPeak();
    printTo(folder.path() + QStringLiteral("ten.pdf"), monthSales.mid(0, 10));
    const long tenPeak = peakKb();
    resetPeak();
    int printed = 0;
    const Bench::Figures bills
        = Bench::measure(1, [&] { printed = printTo(folder.path() + QStringLiteral("month.pdf"), monthSales); });
    const long monthPeak = peakKb();
    const Bench::Figures tenBills
        = Bench::measure(1, [&] { printTo(folder.path() + QStringLiteral("ten2.pdf"), monthSales.mid(0, 10)); });
    Bench::report(QStringLiteral("a month of bills to PDF (%1 bills, %2 kB)")
                      .arg(printed)
                      .arg(QFileInfo(folder.path() + QStringLiteral("month.pdf")).size() / 1024),
        QStringLiteral("peak %1 kB (ten bills: peak %2 kB)").arg(monthPeak).arg(tenPeak), bills,
        QStringLiteral("ten bills"), tenBills);
    return 0;
}
