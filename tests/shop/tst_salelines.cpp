/*
 * Runs the sale line query, its summary and the cost change against a small ledger of eight sales,
 * s1 to s8, that is rebuilt before each test, and compares lists, footers, messages and table
 * contents with figures worked out by hand or by a separate count. A test opens a window, sets its
 * boxes, starts the query and calls counted() or waitCounted() before it reads rows or footers.
 * Modal windows are handled by a callback registered before the action that opens them; it copies
 * what it sees into local variables, which the test compares once the window has closed. The cost
 * change tests also take table snapshots beforehand to prove what was left alone.
 */
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/EditGoodsLib.h"
#include "shop/ManGoodsLib.h"
#include "shop/ManGoodsSale.h"
#include "shop/ModiCost.h"
#include "shop/SearchGoodsSale.h"
#include "shop/ShopCommands.h"
#include "shop/ShowSaleGroup.h"
#include "tests/shop/LedgerCheck.h"
#include "tests/shop/LedgerFixture.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/Counting.h"
#include "tests/support/DatePicking.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QTableView>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

// A NULL or missing value comes back as 0, so a caller has to ask for a row it knows to exist.
double number(const QString& sql, const QVariantList& values = {})
{
    return ShopFixture::value(sql, values).toDouble();
}

// Returns the text as the grid shows it, already rounded, from footer row 0. Comparing texts
// therefore checks the rounding as well as the sum.
QString footer(DataGrid* grid, const QString& field)
{
    return grid->footerText(0, grid->columnOf(field));
}

// Parses the "name=value" lines of the independent count.
QMap<QString, double> parse(const QString& text)
{
    QMap<QString, double> values;
    // Splits at the first equals sign: "sales=10.01" becomes the entry sales with 10.01. A value
    // that is no number turns into 0 and a repeated name keeps its last value, so a caller should
    // check that an expected name is present.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toDouble());
    return values;
}

// Narrows the ledger check to the stored profit and the complete mark, the two master columns that
// a cost change rewrites. Violations of other kinds are dropped here and do not fail the caller.
QStringList profitViolations()
{
    QStringList out;
    for (const QString& v : LedgerCheck::sales(db(), 100)) {
        if (v.startsWith(QStringLiteral("profit")) || v.startsWith(QStringLiteral("complete mark")))
            out << v;
    }
    return out;
}

} // namespace

/** The sales line query, its summary and the cost change, on the April ledger of LedgerFixture. */
class SaleLinesTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void filters_data();
    void filters();
    void unknownDirectoryStopsTheQuery();
    void greenOnlyIgnoresTheBoxes();
    void coloursOfTheLines();
    void oneGoodsItemBetweenTwoDays();
    void sumsAgreeWithAnIndependentCount();
    void theSummaryGroupsPastTheGoodsIndex();
    void theSalesListHandsOverItsFilter();
    void linesOfTheListAreReadInDateOrder_data();
    void linesOfTheListAreReadInDateOrder();
    void linesAndSummaryFootersFollowTheMoneyRule();
    void salesListFootersAddExactly();
    void costChange_data();
    void costChange();
    void costChangeRefusals();
    void costChangeFailureChangesNothing();
    void deniedPurchasePrices();
    void openersOfTheQuery();

private:
    TFSearchGoodsSale* openQuery();
    /// "s2/绿茶" for each listed line, sorted.
    QStringList listed(TFSearchGoodsSale* window) const;

    // Recreated by init() and released by cleanup(), so no test sees rows written by another.
    std::unique_ptr<ShopFixture> m_shop;
    // Keys of the ledger just built; they are valid only for the current m_shop.
    LedgerFixture::Ids m_ids;
    // Windows made by openQuery(). They are owned here, because closing them does not free them.
    QList<TFSearchGoodsSale*> m_windows;
};

void SaleLinesTest::init()
{
    m_shop = std::make_unique<ShopFixture>();
    // The clock stands still on 20 April 2026, so "this month" is April whenever the tests run;
    // openersOfTheQuery() depends on it.
    Clock::setFixed(QDateTime(QDate(2026, 4, 20), QTime(11, 0)));
    m_ids = LedgerFixture::build(db());
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
}

// Tears down in a fixed order: windows go before the fixture whose database they read, and the
// outcome of the message check is copied out before the fixture that holds it is reset. The
// assertions come last because a failing QVERIFY returns at once, which would skip the rest of the
// teardown and leave the clock fixed for the next test.
void SaleLinesTest::cleanup()
{
    qDeleteAll(m_windows);
    m_windows.clear();
    TFMainFrm::clearCommands();
    // Objects given to deleteLater() are destroyed now, while the fixture still exists, and not at
    // some later turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_shop->messages().verify();
    const QString problems = m_shop->messages().problems();
    m_shop.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

// Creates a query window that survives close(), so that a test can still read its model or
// modalResult() afterwards. The pointer stays valid until cleanup().
TFSearchGoodsSale* SaleLinesTest::openQuery()
{
    auto* window = new TFSearchGoodsSale;
    window->setFreeOnClose(false);
    m_windows << window;
    return window;
}

// Turns the rows into short texts that do not depend on the generated sale numbers. A sale number
// outside the eight gives an empty name, such as "/绿茶", so a stray line still shows up as a
// difference instead of vanishing.
QStringList SaleLinesTest::listed(TFSearchGoodsSale* window) const
{
    const QMap<QString, QString> names {{m_ids.s1, QStringLiteral("s1")}, {m_ids.s2, QStringLiteral("s2")},
        {m_ids.s3, QStringLiteral("s3")}, {m_ids.s4, QStringLiteral("s4")}, {m_ids.s5, QStringLiteral("s5")},
        {m_ids.s6, QStringLiteral("s6")}, {m_ids.s7, QStringLiteral("s7")}, {m_ids.s8, QStringLiteral("s8")}};
    QStringList lines;
    PagedQueryModel* model = window->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        lines << names.value(model->value(row, QStringLiteral("SaleNo")).toString()) + QLatin1Char('/')
                + model->value(row, QStringLiteral("GoodsName")).toString();
    }
    // Sorting makes the comparison independent of the order of the query. It goes by character
    // code, so expected lists have to be written that way: s2/红茶_特级 before s2/绿茶, and s4/咖啡\豆
    // before s4/绿茶.
    lines.sort();
    return lines;
}

// Each row gives a date range, at most one search box by its object name, the text for it, and the
// lines expected in the order listed() sorts them. A null date means no bound on that side, and an
// empty box name means that only the dates filter.
void SaleLinesTest::filters_data()
{
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    const QDate first(2026, 4, 1);
    const QDate last(2026, 4, 30);
    const QString tea = QStringLiteral("绿茶");
    const QString black = QStringLiteral("红茶_特级");
    const auto l
        = [](const char* sale, const QString& goods) { return QString::fromLatin1(sale) + QLatin1Char('/') + goods; };
    QTest::newRow("every line: a deleted goods item and customer, a sale without customer")
        << QDate() << QDate() << QString() << QString()
        << QStringList {l("s1", tea), l("s2", black), l("s2", tea), l("s3", black), l("s4", QStringLiteral("咖啡\\豆")),
               l("s4", tea), l("s5", QStringLiteral("(无)")), l("s6", tea), l("s7", black), l("s8", tea)};
    // s1 and s6 drop out: s1 lies before April and s6 in May. The other eight lines stay.
    QTest::newRow("April, from its first second to its last")
        << first << last << QString() << QString()
        << QStringList {l("s2", black), l("s2", tea), l("s3", black), l("s4", QStringLiteral("咖啡\\豆")), l("s4", tea),
               l("s5", QStringLiteral("(无)")), l("s7", black), l("s8", tea)};
    // Begin and end are the same day, so the upper bound has to reach to the end of that day. A
    // comparison with midnight of 30 April would lose both s4 and s5.
    QTest::newRow("one day: the sale at 18:00 and at 23:59:59")
        << last << last << QString() << QString()
        << QStringList {l("s4", QStringLiteral("咖啡\\豆")), l("s4", tea), l("s5", QStringLiteral("(无)"))};
    // s3 and s6 are found both here and in the 华北 row below, so a customer can be reached through
    // the name of its own directory as well as through a directory above it.
    QTest::newRow("directory: every one of that name and those below")
        << QDate() << QDate() << QStringLiteral("edtNodeName") << QStringLiteral("上海")
        << QStringList {l("s1", tea), l("s2", black), l("s2", tea), l("s3", black), l("s6", tea)};
    // The blanks around the name are part of the test: they have to be ignored, or the directory
    // would be refused as unknown.
    QTest::newRow("directory with its sub-directory")
        << QDate() << QDate() << QStringLiteral("edtNodeName") << QStringLiteral(" 华北 ")
        << QStringList {l("s3", black), l("s4", QStringLiteral("咖啡\\豆")), l("s4", tea), l("s6", tea), l("s8", tea)};
    // A directory that exists but holds no customers gives an empty list without a message, unlike
    // an unknown one in unknownDirectoryStopsTheQuery().
    QTest::newRow("directory without customers")
        << QDate() << QDate() << QStringLiteral("edtNodeName") << QStringLiteral("空目录") << QStringList {};
    // As a LIKE wildcard the underscore would match any single character, and the 绿茶 lines would
    // be listed too. Taken literally it is found only in 红茶_特级.
    QTest::newRow("goods name: _ is a character")
        << QDate() << QDate() << QStringLiteral("edtGoodsName") << QStringLiteral("_")
        << QStringList {l("s2", black), l("s3", black), l("s7", black)};
    // The C++ literal stands for the three characters C, backslash and 0. The backslash has to be
    // matched as itself although it is a common escape character in LIKE patterns.
    QTest::newRow("goods number with a backslash")
        << QDate() << QDate() << QStringLiteral("edtGoodsNo") << QStringLiteral("C\\0")
        << QStringList {l("s4", QStringLiteral("咖啡\\豆"))};
    // Quotes in the text must reach the comparison as plain characters and not end a string in the
    // SQL statement.
    QTest::newRow("sale remark with quotes") << QDate() << QDate() << QStringLiteral("edtSaleRemark")
                                             << QStringLiteral("'A'") << QStringList {l("s2", black), l("s2", tea)};
    // As a wildcard the percent sign would let "0%" match any remark that has a 0 in it; only s3
    // carries the two characters side by side.
    QTest::newRow("sale remark: % is a character") << QDate() << QDate() << QStringLiteral("edtSaleRemark")
                                                   << QStringLiteral("0%") << QStringList {l("s3", black)};
    QTest::newRow("line remark") << QDate() << QDate() << QStringLiteral("edtSlaveRemark") << QStringLiteral("品_1")
                                 << QStringList {l("s3", black)};
    QTest::newRow("customer name") << QDate() << QDate() << QStringLiteral("edtCustomName") << QStringLiteral("张")
                                   << QStringList {l("s1", tea), l("s2", black), l("s2", tea)};
    // A lone percent sign used as a wildcard would match every company, so this row would list far
    // more than the sales s4 and s8.
    QTest::newRow("company: % is a character")
        << QDate() << QDate() << QStringLiteral("edtCompany") << QStringLiteral("%")
        << QStringList {l("s4", QStringLiteral("咖啡\\豆")), l("s4", tea), l("s8", tea)};
    QTest::newRow("telephone") << QDate() << QDate() << QStringLiteral("edtTel") << QStringLiteral("021-")
                               << QStringList {l("s1", tea), l("s2", black), l("s2", tea)};
    QTest::newRow("mobile") << QDate() << QDate() << QStringLiteral("edtMobile") << QStringLiteral("1390")
                            << QStringList {l("s3", black), l("s6", tea)};
    QTest::newRow("salesperson") << QDate() << QDate() << QStringLiteral("edtSaleName") << QStringLiteral("小周")
                                 << QStringList {l("s2", black), l("s2", tea)};
    QTest::newRow("first user field") << QDate() << QDate() << QStringLiteral("edtMyField1") << QStringLiteral("P_1")
                                      << QStringList {l("s1", tea), l("s2", black), l("s2", tea)};
    // Both conditions have to hold: 绿茶 alone has five lines, and the April range removes those of
    // s1 and s6.
    QTest::newRow("days and goods together") << first << last << QStringLiteral("edtGoodsName") << tea
                                             << QStringList {l("s2", tea), l("s4", tea), l("s8", tea)};
}

void SaleLinesTest::filters()
{
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    TFSearchGoodsSale* window = openQuery();
    DatePicking::setRange(window, begin, end);
    // The box column holds the object name of the line edit, so a new data row can address another
    // box without a change here.
    if (!box.isEmpty())
        window->findChild<QLineEdit*>(box)->setText(text);
    // Enter in a search box runs the query.
    QTest::keyClick(child<QLineEdit>(window, "edtGoodsName"), Qt::Key_Return);
    counted(window);
    QCOMPARE(listed(window), lines);
    QCOMPARE(child<QLabel>(window, "lblCount")->text(), QStringLiteral("记录数：%1").arg(lines.size()));
    // The summary is handed the same filter.
    QCOMPARE(window->groupFilter().begin, begin);
    QCOMPARE(window->groupFilter().end, end);
}

void SaleLinesTest::unknownDirectoryStopsTheQuery()
{
    TFSearchGoodsSale* window = openQuery();
    // Empties the boxes and runs the query straight away, which gives the ten lines of the whole
    // ledger as a starting point.
    window->clearClick();
    counted(window);
    QCOMPARE(window->model()->rowCount(), 10);
    child<QLineEdit>(window, "edtNodeName")->setText(QStringLiteral("西南"));
    // Messages have to be announced before the call that shows them; cleanup() verifies that the
    // announced ones came.
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("目录：西南 不存在，请检查。"));
    QVERIFY(!window->btnStatClick());
    // A refused query leaves the earlier result in place: still ten lines, neither an empty list
    // nor a filtered one.
    QCOMPARE(window->model()->rowCount(), 10);
    // A name with a quote is a name like any other.
    child<QLineEdit>(window, "edtNodeName")->setText(QStringLiteral("上'海"));
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("目录：上'海 不存在，请检查。"));
    QVERIFY(!window->btnStatClick());
}

// The May range and the customer first narrow the list to s6. The two lines found afterwards are
// both of April and of other sales, which proves that neither the dates nor the name took part in
// the second search.
void SaleLinesTest::greenOnlyIgnoresTheBoxes()
{
    TFSearchGoodsSale* window = openQuery();
    DatePicking::setRange(window, QDate(2026, 5, 1), QDate(2026, 5, 31));
    child<QLineEdit>(window, "edtCustomName")->setText(QStringLiteral("李四"));
    QVERIFY(window->btnStatClick());
    counted(window);
    QCOMPARE(listed(window), QStringList {QStringLiteral("s6/绿茶")});
    window->greenOnlyClick();
    counted(window);
    // A NULL cost and a 0 cost alike; the summary keeps the boxes' filter.
    QCOMPARE(listed(window), (QStringList {QStringLiteral("s2/绿茶"), QStringLiteral("s3/红茶_特级")}));
    QCOMPARE(window->groupFilter().customName, QStringLiteral("李四"));
    // The filter handed to the summary does not follow the green search, so at this point the list
    // and its summary cover different lines.
    QVERIFY(!window->groupFilter().greenOnly);
}

void SaleLinesTest::coloursOfTheLines()
{
    TFSearchGoodsSale* window = openQuery();
    window->clearClick();
    counted(window);
    PagedQueryModel* model = window->model();
    DataGrid* grid = window->grid();
    const int goodsColumn = model->columnOfField(QStringLiteral("GoodsName"));
    const int saleColumn = model->columnOfField(QStringLiteral("SaleNo"));
    // Finds a line by sale and goods item, because a sale such as s2 has several lines. It returns
    // -1 when there is none, which the loop below checks before using the row.
    const auto rowOf = [&](const QString& saleNo, const QString& goods) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->value(row, QStringLiteral("SaleNo")).toString() == saleNo
                && model->value(row, QStringLiteral("GoodsName")).toString() == goods)
                return row;
        }
        return -1;
    };
    struct Case
    {
        QString sale;
        QString goods;
        QColor colour;
    };
    // An invalid QColor means that the line brings no colour of its own. The cases fix the
    // precedence: a missing cost, NULL or 0, gives green even on an unpaid sale, red marks an
    // unpaid sale whose cost is known, and a paid line with a cost stays plain.
    const QList<Case> cases {
        {m_ids.s3, QStringLiteral("红茶_特级"), Qt::darkGreen}, // unpaid and without cost: green wins
        {m_ids.s2, QStringLiteral("绿茶"), Qt::darkGreen}, // paid, cost NULL
        {m_ids.s4, QStringLiteral("咖啡\\豆"), Qt::red}, // paid date '' is not paid
        {m_ids.s7, QStringLiteral("红茶_特级"), QColor()}, // paid, with cost
    };
    for (const Case& c : cases) {
        const int row = rowOf(c.sale, c.goods);
        QVERIFY2(row >= 0, qPrintable(c.sale));
        QCOMPARE(grid->cellLook(row, goodsColumn, false).foreground, c.colour);
        // Selected rows and the sale number keep the grid's own colours.
        QCOMPARE(grid->cellLook(row, goodsColumn, true).foreground, QColor());
        QCOMPARE(grid->cellLook(row, saleColumn, false).foreground, QColor());
    }
}

void SaleLinesTest::oneGoodsItemBetweenTwoDays()
{
    TFSearchGoodsSale* window = openQuery();
    // Sets the goods item and both days and runs the query by itself; no click on the search
    // button is needed.
    window->setGoodsLibId(QString::number(m_ids.tea), QStringLiteral("2026-04-01"), QStringLiteral("2026-04-30"));
    counted(window);
    QCOMPARE(listed(window),
        (QStringList {QStringLiteral("s2/绿茶"), QStringLiteral("s4/绿茶"), QStringLiteral("s8/绿茶")}));
    QVERIFY(child<CheckedDateEdit>(window, "DE_Begin")->isChecked());
    QCOMPARE(child<CheckedDateEdit>(window, "DE_End")->date(), QDate(2026, 4, 30));
    // The summary is off in this mode, since a list of a single goods item has nothing to group.
    QVERIFY(!child<QPushButton>(window, "BB_Group")->isEnabled());
    // The April lines of 绿茶 are one sold in s2, one sold in s4 and one taken back in s8: 1 + 1 - 1
    // = 1 piece and 10 + 10 - 10 = 10 in money.
    QCOMPARE(footer(window->grid(), QStringLiteral("SaleSlaveAmount")), QStringLiteral("1.00"));
    QCOMPARE(footer(window->grid(), QStringLiteral("SaleSlaveMoney")), QStringLiteral("10.00"));
    // Empty texts: no bound.
    TFSearchGoodsSale* all = openQuery();
    all->setGoodsLibId(QString::number(m_ids.tea), {}, {});
    counted(all);
    // Without days the item has five lines, those of s1, s2, s4, s6 and s8, and the begin box
    // stays unticked.
    QCOMPARE(all->model()->rowCount(), 5);
    QVERIFY(!child<CheckedDateEdit>(all, "DE_Begin")->isChecked());
}

void SaleLinesTest::sumsAgreeWithAnIndependentCount()
{
    struct Range
    {
        QDate begin;
        QDate end;
    };
    // Covers a range closed on both sides, no range at all, one open at the end and one open at
    // the start, so each bound is also tested without the other.
    for (const Range& r : {Range {QDate(2026, 4, 1), QDate(2026, 4, 30)}, Range {}, Range {QDate(2026, 4, 30), {}},
             Range {{}, QDate(2026, 3, 31)}}) {
        // The count opens the database file by its path and gets the days as ISO texts; an invalid
        // QDate gives an empty text, which stands for no bound.
        const QMap<QString, double> expected
            = parse(LedgerFixture::pythonCount(m_shop->folder().file(QStringLiteral("DudizURE.mdb")),
                r.begin.toString(Qt::ISODate), r.end.toString(Qt::ISODate)));
        // Without this check a count that printed nothing would read as 0 everywhere, since
        // value() returns 0 for an unknown name.
        QVERIFY(expected.contains(QStringLiteral("lines")));
        TFSearchGoodsSale* window = openQuery();
        DatePicking::setRange(window, r.begin, r.end);
        QVERIFY(window->btnStatClick());
        counted(window);
        QCOMPARE(window->model()->rowCount(), int(expected.value(QStringLiteral("lines"))));
        QCOMPARE(footer(window->grid(), QStringLiteral("SaleSlaveAmount")),
            QString::number(expected.value(QStringLiteral("quantity")), 'f', 2));
        QCOMPARE(footer(window->grid(), QStringLiteral("SaleSlaveMoney")),
            QString::number(expected.value(QStringLiteral("sales")), 'f', 2));
        // The summary of the same lines: one row per goods item, the same totals.
        QString moneyFooter;
        QString amountFooter;
        double money = 0;
        ModalDriver::whenModal<TFShowSaleGroup>([&](TFShowSaleGroup* group) {
            counted(group);
            // The guard closes the window on whatever way the callback ends; a modal window left
            // open would keep the click below from returning.
            const auto closeAtEnd = qScopeGuard([group] { group->close(); });
            moneyFooter = footer(group->grid(), QStringLiteral("SUMMONEY"));
            amountFooter = footer(group->grid(), QStringLiteral("SUMAMOUNT"));
            // Adds up the cells as well as reading the footer, so an error in the footer alone, or
            // a group missing from the rows, is noticed.
            for (int row = 0; row < group->model()->rowCount(); ++row)
                money += group->model()->value(row, QStringLiteral("SUMMONEY")).toDouble();
            group->close();
        });
        child<QPushButton>(window, "BB_Group")->click();
        QCOMPARE(moneyFooter, QString::number(expected.value(QStringLiteral("sales")), 'f', 2));
        QCOMPARE(amountFooter, QString::number(expected.value(QStringLiteral("quantity")), 'f', 2));
        QCOMPARE(QString::number(money, 'f', 2), QString::number(expected.value(QStringLiteral("sales")), 'f', 2));
        // Sorted by any column, the list still holds every line.
        for (int column = 0; column < window->model()->columnCount(); ++column) {
            // Sorting runs the query again with another order. An ORDER BY that fails for one
            // column would leave no readable first row, and the message then names that column; an
            // empty list is accepted.
            window->model()->sort(column, Qt::DescendingOrder);
            QVERIFY2(window->model()->value(0, QStringLiteral("SaleNo")).isValid() || window->model()->rowCount() == 0,
                qPrintable(window->model()->fieldName(column)));
        }
    }
}

void SaleLinesTest::theSummaryGroupsPastTheGoodsIndex()
{
    // Walking the goods index for the grouping looks every line up from it: over every date that is the slowest plan
    // there is. The lines are read in their own order, once, and grouped in a temporary tree.
    // Every line, a month's, and those of the sales list without dates (its "查看销售商品汇总").
    SaleLineQuery::Filter april;
    april.begin = QDate(2026, 4, 1);
    april.end = QDate(2026, 4, 30);
    SaleLineQuery::Filter ofTheList;
    // Assigning a sales list filter without any bounds is not the same as leaving it unset: the
    // lines are then selected by way of the listed sales, which gives another statement and needs
    // its own plan check.
    ofTheList.sales = SalesList::Filter {};
    for (const SaleLineQuery::Filter& filter : {SaleLineQuery::Filter {}, april, ofTheList}) {
        const SaleLineQuery::Statement s = SaleLineQuery::summary(filter);
        // SQLite describes the plan without running the statement. The values still have to be
        // bound in the order of the placeholders in the text.
        QSqlQuery plan = Db::query(db(), QStringLiteral("explain query plan ") + s.sql, s.values);
        QStringList details;
        while (plan.next())
            details << plan.value(3).toString();
        const QString text = details.join(QLatin1Char('\n'));
        // Matches the index whether or not it covers the query, since SQLite words the two cases
        // differently.
        static const QRegularExpression walk(
            QStringLiteral("SCAN S_SaleSlave USING (COVERING )?INDEX IX_SaleSlave_GoodsLibId"));
        QVERIFY2(!text.contains(walk), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("TEMP B-TREE FOR GROUP BY")), qPrintable(text));
    }
}

void SaleLinesTest::linesOfTheListAreReadInDateOrder_data()
{
    QTest::addColumn<QString>("customer");
    QTest::newRow("every sale") << QString();
    QTest::newRow("a customer's") << QStringLiteral("王五");
}

void SaleLinesTest::linesOfTheListAreReadInDateOrder()
{
    // "查看销售商品明细" of the sales list over every date: each page the grid reads on the window thread must come
    // through the sales' date index, not from every line sorted at once (seconds on a big book).
    QFETCH(QString, customer);
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    // The text is empty in the first data row, which leaves the list unfiltered by customer.
    child<QLineEdit>(list.data(), "edtCustomName")->setText(customer);
    list->queryClick();
    QString plan;
    QStringList shown;
    ModalDriver::whenModal<TFSearchGoodsSale>([&](TFSearchGoodsSale* window) {
        counted(window);
        const auto closeAtEnd = qScopeGuard([window] { window->close(); });
        PagedQueryModel* model = window->model();
        QVariantList values = model->boundValues();
        // Builds the statement of one page as the grid would read it: 200 rows from offset 0. The
        // two placeholders stand at the end of the text, so their values have to follow those of
        // the filter.
        values << 200 << 0;
        QSqlQuery q = Db::query(db(),
            QStringLiteral("explain query plan ") + model->orderedSelectText() + QStringLiteral(" LIMIT ? OFFSET ?"),
            values);
        QStringList details;
        while (q.next())
            details << q.value(3).toString();
        plan = details.join(QLatin1Char('\n'));
        shown = listed(window);
    });
    list->findChild<QAction*>(QStringLiteral("N_SaleDetail"))->trigger();
    QVERIFY2(plan.contains(QLatin1String("USING INDEX IX_SaleMaster_SaleDate")), qPrintable(plan));
    // This step appears in a plan when SQLite must collect all the lines and sort them before it
    // can return the first one. Its absence means that a page can stop after its own rows.
    QVERIFY2(!plan.contains(QLatin1String("TEMP B-TREE FOR ORDER BY")), qPrintable(plan));
    // The lines are those of the listed sales, which keep a sale whose customer is gone (s5) or was never named (s7);
    // looking for a customer by name leaves them out.
    if (customer.isEmpty()) {
        QCOMPARE(shown,
            (QStringList {QStringLiteral("s1/绿茶"), QStringLiteral("s2/红茶_特级"), QStringLiteral("s2/绿茶"),
                QStringLiteral("s3/红茶_特级"), QStringLiteral("s4/咖啡\\豆"), QStringLiteral("s4/绿茶"),
                QStringLiteral("s5/(无)"), QStringLiteral("s6/绿茶"), QStringLiteral("s7/红茶_特级"),
                QStringLiteral("s8/绿茶")}));
    } else {
        QCOMPARE(
            shown, (QStringList {QStringLiteral("s4/咖啡\\豆"), QStringLiteral("s4/绿茶"), QStringLiteral("s8/绿茶")}));
    }
}

void SaleLinesTest::theSalesListHandsOverItsFilter()
{
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    DatePicking::setRange(list.data(), QDate(2026, 4, 1), QDate(2026, 4, 30));
    child<QLineEdit>(list.data(), "edtCustomName")->setText(QStringLiteral("王五"));
    list->queryClick();
    QCOMPARE(list->model()->rowCount(), 2); // s4 and s8
    auto* lines = list->findChild<QAction*>(QStringLiteral("N_SaleDetail"));
    QVERIFY(lines && lines->isEnabled());
    QStringList shown;
    QStringList groups;
    // The callback registers a second one for the summary, because that window opens while this
    // one is still running modally. The inner window has to be closed before the click returns and
    // the outer one can close.
    ModalDriver::whenModal<TFSearchGoodsSale>([&](TFSearchGoodsSale* window) {
        counted(window);
        const auto closeAtEnd = qScopeGuard([window] { window->close(); });
        shown = listed(window);
        // Its summary takes the same sales.
        ModalDriver::whenModal<TFShowSaleGroup>([&](TFShowSaleGroup* group) {
            counted(group);
            const auto closeAtEnd = qScopeGuard([group] { group->close(); });
            for (int row = 0; row < group->model()->rowCount(); ++row)
                groups << group->model()->value(row, QStringLiteral("GoodsName")).toString();
            // The footers follow the goods names in the same list, so the comparison below fixes
            // the order of the rows and the totals at once.
            groups << footer(group->grid(), QStringLiteral("SUMAMOUNT"))
                   << footer(group->grid(), QStringLiteral("SUMMONEY"));
            group->close();
        });
        child<QPushButton>(window, "BB_Group")->click();
        window->close();
    });
    lines->trigger();
    QCOMPARE(
        shown, (QStringList {QStringLiteral("s4/咖啡\\豆"), QStringLiteral("s4/绿茶"), QStringLiteral("s8/绿茶")}));
    // The two lines of 绿茶 cancel out: 1 - 1 piece and 10 - 10 in money. That leaves two pieces of
    // coffee for 10.006, shown as 10.01.
    QCOMPARE(groups,
        (QStringList {
            QStringLiteral("咖啡\\豆"), QStringLiteral("绿茶"), QStringLiteral("2.00"), QStringLiteral("10.01")}));
    QString count;
    // The summary is also opened straight from the sales list, without the line window between,
    // and has to show the same two groups.
    ModalDriver::whenModal<TFShowSaleGroup>([&](TFShowSaleGroup* group) {
        counted(group);
        const auto closeAtEnd = qScopeGuard([group] { group->close(); });
        count = child<QLabel>(group, "lblCount")->text();
        group->close();
    });
    list->findChild<QAction*>(QStringLiteral("N_SaleGroup"))->trigger();
    QCOMPARE(count, QStringLiteral("记录数：2"));
}

void SaleLinesTest::linesAndSummaryFootersFollowTheMoneyRule()
{
    // February 2026 holds no other sale: 1.005 of 绿茶 for 1.005, and one 咖啡 sold and taken back. The footers of the
    // lines and the summary's cells and footers are their exact figures rounded once, halves away from zero, though
    // the double of 1.005 lies below the half.
    const QString no = QStringLiteral("202602050001");
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, RECIEVEMONEY, "
                       "NOTRECIEVEMONEY, SendDate) values (?, '2026-02-05 10:00:00', ?, 1.005, 1.005, 1.005, 0, "
                       "'2026-02-05 10:00:00')"),
        {no, m_ids.zhang}));
    // The amounts add up to 1.005 + 1 - 1 = 1.005, and so does the money: 1.005 + 3.335 - 3.335.
    // Both expected footers are therefore 1.01, while simply formatting the double would give
    // 1.00.
    for (const auto& [goods, amount, money] : {std::tuple {m_ids.tea, 1.005, 1.005},
             std::tuple {m_ids.coffee, 1.0, 3.335}, std::tuple {m_ids.coffee, -1.0, -3.335}}) {
        QVERIFY(Db::exec(db(),
            QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                           "SaleSlaveMoney, srefDef1) values (?, ?, ?, ?, ?, 0)"),
            {no, goods, amount, money, money}));
    }
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    DatePicking::setRange(list.data(), QDate(2026, 2, 1), QDate(2026, 2, 28));
    list->queryClick();
    QCOMPARE(list->model()->rowCount(), 1);
    QStringList shown;
    ModalDriver::whenModal<TFShowSaleGroup>([&](TFShowSaleGroup* group) {
        // The guard has to exist before the QVERIFY below, which returns from the callback when it
        // fails. Without it the window would stay open and the trigger() call would not return.
        const auto closeAtEnd = qScopeGuard([group] { group->close(); });
        QVERIFY(waitCounted(group));
        PagedQueryModel* m = group->model();
        // Reads the text as displayed and not the raw value, because the rounding of the cell is
        // what is being tested. The coffee group must come out as 0.00 after its sale and return.
        for (int row = 0; row < m->rowCount(); ++row)
            shown << m->value(row, QStringLiteral("GoodsName")).toString() + QLatin1Char('/')
                    + m->displayText(row, m->columnOfField(QStringLiteral("SUMMONEY")));
        shown << footer(group->grid(), QStringLiteral("SUMAMOUNT"))
              << footer(group->grid(), QStringLiteral("SUMMONEY"));
        group->close();
    });
    list->findChild<QAction*>(QStringLiteral("N_SaleGroup"))->trigger();
    QCOMPARE(shown,
        (QStringList {QStringLiteral("咖啡\\豆/0.00"), QStringLiteral("绿茶/1.01"), QStringLiteral("1.01"),
            QStringLiteral("1.01")}));

    TFSearchGoodsSale* lines = openQuery();
    DatePicking::setRange(lines, QDate(2026, 2, 1), QDate(2026, 2, 28));
    QVERIFY(lines->btnStatClick());
    QVERIFY(waitCounted(lines));
    QCOMPARE(lines->model()->rowCount(), 3);
    QCOMPARE(footer(lines->grid(), QStringLiteral("SaleSlaveAmount")), QStringLiteral("1.01"));
    QCOMPARE(footer(lines->grid(), QStringLiteral("SaleSlaveMoney")), QStringLiteral("1.01"));
}

void SaleLinesTest::salesListFootersAddExactly()
{
    // 1,551 sales of 9999.995 in February 2026: 15509992.245 in all, which a sum of doubles makes 15509992.244999...
    QVERIFY(Db::exec(db(), QStringLiteral("begin")));
    for (int i = 0; i < 1551; ++i) {
        // The counter is padded to four digits, so the sale numbers run from 202602050000 to
        // 202602051550 and stay unique.
        QVERIFY(Db::exec(db(),
            QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, mrefDef1, mrefDef2, "
                           "RECIEVEMONEY, NOTRECIEVEMONEY, SendDate) values (?, '2026-02-05 10:00:00', ?, 9999.995, "
                           "9999.995, 0, 9999.995, 0, '2026-02-05 10:00:00')"),
            {QStringLiteral("20260205%1").arg(i, 4, 10, QLatin1Char('0')), m_ids.zhang}));
    }
    QVERIFY(Db::exec(db(), QStringLiteral("commit")));
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    DatePicking::setRange(list.data(), QDate(2026, 2, 1), QDate(2026, 2, 28));
    list->queryClick();
    QCOMPARE(list->model()->rowCount(), 1551);
    auto* grid = child<DataGrid>(list.data(), "DBGE_List");
    QStringList shown;
    // The exact total ends in a half cent, 15509992.245, and has to be rounded up to .25; a sum
    // that falls just below the half would show .24. The unpaid column sums zeros and must read
    // 0.00.
    for (const char* field : {"SaleMoney", "RECIEVEMONEY", "NOTRECIEVEMONEY", "grossProfit"})
        shown << footer(grid, QString::fromLatin1(field));
    shown << child<QLabel>(list.data(), "lblRecieve")->text();
    QCOMPARE(shown,
        (QStringList {QStringLiteral("15509992.25"), QStringLiteral("15509992.25"), QStringLiteral("0.00"),
            QStringLiteral("15509992.25"), QStringLiteral("已收款金额：15509992.25")}));
}

// The sale counts in the questions are the numbers of entries in profits. Profits are written as
// money minus cost per line, to keep the pieces visible; a mark of -1 means that each line of the
// sale has a cost, 0 that one is missing.
void SaleLinesTest::costChange_data()
{
    QTest::addColumn<bool>("blackTea"); // else 绿茶
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<double>("cost");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QMap<QString, double>>("profits"); // sale → profit afterwards; the others stay
    QTest::addColumn<QMap<QString, int>>("marks"); // sale → mintDef1 afterwards
    const QString ask = QStringLiteral("确定要将该时间段的该商品的成本单价修改为新值吗？\r\n\r\n");
    {
        // The NULL cost of 绿茶 in s2 is filled: s2 now counts its whole cost and is complete.
        QMap<QString, double> profits {{"s2", 10 - 7 + 45 - 30}, {"s4", 10.006 - 10.006 + 10 - 7}, {"s8", -10 + 7}};
        QMap<QString, int> marks {{"s2", -1}, {"s4", -1}, {"s8", -1}};
        QTest::newRow("绿茶 in April") << false << QDate(2026, 4, 1) << QDate(2026, 4, 30) << 7.0
                                       << ask + QStringLiteral("将更新的销售单数：3") << profits << marks;
    }
    {
        // s2 keeps the whole money of its 绿茶 line, whose cost is still missing (counted as 0, not left out).
        QMap<QString, double> profits {{"s2", 10 + 45 - 36}, {"s3", 15 - 12}, {"s7", 30 - 24}};
        QMap<QString, int> marks {{"s2", 0}, {"s3", -1}, {"s7", -1}};
        QTest::newRow("红茶 in April, beside a line without cost")
            << true << QDate(2026, 4, 1) << QDate(2026, 4, 30) << 12.0 << ask + QStringLiteral("将更新的销售单数：3")
            << profits << marks;
    }
    {
        // Begin and end are both 30 April, so only s4 qualifies, and its time of 18:00 must still
        // fall inside the range. The coffee line cancels itself out, and 10 - 2 = 8 remains.
        QMap<QString, double> profits {{"s4", 10 - 2}};
        QMap<QString, int> marks {{"s4", -1}};
        QTest::newRow("the last day, a sale at 18:00")
            << false << QDate(2026, 4, 30) << QDate(2026, 4, 30) << 2.0 << ask + QStringLiteral("将更新的销售单数：1")
            << profits << marks;
    }
    {
        // s1 holds two pieces, hence 2.5 of cost. s1 and s6 are reached only because no days are
        // given, and the question then carries an extra sentence saying so.
        QMap<QString, double> profits {
            {"s1", 20 - 2.5}, {"s2", 10 - 1.25 + 15}, {"s4", 10 - 1.25}, {"s6", 10 - 1.25}, {"s8", -10 + 1.25}};
        QMap<QString, int> marks {{"s1", -1}, {"s2", -1}, {"s4", -1}, {"s6", -1}, {"s8", -1}};
        QTest::newRow("no dates: every sale, said before")
            << false << QDate() << QDate() << 1.25
            << ask + QStringLiteral("没有限定销售日期，所有销售单中的该商品都将修改。\r\n将更新的销售单数：5")
            << profits << marks;
    }
}

void SaleLinesTest::costChange()
{
    QFETCH(bool, blackTea);
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(double, cost);
    QFETCH(QString, question);
    using Profits = QMap<QString, double>;
    using Marks = QMap<QString, int>;
    // The two aliases above are needed because QFETCH is a macro: the comma inside QMap<QString,
    // double> would be read as a separator between its arguments.
    QFETCH(Profits, profits);
    QFETCH(Marks, marks);
    const QMap<QString, QString> numbers {{"s1", m_ids.s1}, {"s2", m_ids.s2}, {"s3", m_ids.s3}, {"s4", m_ids.s4},
        {"s5", m_ids.s5}, {"s6", m_ids.s6}, {"s7", m_ids.s7}, {"s8", m_ids.s8}};
    const QString masterRow = QStringLiteral("select * from S_SaleMaster where SaleNo = ?");
    // Keeps the text of each master row with all its columns, so that a sale outside the range can
    // later be compared in full and not just by its profit.
    QMap<QString, QString> before;
    for (auto it = numbers.begin(); it != numbers.end(); ++it) {
        QSqlQuery q = Db::query(db(), masterRow, {it.value()});
        QString text;
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                text += q.value(i).toString() + QLatin1Char('|');
        before.insert(it.key(), text);
    }
    const int goods = blackTea ? m_ids.blackTea : m_ids.tea;
    // NULL costs are written out as 'null' because group_concat() skips NULL values; without that,
    // a change from NULL would be hard to tell from a line that had been left out.
    const QString otherLines = ShopFixture::tableText({QStringLiteral("S_GoodsLib")})
        + ShopFixture::value(QStringLiteral("select group_concat(coalesce(srefDef1, 'null')) from S_SaleSlave "
                                            "where GoodsLibId <> ?"),
            {goods})
              .toString();

    TFSearchGoodsSale* window = openQuery();
    window->show();
    // The window lists the item over all dates; the days of the change are set only in the cost
    // window, so the two ranges are independent of each other.
    window->setGoodsLibId(QString::number(goods), {}, {});
    counted(window);
    window->grid()->setCurrentRow(0);
    // Remembers the sale of the current line, to check after the reload that the grid has come
    // back to it.
    const QString lineSale = window->model()->value(0, QStringLiteral("SaleNo")).toString();
    ModalDriver::whenModal<TFModiCost>([&](TFModiCost* w) {
        const auto closeAtEnd = qScopeGuard([w] { w->close(); });
        DatePicking::setRange(w, begin, end);
        child<NumberEdit>(w, "edtCost")->setValue(cost);
        // The question is compared in full, including the number of sales. The closing message is
        // matched only by its beginning here, and its number is checked after the trigger() call.
        m_shop->messages()
            .expect(MsgIcon::Question, question, mrYes)
            .expectPrefix(MsgIcon::Information, QStringLiteral("操作完成，更新的销售单数："));
        child<QPushButton>(w, "BB_Start")->click();
    });
    // Brings the menu entries up to date for the current line and the rights of the user before
    // N_Cost is used.
    window->updateMenu();
    window->menu()->findChild<QAction*>(QStringLiteral("N_Cost"))->trigger();
    QCOMPARE(
        m_shop->messages().shown().last().text, QStringLiteral("操作完成，更新的销售单数：%1").arg(profits.size()));

    for (auto it = numbers.begin(); it != numbers.end(); ++it) {
        if (profits.contains(it.key())) {
            // The expected profit goes through SSWR() before the comparison, because the sums in
            // the data table are plain doubles, such as 10.006 - 10.006 + 10 - 7.
            QCOMPARE(number("select mrefDef1 from S_SaleMaster where SaleNo = ?", {it.value()}),
                SSWR(profits.value(it.key())));
            QCOMPARE(
                ShopFixture::value(QStringLiteral("select mintDef1 from S_SaleMaster where SaleNo = ?"), {it.value()})
                    .toInt(),
                marks.value(it.key()));
            // Compares the lines of the item that carry the new cost with all its lines in that
            // sale. A line left at NULL is not equal to anything in SQL, so it would make the
            // first count smaller.
            QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_SaleSlave where SaleNo = ? and "
                                                       "GoodsLibId = ? and srefDef1 = ?"),
                         {it.value(), goods, cost}),
                ShopFixture::count(
                    QStringLiteral("select count(*) from S_SaleSlave where SaleNo = ? and GoodsLibId = ?"),
                    {it.value(), goods}));
        } else {
            // Untouched sales are as they were, to the last column.
            QSqlQuery q = Db::query(db(), masterRow, {it.value()});
            QString text;
            while (q.next())
                for (int i = 0; i < q.record().count(); ++i)
                    text += q.value(i).toString() + QLatin1Char('|');
            QCOMPARE(text, before.value(it.key()));
        }
    }
    // Lines of other goods, and the goods themselves, keep their costs.
    QCOMPARE(ShopFixture::tableText({QStringLiteral("S_GoodsLib")})
            + ShopFixture::value(QStringLiteral("select group_concat(coalesce(srefDef1, 'null')) from S_SaleSlave "
                                                "where GoodsLibId <> ?"),
                {goods})
                  .toString(),
        otherLines);
    // Recomputes the profits and marks of the whole ledger, which also covers sales that the case
    // does not list.
    QCOMPARE(profitViolations(), QStringList());
    // The list shows the new costs, back on the line it was on.
    counted(window);
    QCOMPARE(window->model()->value(window->grid()->currentRow(), QStringLiteral("SaleNo")).toString(), lineSale);
    window->close();
    // After a change the closed window reports mrOk, from which whoever opened it can tell that
    // its figures are out of date.
    QCOMPARE(window->modalResult(), int(mrOk));
}

// Goes through the four ways in which startClick() gives up, in the order it meets them: no cost,
// a negative cost, no sale in the range, and the answer No. Each step sets only what is needed to
// get past the one before.
void SaleLinesTest::costChangeRefusals()
{
    QScopedPointer<TFModiCost> w(new TFModiCost);
    w->setFreeOnClose(false);
    w->setGoodsLibId(QString::number(m_ids.tea));
    // Taken once, before the first attempt, and compared after the last one, so it covers all four
    // refusals.
    const QString lines = ShopFixture::tableText({QStringLiteral("S_SaleSlave"), QStringLiteral("S_SaleMaster")});
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("请填写成本单价！"));
    QVERIFY(!w->startClick());
    child<NumberEdit>(w.data(), "edtCost")->setValue(-1.0);
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("成本单价不能小于0！"));
    QVERIFY(!w->startClick());
    // No sale of the item in those days: nothing to ask.
    child<NumberEdit>(w.data(), "edtCost")->setValue(3.0);
    DatePicking::setRange(w.data(), QDate(2025, 1, 1), QDate(2025, 12, 31));
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("没有记录！"));
    QVERIFY(!w->startClick());
    // Asked and answered No.
    DatePicking::setRange(w.data(), QDate(2026, 4, 1), {});
    m_shop->messages().expectPrefix(MsgIcon::Question, QStringLiteral("确定要将该时间段"), mrNo);
    QVERIFY(!w->startClick());
    QCOMPARE(ShopFixture::tableText({QStringLiteral("S_SaleSlave"), QStringLiteral("S_SaleMaster")}), lines);
    QCOMPARE(w->modalResult(), 0);
}

void SaleLinesTest::costChangeFailureChangesNothing()
{
    // The profit write fails after the lines got their cost: the lines are given back too.
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger refuse_profit before update of mrefDef1 on S_SaleMaster "
                       "begin select raise(abort, '磁盘已满'); end")));
    const QString tables = ShopFixture::tableText({QStringLiteral("S_SaleSlave"), QStringLiteral("S_SaleMaster")});
    QScopedPointer<TFModiCost> w(new TFModiCost);
    w->setFreeOnClose(false);
    w->setGoodsLibId(QString::number(m_ids.tea));
    child<NumberEdit>(w.data(), "edtCost")->setValue(6.0);
    m_shop->messages()
        .expectPrefix(MsgIcon::Question, QStringLiteral("确定要将该时间段"), mrYes)
        .expectPrefix(MsgIcon::Error, QStringLiteral("更新销售明细："));
    // The caller gets false together with the database's own text in the message, and
    // modalResult() stays 0, so nothing is reported as changed.
    QVERIFY(!w->startClick());
    QVERIFY(m_shop->messages().shown().last().text.contains(QStringLiteral("磁盘已满")));
    QCOMPARE(ShopFixture::tableText({QStringLiteral("S_SaleSlave"), QStringLiteral("S_SaleMaster")}), tables);
    QCOMPARE(w->modalResult(), 0);
}

void SaleLinesTest::deniedPurchasePrices()
{
    QVERIFY(Db::exec(
        db(), QStringLiteral("insert into S_User (user_name, user_Pass, L6, L20) values ('店员', '1', 1, 1)")));
    // Switches the rights to the new user after the fixture had logged in another one; windows
    // created from here on have to follow them.
    QVERIFY(DM_ADOConn->setRightByUserID(
        ShopFixture::value(QStringLiteral("select user_Id from S_User where user_name = '店员'")).toString()));
    TFSearchGoodsSale* window = openQuery();
    window->show();
    window->clearClick();
    counted(window);
    const int costColumn = window->model()->columnOfField(QStringLiteral("srefDef1"));
    QVERIFY(window->grid()->view()->isColumnHidden(costColumn));
    // The sale money stays visible, which shows that only the cost is held back and not the
    // figures as a whole.
    QVERIFY(!window->grid()->view()->isColumnHidden(window->model()->columnOfField(QStringLiteral("SaleSlaveMoney"))));
    window->grid()->setCurrentRow(0);
    window->updateMenu();
    QVERIFY(!window->menu()->findChild<QAction*>(QStringLiteral("N_Cost"))->isEnabled());
    QVERIFY(!child<QPushButton>(window, "BB_Export")->isEnabled());
    QVERIFY(!child<QPushButton>(window, "BB_Print")->isEnabled());
    const QString lines = ShopFixture::tableText({QStringLiteral("S_SaleSlave")});
    // Calls the handler directly, past the disabled menu entry, so the refusal has to sit in the
    // method as well. No callback is registered here to close a cost window if one opened.
    window->costClick();
    counted(window);
    QScopedPointer<TFModiCost> w(new TFModiCost);
    w->setFreeOnClose(false);
    w->setGoodsLibId(QString::number(m_ids.tea));
    child<NumberEdit>(w.data(), "edtCost")->setValue(6.0);
    QVERIFY(!child<QPushButton>(w.data(), "BB_Start")->isEnabled());
    // The same second barrier in the cost window itself: a valid cost is entered, yet the method
    // refuses even without the disabled button, and the lines stay as they were.
    QVERIFY(!w->startClick());
    QCOMPARE(ShopFixture::tableText({QStringLiteral("S_SaleSlave")}), lines);
}

void SaleLinesTest::openersOfTheQuery()
{
    // The main window opens it on this month.
    ShopCommands::install();
    FMainFrm = new TFMainFrm;
    QStringList shown;
    QDate begin;
    QDate end;
    ModalDriver::whenModal<TFSearchGoodsSale>([&](TFSearchGoodsSale* window) {
        counted(window);
        const auto closeAtEnd = qScopeGuard([window] { window->close(); });
        begin = child<CheckedDateEdit>(window, "DE_Begin")->date();
        end = child<CheckedDateEdit>(window, "DE_End")->date();
        shown = listed(window);
        window->close();
    });
    FMainFrm->runCommand(MainCommand::SaleLineSearch);
    // The range is the whole month of the fixed clock, up to the 30th and not just to the 20th,
    // which is "today". It holds eight of the ten lines; s1 and s6 lie outside.
    QCOMPARE(begin, QDate(2026, 4, 1));
    QCOMPARE(end, QDate(2026, 4, 30));
    QCOMPARE(shown.size(), 8);

    // The goods library's "查看销售明细" and the goods editor's link, for their goods item.
    QScopedPointer<TFManGoodsLib> library(new TFManGoodsLib);
    library->setFreeOnClose(false);
    library->findClick();
    int teaRow = -1;
    // Looks the row up by its key, so the test does not depend on how the library sorts its goods.
    for (int row = 0; row < library->grid()->model()->rowCount(); ++row) {
        if (library->grid()->pagedModel()->value(row, QStringLiteral("GoodsLibId")).toInt() == m_ids.tea)
            teaRow = row;
    }
    QVERIFY(teaRow >= 0);
    library->grid()->setCurrentRow(teaRow);
    ModalDriver::whenModal<TFSearchGoodsSale>([&](TFSearchGoodsSale* window) {
        counted(window);
        const auto closeAtEnd = qScopeGuard([window] { window->close(); });
        shown = listed(window);
        window->close();
    });
    library->saleDetailClick();
    // The library passes on no days, so all five lines of 绿茶 are listed, including those outside
    // April.
    QCOMPARE(shown.size(), 5);
    QScopedPointer<TFEditGoodsLib> editor(new TFEditGoodsLib);
    editor->setFreeOnClose(false);
    auto* link = child<QLabel>(editor.data(), "lblSaleDetail");
    // The link has nothing to point to until an item is loaded; EditState() enables it.
    QVERIFY(!link->isEnabled());
    m_shop->messages().allowOthers(mrOk); // the editor's own warnings on a goods item without cost
    QVERIFY(editor->EditState(QString::number(m_ids.coffee), false));
    QVERIFY(link->isEnabled());
    ModalDriver::whenModal<TFSearchGoodsSale>([&](TFSearchGoodsSale* window) {
        counted(window);
        const auto closeAtEnd = qScopeGuard([window] { window->close(); });
        shown = listed(window);
        window->close();
    });
    // Emits the signal directly in place of a mouse click on the label, whose link area would
    // depend on fonts and layout. The coffee item was sold only in s4, hence the single line.
    emit link->linkActivated(QStringLiteral("#"));
    QCOMPARE(shown, QStringList {QStringLiteral("s4/咖啡\\豆")});
    // The main window is reached through a global pointer and has to go before the next test
    // starts.
    delete FMainFrm.data();
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included below,
// after the definition; without it the meta-object code would be missing at link time.
ORVANE_TEST_CLASS(SaleLinesTest)

#include "tst_salelines.moc"
