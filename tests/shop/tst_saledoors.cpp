/*
 * Runs the doors of a stored sale against a fixture database and compares the rows they leave with
 * figures worked out by hand. Each test seeds goods and customers, stores a sale through save(),
 * calls doors on it and reads the tables back with plain SQL. Most tests also require violations()
 * to return an empty list, so a total that drifts from its rows shows up even where no single
 * column is compared. Refusals are matched by their exact Chinese text, so rewording a message in
 * a door means changing it here too. The last test mixes the doors at random and keeps its own
 * account of the points it expects.
 */
#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/logic/Expenses.h"
#include "shop/logic/MemberCard.h"
#include "shop/logic/SaleDoors.h"
#include "shop/logic/SaleLines.h"
#include "shop/logic/SaleSave.h"
#include "shop/logic/ShopLedger.h"
#include "tests/shop/LedgerCheck.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/TestMain.h"

#include <QRandomGenerator>
#include <QSqlRecord>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

// The doors take the current time as an argument, so one fixed moment makes stored dates
// predictable. Its time of day is not midnight, which lets markPaidBooksWhatIsOpenOnce() see that
// the time is cut off.
const QDateTime kNow(QDate(2026, 4, 2), QTime(10, 15, 0));

// An SQL null reads as 0.0 here, so comparing with 0 does not tell a null column from a stored
// zero. Tests that care about null use ShopFixture::value() and isNull().
double number(const QString& sql, const QVariantList& values = {})
{
    return ShopFixture::value(sql, values).toDouble();
}

// One row of a table as text, every column but those left out.
QString rowText(const QString& table, const QString& key, const QVariant& id, const QStringList& leftOut = {})
{
    // Table and column names cannot be bound as SQL parameters, so they are put into the text; the
    // id is bound.
    QSqlQuery q = Db::query(db(), QStringLiteral("select * from %1 where %2 = ?").arg(table, key), {id});
    QString text;
    while (q.next()) {
        // Column names go into the text, so a failed comparison shows which column moved. The
        // comparison has no tolerance: a stock of 6.999999999 instead of 7 counts as a difference.
        // No matching row gives an empty text.
        for (int i = 0; i < q.record().count(); ++i) {
            if (!leftOut.contains(q.record().fieldName(i), Qt::CaseInsensitive))
                text += q.record().fieldName(i) + QLatin1Char('=') + q.value(i).toString() + QLatin1Char('|');
        }
    }
    return text;
}

// Every row of the tables the doors write, as text.
QString snapshot()
{
    // A door that writes a further table needs that table added here, or
    // aFailingDoorLeavesNothing() will not notice what is left in it.
    return ShopFixture::tableText({"S_SaleMaster", "S_SaleSlave", "S_RECIEVELIST", "S_PayoutList", "S_GoodsLib",
        "S_CustomInfo", "S_MONEYLOG2"});
}

} // namespace

/** The doors of a saved sale: receipts, mark paid, line add and change, fees, delete with every roll-back. */
class SaleDoorsTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each test function and around each row of a
    // data-driven one, so no row sees what another has written.
    void init();
    void cleanup();

    void receiptsRecomputeTheSale();
    void markPaidBooksWhatIsOpenOnce();
    void addedAndChangedLinesMoveStockTotalsAndPoints();
    void feesFollowTheirSale();
    void deleteRestoresCustomerAndGoods_data();
    void deleteRestoresCustomerAndGoods();
    void deleteTakesBackWhatTheSalePutOnTheAccumulatedPoints_data();
    void deleteTakesBackWhatTheSalePutOnTheAccumulatedPoints();
    void aFailingDoorLeavesNothing_data();
    void aFailingDoorLeavesNothing();
    void randomSequencesOfEveryDoorKeepTheInvariants();

private:
    int addCustomer(double balance = 0);
    SaleLine lineOf(int goodsLibId, double quantity, double price, double points = 0, QVariant cost = 2.0) const;
    QString save(int customId, const QList<SaleLine>& lines, bool paid, const QDateTime& now = kNow);
    // Joins the findings of three ledger checks into one list; an empty list means nothing was
    // found.
    QStringList violations() const
    {
        // m_stock is filled by the random test alone, so in the other tests the goods check gets
        // an empty map.
        return LedgerCheck::sales(db()) + LedgerCheck::goods(db(), m_stock) + LedgerCheck::customers(db(), m_customers);
    }

    std::unique_ptr<ShopFixture> m_shop;
    int m_type = 0;
    // Opening stock by goods id, as it was before any sale.
    QMap<int, double> m_stock;
    // Ids in the order addCustomer() made them; its size also numbers the next customer's name.
    QList<int> m_customers;
};

void SaleDoorsTest::init()
{
    // Everything below depends on this line: addType() and db() work on the fixture's database.
    m_shop = std::make_unique<ShopFixture>();
    m_type = ShopFixture::addType(QStringLiteral("类"));
    m_stock.clear();
    m_customers.clear();
    QVERIFY(registerMoneyFunctions(db()));
}

void SaleDoorsTest::cleanup()
{
    // Dropped here and not left to the next init(), where the assignment would build the new
    // fixture while the old one still exists.
    m_shop.reset();
}

int SaleDoorsTest::addCustomer(double balance)
{
    // The name takes the list's size before the new id is appended, so the first customer is 客户0.
    // Balance and both point counters start at 0, not null.
    QSqlQuery q = Db::query(db(),
        QStringLiteral("insert into S_CustomInfo (CustomName, AlarmContent, RemainMoney, NowPoint, TotalPoint) "
                       "values (?, '充值扣款', 0, 0, 0)"),
        {QStringLiteral("客户%1").arg(m_customers.size())});
    const int id = q.lastInsertId().toInt();
    m_customers << id;
    // An opening balance comes in through a real top-up instead of being written into RemainMoney.
    // QVERIFY cannot be used in a function that returns a value, so a failure here ends the whole
    // program with qFatal.
    if (balance != 0) {
        MemberCard::TopUp t;
        t.customId = id;
        t.amount = balance;
        if (!MemberCard::topUp(db(), t, kNow).ok)
            qFatal("top-up failed");
    }
    return id;
}

// Builds a line the way a caller would hand it to the save. The points argument is per unit and is
// multiplied by the quantity: 1.5 units at 10 points give 15, and a return of -4 units gives -40.
// A null cost stands for a line without a known cost.
SaleLine SaleDoorsTest::lineOf(int goodsLibId, double quantity, double price, double points, QVariant cost) const
{
    SaleLine l;
    l.goodsLibId = goodsLibId;
    l.quantity = quantity;
    l.price = price;
    l.money = SaleLineMath::amount(price, quantity, {});
    l.points = SSWR(points * quantity);
    l.cost = cost;
    return l;
}

// Stores a sale dated one minute before now and returns its number. A paid sale is one whose send
// date is set; an unpaid one leaves it empty. A refused save ends the program, so callers need not
// check the result.
QString SaleDoorsTest::save(int customId, const QList<SaleLine>& lines, bool paid, const QDateTime& now)
{
    SaleDraft d;
    d.customId = customId;
    d.saleDate = now.addSecs(-60);
    if (paid)
        d.sendDate = d.saleDate;
    d.lines = lines;
    const SaleSave::Result r = SaleSave::save(db(), d, now);
    if (!r.ok)
        qFatal("save: %s", qPrintable(r.error));
    return r.saleNo;
}

// The sale is 2 × 50 = 100 and starts unpaid. Each receipt written, changed or deleted must leave
// received and open money adding up to 100.
void SaleDoorsTest::receiptsRecomputeTheSale()
{
    const int goods = ShopFixture::addGoods(QStringLiteral("茶"), m_type);
    const QString saleNo = save(addCustomer(), {lineOf(goods, 2, 50)}, false);
    // Queries again on each call, so it shows the row as the last door left it.
    const auto master = [&](const char* column) {
        return ShopFixture::value(QStringLiteral("select %1 from S_SaleMaster where SaleNo = ?").arg(QLatin1String(column)),
            {saleNo});
    };
    int first = 0;
    int second = 0;
    // The first field is the receipt's id: 0 adds a receipt and hands its new id back through the
    // last argument, while an existing id changes that receipt.
    QVERIFY(SaleDoors::saveReceipt(db(), {0, saleNo, kNow.addDays(1), 30, {}}, kNow, &first).ok);
    QVERIFY(SaleDoors::saveReceipt(db(), {0, saleNo, kNow.addDays(2), 20, QStringLiteral("转账")}, kNow, &second).ok);
    QCOMPARE(master("RECIEVEMONEY").toDouble(), 50.0);
    QCOMPARE(master("NOTRECIEVEMONEY").toDouble(), 50.0);
    // With 50 of 100 still open the sale must not carry a send date.
    QVERIFY(master("SendDate").isNull());
    QVERIFY(SaleDoors::deleteReceipt(db(), second, kNow).ok);
    QCOMPARE(master("RECIEVEMONEY").toDouble(), 30.0);
    QCOMPARE(master("NOTRECIEVEMONEY").toDouble(), 70.0);

    // Zero is refused; what would overpay is told before it is written.
    const ShopLedger::DoorResult zero = SaleDoors::saveReceipt(db(), {0, saleNo, kNow, 0.004, {}}, kNow);
    // 0.004 is less than half a cent and counts as zero.
    QVERIFY(!zero.ok);
    QCOMPARE(zero.error, QStringLiteral("收款金额不能为0。"));
    // 70 is open, so 70.01 is one cent too much and 70 just fits. The third argument names a
    // receipt being replaced: its 30 becomes free again, which leaves room for 70 + 30 = 100.
    QVERIFY(SaleDoors::wouldOverpay(db(), saleNo, 0, 70.01));
    QVERIFY(!SaleDoors::wouldOverpay(db(), saleNo, 0, 70));
    QVERIFY(!SaleDoors::wouldOverpay(db(), saleNo, first, 100)); // replacing the 30
    QVERIFY(SaleDoors::saveReceipt(db(), {0, saleNo, kNow.addDays(5), 70, {}}, kNow).ok);
    QCOMPARE(master("NOTRECIEVEMONEY").toDouble(), 0.0);
    // The sale closes on the date of the receipt that settled it, five days on, not on the time
    // passed as now.
    QCOMPARE(master("SendDate").toString(), DbDates::text(kNow.addDays(5)));
    // Changing the first receipt down opens the sale again.
    QVERIFY(SaleDoors::saveReceipt(db(), {first, saleNo, kNow.addDays(1), 10, {}}, kNow).ok);
    // 10 + 70 = 80 received, so 20 is open and the send date has to be cleared again.
    QCOMPARE(master("NOTRECIEVEMONEY").toDouble(), 20.0);
    QVERIFY(master("SendDate").isNull());
    QCOMPARE(violations(), QStringList());
}

void SaleDoorsTest::markPaidBooksWhatIsOpenOnce()
{
    const int goods = ShopFixture::addGoods(QStringLiteral("糖"), m_type);
    const QString saleNo = save(addCustomer(), {lineOf(goods, 1, 35.5)}, false);
    const SaleDoors::MarkPaidResult r = SaleDoors::markPaid(db(), saleNo, kNow);
    QVERIFY2(r.ok, qPrintable(r.error));
    // The sale had no receipts, so the booked amount is the full 35.50.
    QCOMPARE(r.amount, 35.5);
    QCOMPARE(number("select RECIEVEMONEY from S_SaleMaster where SaleNo = ?", {saleNo}), 35.5);
    QCOMPARE(number("select NOTRECIEVEMONEY from S_SaleMaster where SaleNo = ?", {saleNo}), 0.0);
    // The receipt keeps the day with the time set to midnight, although kNow is 10:15.
    QCOMPARE(ShopFixture::value("select RECIEVEDATE from S_RECIEVELIST where SaleNo = ?", {saleNo}).toString(),
        QStringLiteral("2026-04-02 00:00:00"));
    QVERIFY(!ShopFixture::value("select SendDate from S_SaleMaster where SaleNo = ?", {saleNo}).isNull());
    // The second call must be refused without writing, which the count of one receipt below
    // confirms.
    const SaleDoors::MarkPaidResult again = SaleDoors::markPaid(db(), saleNo, kNow);
    QVERIFY(!again.ok);
    QCOMPARE(again.error, QStringLiteral("该销售单已经收款完毕。"));
    QCOMPARE(ShopFixture::count("select count(*) from S_RECIEVELIST where SaleNo = ?", {saleNo}), 1);
    // A sale number that was never stored is refused as well.
    QVERIFY(!SaleDoors::markPaid(db(), QStringLiteral("209901010001"), kNow).ok);
    QCOMPARE(violations(), QStringList());
}

void SaleDoorsTest::addedAndChangedLinesMoveStockTotalsAndPoints()
{
    const int goods = ShopFixture::addGoods(QStringLiteral("米"), m_type,
        {{"GoodsStock", 10.0}, {"SaleAmount", 0.0}, {"GoodsPoint", 4.0}});
    const int other = ShopFixture::addGoods(QStringLiteral("面"), m_type, {{"GoodsStock", 20.0}});
    const int customId = addCustomer();
    const QString saleNo = save(customId, {lineOf(other, 2, 10, 0, 4.0)}, true);
    // -1 while the sale's only line has a cost; it becomes 0 below once a line without one joins.
    QCOMPARE(number("select mintDef1 from S_SaleMaster where SaleNo = ?", {saleNo}), -1.0);
    // Read before the new line is added, so the test can check the change without knowing how the
    // first line's profit was worked out.
    const double profit = number("select mrefDef1 from S_SaleMaster where SaleNo = ?", {saleNo});

    // The line id is left unset, which makes saveLine() add a line; the change further down reuses
    // this object with the id filled in.
    SaleDoors::Line add;
    add.saleNo = saleNo;
    add.goodsLibId = goods;
    add.quantity = 3;
    add.price = 15;
    add.money = 45;
    add.points = 12;
    add.cost = QVariant(); // no cost: the sale's cost mark follows
    add.priceFormat = QStringLiteral("0.000");
    int lineId = 0;
    const ShopLedger::DoorResult added = SaleDoors::saveLine(db(), add, kNow, &lineId);
    QVERIFY2(added.ok, qPrintable(added.error));
    QVERIFY(lineId > 0);
    // 10 in stock less 3 sold leaves 7, and the amount sold goes from 0 to 3.
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {goods}), 7.0);
    QCOMPARE(number("select SaleAmount from S_GoodsLib where GoodsLibId = ?", {goods}), 3.0);
    // 2 × 10 from the saved line plus 45 from the new one.
    QCOMPARE(number("select SaleMoney from S_SaleMaster where SaleNo = ?", {saleNo}), 65.0);
    // Without a cost there is nothing to take off, so the profit grows by the line's full 45.
    QCOMPARE(number("select mrefDef1 from S_SaleMaster where SaleNo = ?", {saleNo}), profit + 45);
    QCOMPARE(number("select mintDef1 from S_SaleMaster where SaleNo = ?", {saleNo}), 0.0);
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customId}), 12.0);
    QCOMPARE(ShopFixture::value("select StrDef1 from S_SaleMaster where SaleNo = ?", {saleNo}).toString(),
        QStringLiteral("0.000"));

    // Three down to one: two units back, eight points less on both counters.
    SaleDoors::Line change = add;
    change.saleSlaveId = lineId;
    change.goodsLibId = other; // the goods of a line never change
    change.quantity = 1;
    change.money = 15;
    change.points = 4;
    QVERIFY(SaleDoors::saveLine(db(), change, kNow).ok);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {goods}), 9.0);
    QCOMPARE(number("select SaleAmount from S_GoodsLib where GoodsLibId = ?", {goods}), 1.0);
    // Still 20 - 2 from the first save. The change named this item, yet the stock moved on the
    // goods the line was stored with.
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {other}), 18.0);
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customId}), 4.0);
    QCOMPARE(number("select TotalPoint from S_CustomInfo where CustomId = ?", {customId}), 4.0);
    // 20 from the first line plus the 15 the changed line is now worth.
    QCOMPARE(number("select SaleMoney from S_SaleMaster where SaleNo = ?", {saleNo}), 35.0);
    // The paid sale now has 35 of receipts for 35: still paid; more lines would open it.
    const QString before = snapshot();
    change.remark = QStringLiteral("只改备注");
    // Quantity, money and points are the same as stored, so the differences are zero and the stock
    // of 9 must stay put; only the remark is new.
    QVERIFY(SaleDoors::saveLine(db(), change, kNow).ok);
    QCOMPARE(ShopFixture::value("select SaleSlaveRemark from S_SaleSlave where SaleSlaveID = ?", {lineId}).toString(),
        change.remark);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {goods}), 9.0);
    // Shows that the snapshot picks up a change in one text column, which the rollback test relies
    // on.
    QVERIFY(snapshot() != before);
    QCOMPARE(violations(), QStringList());
}

// mrefDef2 on the sale holds the sum of its fees and has to follow each payout that is added,
// moved or removed.
void SaleDoorsTest::feesFollowTheirSale()
{
    const int goods = ShopFixture::addGoods(QStringLiteral("盐"), m_type);
    const int customId = addCustomer();
    const QString a = save(customId, {lineOf(goods, 1, 100)}, true);
    const QString b = save(customId, {lineOf(goods, 1, 80)}, true, kNow.addSecs(5));
    Expenses::Payout fee;
    fee.date = kNow.date();
    fee.name = QStringLiteral("运费");
    fee.money = 10;
    fee.saleNo = a;
    QString error;
    // Gives back the id of the payout row; failure is a value that is not above 0, with the reason
    // in error.
    const int first = Expenses::savePayout(db(), fee, kNow, &error);
    QVERIFY2(first > 0, qPrintable(error));
    fee.money = 15;
    // A fee marked unpaid still counts in the sale's total: 10 + 15 = 25.
    fee.mark = Expenses::unpaidMark();
    const int second = Expenses::savePayout(db(), fee, kNow, &error);
    QVERIFY(second > 0);
    QCOMPARE(number("select mrefDef2 from S_SaleMaster where SaleNo = ?", {a}), 25.0);
    QCOMPARE(Expenses::feeTotal(db(), a).count, 2);
    QCOMPARE(Expenses::feeTotal(db(), a).total, 25.0);
    // Moved to the other sale: both totals follow.
    std::optional<Expenses::Payout> moved = Expenses::loadPayout(db(), second);
    QVERIFY(moved);
    QCOMPARE(moved->mark, Expenses::unpaidMark());
    moved->saleNo = b;
    // The same id comes back, so the row was moved and not copied. The first sale falls from 25 to
    // 10 and the second rises from 0 to 15.
    QCOMPARE(Expenses::savePayout(db(), *moved, kNow, &error), second);
    QCOMPARE(number("select mrefDef2 from S_SaleMaster where SaleNo = ?", {a}), 10.0);
    QCOMPARE(number("select mrefDef2 from S_SaleMaster where SaleNo = ?", {b}), 15.0);
    QVERIFY(Expenses::removePayout(db(), first, kNow, &error));
    QCOMPARE(number("select mrefDef2 from S_SaleMaster where SaleNo = ?", {a}), 0.0);
    // Removing the same payout twice is an error with its own message, not a silent success.
    QVERIFY(!Expenses::removePayout(db(), first, kNow, &error));
    QCOMPARE(error, QStringLiteral("该支出记录已经不存在。"));
    // An item typed in joins the items once.
    QVERIFY(Expenses::addItemName(db(), QStringLiteral(" 搬运费 ")));
    // The surrounding spaces were trimmed when the name was stored, so the same word without them
    // is a duplicate.
    QVERIFY(!Expenses::addItemName(db(), QStringLiteral("搬运费")));
    QCOMPARE(Expenses::itemNames(db()), QStringList {QStringLiteral("搬运费")});
    QCOMPARE(violations(), QStringList());
}

void SaleDoorsTest::deleteRestoresCustomerAndGoods_data()
{
    // "returns" turns the second line into -4 units, "deduct" is the amount taken from the card,
    // with 0 skipping that step, and "fractions" sells two fractional quantities of one item, in
    // which case "returns" has no effect.
    QTest::addColumn<bool>("returns");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<double>("deduct");
    QTest::addColumn<bool>("fractions");
    QTest::newRow("plain unpaid") << false << false << 0.0 << false;
    QTest::newRow("paid with card deduction") << false << true << 30.0 << false;
    QTest::newRow("return sale") << true << true << 0.0 << false;
    QTest::newRow("return sale with deduction") << true << false << 5.0 << false;
    // 7 − 1.1 − 0.63 + 1.1 + 0.63 is not 7 in floating point.
    QTest::newRow("fractional quantities of one goods item") << false << true << 0.0 << true;
}

void SaleDoorsTest::deleteRestoresCustomerAndGoods()
{
    QFETCH(bool, returns);
    QFETCH(bool, paid);
    QFETCH(double, deduct);
    QFETCH(bool, fractions);
    // The earlier sale below takes one unit of this item, so the sale under test starts from a
    // stock of 7.
    const int g1 = ShopFixture::addGoods(QStringLiteral("甲"), m_type, {{"GoodsStock", 8.0}, {"GoodsPoint", 5.0}});
    const int g2 = ShopFixture::addGoods(QStringLiteral("乙"), m_type, {{"GoodsStock", 10.0}, {"GoodsPoint", 10.0}});
    const int customId = addCustomer(200);
    // An earlier sale, so that the customer's and goods' counters are not all zero.
    save(customId, {lineOf(g1, 1, 10, 5)}, true, kNow.addDays(-3));
    // Customer columns a sale may not give back: his price type and last contact date are his own record's.
    const QStringList leftOut {QStringLiteral("MyInt1"), QStringLiteral("alarmDate")};
    // Taken after the earlier sale, so deleting the later one must lead back to these values and
    // not to zero.
    const QString customerBefore = rowText("S_CustomInfo", "CustomId", customId, leftOut);
    const QString goodsBefore = rowText("S_GoodsLib", "GoodsLibId", g1) + rowText("S_GoodsLib", "GoodsLibId", g2);

    const QString saleNo = save(customId,
        fractions ? QList<SaleLine> {lineOf(g1, 1.1, 12, 5), lineOf(g1, 0.63, 20, 10)}
                  : QList<SaleLine> {lineOf(g1, 2, 12, 5), lineOf(g2, returns ? -4 : 1.5, 20, 10)},
        paid);
    if (deduct != 0) {
        const ShopLedger::DeductionResult d
            = ShopLedger::deduct(db(), {saleNo, deduct, QStringLiteral("Admin"), {}}, kNow);
        QVERIFY2(d.ok, qPrintable(d.error));
    }
    // A receipt and a fee are added so that the delete has rows to remove in those tables too.
    QVERIFY(SaleDoors::saveReceipt(db(), {0, saleNo, kNow, 1, {}}, kNow).ok);
    Expenses::Payout fee;
    fee.name = QStringLiteral("运费");
    fee.money = 3;
    fee.saleNo = saleNo;
    QVERIFY(Expenses::savePayout(db(), fee, kNow) > 0);
    // Guards the test itself: if the sale had not moved the customer's row, finding it unchanged
    // after the delete would prove nothing.
    QVERIFY(customerBefore != rowText("S_CustomInfo", "CustomId", customId, leftOut));

    const int logRows = ShopFixture::count("select count(*) from S_MONEYLOG2");
    const SaleDoors::DeleteResult r = SaleDoors::deleteSale(db(), saleNo, kNow, QStringLiteral("Admin"));
    QVERIFY2(r.ok, qPrintable(r.error));
    // The whole card deduction goes back to the customer, or 0 where nothing was deducted.
    QCOMPARE(r.credited, deduct);
    QCOMPARE(rowText("S_CustomInfo", "CustomId", customId, leftOut), customerBefore);
    // Compared as exact text, so the stock must be 7 again and not a value that is merely close to
    // it.
    QCOMPARE(rowText("S_GoodsLib", "GoodsLibId", g1) + rowText("S_GoodsLib", "GoodsLibId", g2), goodsBefore);
    for (const char* table : {"S_SaleMaster", "S_SaleSlave", "S_RECIEVELIST", "S_PayoutList"})
        QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from %1 where SaleNo = ?").arg(QLatin1String(table)),
                     {saleNo}),
            0);
    // The log keeps the deduction and gets its refund; it is never rewritten.
    QCOMPARE(ShopFixture::count("select count(*) from S_MONEYLOG2"), logRows + (deduct != 0 ? 1 : 0));
    QCOMPARE(violations(), QStringList());
    // A second delete has to find no sale, and says so instead of crediting the card again.
    const SaleDoors::DeleteResult again = SaleDoors::deleteSale(db(), saleNo, kNow, {});
    QVERIFY(!again.ok);
    QCOMPARE(again.error, QStringLiteral("该销售单已经不存在。"));
}

void SaleDoorsTest::deleteTakesBackWhatTheSalePutOnTheAccumulatedPoints_data()
{
    // The sale's lines as "quantity:points", then the doors: "change <line> <quantity>:<points>", "drop <line>",
    // "forget" (the sale loses its record of what it put there, as a sale saved before it kept one).
    QTest::addColumn<QStringList>("lines");
    // The delete must reverse what was really added, not what the final lines would suggest. Take
    // "saved below zero, typed up to 0": the save adds nothing for -3, the change to 0 adds 3, and
    // the total stands at 33. The lines now sum to 0, so going by them would leave 33 instead of
    // 30.
    QTest::addColumn<QStringList>("doors");
    QTest::newRow("one point typed down to -5") << QStringList {"1:1"} << QStringList {"change 0 1:-5"};
    QTest::newRow("saved below zero, typed up to 0") << QStringList {"1:-3"} << QStringList {"change 0 1:0"};
    QTest::newRow("saved at zero, points typed in") << QStringList {"2:0"} << QStringList {"change 0 2:4"};
    // The return puts -2 on the total and the change to -1 moves it by +1, so the sale stands at
    // -1. No line is a return any more, yet the delete still has to give that 1 point back.
    QTest::newRow("return sale made a sale below zero")
        << QStringList {"-1:-2", "1:0"} << QStringList {"change 0 1:-1"};
    // The save adds 5, the drop takes 3 and the change from 2 to -1 takes 3 more, so the sale ends
    // at -1.
    QTest::newRow("line dropped, the other typed below zero")
        << QStringList {"1:2", "1:3"} << QStringList {"drop 1", "change 0 1:-1"};
    QTest::newRow("saved before the record was kept") << QStringList {"1:1"} << QStringList {"forget", "change 0 1:-5"};
    QTest::newRow("a new line below zero") << QStringList {"1:2"} << QStringList {"change new 1:-7"};
}

void SaleDoorsTest::deleteTakesBackWhatTheSalePutOnTheAccumulatedPoints()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, doors);
    const int goods = ShopFixture::addGoods(QStringLiteral("积"), m_type, {{"GoodsStock", 50.0}});
    const int customId = addCustomer();
    // These 30 points belong to no sale. They give the counters room to sink, for instance to 25
    // when a line of 1 is typed down to -5, and are what must remain after the delete.
    QVERIFY(Db::exec(
        db(), QStringLiteral("update S_CustomInfo set NowPoint = 30, TotalPoint = 30 where CustomId = ?"), {customId}));
    // Splits "1:-5" into quantity 1 and points -5.
    const auto parsed = [](const QString& text) {
        const QStringList parts = text.split(QLatin1Char(':'));
        return std::pair {parts[0].toDouble(), parts[1].toDouble()};
    };
    QList<SaleLine> saleLines;
    for (const QString& text : lines) {
        const auto [quantity, points] = parsed(text);
        // The points in the data are for the whole line, so they replace what lineOf() works out
        // per unit.
        saleLines << lineOf(goods, quantity, 10);
        saleLines.last().points = points;
    }
    const QString saleNo = save(customId, saleLines, false);
    // Line ids in ascending order, so that number 0 in the data means the first saved line. The
    // list is not changed by "drop" or "change new", so later numbers keep their meaning.
    QList<int> ids;
    QSqlQuery q
        = Db::query(db(), QStringLiteral("select SaleSlaveID from S_SaleSlave where SaleNo = ? order by 1"), {saleNo});
    while (q.next())
        ids << q.value(0).toInt();
    for (const QString& door : doors) {
        const QStringList words = door.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("forget")) {
            QVERIFY(
                Db::exec(db(), QStringLiteral("update S_SaleMaster set IncPoint = null where SaleNo = ?"), {saleNo}));
        } else if (words[0] == QLatin1String("drop")) {
            QVERIFY(ShopLedger::deleteLine(db(), ids[words[1].toInt()], kNow).ok);
        } else {
            const auto [quantity, points] = parsed(words[2]);
            SaleDoors::Line l;
            // Id 0 asks saveLine() for a new line.
            l.saleSlaveId = words[1] == QLatin1String("new") ? 0 : ids[words[1].toInt()];
            l.saleNo = saleNo;
            l.goodsLibId = goods;
            l.quantity = quantity;
            l.price = 10;
            l.money = SaleLineMath::amount(10, quantity, {});
            l.points = points;
            const ShopLedger::DoorResult r = SaleDoors::saveLine(db(), l, kNow);
            QVERIFY2(r.ok, qPrintable(r.error));
        }
    }
    const SaleDoors::DeleteResult r = SaleDoors::deleteSale(db(), saleNo, kNow, QStringLiteral("Admin"));
    QVERIFY2(r.ok, qPrintable(r.error));
    // Both counters are checked, since a door can move one without the other.
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customId}), 30.0);
    QCOMPARE(number("select TotalPoint from S_CustomInfo where CustomId = ?", {customId}), 30.0);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {goods}), 50.0);
}

void SaleDoorsTest::aFailingDoorLeavesNothing_data()
{
    QTest::addColumn<QString>("door");
    QTest::addColumn<QString>("trigger");
    const QStringList doors {"receipt", "deleteReceipt", "markPaid", "addLine", "changeLine", "fee", "deleteSale"};
    const QStringList triggers {"update on S_SaleMaster", "update on S_GoodsLib", "update on S_CustomInfo",
        "insert on S_RECIEVELIST", "delete on S_RECIEVELIST", "insert on S_SaleSlave", "update on S_SaleSlave",
        "insert on S_MONEYLOG2", "delete on S_SaleSlave", "delete on S_SaleMaster", "insert on S_PayoutList"};
    // Pairs each door with each trigger, 7 × 11 = 77 rows, including pairs where the door never
    // touches the trigger's table.
    for (const QString& door : doors) {
        for (const QString& trigger : triggers)
            QTest::newRow(qPrintable(door + QLatin1Char(' ') + trigger)) << door << trigger;
    }
}

void SaleDoorsTest::aFailingDoorLeavesNothing()
{
    QFETCH(QString, door);
    QFETCH(QString, trigger);
    const int goods = ShopFixture::addGoods(QStringLiteral("丙"), m_type, {{"GoodsStock", 9.0}, {"GoodsPoint", 1.0}});
    const int customId = addCustomer(100);
    const QString saleNo = save(customId, {lineOf(goods, 2, 30, 1), lineOf(goods, 1, 5, 1)}, false);
    // Deduction and receipt come before the trigger is created; otherwise the trigger could refuse
    // the setup instead of the door under test.
    QVERIFY(ShopLedger::deduct(db(), {saleNo, 20, QStringLiteral("Admin"), {}}, kNow).ok);
    int receipt = 0;
    QVERIFY(SaleDoors::saveReceipt(db(), {0, saleNo, kNow, 10, {}}, kNow, &receipt).ok);
    // The lowest id is the first saved line, 2 units at 30, which "changeLine" raises to 4.
    const int line = ShopFixture::value("select min(SaleSlaveID) from S_SaleSlave where SaleNo = ?", {saleNo}).toInt();
    // Makes the database refuse one kind of write, so the door fails at that statement, possibly
    // after others have gone through. The fixed name can be reused because each row starts with a
    // new fixture.
    QVERIFY(Db::exec(db(), QStringLiteral("create trigger refuse before %1 begin select raise(abort, 'refused'); end")
                               .arg(trigger)));
    const QString before = snapshot();
    bool ok = true;
    if (door == "receipt") {
        ok = SaleDoors::saveReceipt(db(), {0, saleNo, kNow, 5, {}}, kNow).ok;
    } else if (door == "deleteReceipt") {
        ok = SaleDoors::deleteReceipt(db(), receipt, kNow).ok;
    } else if (door == "markPaid") {
        ok = SaleDoors::markPaid(db(), saleNo, kNow).ok;
    } else if (door == "addLine" || door == "changeLine") {
        SaleDoors::Line l;
        l.saleSlaveId = door == "changeLine" ? line : 0;
        l.saleNo = saleNo;
        l.goodsLibId = goods;
        l.quantity = 4;
        l.price = 30;
        l.money = 120;
        l.points = 4;
        ok = SaleDoors::saveLine(db(), l, kNow).ok;
    } else if (door == "fee") {
        Expenses::Payout fee;
        fee.name = QStringLiteral("运费");
        fee.money = 3;
        fee.saleNo = saleNo;
        ok = Expenses::savePayout(db(), fee, kNow) > 0;
    } else {
        // Reached by "deleteSale" and by any name without a branch above, so a door added to the
        // data needs its own branch.
        ok = SaleDoors::deleteSale(db(), saleNo, kNow, {}).ok;
    }
    if (ok) {
        // The trigger's table is not one this door writes.
        QVERIFY(snapshot() != before);
        QCOMPARE(violations(), QStringList());
    } else {
        // A refused door must also undo the statements that succeeded before the refused one.
        QCOMPARE(snapshot(), before);
    }
}

// Runs 200 random steps and checks the whole ledger after each, so a failure points to the step
// that caused it. Beside the database it keeps what each sale should have put on its customer's
// accumulated points.
void SaleDoorsTest::randomSequencesOfEveryDoorKeepTheInvariants()
{
    // A fixed seed, so the draws taken from rng are the same in each run.
    QRandomGenerator rng(20260402);
    QList<int> goods;
    for (int i = 0; i < 5; ++i) {
        goods << ShopFixture::addGoods(QStringLiteral("货%1").arg(i), m_type,
            {{"GoodsStock", 50.0}, {"GoodsPoint", double(i % 3)}});
        // Tells the goods check what each item started with.
        m_stock.insert(goods.last(), 50.0);
    }
    for (int i = 0; i < 3; ++i)
        addCustomer(300);
    // Deleted sales stay in this list, so later steps also call doors on sales that are gone and
    // must meet a proper refusal.
    QStringList sales;
    // What each sale has put on its customer's accumulated points, worked out from the doors' own rules: the save
    // adds the sum when it is above 0 or goods come back, every line change and line delete moves it.
    QMap<QString, double> applied;
    QMap<QString, int> customerOf;
    // Each customer starts at 0, so one without sales is checked too. Rounding after each addition
    // keeps binary fractions from piling up.
    const auto expectedTotals = [&] {
        QMap<int, double> totals;
        for (int id : std::as_const(m_customers))
            totals.insert(id, 0.0);
        for (auto it = applied.begin(); it != applied.end(); ++it)
            totals[customerOf.value(it.key())] = SSWR(totals.value(customerOf.value(it.key())) + it.value());
        return totals;
    };
    // Points as the line editor takes them: mostly earned, sometimes typed, below zero too.
    const auto linePoints = [&](double quantity) {
        // One time in four a typed value from -8.00 to 3.99, otherwise the quantity times 0, 1 or
        // 2 points.
        return rng.bounded(4) == 0 ? (rng.bounded(1200) - 800) / 100.0 : SSWR(quantity * rng.bounded(3));
    };
    const auto storedPoints = [](const QVariant& lineId) {
        return ShopFixture::value("select coalesce(SaleSlavePoint, 0) from S_SaleSlave where SaleSlaveID = ?", {lineId})
            .toDouble();
    };
    QDateTime now = kNow;
    // Needs at least one sale; the choice of op below makes sure of that.
    const auto anySale = [&] { return sales.at(rng.bounded(int(sales.size()))); };
    // SQLite's own random() picks the row, independently of rng. An empty table gives a null
    // value, which callers test for.
    const auto anyRow = [&](const QString& sql) { return ShopFixture::value(sql + " order by random() limit 1"); };
    for (int step = 0; step < 200; ++step) {
        now = now.addSecs(1 + rng.bounded(3000));
        // With no sale yet the step has to be a save. Otherwise twelve equal chances are shared
        // out, two each for saves, line edits and receipts and one for each of the rest.
        const int op = sales.isEmpty() ? 0 : rng.bounded(12);
        QString what = QString::number(op);
        bool ok = true;
        QString error;
        if (op <= 1) {
            QList<SaleLine> lines;
            double points = 0;
            bool takenBack = false;
            for (int k = 0, n = 1 + rng.bounded(4); k < n; ++k) {
                // One line in six returns a single unit; the others sell 0.01 to 4.00 units. A
                // quarter of the lines have no cost.
                lines << lineOf(goods.at(rng.bounded(5)), rng.bounded(6) == 0 ? -1 : (1 + rng.bounded(400)) / 100.0,
                    rng.bounded(4000) / 100.0, rng.bounded(3), rng.bounded(4) == 0 ? QVariant() : QVariant(1.5));
                if (rng.bounded(6) == 0)
                    lines.last().points = -rng.bounded(500) / 100.0; // typed below zero
                points += lines.last().points;
                takenBack = takenBack || lines.last().quantity < 0;
            }
            const int customId = m_customers.at(rng.bounded(3));
            sales << save(customId, lines, rng.bounded(2) == 0, now);
            // Points of -2 on a sale without returned goods count as 0, but with a returned line
            // they count as -2. Later changes move the figure from there.
            applied.insert(sales.last(), SSWR(points) > 0 || takenBack ? SSWR(points) : 0.0);
            customerOf.insert(sales.last(), customId);
            what = QStringLiteral("save ") + sales.last();
        } else if (op == 2 || op == 3) {
            SaleDoors::Line l;
            const QVariant existing = rng.bounded(2) ? anyRow("select SaleSlaveID from S_SaleSlave") : QVariant();
            // A null value becomes 0, so the same call adds a line or changes one.
            l.saleSlaveId = existing.toInt();
            l.saleNo = existing.isNull()
                ? anySale()
                : ShopFixture::value("select SaleNo from S_SaleSlave where SaleSlaveID = ?", {existing}).toString();
            // Drawn for existing lines too, where it must have no effect because a line keeps its
            // goods.
            l.goodsLibId = goods.at(rng.bounded(5));
            l.quantity = (1 + rng.bounded(500)) / 100.0;
            l.price = rng.bounded(3000) / 100.0;
            l.money = SaleLineMath::amount(l.price, l.quantity, {});
            l.points = linePoints(l.quantity);
            l.cost = rng.bounded(3) == 0 ? QVariant() : QVariant(2.5);
            l.priceFormat = QStringLiteral("0.00");
            // Has to be read before saveLine() overwrites it, since the expected change is new
            // points less old.
            const double before = existing.isNull() ? 0.0 : storedPoints(existing);
            const auto r = SaleDoors::saveLine(db(), l, now);
            // The one refusal allowed here, because the sale drawn may already have been deleted.
            ok = r.ok || r.error == QStringLiteral("该销售单已经不存在。");
            error = r.error;
            if (r.ok)
                applied[l.saleNo] = SSWR(applied.value(l.saleNo) + SSWR(l.points - before));
            what = QStringLiteral("line %1 of %2").arg(l.saleSlaveId).arg(l.saleNo);
        } else if (op == 4) {
            const QVariant line = anyRow("select SaleSlaveID from S_SaleSlave");
            if (!line.isNull()) {
                const QString saleNo
                    = ShopFixture::value("select SaleNo from S_SaleSlave where SaleSlaveID = ?", {line}).toString();
                // Read before the delete, as the row is gone afterwards.
                const double points = storedPoints(line);
                ok = ShopLedger::deleteLine(db(), line.toInt(), now).ok;
                if (ok)
                    applied[saleNo] = SSWR(applied.value(saleNo) - points);
            }
            what = QStringLiteral("delete line");
        } else if (op == 5 || op == 6) {
            const QVariant existing = rng.bounded(3) == 0 ? anyRow("select RECIEVELISTID from S_RECIEVELIST") : QVariant();
            QString saleNo = existing.isNull()
                ? anySale()
                : ShopFixture::value("select SaleNo from S_RECIEVELIST where RECIEVELISTID = ?", {existing}).toString();
            // Amounts run from -10.00 to 49.99, so negative receipts are written too and an exact
            // zero must be refused.
            const auto r = SaleDoors::saveReceipt(db(),
                {existing.toInt(), saleNo, now, (rng.bounded(6000) - 1000) / 100.0, {}}, now);
            ok = r.ok || r.error == QStringLiteral("收款金额不能为0。") || r.error == QStringLiteral("该销售单已经不存在。");
            error = r.error;
            what = QStringLiteral("receipt ") + saleNo;
        } else if (op == 7) {
            const QVariant existing = anyRow("select RECIEVELISTID from S_RECIEVELIST");
            if (!existing.isNull())
                ok = SaleDoors::deleteReceipt(db(), existing.toInt(), now).ok;
            what = QStringLiteral("delete receipt");
        } else if (op == 8) {
            const auto r = SaleDoors::markPaid(db(), anySale(), now);
            // Both refusals are normal here: the sale may be settled already or no longer exist.
            ok = r.ok || r.error == QStringLiteral("该销售单已经收款完毕。") || r.error == QStringLiteral("该销售单已经不存在。");
            error = r.error;
            what = QStringLiteral("mark paid");
        } else if (op == 9) {
            if (rng.bounded(2)) {
                Expenses::Payout fee;
                fee.name = QStringLiteral("费用");
                fee.money = rng.bounded(2000) / 100.0;
                fee.saleNo = anySale();
                ok = Expenses::savePayout(db(), fee, now, &error) > 0
                    || error == QStringLiteral("该销售单已经不存在。");
            } else {
                const QVariant fee = anyRow("select PayoutListID from S_PayoutList");
                if (!fee.isNull())
                    ok = Expenses::removePayout(db(), fee.toInt(), now, &error);
            }
            what = QStringLiteral("fee");
        } else if (op == 10) {
            const QString saleNo = anySale();
            const double due = ShopLedger::cardDue(db(), saleNo);
            // Tries between -25% and 124% of what is due, so negative, zero and too large amounts
            // all occur. The result is not looked at, because a refusal is a fair answer; the
            // checks after the step judge the outcome.
            ShopLedger::deduct(db(), {saleNo, SSWR(due * (rng.bounded(150) - 25) / 100.0), "Admin", {}}, now);
            if (rng.bounded(2)) {
                MemberCard::TopUp t;
                t.customId = m_customers.at(rng.bounded(3));
                // From 0.01 to 100.00, never zero.
                t.amount = rng.bounded(10000) / 100.0 + 0.01;
                ok = MemberCard::topUp(db(), t, now).ok;
            }
            what = QStringLiteral("deduct or top up ") + saleNo;
        } else {
            const QString saleNo = anySale();
            const auto r = SaleDoors::deleteSale(db(), saleNo, now, QStringLiteral("Admin"));
            ok = r.ok || r.error == QStringLiteral("该销售单已经不存在。");
            error = r.error;
            // The delete takes the sale's share back, so it no longer counts towards the
            // customer's expected total.
            if (r.ok)
                applied.remove(saleNo);
            what = QStringLiteral("delete ") + saleNo;
        }
        // Tells an unexpected refusal apart from a broken ledger, which the next check reports
        // with the same step number.
        QVERIFY2(ok, qPrintable(QStringLiteral("step %1 (%2): %3").arg(step).arg(what, error)));
        const QStringList broken = violations() + LedgerCheck::totalPoints(db(), expectedTotals());
        QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("step %1 (%2): %3").arg(step).arg(what, broken.join("; "))));
        // However the steps fall, neither a card balance nor the deduction on a sale may drop
        // below zero.
        QCOMPARE(ShopFixture::count("select count(*) from S_CustomInfo where RemainMoney < 0"), 0);
        QCOMPARE(ShopFixture::count("select count(*) from S_SaleMaster where DecMoney < 0"), 0);
    }
}

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included at
// the end, after the definition.
ORVANE_TEST_CLASS(SaleDoorsTest)
#include "tst_saledoors.moc"
