/*
 * Compares the ten boxes of the profit window with figures worked out separately in Python, and
 * then tests its date buttons, its edge cases and the main window's commands for the ledger
 * windows. Before every row init fixes the clock at 30 April 2026, 21:00, and builds the ledger in
 * a new shop folder; the window opens on that day and the date buttons count from it. A window
 * takes new dates through DatePicking and shows new figures only after btnStat, statClick or the
 * paid-only box has run the analysis. The boxes are read as text, so rounding and formatting are
 * tested along with the sums.
 */
#include "core/MainUnit.h"
#include "platform/CheckedDateEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "shop/GainStat.h"
#include "shop/ManIncomeList.h"
#include "shop/ManPayoutList.h"
#include "shop/ManPayoutName.h"
#include "shop/ShopCommands.h"
#include "tests/shop/LedgerFixture.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/DatePicking.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

QString box(QWidget* window, const char* name)
{
    return child<QLineEdit>(window, name)->text();
}

// The boxes of the window in the order of the names, for one comparison.
QStringList boxes(QWidget* window)
{
    QStringList texts;
    // The order must be the one in which the Python script prints its lines, because the two lists
    // are compared entry by entry.
    for (const char* name : {"edtSaleMoney", "edtBuyMoney", "edtGrossProfit", "edtIncome", "edtPayout", "edtGainMoney",
             "edtGainRate", "edtInputMoney", "edtRemain", "edtStockMoney"})
        texts << QString::fromLatin1(name) + QLatin1Char('=') + box(window, name);
    return texts;
}

} // namespace

/** The profit analysis against an independent count over the same file, and its edge cases. */
class ProfitAnalysisTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void figuresAgreeWithAnIndependentCount_data();
    void figuresAgreeWithAnIndependentCount();
    void opensOnTodayAndTheDateButtons();
    void edgeCases();
    void mainWindowOpensTheLedgerWindows();

private:
    std::unique_ptr<ShopFixture> m_shop;
};

// The clock is fixed before the ledger is built and before a window is created, so both see the
// same today.
void ProfitAnalysisTest::init()
{
    m_shop = std::make_unique<ShopFixture>();
    Clock::setFixed(QDateTime(QDate(2026, 4, 30), QTime(21, 0)));
    LedgerFixture::build(db());
}

// Commands are registered on the class and not on a window, so they are cleared here for the next
// test. The checks come after the teardown because a failing one returns at once.
void ProfitAnalysisTest::cleanup()
{
    TFMainFrm::clearCommands();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_shop->messages().verify();
    const QString problems = m_shop->messages().problems();
    m_shop.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

void ProfitAnalysisTest::figuresAgreeWithAnIndependentCount_data()
{
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<bool>("paidOnly");
    QTest::newRow("April") << QDate(2026, 4, 1) << QDate(2026, 4, 30) << false;
    QTest::newRow("April, fully paid sales only") << QDate(2026, 4, 1) << QDate(2026, 4, 30) << true;
    // A null QDate leaves that end of the range open. It reaches Python as an empty string, since
    // toString gives an empty text for an invalid date.
    QTest::newRow("all time") << QDate() << QDate() << false;
    QTest::newRow("from the last day of April on") << QDate(2026, 4, 30) << QDate() << false;
    QTest::newRow("up to the end of March") << QDate() << QDate(2026, 3, 31) << false;
    QTest::newRow("one day, paid only") << QDate(2026, 4, 30) << QDate(2026, 4, 30) << true;
}

// Lets Python count the ledger, turns the counted sums into the ten expected box texts, and
// compares them with what the window shows for the same days and the same paid-only choice.
void ProfitAnalysisTest::figuresAgreeWithAnIndependentCount()
{
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(bool, paidOnly);
    // Python reads the file and counts; it rounds as the windows do (halves away from zero).
    const QString count = LedgerFixture::pythonCount(
        m_shop->folder().file(QStringLiteral("DudizURE.mdb")), begin.toString(Qt::ISODate), end.toString(Qt::ISODate));
    QByteArray out;
    // The count arrives as name=value pairs separated by white space. Paid-only swaps the sales
    // and their cost; income, expenses, receipts and stock stay as they are. Profit is sales less
    // cost plus income less expenses, and it is rounded only when printed. The rate drops trailing
    // zeros: 50.00 normalizes to 5E+1, which the f format writes as 50. Sales of zero or less give
    // a plain 0 without a percent sign.
    QVERIFY(ShopFixture::python(QStringLiteral(R"PY(
import sys
from decimal import Decimal, ROUND_HALF_UP
f = dict(l.split('=') for l in sys.argv[1].split())
f = {k: Decimal(v) for k, v in f.items()}
paid = sys.argv[2] == '1'
S = f['paidSales'] if paid else f['sales']
C = f['paidCost'] if paid else f['cost']
I, P, R, K = f['income'], f['expenses'], f['received'], f['stock']
def money(x):
    return str(x.quantize(Decimal('0.01'), rounding=ROUND_HALF_UP))
profit = S - C + I - P
if S > 0:
    rate = (profit * 100 / S).quantize(Decimal('0.01'), rounding=ROUND_HALF_UP).normalize()
    rate = '{:f}'.format(rate) + '%'
else:
    rate = '0'
for name, value in [('edtSaleMoney', money(S)), ('edtBuyMoney', money(C)), ('edtGrossProfit', money(S - C)),
                    ('edtIncome', money(I)), ('edtPayout', money(P)), ('edtGainMoney', money(profit)),
                    ('edtGainRate', rate), ('edtInputMoney', money(R)), ('edtRemain', money(R + I - P)),
                    ('edtStockMoney', money(K))]:
    print(name + '=' + value)
)PY"),
        {count, paidOnly ? QStringLiteral("1") : QStringLiteral("0")}, &out));
    const QStringList expected = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Fails early with a clear number if the script printed too few or too many lines. The newline
    // at the end adds none, since empty parts are skipped.
    QCOMPARE(expected.size(), 10);

    QScopedPointer<TFGainStat> window(new TFGainStat);
    window->setFreeOnClose(false);
    DatePicking::setRange(window.data(), begin, end);
    // The dates are set before this click, because changing the box already runs the analysis;
    // btnStat is needed only in the other case.
    auto* paid = child<QCheckBox>(window.data(), "chkNotPay");
    if (paidOnly)
        paid->click(); // runs the analysis at once
    else
        child<QPushButton>(window.data(), "btnStat")->click();
    QCOMPARE(boxes(window.data()), expected);
}

void ProfitAnalysisTest::opensOnTodayAndTheDateButtons()
{
    QScopedPointer<TFGainStat> window(new TFGainStat);
    window->setFreeOnClose(false);
    // The note says what the balance and the stock value count.
    auto* note = child<QLabel>(window.data(), "lblNote");
    QVERIFY(note->text().contains(QStringLiteral("费用开支含标识为未支付的费用")));
    QVERIFY(note->text().contains(QStringLiteral("不含付给供应商的进货款")));
    QVERIFY(note->text().contains(QStringLiteral("库存金额 = 目前库存 × 最近进货价")));
    // Today is 30 April: s4 at 18:00 (paid-date '') and s5 at 23:59:59, whose goods item is gone.
    QCOMPARE(child<CheckedDateEdit>(window.data(), "DE_Begin")->date(), QDate(2026, 4, 30));
    QVERIFY(child<CheckedDateEdit>(window.data(), "DE_End")->isChecked());
    // The window shows figures without any click, so the analysis has run on opening.
    QCOMPARE(box(window.data(), "edtSaleMoney"), QStringLiteral("119.01"));
    const QString stock = box(window.data(), "edtStockMoney");
    QCOMPARE(stock, QStringLiteral("40.00")); // 10 × 3 + 5 × none + 2.5 × 4, whatever the days
    struct Case
    {
        const char* button;
        QDate begin;
        QDate end;
    };
    // 30 April 2026 is a Thursday. With weeks from Monday to Sunday, this week is 27 April to 3
    // May and last week 20 to 26 April. 今天 comes last and leads back to the opening day.
    for (const Case& c : {Case {"本年", {2026, 1, 1}, {2026, 12, 31}}, Case {"本周", {2026, 4, 27}, {2026, 5, 3}},
             Case {"上周", {2026, 4, 20}, {2026, 4, 26}}, Case {"本月", {2026, 4, 1}, {2026, 4, 30}},
             Case {"上月", {2026, 3, 1}, {2026, 3, 31}}, Case {"今天", {2026, 4, 30}, {2026, 4, 30}}}) {
        // The buttons' object names end in their Chinese captions, so the name is put together
        // from UTF-8.
        auto* b = window->findChild<QPushButton*>(QStringLiteral("btn") + QString::fromUtf8(c.button));
        QVERIFY(b);
        b->click();
        QCOMPARE(child<CheckedDateEdit>(window.data(), "DE_Begin")->date(), c.begin);
        QCOMPARE(child<CheckedDateEdit>(window.data(), "DE_End")->date(), c.end);
        // The stock value is the present one and must not move with the chosen days.
        QCOMPARE(box(window.data(), "edtStockMoney"), stock);
    }
    // Last month: one sale of 20 at 23:59:59 on its last day, its receipt that second, 500 expenses, 88 income.
    window->findChild<QPushButton*>(QStringLiteral("btn上月"))->click();
    QCOMPARE(box(window.data(), "edtSaleMoney"), QStringLiteral("20.00"));
    QCOMPARE(box(window.data(), "edtInputMoney"), QStringLiteral("20.00"));
    // Balance: 20 received plus 88 income less 500 expenses gives -392.
    QCOMPARE(box(window.data(), "edtRemain"), QStringLiteral("-392.00"));
}

// Works through one window step by step, and each step relies on the rows the earlier ones stored.
// The dates lie in 2027 to keep clear of the ledger's own entries.
void ProfitAnalysisTest::edgeCases()
{
    QScopedPointer<TFGainStat> window(new TFGainStat);
    window->setFreeOnClose(false);
    // No sales in the days: profit is income less expenses, the rate "0".
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney) "
                       "values ('2027-01-05 00:00:00', '利息', 30)")));
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney) "
                       "values ('2027-01-06 00:00:00', '房租', 100)")));
    DatePicking::setRange(window.data(), QDate(2027, 1, 1), QDate(2027, 1, 31));
    QVERIFY(window->statClick());
    QCOMPARE(box(window.data(), "edtSaleMoney"), QStringLiteral("0.00"));
    QCOMPARE(box(window.data(), "edtGrossProfit"), QStringLiteral("0.00"));
    // With no sales and no cost only 30 income less 100 expenses is left, which gives -70.
    QCOMPARE(box(window.data(), "edtGainMoney"), QStringLiteral("-70.00"));
    QCOMPARE(box(window.data(), "edtGainRate"), QStringLiteral("0"));
    // Sales that total less than nothing: still no division.
    ShopFixture::addSale(QStringLiteral("202701100001"), {{1, -2, -20, 4.0}});
    // addSale is given no date, so the sale is moved into the range under test afterwards. The
    // same is done for the February sale below.
    QVERIFY(Db::exec(db(),
        QStringLiteral("update S_SaleMaster set SaleDate = '2027-01-10 10:00:00' "
                       "where SaleNo = '202701100001'")));
    QVERIFY(window->statClick());
    QCOMPARE(box(window.data(), "edtSaleMoney"), QStringLiteral("-20.00"));
    QCOMPARE(box(window.data(), "edtGainRate"), QStringLiteral("0"));
    // The derived figures come from the unrounded sums: 10.006 − 5.003 shows as 5.00, not 10.01 − 5.00.
    ShopFixture::addSale(QStringLiteral("202702010001"), {{1, 1, 10.006, 5.003}});
    QVERIFY(Db::exec(db(),
        QStringLiteral("update S_SaleMaster set SaleDate = '2027-02-01 10:00:00' "
                       "where SaleNo = '202702010001'")));
    DatePicking::setRange(window.data(), QDate(2027, 2, 1), QDate(2027, 2, 1));
    QVERIFY(window->statClick());
    QCOMPARE(box(window.data(), "edtSaleMoney"), QStringLiteral("10.01"));
    QCOMPARE(box(window.data(), "edtBuyMoney"), QStringLiteral("5.00"));
    QCOMPARE(box(window.data(), "edtGrossProfit"), QStringLiteral("5.00"));
    QCOMPARE(box(window.data(), "edtGainRate"), QStringLiteral("50%"));
    // A database that fails says so, and the boxes keep what they showed.
    QVERIFY(Db::exec(db(), QStringLiteral("alter table S_IncomeList rename to S_IncomeList_gone")));
    m_shop->messages().expectPrefix(MsgIcon::Error, QString());
    DatePicking::setRange(window.data(), QDate(2027, 1, 1), QDate(2027, 1, 31));
    QVERIFY(!window->statClick());
    QCOMPARE(box(window.data(), "edtSaleMoney"), QStringLiteral("10.01"));
    // The exact wording comes from the database, so only the name of the table is looked for in
    // it.
    QVERIFY(m_shop->messages().shown().last().text.contains(QStringLiteral("S_IncomeList")));
}

// Runs each ledger command of the main window and checks that a window of the expected class opens
// with a caption.
void ProfitAnalysisTest::mainWindowOpensTheLedgerWindows()
{
    // The commands are registered before the main window is created and cleared again by cleanup.
    ShopCommands::install();
    FMainFrm = new TFMainFrm;
    const QList<QPair<MainCommand, const char*>> commands {{MainCommand::ExpenseItems, "TFManPayoutName"},
        {MainCommand::Expenses, "TFManPayoutList"}, {MainCommand::OtherIncome, "TFManIncomeList"},
        {MainCommand::ProfitAnalysis, "TFGainStat"}, {MainCommand::SaleLineSearch, "TFSearchGoodsSale"}};
    for (const auto& [command, className] : commands) {
        QVERIFY(FMainFrm->hasCommand(command));
        // Declared inside the loop, so a caption from the previous command cannot hide that this
        // one opened nothing.
        QString shown;
        // Set up before runCommand, which does not return until the modal window is closed; the
        // handler reads the caption and closes it.
        ModalDriver::whenModal(className, [&](QWidget* w) {
            shown = w->windowTitle();
            w->close();
        });
        FMainFrm->runCommand(command);
        QVERIFY2(!shown.isEmpty(), className);
    }
    delete FMainFrm.data();
}

ORVANE_TEST_CLASS(ProfitAnalysisTest)

#include "tst_profitanalysis.moc"
