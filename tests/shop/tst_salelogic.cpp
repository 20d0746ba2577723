/*
 * Runs the shop's sale logic against a database built for the test at hand, then reads the tables
 * back with plain SQL and compares them with amounts worked out by hand. Small helpers build
 * customers, lines and drafts; a test passes these to the save, delete, deduct or mark-paid calls
 * together with a fixed clock. Failure tests compare the table text from before and after the
 * refused call. The ledger rules are checked as a whole by allViolations(), and the last test
 * damages a good ledger on purpose to show that those checks notice. Two tests type into the entry
 * models directly, without a save.
 */
#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/logic/BuyCost.h"
#include "shop/logic/BuyLines.h"
#include "shop/logic/BuySave.h"
#include "shop/logic/SaleDoors.h"
#include "shop/logic/SaleLines.h"
#include "shop/logic/SaleNumbers.h"
#include "shop/logic/SaleSave.h"
#include "shop/logic/ShopLedger.h"
#include "tests/shop/LedgerCheck.h"
#include "tests/shop/SaleKillDriver.h"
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

// The clock passed to the calls as "now". Expected sale numbers start with its day, 20260314, and
// expected dates are compared with it, so changing it means changing the literals in the tests as
// well.
const QDateTime kNow(QDate(2026, 3, 14), QTime(15, 9, 26));

// Inserts a customer with the given columns and returns its id. An entry named CustomName in
// columns would replace name. Column names go into the SQL text as they are, while the values are
// bound. A failed insert ends the program with qFatal, because QVERIFY cannot be used in a
// function that returns a value.
int addCustomer(const QString& name, const QVariantMap& columns = {})
{
    QVariantMap all {{"CustomName", name}};
    for (auto it = columns.begin(); it != columns.end(); ++it)
        all.insert(it.key(), it.value());
    // One mark for each column: a name and two extra columns give "?,?,?". QVariantMap returns
    // keys() and values() in the same key order, so each value lands in its own column.
    QStringList marks(all.size(), QStringLiteral("?"));
    QString error;
    QSqlQuery q = Db::query(db(),
        QStringLiteral("insert into S_CustomInfo (%1) values (%2)").arg(all.keys().join(','), marks.join(',')),
        all.values(), &error);
    if (!error.isEmpty())
        qFatal("addCustomer: %s", qPrintable(error));
    return q.lastInsertId().toInt();
}

// Builds a line without a discount; a test that sets one afterwards must work out money again. The
// points are those of the whole line, not of one unit: quantity 2.5 with points 5 adds 5 to the
// customer. A null cost makes a line whose cost is not known.
SaleLine lineOf(int goodsLibId, double quantity, double price, double points = 0, QVariant cost = 1.0)
{
    SaleLine l;
    l.goodsLibId = goodsLibId;
    l.quantity = quantity;
    l.price = price;
    l.money = SaleLineMath::amount(price, quantity, {});
    l.points = points;
    l.cost = cost;
    return l;
}

// Builds a draft whose sale date is ten minutes before kNow, 14:59:26 against 15:09:26. The gap
// lets a test tell whether a stored date came from the sale or from the moment of saving.
SaleDraft draftFor(int customId, const QList<SaleLine>& lines, bool paid = true)
{
    SaleDraft d;
    d.customId = customId;
    d.saleDate = kNow.addSecs(-600);
    d.operatorName = QStringLiteral("Admin");
    // A draft has no separate paid flag here: a set sendDate makes the sale paid, and leaving it
    // unset makes it open.
    if (paid)
        d.sendDate = d.saleDate;
    d.lines = lines;
    return d;
}

QVariant cell(const QString& sql, const QVariantList& values = {})
{
    return ShopFixture::value(sql, values);
}

// Reads one value as a number. A null column also comes back as 0, so tests that must tell null
// from 0 use cell() with isNull().
double number(const QString& sql, const QVariantList& values = {})
{
    return cell(sql, values).toDouble();
}

// Every row of the tables a save writes, as text: equal before and after a failed save.
QString snapshot()
{
    return ShopFixture::tableText({"S_SaleMaster", "S_SaleSlave", "S_RECIEVELIST", "S_GoodsLib", "S_CustomInfo",
        "S_SALENUMBERLOG", "S_MONEYLOG2"});
}

// Joins the three ledger checks into one list, empty when all rules hold. The stock map holds the
// quantity of each goods before its first sale, not the present one: a test that sold 2 of 10
// still passes 10.
QStringList allViolations(const QMap<int, double>& stock, const QList<int>& customers)
{
    return LedgerCheck::sales(db()) + LedgerCheck::goods(db(), stock) + LedgerCheck::customers(db(), customers);
}

} // namespace

// Qt Test runs the private slots as tests, except for init(), cleanup() and those ending in _data.
// A _data slot fills the rows for the test of the same name, and init() and cleanup() run around
// every row, so no row sees the sales of another.
class SaleLogicTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saleNumbers_data();
    void saleNumbers();
    void aDeletedLastNumberIsNotIssuedAgain();
    void theTenThousandthSaleOfADayIsRefused();
    void aPaidSaveWritesLinesStockPointsReceiptAndTotals();
    void anUnpaidSaveHasNoReceipt();
    void returnsAndZeroPoints();
    void aBackDatedSaleNeverMovesTheCustomersDatesBack();
    void aFailingStepLeavesNothing_data();
    void aFailingStepLeavesNothing();
    void lineDeleteMovesTheStoredQuantityExactly();
    void aSaleLeftBelowWhatWasReceivedIsOpen();
    void aDeductionChecksTheStoredBalance();
    void lineArithmetic();
    void entryLinesRefuseWhatTheLedgerCannotHold_data();
    void entryLinesRefuseWhatTheLedgerCannotHold();
    void savesRefuseLinesBeyondTheLedger();
    void randomSequencesKeepTheInvariants();
    void killedSavesLeaveASoundFile();
    void theChecksSeeABrokenLedger_data();
    void theChecksSeeABrokenLedger();

private:
    // Owns the database of the running test row; set in init() and released in cleanup().
    std::unique_ptr<ShopFixture> m_fx;
    // Id of the goods type that init() adds, needed by each addGoods() call.
    int m_type = 0;
};

// The fixture comes first, so that the goods type is added to the new row's own database.
void SaleLogicTest::init()
{
    m_fx = std::make_unique<ShopFixture>();
    m_type = ShopFixture::addType(QStringLiteral("饮料"));
}

void SaleLogicTest::cleanup()
{
    // Released here rather than left to the next init(): the assignment there would build the new
    // fixture before destroying the old one, and two would exist at once.
    m_fx.reset();
}

// A sale number is the day as eight digits followed by a serial of four. The logged column gives
// the serial to put in the number log for that day, where 0 means no log row at all.
void SaleLogicTest::saleNumbers_data()
{
    QTest::addColumn<QStringList>("onFile");
    QTest::addColumn<int>("logged");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first of the day") << QStringList() << 0 << "202603140001";
    QTest::newRow("earlier days do not count") << QStringList {"202603130007", "202603120001"} << 0 << "202603140001";
    QTest::newRow("next of the day") << QStringList {"202603140001", "202603140002"} << 0 << "202603140003";
    QTest::newRow("other lengths do not block")
        << QStringList {"202603140005", "2026031400090", "20260314abcd"} << 0 << "202603140006";
    // The higher of the two sources counts: the file ends at 3 and the log at 7, so the next
    // serial is 8.
    QTest::newRow("the log keeps a deleted serial") << QStringList {"202603140003"} << 7 << "202603140008";
}

void SaleLogicTest::saleNumbers()
{
    QFETCH(QStringList, onFile);
    QFETCH(int, logged);
    QFETCH(QString, expected);
    for (const QString& no : onFile)
        QVERIFY(Db::exec(db(), QStringLiteral("insert into S_SaleMaster (SaleNo) values (?)"), {no}));
    if (logged)
        QVERIFY(Db::exec(db(), QStringLiteral("insert into S_SALENUMBERLOG values ('20260314', ?)"), {logged}));
    // Asking for the provisional number uses nothing up: issue() must still return the same one
    // just after.
    QCOMPARE(SaleNumbers::provisional(db(), kNow.date()), expected);
    // The number is issued inside a transaction that the caller owns and commits. The test saves
    // no sale with it, so the step to the next number afterwards comes from the log alone.
    Db::Transaction t(db());
    QString error;
    QCOMPARE(SaleNumbers::issue(db(), kNow.date(), &error), expected);
    QVERIFY(t.commit());
    // The serial must be padded back to four digits after adding 1: 202603140008 gives the day
    // 20260314 and 8 + 1 = 9, written as 0009.
    QCOMPARE(SaleNumbers::provisional(db(), kNow.date()),
        expected.left(8) + QStringLiteral("%1").arg(expected.mid(8).toInt() + 1, 4, 10, QLatin1Char('0')));
}

void SaleLogicTest::aDeletedLastNumberIsNotIssuedAgain()
{
    const int goods = ShopFixture::addGoods(QStringLiteral("可乐"), m_type);
    const int customer = addCustomer(QStringLiteral("张三"));
    const auto first = SaleSave::save(db(), draftFor(customer, {lineOf(goods, 1, 3)}), kNow);
    const auto second = SaleSave::save(db(), draftFor(customer, {lineOf(goods, 1, 3)}), kNow);
    QVERIFY2(first.ok && second.ok, qPrintable(first.error + second.error));
    QCOMPARE(second.saleNo, QStringLiteral("202603140002"));
    // Only the master row is removed, with plain SQL, so the highest number left in S_SaleMaster
    // is 0001. The log still holds 2, which is why the next sale must get 0003 and not 0002 again.
    QVERIFY(Db::exec(db(), QStringLiteral("delete from S_SaleMaster where SaleNo = ?"), {second.saleNo}));
    const auto third = SaleSave::save(db(), draftFor(customer, {lineOf(goods, 1, 3)}), kNow);
    QVERIFY2(third.ok, qPrintable(third.error));
    QCOMPARE(third.saleNo, QStringLiteral("202603140003"));
    // A second row with a number on file is refused by the unique index.
    QVERIFY(!Db::exec(db(), QStringLiteral("insert into S_SaleMaster (SaleNo) values (?)"), {first.saleNo}));
}

// The serial has four digits, so 9999 is the last of a day. The day is that of the "now" argument
// and not of the draft: the final save here keeps a sale date of 14 March and still gets
// 202603150001.
void SaleLogicTest::theTenThousandthSaleOfADayIsRefused()
{
    const int goods = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"GoodsStock", 5.0}});
    const int customer = addCustomer(QStringLiteral("张三"));
    // Starts the log at 9998, so that one save reaches the limit without writing thousands of
    // sales.
    QVERIFY(Db::exec(db(), QStringLiteral("insert into S_SALENUMBERLOG values ('20260314', 9998)")));
    const auto last = SaleSave::save(db(), draftFor(customer, {lineOf(goods, 1, 3)}), kNow);
    QVERIFY2(last.ok, qPrintable(last.error));
    QCOMPARE(last.saleNo, QStringLiteral("202603149999"));
    // Taken after the last good save, so that it measures the refused one alone. The number log is
    // part of the text, so a refusal must not move the log either.
    const QString before = snapshot();
    const auto refused = SaleSave::save(db(), draftFor(customer, {lineOf(goods, 1, 3)}), kNow);
    QVERIFY(!refused.ok);
    QCOMPARE(refused.error, SaleNumbers::exhaustedMessage());
    QCOMPARE(snapshot(), before);
    // The next day starts again.
    QCOMPARE(SaleSave::save(db(), draftFor(customer, {lineOf(goods, 1, 3)}), kNow.addDays(1)).saleNo,
        QStringLiteral("202603150001"));
}

// Traces one paid sale through the tables it touches. Cola: 2.5 × 3.10 = 7.75. Tea: 1 × 4.555 ×
// 0.5 = 2.2775, rounded to 2.28. The total is 10.03, all of it received through one receipt.
void SaleLogicTest::aPaidSaveWritesLinesStockPointsReceiptAndTotals()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"GoodsStock", 10.0}});
    // Counters left empty by an import count as 0.
    const int tea = ShopFixture::addGoods(
        QStringLiteral("绿茶"), m_type, {{"GoodsStock", QVariant()}, {"SaleAmount", QVariant()}});
    const int customer = addCustomer(QStringLiteral("张三"), {{"MyInt1", 0}, {"NowPoint", QVariant()}});
    SaleDraft d = draftFor(customer, {lineOf(cola, 2.5, 3.1, 5, 2.0), lineOf(tea, 1, 4.555, 1, QVariant())});
    d.priceType = 1;
    d.lines[1].discount = 0.5;
    // lineOf() worked out the amount without a discount, so it has to be set again once the
    // discount is known.
    d.lines[1].money = SaleLineMath::amount(4.555, 1, 0.5);
    const auto saved = SaleSave::save(db(), d, kNow);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    const QVariantList no {saved.saleNo};
    // The total is the sum of line amounts that are already rounded, which keeps it equal to what
    // the lines show.
    QCOMPARE(saved.saleMoney, SSWR(7.75 + 2.28));
    QCOMPARE(number("select SaleMoney from S_SaleMaster where SaleNo = ?", no), saved.saleMoney);
    QCOMPARE(number("select RECIEVEMONEY from S_SaleMaster where SaleNo = ?", no), saved.saleMoney);
    QCOMPARE(number("select NOTRECIEVEMONEY from S_SaleMaster where SaleNo = ?", no), 0.0);
    QCOMPARE(ShopFixture::count("select count(*) from S_RECIEVELIST where SaleNo = ?", no), 1);
    // The receipt carries the time of saving, 15:09:26, while the customer's dates further down
    // carry the sale date, 14:59:26. The goods take the day of saving without a time.
    QCOMPARE(cell("select RECIEVEDATE from S_RECIEVELIST where SaleNo = ?", no).toString(), DbDates::text(kNow));
    // The profit is 10.03 − 5.00 = 5.03. The tea has no cost, so it takes nothing off.
    QCOMPARE(number("select mrefDef1 from S_SaleMaster where SaleNo = ?", no), SSWR(10.03 - 2.5 * 2.0));
    // 0 because one line has no cost. With a cost on all lines the mark is set, as the "complete
    // mark" row of the last test relies on.
    QCOMPARE(cell("select mintDef1 from S_SaleMaster where SaleNo = ?", no).toInt(), 0);
    QCOMPARE(cell("select SaleSlaveDisCount from S_SaleSlave where SaleNo = ? and GoodsLibId = ?", {saved.saleNo, tea}),
        QVariant(0.5));
    // A line without a discount stores null, not 0 or 1, and stays distinct from a line with a
    // discount typed in.
    QVERIFY(cell("select SaleSlaveDisCount from S_SaleSlave where SaleNo = ? and GoodsLibId = ?", {saved.saleNo, cola})
                .isNull());
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {cola}), 7.5);
    QCOMPARE(number("select SaleAmount from S_GoodsLib where GoodsLibId = ?", {cola}), 2.5);
    // Stock may go below zero: 0 − 1 = −1, and the sale is saved all the same.
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {tea}), -1.0);
    QCOMPARE(number("select SaleAmount from S_GoodsLib where GoodsLibId = ?", {tea}), 1.0);
    QCOMPARE(cell("select LastSaleDate from S_GoodsLib where GoodsLibId = ?", {cola}).toString(),
        DbDates::text(kNow.date()));
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customer}), 6.0);
    QCOMPARE(number("select TotalPoint from S_CustomInfo where CustomId = ?", {customer}), 6.0);
    QCOMPARE(cell("select MyInt1 from S_CustomInfo where CustomId = ?", {customer}).toInt(), 1);
    QCOMPARE(cell("select LastSaleDate from S_CustomInfo where CustomId = ?", {customer}).toString(),
        DbDates::text(d.saleDate));
    QCOMPARE(cell("select alarmDate from S_CustomInfo where CustomId = ?", {customer}).toString(),
        DbDates::text(d.saleDate));
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

// The whole amount, 3 × 2.50 = 7.50, stays open, and no receipt row is written, not even one of 0.
void SaleLogicTest::anUnpaidSaveHasNoReceipt()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type);
    const int customer = addCustomer(QStringLiteral("张三"));
    const auto saved = SaleSave::save(db(), draftFor(customer, {lineOf(cola, 3, 2.5)}, false), kNow);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    const QVariantList no {saved.saleNo};
    QCOMPARE(ShopFixture::count("select count(*) from S_RECIEVELIST where SaleNo = ?", no), 0);
    QCOMPARE(number("select NOTRECIEVEMONEY from S_SaleMaster where SaleNo = ?", no), 7.5);
    QCOMPARE(number("select RECIEVEMONEY from S_SaleMaster where SaleNo = ?", no), 0.0);
    QVERIFY(cell("select SendDate from S_SaleMaster where SaleNo = ?", no).isNull());
    // A sale of nothing saved without a paid date keeps none, as entered.
    const auto nothing = SaleSave::save(db(), draftFor(customer, {lineOf(cola, 0, 2.5)}, false), kNow);
    QVERIFY(nothing.ok);
    QVERIFY(cell("select SendDate from S_SaleMaster where SaleNo = ?", {nothing.saleNo}).isNull());
    QCOMPARE(number("select NOTRECIEVEMONEY from S_SaleMaster where SaleNo = ?", {nothing.saleNo}), 0.0);
    // The second sale has nothing open and no paid date, and still passes. A sale of 0 is thus an
    // exception to the rule "nothing open ⇒ paid date", which the last test shows for a sale with
    // an amount.
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

// A negative quantity is a return and runs through the same save. Stock goes 5 − (−2) = 7 and the
// sold counter ends at −2. The −4 points come off both the present and the total points: 10 to 6
// and 30 to 26.
void SaleLogicTest::returnsAndZeroPoints()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"GoodsStock", 5.0}});
    const int customer = addCustomer(QStringLiteral("张三"), {{"NowPoint", 10.0}, {"TotalPoint", 30.0}});
    QVERIFY(SaleSave::save(db(), draftFor(customer, {lineOf(cola, -2, 3, -4)}), kNow).ok);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {cola}), 7.0);
    QCOMPARE(number("select SaleAmount from S_GoodsLib where GoodsLibId = ?", {cola}), -2.0);
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customer}), 6.0);
    QCOMPARE(number("select TotalPoint from S_CustomInfo where CustomId = ?", {customer}), 26.0);
    // Points adding up to 0 change nothing.
    QVERIFY(SaleSave::save(db(), draftFor(customer, {lineOf(cola, 1, 3, 2), lineOf(cola, 1, 3, -2)}), kNow).ok);
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customer}), 6.0);
    QCOMPARE(number("select TotalPoint from S_CustomInfo where CustomId = ?", {customer}), 26.0);
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

// The customer's dates move forward only. The first sale, at 14:59:26, is later than the contact
// at 09:00 and replaces it; the January sale is earlier and changes neither date.
void SaleLogicTest::aBackDatedSaleNeverMovesTheCustomersDatesBack()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type);
    const int customer = addCustomer(QStringLiteral("张三"), {{"alarmDate", "2026-03-14 09:00:00"}});
    QVERIFY(SaleSave::save(db(), draftFor(customer, {lineOf(cola, 1, 3)}), kNow).ok);
    // One value serves for both columns below, since the first sale put its date into LastSaleDate
    // and alarmDate alike.
    const QString last = cell("select LastSaleDate from S_CustomInfo where CustomId = ?", {customer}).toString();
    SaleDraft old = draftFor(customer, {lineOf(cola, 1, 3)});
    old.saleDate = QDateTime(QDate(2026, 1, 2), QTime(8, 0));
    QVERIFY(SaleSave::save(db(), old, kNow).ok);
    QCOMPARE(cell("select LastSaleDate from S_CustomInfo where CustomId = ?", {customer}).toString(), last);
    QCOMPARE(cell("select alarmDate from S_CustomInfo where CustomId = ?", {customer}).toString(), last);
    // A contact later than the sale stays.
    QVERIFY(Db::exec(db(), "update S_CustomInfo set alarmDate = '2026-03-20 10:00:00' where CustomId = ?", {customer}));
    QVERIFY(SaleSave::save(db(), draftFor(customer, {lineOf(cola, 1, 3)}), kNow).ok);
    QCOMPARE(cell("select alarmDate from S_CustomInfo where CustomId = ?", {customer}).toString(),
        QStringLiteral("2026-03-20 10:00:00"));
}

// Each row holds the event part of a trigger that breaks one step of the save. It must name a
// statement that the save really runs: a trigger that does not fire lets the save succeed, and the
// test fails on that.
void SaleLogicTest::aFailingStepLeavesNothing_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("number log") << "before insert on S_SALENUMBERLOG";
    QTest::newRow("lines") << "before insert on S_SaleSlave";
    // The first line gets through, since the table is still empty then. The fault comes with one
    // line already written, and that line must disappear again.
    QTest::newRow("second line") << "before insert on S_SaleSlave when (select count(*) from S_SaleSlave) > 0";
    QTest::newRow("stock of the second goods") << "before update on S_GoodsLib when new.GoodsName = '绿茶'";
    QTest::newRow("customer") << "before update on S_CustomInfo";
    QTest::newRow("master") << "before insert on S_SaleMaster";
    QTest::newRow("master totals") << "before update on S_SaleMaster";
    QTest::newRow("receipt") << "before insert on S_RECIEVELIST";
}

// Breaks the save at one step and expects no trace of the others. It then removes the fault and
// saves the same draft again, to show that the failed try left nothing that would count twice.
void SaleLogicTest::aFailingStepLeavesNothing()
{
    QFETCH(QString, trigger);
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"GoodsStock", 10.0}});
    const int tea = ShopFixture::addGoods(QStringLiteral("绿茶"), m_type, {{"GoodsStock", 10.0}});
    const int customer = addCustomer(QStringLiteral("张三"), {{"NowPoint", 1.0}, {"TotalPoint", 1.0}});
    const SaleDraft d = draftFor(customer, {lineOf(cola, 2, 3, 2), lineOf(tea, 1, 5, 3)});
    // In SQLite, raise(abort) undoes just the statement that failed and leaves the transaction
    // open. The rows of earlier steps go away only if the save rolls back itself, which is what
    // the snapshot checks.
    QVERIFY(Db::exec(
        db(), QStringLiteral("create trigger fail_step %1 begin select raise(abort, '磁盘故障'); end").arg(trigger)));
    const QString before = snapshot();
    const auto failed = SaleSave::save(db(), d, kNow);
    QVERIFY(!failed.ok);
    // The database's own message must reach the caller and not be lost behind a general one.
    QVERIFY2(failed.error.contains(QStringLiteral("磁盘故障")), qPrintable(failed.error));
    QCOMPARE(snapshot(), before);
    // The retry after the fault is mended writes everything once.
    QVERIFY(Db::exec(db(), QStringLiteral("drop trigger fail_step")));
    const auto retried = SaleSave::save(db(), d, kNow);
    QVERIFY2(retried.ok, qPrintable(retried.error));
    // The failed try used up no number: its log row was rolled back with the rest.
    QCOMPARE(retried.saleNo, QStringLiteral("202603140001"));
    // 1 point at the start, then 2 and 3 from the lines, make 6. A trace of the failed try would
    // give more.
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customer}), 6.0);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {cola}), 8.0);
    QCOMPARE(ShopFixture::count("select count(*) from S_SaleSlave"), 2);
    // No customer is passed, because this one starts with a point that no sale line accounts for,
    // and the rule "points = Σ line points" could not hold.
    QCOMPARE(allViolations({{cola, 10.0}, {tea, 10.0}}, {}), QStringList());
}

// Uses a quantity of three decimals. Stock goes 10 − 0.333 − 1 = 8.667, and deleting the first
// line gives back 0.333 to make 9. Giving back a quantity rounded to 0.33 would leave 8.997.
void SaleLogicTest::lineDeleteMovesTheStoredQuantityExactly()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"GoodsStock", 10.0}});
    const int customer = addCustomer(QStringLiteral("张三"));
    const auto saved = SaleSave::save(db(), draftFor(customer, {lineOf(cola, 0.333, 3, 1), lineOf(cola, 1, 2)}), kNow);
    QVERIFY(saved.ok);
    // The lower id is the line written first, the one with 0.333.
    const int line = cell("select min(SaleSlaveID) from S_SaleSlave where SaleNo = ?", {saved.saleNo}).toInt();
    QVERIFY(ShopLedger::deleteLine(db(), line, kNow).ok);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {cola}), 9.0);
    QCOMPARE(number("select SaleAmount from S_GoodsLib where GoodsLibId = ?", {cola}), 1.0);
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customer}), 0.0);
    QCOMPARE(number("select SaleMoney from S_SaleMaster where SaleNo = ?", {saved.saleNo}), 2.0);
    QCOMPARE(allViolations({{cola, 10.0}}, {customer}), QStringList());
    // A line already gone is an error, and nothing moves.
    const QString before = snapshot();
    QVERIFY(!ShopLedger::deleteLine(db(), line, kNow).ok);
    QCOMPARE(snapshot(), before);
}

// Deleting a line of a paid sale leaves its receipt alone. The total drops to 0 while 5.00 stays
// received, so 0 − 5 = −5 is open and the paid date is cleared. Marking the sale paid then books
// −5 and sets the date again.
void SaleLogicTest::aSaleLeftBelowWhatWasReceivedIsOpen()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type);
    const int customer = addCustomer(QStringLiteral("张三"));
    const auto saved = SaleSave::save(db(), draftFor(customer, {lineOf(cola, 1, 5)}), kNow);
    const int line = cell("select SaleSlaveID from S_SaleSlave where SaleNo = ?", {saved.saleNo}).toInt();
    QVERIFY(ShopLedger::deleteLine(db(), line, kNow).ok);
    QCOMPARE(number("select SaleMoney from S_SaleMaster where SaleNo = ?", {saved.saleNo}), 0.0);
    QCOMPARE(number("select NOTRECIEVEMONEY from S_SaleMaster where SaleNo = ?", {saved.saleNo}), -5.0);
    QVERIFY(cell("select SendDate from S_SaleMaster where SaleNo = ?", {saved.saleNo}).isNull());
    // Paying the 5.00 back settles it.
    const SaleDoors::MarkPaidResult back = SaleDoors::markPaid(db(), saved.saleNo, kNow);
    QVERIFY2(back.ok, qPrintable(back.error));
    QCOMPARE(back.amount, -5.0);
    QCOMPARE(number("select NOTRECIEVEMONEY from S_SaleMaster where SaleNo = ?", {saved.saleNo}), 0.0);
    QVERIFY(!cell("select SendDate from S_SaleMaster where SaleNo = ?", {saved.saleNo}).isNull());
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

void SaleLogicTest::aDeductionChecksTheStoredBalance()
{
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type);
    const int customer = addCustomer(QStringLiteral("张三"), {{"RemainMoney", 30.0}, {"AlarmContent", "充值扣款"}});
    // The balance must equal the sum of the card log, so the opening 30 needs a log row of its
    // own; without it the check at the end would fail.
    QVERIFY(Db::exec(db(), "insert into S_MONEYLOG2 (LOGFLAG, CUSTOMID, CHARGEMONEY) values (1, ?, 30)", {customer}));
    const auto saved = SaleSave::save(db(), draftFor(customer, {lineOf(cola, 5, 5)}), kNow);
    QCOMPARE(ShopLedger::cardDue(db(), saved.saleNo), 25.0);
    auto first = ShopLedger::deduct(db(), {saved.saleNo, 20, "Admin", {}}, kNow);
    QVERIFY2(first.ok, qPrintable(first.error));
    QCOMPARE(first.remaining, 10.0);
    // The balance on file counts, not what a window showed before (30): 20 more would leave −10.
    const QString before = snapshot();
    auto second = ShopLedger::deduct(db(), {saved.saleNo, 20, "Admin", {}}, kNow);
    QVERIFY(!second.ok);
    QCOMPARE(second.error, QStringLiteral("余额不够！"));
    QCOMPARE(snapshot(), before);
    // A negative amount gives money back to the card. −21 is more than the 20 deducted so far and
    // is refused. −5 passes, leaving 20 − 5 = 15 deducted and 10 + 5 = 15 on the card.
    QVERIFY(!ShopLedger::deduct(db(), {saved.saleNo, -21, "Admin", {}}, kNow).ok);
    QVERIFY(ShopLedger::deduct(db(), {saved.saleNo, -5, "Admin", {}}, kNow).ok);
    QCOMPARE(number("select RemainMoney from S_CustomInfo where CustomId = ?", {customer}), 15.0);
    QCOMPARE(number("select DecMoney from S_SaleMaster where SaleNo = ?", {saved.saleNo}), 15.0);
    QCOMPARE(allViolations({}, {customer}), QStringList());
}

void SaleLogicTest::lineArithmetic()
{
    // The line rules: amount from price, quantity and discount; the batch discount stores its discount so that a
    // re-typed quantity keeps the line's amount rule.
    QCOMPARE(SaleLineMath::amount(10, 3, 0.5), 15.0);
    QCOMPARE(SaleLineMath::amount(10, 3, {}), 30.0);
    QCOMPARE(SaleLineMath::amount(0.1, 3, {}), 0.3);
    QCOMPARE(SaleLineMath::points(1.5, 3), 4.5);
    SaleLinesModel model;
    SaleGoodsItem item;
    item.goodsLibId = 1;
    item.retailPrice = 10;
    model.appendLine();
    model.fillLine(0, item, 0, {});
    QVERIFY(model.setData(model.index(0, SaleLinesModel::ColQuantity), "3"));
    // Brings the total of 30 down to 25. The discount is 25 / 30, kept to four places as 0.8333.
    model.applyBatchDiscount(30, 25);
    QCOMPARE(model.line(0).money, 25.0);
    const double discount = model.line(0).discount.toDouble();
    QCOMPARE(discount, 0.8333);
    // Typing the same quantity makes the model work out the amount anew from the stored discount:
    // 10 × 3 × 0.8333 = 24.999, which rounds to 25.00 again.
    QVERIFY(model.setData(model.index(0, SaleLinesModel::ColQuantity), "3"));
    QCOMPARE(model.line(0).money, SaleLineMath::amount(10, 3, discount));
    // An amount above price × quantity is refused.
    QSignalSpy refused(&model, &SaleLinesModel::entryRefused);
    const double kept = model.line(0).money;
    model.setData(model.index(0, SaleLinesModel::ColMoney), "31");
    QCOMPARE(refused.size(), 1);
    QCOMPARE(model.line(0).money, kept);
    // A typed amount within the limit is turned into a discount: 12 / 30 = 0.4.
    QVERIFY(model.setData(model.index(0, SaleLinesModel::ColMoney), "12"));
    QCOMPARE(model.line(0).discount.toDouble(), 0.4);
}

// A row types one text into the first line and gives the exact message expected. The limit of
// 1000000000 applies to the typed value, to the line's amount and points, and to the total, in
// both directions where a value may be negative.
void SaleLogicTest::entryLinesRefuseWhatTheLedgerCannotHold_data()
{
    QTest::addColumn<bool>("sale");
    QTest::addColumn<double>("other"); // the amount of a second line, 0: none
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: taken
    // The first line: 1 × 13.60, 20 points a unit on the sale.
    const int sq = SaleLinesModel::ColQuantity;
    // The amount would be too large as well, but the message names the quantity: the typed value
    // is checked before what follows from it.
    QTest::newRow("sale: a bar code as the quantity") << true << 0.0 << sq << "6948425828790"
                                                      << "销售数量不能超过1000000000。";
    QTest::newRow("sale: a quantity below the least") << true << 0.0 << sq << "-99999999999999999999"
                                                      << "销售数量不能小于-1000000000。";
    // 80000000 × 13.60 = 1088000000. The points would also be too many, at 20 × 80000000, so this
    // row fixes that the amount is reported first.
    QTest::newRow("sale: a line beyond") << true << 0.0 << sq << "80000000"
                                         << "这一行的销售金额将是1088000000.00，不能超过1000000000。";
    // Here the amount, 60000000 × 13.60 = 816000000, is allowed, and the points alone break the
    // limit: 20 × 60000000 = 1200000000.
    QTest::newRow("sale: its points beyond") << true << 0.0 << sq << "60000000"
                                             << "这一行的积分将是1200000000.00，不能超过1000000000。";
    // The line itself is allowed at 408000000. With the 600000000 of the second line the total
    // comes to 1008000000.
    QTest::newRow("sale: the total beyond") << true << 6e8 << sq << "30000000"
                                            << "这张销售单的总金额将是1008000000.00，不能超过1000000000。";
    QTest::newRow("sale: a price beyond") << true << 0.0 << int(SaleLinesModel::ColPrice) << "1000000000.01"
                                          << "单价不能超过1000000000。";
    // The limit itself is allowed: 1 × 1000000000 is taken, while one cent more is refused in the
    // row before.
    QTest::newRow("sale: the largest price taken") << true << 0.0 << int(SaleLinesModel::ColPrice) << "1000000000"
                                                   << "";
    QTest::newRow("sale: an amount beyond") << true << 0.0 << int(SaleLinesModel::ColMoney) << "-1000000000.01"
                                            << "销售金额不能小于-1000000000。";
    const int bq = BuyLinesModel::ColQuantity;
    QTest::newRow("purchase: a bar code as the quantity") << false << 0.0 << bq << "6948425828790"
                                                          << "入库数量不能超过1000000000。";
    QTest::newRow("purchase: a line beyond") << false << 0.0 << bq << "80000000"
                                             << "这一行的入库金额将是1088000000.00，不能超过1000000000。";
    QTest::newRow("purchase: the total beyond") << false << 6e8 << bq << "30000000"
                                                << "这张入库单的总金额将是1008000000.00，不能超过1000000000。";
    QTest::newRow("purchase: the largest price taken") << false << 0.0 << int(BuyLinesModel::ColPrice) << "1000000000"
                                                       << "";
    QTest::newRow("purchase: a price beyond") << false << 0.0 << int(BuyLinesModel::ColPrice)
                                              << "99999999999999999999" << "进货单价不能超过1000000000。";
    QTest::newRow("purchase: a typed cost beyond") << false << 0.0 << int(BuyLinesModel::ColCost) << "2e9"
                                                   << "成本单价不能超过1000000000。";
}

// Runs the same steps on the sale or the purchase model through their common base. A refused entry
// must return false, send one signal and leave the line as it was; an accepted one must send none.
void SaleLogicTest::entryLinesRefuseWhatTheLedgerCannotHold()
{
    QFETCH(bool, sale);
    QFETCH(double, other);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    SaleLinesModel saleLines;
    BuyLinesModel buyLines;
    // One of the rows types a cost, so the purchase model is put under the manual cost rule before
    // its lines are filled.
    buyLines.setCostRule(BuyCost::Manual);
    // The cast gives both branches a common type. Without it the conditional would have two
    // unrelated model classes, and the code would not compile.
    EntryLinesModel& lines = sale ? static_cast<EntryLinesModel&>(saleLines) : buyLines;
    // Appends a line and fills it so that its amount equals the price. A QVERIFY that fails in
    // here leaves only the lambda and not the test; for the first line the amount check after the
    // calls would then fail too.
    const auto fill = [&](int row, double price) {
        lines.appendLine();
        if (sale) {
            SaleGoodsItem item;
            item.goodsLibId = row + 1;
            item.retailPrice = price;
            item.points = row == 0 ? 20 : 0;
            saleLines.fillLine(row, item, 0, {});
        } else {
            BuyGoodsItem item;
            item.goodsLibId = row + 1;
            item.lastPrice = price;
            buyLines.fillLine(row, item);
            // The purchase line gets its quantity here, while the sale line has the quantity 1
            // from fillLine(): its amount is expected to be 13.60 without any typing.
            QVERIFY(buyLines.setData(buyLines.index(row, BuyLinesModel::ColQuantity), "1"));
        }
    };
    fill(0, 13.6);
    if (other != 0)
        fill(1, other);
    const auto money = [&] { return sale ? saleLines.line(0).money : buyLines.line(0).money; };
    QCOMPARE(money(), 13.6);
    const QVariant before = lines.data(lines.index(0, column), Qt::EditRole);
    QSignalSpy refused(&lines, &EntryLinesModel::entryRefused);
    const bool taken = lines.setData(lines.index(0, column), typed);
    if (message.isEmpty()) {
        QVERIFY(taken);
        QCOMPARE(refused.size(), 0);
        // Both accepted rows type the largest price on a quantity of 1. A new row with an empty
        // message must also end at 1000000000, or this needs its own column.
        QCOMPARE(money(), 1e9);
        return;
    }
    QVERIFY(!taken);
    QCOMPARE(refused.size(), 1);
    // The signal carries the row, the column, the message and the text exactly as typed.
    QCOMPARE(refused[0].value(0).toInt(), 0);
    QCOMPARE(refused[0].value(1).toInt(), column);
    QCOMPARE(refused[0].value(2).toString(), message);
    QCOMPARE(refused[0].value(3).toString(), typed);
    // The line keeps what it had.
    QCOMPARE(money(), 13.6);
    QCOMPARE(lines.data(lines.index(0, column), Qt::EditRole), before);
}

void SaleLogicTest::savesRefuseLinesBeyondTheLedger()
{
    // Lines that came otherwise than typed (a price an older version stored for the goods, a scanner's count).
    const int goods = ShopFixture::addGoods(QStringLiteral("旧价"), m_type, {{"GoodsStock", 10.0}});
    const int customer = addCustomer(QStringLiteral("张三"));
    const QString before = snapshot();
    // Quantity, price and amount are set without the entry models, so the save has to apply the
    // limits itself. The price of 2e9 is reported, although the amount is just as large.
    SaleSave::Result sold = SaleSave::save(db(), draftFor(customer, {lineOf(goods, 1, 2e9)}), kNow);
    QVERIFY(!sold.ok);
    QCOMPARE(sold.error, QStringLiteral("单价不能超过1000000000。"));
    // Each line is allowed at 2 × 300000000 = 600000000; only their sum, 1200000000, is not.
    sold = SaleSave::save(db(), draftFor(customer, {lineOf(goods, 2, 3e8), lineOf(goods, 2, 3e8)}), kNow);
    QVERIFY(!sold.ok);
    QCOMPARE(sold.error, QStringLiteral("销售单的总金额将是1200000000.00，不能超过1000000000。"));
    QCOMPARE(snapshot(), before);

    const int provider = ShopFixture::addProvider(QStringLiteral("宏达"));
    BuyDraft draft;
    draft.buyDate = kNow;
    draft.providerId = provider;
    BuyLine line;
    line.goodsLibId = goods;
    // The amount of 2e9 × 0.1 = 2e8 is within the limit, so the quantity alone causes the refusal.
    line.quantity = 2e9;
    line.price = 0.1;
    line.money = 2e8;
    line.cost = 0.1;
    draft.lines = {line};
    const BuySave::Result bought = BuySave::save(db(), draft, kNow);
    QVERIFY(!bought.ok);
    QCOMPARE(bought.error, QStringLiteral("数量不能超过1000000000。"));
    // snapshot() does not cover the purchase tables, so the lines and the stock are looked up
    // directly.
    QCOMPARE(ShopFixture::count("select count(*) from S_BuySlave"), 0);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {goods}), 10.0);
}

// Runs 160 mixed steps and checks the whole ledger after those that changed or tried to change
// something. Combinations that no single test spells out, such as a deduction after a deleted line
// on a back-dated sale, come up by chance.
void SaleLogicTest::randomSequencesKeepTheInvariants()
{
    // The fixed seed repeats the same draws from run to run. Adding, removing or moving a draw
    // changes all the steps after it.
    QRandomGenerator rng(20260314);
    QMap<int, double> stock;
    QList<int> goods;
    for (int i = 0; i < 6; ++i) {
        goods << ShopFixture::addGoods(QStringLiteral("商品%1").arg(i), m_type, {{"GoodsStock", 100.0}});
        // Holds the opening stock and is not updated in the loop: the check works out the present
        // stock from it and the sale lines.
        stock.insert(goods.last(), 100.0);
    }
    QList<int> customers;
    for (int i = 0; i < 3; ++i) {
        customers << addCustomer(QStringLiteral("客户%1").arg(i), {{"RemainMoney", 500.0}});
        QVERIFY(Db::exec(
            db(), "insert into S_MONEYLOG2 (LOGFLAG, CUSTOMID, CHARGEMONEY) values (1, ?, 500)", {customers.last()}));
    }
    QStringList sales;
    QDateTime now = kNow;
    for (int step = 0; step < 160; ++step) {
        now = now.addSecs(rng.bounded(4000));
        // Without a sale there is nothing else to work on, so the first step saves. Later, of ten
        // draws, 0 to 4 save, 5 and 6 delete a line, 7 and 8 deduct, and 9 edits the master.
        const int op = sales.isEmpty() ? 0 : rng.bounded(10);
        QString what;
        if (op < 5) {
            QList<SaleLine> lines;
            for (int k = 0, n = 1 + rng.bounded(6); k < n; ++k) {
                // One line in eight is a return of 1; the others have 0.01 to 3.00 units. The
                // price runs from 0 to 49.99, and one line in four has no cost, so sales with and
                // without the complete mark occur.
                SaleLine l = lineOf(goods.at(rng.bounded(6)), rng.bounded(8) == 0 ? -1 : (1 + rng.bounded(300)) / 100.0,
                    rng.bounded(5000) / 100.0, rng.bounded(3), rng.bounded(4) == 0 ? QVariant() : QVariant(0.5));
                if (rng.bounded(3) == 0) {
                    // 0 to 1 in steps of 0.0001, both ends included, so free lines and lines at
                    // full price with a stored discount can occur.
                    l.discount = rng.bounded(10001) / 10000.0;
                    l.money = SaleLineMath::amount(l.price, l.quantity, l.discount);
                }
                lines << l;
            }
            SaleDraft d = draftFor(customers.at(rng.bounded(3)), lines, rng.bounded(2) == 0);
            // Up to 39 days back, so that sale dates reach the customer out of order.
            d.saleDate = now.addDays(-rng.bounded(40));
            const auto saved = SaleSave::save(db(), d, now);
            QVERIFY2(saved.ok, qPrintable(saved.error));
            sales << saved.saleNo;
            what = QStringLiteral("save ") + saved.saleNo;
        } else if (op < 7) {
            // The line is picked by SQLite's own random(), not by rng, so the seed does not fix
            // it. The text in what records which line was taken.
            const QVariant line = cell("select SaleSlaveID from S_SaleSlave order by random() limit 1");
            if (line.isNull())
                continue;
            const auto r = ShopLedger::deleteLine(db(), line.toInt(), now);
            QVERIFY2(r.ok, qPrintable(r.error));
            what = QStringLiteral("delete line %1").arg(line.toInt());
        } else if (op < 9) {
            const QString saleNo = sales.at(rng.bounded(int(sales.size())));
            const double due = ShopLedger::cardDue(db(), saleNo);
            // Asks for 0 to 119 percent of what is due, so that some requests go beyond it on
            // purpose. The result is not required to be ok.
            const auto r = ShopLedger::deduct(db(), {saleNo, SSWR(due * rng.bounded(120) / 100.0), "Admin", {}}, now);
            // Refusals (nothing due, not enough balance) must leave everything as it was: the check below.
            what = QStringLiteral("deduct %1 %2").arg(saleNo, r.ok ? QStringLiteral("ok") : r.error);
        } else {
            const QString saleNo = sales.at(rng.bounded(int(sales.size())));
            ShopLedger::MasterFields f;
            f.saleDate = now.addDays(-rng.bounded(60));
            f.howPay = QStringLiteral("现金");
            QVERIFY(ShopLedger::updateMaster(db(), saleNo, f).ok);
            what = QStringLiteral("master ") + saleNo;
        }
        // Checked within the loop and not once at the end, so that a failure names the step that
        // caused it.
        const QStringList broken = allViolations(stock, customers);
        QVERIFY2(
            broken.isEmpty(), qPrintable(QStringLiteral("step %1 (%2): %3").arg(step).arg(what, broken.join("; "))));
        QCOMPARE(ShopFixture::count("select count(*) from S_CustomInfo where RemainMoney < 0"), 0);
    }
}

void SaleLogicTest::killedSavesLeaveASoundFile()
{
    const QString worker = QCoreApplication::applicationDirPath() + QStringLiteral("/sale_kill_worker");
    // The worker is a program of its own and must lie next to the test program. Asking first gives
    // a clear failure instead of a run without any saves.
    QVERIFY(QFileInfo::exists(worker));
    const auto r = SaleKillDriver::run(worker, m_fx->folder().file(QStringLiteral("DudizURE.mdb")), 60, 7, 6000);
    QVERIFY2(r.violations.isEmpty(), qPrintable(r.violations.join("\n")));
    QCOMPARE(r.integrity, QStringLiteral("ok"));
    QVERIFY(r.saves >= 60);
    // A lower bound on the kills: with hardly any, a sound file would prove little about
    // interrupted saves.
    QVERIFY2(r.kills >= 5, qPrintable(QString::number(r.kills)));
    QVERIFY(r.reported <= r.saves);
    qInfo("%d saves, %d kills, %lld ms", r.saves, r.kills, r.milliseconds);
}

// Each row damages one thing with plain SQL, past the sale logic, and names the rule that must
// report it. The ledger it works on has one paid sale: 2 units at 3.00, total 6.00, 2 points,
// stock 8.
void SaleLogicTest::theChecksSeeABrokenLedger_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("rule");
    QTest::newRow("total") << "update S_SaleMaster set SaleMoney = SaleMoney + 0.01"
                           << "SaleMoney = Σ lines";
    QTest::newRow("received") << "update S_RECIEVELIST set RECIEVEMONEY = 1"
                              << "RECIEVEMONEY = Σ receipts";
    QTest::newRow("open") << "update S_SaleMaster set NOTRECIEVEMONEY = 1"
                          << "received + open = total";
    QTest::newRow("paid date") << "update S_SaleMaster set SendDate = null"
                               << "nothing open ⇒ paid date";
    // Received and open still add up, 0 + 6 = 6, so the rule "received + open = total" stays quiet
    // and the paid date has to give the damage away.
    QTest::newRow("paid while open") << "update S_SaleMaster set RECIEVEMONEY = 0, NOTRECIEVEMONEY = SaleMoney"
                                     << "paid date ⇒ nothing open";
    QTest::newRow("profit") << "update S_SaleSlave set srefDef1 = 0.7"
                            << "profit";
    QTest::newRow("mark") << "update S_SaleMaster set mintDef1 = 0"
                          << "complete mark";
    QTest::newRow("fees") << "insert into S_PayoutList (SaleNo, PayoutMoney) select SaleNo, 3 from S_SaleMaster"
                          << "fees";
    QTest::newRow("deducted") << "update S_SaleMaster set DecMoney = 2"
                              << "deducted";
    QTest::newRow("orphan line")
        << "insert into S_SaleSlave (SaleNo, GoodsLibId) select 'X', GoodsLibId from S_GoodsLib"
        << "S_SaleSlave without its sale";
    // A thousandth is enough: 7.999 instead of 8 must be reported, since quantities may have three
    // decimals.
    QTest::newRow("stock") << "update S_GoodsLib set GoodsStock = GoodsStock - 0.001"
                           << "goods counters";
    // After a sale of 2 the counter must be 2. Null is reported as a wrong value and not skipped.
    QTest::newRow("null sold") << "update S_GoodsLib set SaleAmount = null"
                               << "goods counters";
    QTest::newRow("points") << "update S_CustomInfo set NowPoint = 0"
                            << "points = Σ line points";
    QTest::newRow("balance") << "update S_CustomInfo set RemainMoney = 1"
                             << "balance = Σ card log";
    QTest::newRow("last sale") << "update S_CustomInfo set LastSaleDate = '2020-01-01 00:00:00'"
                               << "last sale date";
}

void SaleLogicTest::theChecksSeeABrokenLedger()
{
    QFETCH(QString, damage);
    QFETCH(QString, rule);
    const int cola = ShopFixture::addGoods(QStringLiteral("可乐"), m_type, {{"GoodsStock", 10.0}});
    const int customer = addCustomer(QStringLiteral("张三"));
    QVERIFY(SaleSave::save(db(), draftFor(customer, {lineOf(cola, 2, 3, 2, 1.0)}), kNow).ok);
    // The ledger must be in order before the damage; otherwise a report found afterwards would
    // prove nothing.
    QCOMPARE(allViolations({{cola, 10.0}}, {customer}), QStringList());
    QVERIFY(Db::exec(db(), damage));
    const QStringList found = allViolations({{cola, 10.0}}, {customer});
    // One damage may break several rules, so it is enough that the named one is among the reports.
    // The colon ties the match to the end of the rule's name, so that a word inside a longer text
    // does not count.
    QVERIFY2(!found.filter(rule + QStringLiteral(": ")).isEmpty(), qPrintable(found.join("; ")));
}

// The class with Q_OBJECT is declared in a .cpp, so the output of moc has to be included at the
// end, after the class is known.
ORVANE_TEST_CLASS(SaleLogicTest)

#include "tst_salelogic.moc"
