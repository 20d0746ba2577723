// Do the statistics agree to the cent? For each date range: the goods, customer, monthly sales, monthly expense,
// province and expense item statistics, the sales list with its "查看销售商品汇总" and the profit analysis are opened
// offscreen as the user opens them; once filled, every money cell and footer is read as shown and the reports
// ("汇总(&T)", the customer summary) are printed to PDF and read back with pdftotext. Each figure is compared
// with the same figure added as decimals from the raw rows by bench/stats_agree.py (the money rule applied once),
// each footer with its report's total, and the goods statistics with the profit analysis.
//
// Run by hand (not by scripts/bench): stats_agree <database> [begin end]...   (yyyy-mm-dd, "-" for no bound)
// Without ranges: the last full month before BENCH_TODAY (else today), the year before and all dates.
// Prints one line per window and range, every disagreement, and exits 1 when any figure disagrees.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/FormBase.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/GainStat.h"
#include "shop/ManGoodsSale.h"
#include "shop/SateAreaSale.h"
#include "shop/SearchGoodsSale.h"
#include "shop/ShowSaleGroup.h"
#include "shop/StatCustomSale.h"
#include "shop/StatGoodsSale.h"
#include "shop/StatPayout.h"
#include "shop/StatSaleMonth.h"
#include "tests/support/DatePicking.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScriptedFileDialogs.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsSimpleTextItem>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

struct Range
{
    QString name;
    QDate begin; // invalid: no bound
    QDate end;
};

QString day(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("-");
}

/** The figures of one window over one range: how many were compared and those that disagree. */
struct Tally
{
    QString window;
    int compared = 0;
    QStringList differences;

    void check(const QString& what, const QString& shown, const QString& expected)
    {
        ++compared;
        if (shown != expected)
            differences << QStringLiteral("%1: shown \"%2\", expected \"%3\"").arg(what, shown, expected);
    }
};

QList<Tally> g_tallies;

Tally& tally(const QString& window, const Range& range)
{
    g_tallies.append({window + QStringLiteral(" [") + range.name + QStringLiteral("]"), 0, {}});
    return g_tallies.last();
}

template<class W> W* child(QWidget* window, const char* name)
{
    W* w = window->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        Bench::fail(QStringLiteral("%1 has no %2").arg(window->objectName(), QString::fromLatin1(name)));
    return w;
}

void show(QWidget* w)
{
    w->resize(1200, 760);
    w->show();
    QApplication::processEvents();
}

/// Shows a window, sets its days and clicks its run button, as the user does.
void run(FormBase* w, const QDate& begin, const QDate& end, const char* button = "btnStat")
{
    w->setFreeOnClose(false);
    show(w);
    DatePicking::setRange(w, begin, end);
    child<QPushButton>(w, button)->click();
}

/// Lets the window thread run until `filled` holds (a window filled on a worker), at most two minutes.
bool waitUntil(const std::function<bool()>& filled)
{
    QElapsedTimer t;
    t.start();
    while (!filled()) {
        if (t.elapsed() > 120000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QApplication::processEvents();
    return true;
}

QString footer(DataGrid* grid, const QString& field)
{
    return grid->footerText(0, grid->columnOf(field));
}

QString cell(PagedQueryModel* m, int row, const QString& field)
{
    return m->displayText(row, m->columnOfField(field));
}

// The value marks of a bar chart, as drawn, against the grid's cells of the same rows (rows without a value have no
// mark).
void checkChartMarks(Tally& t, StatChart* chart, PagedQueryModel* m, const QString& valueField, const QString& shown)
{
    QStringList cells;
    for (int r = 0; r < m->rowCount(); ++r)
        if (!m->value(r, valueField).isNull())
            cells << cell(m, r, shown);
    QStringList marks;
    for (const QGraphicsSimpleTextItem* mark : chart->valueLabels())
        marks << mark->text();
    t.check(QStringLiteral("chart marks"), QString::number(marks.size()), QString::number(cells.size()));
    for (int i = 0; i < std::min(marks.size(), cells.size()); ++i)
        t.check(QStringLiteral("chart mark %1").arg(i + 1), marks[i], cells[i]);
}

QString key(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

/// The figures right of the last "合计" of a printed report, left to right.
QStringList reportTotals(const QString& pdf)
{
    const QList<PdfTools::Word> words = PdfTools::words(pdf);
    int at = -1;
    for (int i = 0; i < words.size(); ++i)
        if (words[i].text == QStringLiteral("合计"))
            at = i;
    if (at < 0)
        return {};
    const PdfTools::Word& total = words[at];
    QList<PdfTools::Word> line;
    for (const PdfTools::Word& w : words)
        if (w.page == total.page && qAbs(w.box.center().y() - total.box.center().y()) < total.box.height() / 2
            && w.box.left() > total.box.right())
            line << w;
    std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.box.left() < b.box.left(); });
    QStringList figures;
    for (const PdfTools::Word& w : line)
        figures << w.text;
    return figures;
}

QJsonObject reference(const QString& database, const Range& r)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(ORVANE_SOURCE_DIR "/bench/stats_agree.py"), database, day(r.begin), day(r.end)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        Bench::fail(QStringLiteral("stats_agree.py failed: ") + QString::fromUtf8(p.readAllStandardError()));
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QString at(const QJsonObject& o, const QString& name, const QString& k, int index = -1)
{
    const QJsonValue v = o.value(name).toObject().value(k);
    if (v.isUndefined())
        return QStringLiteral("(no such row)");
    return index < 0 ? v.toString() : v.toArray().at(index).toString();
}

// Fills the rows that a map of the reference must have: each key once, no other.
void checkRowSet(Tally& t, const QString& what, const QSet<QString>& shown, const QJsonObject& expected)
{
    QSet<QString> keys;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        keys.insert(it.key());
    t.check(what + QStringLiteral(" rows"), QString::number(shown.size()), QString::number(keys.size()));
    if (shown != keys)
        t.differences << what + QStringLiteral(": rows of other keys than the reference");
}

struct Context
{
    ScriptedFileDialogs* dialogs = nullptr;
    QJsonObject ref;
    Range range;
    QDate firstDay; // of the data, for the windows that need both dates
    QDate lastDay;
    // Figures the windows show that another window must show too.
    QString goodsMoney, goodsProfit, expenseFooter, monthlySales, monthlyExpenses;
};

void goodsStatistics(Context& c)
{
    Tally& t = tally(QStringLiteral("商品销售统计"), c.range);
    TFStatGoodsSale w;
    run(&w, c.range.begin, c.range.end);
    const int rows = c.ref.value(QStringLiteral("goods")).toObject().size();
    if (!waitUntil([&] { return w.model()->rowCount() == rows; }))
        t.differences << QStringLiteral("rows: %1, expected %2").arg(w.model()->rowCount()).arg(rows);
    QSet<QString> seen;
    PagedQueryModel* m = w.model();
    for (int r = 0; r < m->rowCount(); ++r) {
        const QString id = key(m->value(r, QStringLiteral("GoodsLibId")));
        seen.insert(id);
        t.check(QStringLiteral("goods %1 销售金额").arg(id), cell(m, r, QStringLiteral("SaleSumMoney")),
            at(c.ref, QStringLiteral("goods"), id, 0));
        t.check(QStringLiteral("goods %1 毛利润").arg(id), cell(m, r, QStringLiteral("BenMoney")),
            at(c.ref, QStringLiteral("goods"), id, 1));
    }
    checkRowSet(t, QStringLiteral("goods"), seen, c.ref.value(QStringLiteral("goods")).toObject());
    const QJsonArray total = c.ref.value(QStringLiteral("goodsTotal")).toArray();
    c.goodsMoney = footer(w.grid(), QStringLiteral("SaleSumMoney"));
    c.goodsProfit = footer(w.grid(), QStringLiteral("BenMoney"));
    t.check(QStringLiteral("footer 销售金额"), c.goodsMoney, total.at(0).toString());
    t.check(QStringLiteral("footer 毛利润"), c.goodsProfit, total.at(1).toString());
    if (m->rowCount() == 0)
        return;
    // "汇总(&T)": its total line holds quantity, amount and profit.
    w.grid()->setCurrentRow(0);
    const qsizetype before = c.dialogs->previewFiles.size();
    child<QPushButton>(&w, "BB_Group")->click();
    if (c.dialogs->previewFiles.size() == before) {
        t.differences << QStringLiteral("汇总(&T) printed nothing");
        return;
    }
    const QStringList totals = reportTotals(c.dialogs->previewFiles.last());
    t.check(QStringLiteral("汇总 合计 销售金额 vs footer"), totals.value(1), c.goodsMoney);
    t.check(QStringLiteral("汇总 合计 毛利润 vs footer"), totals.value(2), c.goodsProfit);
}

void customerStatistics(Context& c)
{
    Tally& t = tally(QStringLiteral("客户销售统计"), c.range);
    TFStatCustomSale w;
    run(&w, c.range.begin, c.range.end);
    const QJsonObject customers = c.ref.value(QStringLiteral("customers")).toObject();
    if (!waitUntil([&] { return w.model()->rowCount() == customers.size(); }))
        t.differences << QStringLiteral("rows: %1, expected %2").arg(w.model()->rowCount()).arg(customers.size());
    const QStringList fields {QStringLiteral("SaleSumMoney"), QStringLiteral("sumRecieve"),
        QStringLiteral("sumNotRecieve"), QStringLiteral("SaleProfit")};
    PagedQueryModel* m = w.model();
    QSet<QString> seen;
    int largest = -1;
    double most = 0;
    for (int r = 0; r < m->rowCount(); ++r) {
        const QString id = key(m->value(r, QStringLiteral("CustomId")));
        seen.insert(id);
        for (int i = 0; i < fields.size(); ++i)
            t.check(QStringLiteral("customer %1 %2").arg(id, fields[i]), cell(m, r, fields[i]),
                at(c.ref, QStringLiteral("customers"), id, i));
        const double money = m->value(r, QStringLiteral("SaleSumMoney")).toDouble();
        if (!id.isEmpty() && (largest < 0 || money > most)) {
            largest = r;
            most = money;
        }
    }
    checkRowSet(t, QStringLiteral("customers"), seen, customers);
    const QJsonArray total = c.ref.value(QStringLiteral("customerTotal")).toArray();
    for (int i = 0; i < fields.size(); ++i)
        t.check(QStringLiteral("footer ") + fields[i], footer(w.grid(), fields[i]), total.at(i).toString());
    if (largest < 0)
        return;
    // The largest buyer's goods: the hover panel's footer, his summary report's total, his lines added as decimals.
    const QString id = key(m->value(largest, QStringLiteral("CustomId")));
    w.showPanel(largest);
    if (!waitUntil([&] { return w.panel()->isVisible(); }))
        t.differences << QStringLiteral("the hover panel did not show");
    const QString panelMoney = footer(w.panel()->grid(), QStringLiteral("mySumMoney"));
    t.check(QStringLiteral("panel of customer %1 footer 销售金额").arg(id), panelMoney,
        at(c.ref, QStringLiteral("customerLines"), id));
    w.grid()->setCurrentRow(largest);
    const qsizetype before = c.dialogs->previewFiles.size();
    w.printSumClick();
    if (c.dialogs->previewFiles.size() == before) {
        t.differences << QStringLiteral("the customer summary printed nothing");
        return;
    }
    const QStringList totals = reportTotals(c.dialogs->previewFiles.last());
    t.check(QStringLiteral("客户销售汇总 of %1 合计 销售金额 vs panel footer").arg(id), totals.value(1), panelMoney);
}

template<class W>
void monthly(Context& c, const QString& title, const QString& months, const QString& total, QString& footerOut)
{
    Tally& t = tally(title, c.range);
    // The months need both dates: all dates are the months of the data.
    const QDate begin = c.range.begin.isValid() ? c.range.begin : c.firstDay;
    const QDate end = c.range.end.isValid() ? c.range.end : c.lastDay;
    W w;
    run(&w, begin, end);
    const int count = (end.year() - begin.year()) * 12 + end.month() - begin.month() + 1;
    if (!waitUntil([&] { return w.model()->rowCount() == count; }))
        t.differences << QStringLiteral("rows: %1, expected %2").arg(w.model()->rowCount()).arg(count);
    const QJsonObject expected = c.ref.value(months).toObject();
    PagedQueryModel* m = w.model();
    for (int r = 0; r < m->rowCount(); ++r) {
        const QString month = m->value(r, QStringLiteral("TempMonthId")).toString();
        const QJsonValue v = expected.value(month);
        t.check(QStringLiteral("month ") + month, cell(m, r, QStringLiteral("totoalMoney1")),
            v.isUndefined() ? QStringLiteral("0.00") : v.toString());
    }
    w.chart()->setPie(false);
    checkChartMarks(t, w.chart(), m, QStringLiteral("totoalMoney"), QStringLiteral("totoalMoney1"));
    footerOut = footer(w.grid(), QStringLiteral("totoalMoney1"));
    t.check(QStringLiteral("footer"), footerOut, c.ref.value(total).toString());
}

void provinces(Context& c)
{
    Tally& t = tally(QStringLiteral("省份销售统计"), c.range);
    TFSateAreaSale w;
    run(&w, c.range.begin, c.range.end);
    const QJsonObject expected = c.ref.value(QStringLiteral("provinces")).toObject();
    PagedQueryModel* m = w.provinceModel();
    if (!waitUntil([&] { return m->rowCount() == expected.size(); }))
        t.differences << QStringLiteral("rows: %1, expected %2").arg(m->rowCount()).arg(expected.size());
    QSet<QString> seen;
    for (int r = 0; r < m->rowCount(); ++r) {
        const QString k = m->value(r, QStringLiteral("provinceKey")).toString();
        seen.insert(k);
        t.check(QStringLiteral("province \"%1\"").arg(k), cell(m, r, QStringLiteral("thesaleMoney")),
            expected.value(k).toString());
    }
    checkRowSet(t, QStringLiteral("provinces"), seen, expected);
    t.check(QStringLiteral("footer"), footer(w.provinceGrid(), QStringLiteral("thesaleMoney")),
        c.ref.value(QStringLiteral("provinceTotal")).toString());
    // The cities of each of the first three provinces: cells, and their footer against the province's row.
    const QJsonObject cities = c.ref.value(QStringLiteral("cities")).toObject();
    for (int r = 0; r < std::min(3, m->rowCount()); ++r) {
        const QString province = m->value(r, QStringLiteral("provinceKey")).toString();
        w.provinceGrid()->setCurrentRow(r);
        PagedQueryModel* cm = w.cityModel();
        int expectedCities = 0;
        for (auto it = cities.begin(); it != cities.end(); ++it)
            expectedCities += it.key().section(QLatin1Char('\t'), 0, 0) == province;
        if (!waitUntil([&] {
                return cm->rowCount() == expectedCities
                    && (cm->rowCount() == 0
                        || cities.contains(
                            province + QLatin1Char('\t') + cm->value(0, QStringLiteral("cityKey")).toString()));
            }))
            t.differences << QStringLiteral("cities of \"%1\": %2 rows, expected %3")
                                 .arg(province)
                                 .arg(cm->rowCount())
                                 .arg(expectedCities);
        for (int cr = 0; cr < cm->rowCount(); ++cr) {
            const QString k = province + QLatin1Char('\t') + cm->value(cr, QStringLiteral("cityKey")).toString();
            t.check(QStringLiteral("city \"%1\"").arg(k), cell(cm, cr, QStringLiteral("thesaleMoney")),
                cities.value(k).toString());
        }
        t.check(QStringLiteral("city footer of \"%1\" vs its province row").arg(province),
            footer(w.cityGrid(), QStringLiteral("thesaleMoney")), cell(m, r, QStringLiteral("thesaleMoney")));
    }
}

void expenseItems(Context& c)
{
    Tally& t = tally(QStringLiteral("支出项目统计"), c.range);
    TFStatPayout w;
    run(&w, c.range.begin, c.range.end);
    const QJsonObject expected = c.ref.value(QStringLiteral("expenseItems")).toObject();
    if (!waitUntil([&] { return w.model()->rowCount() == expected.size(); }))
        t.differences << QStringLiteral("rows: %1, expected %2").arg(w.model()->rowCount()).arg(expected.size());
    QSet<QString> seen;
    for (int r = 0; r < w.model()->rowCount(); ++r) {
        const QString k = w.model()->value(r, QStringLiteral("payoutKey")).toString();
        seen.insert(k);
        t.check(QStringLiteral("item \"%1\"").arg(k), cell(w.model(), r, QStringLiteral("totalMoney")),
            expected.value(k).toString());
    }
    checkRowSet(t, QStringLiteral("items"), seen, expected);
    child<QRadioButton>(&w, "rbBar")->click();
    checkChartMarks(t, w.chart(), w.model(), QStringLiteral("totalMoney"), QStringLiteral("totalMoney"));
    c.expenseFooter = footer(w.grid(), QStringLiteral("totalMoney"));
    t.check(QStringLiteral("footer"), c.expenseFooter, c.ref.value(QStringLiteral("expenses")).toString());
}

void salesList(Context& c)
{
    Tally& t = tally(QStringLiteral("商品销售管理 / 查看销售商品汇总"), c.range);
    TFManGoodsSale w;
    run(&w, c.range.begin, c.range.end, "BB_Query");
    const QJsonArray sales = c.ref.value(QStringLiteral("salesList")).toArray();
    auto* grid = child<DataGrid>(&w, "DBGE_List");
    if (!waitUntil([&] { return grid->model()->rowCount() == sales.at(0).toString().toInt(); }))
        t.differences
            << QStringLiteral("sales: %1, expected %2").arg(grid->model()->rowCount()).arg(sales.at(0).toString());
    const QStringList fields {QStringLiteral("SaleMoney"), QStringLiteral("RECIEVEMONEY"),
        QStringLiteral("NOTRECIEVEMONEY"), QStringLiteral("mrefDef2"), QStringLiteral("grossProfit")};
    for (int i = 0; i < fields.size(); ++i)
        t.check(QStringLiteral("sales list footer ") + fields[i], footer(grid, fields[i]), sales.at(i + 1).toString());

    // "查看销售商品汇总" of the same sales: one row per goods item, as the goods statistics.
    const QJsonObject goods = c.ref.value(QStringLiteral("goods")).toObject();
    bool opened = false;
    ModalDriver::whenModal<TFShowSaleGroup>(
        [&](TFShowSaleGroup* group) {
            opened = true;
            PagedQueryModel* m = group->model();
            QSet<QString> seen;
            for (int r = 0; r < m->rowCount(); ++r) {
                const QString id = key(m->value(r, QStringLiteral("GoodsLibId")));
                seen.insert(id);
                t.check(QStringLiteral("summary goods %1 销售金额").arg(id), cell(m, r, QStringLiteral("SUMMONEY")),
                    at(c.ref, QStringLiteral("goods"), id, 0));
            }
            checkRowSet(t, QStringLiteral("summary"), seen, goods);
            t.check(QStringLiteral("summary footer 销售数量"), footer(group->grid(), QStringLiteral("SUMAMOUNT")),
                c.ref.value(QStringLiteral("amountTotal")).toString());
            t.check(QStringLiteral("summary footer 销售金额"), footer(group->grid(), QStringLiteral("SUMMONEY")),
                c.ref.value(QStringLiteral("goodsTotal")).toArray().at(0).toString());
            group->close();
        },
        600000);
    w.findChild<QAction*>(QStringLiteral("N_SaleGroup"))->trigger();
    if (!opened)
        t.differences << QStringLiteral("查看销售商品汇总 did not open");
}

void lineQuery(Context& c)
{
    Tally& t = tally(QStringLiteral("销售明细查询"), c.range);
    TFSearchGoodsSale w;
    run(&w, c.range.begin, c.range.end);
    QApplication::processEvents();
    auto* grid = child<DataGrid>(&w, "DBGE_List");
    t.check(QStringLiteral("footer 销售数量"), footer(grid, QStringLiteral("SaleSlaveAmount")),
        c.ref.value(QStringLiteral("amountTotal")).toString());
    t.check(QStringLiteral("footer 销售金额"), footer(grid, QStringLiteral("SaleSlaveMoney")),
        c.ref.value(QStringLiteral("sales")).toString());
}

void profitAnalysis(Context& c)
{
    Tally& t = tally(QStringLiteral("利润分析"), c.range);
    TFGainStat w;
    run(&w, c.range.begin, c.range.end);
    QApplication::processEvents();
    const auto box = [&](const char* name) { return child<QLineEdit>(&w, name)->text(); };
    const QList<QPair<const char*, const char*>> figures {{"edtSaleMoney", "sales"}, {"edtBuyMoney", "cost"},
        {"edtGrossProfit", "grossProfit"}, {"edtIncome", "income"}, {"edtPayout", "expenses"},
        {"edtInputMoney", "received"}, {"edtGainMoney", "profit"}, {"edtRemain", "balance"},
        {"edtStockMoney", "stock"}};
    for (const auto& [name, field] : figures)
        t.check(QString::fromLatin1(name), box(name), c.ref.value(QString::fromLatin1(field)).toString());
    // The same figures in the other windows.
    t.check(QStringLiteral("销售金额 vs goods statistics footer"), box("edtSaleMoney"), c.goodsMoney);
    t.check(QStringLiteral("毛利润 vs goods statistics footer"), box("edtGrossProfit"), c.goodsProfit);
    t.check(QStringLiteral("支出 vs expense items footer"), box("edtPayout"), c.expenseFooter);
    t.check(QStringLiteral("销售金额 vs monthly sales footer"), box("edtSaleMoney"), c.monthlySales);
    t.check(QStringLiteral("支出 vs monthly expenses footer"), box("edtPayout"), c.monthlyExpenses);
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
    const std::unique_ptr<TDM_ADOConn> dm = Bench::openDataModule();
    const QDate today = Bench::databaseToday();
    Clock::setFixed(QDateTime(today, QTime(12, 0)));

    QList<Range> ranges;
    for (int i = 2; i + 1 < argc; i += 2) {
        const QString b = QString::fromLocal8Bit(argv[i]);
        const QString e = QString::fromLocal8Bit(argv[i + 1]);
        ranges << Range {
            b + QStringLiteral("..") + e, QDate::fromString(b, Qt::ISODate), QDate::fromString(e, Qt::ISODate)};
    }
    if (ranges.isEmpty()) {
        const QDate month = QDate(today.year(), today.month(), 1).addMonths(-1);
        ranges << Range {QStringLiteral("month ") + month.toString(QStringLiteral("yyyy-MM")), month,
            month.addMonths(1).addDays(-1)};
        ranges << Range {QStringLiteral("year %1").arg(today.year() - 1), QDate(today.year() - 1, 1, 1),
            QDate(today.year() - 1, 12, 31)};
        ranges << Range {QStringLiteral("all dates"), {}, {}};
    }
    const auto firstOf = [&](const char* sql) {
        return QDate::fromString(Db::scalar(dm->ADOConn(), QString::fromLatin1(sql)).toString().left(10), Qt::ISODate);
    };
    const QDate first = std::min(
        firstOf("select min(SaleDate) from S_SaleMaster"), firstOf("select min(PayoutDate) from S_PayoutList"));
    const QDate last = std::max({today, firstOf("select max(SaleDate) from S_SaleMaster"),
        firstOf("select max(PayoutDate) from S_PayoutList")});

    ScriptedFileDialogs dialogs(folder.path());
    int disagreeing = 0;
    QTextStream out(stdout);
    for (const Range& range : ranges) {
        Context c;
        c.dialogs = &dialogs;
        c.range = range;
        c.firstDay = first;
        c.lastDay = last;
        c.ref = reference(folder.database(), range);
        goodsStatistics(c);
        customerStatistics(c);
        monthly<TFStatSaleMonth>(
            c, QStringLiteral("月份销售统计"), QStringLiteral("months"), QStringLiteral("sales"), c.monthlySales);
        monthly<TFStatPayoutMonth>(c, QStringLiteral("月份支出统计"), QStringLiteral("expenseMonths"),
            QStringLiteral("expenses"), c.monthlyExpenses);
        provinces(c);
        expenseItems(c);
        salesList(c);
        lineQuery(c);
        profitAnalysis(c);
        out << QStringLiteral("range %1 (%2 to %3)\n").arg(range.name, day(range.begin), day(range.end));
        for (const Tally& t : g_tallies) {
            disagreeing += int(t.differences.size());
            out << QStringLiteral("  %1: %2 figures, %3 disagree\n")
                       .arg(t.window)
                       .arg(t.compared)
                       .arg(t.differences.size());
            for (const QString& d : t.differences.mid(0, 20))
                out << QStringLiteral("    ") << d << '\n';
            if (t.differences.size() > 20)
                out << QStringLiteral("    ... %1 more\n").arg(t.differences.size() - 20);
        }
        out.flush();
        g_tallies.clear();
    }
    out << QStringLiteral("%1 figures disagree in all\n").arg(disagreeing);
    return disagreeing > 0 ? 1 : 0;
}
