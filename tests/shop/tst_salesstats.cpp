/*
 * Checks the shop's statistics windows by running them over a small ledger built for each test and
 * comparing their grids, footers, charts and printed reports with figures worked out separately,
 * partly by Python scripts reading the same database file. init() builds the database, fixes the
 * clock at 30 April 2026 and adds rows with awkward names, places and dates; the tests then set a
 * range, run a window and read its model. Several windows count in the background, so a result is
 * read after stat(), counted() or waitCounted(). Modal dialogs, messages and file choices are
 * scripted before the click that raises them, because that click does not return until they are
 * answered. cleanup() destroys the fixture and resets the shared state before it reports unmet
 * message expectations.
 */
#include "core/MainUnit.h"
#include "core/logic/Money.h"
#include "core/logic/UnitDM.h"
#include "customers/SaveAsNode.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/GainStat.h"
#include "shop/ManGoodsLib.h"
#include "shop/ManGoodsSale.h"
#include "shop/ManPayoutList.h"
#include "shop/SateAreaSale.h"
#include "shop/SearchCustomSale.h"
#include "shop/SearchGoodsSale.h"
#include "shop/ShopCommands.h"
#include "shop/ShowSaleGroup.h"
#include "shop/StatCustomSale.h"
#include "shop/StatGoodsSale.h"
#include "shop/StatPayout.h"
#include "shop/StatSaleMonth.h"
#include "shop/StatWin.h"
#include "shop/logic/ProfitAnalysis.h"
#include "tests/shop/LedgerFixture.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/Counting.h"
#include "tests/support/DatePicking.h"
#include "tests/support/GridText.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QAbstractAxis>
#include <QChartView>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>
#include <QValueAxis>
#include <QtTest>

namespace {

// Asks the fixture on each call instead of keeping a handle, because every test gets a fixture of
// its own.
QSqlDatabase db()
{
    return ShopFixture::db();
}

// Runs one set-up statement with its values bound to the question marks in order. A failure ends
// the whole test program through qFatal: a QVERIFY in here would merely return from this helper,
// and the test would go on with half its data.
void exec(const QString& sql, const QVariantList& values = {})
{
    QString error;
    if (!Db::exec(db(), sql, values, &error))
        qFatal("%s: %s", qPrintable(sql), qPrintable(error));
}

// Presses the window's run button and then hands the window to counted(), so that the caller can
// read rows and footers on its next line. Clicking without that step would leave the old or empty
// rows in the model while the new count is still going on.
void stat(QWidget* window)
{
    child<QPushButton>(window, "btnStat")->click();
    counted(window);
}

// Turns a NULL into an empty text, which keeps a missing amount apart from a real 0.00. SSWR
// rounds before the number is formatted because formatting the bare double can lose a half cent:
// 1.005 is stored slightly below its value and would print as 1.00.
QString money(const QVariant& v)
{
    return v.isNull() ? QString() : QString::number(SSWR(v.toDouble()), 'f', 2);
}

// The rows of a model as "kind|field|field…" lines, values of `moneyFields` in cents.
QStringList rowsOf(PagedQueryModel* model, const QString& kind, const QStringList& fields,
    const QStringList& moneyFields, const QString& prefix = {})
{
    QStringList lines;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells {kind};
        // The prefix goes between the kind and the fields. City rows need it, since their province
        // stands in another model: with kind "city" and prefix "上海" a line begins "city|上海|".
        if (!prefix.isEmpty())
            cells << prefix;
        // Values are fetched by field name, so the order of the cells follows the caller's list
        // and not the grid's columns. That list must have the order in which the Python script
        // prints the same kind of line.
        for (const QString& f : fields) {
            const QVariant v = model->value(row, f);
            // Quantities are passed as money fields too, because the script prints them with two
            // decimals; a plain toString() would give "2" where the script writes "2.00".
            cells << (moneyFields.contains(f) ? money(v) : v.toString());
        }
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

// Reads the first footer row and finds the column by its field name, so moving columns about does
// not break the callers.
QString footer(DataGrid* grid, const char* field)
{
    return grid->footerText(0, grid->columnOf(QString::fromLatin1(field)));
}

// The titles of a grid's shown columns, left to right.
QStringList shownTitles(DataGrid* grid)
{
    QHeaderView* header = grid->view()->horizontalHeader();
    QStringList shown;
    for (int visual = 0; visual < header->count(); ++visual) {
        // A header section can stand elsewhere than its column number says. The visual position is
        // translated first, and the hidden test then asks about the column itself.
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            shown << grid->view()->model()->headerData(logical, Qt::Horizontal).toString();
    }
    return shown;
}

// Every statistic of a range, counted by Python over the file, row by row in the form rowsOf writes.
QStringList pythonStatistics(const QString& file, const QDate& begin, const QDate& end)
{
    // The script reads plain tables and joins them in dictionaries, so it shares none of the
    // statistics' SQL. It opens the file read-only. Dates are compared as text by their first ten
    // characters, which keeps a sale at 23:59:59 inside its last day. NULL amounts count as 0, and
    // sale numbers match without regard to case. Sums are rounded once, half up, after round(x, 9)
    // has removed the noise of binary addition: 25.904999… becomes 25.905 and then 25.91. A
    // customer's profit is added up from his sale lines, not taken from the profit stored with the
    // sale.
    static const char* const script = R"PY(
import sqlite3, string, sys
from decimal import Decimal, ROUND_HALF_UP
db, begin, end = sys.argv[1], sys.argv[2], sys.argv[3]
con = sqlite3.connect('file:' + db + '?mode=ro', uri=True)
NONE = '(无)'
# Texts as a NOCASE column compares them: A-Z folded, nothing else.
FOLD = str.maketrans(string.ascii_uppercase, string.ascii_lowercase)
def fold(t):
    return t.translate(FOLD)
def inside(t):
    if t is None:
        return False
    day = str(t)[:10]
    return (not begin or day >= begin) and (not end or day <= end)
def num(v):
    return float(v) if v is not None else 0.0
def money(x):
    return str(Decimal(repr(round(x, 9))).quantize(Decimal('0.01'), rounding=ROUND_HALF_UP))
def text(v):
    return '' if v is None else str(v)
out = []
goods = {r[0]: r for r in con.execute('select GoodsLibId, GoodsName from S_GoodsLib')}
customers = {r[0]: r for r in con.execute(
    'select CustomId, CustomName, nodeId, CustomProvince, CustomCity from S_CustomInfo')}
dirs = {r[0]: r[1] for r in con.execute('select ClassId, nodeName from S_ClassType')}
masters = {}
for no, date, cid, m, profit, rcv, open_ in con.execute(
        'select SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, RECIEVEMONEY, NOTRECIEVEMONEY from S_SaleMaster'):
    masters[no.upper()] = (date, cid, m, profit, rcv, open_)
# per goods item; the gross profit of a customer is that of his lines too
g = {}
months = {}
line_profit = {}
for no, gid, qty, m, cost in con.execute(
        'select SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, srefDef1 from S_SaleSlave'):
    master = masters.get(no.upper())
    if master is None or not inside(master[0]):
        continue
    s = g.setdefault(gid, [0.0, 0.0, 0.0])
    s[0] += num(qty); s[1] += num(m); s[2] += num(m) - num(qty) * num(cost)
    line_profit[master[1]] = line_profit.get(master[1], 0.0) + num(m) - num(qty) * num(cost)
    mo = months.setdefault(str(master[0])[:7], [0.0, 0])
    mo[0] += num(m); mo[1] += 1
for gid, s in g.items():
    name = goods[gid][1] if gid in goods else NONE
    out.append('goods|%s|%s|%s|%s' % (name, money(s[0]), money(s[1]), money(s[2])))
# per customer, per province and city
c = {}
for no, (date, cid, m, profit, rcv, open_) in masters.items():
    if not inside(date):
        continue
    s = c.setdefault(cid, [0, 0.0, line_profit.get(cid, 0.0), 0.0, 0.0])
    s[0] += 1; s[1] += num(m); s[3] += num(rcv); s[4] += num(open_)
# places and items: one group per spelling without case, named by its first spelling in code-point order
provinces = {}
for cid, s in c.items():
    cust = customers.get(cid)
    name = cust[1] if cust else NONE
    node = dirs.get(cust[2], NONE) if cust else NONE
    out.append('customer|%s|%s|%d|%s|%s|%s|%s' % (node, text(name), s[0], money(s[1]), money(s[2]), money(s[3]),
                                                  money(s[4])))
    province = (cust[3] or '') if cust else ''
    city = (cust[4] or '') if cust else ''
    p = provinces.setdefault(fold(province), [province, {}])
    p[0] = min(p[0], province)
    ct = p[1].setdefault(fold(city), [city, []])
    ct[0] = min(ct[0], city)
    ct[1].append(s)
for province, cities in provinces.values():
    plabel = province or NONE
    rows = [s for ct in cities.values() for s in ct[1]]
    out.append('province|%s|%d|%d|%s' % (plabel, len(rows), sum(s[0] for s in rows), money(sum(s[1] for s in rows))))
    for city, rows in cities.values():
        out.append('city|%s|%s|%d|%d|%s' % (plabel, city or NONE, len(rows), sum(s[0] for s in rows),
                                            money(sum(s[1] for s in rows))))
# expenses per item and per month
items = {}
pmonths = {}
for date, name, m in con.execute('select PayoutDate, PayoutName, PayoutMoney from S_PayoutList'):
    if not inside(date):
        continue
    s = items.setdefault(fold(name or ''), [0, 0.0, name or ''])
    s[0] += 1; s[1] += num(m); s[2] = min(s[2], name or '')
    pm = pmonths.setdefault(str(date)[:7], [0.0, 0])
    pm[0] += num(m); pm[1] += 1
for s in items.values():
    out.append('item|%s|%d|%s' % (s[2] or NONE, s[0], money(s[1])))
if begin and end:
    y, m = int(begin[:4]), int(begin[5:7])
    while begin <= end and '%04d-%02d' % (y, m) <= end[:7]:
        key = '%04d-%02d' % (y, m)
        for kind, table in (('month', months), ('pmonth', pmonths)):
            v = table.get(key)
            out.append('%s|%s|%s|%s' % (kind, key, money(v[0]) if v else '0.00', v[1] if v else ''))
        m += 1
        if m == 13:
            y, m = y + 1, 1
for line in sorted(out):
    print(line)
)PY";
    QByteArray out;
    // An invalid date is passed as an empty argument, which the script takes as an open end. Month
    // lines are printed when both dates are given, since without them there is no first or last
    // month to walk between.
    if (!ShopFixture::python(QString::fromUtf8(script),
            {file, begin.isValid() ? begin.toString(Qt::ISODate) : QString(),
                end.isValid() ? end.toString(Qt::ISODate) : QString()},
            &out))
        return {QStringLiteral("python failed")};
    // The output ends in a line break, so empty parts are dropped. The lines arrive sorted; the
    // caller has to sort its own rows before it compares.
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The goods one customer bought in a range, per goods item, line size and unit price, counted by Python over
// the file: "goodsNo|GoodsName|StrDef1|price|quantity|money" lines, sorted.
QStringList pythonCustomerGoods(const QString& file, int customer, const QDate& begin, const QDate& end)
{
    // Sales of the customer are collected first, as a set of upper-cased numbers, and the lines
    // are then grouped by goods id, size and unit price. The same goods at 4.50 and at 4.00
    // therefore make two rows. A NULL size and an empty one fall together, and a goods id without
    // a library row still yields a line, named "(无)".
    static const char* const script = R"PY(
import sqlite3, sys
from decimal import Decimal, ROUND_HALF_UP
db, customer, begin, end = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
con = sqlite3.connect('file:' + db + '?mode=ro', uri=True)
def money(x):
    return str(Decimal(repr(round(x, 9))).quantize(Decimal('0.01'), rounding=ROUND_HALF_UP))
sales = {no.upper() for no, date, cid in con.execute('select SaleNo, SaleDate, CustomID from S_SaleMaster')
         if cid == customer and (not begin or str(date)[:10] >= begin) and (not end or str(date)[:10] <= end)}
goods = {r[0]: r for r in con.execute('select GoodsLibId, GoodsNo, GoodsName from S_GoodsLib')}
rows = {}
for no, gid, size, price, qty, m in con.execute(
        'select SaleNo, GoodsLibId, StrDef1, SaleSlavePrice, SaleSlaveAmount, SaleSlaveMoney from S_SaleSlave'):
    if no.upper() not in sales:
        continue
    r = rows.setdefault((gid, size or '', price), [0.0, 0.0])
    r[0] += qty or 0; r[1] += m or 0
for (gid, size, price), (qty, m) in rows.items():
    g = goods.get(gid, (gid, '', '(无)'))
    print('%s|%s|%s|%s|%s|%s' % (g[1] or '', g[2] or '', size, money(price), money(qty), money(m)))
)PY";
    QByteArray out;
    // The argument order is fixed by the script: file, customer, begin, end. Invalid dates again
    // become empty texts and mean an open end.
    if (!ShopFixture::python(QString::fromUtf8(script),
            {file, QString::number(customer), begin.isValid() ? begin.toString(Qt::ISODate) : QString(),
                end.isValid() ? end.toString(Qt::ISODate) : QString()},
            &out))
        return {QStringLiteral("python failed")};
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The script prints in the order its groups were first met, so sorting here gives the caller a
    // fixed order to compare with.
    lines.sort();
    return lines;
}

} // namespace

/** The sales and expense statistics against an independent count over the same file, and their windows. */
class SalesStatsTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for every data
    // row of one, so rows added by one case never reach the next.
    void init();
    void cleanup();

    // A slot ending in _data supplies the rows for the slot of the same name without the ending,
    // which then runs once per row.
    void statisticsAgreeWithAnIndependentCount_data();
    void statisticsAgreeWithAnIndependentCount();
    void goodsStatisticsWriteNothingAndNameTheChampions();
    void gridsShowTheirColumnsInOrder();
    void drillDownsListTheRowsOfTheFigure();
    void provincesFollowTheCurrentRowAndClearWhenEmpty();
    void monthlyWindowsAskForDatesAndKeepTheLastRun();
    void customerLinesChartWithoutMessages();
    void customerMoveAndMessageStaging();
    void hoverPanelListsTheGoodsOfTheRow_data();
    void hoverPanelListsTheGoodsOfTheRow();
    void hoverPanelShowsEveryColumnAndLetsThePointerThrough();
    void windowsOpenOnTheScreenWithWholeColumns_data();
    void windowsOpenOnTheScreenWithWholeColumns();
    void chartsReadAtTheirDefaultSize_data();
    void chartsReadAtTheirDefaultSize();
    void launcherAndMainWindowOpenEveryWindow();
    void goodsLibraryOpensMonthlySalesUnlessDenied();
    void chartsAndReportsReadBackFromPdf();
    void aChartFreesTheAxesItReplaces();
    void theChartsMenuAndTipComeFromAnywhereOnTheChart();
    void namesDifferingInCaseAreOneItemAndOnePlace();
    void windowsOpenAtOnceAndCountOnAWorker_data();
    void windowsOpenAtOnceAndCountOnAWorker();
    void aNewRunDropsTheAnswerBeforeAndClosingStopsTheRun();
    void thePieLeavesOutNegativeItemsAndSaysSo();
    void halfCentsFollowTheMoneyRuleInCellsFootersAndTheReport();
    void chartMarksShowTheFiguresOfTheirCells();
    void aCustomerStatisticScrolledToItsEndReadsPagesByTheirKeys();
    void hugeAmountsAreCountedOrSaidSoNeverZeroed_data();
    void hugeAmountsAreCountedOrSaidSoNeverZeroed();

private:
    /// Expense items "Taxi", "taxi", "TAXI" and customers of "Shanghai", "shanghai", "SHANGHAI" in March 2026.
    void addCaseVariants();
    /// Two sales of 钱七 on 20 March 2026 whose lines earn half a cent each, each sale's profit stored rounded.
    void addSubCentProfits();

    // Rebuilt by init() and released by cleanup(). The windows of a test read its database, so
    // they have to be gone before it is.
    std::unique_ptr<ShopFixture> m_shop;
    // Ids of the ledger's own customers. They are filled in by init() and change from run to run
    // at will; tests use them instead of literal numbers.
    LedgerFixture::Ids m_ids;
    // Ids of the two goods and the customer that init() adds. They are 0 until it has run.
    int m_cola = 0;
    int m_pepsi = 0;
    int m_qian = 0;
};

void SalesStatsTest::init()
{
    m_shop = std::make_unique<ShopFixture>();
    // Windows that start with "this year" or "this month" depend on this date: the monthly list
    // begins at 2026-01, and the this-month button means April 2026.
    Clock::setFixed(QDateTime(QDate(2026, 4, 30), QTime(21, 0)));
    m_ids = LedgerFixture::build(db());
    // Places: a province with a city, an empty text and NULL (one "empty" province), a customer without a city.
    exec(QStringLiteral("update S_CustomInfo set CustomProvince = '上海', CustomCity = '浦东' where CustomId = ?"),
        {m_ids.zhang});
    exec(QStringLiteral("update S_CustomInfo set CustomProvince = '', CustomCity = '嘉定' where CustomId = ?"),
        {m_ids.li});
    // 王五's directory was deleted: he and his sums stay, under "(无)".
    exec(QStringLiteral("update S_CustomInfo set CustomProvince = null, CustomCity = null, nodeId = 9999 "
                        "where CustomId = ?"),
        {m_ids.wang});
    // Selecting min(ClassId) places 钱七 in a directory that exists without the test knowing its id.
    // His city is not given and stays NULL, so within 上海 he makes a city group without a name.
    m_qian = Db::query(db(),
        QStringLiteral("insert into S_CustomInfo (nodeId, CustomName, CustomProvince, mobileNo, NowPoint) "
                       "select min(ClassId), '钱七', '上海', '13600000007', 0 from S_ClassType"))
                 .lastInsertId()
                 .toInt();
    // Goods whose names contain each other, and expense items likewise: whole names, never parts.
    const int type = ShopFixture::addType(QStringLiteral("饮料"));
    // The goods number K1 is the beginning of K12, and the name 可乐 is part of 百事可乐. A filter that
    // matched parts of either would add the second item's sales to the first.
    m_cola = ShopFixture::addGoods(QStringLiteral("可乐"), type,
        {{"GoodsNo", QStringLiteral("K1")}, {"StrDef1", QStringLiteral("330ml")}, {"LastPrice", 1.5}});
    m_pepsi = ShopFixture::addGoods(QStringLiteral("百事可乐"), type,
        {{"GoodsNo", QStringLiteral("K12")}, {"StrDef1", QStringLiteral("330ml")}, {"LastPrice", 1.6}});
    // Starting with this column empty everywhere makes any write to it visible:
    // goodsStatisticsWriteNothingAndNameTheChampions() later counts the rows that are still NULL.
    exec(QStringLiteral("update S_GoodsLib set BuyNowPrice = null"));
    // Writes one sale with a single line. The unit price is derived as money / qty, so 2 pieces
    // for 7 are stored at 3.5, and qty must not be 0. The line's cost is NULL, which counts as 0
    // and makes the profit equal to the amount. The sale is stored as received in full.
    const auto sale = [](const QString& no, const QString& when, int customer, int goods, double qty, double money) {
        exec(QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                            "SaleSlaveMoney, srefDef1) values (?, ?, ?, ?, ?, null)"),
            {no, goods, qty, money / qty, money});
        exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, "
                            "RECIEVEMONEY, NOTRECIEVEMONEY, SendDate) values (?, ?, ?, ?, ?, ?, 0, ?)"),
            {no, when, customer, money, money, money, when});
    };
    // These three sales give totals that other tests rely on: 可乐 has 7 in April and 3.5 in
    // February, 10.50 together, and all that 钱七 bought comes to 15.00.
    sale(QStringLiteral("202604220001"), QStringLiteral("2026-04-22 09:00:00"), m_qian, m_cola, 2, 7);
    sale(QStringLiteral("202604230001"), QStringLiteral("2026-04-23 09:00:00"), m_qian, m_pepsi, 1, 4.5);
    sale(QStringLiteral("202602100001"), QStringLiteral("2026-02-10 09:00:00"), m_qian, m_cola, 1, 3.5);
    // The item 餐 has 30 in April and 12.50 in February, and 餐费 has 45. An exact match for April
    // gives 30.00, while a search for names containing 餐 over both months gives 87.50.
    for (const auto& [when, name, amount] :
        {std::tuple {"2026-04-12 00:00:00", "餐", 30.0}, std::tuple {"2026-04-13 00:00:00", "餐费", 45.0},
            std::tuple {"2026-04-14 00:00:00", "", 5.0}, std::tuple {"2026-02-14 00:00:00", "餐", 12.5}}) {
        // An empty name is bound as NULL, so this expense has no item at all and is expected in
        // the statistics as "(无)".
        exec(QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values (?, ?, ?)"),
            {QString::fromLatin1(when), QString::fromUtf8(name).isEmpty() ? QVariant() : QString::fromUtf8(name),
                amount});
    }
}

void SalesStatsTest::cleanup()
{
    // Commands and the group-send hook are static and outlive a test. The hook may also hold a
    // reference to a local variable of the test that set it, so it has to be dropped here.
    TFMainFrm::clearCommands();
    TFStatCustomSale::setGroupSend({});
    // Windows that free themselves on closing are deleted through posted events, and no event loop
    // runs between tests. Delivering the deletions now lets those windows go while their database
    // is still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The outcome is copied out before the fixture is destroyed but asserted at the very end. A
    // failing QVERIFY returns at once, and would otherwise leave the fixture and the fixed clock
    // standing for the next test.
    const bool kept = m_shop->messages().verify();
    const QString problems = m_shop->messages().problems();
    m_shop.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

void SalesStatsTest::addCaseVariants()
{
    // One expense item in three spellings, 10 + 20.5 + 4.25 = 34.75, on three days in a row.
    for (const auto& [when, name, amount] : {std::tuple {"2026-03-05 10:00:00", "Taxi", 10.0},
             std::tuple {"2026-03-06 10:00:00", "taxi", 20.5}, std::tuple {"2026-03-07 10:00:00", "TAXI", 4.25}}) {
        exec(QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values (?, ?, ?)"),
            {QString::fromLatin1(when), QString::fromLatin1(name), amount});
    }
    // The serial is padded to four digits behind the day, so the three sales are numbered
    // 202603100001 to 202603100003.
    int serial = 0;
    // The three customers share one province and have two cities, as Pudong differs from PUDONG in
    // case alone. Their sales add up to 100 + 50.25 + 8 = 158.25.
    for (const auto& [name, province, city, money] : {std::tuple {"Amy", "Shanghai", "Pudong", 100.0},
             std::tuple {"Bob", "shanghai", "PUDONG", 50.25}, std::tuple {"Cyd", "SHANGHAI", "Minhang", 8.0}}) {
        const int id = Db::query(db(),
            QStringLiteral("insert into S_CustomInfo (nodeId, CustomName, CustomProvince, CustomCity, NowPoint) "
                           "select min(ClassId), ?, ?, ?, 0 from S_ClassType"),
            {QString::fromLatin1(name), QString::fromLatin1(province), QString::fromLatin1(city)})
                           .lastInsertId()
                           .toInt();
        const QString no = QStringLiteral("20260310%1").arg(++serial, 4, 10, QLatin1Char('0'));
        // The line costs 1 and the sale below stores a profit of money - 1, so the stored profit
        // and the one worked out from the line agree here. Half-cent differences are left to
        // addSubCentProfits().
        exec(QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                            "SaleSlaveMoney, srefDef1) values (?, ?, 1, ?, ?, 1)"),
            {no, m_cola, money, money});
        exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, "
                            "RECIEVEMONEY, NOTRECIEVEMONEY, SendDate) values (?, '2026-03-10 11:00:00', ?, ?, ?, ?, 0, "
                            "'2026-03-10 11:00:00')"),
            {no, id, money, money - 1, money});
    }
}

void SalesStatsTest::addSubCentProfits()
{
    // Each line earns 1 - 0.995 = 0.005, and the two together earn 0.01. The stored profits are
    // 0.01 apiece and would add up to 0.02, so a statistic that summed the stored figures would be
    // a cent too high.
    for (const char* no : {"202603200001", "202603200002"}) {
        exec(QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                            "SaleSlaveMoney, srefDef1) values (?, ?, 1, 1, 1, 0.995)"),
            {QString::fromLatin1(no), m_cola});
        exec(
            QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, mintDef1, "
                           "RECIEVEMONEY, NOTRECIEVEMONEY, SendDate) values (?, '2026-03-20 15:00:00', ?, 1, 0.01, -1, "
                           "1, 0, '2026-03-20 15:00:00')"),
            {QString::fromLatin1(no), m_qian});
    }
}

void SalesStatsTest::statisticsAgreeWithAnIndependentCount_data()
{
    // An invalid date means that this end of the range is open. The two flags let a row add its
    // special data after init(), which leaves the other rows with the plain ledger.
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<bool>("caseVariants");
    QTest::addColumn<bool>("subCentProfits");
    QTest::newRow("April") << QDate(2026, 4, 1) << QDate(2026, 4, 30) << false << false;
    QTest::newRow("15 January to 10 April") << QDate(2026, 1, 15) << QDate(2026, 4, 10) << false << false;
    // A range of a single day tests the upper bound: comparing full timestamps with the bare date
    // 2026-04-30 would lose whatever was sold later that day.
    QTest::newRow("the last day of April, with its 18:00 and 23:59:59 sales")
        << QDate(2026, 4, 30) << QDate(2026, 4, 30) << false << false;
    QTest::newRow("all time") << QDate() << QDate() << false << false;
    QTest::newRow("from 30 April on") << QDate(2026, 4, 30) << QDate() << false << false;
    // No goods, customers or expenses fall in this range, yet both monthly statistics must still
    // list twelve months at 0.00 with an empty count.
    QTest::newRow("a year without sales") << QDate(2025, 1, 1) << QDate(2025, 12, 31) << false << false;
    // In March the added spellings have to fold into one item and one place, both in the windows
    // and in the Python count, and take the same one of the spellings as their name.
    QTest::newRow("March, names differing only in case") << QDate(2026, 3, 1) << QDate(2026, 3, 31) << true << false;
    QTest::newRow("all time, names differing only in case") << QDate() << QDate() << true << false;
    QTest::newRow("March, half-cent profits of a customer") << QDate(2026, 3, 1) << QDate(2026, 3, 31) << false << true;
    QTest::newRow("all time, half-cent profits of a customer") << QDate() << QDate() << false << true;
}

// Runs the windows one after another over the same range, gathers their rows as text lines and
// compares the whole collection with the script's. In between, the footers are held against each
// other and against the profit analysis, which shows whether two windows agree on a total as well
// as on the rows.
void SalesStatsTest::statisticsAgreeWithAnIndependentCount()
{
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(bool, caseVariants);
    QFETCH(bool, subCentProfits);
    // The extra rows must be written before the script reads the file and before the first window
    // counts, or the two sides would see different data.
    if (caseVariants)
        addCaseVariants();
    if (subCentProfits)
        addSubCentProfits();
    // The file is an SQLite database in spite of its extension; the script opens it with Python's
    // sqlite3 module.
    const QStringList expected = pythonStatistics(m_shop->folder().file(QStringLiteral("DudizURE.mdb")), begin, end);
    // Without this check a script that could not run would show up as a confusing difference
    // between two long lists.
    QVERIFY(!expected.contains(QStringLiteral("python failed")));

    QStringList shown;
    QScopedPointer<TFStatGoodsSale> goods(counted(new TFStatGoodsSale));
    // The scoped pointer owns the window. A window that frees itself on closing would then be
    // deleted twice, so that behaviour is turned off here and in the other tests that keep a
    // window.
    goods->setFreeOnClose(false);
    DatePicking::setRange(goods.data(), begin, end);
    stat(goods.data());
    // The fields stand in the script's order for a goods line: name, quantity, amount, profit.
    shown << rowsOf(goods->model(), QStringLiteral("goods"), {"GoodsName", "saleNum", "SaleSumMoney", "BenMoney"},
        {"saleNum", "SaleSumMoney", "BenMoney"});

    QScopedPointer<TFStatCustomSale> customers(counted(new TFStatCustomSale));
    customers->setFreeOnClose(false);
    DatePicking::setRange(customers.data(), begin, end);
    stat(customers.data());
    shown << rowsOf(customers->model(), QStringLiteral("customer"),
        {"nodeName", "CustomName", "totalCount", "SaleSumMoney", "SaleProfit", "sumRecieve", "sumNotRecieve"},
        {"SaleSumMoney", "SaleProfit", "sumRecieve", "sumNotRecieve"});

    // This window is not handed to counted() on creation, unlike the others here; its count starts
    // with the stat() call below.
    QScopedPointer<TFSateAreaSale> area(new TFSateAreaSale);
    area->setFreeOnClose(false);
    DatePicking::setRange(area.data(), begin, end);
    stat(area.data());
    shown << rowsOf(area->provinceModel(), QStringLiteral("province"),
        {"province", "CustomCount", "saleCount", "thesaleMoney"}, {"thesaleMoney"});
    // The city list belongs to the current province, so the test visits each province row and lets
    // the city list be counted before it reads it. Reading earlier would file the previous
    // province's cities under the new name.
    for (int row = 0; row < area->provinceModel()->rowCount(); ++row) {
        area->provinceGrid()->setCurrentRow(row);
        counted(area.data());
        shown << rowsOf(area->cityModel(), QStringLiteral("city"), {"city", "CustomCount", "saleCount", "thesaleMoney"},
            {"thesaleMoney"}, area->provinceModel()->value(row, QStringLiteral("province")).toString());
    }

    QScopedPointer<TFStatPayout> items(counted(new TFStatPayout));
    items->setFreeOnClose(false);
    DatePicking::setRange(items.data(), begin, end);
    stat(items.data());
    shown << rowsOf(items->model(), QStringLiteral("item"), {"payoutname", "countPay", "totalMoney"}, {"totalMoney"});

    ProfitAnalysis::Figures profit;
    // The analysis works out sales, profit and expenses without any window, which gives a third
    // source for the totals. They are compared as texts, so a difference of one cent fails.
    QVERIFY(ProfitAnalysis::run(db(), {begin, end, false}, profit));
    const QString sales = profit.sales.text();
    QCOMPARE(footer(goods->grid(), "SaleSumMoney"), sales);
    QCOMPARE(footer(goods->grid(), "BenMoney"), profit.grossProfit().text());
    // One gross profit: the customers' is their lines', rounded once, as the goods' and the analysis's.
    QCOMPARE(footer(customers->grid(), "SaleProfit"), footer(goods->grid(), "BenMoney"));
    QCOMPARE(footer(items->grid(), "totalMoney"), profit.expenses.text());
    // Customers and provinces sum the sales' own totals: the same figure both ways.
    QCOMPARE(footer(area->provinceGrid(), "thesaleMoney"), footer(customers->grid(), "SaleSumMoney"));
    // Each customer with sales in the range falls into exactly one province group, so the
    // provinces' customer counts must add up to the number of customer rows. A sale whose customer
    // is gone still counts as one, in the group "(无)".
    QCOMPARE(footer(area->provinceGrid(), "CustomCount"), QString::number(customers->model()->rowCount()));
    QCOMPARE(footer(area->provinceGrid(), "saleCount"), footer(customers->grid(), "totalCount"));

    // The monthly windows refuse to run with an open range, and the script prints no month lines
    // for one either, so those cases skip this part.
    if (begin.isValid() && end.isValid()) {
        QScopedPointer<TFStatSaleMonth> months(counted(new TFStatSaleMonth));
        months->setFreeOnClose(false);
        DatePicking::setRange(months.data(), begin, end);
        stat(months.data());
        // Months are read in full, including those without sales. Their count is NULL and becomes
        // an empty last field, as in "month|2025-01|0.00|".
        shown << rowsOf(
            months->model(), QStringLiteral("month"), {"TempMonthId", "totoalMoney1", "totalCount"}, {"totoalMoney1"});
        QCOMPARE(footer(months->grid(), "totoalMoney1"), sales);
        QScopedPointer<TFStatPayoutMonth> payouts(counted(new TFStatPayoutMonth));
        payouts->setFreeOnClose(false);
        DatePicking::setRange(payouts.data(), begin, end);
        stat(payouts.data());
        shown << rowsOf(payouts->model(), QStringLiteral("pmonth"), {"TempMonthId", "totoalMoney1", "totalCount"},
            {"totoalMoney1"});
        QCOMPARE(footer(payouts->grid(), "totoalMoney1"), footer(items->grid(), "totalMoney"));
        // The charts show the grid's months and figures.
        QCOMPARE(months->chart()->labels().size(), months->model()->rowCount());
        // The total in the title is compared with the analysis's text, so title, footer and
        // analysis have to be rounded alike.
        QVERIFY(
            months->chart()->title().endsWith(QStringLiteral("销售统计图 (总计：") + sales + QStringLiteral("元)")));
    }
    // Each window has its own row order, which is not under test here. Sorting brings both sides
    // into one order, and the comparison then also catches a missing, doubled or surplus row.
    shown.sort();
    QCOMPARE(shown, expected);
}

void SalesStatsTest::goodsStatisticsWriteNothingAndNameTheChampions()
{
    const QStringList tables {QStringLiteral("S_GoodsLib"), QStringLiteral("S_SaleMaster"),
        QStringLiteral("S_SaleSlave"), QStringLiteral("S_CustomInfo"), QStringLiteral("S_PayoutList")};
    // The snapshot is taken before the first window exists, because creating one already starts a
    // statistic.
    const QString before = ShopFixture::tableText(tables);
    QScopedPointer<TFStatGoodsSale> goods(counted(new TFStatGoodsSale));
    goods->setFreeOnClose(false);
    // All time: 红茶_特级 sold most pieces (no model: its name alone); the deleted item made most money and profit.
    QCOMPARE(child<QLabel>(goods.data(), "lblAmount")->text(), QStringLiteral("红茶_特级"));
    QCOMPARE(child<QLabel>(goods.data(), "lblMoney")->text(), QStringLiteral("(无)"));
    QCOMPARE(child<QLabel>(goods.data(), "lblBen")->text(), QStringLiteral("(无)"));
    // The grid starts with the most pieces.
    QCOMPARE(goods->model()->value(0, QStringLiteral("GoodsName")).toString(), QStringLiteral("红茶_特级"));
    // The this-month button goes by the fixed clock and picks April 2026. The deleted goods item
    // still leads in profit there.
    goods->findChild<QPushButton*>(QStringLiteral("btn本月"))->click();
    counted(goods.data());
    QCOMPARE(child<QLabel>(goods.data(), "lblBen")->text(), QStringLiteral("(无)"));
    // An item with a model shows it in parentheses.
    DatePicking::setRange(goods.data(), QDate(2026, 3, 31), QDate(2026, 3, 31));
    stat(goods.data());
    QCOMPARE(child<QLabel>(goods.data(), "lblAmount")->text(), QStringLiteral("绿茶(500g)"));
    // With no sales in the range the three labels must be emptied; otherwise they would go on
    // naming the champions of the run before.
    DatePicking::setRange(goods.data(), QDate(2027, 1, 1), QDate(2027, 1, 31));
    stat(goods.data());
    QCOMPARE(goods->model()->rowCount(), 0);
    for (const char* label : {"lblAmount", "lblMoney", "lblBen"})
        QVERIFY(child<QLabel>(goods.data(), label)->text().isEmpty());
    QCOMPARE(footer(goods->grid(), "SaleSumMoney"), QStringLiteral("0.00"));
    // The customer and province statistics run as well before the tables are compared, so a write
    // by any of the three would show.
    QScopedPointer<TFStatCustomSale> customers(counted(new TFStatCustomSale));
    customers->setFreeOnClose(false);
    QScopedPointer<TFSateAreaSale> area(new TFSateAreaSale);
    area->setFreeOnClose(false);
    area->statClick();
    counted(area.data());
    // Nothing written: BuyNowPrice stays empty, however often the statistics run.
    QCOMPARE(ShopFixture::tableText(tables), before);
    // Counting the NULL prices against the number of goods states the rule by itself: it would
    // fail even if the column had already been filled when the snapshot was taken.
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib where BuyNowPrice is null")),
        ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib")));
}

void SalesStatsTest::gridsShowTheirColumnsInOrder()
{
    // Keys the windows read stay out of sight; the figures come in the order the titles promise.
    QScopedPointer<TFStatGoodsSale> goods(counted(new TFStatGoodsSale));
    goods->setFreeOnClose(false);
    QScopedPointer<TFStatCustomSale> customers(counted(new TFStatCustomSale));
    customers->setFreeOnClose(false);
    QScopedPointer<TFStatPayout> items(counted(new TFStatPayout));
    items->setFreeOnClose(false);
    // The item window is run over all dates, so that its grid has rows for the check below.
    DatePicking::setRange(items.data(), QDate(), QDate());
    stat(items.data());
    // The lists hold the titles a user sees, from left to right. Swapping two amount columns would
    // leave the figures right but put them under the wrong heading, which this comparison catches.
    const QList<QPair<DataGrid*, QStringList>> cases
        = {{goods->grid(),
               {QStringLiteral("序号"), QStringLiteral("货号"), QStringLiteral("产品名称"), QStringLiteral("规格型号"),
                   QStringLiteral("单位"), QStringLiteral("登记零售价"), QStringLiteral("销售数量"),
                   QStringLiteral("销售金额"), QStringLiteral("毛利润")}},
            {customers->grid(),
                {QStringLiteral("序号"), QStringLiteral("所属目录"), QStringLiteral("公司名称"),
                    QStringLiteral("客户姓名"), QStringLiteral("手机号码"), QStringLiteral("联系电话"),
                    QStringLiteral("交易次数"), QStringLiteral("销售金额"), QStringLiteral("已收金额"),
                    QStringLiteral("未收金额"), QStringLiteral("毛利润"), QStringLiteral("目前积分")}},
            {items->grid(), {QStringLiteral("支出项目"), QStringLiteral("支出金额"), QStringLiteral("支出次数")}}};
    for (const auto& [grid, titles] : cases) {
        QVERIFY(grid->model()->rowCount() > 0);
        const QStringList shown = shownTitles(grid);
        // Only the leading titles are compared. A further visible column is allowed if its title
        // is blank.
        QCOMPARE(shown.mid(0, int(titles.size())), titles);
        // Anything after them is an empty filler.
        for (const QString& rest : shown.mid(int(titles.size())))
            QVERIFY2(rest.trimmed().isEmpty(), qPrintable(rest));
    }
}

void SalesStatsTest::drillDownsListTheRowsOfTheFigure()
{
    // April of 可乐: only 可乐 (not 百事可乐), and only the days of the run.
    QScopedPointer<TFStatSaleMonth> months(counted(new TFStatSaleMonth));
    months->setFreeOnClose(false);
    // The blanks around K1 must not keep the number from matching. The three texts together single
    // out 可乐.
    months->setGoods(QStringLiteral(" K1 "), QStringLiteral("可乐"), QStringLiteral("330ml"));
    // Both ends cut through a month: the sale of 10 February is left out at the start, and that of
    // 23 April at the end. The rows are February, March and April, so row 0 must show 0.00 and row
    // 2 must show 7.00.
    DatePicking::setRange(months.data(), QDate(2026, 2, 11), QDate(2026, 4, 22));
    stat(months.data());
    QCOMPARE(months->model()->rowCount(), 3);
    QCOMPARE(money(months->model()->value(0, QStringLiteral("totoalMoney1"))), QStringLiteral("0.00"));
    QCOMPARE(money(months->model()->value(2, QStringLiteral("totoalMoney1"))), QStringLiteral("7.00"));
    // Editing a box after the run changes nothing of the drill-down.
    child<QLineEdit>(months.data(), "edtGoodsName")->setText(QStringLiteral("百事可乐"));
    months->grid()->setCurrentRow(2);
    QStringList lines;
    QString caption;
    // The handler has to be registered before detailClick(), which blocks while its dialog is
    // open. It must also close the dialog, or the click would never return. It merely collects
    // values; the comparisons stand after the click, because a failing QCOMPARE inside the lambda
    // would leave the lambda and not the test.
    ModalDriver::whenModal<TFSearchGoodsSale>([&](TFSearchGoodsSale* detail) {
        counted(detail);
        caption = detail->windowTitle();
        for (int row = 0; row < detail->model()->rowCount(); ++row)
            lines << detail->model()->value(row, QStringLiteral("GoodsName")).toString() + QLatin1Char('|')
                    + money(detail->model()->value(row, QStringLiteral("SaleSlaveMoney")));
        detail->close();
    });
    months->detailClick();
    QCOMPARE(caption, QStringLiteral("查看销售明细"));
    QCOMPARE(lines, QStringList {QStringLiteral("可乐|7.00")});

    // February counts from the 11th: the sale of the 10th is in neither the row nor its lines.
    months->grid()->setCurrentRow(0);
    lines.clear();
    ModalDriver::whenModal<TFSearchGoodsSale>([&](TFSearchGoodsSale* detail) {
        counted(detail);
        // The number of rows is recorded as a text, so an empty dialog gives "0" while a dialog
        // that never opened leaves the list empty.
        lines << QString::number(detail->model()->rowCount());
        detail->close();
    });
    months->detailClick();
    QCOMPARE(lines, QStringList {QStringLiteral("0")});

    // The expense item "餐" lists its own records, not those of "餐费"; the empty item its empty ones.
    QScopedPointer<TFStatPayout> items(counted(new TFStatPayout));
    items->setFreeOnClose(false);
    DatePicking::setRange(items.data(), QDate(2026, 4, 1), QDate(2026, 4, 30));
    stat(items.data());
    for (const auto& [name, count, total] : {std::tuple {QStringLiteral("餐"), 1, QStringLiteral("30.00")},
             std::tuple {QStringLiteral("(无)"), 1, QStringLiteral("5.00")}}) {
        // The row is looked up by its full name and not assumed, since the grid is ordered by
        // amount. The start value -1 makes a missing item fail at the check below.
        int row = -1;
        for (int r = 0; r < items->model()->rowCount(); ++r)
            if (items->model()->value(r, QStringLiteral("payoutname")).toString() == name)
                row = r;
        QVERIFY2(row >= 0, qPrintable(name));
        items->grid()->setCurrentRow(row);
        // Starting at -1 tells a dialog that never opened from one that opened with no records.
        int listed = -1;
        QString sum;
        ModalDriver::whenModal<TFManPayoutList>([&](TFManPayoutList* list) {
            listed = list->model()->rowCount();
            sum = footer(list->grid(), "PayoutMoney");
            list->close();
        });
        items->detailClick();
        QCOMPARE(listed, count);
        QCOMPARE(sum, total);
        // The same total is checked a third time in the grid cell, so the drill-down's sum and the
        // figure it explains cannot drift apart.
        QCOMPARE(money(items->model()->value(row, QStringLiteral("totalMoney"))), total);
    }
    // Largest first, in the grid and in the chart.
    QCOMPARE(items->model()->value(0, QStringLiteral("payoutname")).toString(), QStringLiteral("房租"));
    QCOMPARE(items->chart()->labels().value(0), QStringLiteral("房租"));
    QCOMPARE(
        child<QLabel>(items.data(), "lblCount")->text(), QStringLiteral("记录数：%1").arg(items->model()->rowCount()));
}

void SalesStatsTest::provincesFollowTheCurrentRowAndClearWhenEmpty()
{
    QScopedPointer<TFSateAreaSale> area(new TFSateAreaSale);
    area->setFreeOnClose(false);
    DatePicking::setRange(area.data(), QDate(2026, 4, 1), QDate(2026, 4, 30));
    stat(area.data());
    // '' and NULL and a sale without customer make one "(无)" province; 上海 (张三, 钱七) comes second.
    QCOMPARE(area->provinceModel()->rowCount(), 2);
    QCOMPARE(area->provinceModel()->value(0, QStringLiteral("province")).toString(), QStringLiteral("(无)"));
    auto* heading = child<QLabel>(area.data(), "lblProvince");
    // The heading names the province and the period of the run. It is already filled at this
    // point, as the first province becomes current without a click.
    QCOMPARE(heading->text(), QStringLiteral("(无)（2026-04-01至2026-04-30）"));
    QStringList cities;
    for (int r = 0; r < area->cityModel()->rowCount(); ++r)
        cities << area->cityModel()->value(r, QStringLiteral("city")).toString();
    // The cities are sorted for the comparison, because their order in the list is not the point
    // here. The nameless province has 嘉定 from 李四 and a "(无)" group for those without a city.
    cities.sort();
    QCOMPARE(cities, (QStringList {QStringLiteral("(无)"), QStringLiteral("嘉定")}));
    // The keyboard moves the city list too.
    area->provinceGrid()->view()->setFocus();
    QTest::keyClick(area->provinceGrid()->view(), Qt::Key_Down);
    counted(area.data());
    QCOMPARE(heading->text(), QStringLiteral("上海（2026-04-01至2026-04-30）"));
    // 张三 has the city 浦东 and 钱七 has none, which makes two groups.
    QCOMPARE(area->cityModel()->rowCount(), 2);
    // Dates changed without a run: the cities keep the dates of the run, and say which.
    DatePicking::setRange(area.data(), QDate(2026, 2, 1), QDate(2026, 2, 28));
    // Going back to the first province counts its cities again. That count must take the dates of
    // the last run; the boxes now say February, and using them would show cities that do not
    // belong to the provinces on the left.
    area->provinceGrid()->setCurrentRow(0);
    counted(area.data());
    QVERIFY(heading->text().endsWith(QStringLiteral("（2026-04-01至2026-04-30）")));
    // A range without sales empties both lists.
    DatePicking::setRange(area.data(), QDate(2025, 1, 1), QDate(2025, 1, 31));
    stat(area.data());
    QCOMPARE(area->provinceModel()->rowCount(), 0);
    QCOMPARE(area->cityModel()->rowCount(), 0);
    // With no province there is nothing to sum, so the city footer is blank and not 0.00, and the
    // heading falls back to the general word with the new period.
    QVERIFY(footer(area->cityGrid(), "thesaleMoney").isEmpty());
    QCOMPARE(heading->text(), QStringLiteral("省份（2025-01-01至2025-01-31）"));
}

void SalesStatsTest::monthlyWindowsAskForDatesAndKeepTheLastRun()
{
    QScopedPointer<TFStatSaleMonth> months(counted(new TFStatSaleMonth));
    months->setFreeOnClose(false);
    // This year at creation: twelve months, also those without sales.
    QCOMPARE(months->model()->rowCount(), 12);
    QCOMPARE(months->model()->value(0, QStringLiteral("TempMonthId")).toString(), QStringLiteral("2026-01"));
    QVERIFY(months->model()->value(0, QStringLiteral("totalCount")).isNull());
    // The pie counts a month without sales as 0, the bars leave it out.
    QVERIFY(months->chart()->values().value(0).isNull());
    child<QRadioButton>(months.data(), "rbPie")->click();
    QVERIFY(months->chart()->isPie());
    // A range of one day still makes one month row. Turned round, with the begin after the end, it
    // makes none and raises no message: an unexpected one would be reported by cleanup().
    DatePicking::setRange(months.data(), QDate(2026, 4, 5), QDate(2026, 4, 5));
    stat(months.data());
    QCOMPARE(months->model()->rowCount(), 1);
    DatePicking::setRange(months.data(), QDate(2026, 4, 6), QDate(2026, 4, 5));
    stat(months.data());
    QCOMPARE(months->model()->rowCount(), 0);
    DatePicking::setRange(months.data(), QDate(), QDate(2026, 4, 5));
    // The expectation is set before the run that raises the message. statClick() returns false
    // when it refuses, which is why it is called directly here and not through the button.
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("请选择销售日期。"));
    QVERIFY(!months->statClick());
    // A goods filter that names no goods item: every month with 0, and a warning while the window shows.
    DatePicking::setRange(months.data(), QDate(2026, 3, 1), QDate(2026, 4, 30));
    // The single character 可 is part of both added goods names but is not the name of either. The
    // goods filter compares whole names, so it finds nothing and the months stay at 0.00.
    months->setGoods({}, QStringLiteral("可"), {});
    // The window has to be visible for the warning about an unknown goods item to appear.
    months->show();
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("该商品不存在。"));
    stat(months.data());
    QCOMPARE(footer(months->grid(), "totoalMoney1"), QStringLiteral("0.00"));
    months->hide();

    QScopedPointer<TFStatPayoutMonth> payouts(counted(new TFStatPayoutMonth));
    payouts->setFreeOnClose(false);
    DatePicking::setRange(payouts.data(), QDate(2026, 2, 1), QDate(2026, 4, 30));
    // The expense filter looks for names containing the text, unlike the goods filter above: 12.50
    // + 30 + 45 = 87.50.
    child<QLineEdit>(payouts.data(), "edtPayoutName")->setText(QStringLiteral("餐"));
    stat(payouts.data());
    // Contains: 餐 and 餐费.
    QCOMPARE(footer(payouts->grid(), "totoalMoney1"), QStringLiteral("87.50"));
    QCOMPARE(payouts->chart()->title(), QStringLiteral("2026-02-01至2026-04-30餐月份支出统计图"));
    // The grids show the month, its amount, then its count.
    for (const auto& [grid, titles] :
        {std::pair {payouts->grid(),
             QStringList {QStringLiteral("月份"), QStringLiteral("支出金额"), QStringLiteral("支出次数")}},
            std::pair {months->grid(),
                QStringList {QStringLiteral("月份"), QStringLiteral("销售金额"), QStringLiteral("销售次数")}}}) {
        QCOMPARE(shownTitles(grid).mid(0, 3), titles);
    }
    // The box is changed after the run, and the drill-down must still use the filter of the run.
    // April is row 2, and 餐 with 餐费 gives 30 + 45 = 75.00; the new text would list the rent
    // instead.
    child<QLineEdit>(payouts.data(), "edtPayoutName")->setText(QStringLiteral("房租"));
    payouts->grid()->setCurrentRow(2);
    QString sum;
    ModalDriver::whenModal<TFManPayoutList>([&](TFManPayoutList* list) {
        sum = footer(list->grid(), "PayoutMoney");
        list->close();
    });
    payouts->detailClick();
    QCOMPARE(sum, QStringLiteral("75.00"));
    // Now the end date is missing. The expense window refuses in the same way but with its own
    // wording.
    DatePicking::setRange(payouts.data(), QDate(2026, 2, 1), QDate());
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("请选择支出日期。"));
    QVERIFY(!payouts->statClick());
}

void SalesStatsTest::customerLinesChartWithoutMessages()
{
    QScopedPointer<TFSearchCustomSale> lines(new TFSearchCustomSale);
    lines->setFreeOnClose(false);
    // 张三 in April: his two lines of one sale at 00:00:00 on the 1st, one chart point of their sum.
    lines->setCustomId(QString::number(m_ids.zhang), QStringLiteral("2026-04-01"), QStringLiteral("2026-04-30"));
    QCOMPARE(lines->model()->rowCount(), 2);
    QCOMPARE(child<QLabel>(lines.data(), "lblCount")->text(), QStringLiteral("记录数：2"));
    // The two lines belong to one sale with one date and share a chart point, so the point's
    // height has to equal the footer's sum.
    QCOMPARE(lines->series()->count(), 1);
    QCOMPARE(QString::number(lines->series()->at(0).y(), 'f', 2), footer(lines->grid(), "SaleSlaveMoney"));
    // 王五 in April: a sale at 18:00 on the last day and a return; the axis reaches below 0.
    lines->setCustomId(QString::number(m_ids.wang), QStringLiteral("2026-04-01"), QStringLiteral("2026-04-30"));
    QCOMPARE(lines->series()->count(), 2);
    double sum = 0;
    // The points are added up and rounded as money before they are compared, since a sum of
    // doubles can carry a small remainder.
    for (const QPointF& p : lines->series()->points())
        sum += p.y();
    QCOMPARE(QString::number(SSWR(sum), 'f', 2), footer(lines->grid(), "SaleSlaveMoney"));
    // The axis is taken as the second one attached to the series and cast to a value axis. Either
    // step gives null if it does not fit, so the check below tests the pointer before it reads the
    // minimum.
    auto* y = qobject_cast<QValueAxis*>(lines->series()->attachedAxes().value(1));
    QVERIFY(y && y->min() <= -10);
    // Unpaid lines in red: 王五's sale of the 30th has paid-date ''.
    int red = 0;
    // The colour is read from the look the grid gives to the first cell of each row, unselected,
    // so no painting has to take place.
    for (int r = 0; r < lines->model()->rowCount(); ++r)
        red += lines->grid()->cellLook(r, 0, false).foreground == QColor(Qt::red) ? 1 : 0;
    QCOMPARE(red, 2);
    // Nothing in the range: empty grid and chart, no message.
    lines->setCustomId(QString::number(m_ids.zhang), QStringLiteral("2025-01-01"), QStringLiteral("2025-01-31"));
    QCOMPARE(lines->model()->rowCount(), 0);
    QCOMPARE(lines->series()->count(), 0);
    QCOMPARE(child<QLabel>(lines.data(), "lblCount")->text(), QStringLiteral("记录数：0"));
}

void SalesStatsTest::customerMoveAndMessageStaging()
{
    // Installs the shop's commands in static storage; cleanup() clears them again.
    ShopCommands::install();
    QScopedPointer<TFStatCustomSale> customers(counted(new TFStatCustomSale));
    customers->setFreeOnClose(false);
    // Moving a customer changes his own record. The sales are captured to show that they stay as
    // they were.
    const QString before = ShopFixture::tableText({QStringLiteral("S_SaleMaster")});
    int zhangRow = customers->model()->findRow(QStringLiteral("CustomId"), m_ids.zhang);
    int qianRow = customers->model()->findRow(QStringLiteral("CustomId"), m_qian);
    QVERIFY(zhangRow >= 0 && qianRow >= 0);
    // The target directory is looked up by its name, because its id depends on how the fixture was
    // filled.
    const int target
        = Db::scalar(db(), QStringLiteral("select ClassId from S_ClassType where nodeName = '空目录'")).toInt();
    const QList<int> others = {m_ids.li, m_ids.wang};
    // The directories of two customers who are not selected are noted, so the test can prove that
    // the move touches the selection and nobody else.
    QMap<int, int> nodesBefore;
    for (int id : others)
        nodesBefore[id]
            = ShopFixture::value(QStringLiteral("select nodeId from S_CustomInfo where CustomId = ?"), {id}).toInt();
    auto* view = customers->grid()->view();
    view->selectionModel()->clearSelection();
    for (int row : {zhangRow, qianRow})
        view->selectionModel()->select(
            customers->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Making a row current can replace the selection, so 钱七's row is selected once more
    // afterwards. The check that two rows are to be acted on guards the rest of the test: with one
    // row the move would still succeed, but with another count.
    customers->grid()->setCurrentRow(zhangRow);
    view->selectionModel()->select(
        customers->model()->index(qianRow, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(customers->grid()->rowsToActOn().size(), 2);
    // The handler picks the target in the dialog's tree and presses its move button. The target id
    // is captured by value.
    ModalDriver::whenModal<TFSaveAsNode>([target](TFSaveAsNode* dialog) {
        dialog->tree()->setCurrentId(target);
        dialog->findChild<QPushButton*>(QStringLiteral("BB_Move"))->click();
    });
    // Two messages follow in this order: the question, answered with yes, and then the report that
    // two records were moved. Only the beginning of the question is compared.
    m_shop->messages().expectPrefix(MsgIcon::Question, QStringLiteral("确定要将所选记录移动到"), mrYes);
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("操作完成。\n\r\n\r共移动了2条记录。"));
    QCOMPARE(customers->moveClick(), 2);
    // The move makes the list count again, so it is waited for before the list is read.
    counted(customers.data());
    for (int id : {m_ids.zhang, m_qian})
        QCOMPARE(ShopFixture::value(QStringLiteral("select nodeId from S_CustomInfo where CustomId = ?"), {id}).toInt(),
            target);
    for (int id : others)
        QCOMPARE(ShopFixture::value(QStringLiteral("select nodeId from S_CustomInfo where CustomId = ?"), {id}).toInt(),
            nodesBefore[id]);
    QCOMPARE(ShopFixture::tableText({QStringLiteral("S_SaleMaster")}), before);
    // The list shows the new directory.
    zhangRow = customers->model()->findRow(QStringLiteral("CustomId"), m_ids.zhang);
    QCOMPARE(customers->model()->value(zhangRow, QStringLiteral("nodeName")).toString(), QStringLiteral("空目录"));

    // Staging: each selected customer with his own directory; 赵六's sale (deleted customer) stages nobody.
    exec(QStringLiteral("update S_CustomInfo set mobileNo = '13600000007' where CustomId = ?"), {m_ids.li});
    int opened = 0;
    // The hook replaces the window that would send the messages: it counts how often it is asked
    // for and answers cancel. It refers to a local variable, so cleanup() has to remove it before
    // another test could call it.
    TFStatCustomSale::setGroupSend([&opened](QWidget*) {
        ++opened;
        return int(mrCancel);
    });
    view->selectionModel()->clearSelection();
    qianRow = customers->model()->findRow(QStringLiteral("CustomId"), m_qian);
    const int liRow = customers->model()->findRow(QStringLiteral("CustomId"), m_ids.li);
    // The row is made current first and the two rows are selected afterwards, so the selection is
    // not lost again.
    customers->grid()->setCurrentRow(qianRow);
    for (int row : {qianRow, liRow})
        view->selectionModel()->select(
            customers->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    customers->smsClick();
    QCOMPARE(opened, 1);
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from Temp_Ready_sms")), 2);
    // 钱七 was moved above and is staged with his new directory. 李四 was not, so he keeps 上海; one
    // shared directory for the whole selection would fail one of the two checks.
    QCOMPARE(
        ShopFixture::value(QStringLiteral("select nodeName from Temp_Ready_sms where CustomName = '钱七'")).toString(),
        QStringLiteral("空目录"));
    QCOMPARE(
        ShopFixture::value(QStringLiteral("select nodeName from Temp_Ready_sms where CustomName = '李四'")).toString(),
        QStringLiteral("上海"));
}

void SalesStatsTest::hoverPanelListsTheGoodsOfTheRow_data()
{
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("period");
    // Without dates the period runs from the customer's first to his last sale.
    QTest::newRow("all time") << QDate() << QDate() << QStringLiteral("销售日期：2026-02-10至2026-04-23");
    QTest::newRow("April") << QDate(2026, 4, 1) << QDate(2026, 4, 30)
                           << QStringLiteral("销售日期：2026-04-01至2026-04-30");
}

void SalesStatsTest::hoverPanelListsTheGoodsOfTheRow()
{
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(QString, period);
    // A second goods item at two prices: two panel rows for it.
    exec(QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                        "SaleSlaveMoney) values ('202604230001', ?, 3, 4, 12)"),
        {m_pepsi});
    QScopedPointer<TFStatCustomSale> customers(counted(new TFStatCustomSale));
    customers->setFreeOnClose(false);
    customers->resize(1100, 640);
    customers->show();
    // The cell positions used below exist once the window has been laid out on the screen, so the
    // test waits until it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(customers.data()));
    DatePicking::setRange(customers.data(), begin, end);
    stat(customers.data());
    const int qianRow = customers->model()->findRow(QStringLiteral("CustomId"), m_qian);
    // Any row but 钱七's will do as the other one. The check below makes sure that the list really
    // has it.
    const int otherRow = qianRow == 0 ? 1 : 0;
    QVERIFY(qianRow >= 0 && otherRow < customers->model()->rowCount());
    QTableView* view = customers->grid()->view();
    const int company = customers->grid()->columnOf(QStringLiteral("CustomCompany"));
    const int phone = customers->grid()->columnOf(QStringLiteral("MobileNo"));
    // Gives the middle of a cell in the coordinates of the list's viewport, which is where the
    // mouse moves are sent.
    const auto pointAt
        = [&](int row, int column) { return view->visualRect(customers->model()->index(row, column)).center(); };
    TfrmCustomSaleStat* panel = customers->panel();
    QVERIFY(!panel->isVisible());

    // The panel opens when the pointer comes to the company column. It does not have to appear at
    // once, so its visibility is polled.
    QTest::mouseMove(view->viewport(), pointAt(qianRow, company));
    QTRY_VERIFY(panel->isVisible());
    counted(customers.data());
    // 钱七 has no company, so the heading shows his name alone. For others the company comes first
    // with the name directly behind it, as the last part of this test expects.
    QCOMPARE(panel->lblCustomShow->text(), QStringLiteral("钱七"));
    QCOMPARE(panel->lblSaleDate->text(), period);
    QStringList shown;
    for (int row = 0; row < panel->model()->rowCount(); ++row) {
        QStringList cells;
        // Texts first and then the three numbers in money form, in the order in which
        // pythonCustomerGoods() prints them.
        for (const char* f : {"goodsNo", "GoodsName", "StrDef1"})
            cells << panel->model()->value(row, QString::fromLatin1(f)).toString();
        for (const char* f : {"saleSlavePrice", "mySumAmount", "mySumMoney"})
            cells << money(panel->model()->value(row, QString::fromLatin1(f)));
        shown << cells.join(QLatin1Char('|'));
    }
    shown.sort();
    const QStringList expected
        = pythonCustomerGoods(m_shop->folder().file(QStringLiteral("DudizURE.mdb")), m_qian, begin, end);
    // With a single line the comparison would say little about grouping, so more than one is
    // required.
    QVERIFY2(expected.size() > 1, qPrintable(expected.join(QLatin1Char('\n'))));
    QCOMPARE(shown, expected);
    double quantity = 0;
    double amount = 0;
    // Sections are counted from 0, so 4 is the quantity and 5 the amount of a line. Adding up the
    // script's own figures gives the expected footers.
    for (const QString& line : expected) {
        quantity += line.section(QLatin1Char('|'), 4, 4).toDouble();
        amount += line.section(QLatin1Char('|'), 5, 5).toDouble();
    }
    QCOMPARE(panel->grid()->footerText(0, panel->grid()->columnOf(QStringLiteral("mySumAmount"))),
        QString::number(quantity, 'f', 2));
    QCOMPARE(panel->grid()->footerText(0, panel->grid()->columnOf(QStringLiteral("mySumMoney"))),
        QString::number(amount, 'f', 2));
    QCOMPARE(panel->grid()->footerText(0, panel->grid()->columnOf(QStringLiteral("StrDef1"))), QStringLiteral("合计"));

    // Along the panel's own row, into another column, the panel stays.
    QTest::mouseMove(view->viewport(), pointAt(qianRow, phone));
    // The wait gives a delayed hiding time to happen. Checking at once would pass even if the
    // panel were about to vanish.
    QTest::qWait(250);
    QVERIFY(panel->isVisible());
    // Another row outside the company column hides it; back on the same customer it is not built again.
    QTest::mouseMove(view->viewport(), pointAt(otherRow, phone));
    QTRY_VERIFY(!panel->isVisible());
    QTest::mouseMove(view->viewport(), pointAt(qianRow, company));
    // The panel was hidden for this customer and no other has been shown since, so coming back to
    // his company cell leaves it hidden. The wait again allows for a late appearance.
    QTest::qWait(250);
    QVERIFY(!panel->isVisible());
    // Another customer's company cell builds it for him.
    QTest::mouseMove(view->viewport(), pointAt(otherRow, company));
    QTRY_VERIFY(panel->isVisible());
    const QVariant other = customers->model()->value(otherRow, QStringLiteral("CustomId"));
    QCOMPARE(panel->lblCustomShow->text(),
        customers->model()->value(otherRow, QStringLiteral("CustomCompany")).toString()
            + customers->model()->value(otherRow, QStringLiteral("CustomName")).toString());
    QVERIFY(other != QVariant(m_qian));
}

void SalesStatsTest::hoverPanelShowsEveryColumnAndLetsThePointerThrough()
{
    // A long goods name and size: the panel's columns widen to them.
    exec(QStringLiteral(
             "update S_GoodsLib set GoodsName = '百事可乐无糖零卡路里清爽型大瓶装家庭分享装' where GoodsLibId = ?"),
        {m_pepsi});
    exec(QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                        "SaleSlaveMoney, StrDef1) values ('202604230001', ?, 3, 4, 12, '2L装/每箱六瓶/冷藏口感更佳')"),
        {m_pepsi});
    // 钱七 the largest buyer: his row first, others under it.
    exec(QStringLiteral("update S_SaleMaster set saleMoney = 99999 where SaleNo = '202604230001'"));
    // The window at the size it opens with.
    QScopedPointer<TFStatCustomSale> customers(new TFStatCustomSale);
    customers->setFreeOnClose(false);
    customers->show();
    QVERIFY(QTest::qWaitForWindowExposed(customers.data()));
    // No range is set, so the run uses the dates the window opens with.
    stat(customers.data());
    QTableView* view = customers->grid()->view();
    const int company = customers->grid()->columnOf(QStringLiteral("CustomCompany"));
    const int phone = customers->grid()->columnOf(QStringLiteral("MobileNo"));
    const int name = customers->grid()->columnOf(QStringLiteral("CustomName"));
    const int qianRow = customers->model()->findRow(QStringLiteral("CustomId"), m_qian);
    // The last step needs a row directly under 钱七's.
    QVERIFY(customers->model()->rowCount() > qianRow + 1);
    const auto pointAt
        = [&](int row, int column) { return view->visualRect(customers->model()->index(row, column)).center(); };
    TfrmCustomSaleStat* panel = customers->panel();
    QTest::mouseMove(view->viewport(), pointAt(qianRow, company));
    QTRY_VERIFY(panel->isVisible());
    // The panel counts its goods by itself. Its columns can be judged once its rows are there.
    QVERIFY(waitCounted(panel));
    // 销售数量, 销售单价, 销售金额 in that order, every column and the sums in sight: no scrolling sideways.
    QStringList titles;
    QHeaderView* header = panel->grid()->view()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column))
            titles << panel->grid()->columnTitle(column);
    }
    QCOMPARE(titles,
        QStringList({QStringLiteral("序号"), QStringLiteral("货号"), QStringLiteral("产品名称"),
            QStringLiteral("规格型号"), QStringLiteral("单位"), QStringLiteral("销售数量"), QStringLiteral("销售单价"),
            QStringLiteral("销售金额")}));
    // A scroll range of 0 means that the columns fit side by side into the panel.
    QCOMPARE(panel->grid()->view()->horizontalScrollBar()->maximum(), 0);
    // The panel's geometry is measured in the window's coordinates, so it can be compared with the
    // window's own rectangle.
    QVERIFY(customers->rect().contains(panel->geometry()));
    // The first row stands for the column here: its text must not be wider than the column in the
    // grid's font.
    for (int column : panel->grid()->visibleColumns()) {
        const QModelIndex cell = panel->model()->index(0, column);
        const QString text = cell.data().toString();
        QVERIFY2(
            panel->grid()->view()->columnWidth(column) >= panel->grid()->view()->fontMetrics().horizontalAdvance(text),
            qPrintable(text));
    }
    // The row under the panel: the pointer moved there reaches the list, and the panel goes.
    const int below = qianRow + 1;
    // The target is the cell one row down, in whichever of the phone and name columns has the
    // higher number. It is converted to window coordinates to compare it with the panel.
    const QPoint under = view->viewport()->mapTo(customers.data(), pointAt(below, phone < name ? name : phone));
    // This proves the starting position. If the panel did not cover the spot, the move below would
    // not test whether the pointer gets through it.
    QVERIFY2(panel->geometry().contains(under), "the panel covers the row below");
    // The move is sent to the native window and not to the list, so that the delivery decides
    // which widget lies under the pointer. Sent straight to the viewport it would bypass the
    // panel.
    QTest::mouseMove(customers->windowHandle(), under);
    QTRY_VERIFY(!panel->isVisible());
}

void SalesStatsTest::windowsOpenOnTheScreenWithWholeColumns_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("columns");
    // The first text picks the window and the list names the fields whose texts must be shown in
    // full. The ending "/cities" picks the second grid of the same window, and an empty list
    // limits the test to the window's place on the screen and to its having rows.
    QTest::newRow("省份销售统计") << "TFSateAreaSale" << QStringList {QStringLiteral("thesaleMoney")};
    QTest::newRow("省份销售统计: the cities")
        << "TFSateAreaSale/cities" << QStringList {QStringLiteral("thesaleMoney")};
    QTest::newRow("销售明细查询") << "TFSearchGoodsSale" << QStringList {QStringLiteral("SaleDate")};
    QTest::newRow("客户销售明细") << "TFSearchCustomSale" << QStringList {QStringLiteral("SaleDate")};
    QTest::newRow("商品销售统计") << "TFStatGoodsSale" << QStringList {};
    QTest::newRow("客户销售统计") << "TFStatCustomSale"
                                  << QStringList {QStringLiteral("CustomCompany"), QStringLiteral("CustomName"),
                                         QStringLiteral("MobileNo"), QStringLiteral("ContactTel"),
                                         QStringLiteral("SaleSumMoney"), QStringLiteral("sumNotRecieve"),
                                         QStringLiteral("NowPoint")};
}

void SalesStatsTest::windowsOpenOnTheScreenWithWholeColumns()
{
    QFETCH(QString, window);
    QFETCH(QStringList, columns);
    // A shop's year: a large sale to 钱七 late in the evening, whose sums run to millions.
    exec(QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                        "SaleSlaveMoney) values ('202604281001', ?, 1000, 2345.67, 2345670)"),
        {m_cola});
    exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, RECIEVEMONEY, "
                        "NOTRECIEVEMONEY, SendDate) values ('202604281001', '2026-04-28 23:58:59', ?, 2345670, "
                        "2345670, 2345670, 0, '2026-04-28 23:58:59')"),
        {m_qian});
    exec(QStringLiteral("update S_CustomInfo set CustomCompany = '佛山市顺德区美达电器有限公司', "
                        "ContactTel = '0757-32924188', mobileNo = '16619212345' where CustomId = ?"),
        {m_qian});
    // The window is held by its base type, because the rest of the test treats all of them alike.
    // The grid has to be remembered here, while the exact type is still known.
    std::unique_ptr<FormBase> w;
    DataGrid* grid = nullptr;
    // Matching the beginning covers both province cases; the ending then decides between the two
    // grids.
    if (window.startsWith(QLatin1String("TFSateAreaSale"))) {
        auto* area = new TFSateAreaSale;
        w.reset(area);
        grid = window.endsWith(QLatin1String("cities")) ? area->cityGrid() : area->provinceGrid();
    } else if (window == QLatin1String("TFSearchGoodsSale")) {
        auto* lines = new TFSearchGoodsSale;
        w.reset(lines);
        grid = lines->grid();
    } else if (window == QLatin1String("TFSearchCustomSale")) {
        auto* lines = new TFSearchCustomSale;
        w.reset(lines);
        grid = lines->grid();
    } else if (window == QLatin1String("TFStatCustomSale")) {
        auto* customers = new TFStatCustomSale;
        w.reset(customers);
        grid = customers->grid();
    } else {
        auto* goods = new TFStatGoodsSale;
        w.reset(goods);
        grid = goods->grid();
    }
    w->setFreeOnClose(false);
    // At the size it opens with, on the test's 1366 x 768 screen: the whole window on it.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QRect screen = w->screen()->availableGeometry();
    // The frame is compared, not just the contents, so a title bar or border off the screen fails
    // as well.
    QVERIFY2(screen.contains(w->frameGeometry()),
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(w->frameGeometry().x())
                       .arg(w->frameGeometry().y())
                       .arg(w->frameGeometry().width())
                       .arg(w->frameGeometry().height())));
    // The three groups of windows are filled in different ways: the goods lines by their button
    // alone, the customer lines by setting a customer with dates as text, and the others by a date
    // range and a run.
    if (window == QLatin1String("TFSearchGoodsSale")) {
        child<QPushButton>(w.get(), "btnStat")->click();
    } else if (window == QLatin1String("TFSearchCustomSale")) {
        static_cast<TFSearchCustomSale*>(w.get())->setCustomId(
            QString::number(m_qian), QStringLiteral("2026-04-01"), QStringLiteral("2026-04-30"));
    } else {
        DatePicking::setRange(w.get(), QDate(2026, 4, 1), QDate(2026, 4, 30));
        stat(w.get());
    }
    QVERIFY(waitCounted(w.get()));
    QVERIFY(grid->view()->model()->rowCount() > 0);
    // What the window does with the rows before it paints them.
    QCoreApplication::sendPostedEvents();
    // Every text of the columns whole: the rows the list opens with and its sums, in sight without scrolling sideways.
    for (const QString& column : std::as_const(columns)) {
        // The helper returns the texts that do not fit, so a failure can name them.
        const QStringList cut = GridText::cutShort(grid, column);
        QVERIFY2(cut.isEmpty(), qPrintable(column + QStringLiteral(": ") + cut.join(QStringLiteral(" | "))));
        QTableView* view = grid->view();
        const QRect cell = view->visualRect(view->model()->index(0, grid->columnOf(column)));
        // The cell's rectangle lies inside the viewport only if neither side is cut off. That is a
        // separate matter from its text fitting into the column.
        QVERIFY2(view->viewport()->rect().contains(cell),
            qPrintable(QStringLiteral("%1 at %2 to %3, the list %4 wide")
                           .arg(column)
                           .arg(cell.left())
                           .arg(cell.right())
                           .arg(view->viewport()->width())));
    }
}

void SalesStatsTest::chartsReadAtTheirDefaultSize_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("月份销售统计: twelve months") << "TFStatSaleMonth";
    QTest::newRow("月份支出统计: twelve months") << "TFStatPayoutMonth";
    QTest::newRow("支出项目统计: eighteen items") << "TFStatPayout";
}

void SalesStatsTest::chartsReadAtTheirDefaultSize()
{
    QFETCH(QString, window);
    // A busy year: sales and expenses in every month, amounts with cents; eighteen expense items with long names.
    for (int month = 1; month <= 12; ++month) {
        const QString no = QStringLiteral("2025%1150001").arg(month, 2, 10, QLatin1Char('0'));
        const QString when = QStringLiteral("2025-%1-15 10:00:00").arg(month, 2, 10, QLatin1Char('0'));
        exec(QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                            "SaleSlaveMoney) values (?, ?, 1, ?, ?)"),
            {no, m_cola, 13386.53 + month, 13386.53 + month});
        exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, RECIEVEMONEY, "
                            "NOTRECIEVEMONEY) values (?, ?, ?, ?, 0, ?, 0)"),
            {no, when, m_qian, 13386.53 + month, 13386.53 + month});
    }
    // The month is (item - 1) % 12 + 1, so items 1 to 12 take one month each and items 13 to 18
    // start again in January. Each item has a name of its own and therefore a bar of its own.
    for (int item = 1; item <= 18; ++item)
        exec(QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) values (?, ?, ?)"),
            {QStringLiteral("2025-%1-05 00:00:00").arg((item - 1) % 12 + 1, 2, 10, QLatin1Char('0')),
                QStringLiteral("办公用品费用第%1项").arg(item), 1234.5 * item + 0.07});
    std::unique_ptr<FormBase> w;
    if (window == QLatin1String("TFStatSaleMonth"))
        w = std::make_unique<TFStatSaleMonth>();
    else if (window == QLatin1String("TFStatPayoutMonth"))
        w = std::make_unique<TFStatPayoutMonth>();
    else
        w = std::make_unique<TFStatPayout>();
    w->setFreeOnClose(false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The window fits a 1366 x 768 screen.
    QVERIFY2(w->frameGeometry().width() <= 1366 && w->frameGeometry().height() <= 768,
        qPrintable(QStringLiteral("%1 x %2").arg(w->frameGeometry().width()).arg(w->frameGeometry().height())));
    if (window != QLatin1String("TFStatPayout")) {
        DatePicking::setRange(w.get(), QDate(2025, 1, 1), QDate(2025, 12, 31));
        stat(w.get());
        // Every month's row in sight.
        QTableView* view = child<DataGrid>(w.get(), "DBGE_list")->view();
        QCoreApplication::processEvents();
        const int rows = view->model()->rowCount();
        QCOMPARE(rows, 12);
        // Row 11 is the twelfth month. If its lower edge is inside the list, the rows above it are
        // in sight too.
        QVERIFY2(view->visualRect(view->model()->index(11, 1)).bottom() <= view->viewport()->height(),
            qPrintable(QString::number(view->viewport()->height())));
    } else {
        stat(w.get());
    }
    if (window == QLatin1String("TFStatPayoutMonth")) {
        auto* item = child<QLineEdit>(w.get(), "edtPayoutName");
        // The filter box must hold a name of six characters, with 8 pixels to spare for its frame
        // and margins.
        QVERIFY2(item->width() >= item->fontMetrics().horizontalAdvance(QStringLiteral("办公用品费用")) + 8,
            qPrintable(QString::number(item->width())));
    }
    auto* chart = child<StatChart>(w.get(), "DBChart1");
    QCoreApplication::processEvents();
    // The scene drops the axes of an earlier statistics late, as the window's event loop would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The names under the bars whole; the amounts with their cents, none over another or outside the chart.
    const QRectF area = chart->view()->chart()->rect();
    // The names as the scene draws them: each once, in full, inside the chart, none over another.
    QList<QGraphicsTextItem*> names;
    for (QGraphicsItem* item : chart->view()->scene()->items()) {
        // The scene also holds other drawn texts, so only those equal to a label are kept. A name
        // that had been shortened with dots would not match and would be missing from the
        // comparison below.
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text && text->isVisible() && chart->labels().contains(text->toPlainText()))
            names << text;
    }
    QStringList drawn;
    for (QGraphicsTextItem* name : std::as_const(names))
        drawn << name->toPlainText();
    drawn.sort();
    QStringList labels = chart->labels();
    labels.sort();
    // Both lists are sorted and compared whole, so a label drawn twice fails just like one that is
    // missing.
    QCOMPARE(drawn, labels);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QRectF box = names[i]->sceneBoundingRect();
        QVERIFY2(area.contains(box),
            qPrintable(names[i]->toPlainText()
                + QStringLiteral(" %1,%2 %3x%4 in %5x%6")
                      .arg(box.x())
                      .arg(box.y())
                      .arg(box.width())
                      .arg(box.height())
                      .arg(area.width())
                      .arg(area.height())));
        // Starting at i + 1 compares each pair once and never a name with itself.
        for (qsizetype j = i + 1; j < names.size(); ++j) {
            // The text's own margins may touch; the letters may not.
            const QRectF both
                = box.adjusted(2, 2, -2, -2).intersected(names[j]->sceneBoundingRect().adjusted(2, 2, -2, -2));
            QVERIFY2(both.isEmpty(),
                qPrintable(names[i]->toPlainText() + QStringLiteral(" over ") + names[j]->toPlainText()));
        }
    }
    const QList<QGraphicsSimpleTextItem*> marks = chart->valueLabels();
    QVERIFY(marks.size() >= 12);
    // The pattern asks for exactly two decimals: 13387.53 passes and 13387.5 does not. A leading
    // minus sign is allowed.
    static const QRegularExpression cents(QStringLiteral("^-?\\d+\\.\\d\\d$"));
    for (qsizetype i = 0; i < marks.size(); ++i) {
        QVERIFY2(cents.match(marks[i]->text()).hasMatch(), qPrintable(marks[i]->text()));
        const QRectF box = marks[i]->sceneBoundingRect();
        QVERIFY2(area.contains(box), qPrintable(marks[i]->text()));
        // The marks get no allowance, unlike the names: their boxes may not overlap at all.
        for (qsizetype j = i + 1; j < marks.size(); ++j)
            QVERIFY2(!box.intersects(marks[j]->sceneBoundingRect()),
                qPrintable(marks[i]->text() + QStringLiteral(" over ") + marks[j]->text()));
    }
}

void SalesStatsTest::launcherAndMainWindowOpenEveryWindow()
{
    ShopCommands::install();
    // The main window is kept in a global pointer, which the commands are run through. It is
    // deleted again before the launcher is tested.
    FMainFrm = new TFMainFrm;
    const QList<QPair<MainCommand, const char*>> commands {{MainCommand::SalesStats, "TFStatWin"},
        {MainCommand::ExpenseStats, "TFStatPayout"}, {MainCommand::MonthlyExpenses, "TFStatPayoutMonth"},
        {MainCommand::Cheques, "TFPrintCheck"}};
    for (const auto& [command, className] : commands) {
        QVERIFY(FMainFrm->hasCommand(command));
        QString shown;
        // The dialog is awaited by its class name because the command creates the window itself
        // and the test never holds a pointer to it. A title that stays empty means that no such
        // window came.
        ModalDriver::whenModal(className, [&](QWidget* w) {
            shown = w->windowTitle();
            w->close();
        });
        FMainFrm->runCommand(command);
        QVERIFY2(!shown.isEmpty(), className);
    }
    delete FMainFrm.data();

    TFStatWin launcher;
    // The launcher lives on the stack, so it must not delete itself when it closes.
    launcher.setFreeOnClose(false);
    struct Case
    {
        const char* button;
        const char* window;
        QString title;
        int rows; // rows listed when the window shows
    };
    // The inner select keeps NULL as one value and the outer count(*) counts it. A plain
    // count(distinct CustomID) would skip NULL, although sales without a customer also make a row.
    const int customers
        = ShopFixture::count(QStringLiteral("select count(*) from (select distinct CustomID from S_SaleMaster)"));
    const QList<Case> cases {
        {"btnGoodsSale", "TFStatGoodsSale", QStringLiteral("商品销售统计"),
            ShopFixture::count(QStringLiteral("select count(distinct GoodsLibId) from S_SaleSlave"))},
        {"btnCustomSale", "TFStatCustomSale", QStringLiteral("客户销售统计"), customers},
        {"btnSaleMonth", "TFStatSaleMonth", QStringLiteral("月份销售统计"), 12},
        {"btnAreaSale", "TFSateAreaSale", QStringLiteral("省份销售统计"), 2},
        {"btnCardLog", "TFCardLogQuery", QStringLiteral("会员日志查询"), 0}};
    for (const Case& c : cases) {
        QString title;
        int rows = -1;
        bool allMembers = false;
        ModalDriver::whenModal(c.window, [&](QWidget* w) {
            counted(w);
            title = w->windowTitle();
            // The first grid of the window: the list it opened with.
            if (auto* grid = w->findChild<DataGrid*>())
                rows = grid->model()->rowCount();
            // Only the card log has this box. It has to be ticked and hidden, and isVisibleTo()
            // asks about the box itself whether or not the window is on the screen.
            if (auto* all = w->findChild<QCheckBox*>(QStringLiteral("chkAllCard")))
                allMembers = all->isChecked() && !all->isVisibleTo(w);
            w->close();
        });
        child<QPushButton>(&launcher, c.button)->click();
        QCOMPARE(title, c.title);
        QCOMPARE(rows, c.rows);
        if (QByteArray(c.window) == "TFCardLogQuery")
            QVERIFY(allMembers);
    }
}

void SalesStatsTest::goodsLibraryOpensMonthlySalesUnlessDenied()
{
    // The library is filled by findClick(), so the row of 可乐 can be looked up as soon as this
    // returns.
    const auto open = [] {
        auto* library = new TFManGoodsLib;
        library->setFreeOnClose(false);
        library->findClick();
        return library;
    };
    QScopedPointer<TFManGoodsLib> library(open());
    const int row = library->model()->findRow(QStringLiteral("GoodsLibId"), m_cola);
    QVERIFY(row >= 0);
    library->grid()->setCurrentRow(row);
    // The menu entries are enabled or disabled by updateMenu(), here called by hand as no menu is
    // opened.
    library->updateMenu();
    QAction* month = library->findChild<QAction*>(QStringLiteral("N_MonthStat"));
    QVERIFY(month->isEnabled());
    QStringList seen;
    // The window must open with the goods' number, name and size in its boxes and with its
    // statistic already started, since the handler reads the rows without pressing the run button.
    ModalDriver::whenModal<TFStatSaleMonth>([&](TFStatSaleMonth* w) {
        counted(w);
        seen << child<QLineEdit>(w, "edtGoodsNo")->text() << child<QLineEdit>(w, "edtGoodsName")->text()
             << child<QLineEdit>(w, "edtSize")->text() << QString::number(w->model()->rowCount())
             << footer(w->grid(), "totoalMoney1");
        w->close();
    });
    month->trigger();
    // This year of 可乐 alone: 3.50 in February and 7.00 in April, not 百事可乐's 4.50.
    QCOMPARE(seen,
        (QStringList {QStringLiteral("K1"), QStringLiteral("可乐"), QStringLiteral("330ml"), QStringLiteral("12"),
            QStringLiteral("10.50")}));

    // A user denied the sales statistics reaches them from here neither.
    QVERIFY(Db::exec(db(), QStringLiteral("insert into S_User (user_name, user_Pass, L10) values ('店员', '1', 1)")));
    // From here on the rights of the new user apply, and for him L10 = 1 takes the sales
    // statistics away.
    QVERIFY(DM_ADOConn->setRightByUserID(
        ShopFixture::value(QStringLiteral("select user_Id from S_User where user_name = '店员'")).toString()));
    // The window opened before is deleted now, which empties its global pointer. Otherwise the
    // last check could not tell an old window from a newly opened one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!FStatSaleMonth);
    library->updateMenu();
    QVERIFY(!month->isEnabled());
    // The method is called directly although its menu entry is disabled: the refusal must lie in
    // the method too and not just in the menu.
    library->monthStatClick();
    QVERIFY(!FStatSaleMonth);
}

void SalesStatsTest::chartsAndReportsReadBackFromPdf()
{
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    QScopedPointer<TFStatSaleMonth> months(counted(new TFStatSaleMonth));
    months->setFreeOnClose(false);
    months->resize(900, 680);
    DatePicking::setRange(months.data(), QDate(2026, 1, 1), QDate(2026, 4, 30));
    stat(months.data());
    // One chart.
    const QString one = m_shop->folder().file(QStringLiteral("one.pdf"));
    // The file name has to wait in the queue before the export asks for one.
    dialogs.queueFile(one);
    QVERIFY(months->exportChartClick());
    QCOMPARE(dialogs.openedDocuments, QStringList {one});
    QCOMPARE(PdfTools::pages(one), 1);
    QVERIFY(PdfTools::text(one).contains(QStringLiteral("销售统计图")));
    // Every goods item in goods-number order, then all goods: a page each, each titled with its goods.
    const QString all = m_shop->folder().file(QStringLiteral("all"));
    // The name is queued without an extension, and the finished file is looked for with .pdf added
    // to it.
    dialogs.queueFile(all);
    QVERIFY(months->exportAllClick());
    // The export goes through the goods one by one in this window and then returns to all goods,
    // so that last count is waited for before the boxes and rows are read.
    counted(months.data());
    const int goods = ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib"));
    // One page per goods item and one more for all goods together. Pages are numbered from 1, so
    // goods + 1 is the last one.
    QCOMPARE(PdfTools::pages(all + QStringLiteral(".pdf")), goods + 1);
    QVERIFY(PdfTools::text(all + QStringLiteral(".pdf"), 1).contains(QStringLiteral("咖啡")));
    QVERIFY(PdfTools::text(all + QStringLiteral(".pdf"), goods + 1).contains(QStringLiteral("2026-01-01至2026-04-30")));
    // The boxes are empty afterwards and the window shows all goods.
    QVERIFY(child<QLineEdit>(months.data(), "edtGoodsName")->text().isEmpty());
    QCOMPARE(months->model()->rowCount(), 4);

    // The goods summary: each goods name once as a heading over its rows, the sums at the end.
    QScopedPointer<TFStatGoodsSale> goodsWindow(counted(new TFStatGoodsSale));
    goodsWindow->setFreeOnClose(false);
    DatePicking::setRange(goodsWindow.data(), QDate(2026, 4, 1), QDate(2026, 4, 30));
    stat(goodsWindow.data());
    goodsWindow->grid()->setCurrentRow(0);
    goodsWindow->groupClick();
    QCOMPARE(dialogs.previewFiles.size(), 1);
    const QString summary = PdfTools::text(dialogs.previewFiles.last());
    QVERIFY(summary.contains(QStringLiteral("商品销售汇总(日期:2026-04-01至2026-04-30)")));
    for (const QString& name : {QStringLiteral("可乐"), QStringLiteral("百事可乐"), QStringLiteral("红茶_特级")})
        QVERIFY2(summary.contains(name), qPrintable(name));
    // The report's total is compared with the grid's footer text, so both must be rounded by the
    // same rule.
    QVERIFY(summary.contains(footer(goodsWindow->grid(), "SaleSumMoney")));

    // The customer summary of 钱七: his goods with three-decimal quantities.
    QScopedPointer<TFStatCustomSale> customers(counted(new TFStatCustomSale));
    customers->setFreeOnClose(false);
    // The printout is made for the current row, so 钱七 is looked up and made current first.
    customers->grid()->setCurrentRow(customers->model()->findRow(QStringLiteral("CustomId"), m_qian));
    customers->printSumClick();
    const QString customer = PdfTools::text(dialogs.previewFiles.last());
    QVERIFY(customer.contains(QStringLiteral("钱七")));
    // 可乐 was sold to him twice, 2 + 1 = 3 pieces, printed as 3.000. His three sales come to 7 +
    // 4.50 + 3.50 = 15.00.
    QVERIFY(customer.contains(QStringLiteral("3.000")));
    QVERIFY(customer.contains(QStringLiteral("15.00")));
}

void SalesStatsTest::halfCentsFollowTheMoneyRuleInCellsFootersAndTheReport()
{
    // June 2025 has no other sales: three items whose profits are exact half cents (405.225 as 405.2 + 0.025, two
    // lines), 519.595 in all, and an unnamed expense of 3.695.
    const int type = ShopFixture::addType(QStringLiteral("半分"));
    const int first = ShopFixture::addGoods(QStringLiteral("甲"), type, {{"GoodsNo", QStringLiteral("H1")}});
    const int second = ShopFixture::addGoods(QStringLiteral("乙"), type, {{"GoodsNo", QStringLiteral("H2")}});
    const int third = ShopFixture::addGoods(QStringLiteral("丙"), type, {{"GoodsNo", QStringLiteral("H3")}});
    const QString no = QStringLiteral("202506050001");
    exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, RECIEVEMONEY, "
                        "NOTRECIEVEMONEY, SendDate) values (?, '2025-06-05 10:00:00', ?, 616, 519.6, 616, 0, "
                        "'2025-06-05 10:00:00')"),
        {no, m_qian});
    // The profits are 111 - 0.325 = 110.675, then 405.2 + 0.025 = 405.225, and 4 - 0.305 = 3.695.
    // Rounded up they read 110.68, 405.23 and 3.70, which would add to 519.61. The exact sum is
    // 519.595, so the right total is 519.60: it has to come from the unrounded profits.
    for (const auto& [goods, money, cost] : {std::tuple {first, 111.0, 0.325}, std::tuple {second, 500.0, 94.8},
             std::tuple {second, 1.0, 0.975}, std::tuple {third, 4.0, 0.305}}) {
        exec(QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                            "SaleSlaveMoney, srefDef1) values (?, ?, 1, ?, ?, ?)"),
            {no, goods, money, money, cost});
    }
    exec(QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) "
                        "values ('2025-06-06 00:00:00', null, 3.695)"));

    QScopedPointer<TFStatGoodsSale> goods(new TFStatGoodsSale);
    goods->setFreeOnClose(false);
    DatePicking::setRange(goods.data(), QDate(2025, 6, 1), QDate(2025, 6, 30));
    stat(goods.data());
    // The cells are collected under their goods names, so the order of the grid does not matter.
    // displayText() gives what the user reads, not the stored value.
    QMap<QString, QString> profits;
    const int profitColumn = goods->model()->columnOfField(QStringLiteral("BenMoney"));
    for (int row = 0; row < goods->model()->rowCount(); ++row)
        profits.insert(goods->model()->value(row, QStringLiteral("GoodsName")).toString(),
            goods->model()->displayText(row, profitColumn));
    QCOMPARE(profits,
        (QMap<QString, QString> {{QStringLiteral("甲"), QStringLiteral("110.68")},
            {QStringLiteral("乙"), QStringLiteral("405.23")}, {QStringLiteral("丙"), QStringLiteral("3.70")}}));
    QCOMPARE(footer(goods->grid(), "BenMoney"), QStringLiteral("519.60"));
    QCOMPARE(footer(goods->grid(), "SaleSumMoney"), QStringLiteral("616.00"));
    // The summary report adds its rows in name order: the same total as the footer.
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    // The summary is made from the window as it stands, without another run, so it covers the same
    // dates as the grid.
    goods->grid()->setCurrentRow(0);
    goods->groupClick();
    QCOMPARE(dialogs.previewFiles.size(), 1);
    const QString report = PdfTools::text(dialogs.previewFiles.last());
    QVERIFY2(report.contains(QStringLiteral("519.60")), qPrintable(report));
    // 519.59 is what appears if the rows are added as doubles and the sum ends up just under
    // 519.595.
    QVERIFY2(!report.contains(QStringLiteral("519.59")), qPrintable(report));
    for (const QString& cell : {QStringLiteral("110.68"), QStringLiteral("405.23"), QStringLiteral("3.70")})
        QVERIFY2(report.contains(cell), qPrintable(cell));

    QScopedPointer<TFStatPayout> items(new TFStatPayout);
    items->setFreeOnClose(false);
    DatePicking::setRange(items.data(), QDate(2025, 6, 1), QDate(2025, 6, 30));
    stat(items.data());
    // The unnamed expense is the only one in June 2025. Its 3.695 must read 3.70 both in the cell
    // and in the footer, the same way as the goods profit of that amount.
    QCOMPARE(items->model()->rowCount(), 1);
    QCOMPARE(items->model()->displayText(0, items->model()->columnOfField(QStringLiteral("totalMoney"))),
        QStringLiteral("3.70"));
    QCOMPARE(footer(items->grid(), "totalMoney"), QStringLiteral("3.70"));
}

void SalesStatsTest::chartMarksShowTheFiguresOfTheirCells()
{
    // July 2025 alone: a sale line of 1.005, expenses of 20.9 and 5.005 for one item and a refund of -1.005: half cents
    // whose doubles (25.904999…) lie below the half. The bar's mark shows the figure of its cell.
    const QString no = QStringLiteral("202507050001");
    exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, RECIEVEMONEY, "
                        "NOTRECIEVEMONEY, SendDate) values (?, '2025-07-05 10:00:00', ?, 1.005, 1.005, 1.005, 0, "
                        "'2025-07-05 10:00:00')"),
        {no, m_qian});
    exec(QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, SaleSlaveMoney, "
                        "srefDef1) values (?, ?, 1, 1.005, 1.005, 0)"),
        {no, m_cola});
    // The two 车费 entries add up to 25.905 and must read 25.91. The refund of -1.005 must read
    // -1.01, so a half cent is rounded away from zero on both sides.
    for (const auto& [name, amount] : {std::pair {"车费", 20.9}, std::pair {"车费", 5.005}, std::pair {"退款", -1.005}})
        exec(QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) "
                            "values ('2025-07-06 00:00:00', ?, ?)"),
            {QString::fromUtf8(name), amount});
    // Collects the texts drawn at the bars in the chart's own order, which has to be the order of
    // the grid's rows for the comparison to hold.
    const auto marks = [](StatChart* chart) {
        QStringList texts;
        for (const QGraphicsSimpleTextItem* mark : chart->valueLabels())
            texts << mark->text();
        return texts;
    };

    QScopedPointer<TFStatPayout> items(new TFStatPayout);
    items->setFreeOnClose(false);
    DatePicking::setRange(items.data(), QDate(2025, 7, 1), QDate(2025, 7, 31));
    stat(items.data());
    QStringList cells;
    for (int row = 0; row < items->model()->rowCount(); ++row)
        cells << items->model()->displayText(row, items->model()->columnOfField(QStringLiteral("totalMoney")));
    QCOMPARE(cells, (QStringList {QStringLiteral("25.91"), QStringLiteral("-1.01")}));
    // The marks are compared with the cells' texts and not with numbers, so chart and grid must go
    // through the same rounding.
    QCOMPARE(marks(items->chart()), cells);

    QScopedPointer<TFStatSaleMonth> months(new TFStatSaleMonth);
    months->setFreeOnClose(false);
    DatePicking::setRange(months.data(), QDate(2025, 7, 1), QDate(2025, 7, 31));
    stat(months.data());
    QCOMPARE(months->model()->rowCount(), 1);
    QCOMPARE(months->model()->displayText(0, months->model()->columnOfField(QStringLiteral("totoalMoney1"))),
        QStringLiteral("1.01"));
    QCOMPARE(marks(months->chart()), QStringList {QStringLiteral("1.01")});
}

void SalesStatsTest::theChartsMenuAndTipComeFromAnywhereOnTheChart()
{
    QScopedPointer<TFStatSaleMonth> months(new TFStatSaleMonth);
    months->setFreeOnClose(false);
    months->show();
    QVERIFY(QTest::qWaitForWindowExposed(months.data()));
    // The pointer is over the chart's drawing, which the chart's widget holds.
    QWidget* drawing = months->chart()->view()->viewport();
    const QPoint at = drawing->rect().center();
    // The event is sent to the innermost widget, where a real pointer would be. Qt hands a tool
    // tip or context menu event on to the parents when a child does not accept it, and the chart
    // has to be reached that way.
    QHelpEvent tip(QEvent::ToolTip, at, drawing->mapToGlobal(at));
    QApplication::sendEvent(drawing, &tip);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("右键可导出统计图"));
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, drawing->mapToGlobal(at));
    QApplication::sendEvent(drawing, &click);
    QTRY_VERIFY(months->chartMenu()->isVisible());
    QVERIFY(months->chartMenu()->findChild<QAction*>(QStringLiteral("N_ExportAll")));
    // The popup is closed again so that it is not left open when its window is destroyed.
    months->chartMenu()->hide();
}

void SalesStatsTest::aChartFreesTheAxesItReplaces()
{
    // A chart is redrawn for every run and every goods item of an export: what it replaces must not pile up.
    StatChart chart;
    const QStringList months {QStringLiteral("2026-01"), QStringLiteral("2026-02"), QStringLiteral("2026-03")};
    // The empty QVariant is a month without a value, so the redraw starts from data with a gap.
    chart.setData(months, {12.5, QVariant(), 7.0});
    // A QPointer turns null when its object is deleted, which shows that the axis is really gone
    // and not just detached from the chart.
    QList<QPointer<QAbstractAxis>> old;
    for (QAbstractAxis* axis : chart.view()->chart()->axes())
        old << axis;
    QCOMPARE(old.size(), 2);
    chart.setData(months, {1.0, 2.0, 3.0});
    // No event loop runs in between, so the old axes have to be deleted by the second setData()
    // itself.
    for (const QPointer<QAbstractAxis>& axis : old)
        QVERIFY(axis.isNull());
    // The pie has no axes; back to the bars, the pie's are gone too.
    old.clear();
    for (QAbstractAxis* axis : chart.view()->chart()->axes())
        old << axis;
    // Switching to the pie redraws the same data, so the chart keeps the values it was given and
    // needs no new setData().
    chart.setPie(true);
    QVERIFY(chart.view()->chart()->axes().isEmpty());
    for (const QPointer<QAbstractAxis>& axis : old)
        QVERIFY(axis.isNull());
    chart.setPie(false);
    QCOMPARE(chart.view()->chart()->axes().size(), 2);
}

void SalesStatsTest::namesDifferingInCaseAreOneItemAndOnePlace()
{
    addCaseVariants();
    // The six days take in the three expenses of the 5th to 7th and the three sales of the 10th.
    const QDate begin(2026, 3, 5);
    const QDate end(2026, 3, 10);
    QScopedPointer<TFStatPayout> items(counted(new TFStatPayout));
    items->setFreeOnClose(false);
    DatePicking::setRange(items.data(), begin, end);
    stat(items.data());
    // One item, named by its first spelling in code-point order, and its drill-down lists every spelling.
    QCOMPARE(items->model()->rowCount(), 1);
    // Capital letters come before small ones in code-point order, so TAXI is the first of the
    // three spellings.
    QCOMPARE(items->model()->value(0, QStringLiteral("payoutname")).toString(), QStringLiteral("TAXI"));
    QCOMPARE(items->model()->value(0, QStringLiteral("countPay")).toInt(), 3);
    QCOMPARE(money(items->model()->value(0, QStringLiteral("totalMoney"))), QStringLiteral("34.75"));
    items->grid()->setCurrentRow(0);
    int listed = -1;
    QString sum;
    ModalDriver::whenModal<TFManPayoutList>([&](TFManPayoutList* list) {
        listed = list->model()->rowCount();
        sum = footer(list->grid(), "PayoutMoney");
        list->close();
    });
    // The drill-down has to compare without case as well. Looking for the shown name TAXI exactly
    // would list one record of 4.25 instead of three.
    items->detailClick();
    QCOMPARE(listed, 3);
    QCOMPARE(sum, QStringLiteral("34.75"));

    // One province of three customers, and in it one city for "Pudong" and "PUDONG".
    QScopedPointer<TFSateAreaSale> area(new TFSateAreaSale);
    area->setFreeOnClose(false);
    DatePicking::setRange(area.data(), begin, end);
    stat(area.data());
    QCOMPARE(area->provinceModel()->rowCount(), 1);
    QCOMPARE(area->provinceModel()->value(0, QStringLiteral("province")).toString(), QStringLiteral("SHANGHAI"));
    QCOMPARE(area->provinceModel()->value(0, QStringLiteral("CustomCount")).toInt(), 3);
    QCOMPARE(money(area->provinceModel()->value(0, QStringLiteral("thesaleMoney"))), QStringLiteral("158.25"));
    QStringList cities;
    for (int r = 0; r < area->cityModel()->rowCount(); ++r)
        cities << area->cityModel()->value(r, QStringLiteral("city")).toString() + QLatin1Char('|')
                + area->cityModel()->value(r, QStringLiteral("CustomCount")).toString();
    cities.sort();
    // Amy and Bob share the city shown as PUDONG, and Cyd has Minhang for himself.
    QCOMPARE(cities, (QStringList {QStringLiteral("Minhang|1"), QStringLiteral("PUDONG|2")}));
}

void SalesStatsTest::thePieLeavesOutNegativeItemsAndSaysSo()
{
    // A refund is a negative expense: the bars show it below 0, the pie has no slice for it and says so under it.
    exec(QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) "
                        "values ('2026-03-06 00:00:00', '退款', -40)"));
    exec(QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) "
                        "values ('2026-03-07 00:00:00', '运费', 30)"));
    exec(QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) "
                        "values ('2026-03-08 00:00:00', '水电', 10)"));
    QScopedPointer<TFStatPayout> items(counted(new TFStatPayout));
    items->setFreeOnClose(false);
    DatePicking::setRange(items.data(), QDate(2026, 3, 5), QDate(2026, 3, 10));
    stat(items.data());
    StatChart* chart = items->chart();
    // The bars go by amount from the largest down: 30, 10, -40. The refund comes last although its
    // size is the greatest.
    QCOMPARE(chart->labels(), (QStringList {QStringLiteral("运费"), QStringLiteral("水电"), QStringLiteral("退款")}));
    QVERIFY(chart->note().isEmpty());
    child<QRadioButton>(items.data(), "rbPie")->click();
    // The pie is the chart's first series. The cast gives null for any other kind, which the next
    // line checks before the slices are read.
    auto* pie = qobject_cast<QPieSeries*>(chart->view()->chart()->series().value(0));
    QVERIFY(pie);
    QStringList slices;
    for (QPieSlice* slice : pie->slices())
        slices << slice->label();
    // The shares are of the positive items alone: 30 and 10 of 40.
    QCOMPARE(slices, (QStringList {QStringLiteral("运费 75%"), QStringLiteral("水电 25%")}));
    QCOMPARE(chart->note(), QStringLiteral("注：饼形图未包含金额为负数的项目（退款）。"));
    child<QRadioButton>(items.data(), "rbBar")->click();
    // The note belongs to the pie and must go with it, because the bars do show the refund.
    QVERIFY(chart->note().isEmpty());
}

void SalesStatsTest::windowsOpenAtOnceAndCountOnAWorker_data()
{
    QTest::addColumn<QString>("window");
    // A statement of the report that the window's own connection never runs: the worker runs it on its own.
    QTest::addColumn<QString>("workersOnly");
    // The first column is a short name for the window and the second a piece of SQL to look for.
    // The goods lines use count(*), because they may read their visible rows on the window's own
    // connection while the counting is left to the worker.
    QTest::newRow("goods statistics") << "goods" << "S_SaleSlave";
    QTest::newRow("customer statistics") << "customers" << "S_SaleMaster";
    QTest::newRow("monthly sales") << "months" << "S_SaleSlave";
    QTest::newRow("monthly expenses") << "payoutMonths" << "S_PayoutList";
    QTest::newRow("expense items") << "items" << "S_PayoutList";
    QTest::newRow("provinces") << "provinces" << "S_SaleMaster";
    QTest::newRow("sales summary") << "summary" << "S_SaleSlave";
    QTest::newRow("sale lines, every line") << "lines" << "count(*)";
}

void SalesStatsTest::windowsOpenAtOnceAndCountOnAWorker()
{
    QFETCH(QString, window);
    QFETCH(QString, workersOnly);
    // The log has to exist before the window does, as several windows start counting in their
    // constructor.
    StatementLog log(db());
    std::unique_ptr<FormBase> w;
    if (window == QLatin1String("goods"))
        w.reset(new TFStatGoodsSale);
    else if (window == QLatin1String("customers"))
        w.reset(new TFStatCustomSale);
    else if (window == QLatin1String("months"))
        w.reset(new TFStatSaleMonth);
    else if (window == QLatin1String("payoutMonths"))
        w.reset(new TFStatPayoutMonth);
    else if (window == QLatin1String("items"))
        w.reset(new TFStatPayout);
    else if (window == QLatin1String("provinces")) {
        // The provinces, the sales summary and the goods lines are started by a call of their own;
        // the other windows begin when they are created.
        auto* area = new TFSateAreaSale;
        w.reset(area);
        area->statClick();
    } else if (window == QLatin1String("summary")) {
        auto* summary = new TFShowSaleGroup;
        w.reset(summary);
        summary->DoGroupSql({});
    } else {
        auto* lines = new TFSearchGoodsSale;
        w.reset(lines);
        lines->clearClick();
    }
    w->setFreeOnClose(false);
    DataGrid* grid = w->findChild<DataGrid*>();
    // There at once, counting: no rows yet, a line over them that says so, the busy cursor over the window.
    QVERIFY(grid->isCounting());
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(w->cursor().shape(), Qt::BusyCursor);
    QVERIFY(waitCounted(w.get()));
    QVERIFY(grid->model()->rowCount() > 0);
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    // An empty result means that the window's own connection never ran the report's statement,
    // although the rows are there.
    QCOMPARE(log.containing(workersOnly), QStringList());
    // The worker's connection is gone with its run.
    for (const QString& name : QSqlDatabase::connectionNames())
        QVERIFY2(!name.startsWith(QStringLiteral("report-")), qPrintable(name));
}

void SalesStatsTest::aNewRunDropsTheAnswerBeforeAndClosingStopsTheRun()
{
    // Every sale ever made is being counted when the user asks for a month without sales: that month is shown.
    std::unique_ptr<TFStatGoodsSale> goods(new TFStatGoodsSale);
    goods->setFreeOnClose(false);
    // The first run, over all dates, has to be unfinished here, or the second one below would not
    // overtake anything.
    QVERIFY(goods->grid()->isCounting());
    DatePicking::setRange(goods.get(), QDate(2025, 1, 1), QDate(2025, 1, 31));
    stat(goods.get());
    QCOMPARE(goods->model()->rowCount(), 0);
    QVERIFY(child<QLabel>(goods.get(), "lblAmount")->text().isEmpty());
    // This leaves time for an answer of the first run to arrive late. It must not replace the
    // empty month.
    QTest::qWait(50);
    QCOMPARE(goods->model()->rowCount(), 0);
    // Closed while counting: the run stops with the window, nothing is told and nothing stays behind.
    for (int i = 0; i < 3; ++i) {
        // These windows keep their habit of freeing themselves: closing posts the deletion, and
        // delivering it destroys the window while its count may still be running. Doing so three
        // times gives a badly timed end more than one chance to show.
        auto* customers = new TFStatCustomSale;
        customers->show();
        customers->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QTest::qWait(50);
    for (const QString& name : QSqlDatabase::connectionNames())
        QVERIFY2(!name.startsWith(QStringLiteral("report-")), qPrintable(name));
}

void SalesStatsTest::aCustomerStatisticScrolledToItsEndReadsPagesByTheirKeys()
{
    // 450 more customers who bought something: the statistics of every date fill three pages of 200.
    {
        // The inserts run inside one transaction, which spares a separate commit for each of the
        // 900 sale rows and 450 customers. The block ends it before the statistics start to read.
        Db::Transaction tx(db());
        for (int i = 1; i <= 450; ++i) {
            const int id = Db::query(db(),
                QStringLiteral("insert into S_CustomInfo (nodeId, CustomName, NowPoint) "
                               "select min(ClassId), ?, 0 from S_ClassType"),
                {QStringLiteral("买家%1").arg(i, 3, 10, QLatin1Char('0'))})
                               .lastInsertId()
                               .toInt();
            const QString no = QStringLiteral("20260115%1").arg(i, 4, 10, QLatin1Char('0'));
            // Amounts in an order of their own, some alike (the customer's id decides between them).
            const double amount = 1 + (i * 37) % 101;
            exec(QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                                "SaleSlaveMoney, srefDef1) values (?, ?, 1, ?, ?, 0.5)"),
                {no, m_cola, amount, amount});
            exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, "
                                "RECIEVEMONEY, NOTRECIEVEMONEY, SendDate) values (?, '2026-01-15 10:00:00', ?, ?, ?, "
                                "?, 0, '2026-01-15 10:00:00')"),
                {no, id, amount, amount, amount});
        }
        QVERIFY(tx.commit());
    }
    // The customers as SQLite orders the statement's rows by itself.
    const SalesStats::Statement statement = SalesStats::customerSales(SalesStats::Range {});
    QStringList expected;
    // The statement's own SQL is wrapped and sorted by amount, the largest first, with the id
    // deciding between equals. This is the order the window has to show, read in one go without
    // pages.
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select CustomName from (%1) order by SaleSumMoney desc, CustomId").arg(statement.sql),
        statement.values);
    while (q.next())
        expected << q.value(0).toString();
    QVERIFY(expected.size() > 400);

    // The log starts after the test's own query, so the statements it holds come from the window.
    StatementLog log(db());
    QScopedPointer<TFStatCustomSale> customers(counted(new TFStatCustomSale));
    customers->setFreeOnClose(false);
    customers->show();
    QVERIFY(QTest::qWaitForWindowExposed(customers.data()));
    PagedQueryModel* model = customers->model();
    QCOMPARE(model->rowCount(), int(expected.size()));
    const int last = model->rowCount() - 1;
    const int name = model->columnOfField(QStringLiteral("CustomName"));
    QTableView* view = customers->grid()->view();

    // The scroll bar at its end: the last rows fill.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    // A row far down may not be loaded when it is first asked for, so its text is polled for up to
    // ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(model->data(model->index(last, name)).toString(), expected.last(), 10000);
    // Ctrl+Home and Ctrl+End take the current row to either end; the window reads the row it lands on.
    view->setFocus();
    // Jumping from one end to the other lands far from the rows just read, so each page must be
    // found without reading through those in between.
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(model->data(model->index(view->currentIndex().row(), name)).toString(), expected.first());
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(view->currentIndex().row(), last);
    QCOMPARE(model->value(last, QStringLiteral("CustomName")).toString(), expected.last());
    // A step of 23 touches each page of 200 several times and also hits rows near the borders,
    // where a row skipped or repeated would shift those that follow.
    for (int row = 0; row < model->rowCount(); row += 23)
        QCOMPARE(model->value(row, QStringLiteral("CustomName")).toString(), expected[row]);
    // The window thread never ran the statistics' rows again to walk to a page.
    static const QRegularExpression offset(
        QStringLiteral("\\bOFFSET\\s+[1-9]"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& statementRun : std::as_const(log.statements))
        QVERIFY2(!offset.match(statementRun).hasMatch(), qPrintable(statementRun));
}

void SalesStatsTest::hugeAmountsAreCountedOrSaidSoNeverZeroed_data()
{
    QTest::addColumn<double>("huge");
    QTest::addColumn<bool>("countable");
    // Two lines of 50,000,000,000 × 100: their sum lies beyond 64 bits of millionths, and is counted all the same.
    QTest::newRow("two lines of 5e12") << 5e12 << true;
    // A line an older version saved from a quantity of 99999999999999999999: no total can count it.
    QTest::newRow("a line of 99999999999999999999") << 99999999999999999999.0 << false;
}

void SalesStatsTest::hugeAmountsAreCountedOrSaidSoNeverZeroed()
{
    QFETCH(double, huge);
    QFETCH(bool, countable);
    // June 2025 alone: two sales of 钱七, each with a line of the huge amount and one of 13.60, received in full; an
    // expense of 100.
    const int type = ShopFixture::addType(QStringLiteral("巨额"));
    const int goods = ShopFixture::addGoods(QStringLiteral("条码"), type, {{"GoodsNo", QStringLiteral("Z1")}});
    for (const QString& no : {QStringLiteral("202506050001"), QStringLiteral("202506060001")}) {
        // Cuts the date out of the sale number: 202506050001 gives 2025-06-05.
        const QString day = no.left(4) + QLatin1Char('-') + no.mid(4, 2) + QLatin1Char('-') + no.mid(6, 2);
        exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, RECIEVEMONEY, "
                            "NOTRECIEVEMONEY, SendDate) values (?, ?, ?, ?, ?, ?, 0, ?)"),
            {no, day + QStringLiteral(" 10:00:00"), m_qian, huge + 13.6, huge + 13.6, huge + 13.6,
                day + QStringLiteral(" 10:00:00")});
        exec(QStringLiteral("insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) values (?, ?, ?)"),
            {no, day + QStringLiteral(" 10:00:00"), huge + 13.6});
        // A small amount stands next to the huge one, so a sum that lost its low digits would be
        // noticed: 13.60 twice must still show as 27.20 at the end.
        for (const double money : {13.6, huge})
            exec(QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                                "SaleSlaveMoney, srefDef1) values (?, ?, 1, ?, ?, 0)"),
                {no, goods, money, money});
    }
    exec(QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) "
                        "values ('2025-06-06 00:00:00', '房租', 100)"));
    const QDate begin(2025, 6, 1);
    const QDate end(2025, 6, 30);
    // What each total is: Python adds the stored values as decimals.
    QByteArray out;
    // Each stored value is turned into a decimal through its shortest text and added exactly, with
    // rounding at the very end. The three totals are those of the sale lines, the sales and the
    // payments received.
    QVERIFY(ShopFixture::python(QStringLiteral(R"PY(
import sqlite3, sys
from decimal import Decimal, ROUND_HALF_UP
con = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)
def total(sql):
    s = sum(Decimal(repr(v)) for (v,) in con.execute(sql))
    return str(s.quantize(Decimal('0.01'), rounding=ROUND_HALF_UP))
june = "between '2025-06-01' and '2025-06-30 23:59:59'"
print(total("select l.SaleSlaveMoney from S_SaleSlave l join S_SaleMaster m on m.SaleNo = l.SaleNo where m.SaleDate " + june))
print(total("select SaleMoney from S_SaleMaster where SaleDate " + june))
print(total("select RECIEVEMONEY from S_RECIEVELIST where RECIEVEDATE " + june))
)PY"),
        {m_shop->folder().file(QStringLiteral("DudizURE.mdb"))}, &out));
    const QStringList python = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(python.size(), 3);
    const QString none = ExactSum::uncountedText();
    // Either the script's total is expected or the text that says a sum could not be counted.
    // Nothing else is accepted, neither 0.00 nor a rough figure.
    const QString lines = countable ? python[0] : none;
    const QString sales = countable ? python[1] : none;
    const QString received = countable ? python[2] : none;
    if (countable)
        QCOMPARE(lines, QStringLiteral("10000000000027.20"));

    QScopedPointer<TFStatGoodsSale> goodsStat(counted(new TFStatGoodsSale));
    goodsStat->setFreeOnClose(false);
    DatePicking::setRange(goodsStat.data(), begin, end);
    stat(goodsStat.data());
    QCOMPARE(goodsStat->model()->rowCount(), 1);
    QCOMPARE(footer(goodsStat->grid(), "SaleSumMoney"), lines);
    // The lines have a cost of 0, so the profit equals the sales, and it has to fail to count in
    // the same case.
    QCOMPARE(footer(goodsStat->grid(), "BenMoney"), lines);

    QScopedPointer<TFStatCustomSale> customers(counted(new TFStatCustomSale));
    customers->setFreeOnClose(false);
    DatePicking::setRange(customers.data(), begin, end);
    stat(customers.data());
    QCOMPARE(customers->model()->rowCount(), 1);
    QCOMPARE(footer(customers->grid(), "SaleSumMoney"), sales);
    // The number of sales does not depend on the amounts, so it is shown in both cases.
    QCOMPARE(footer(customers->grid(), "totalCount"), QStringLiteral("2"));

    QScopedPointer<TFStatSaleMonth> months(counted(new TFStatSaleMonth));
    months->setFreeOnClose(false);
    DatePicking::setRange(months.data(), begin, end);
    stat(months.data());
    QCOMPARE(footer(months->grid(), "totoalMoney1"), lines);
    QVERIFY2(months->chart()->title().contains(QStringLiteral("(总计：") + lines), qPrintable(months->chart()->title()));

    // The sales list opens with its rows; its sums are the same figures, or say that they cannot be counted.
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    DatePicking::setRange(list.data(), begin, end);
    list->queryClick();
    counted(list.data());
    QCOMPARE(list->model()->rowCount(), 2);
    QCOMPARE(footer(list->grid(), "SaleMoney"), sales);
    QCOMPARE(footer(list->grid(), "RECIEVEMONEY"), received);
    // Nothing is outstanding, and this sum can be counted even where its neighbours cannot: one
    // uncountable column must not spoil the others.
    QCOMPARE(footer(list->grid(), "NOTRECIEVEMONEY"), QStringLiteral("0.00"));
    QCOMPARE(child<QLabel>(list.data(), "lblRecieve")->text(), QStringLiteral("已收款金额：") + received);

    // The profit analysis: the sales and every figure made with them.
    QScopedPointer<TFGainStat> profit(new TFGainStat);
    profit->setFreeOnClose(false);
    DatePicking::setRange(profit.data(), begin, end);
    // The button is pressed without a wait, as the boxes are read directly after the click.
    child<QPushButton>(profit.data(), "btnStat")->click();
    const auto box = [&](const char* name) { return child<QLineEdit>(profit.data(), name)->text(); };
    QCOMPARE(box("edtSaleMoney"), lines);
    QCOMPARE(box("edtInputMoney"), received);
    // Purchases and expenses contain no huge amount and have to be shown as usual in both cases.
    QCOMPARE(box("edtBuyMoney"), QStringLiteral("0.00"));
    QCOMPARE(box("edtPayout"), QStringLiteral("100.00"));
    if (countable) {
        // The expense of 100 is taken off the sales: 10000000000027.20 - 100 = 9999999999927.20.
        QCOMPARE(box("edtGainMoney"), QStringLiteral("9999999999927.20"));
        QCOMPARE(box("edtGainRate"), QStringLiteral("100%"));
    } else {
        // These figures are worked out from a total that could not be counted, so each has to
        // carry the same text and not a number built on a missing part.
        for (const char* name : {"edtGrossProfit", "edtGainMoney", "edtRemain", "edtGainRate"})
            QCOMPARE(box(name), none);
    }
}

ORVANE_TEST_CLASS(SalesStatsTest)

#include "tst_salesstats.moc"
