/*
 * Drives the purchase side of the shop against a real database made fresh for each test:
 * numbering, cost rules, the save, and the doors that later change lines, payments and master
 * data. A test builds a draft with lineOf() and draftFor(), sends it through BuySave or BuyDoors,
 * then reads the tables back with plain SQL instead of trusting the returned result alone. Failure
 * tests compare a text snapshot of the written tables, and ledger() checks that purchases, sales
 * and stock still agree. The last test repeats this over random operations and holds the database
 * against LedgerModel, a separate in-memory account.
 */
#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/logic/BuyCost.h"
#include "shop/logic/BuyDoors.h"
#include "shop/logic/BuyNumbers.h"
#include "shop/logic/BuySave.h"
#include "shop/logic/SaleLines.h"
#include "shop/logic/SaleSave.h"
#include "tests/shop/LedgerCheck.h"
#include "tests/shop/SaleKillDriver.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/TestMain.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <map>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

// A fixed clock keeps results repeatable: purchase numbers of this day begin with 20260314, and
// dates written from it can be compared as exact text.
const QDateTime kNow(QDate(2026, 3, 14), QTime(15, 9, 26));

QVariant cell(const QString& sql, const QVariantList& values = {})
{
    return ShopFixture::value(sql, values);
}

double number(const QString& sql, const QVariantList& values = {})
{
    return cell(sql, values).toDouble();
}

// The line's money is rounded from price × quantity at this point, so totals are sums of rounded
// lines: 1.235 at 0.1234 is 0.1523990 and counts as 0.15. A null cost means that none was typed.
BuyLine lineOf(int goodsLibId, double quantity, double price, QVariant cost = {})
{
    BuyLine l;
    l.goodsLibId = goodsLibId;
    l.quantity = quantity;
    l.price = price;
    l.money = SSWR(price * quantity);
    l.cost = cost;
    return l;
}

// Without a number the draft asks for the next provisional one at the moment of the call, so
// drafts built after a save see that save. The purchase is dated ten minutes before kNow and paid
// five minutes before it, which lets a test tell a stored paid date from the time of saving. An
// unpaid draft leaves paidDate invalid.
BuyDraft draftFor(int providerId, const QList<BuyLine>& lines, bool paid = true, const QString& buyNo = {})
{
    BuyDraft d;
    d.buyNo = buyNo.isEmpty() ? BuyNumbers::provisional(db(), kNow.date()) : buyNo;
    d.buyDate = kNow.addSecs(-600);
    d.providerId = providerId;
    d.operatorName = QStringLiteral("Admin");
    if (paid)
        d.paidDate = kNow.addSecs(-300);
    d.lines = lines;
    return d;
}

// Every row of the tables a purchase writes, as text: equal before and after a failed write.
QString snapshot()
{
    return ShopFixture::tableText({"S_BuyMaster", "S_BuySlave", "S_BUYPAYLIST", "S_GoodsLib", "S_BUYNUMBERLOG"});
}

double stockOf(int goods)
{
    return number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {goods});
}

// Returned as a variant and not as a double, because an item may have no cost at all.
QVariant costOf(int goods)
{
    return cell("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {goods});
}

// `start` maps each goods id to its stock before the first purchase or sale of the test, not to
// its stock now. The goods check needs it as the base to which the booked movements are added, so
// a wrong opening figure shows up as a broken rule.
QStringList ledger(const QMap<int, double>& start)
{
    return LedgerCheck::purchases(db()) + LedgerCheck::sales(db()) + LedgerCheck::goods(db(), start);
}

} // namespace

/// Fails with the broken rules named when a ledger invariant does not hold.
#define VERIFY_LEDGER(...)                                                                                             \
    do {                                                                                                               \
        const QStringList broken = ledger(__VA_ARGS__);                                                                \
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QStringLiteral("; "))));                                     \
    } while (false)

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// of the same name, and init() and cleanup() run around each row. No test can therefore rely on
// goods, numbers or payments left by another.
class BuyLogicTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void numbersOfADay_data();
    void numbersOfADay();
    void aNumberTakenMeanwhileIsReplacedAtTheSave();
    void theRuleInForceComesFromItsFile();
    void costRules_data();
    void costRules();
    void saveWritesEveryPartOnce();
    void unpaidAndZeroTotals();
    void quantitiesAndPricesAreStoredAsEntered();
    void aFailingStepLeavesNothing_data();
    void aFailingStepLeavesNothing();
    void aGoneGoodsItemOrProviderStopsTheSave();
    void lineDoorsKeepTotalsAndPaidState();
    void changingAnOldLineLeavesTheLaterPrices();
    void deletingAPurchaseGivesBackStockAndCost();
    void aCostSetByHandStays();
    void theLastPriceFollowsDeletesInAnyOrder_data();
    void theLastPriceFollowsDeletesInAnyOrder();
    void payments();
    void markPaidBooksWhatIsOpen();
    void masterChangesKeepTheRows();
    void killedSavesLeaveWholePurchases();
    void randomWalkKeepsEveryInvariant_data();
    void randomWalkKeepsEveryInvariant();

private:
    // Owns the database of the running test. It is filled in init() and dropped in cleanup(), and
    // the static ShopFixture helpers are used between those two points.
    std::unique_ptr<ShopFixture> m_fx;
    // Ids of the goods type and the provider that init() creates anew; tests pass them on when
    // they add goods or build drafts.
    int m_type = 0;
    int m_provider = 0;
};

void BuyLogicTest::init()
{
    // The fixture has to exist before addType() and addProvider(), which write their rows into its
    // database.
    m_fx = std::make_unique<ShopFixture>();
    m_type = ShopFixture::addType(QStringLiteral("饮料"));
    m_provider = ShopFixture::addProvider(QStringLiteral("宏达商贸"));
}

void BuyLogicTest::cleanup()
{
    // The messages belong to the fixture, so they are checked before reset() destroys it.
    VERIFY_MESSAGES(m_fx->messages());
    m_fx.reset();
}

void BuyLogicTest::numbersOfADay_data()
{
    // `onFile` holds numbers already in S_BuyMaster, `logged` the last serial noted for the day in
    // S_BUYNUMBERLOG (0 writes no log row), and `next` the number that must be offered.
    QTest::addColumn<QStringList>("onFile");
    QTest::addColumn<int>("logged");
    QTest::addColumn<QString>("next");
    // Serials count per day: 0007 belongs to the 13th, so the 14th still starts at 0001.
    QTest::newRow("first of the day") << QStringList {"202603130007"} << 0 << "202603140001";
    // The next serial is the highest plus one, 7 + 1 = 8; the free places 1 and 3 to 6 are not
    // filled.
    QTest::newRow("gaps below the highest") << QStringList {"202603140002", "202603140007"} << 0 << "202603140008";
    // ABCD is not numeric and 2026031400099 has one digit too many. Both sort close to the day's
    // numbers, yet neither may raise the serial, so 0003 leads to 0004.
    QTest::newRow("letters in a serial are no serial")
        << QStringList {"202603140003", "20260314ABCD", "2026031400099"} << 0 << "202603140004";
    // The file alone would give 0003, but the log remembers serial 5, so the higher of the two
    // wins and 0006 follows.
    QTest::newRow("a deleted purchase's number is not given again")
        << QStringList {"202603140002"} << 5 << "202603140006";
}

void BuyLogicTest::numbersOfADay()
{
    QFETCH(QStringList, onFile);
    QFETCH(int, logged);
    QFETCH(QString, next);
    // Rows are inserted directly, bypassing BuySave, so the test can plant numbers that a save
    // would not produce and leaves the log untouched.
    for (const QString& no : onFile)
        QVERIFY(Db::exec(db(), "insert into S_BuyMaster (BuyNo, BuyMoney) values (?, 0)", {no}));
    if (logged > 0)
        QVERIFY(Db::exec(db(), "insert into S_BUYNUMBERLOG values ('20260314', ?)", {logged}));
    QCOMPARE(BuyNumbers::provisional(db(), kNow.date()), next);
    // The number lookup is a range of the number index, not a scan.
    QSqlQuery plan = Db::query(db(), "explain query plan " + BuyNumbers::highestOnFileStatement(),
        {QStringLiteral("202603140000"), QStringLiteral("202603140009")});
    QString details;
    // Column 3 of SQLite's query plan is the readable detail text. The parts are joined because a
    // plan may have several rows, and the check below looks for the index and for a full scan
    // anywhere among them.
    while (plan.next())
        details += plan.value(3).toString() + ';';
    QVERIFY2(details.contains("USING") && details.contains("INDEX") && !details.contains("SCAN S_BuyMaster"),
        qPrintable(details));
}

void BuyLogicTest::aNumberTakenMeanwhileIsReplacedAtTheSave()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type);
    // A provisional number is only looked up, not reserved, so two windows can show the same one.
    // The save has to settle which of them keeps it.
    const QString shown = BuyNumbers::provisional(db(), kNow.date());
    QCOMPARE(shown, QStringLiteral("202603140001"));
    // Another window saves first with the same number.
    const auto first = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 1, 2)}, true, shown), kNow);
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(first.buyNo, shown);
    // The draft still carries 0001, which is now on file. The save does not fail on the duplicate
    // but takes the next serial and reports it in buyNo, so callers must show the returned number
    // and not the one they sent.
    const auto second = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 1, 2)}, true, shown), kNow);
    QVERIFY2(second.ok, qPrintable(second.error));
    QCOMPARE(second.buyNo, QStringLiteral("202603140002"));
    // A purchase started yesterday keeps the date it was started with.
    const auto late = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 1, 2)}, true, "202603130001"), kNow);
    QCOMPARE(late.buyNo, QStringLiteral("202603130001"));
    // The last number of a day is refused, never given twice.
    QVERIFY(Db::exec(db(), "insert into S_BUYNUMBERLOG values ('20260315', 9999)"));
    // The day comes from the draft's number, not from kNow: the 15th has reached 9999, and a
    // serial of 10000 would not fit four digits. The 14th, the day of kNow, still has numbers
    // left.
    const auto full = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 1, 2)}, true, "202603150001"), kNow);
    QVERIFY(!full.ok);
    QCOMPARE(full.error, BuyNumbers::exhaustedMessage());
    // The three are first, second and late; the refused save left no master row behind.
    QCOMPARE(ShopFixture::count("select count(*) from S_BuyMaster"), 3);
    VERIFY_LEDGER({{cola, 0.0}});
}

void BuyLogicTest::theRuleInForceComesFromItsFile()
{
    const QString app = m_fx->folder().path();
    // No file has been written yet in the fresh folder, so this is the default. The enum values
    // are cast because readRule() returns a plain int and QCOMPARE wants both sides of one type.
    QCOMPARE(BuyCost::readRule(app), int(BuyCost::WeightedAverage));
    QVERIFY(BuyCost::writeRule(app, BuyCost::LastCost));
    QCOMPARE(BuyCost::readRule(app), int(BuyCost::LastCost));
    QFile file(app + BuyCost::kFileName);
    // Truncate drops what writeRule() left, so the 7 below is the sole setting. It is not one of
    // the rules, and reading it must fall back to the weighted average, not hand an unknown rule
    // to the cost calculation.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[COST]\nDefaultStyle=7\n");
    file.close();
    QCOMPARE(BuyCost::readRule(app), int(BuyCost::WeightedAverage));
}

void BuyLogicTest::costRules_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<double>("stock");
    QTest::addColumn<QVariant>("costBefore");
    QTest::addColumn<QList<double>>("lines"); // price, quantity, typed cost (-1: none), ...
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QVariant>("expected");
    // A null variant serves two columns: as costBefore it is an item without a cost, as expected
    // it means that the rule gives no cost.
    const QVariant none;
    // (10 × 4 + 30 × 6) ÷ 40 = 220 ÷ 40 = 5.5.
    QTest::newRow("weighted: 10 at 4 and 30 at 6")
        << 1 << 10.0 << QVariant(4.0) << QList<double> {6, 30, -1} << 2 << QVariant(5.5);
    // Both lines are weighed together against the old stock: (10 × 4 + 6 + 6) ÷ 12 = 4.333,
    // rounded to 4.33. Counting the stock of 10 once per line would pull the result towards 4.
    QTest::newRow("weighted: one item on two lines counts once")
        << 1 << 10.0 << QVariant(4.0) << QList<double> {6, 1, -1, 6, 1, -1} << 2 << QVariant(4.33);
    // A stock of -3 has no weight. Used in the formula it would give (-12 + 30) ÷ 2 = 9, more than
    // was ever paid for the item.
    QTest::newRow("weighted: no stock before takes the price")
        << 1 << -3.0 << QVariant(4.0) << QList<double> {6, 5, -1} << 2 << QVariant(6.0);
    // Taking the missing cost as 0 would halve the result to 2.5; the ten pieces are left out of
    // the weighing instead.
    QTest::newRow("weighted: stock without a cost counts for nothing")
        << 1 << 10.0 << none << QList<double> {5, 10, -1} << 2 << QVariant(5.0);
    // The quantity of the lines is negative in sum, and a return says nothing new about what the
    // remaining piece cost.
    QTest::newRow("weighted: goods taken back keep the cost")
        << 1 << 10.0 << QVariant(4.0) << QList<double> {6, -9, -1} << 2 << QVariant(4.0);
    // (3 × 0.1234 + 7 × 0.1111) ÷ 10 = 0.11479, which is 0.1148 at four decimals. With two
    // decimals it would shrink to 0.11.
    QTest::newRow("weighted: four decimals of the item")
        << 1 << 3.0 << QVariant(0.1234) << QList<double> {0.1111, 7, -1} << 4 << QVariant(0.1148);
    // (6 × 1 + 9 × 2) ÷ 3 = 8. The old stock and its cost of 4 play no part under this rule.
    QTest::newRow("purchase price: the lines' average")
        << 2 << 10.0 << QVariant(4.0) << QList<double> {6, 1, -1, 9, 2, -1} << 2 << QVariant(8.0);
    // The three free pieces average to 0, and the rule reports no cost rather than a cost of 0.
    QTest::newRow("purchase price: free goods give none")
        << 2 << 10.0 << QVariant(4.0) << QList<double> {0, 3, -1} << 2 << none;
    // The price of 6 is ignored and the cost before the purchase is handed back; the next row
    // shows that a missing cost stays missing.
    QTest::newRow("last cost") << 3 << 10.0 << QVariant(4.0) << QList<double> {6, 30, -1} << 2 << QVariant(4.0);
    QTest::newRow("last cost of an item without one") << 3 << 10.0 << none << QList<double> {6, 30, -1} << 2 << none;
    // (5.5 × 1 + 7.5 × 3) ÷ 4 = 28 ÷ 4 = 7. The price of 6 does not enter.
    QTest::newRow("typed: the costs weighted by quantity")
        << 4 << 10.0 << QVariant(4.0) << QList<double> {6, 1, 5.5, 6, 3, 7.5} << 2 << QVariant(7.0);
    QTest::newRow("typed: none typed") << 4 << 10.0 << QVariant(4.0) << QList<double> {6, 1, -1} << 2 << none;
}

void BuyLogicTest::costRules()
{
    QFETCH(int, rule);
    QFETCH(double, stock);
    QFETCH(QVariant, costBefore);
    QFETCH(QList<double>, lines);
    QFETCH(int, decimals);
    QFETCH(QVariant, expected);
    QList<BuyCost::Line> in;
    // The flat list is read in threes; `i + 2 < size` keeps an incomplete triple from being read
    // past the end. A negative third value becomes a null cost, so a typed cost of 0 would still
    // count as typed.
    for (int i = 0; i + 2 < lines.size(); i += 3)
        in << BuyCost::Line {lines[i], lines[i + 1], lines[i + 2] < 0 ? QVariant() : QVariant(lines[i + 2])};
    const std::optional<double> cost = BuyCost::cost(rule, stock, costBefore, in, decimals);
    // Presence is compared first. A mismatch ends the test here, so a cost that is unexpectedly
    // given is not compared with the 0 that a null expectation converts to.
    QCOMPARE(cost.has_value(), !expected.isNull());
    if (cost)
        QCOMPARE(*cost, expected.toDouble());
}

void BuyLogicTest::saveWritesEveryPartOnce()
{
    const int cola = ShopFixture::addGoods(
        QStringLiteral("可乐"), m_type, {{"GoodsStock", 10.0}, {"BuyNowPrice", 4.0}, {"LastPrice", 4.2}});
    const int tea = ShopFixture::addGoods(QStringLiteral("绿茶"), m_type, {{"GoodsStock", 0.0}});
    // A scanner's second scan of the cola appends a line: the cost counts both.
    BuyDraft d = draftFor(m_provider, {lineOf(cola, 1, 6), lineOf(tea, 12, 1.5), lineOf(cola, 1, 6.2)});
    d.subject = QStringLiteral("补货");
    // Quotes and a percent sign would break or alter a statement put together as text; read back
    // unchanged further down, they show that the remark travels as a bound value.
    d.remark = QStringLiteral("含'引号' 100%");
    const auto saved = BuySave::save(db(), d, kNow);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QCOMPARE(saved.buyNo, QStringLiteral("202603140001"));
    // 6 + 12 × 1.5 + 6.2 = 30.2.
    QCOMPARE(saved.buyMoney, 30.2);
    QCOMPARE(stockOf(cola), 12.0);
    QCOMPARE(stockOf(tea), 12.0);
    // (10 × 4 + 6 + 6.2) ÷ 12 = 4.35
    QCOMPARE(costOf(cola).toDouble(), 4.35);
    // The tea had a stock of 0, so its cost is simply the price paid.
    QCOMPARE(costOf(tea).toDouble(), 1.5);
    // The cola stands on two lines with different prices, and the later line decides.
    QCOMPARE(number("select LastPrice from S_GoodsLib where GoodsLibId = ?", {cola}), 6.2);
    // The payment of a purchase paid at once: the whole total, on the paid date, by the operator.
    QSqlQuery pay = Db::query(
        db(), "select BUYPAYMONEY, BUYPAYDATE, BUYPAYDEF1 from S_BUYPAYLIST where BUYNO = ?", {saved.buyNo});
    QVERIFY(pay.next());
    QCOMPARE(pay.value(0).toDouble(), 30.2);
    QCOMPARE(pay.value(1).toString(), DbDates::text(d.paidDate));
    QCOMPARE(pay.value(2).toString(), QStringLiteral("Admin"));
    // A second row would mean that the payment was booked twice.
    QVERIFY(!pay.next());
    QSqlQuery master = Db::query(db(),
        "select BuyMoney, PAYMONEY, NOTPAY, StrDef2, StrDef3, BuyRemark, GProviderID from S_BuyMaster where BuyNo = ?",
        {saved.buyNo});
    QVERIFY(master.next());
    QCOMPARE(master.value(0).toDouble(), 30.2);
    QCOMPARE(master.value(1).toDouble(), 30.2);
    // QCOMPARE compares doubles by relative difference, so against 0.0 the open amount has to be
    // exactly zero; a float remainder from total minus paid would fail.
    QCOMPARE(master.value(2).toDouble(), 0.0);
    QCOMPARE(master.value(3).toString(), DbDates::text(d.paidDate));
    QCOMPARE(master.value(4).toString(), QStringLiteral("Admin"));
    QCOMPARE(master.value(5).toString(), d.remark);
    QCOMPARE(master.value(6).toInt(), m_provider);
    // Both selects are closed before the ledger check runs its own queries on the same connection.
    master.finish();
    pay.finish();
    // Lines of the same item share one cost calculation but are not merged: the two cola lines
    // stay two rows.
    QCOMPARE(ShopFixture::count("select count(*) from S_BuySlave where BuyNo = ?", {saved.buyNo}), 3);
    VERIFY_LEDGER({{cola, 10.0}, {tea, 0.0}});
}

void BuyLogicTest::unpaidAndZeroTotals()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"BuyNowPrice", 1.0}});
    const auto unpaid = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 4, 2.5)}, false), kNow);
    QVERIFY2(unpaid.ok, qPrintable(unpaid.error));
    QCOMPARE(number("select PAYMONEY from S_BuyMaster where BuyNo = ?", {unpaid.buyNo}), 0.0);
    QCOMPARE(number("select NOTPAY from S_BuyMaster where BuyNo = ?", {unpaid.buyNo}), 10.0);
    // coalesce() treats a null paid date and an empty one alike, since either means unpaid.
    QCOMPARE(cell("select coalesce(StrDef2, '') from S_BuyMaster where BuyNo = ?", {unpaid.buyNo}).toString(), "");
    QCOMPARE(ShopFixture::count("select count(*) from S_BUYPAYLIST"), 0);
    // Free goods: a total of 0 has no payment (payments are above 0); saved paid it keeps its paid date, saved unpaid
    // it has none.
    const auto freePaid = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 3, 0)}, true), kNow);
    QVERIFY2(freePaid.ok, qPrintable(freePaid.error));
    QCOMPARE(ShopFixture::count("select count(*) from S_BUYPAYLIST"), 0);
    QVERIFY(!cell("select StrDef2 from S_BuyMaster where BuyNo = ?", {freePaid.buyNo}).toString().isEmpty());
    const auto freeOpen = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 3, 0)}, false), kNow);
    QVERIFY(
        cell("select coalesce(StrDef2, '') from S_BuyMaster where BuyNo = ?", {freeOpen.buyNo}).toString().isEmpty());
    VERIFY_LEDGER({{cola, 0.0}});
}

void BuyLogicTest::quantitiesAndPricesAreStoredAsEntered()
{
    // The opening stock of 2 has no cost and so no weight, which makes the new cost the price
    // itself. The stored 0.1234 also shows the cost kept at four decimals for this item; at two it
    // would be 0.12.
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"GoodsStock", 2.0}, {"IntDef1", 4}});
    // The window rounds at entry (three quantity decimals, four price decimals); the save keeps those values.
    const auto saved = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 1.235, 0.1234)}), kNow);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QCOMPARE(number("select BuySlaveAmount from S_BuySlave"), 1.235);
    QCOMPARE(number("select LastPrice from S_GoodsLib where GoodsLibId = ?", {cola}), 0.1234);
    QCOMPARE(costOf(cola).toDouble(), 0.1234);
    QCOMPARE(stockOf(cola), 3.235);
    const auto deleted = BuyDoors::deletePurchase(db(), saved.buyNo, kNow);
    QVERIFY2(deleted.ok, qPrintable(deleted.error));
    // 2 + 1.235 - 1.235: the delete takes off the same unrounded quantity that the save put on.
    QCOMPARE(stockOf(cola), 2.0);
}

void BuyLogicTest::aFailingStepLeavesNothing_data()
{
    // Each value is the head of a trigger named fail_step that raises an error at one write of the
    // save. The rows cover the writes to the number log, lines, goods, master and payments, so a
    // new write added to the save deserves a row here.
    QTest::addColumn<QString>("trigger");
    QTest::newRow("number log") << "before insert on S_BUYNUMBERLOG";
    QTest::newRow("lines") << "before insert on S_BuySlave";
    // The condition counts rows before the insert: it is false at 0 and 1 and true at 2, so two
    // lines are already written when the third fails.
    QTest::newRow("third line") << "before insert on S_BuySlave when (select count(*) from S_BuySlave) > 1";
    // Only the tea's update fails, at a point where the cola's stock may already have been changed
    // and has to be put back.
    QTest::newRow("stock of the second goods") << "before update on S_GoodsLib when new.GoodsName = '绿茶'";
    QTest::newRow("master") << "before insert on S_BuyMaster";
    QTest::newRow("master totals") << "before update on S_BuyMaster";
    QTest::newRow("payment") << "before insert on S_BUYPAYLIST";
}

void BuyLogicTest::aFailingStepLeavesNothing()
{
    QFETCH(QString, trigger);
    const int cola
        = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"GoodsStock", 10.0}, {"BuyNowPrice", 4.0}});
    const int tea = ShopFixture::addGoods(QStringLiteral("绿茶"), m_type, {{"GoodsStock", 10.0}});
    const BuyDraft d = draftFor(m_provider, {lineOf(cola, 2, 3), lineOf(tea, 1, 5), lineOf(cola, 1, 6)});
    // In SQLite raise(abort) undoes just the statement that failed and leaves the transaction
    // open. Earlier writes vanish only if the save itself rolls back, which is what the snapshot
    // comparison proves.
    QVERIFY(Db::exec(
        db(), QStringLiteral("create trigger fail_step %1 begin select raise(abort, '磁盘故障'); end").arg(trigger)));
    const QString before = snapshot();
    const auto failed = BuySave::save(db(), d, kNow);
    QVERIFY(!failed.ok);
    // The database's own message must reach the caller, so that the user learns the cause and not
    // merely that the save failed.
    QVERIFY2(failed.error.contains(QStringLiteral("磁盘故障")), qPrintable(failed.error));
    QCOMPARE(snapshot(), before);
    // The retry after the fault is mended writes everything once.
    QVERIFY(Db::exec(db(), QStringLiteral("drop trigger fail_step")));
    const auto retried = BuySave::save(db(), d, kNow);
    QVERIFY2(retried.ok, qPrintable(retried.error));
    // The first serial is still free because the number log was rolled back along with the rest; a
    // failed save uses up no number.
    QCOMPARE(retried.buyNo, QStringLiteral("202603140001"));
    QCOMPARE(ShopFixture::count("select count(*) from S_BuySlave"), 3);
    QCOMPARE(ShopFixture::count("select count(*) from S_BUYPAYLIST"), 1);
    QCOMPARE(stockOf(cola), 13.0);
    QCOMPARE(costOf(cola).toDouble(), 4.0); // (40 + 6 + 6) ÷ 13
    VERIFY_LEDGER({{cola, 10.0}, {tea, 10.0}});
}

void BuyLogicTest::aGoneGoodsItemOrProviderStopsTheSave()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"GoodsStock", 10.0}});
    // The item is created and then deleted, so its id was once valid, as when another window
    // removes it while the draft is open. The valid cola line ahead of it shows that one bad line
    // stops the whole purchase.
    const int gone = ShopFixture::addGoods(QStringLiteral("旧货"), m_type, {{"GoodsStock", 10.0}});
    QVERIFY(Db::exec(db(), "delete from S_GoodsLib where GoodsLibId = ?", {gone}));
    const QString before = snapshot();
    const auto noGoods = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 2, 3), lineOf(gone, 1, 5)}), kNow);
    QVERIFY(!noGoods.ok);
    QCOMPARE(noGoods.error, QStringLiteral("入库商品已经不存在，请重新选择。"));
    QCOMPARE(snapshot(), before);
    // The lines are fine this time and just the provider id points to nothing, so the provider is
    // checked in its own right.
    const auto noProvider = BuySave::save(db(), draftFor(m_provider + 99, {lineOf(cola, 2, 3)}), kNow);
    QVERIFY(!noProvider.ok);
    QCOMPARE(noProvider.error, QStringLiteral("该供应商已经不存在。"));
    QCOMPARE(snapshot(), before);
}

void BuyLogicTest::lineDoorsKeepTotalsAndPaidState()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"GoodsStock", 0.0}, {"BuyNowPrice", 2.0}});
    const int tea = ShopFixture::addGoods(QStringLiteral("绿茶"), m_type, {{"GoodsStock", 0.0}, {"BuyNowPrice", 2.0}});
    const auto saved = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 40, 2.5)}), kNow);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    const QString paidDate = cell("select StrDef2 from S_BuyMaster where BuyNo = ?", {saved.buyNo}).toString();
    QVERIFY(!paidDate.isEmpty());
    // A line of 4 at 2.50 added to the fully paid purchase of 100.00.
    BuyDoors::Line added;
    added.buyNo = saved.buyNo;
    added.goodsLibId = tea;
    added.quantity = 4;
    added.price = 2.5;
    added.size = QStringLiteral("500ml");
    int id = 0;
    const auto r = BuyDoors::saveLine(db(), added, kNow, &id);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(id > 0);
    QCOMPARE(stockOf(tea), 4.0);
    QCOMPARE(number("select BuyMoney from S_BuyMaster where BuyNo = ?", {saved.buyNo}), 110.0);
    // 110.00 total less the 100.00 already paid. With something open again, the paid date has to
    // go, as the next check shows.
    QCOMPARE(number("select NOTPAY from S_BuyMaster where BuyNo = ?", {saved.buyNo}), 10.0);
    QVERIFY(cell("select coalesce(StrDef2, '') from S_BuyMaster where BuyNo = ?", {saved.buyNo}).toString().isEmpty());
    QCOMPARE(cell("select StrDef1 from S_BuySlave where BuySlaveID = ?", {id}).toString(), QStringLiteral("500ml"));
    // Deleting the only unpaid line: nothing open, paid on the date of the last payment.
    const auto shortfall = BuyDoors::shortfalls(db(), saved.buyNo, id);
    QVERIFY(shortfall.isEmpty());
    const auto d = BuyDoors::deleteLine(db(), id, kNow);
    QVERIFY2(d.ok, qPrintable(d.error));
    QCOMPARE(stockOf(tea), 0.0);
    QCOMPARE(number("select NOTPAY from S_BuyMaster where BuyNo = ?", {saved.buyNo}), 0.0);
    QCOMPARE(cell("select StrDef2 from S_BuyMaster where BuyNo = ?", {saved.buyNo}).toString(), paidDate);
    // The tea's cost and last price are what they were before the deleted line.
    QCOMPARE(costOf(tea).toDouble(), 2.0);
    // A changed quantity moves the stock by the difference: 40 → 37.
    const int colaLine = cell("select BuySlaveID from S_BuySlave where BuyNo = ?", {saved.buyNo}).toInt();
    BuyDoors::Line changed;
    changed.buySlaveId = colaLine;
    changed.quantity = 37;
    changed.price = 2.5;
    QVERIFY(BuyDoors::saveLine(db(), changed, kNow).ok);
    QCOMPARE(stockOf(cola), 37.0);
    QCOMPARE(number("select BuyMoney from S_BuyMaster where BuyNo = ?", {saved.buyNo}), 92.5);
    // 92.50 less 100.00 paid gives a credit of 7.50. The payment row is not cut down to fit the
    // smaller total.
    QCOMPARE(number("select NOTPAY from S_BuyMaster where BuyNo = ?", {saved.buyNo}), -7.5);
    VERIFY_LEDGER({{cola, 0.0}, {tea, 0.0}});
    // A failing line write leaves the purchase, the stock and the costs as they were.
    QVERIFY(
        Db::exec(db(), "create trigger fail_step before update on S_BuyMaster begin select raise(abort, 'x'); end"));
    const QString before = snapshot();
    changed.quantity = 1;
    QVERIFY(!BuyDoors::saveLine(db(), changed, kNow).ok);
    QVERIFY(!BuyDoors::deleteLine(db(), colaLine, kNow).ok);
    QCOMPARE(snapshot(), before);
}

void BuyLogicTest::changingAnOldLineLeavesTheLaterPrices()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"GoodsStock", 0.0}});
    const auto first = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 10, 4)}), kNow);
    const auto second = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 10, 6)}), kNow);
    QVERIFY(first.ok && second.ok);
    // (10 × 4 + 10 × 6) ÷ 20 = 5.
    QCOMPARE(costOf(cola).toDouble(), 5.0);
    QCOMPARE(number("select LastPrice from S_GoodsLib where GoodsLibId = ?", {cola}), 6.0);
    // The first purchase was 10 at 2.00, not 4.00: the cost follows both purchases, the last price stays the later's.
    BuyDoors::Line changed;
    changed.buySlaveId = cell("select BuySlaveID from S_BuySlave where BuyNo = ?", {first.buyNo}).toInt();
    changed.quantity = 10;
    changed.price = 2;
    const auto r = BuyDoors::saveLine(db(), changed, kNow);
    QVERIFY2(r.ok, qPrintable(r.error));
    // costsKept names goods whose cost could not be worked out again. Empty means the cost really
    // was recalculated through the later purchase.
    QVERIFY(r.costsKept.isEmpty());
    // (10 × 2 + 10 × 6) ÷ 20 = 4: the changed step is reckoned first and the second purchase is
    // then weighed on top of its result.
    QCOMPARE(costOf(cola).toDouble(), 4.0);
    QCOMPARE(number("select LastPrice from S_GoodsLib where GoodsLibId = ?", {cola}), 6.0);
    // A cost typed in the line editor is the step's cost, and the later step follows it.
    changed.cost = 3.0;
    QVERIFY(BuyDoors::saveLine(db(), changed, kNow).ok);
    QCOMPARE(costOf(cola).toDouble(), 4.5); // (10 × 3 + 10 × 6) ÷ 20
}

void BuyLogicTest::deletingAPurchaseGivesBackStockAndCost()
{
    const int cola = ShopFixture::addGoods(
        QStringLiteral("可乐"), m_type, {{"GoodsStock", 10.0}, {"BuyNowPrice", 6.0}, {"LastPrice", 6.1}});
    const int tea = ShopFixture::addGoods(QStringLiteral("绿茶"), m_type, {{"GoodsStock", 5.0}, {"BuyNowPrice", 1.0}});
    const int cup = ShopFixture::addGoods(QStringLiteral("纸杯"), m_type, {{"GoodsStock", 0.0}, {"BuyNowPrice", 0.2}});
    // 600 typed for 6.00: the cost jumps.
    const auto wrong = BuySave::save(
        db(), draftFor(m_provider, {lineOf(cola, 10, 600), lineOf(tea, 5, 1), lineOf(cup, 3, 0.2)}), kNow);
    QVERIFY2(wrong.ok, qPrintable(wrong.error));
    // (10 × 6 + 10 × 600) ÷ 20 = 303.
    QCOMPARE(costOf(cola).toDouble(), 303.0);
    const auto shortfalls = BuyDoors::shortfalls(db(), wrong.buyNo);
    // Right after the save, giving everything back leaves 10 colas, 5 teas and 0 cups, so nothing
    // would fall below zero.
    QVERIFY(shortfalls.isEmpty());
    // A later purchase of the tea, and a sale of most cups.
    const auto later = BuySave::save(db(), draftFor(m_provider, {lineOf(tea, 10, 1.3)}), kNow);
    QVERIFY(later.ok);
    QCOMPARE(costOf(tea).toDouble(), 1.15); // (10 × 1 + 10 × 1.3) ÷ 20: 5 before, 5 of the first purchase
    SaleDraft sale;
    sale.customId = -1;
    SaleLine sold;
    sold.goodsLibId = cup;
    sold.quantity = 2;
    sold.price = 1;
    sold.money = 2;
    sale.lines << sold;
    Db::exec(db(), "insert into S_CustomInfo (CustomName) values ('散客')");
    // The customer has just been inserted, so the highest id is this one; it replaces the
    // placeholder of -1 before the sale is saved.
    sale.customId = cell("select max(CustomId) from S_CustomInfo").toInt();
    QVERIFY(SaleSave::save(db(), sale, kNow).ok);
    // Taking the cups back leaves -2: the list asks first.
    const auto below = BuyDoors::shortfalls(db(), wrong.buyNo);
    QCOMPARE(below.size(), 1);
    QCOMPARE(below.first().goodsName, QStringLiteral("纸杯"));
    QCOMPARE(below.first().stockAfter, -2.0);
    QVERIFY(BuyDoors::markPaid(db(), later.buyNo, kNow, "Admin").ok == false); // paid at once already
    // shortfalls() only reports. The delete goes through in spite of the cups, so asking the user
    // is the caller's task and has to happen before this call.
    const auto r = BuyDoors::deletePurchase(db(), wrong.buyNo, kNow);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(r.costsKept.isEmpty());
    QCOMPARE(ShopFixture::count("select count(*) from S_BuyMaster where BuyNo = ?", {wrong.buyNo}), 0);
    QCOMPARE(ShopFixture::count("select count(*) from S_BuySlave where BuyNo = ?", {wrong.buyNo}), 0);
    QCOMPARE(ShopFixture::count("select count(*) from S_BUYPAYLIST where BUYNO = ?", {wrong.buyNo}), 0);
    QCOMPARE(stockOf(cola), 10.0);
    QCOMPARE(stockOf(tea), 15.0);
    QCOMPARE(stockOf(cup), -2.0);
    // The cola's cost and last price as before the wrong purchase; the tea's as if it had never been.
    QCOMPARE(costOf(cola).toDouble(), 6.0);
    QCOMPARE(number("select LastPrice from S_GoodsLib where GoodsLibId = ?", {cola}), 6.1);
    QCOMPARE(costOf(tea).toDouble(), 1.2); // (5 × 1 + 10 × 1.3) ÷ 15
    QCOMPARE(number("select LastPrice from S_GoodsLib where GoodsLibId = ?", {tea}), 1.3);
    VERIFY_LEDGER({{cola, 10.0}, {tea, 5.0}, {cup, 0.0}});
    // A purchase of an older file, without its cost steps: the cost stays and the door says so.
    const auto old = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 1, 9)}), kNow);
    // Clearing CostRule and StockBefore removes what a purchase line records about its cost step.
    // Without these the cost cannot be taken back, so the delete still succeeds, leaves the cost
    // alone and names the item in costsKept.
    QVERIFY(Db::exec(db(), "update S_BuySlave set CostRule = null, StockBefore = null where BuyNo = ?", {old.buyNo}));
    const double kept = costOf(cola).toDouble();
    const auto oldDeleted = BuyDoors::deletePurchase(db(), old.buyNo, kNow);
    QVERIFY(oldDeleted.ok);
    QCOMPARE(oldDeleted.costsKept, QStringList {QStringLiteral("可乐")});
    QCOMPARE(costOf(cola).toDouble(), kept);
}

void BuyLogicTest::aCostSetByHandStays()
{
    const int cola
        = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"GoodsStock", 10.0}, {"BuyNowPrice", 4.0}});
    const auto saved = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 10, 6)}), kNow);
    QCOMPARE(costOf(cola).toDouble(), 5.0);
    // Both figures are changed behind the purchase's back. Deleting the purchase would normally
    // restore a cost of 4, which here would overwrite a deliberate entry; the stock is still taken
    // back in full.
    QVERIFY(Db::exec(db(), "update S_GoodsLib set BuyNowPrice = 5.8, LastPrice = 6.5 where GoodsLibId = ?", {cola}));
    QVERIFY(BuyDoors::deletePurchase(db(), saved.buyNo, kNow).ok);
    QCOMPARE(costOf(cola).toDouble(), 5.8);
    QCOMPARE(number("select LastPrice from S_GoodsLib where GoodsLibId = ?", {cola}), 6.5);
    QCOMPARE(stockOf(cola), 10.0);
}

void BuyLogicTest::theLastPriceFollowsDeletesInAnyOrder_data()
{
    // Steps on purchases A (10 at 3), B (5 at 4) and C (2 at 5) of an item whose last purchase price was 2: "A"
    // deletes a purchase, "-A" its line, "A=3.5" changes its price; then the last price after each step.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<double>>("lastPrices");
    QTest::newRow("oldest first") << QStringList {"A", "B", "C"} << QList<double> {5, 5, 2};
    // C gone leaves B's 4, B gone leaves A's 3, and with no purchase left the item's own earlier
    // price of 2 returns.
    QTest::newRow("newest first") << QStringList {"C", "B", "A"} << QList<double> {4, 3, 2};
    // Removing B while C stands changes nothing visible. When C goes next, the price must skip the
    // missing B and fall to A's 3, not to the 4 that was current when C was bought.
    QTest::newRow("the middle one first") << QStringList {"B", "C", "A"} << QList<double> {5, 3, 2};
    QTest::newRow("lines oldest first") << QStringList {"-A", "-B", "-C"} << QList<double> {5, 5, 2};
    QTest::newRow("a line, then purchases") << QStringList {"-B", "A", "C"} << QList<double> {5, 5, 2};
    // B's new price stays hidden behind C's 5, appears as 3.5 once C is deleted, and gives way to
    // A's 3 when B goes too.
    QTest::newRow("a changed price") << QStringList {"B=3.5", "C", "B"} << QList<double> {5, 3.5, 3};
    // The change to A surfaces only after B and C are deleted, so the new price has to be
    // remembered over two further steps.
    QTest::newRow("a changed price, then the one before")
        << QStringList {"A=2.5", "B", "C"} << QList<double> {5, 5, 2.5};
}

void BuyLogicTest::theLastPriceFollowsDeletesInAnyOrder()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<double>, lastPrices);
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"LastPrice", 2.0}, {"GoodsStock", 50.0}});
    QMap<QString, QString> purchases;
    const QList<std::tuple<const char*, double, double>> bought {{"A", 10, 3}, {"B", 5, 4}, {"C", 2, 5}};
    for (const auto& [name, quantity, price] : bought) {
        // All three share the same buy date and save time, so dates cannot tell which purchase is
        // the latest; the order of saving has to.
        const auto saved = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, quantity, price)}), kNow);
        QVERIFY2(saved.ok, qPrintable(saved.error));
        purchases.insert(QString::fromLatin1(name), saved.buyNo);
    }
    QCOMPARE(number("select LastPrice from S_GoodsLib where GoodsLibId = ?", {cola}), 5.0);
    const auto lineOfPurchase = [&](const QString& name) {
        return cell("select BuySlaveID from S_BuySlave where BuyNo = ?", {purchases.value(name)}).toInt();
    };
    for (int i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        BuyDoors::Result r;
        // The names must be single letters: left(1) takes the name and mid(2) the price after the
        // equals sign, so "A=3.5" gives A and 3.5.
        if (step.startsWith(QLatin1Char('-'))) {
            r = BuyDoors::deleteLine(db(), lineOfPurchase(step.mid(1)), kNow);
        } else if (step.contains(QLatin1Char('='))) {
            BuyDoors::Line changed;
            changed.buySlaveId = lineOfPurchase(step.left(1));
            // The stored quantity is sent back unchanged, because the door takes the full line; a
            // default quantity would move the stock as well as the price.
            changed.quantity
                = number("select BuySlaveAmount from S_BuySlave where BuySlaveID = ?", {changed.buySlaveId});
            changed.price = step.mid(2).toDouble();
            r = BuyDoors::saveLine(db(), changed, kNow);
        } else {
            r = BuyDoors::deletePurchase(db(), purchases.value(step), kNow);
        }
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.costsKept.isEmpty());
        QCOMPARE(cell("select LastPrice from S_GoodsLib where GoodsLibId = ?", {cola}).toDouble(), lastPrices[i]);
    }
}

void BuyLogicTest::payments()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"BuyNowPrice", 1.0}});
    const auto saved = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 40, 2.5)}, false), kNow);
    const QString no = saved.buyNo;
    // Not above 0: refused, nothing written.
    for (const double refused : {0.0, -5.0, 0.004}) {
        const auto r = BuyDoors::savePayment(db(), {0, no, kNow, refused, {}, "Admin"}, kNow);
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("付款金额必须大于0。"));
    }
    QCOMPARE(ShopFixture::count("select count(*) from S_BUYPAYLIST"), 0);
    int first = 0;
    int second = 0;
    const QDateTime day1 = kNow.addDays(-3);
    const QDateTime day2 = kNow.addDays(-1);
    // The leading 0 marks a new payment, whose id comes back in `second`. The payment with the
    // later date is entered first on purpose, so entry order and date order differ.
    QVERIFY(BuyDoors::savePayment(db(), {0, no, day2, 70, "尾款", "Admin"}, kNow, &second).ok);
    QCOMPARE(number("select NOTPAY from S_BuyMaster where BuyNo = ?", {no}), 30.0);
    // 30.00 is open: 30.01 goes over it and 30 exactly does not.
    QVERIFY(BuyDoors::wouldOverpay(db(), no, 0, 30.01));
    QVERIFY(!BuyDoors::wouldOverpay(db(), no, 0, 30));
    QVERIFY(BuyDoors::savePayment(db(), {0, no, day1, 30, {}, "Admin"}, kNow, &first).ok);
    // Paid in full: the paid date is the later payment's.
    QCOMPARE(number("select PAYMONEY from S_BuyMaster where BuyNo = ?", {no}), 100.0);
    QCOMPARE(cell("select StrDef2 from S_BuyMaster where BuyNo = ?", {no}).toString(), DbDates::text(day2));
    // Changing only a payment's date moves the paid date with it.
    const QDateTime moved = kNow.addDays(-2);
    // A payment with an id is changed in place. The new date, two days before kNow, is still later
    // than the other payment's three days, so it remains the one that sets the paid date.
    QVERIFY(BuyDoors::savePayment(db(), {second, no, moved, 70, "尾款", "Admin"}, kNow).ok);
    QCOMPARE(cell("select StrDef2 from S_BuyMaster where BuyNo = ?", {no}).toString(), DbDates::text(moved));
    // Deleting one: open again, no paid date; another of the same amount gives its own date.
    QVERIFY(BuyDoors::deletePayment(db(), second, kNow).ok);
    // 100 less the remaining 30 leaves 70 open.
    QCOMPARE(number("select NOTPAY from S_BuyMaster where BuyNo = ?", {no}), 70.0);
    QVERIFY(cell("select coalesce(StrDef2, '') from S_BuyMaster where BuyNo = ?", {no}).toString().isEmpty());
    QVERIFY(BuyDoors::savePayment(db(), {0, no, kNow, 70, {}, "Admin"}, kNow).ok);
    QCOMPARE(cell("select StrDef2 from S_BuyMaster where BuyNo = ?", {no}).toString(), DbDates::text(kNow));
    // An overpayment (asked about by the window) leaves a credit and the purchase paid.
    QVERIFY(BuyDoors::savePayment(db(), {first, no, day1, 30.333, {}, "Admin"}, kNow).ok);
    QCOMPARE(number("select NOTPAY from S_BuyMaster where BuyNo = ?", {no}), -0.33);
    QCOMPARE(number("select PAYMONEY from S_BuyMaster where BuyNo = ?", {no}), 100.33);
    VERIFY_LEDGER({{cola, 0.0}});
    // A payment of a purchase deleted meanwhile is refused.
    QVERIFY(!BuyDoors::savePayment(db(), {0, "202601010001", kNow, 5, {}, "Admin"}, kNow).ok);
}

void BuyLogicTest::markPaidBooksWhatIsOpen()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"BuyNowPrice", 1.0}});
    const auto saved = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 1, 35.5)}, false), kNow);
    // An older file's row that says paid while 35.50 is open is mended, not skipped.
    QVERIFY(Db::exec(db(), "update S_BuyMaster set StrDef2 = '2026-01-01' where BuyNo = ?", {saved.buyNo}));
    QCOMPARE(BuyDoors::openAmount(db(), saved.buyNo), 35.5);
    const auto r = BuyDoors::markPaid(db(), saved.buyNo, kNow, "张会计");
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.amount, 35.5);
    QSqlQuery pay = Db::query(
        db(), "select BUYPAYMONEY, BUYPAYDATE, BUYPAYDEF1 from S_BUYPAYLIST where BUYNO = ?", {saved.buyNo});
    QVERIFY(pay.next());
    QCOMPARE(pay.value(0).toDouble(), 35.5);
    QCOMPARE(pay.value(1).toString(), DbDates::text(kNow));
    QCOMPARE(pay.value(2).toString(), QStringLiteral("张会计"));
    pay.finish();
    QCOMPARE(cell("select StrDef2 from S_BuyMaster where BuyNo = ?", {saved.buyNo}).toString(), DbDates::text(kNow));
    QCOMPARE(number("select NOTPAY from S_BuyMaster where BuyNo = ?", {saved.buyNo}), 0.0);
    // Nothing open: no second payment, and never a negative one.
    const auto again = BuyDoors::markPaid(db(), saved.buyNo, kNow, "张会计");
    QVERIFY(!again.ok);
    QCOMPARE(again.error, QStringLiteral("该入库单已经付款完毕。"));
    QCOMPARE(ShopFixture::count("select count(*) from S_BUYPAYLIST"), 1);
    VERIFY_LEDGER({{cola, 0.0}});
}

void BuyLogicTest::masterChangesKeepTheRows()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"BuyNowPrice", 1.0}});
    const int other = ShopFixture::addProvider(QStringLiteral("永盛五金"));
    const auto saved = BuySave::save(db(), draftFor(m_provider, {lineOf(cola, 1, 3)}), kNow);
    // S_BuyMaster is left out because it is meant to change; lines, payments and goods must come
    // through a master edit untouched.
    const QString before = ShopFixture::tableText({"S_BuySlave", "S_BUYPAYLIST", "S_GoodsLib"});
    BuyDoors::MasterFields f {kNow.addDays(-1), QStringLiteral("改过"), other, QStringLiteral("备注")};
    QVERIFY(BuyDoors::updateMaster(db(), saved.buyNo, f).ok);
    QCOMPARE(cell("select GProviderID from S_BuyMaster where BuyNo = ?", {saved.buyNo}).toInt(), other);
    QCOMPARE(ShopFixture::tableText({"S_BuySlave", "S_BUYPAYLIST", "S_GoodsLib"}), before);
    // No provider has this id. The edit is refused with the same message as in the save.
    f.providerId = other + 50;
    const auto gone = BuyDoors::updateMaster(db(), saved.buyNo, f);
    QVERIFY(!gone.ok);
    QCOMPARE(gone.error, QStringLiteral("该供应商已经不存在。"));
}

namespace {

/**
 * An independent account of what the purchases and sales of the walk did to each goods item: every purchase as its
 * lines in the order they were made, every sale, each at the moment it happened; the stock and cost replayed from
 * the start whenever they are asked for.
 */
class LedgerModel
{
public:
    // The lines of one item within one purchase, which the cost rules treat as a unit. A step
    // whose lines are gone is emptied and never erased, since events refer to steps by index and
    // erasing would shift the later ones.
    struct Step
    {
        QString buyNo;
        int goods;
        int rule;
        QList<std::pair<double, double>> lines; // price, quantity
    };
    // A sale carries its own quantity, while a purchase event points to its step. A line edited
    // later thus takes effect at the moment of the original purchase when the account is replayed.
    struct Event
    {
        int step = -1; // a purchase step, or a sale of `quantity`
        int goods = 0;
        double quantity = 0;
    };

    std::map<int, double> startStock;
    std::map<int, double> startCost;
    std::map<int, QVariant> startLastPrice;
    std::vector<Step> steps;
    std::vector<Event> events; // in the order they happened

    // The first line of an item opens a step and places it in time; further lines of that item
    // join it. For cola, tea, cola this makes two steps and two events, the cola's with two lines.
    void purchase(const QString& buyNo, int rule, const QList<BuyLine>& lines)
    {
        for (const BuyLine& l : lines) {
            int at = find(buyNo, l.goodsLibId);
            if (at < 0) {
                steps.push_back({buyNo, l.goodsLibId, rule, {}});
                at = int(steps.size()) - 1;
                events.push_back({at, l.goodsLibId, 0});
            }
            steps[size_t(at)].lines.push_back({l.price, l.quantity});
        }
    }
    // Emptied steps are passed over. An item that is added again after its lines were deleted
    // therefore gets a new step at the end of the events instead of returning to its old place.
    int find(const QString& buyNo, int goods) const
    {
        for (size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].buyNo == buyNo && steps[i].goods == goods && !steps[i].lines.isEmpty())
                return int(i);
        }
        return -1;
    }
    void sale(int goods, double quantity) { events.push_back({-1, goods, quantity}); }

    // The last purchase price: the last line of the item's latest step that still has lines; without one, the price
    // it had at the start.
    QVariant lastPrice(int goods) const
    {
        // The starting price holds until an event overrides it. The loop does not stop at a match,
        // so the latest step with lines wins.
        QVariant price = startLastPrice.at(goods);
        for (const Event& e : events) {
            if (e.goods == goods && e.step >= 0 && !steps[size_t(e.step)].lines.isEmpty())
                price = steps[size_t(e.step)].lines.last().first;
        }
        return price;
    }

    // Stock and cost of an item after everything, by the rules: all lines of a step together, weighted with the
    // stock before only when that stock and its cost are above 0, a net return keeping the cost.
    std::pair<double, double> replay(int goods) const
    {
        double stock = startStock.at(goods);
        double cost = startCost.at(goods);
        for (const Event& e : events) {
            if (e.goods != goods)
                continue;
            if (e.step < 0) {
                stock -= e.quantity;
                continue;
            }
            const Step& s = steps[size_t(e.step)];
            if (s.lines.isEmpty())
                continue;
            double q = 0;
            double m = 0;
            for (const auto& [p, n] : s.lines) {
                q += n;
                m += p * n;
            }
            // Decimal figures: the division's float noise goes before the rounding to cents.
            const auto cents = [](long double v) { return SSWR(double(std::round(v * 1e9L) / 1e9L)); };
            // Sums of tenths leave traces such as 0.3 - 0.1 - 0.2 = -2.8e-17. Six decimals clear
            // them before the sign of the stock decides whether it carries weight.
            stock = std::round(stock * 1e6) / 1e6;
            if (s.rule == 1) {
                if (q > 0) {
                    const double base = stock > 0 && cost > 0 ? stock : 0;
                    cost = cents((static_cast<long double>(base) * cost + m) / (base + q));
                } else if (cost <= 0) {
                    cost = s.lines.last().first;
                }
            } else if (s.rule == 2) {
                // With mixed signs the sum can turn negative while the quantity does not: 3 at 1
                // and -2 at 5 give q = 1 and m = -7. Such a step, like free goods, falls back to
                // the last line's price.
                cost = q > 0 && m > 0 ? cents(static_cast<long double>(m) / q) : s.lines.last().first;
            }
            // Added after the cost, because the weighting needs the stock as it was before the
            // step.
            stock += q;
        }
        return {stock, cost};
    }
};

} // namespace

void BuyLogicTest::killedSavesLeaveWholePurchases()
{
    // The saves run in a separate program, since a process killed in mid-save could not report on
    // itself. It has to be built next to this test binary.
    const QString worker = QCoreApplication::applicationDirPath() + QStringLiteral("/buy_kill_worker");
    QVERIFY(QFileInfo::exists(worker));
    const auto r
        = SaleKillDriver::runPurchases(worker, m_fx->folder().file(QStringLiteral("DudizURE.mdb")), 40, 11, 6000);
    QVERIFY2(r.violations.isEmpty(), qPrintable(r.violations.join("\n")));
    QCOMPARE(r.integrity, QStringLiteral("ok"));
    QVERIFY(r.saves >= 40);
    // Too few kills would let the test pass without having interrupted anything much, so a minimum
    // is demanded.
    QVERIFY2(r.kills >= 5, qPrintable(QString::number(r.kills)));
    // A kill may strike between a finished save and its report, so fewer reports than saves are
    // fine; more would mean that a reported save is missing.
    QVERIFY(r.reported <= r.saves);
}

void BuyLogicTest::randomWalkKeepsEveryInvariant_data()
{
    QTest::addColumn<quint32>("seed");
    // The seed names the row, so a failing walk can be picked out and run again by itself.
    for (const quint32 seed : {20260314u, 99u, 4242u})
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
}

void BuyLogicTest::randomWalkKeepsEveryInvariant()
{
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    LedgerModel model;
    QList<int> goods;
    QMap<int, double> start;
    for (int i = 0; i < 5; ++i) {
        // The items start with stocks 0, 3, 6, 9, 12 and costs 0, 2, 3, 4, 5, so the first one has
        // neither stock nor cost and exercises the branches without weight.
        const double stock = i * 3;
        const double cost = i == 0 ? 0.0 : 1 + i;
        goods << ShopFixture::addGoods(QStringLiteral("商品%1").arg(i), m_type,
            {{"GoodsStock", stock}, {"BuyNowPrice", cost}, {"GoodsNo", QStringLiteral("G%1").arg(i)}});
        start.insert(goods.last(), stock);
        model.startStock[goods.last()] = stock;
        model.startCost[goods.last()] = cost;
        // Read back from the database, because the test does not set a last price itself and the
        // model has to know whether it starts as null.
        model.startLastPrice[goods.last()]
            = cell("select LastPrice from S_GoodsLib where GoodsLibId = ?", {goods.last()});
    }
    Db::exec(db(), "insert into S_CustomInfo (CustomName) values ('散客')");
    const int customer = cell("select max(CustomId) from S_CustomInfo").toInt();
    QStringList purchases;
    // The upper bound is exclusive: prices run from 0.01 to 19.99.
    const auto price = [&] { return rng.bounded(1, 2000) / 100.0; };
    // An empty table gives offset 0, whose query then finds no row; a bound of 0 is not passed to
    // the generator.
    const auto pick = [&](int n) { return n > 0 ? int(rng.bounded(n)) : 0; };
    // One line in ten is a return of 1 to 3 pieces; the others run from 0.1 to 29.9.
    const auto quantity
        = [&] { return rng.bounded(10) == 0 ? -double(rng.bounded(1, 4)) : rng.bounded(1, 300) / 10.0; };
    for (int step = 0; step < 300; ++step) {
        const int op = rng.bounded(100);
        QString what;
        // The first operation is a save in any case, and so is one after the last purchase was
        // deleted. The branches below may thus draw from `purchases` without checking for an empty
        // list.
        if (op < 30 || purchases.isEmpty()) {
            what = QStringLiteral("save");
            QList<BuyLine> lines;
            const int n = rng.bounded(1, 5);
            for (int k = 0; k < n; ++k) {
                // Now and then the same item again on the next line, as a second scan.
                const int g = k > 0 && rng.bounded(4) == 0 ? lines.last().goodsLibId : goods[rng.bounded(goods.size())];
                lines << lineOf(g, quantity(), price());
            }
            // Yields 1 or 2, the two rules that LedgerModel::replay() works out. Widening the
            // range needs matching branches there.
            const int rule = rng.bounded(1, 3);
            BuyDraft d = draftFor(m_provider, lines, rng.bounded(2) == 0);
            d.costRule = rule;
            const auto r = BuySave::save(db(), d, kNow);
            QVERIFY2(r.ok, qPrintable(r.error));
            purchases << r.buyNo;
            model.purchase(r.buyNo, rule, lines);
        } else if (op < 45) {
            what = QStringLiteral("sale");
            const int g = goods[rng.bounded(goods.size())];
            // From 0.1 to 9.9, with no look at the stock, so sales can push an item below zero and
            // later purchases meet a stock without weight.
            const double q = rng.bounded(1, 100) / 10.0;
            SaleDraft sale;
            sale.customId = customer;
            SaleLine l;
            l.goodsLibId = g;
            l.quantity = q;
            l.price = 1;
            l.money = SSWR(q);
            sale.lines << l;
            QVERIFY(SaleSave::save(db(), sale, kNow).ok);
            model.sale(g, q);
        } else if (op < 55) {
            what = QStringLiteral("add line");
            const QString no = purchases[rng.bounded(purchases.size())];
            BuyDoors::Line l;
            l.buyNo = no;
            l.goodsLibId = goods[rng.bounded(goods.size())];
            l.quantity = quantity();
            l.price = price();
            l.costRule = 1;
            const int existing = model.find(no, l.goodsLibId);
            const auto r = BuyDoors::saveLine(db(), l, kNow);
            QVERIFY2(r.ok, qPrintable(r.error));
            // The line joins the item's existing step and is reckoned under that step's rule; the
            // 1 set above counts only when the purchase did not have the item yet.
            if (existing >= 0)
                model.steps[size_t(existing)].lines.push_back({l.price, l.quantity});
            else
                model.purchase(no, 1, {lineOf(l.goodsLibId, l.quantity, l.price)});
        } else if (op < 65) {
            what = QStringLiteral("change line");
            // Offsetting into the id order by a random count gives each stored line the same
            // chance. With no lines left the turn is skipped, which loses no check because nothing
            // was written.
            QSqlQuery q = Db::query(db(),
                "select BuySlaveID, BuyNo, GoodsLibId from S_BuySlave order by BuySlaveID "
                "limit 1 offset ?",
                {pick(ShopFixture::count("select count(*) from S_BuySlave"))});
            if (!q.next())
                continue;
            BuyDoors::Line l;
            l.buySlaveId = q.value(0).toInt();
            l.quantity = quantity();
            l.price = price();
            const int at = model.find(q.value(1).toString(), q.value(2).toInt());
            QVERIFY(at >= 0);
            // The line's place among its step's lines: the ids of the step's lines in order.
            QSqlQuery ids = Db::query(db(),
                "select BuySlaveID from S_BuySlave where BuyNo = ? and GoodsLibId = ? "
                "order by BuySlaveID",
                {q.value(1), q.value(2)});
            // The model has no row ids, so the line is found by its rank: the third id of this
            // purchase and item is index 2 in the step's list.
            int position = 0;
            while (ids.next() && ids.value(0).toInt() != l.buySlaveId)
                ++position;
            q.finish();
            QVERIFY(BuyDoors::saveLine(db(), l, kNow).ok);
            // Replaced in place, because the order matters: the step's last line supplies the last
            // price.
            model.steps[size_t(at)].lines[position] = {l.price, l.quantity};
        } else if (op < 72) {
            what = QStringLiteral("delete line");
            QSqlQuery q = Db::query(db(),
                "select BuySlaveID, BuyNo, GoodsLibId from S_BuySlave order by BuySlaveID "
                "limit 1 offset ?",
                {pick(ShopFixture::count("select count(*) from S_BuySlave"))});
            if (!q.next())
                continue;
            const int id = q.value(0).toInt();
            const int at = model.find(q.value(1).toString(), q.value(2).toInt());
            QSqlQuery ids = Db::query(db(),
                "select BuySlaveID from S_BuySlave where BuyNo = ? and GoodsLibId = ? "
                "order by BuySlaveID",
                {q.value(1), q.value(2)});
            int position = 0;
            while (ids.next() && ids.value(0).toInt() != id)
                ++position;
            q.finish();
            const auto deleted = BuyDoors::deleteLine(db(), id, kNow);
            QVERIFY2(deleted.ok, qPrintable(deleted.error));
            // If this was the step's last line, the step is now empty and find() will not return
            // it. The purchase itself stays in `purchases` and can still get lines, payments or a
            // delete.
            model.steps[size_t(at)].lines.removeAt(position);
        } else if (op < 82) {
            what = QStringLiteral("payment");
            const QString no = purchases[rng.bounded(purchases.size())];
            const double open = BuyDoors::openAmount(db(), no);
            if (open > 0)
                QVERIFY(BuyDoors::savePayment(
                    db(), {0, no, kNow.addSecs(step), SSWR(open * rng.bounded(1, 101) / 100.0), {}, "Admin"}, kNow)
                            .ok);
        } else if (op < 88) {
            what = QStringLiteral("delete payment");
            const QVariant id = cell("select BUYPAYLISTID from S_BUYPAYLIST order by BUYPAYLISTID limit 1 offset ?",
                {pick(ShopFixture::count("select count(*) from S_BUYPAYLIST"))});
            if (id.isValid())
                QVERIFY(BuyDoors::deletePayment(db(), id.toInt(), kNow).ok);
        } else if (op < 93) {
            what = QStringLiteral("mark paid");
            const QString no = purchases[rng.bounded(purchases.size())];
            const bool open = BuyDoors::openAmount(db(), no) > 0;
            // Marking paid must succeed exactly when something is open; a settled purchase and one
            // with a credit are both refused.
            QCOMPARE(BuyDoors::markPaid(db(), no, kNow.addSecs(step), "Admin").ok, open);
        } else {
            what = QStringLiteral("delete purchase");
            // takeAt() removes the number from the list as it picks it, so no later step touches
            // the deleted purchase.
            const QString no = purchases.takeAt(rng.bounded(purchases.size()));
            QVERIFY(BuyDoors::deletePurchase(db(), no, kNow).ok);
            for (LedgerModel::Step& s : model.steps) {
                if (s.buyNo == no)
                    s.lines.clear();
            }
        }
        // Checked after each operation and not just at the end, so a failure names the step that
        // broke the rule.
        const QStringList broken = ledger(start);
        QVERIFY2(
            broken.isEmpty(), qPrintable(QStringLiteral("step %1 (%2): %3").arg(step).arg(what, broken.join("; "))));
        // All items are compared, not only the one just touched, which also catches a write that
        // strays to other goods.
        for (const int g : std::as_const(goods)) {
            const auto [stock, cost] = model.replay(g);
            QVERIFY2(std::fabs(stockOf(g) - stock) < 1e-6,
                qPrintable(
                    QStringLiteral("step %1 (%2): stock %3, model %4").arg(step).arg(what).arg(stockOf(g)).arg(stock)));
            const QVariant lastPrice = cell("select LastPrice from S_GoodsLib where GoodsLibId = ?", {g});
            const QVariant modelPrice = model.lastPrice(g);
            // Null is compared on its own because it converts to 0 and would otherwise pass for a
            // price of 0.
            QVERIFY2(lastPrice.isNull() == modelPrice.isNull()
                    && std::fabs(lastPrice.toDouble() - modelPrice.toDouble()) < 1e-9,
                qPrintable(QStringLiteral("step %1 (%2): goods %3 last price %4, model %5")
                               .arg(step)
                               .arg(what)
                               .arg(g)
                               .arg(lastPrice.toString(), modelPrice.toString())));
            // The cost is rounded to cents on both sides, so they must agree almost exactly; a
            // cent of difference is a real one.
            QVERIFY2(std::fabs(costOf(g).toDouble() - cost) < 1e-9,
                qPrintable(QStringLiteral("step %1 (%2): goods %3 cost %4, model %5")
                               .arg(step)
                               .arg(what)
                               .arg(g)
                               .arg(costOf(g).toDouble())
                               .arg(cost)));
        }
    }
}

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included
// below the class for the test slots to be found.
ORVANE_TEST_CLASS(BuyLogicTest)

#include "tst_buylogic.moc"
