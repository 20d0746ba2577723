/*
 * Runs the goods part of the shop through Qt Test against a database that a new fixture supplies
 * for every test run. The tests add rows with ShopFixture, call the rules, queries, ledger, split
 * and batch model functions, then read the tables back with plain SQL, so what is checked is what
 * was stored. Several tests write to the tables behind an open record or model, to prove that a
 * save leaves foreign changes alone. Dates in the expected values rest on the clock that init
 * fixes, and the goods mostly hang on the one type it adds.
 */
#include "core/logic/Money.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/logic/GoodsBatchModel.h"
#include "shop/logic/GoodsQueries.h"
#include "shop/logic/GoodsRecord.h"
#include "shop/logic/GoodsRules.h"
#include "shop/logic/GoodsSplit.h"
#include "shop/logic/GoodsTypes.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/ShopLedger.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestMain.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

namespace {
// Shorthand for the fixture's connection. It works only between init and cleanup, while the
// fixture exists.
QSqlDatabase db()
{
    return ShopFixture::db();
}

// Runs a condition as the goods list would and returns the names in the order the goods were
// added. The sort by key is appended to the select text, so that text must still accept an order
// by clause at its end.
QStringList namesOf(const GoodsQueries::Condition& c)
{
    QStringList names;
    // The condition carries its values apart from its text, so they must be passed in the order of
    // the placeholders.
    QSqlQuery q = Db::query(db(), GoodsQueries::select(c) + QStringLiteral(" order by GoodsLibId"), c.values);
    while (q.next())
        names << q.value(QStringLiteral("GoodsName")).toString();
    return names;
}

// Counts goods rows, not empty cells: a row with two empty counters adds 1. Tests use it for the
// rule that these four columns are never left null by the program.
int nullCounters()
{
    return ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib where GoodsStock is null or SaleAmount is "
                                             "null or GoodsPoint is null or riskyStock is null"));
}

double stockOf(int id)
{
    return ShopFixture::value(QStringLiteral("select GoodsStock from S_GoodsLib where GoodsLibId = ?"), {id}).toDouble();
}
} // namespace

// Qt Test finds the private slots by name and runs init and cleanup around every test, and around
// every row of a test with a _data slot. The _data slots run before init, so they must not use the
// fixture or m_type.
class GoodsLogicTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void editorChecks_data();
    void editorChecks();
    void newGoodsGetTheEditorsDefaults();
    void aSaveWritesOnlyTheChangedColumns();
    void aRenameRefreshesThePinyinUnlessItWasTyped();
    void backfillGivesMissingCostsAndRecomputesProfit();
    void backfillIsOneTransaction();
    void profitRoundsAsTheProgramDoes();
    void typeTreeHasTwoLevelsInNumberOrderWithCounts();
    void typeParentAndDeleteRules();
    void searchBindsAndEscapesEveryBox();
    void lowStockIsOneComparison_data();
    void lowStockIsOneComparison();
    void deleteChecksLinesAndRemovesSplitPairs();
    void fillsEmptyPinyinAndCounters();
    void splitPlan_data();
    void splitPlan();
    void splitMovesStockLogsAndRefusesWhatIsGone();
    void batchModelChecksChangedRowsAndWritesOnlyThem();
    void batchModelReadsFarGoodsByTheirKeys();
    void randomSequencesKeepCountersAndSplitSums();
    void retailSettingsDefaultAndWrite();

private:
    // Built in init and dropped in cleanup, so no row or setting passes from one test to the next.
    std::unique_ptr<ShopFixture> m_fx;
    // Key of the type "文具" that init adds. It is renewed for every test, since it belongs to that
    // test's database.
    int m_type = 0;
};

// The clock is fixed before the fixture is built, so anything that asks for the time from then on
// gets 2024-06-01 10:00.
void GoodsLogicTest::init()
{
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    m_fx = std::make_unique<ShopFixture>();
    m_type = ShopFixture::addType(QStringLiteral("文具"));
}

// The message check is read out before the fixture goes, since the messages belong to it. QVERIFY2
// returns from the function when it fails, so it comes last: earlier, it would skip the reset of
// the fixture and the clock and disturb the following tests.
void GoodsLogicTest::cleanup()
{
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
}

// Every row is a valid record with at most one column changed, so the fault found can come from
// that column alone.
void GoodsLogicTest::editorChecks_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("column");
    using K = GoodsRules::Fault::Kind;
    const QVariantMap good {{"GoodsName", "铅笔"}, {"GoodsUnit", "支"}, {"GoodsPrice", 2.0}, {"BuyNowPrice", 1.0}};
    // Copies the good values and replaces one of them. The shared map stays as it is for the next
    // row.
    const auto with = [&](const char* key, const QVariant& v) {
        QVariantMap m = good;
        m.insert(QString::fromLatin1(key), v);
        return m;
    };
    QTest::newRow("fine") << good << int(K::None) << QString();
    QTest::newRow("name empty") << with("GoodsName", QString()) << int(K::NameEmpty) << "GoodsName";
    QTest::newRow("unit empty") << with("GoodsUnit", QString()) << int(K::UnitEmpty) << "GoodsUnit";
    QTest::newRow("price empty") << with("GoodsPrice", QVariant()) << int(K::PriceEmpty) << "GoodsPrice";
    QTest::newRow("price 0") << with("GoodsPrice", 0.0) << int(K::PriceNotPositive) << "GoodsPrice";
    QTest::newRow("price negative") << with("GoodsPrice", -1.0) << int(K::PriceNotPositive) << "GoodsPrice";
    // The cost may equal the price: 2.00 against 2.00 passes, and 2.01 in the next row is the
    // first cent refused.
    QTest::newRow("cost equal to price") << with("BuyNowPrice", 2.0) << int(K::None) << QString();
    QTest::newRow("cost a cent above") << with("BuyNowPrice", 2.01) << int(K::CostAbovePrice) << "BuyNowPrice";
    // Lengths count characters, not bytes: 11 Chinese characters are too many for the unit, while
    // 255 of them still fit the name.
    QTest::newRow("unit too long") << with("GoodsUnit", QString(11, QChar(u'箱'))) << int(K::TooLong) << "GoodsUnit";
    QTest::newRow("name of 255 fits") << with("GoodsName", QString(255, QChar(u'笔'))) << int(K::None) << QString();
}

// Checks the record without fillDefaults, so an empty value reaches the check as it was typed and
// is not mended first.
void GoodsLogicTest::editorChecks()
{
    QFETCH(QVariantMap, values);
    QFETCH(int, fault);
    QFETCH(QString, column);
    GoodsRecord r;
    r.startNew(m_type, Clock::today());
    for (auto it = values.begin(); it != values.end(); ++it)
        r.setValue(it.key(), it.value());
    const GoodsRules::Fault f = GoodsRules::check(r);
    QCOMPARE(int(f.kind), fault);
    QCOMPARE(f.column, column);
    // The message is empty exactly when there is no fault. This also needs Kind::None to be 0,
    // since the rows store the kind as an int.
    QCOMPARE(f.message.isEmpty(), fault == 0);
}

// Follows the path of the editor for a new item: startNew, the typed values, fillDefaults, save.
// The stock is cleared on purpose, to show that fillDefaults turns an emptied counter into 0
// before the insert.
void GoodsLogicTest::newGoodsGetTheEditorsDefaults()
{
    GoodsRecord r;
    r.startNew(m_type, Clock::today());
    r.setValue(QStringLiteral("GoodsName"), QStringLiteral("橡皮"));
    r.setValue(QStringLiteral("GoodsUnit"), QStringLiteral("块"));
    r.setValue(QStringLiteral("GoodsPrice"), 1.5);
    r.setValue(QStringLiteral("GoodsStock"), QVariant()); // cleared by the user
    GoodsRules::fillDefaults(r);
    const GoodsRules::SaveResult saved = GoodsRules::save(db(), r);
    QVERIFY2(saved.saved, qPrintable(saved.error));
    // The save hands the new key back in the record, and the query below relies on it.
    QVERIFY(r.goodsLibId() > 0);
    QSqlQuery q = Db::query(db(), QStringLiteral("select GoodsStock, SaleAmount, GoodsPoint, riskyStock, IntDef1, "
                                                 "BeginUpDate, LastPrice, BuyNowPrice, GoodsTypeId from S_GoodsLib where GoodsLibId = ?"),
        {r.goodsLibId()});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), 0.0);
    // The comparison above would pass for null too, as null reads as 0.0, so null is ruled out
    // separately.
    QVERIFY(!q.value(0).isNull());
    QCOMPARE(q.value(1).toDouble(), 0.0);
    QCOMPARE(q.value(2).toDouble(), 0.0);
    // The warning level of a new item starts at 1, unlike the other three counters, which start at
    // 0.
    QCOMPARE(q.value(3).toDouble(), 1.0);
    QCOMPARE(q.value(4).toInt(), 2);
    // The start date comes from the day given to startNew, so it is stored with midnight and not
    // with the 10:00 of the fixed clock.
    QCOMPARE(q.value(5).toString(), QStringLiteral("2024-06-01 00:00:00"));
    QCOMPARE(q.value(8).toInt(), m_type);
    QCOMPARE(nullCounters(), 0);
    // A saved record counts as unmodified, so saving it again has nothing to write.
    QVERIFY(!r.isModified());
}

// Sets a stale editor against a sale. The record is loaded with stock 20 and sold 3, and the sale
// makes them 15 and 8 in the table. A save that wrote every column would put 20 and 3 back and
// lose the sale.
void GoodsLogicTest::aSaveWritesOnlyTheChangedColumns()
{
    const int id = ShopFixture::addGoods(QStringLiteral("订书机"), m_type, {{"GoodsStock", 20.0}, {"SaleAmount", 3.0}});
    // A row written before the counters rule.
    Db::exec(db(), QStringLiteral("update S_GoodsLib set GoodsPoint = null where GoodsLibId = ?"), {id});
    GoodsRecord r;
    QVERIFY(r.load(db(), id));
    // A sale lowers the stock while the editor is open.
    Db::exec(db(), QStringLiteral("update S_GoodsLib set GoodsStock = coalesce(GoodsStock, 0) - 5, SaleAmount = "
                                  "coalesce(SaleAmount, 0) + 5 where GoodsLibId = ?"),
        {id});
    r.setValue(QStringLiteral("GoodsPrice"), 18.0);
    // The quote in the remark would break the statement if the value were pasted into the SQL text
    // instead of bound.
    r.setValue(QStringLiteral("GoodsRemark"), QStringLiteral("新价'格"));
    // The changed columns are listed in lower case. The list is taken before fillDefaults, which
    // may add columns of its own, here the empty GoodsPoint.
    QCOMPARE(r.modifiedColumns(), (QStringList {"goodsprice", "goodsremark"}));
    GoodsRules::fillDefaults(r);
    QVERIFY(GoodsRules::save(db(), r).saved);
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select GoodsStock, SaleAmount, GoodsPrice, GoodsRemark, GoodsPoint from S_GoodsLib where GoodsLibId = ?"), {id});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toDouble(), 15.0);
    QCOMPARE(q.value(1).toDouble(), 8.0);
    QCOMPARE(q.value(2).toDouble(), 18.0);
    QCOMPARE(q.value(3).toString(), QStringLiteral("新价'格"));
    // The empty counter on file is 0 now; the typed stock of another save would be written as typed.
    QCOMPARE(q.value(4).toDouble(), 0.0);
    QVERIFY(!q.value(4).isNull());
}

// Loads the same row into two records and renames both. The first leaves the pinyin alone and gets
// the initials of the new name, "钢笔" giving GB. The second also sets the pinyin, and fillDefaults
// must not replace what was typed.
void GoodsLogicTest::aRenameRefreshesThePinyinUnlessItWasTyped()
{
    const int id = ShopFixture::addGoods(QStringLiteral("铅笔"), m_type);
    GoodsRecord r;
    QVERIFY(r.load(db(), id));
    r.setValue(QStringLiteral("GoodsName"), QStringLiteral("钢笔"));
    GoodsRules::fillDefaults(r);
    QCOMPARE(r.text(QStringLiteral("GOODSPY")), QStringLiteral("GB"));
    GoodsRecord typed;
    QVERIFY(typed.load(db(), id));
    typed.setValue(QStringLiteral("GoodsName"), QStringLiteral("钢笔"));
    typed.setValue(QStringLiteral("GOODSPY"), QStringLiteral("GANGBI"));
    GoodsRules::fillDefaults(typed);
    QCOMPARE(typed.text(QStringLiteral("GOODSPY")), QStringLiteral("GANGBI"));
}

// Four sales cover the cases: cost 0, cost null, cost known, and no line of the item at all. Both
// 0 and null count as a missing cost, so two lines in two sales are filled, and just those two
// sales get a new profit.
void GoodsLogicTest::backfillGivesMissingCostsAndRecomputesProfit()
{
    const int a = ShopFixture::addGoods(QStringLiteral("笔芯"), m_type);
    const int b = ShopFixture::addGoods(QStringLiteral("笔袋"), m_type);
    using L = ShopFixture::Line;
    // S1: a without cost (0), b with cost 3. S2: a without cost (null), b without cost. S3: a had a cost of 5.
    ShopFixture::addSale(QStringLiteral("202405010001"), {L {a, 2, 30.0, 0.0}, L {b, 1, 10.0, 3.0}});
    ShopFixture::addSale(QStringLiteral("202405010002"), {L {a, 1, 15.0, QVariant()}, L {b, 4, 40.0, QVariant()}});
    ShopFixture::addSale(QStringLiteral("202405010003"), {L {a, 3, 45.0, 5.0}});
    ShopFixture::addSale(QStringLiteral("202405010004"), {L {b, 1, 10.0, QVariant()}});
    const ShopLedger::BackfillResult r = ShopLedger::backfillCost(db(), a, 12.125);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.lines, 2);
    QCOMPARE(r.sales, 2);
    // Returns the cost of one item's line as a QVariant, so a caller can still ask whether it is
    // null.
    const auto cost = [](const char* sale, int goods) {
        return ShopFixture::value(QStringLiteral("select srefDef1 from S_SaleSlave where SaleNo = ? and GoodsLibId = ?"),
            {QString::fromLatin1(sale), goods});
    };
    // The cost as stored, not rounded to cents.
    QCOMPARE(cost("202405010001", a).toDouble(), 12.125);
    QCOMPARE(cost("202405010002", a).toDouble(), 12.125);
    QCOMPARE(cost("202405010003", a).toDouble(), 5.0);
    // The missing cost of another item in the same sale stays null. It is counted as 0 in the
    // profit but not written as 0.
    QVERIFY(cost("202405010002", b).isNull());
    // Reads the profit together with the flag that says whether every cost in the sale is known:
    // -1 for yes, 0 for no.
    const auto master = [](const char* sale) {
        QSqlQuery q = Db::query(db(), QStringLiteral("select mrefDef1, mintDef1 from S_SaleMaster where SaleNo = ?"),
            {QString::fromLatin1(sale)});
        q.next();
        return qMakePair(q.value(0).toDouble(), q.value(1).toInt());
    };
    // 30 + 10 - 2 × 12.125 - 1 × 3 = 12.75, every cost known.
    QCOMPARE(master("202405010001"), qMakePair(12.75, -1));
    // 15 + 40 - 12.125, the missing cost of b counted as 0: 42.875 → 42.88, incomplete.
    QCOMPARE(master("202405010002"), qMakePair(42.88, 0));
    // Sales without a line of a keep what they had.
    QCOMPARE(master("202405010003"), qMakePair(0.0, 0));
    // This sale has a line without cost too, but of the other item, so the backfill must not
    // select it.
    QCOMPARE(master("202405010004"), qMakePair(0.0, 0));
    // Nothing left to fill: a second run touches nothing.
    const ShopLedger::BackfillResult again = ShopLedger::backfillCost(db(), a, 99.0);
    // The second run offers 99.0, a cost unlike the first, so a line filled twice would show up
    // below.
    QVERIFY(again.ok);
    QCOMPARE(again.lines, 0);
    QCOMPARE(cost("202405010001", a).toDouble(), 12.125);
}

// Makes the backfill fail part of the way and checks that lines and masters are both as before. In
// SQLite raise(abort) undoes only the statement that failed, so costs already written to the lines
// disappear only if the whole transaction is rolled back.
void GoodsLogicTest::backfillIsOneTransaction()
{
    const int a = ShopFixture::addGoods(QStringLiteral("笔芯"), m_type);
    using L = ShopFixture::Line;
    ShopFixture::addSale(QStringLiteral("202405010001"), {L {a, 1, 10.0, 0.0}});
    ShopFixture::addSale(QStringLiteral("202405010002"), {L {a, 1, 10.0, 0.0}});
    // The second sale's master refuses the write.
    QVERIFY(Db::exec(db(), QStringLiteral("create trigger refuse before update on S_SaleMaster when old.SaleNo = "
                                          "'202405010002' begin select raise(abort, '写入被拒绝'); end")));
    const ShopLedger::BackfillResult r = ShopLedger::backfillCost(db(), a, 4.0);
    QVERIFY(!r.ok);
    // The database's own message has to reach the caller, not just the failure.
    QVERIFY(r.error.contains(QStringLiteral("写入被拒绝")));
    // No line may keep the new cost 4, not even the one in the first sale, which the trigger does
    // not touch.
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_SaleSlave where srefDef1 = 4")), 0);
    QCOMPARE(ShopFixture::value(QStringLiteral("select mintDef1 from S_SaleMaster where SaleNo = '202405010001'")).toInt(), 0);
}

// Compares the rounding inside SQL with SSWR in C++. Values such as 2.675 and 1.005 have no exact
// binary form and lie just beside the half cent, where two ways of rounding easily differ. The
// expected values are computed with SSWR, so the test demands agreement and not one given result.
void GoodsLogicTest::profitRoundsAsTheProgramDoes()
{
    const int a = ShopFixture::addGoods(QStringLiteral("笔芯"), m_type);
    using L = ShopFixture::Line;
    ShopFixture::addSale(QStringLiteral("202405010001"), {L {a, 1, 2.675, 0.0}, L {a, 1, 1.005, 0.0}});
    // The sales to recompute are named by a subquery and its values. Here "select ?" yields the
    // one number that is bound. Both lines have cost 0, so the profit is the plain sum of the
    // amounts.
    QVERIFY(ShopLedger::recomputeProfit(db(), QStringLiteral("select ?"), {QStringLiteral("202405010001")}));
    const double profit
        = ShopFixture::value(QStringLiteral("select mrefDef1 from S_SaleMaster where SaleNo = '202405010001'")).toDouble();
    QCOMPARE(profit, SSWR(2.675 + 1.005));
    QCOMPARE(ShopFixture::value(QStringLiteral("select sswr(2.675)")).toDouble(), SSWR(2.675));
    // A negative amount is tried as well, since rounding a half up and rounding it away from zero
    // differ below zero.
    QCOMPARE(ShopFixture::value(QStringLiteral("select sswr(-1.005)")).toDouble(), SSWR(-1.005));
}

// Builds types on three levels, one with a missing parent, and goods in most of them. The tree
// shows two levels, and the counts have to cope with goods whose type it does not show.
void GoodsLogicTest::typeTreeHasTwoLevelsInNumberOrderWithCounts()
{
    // m_type "文具" has no number and sorts first.
    const int food = ShopFixture::addType(QStringLiteral("食品"), 0, QStringLiteral("02"));
    // Added after food but numbered before it, so the order expected below can come only from the
    // numbers and not from the keys.
    const int drinks = ShopFixture::addType(QStringLiteral("饮料"), 0, QStringLiteral("01"));
    const int snacks = ShopFixture::addType(QStringLiteral("零食"), food, QStringLiteral("0201"));
    const int candy = ShopFixture::addType(QStringLiteral("糖果"), snacks, QStringLiteral("020101")); // third level
    // Type 999 does not exist, so this type hangs on nothing and must stay out of the tree.
    const int lost = ShopFixture::addType(QStringLiteral("孤儿"), 999);
    ShopFixture::addGoods(QStringLiteral("饼干"), snacks);
    ShopFixture::addGoods(QStringLiteral("面包"), food);
    ShopFixture::addGoods(QStringLiteral("可乐"), drinks);
    ShopFixture::addGoods(QStringLiteral("硬糖"), candy);
    // No type has the key 4242. This item is the one of the five that the root count leaves out.
    ShopFixture::addGoods(QStringLiteral("无类"), 4242);
    TreeTable tree(GoodsTypes::treeLayout());
    QVERIFY(tree.load(db()));
    QCOMPARE(tree.topLevel(), (QList<int> {m_type, drinks, food}));
    QCOMPARE(tree.children(food), QList<int> {snacks});
    QVERIFY(!tree.contains(candy));
    QVERIFY(!tree.contains(lost));
    const GoodsTypes::Counts counts = GoodsTypes::count(db(), tree);
    // The root counts every goods item whose type exists, shown or not.
    QCOMPARE(counts.root, 4);
    // A top type counts its own goods and those of its shown children: 面包 plus 饼干 makes 2. 硬糖 lies
    // on the third level and is counted only at the root.
    QCOMPARE(counts.nodes.value(food), 2);
    QCOMPARE(counts.nodes.value(snacks), 1);
    QCOMPARE(counts.nodes.value(drinks), 1);
    QCOMPARE(counts.nodes.value(m_type), 0);
    // A type is listed first, then its children, and that list feeds the goods query below. The
    // root gives an empty list.
    QCOMPARE(GoodsTypes::listedTypes(tree, food), (QList<int> {food, snacks}));
    QCOMPARE(GoodsTypes::listedTypes(tree, snacks), QList<int> {snacks});
    QVERIFY(GoodsTypes::listedTypes(tree, GoodsTypes::kRootId).isEmpty());
    QCOMPARE(namesOf(GoodsQueries::ofTypes(GoodsTypes::listedTypes(tree, food))), (QStringList {"饼干", "面包"}));
}

// The parent rules together keep the tree at two levels. The last argument of checkParent is the
// parent the type has now, 0 standing for the top level.
void GoodsLogicTest::typeParentAndDeleteRules()
{
    const int food = ShopFixture::addType(QStringLiteral("食品"));
    const int snacks = ShopFixture::addType(QStringLiteral("零食"), food);
    const int drinks = ShopFixture::addType(QStringLiteral("饮料"));
    TreeTable tree(GoodsTypes::treeLayout());
    QVERIFY(tree.load(db()));
    using R = GoodsTypes::ParentRefusal;
    QCOMPARE(GoodsTypes::checkParent(tree, food, food, 0), R::Self);
    // Food has a child, so under drinks that child would land on a third level. Staying at the
    // top, as in the next check, is allowed.
    QCOMPARE(GoodsTypes::checkParent(tree, food, drinks, 0), R::HasChildren);
    QCOMPARE(GoodsTypes::checkParent(tree, food, 0, 0), R::None);
    QCOMPARE(GoodsTypes::checkParent(tree, snacks, drinks, food), R::None);
    // Snacks already lies under food, so it cannot take children itself.
    QCOMPARE(GoodsTypes::checkParent(tree, drinks, snacks, 0), R::NotTopLevel);
    QCOMPARE(GoodsTypes::checkParent(tree, drinks, food, 0), R::None);
    // Added after the tree was loaded, so the refusal for snacks below has to come from the
    // database and not from the tree.
    ShopFixture::addGoods(QStringLiteral("饼干"), snacks);
    // Food has no goods of its own. Its child type is enough to refuse the delete.
    QCOMPARE(GoodsTypes::checkDelete(db(), tree, food), GoodsTypes::DeleteRefusal::HasChildren);
    QCOMPARE(GoodsTypes::checkDelete(db(), tree, snacks), GoodsTypes::DeleteRefusal::HasGoods);
    QCOMPARE(GoodsTypes::checkDelete(db(), tree, drinks), GoodsTypes::DeleteRefusal::None);
    // Names are bound and cut to their columns.
    const int odd = GoodsTypes::add(db(), {-1, QStringLiteral("0'1"), QStringLiteral("名字'很长很长很长很长很长很长很长很长很长"), 0});
    QVERIFY(odd > 0);
    const GoodsTypes::TypeRow row = GoodsTypes::read(db(), odd);
    QCOMPARE(row.typeNo, QStringLiteral("0'1"));
    QCOMPARE(row.name.size(), GoodsTypes::kNameLength);
    QVERIFY(GoodsTypes::update(db(), {odd, QStringLiteral("9"), QStringLiteral("O'Brien"), drinks}));
    QCOMPARE(GoodsTypes::read(db(), odd).name, QStringLiteral("O'Brien"));
    QCOMPARE(GoodsTypes::read(db(), odd).parentId, drinks);
}

// Searches for the characters that mean something to LIKE or to SQL. Taken as wildcards, "%" and
// "_" would find all three goods; taken as text, they find the one name that holds them.
void GoodsLogicTest::searchBindsAndEscapesEveryBox()
{
    ShopFixture::addGoods(QStringLiteral("五折100%_特价"), m_type, {{"GoodsNo", "A-1"}, {"GoodsBar", "6901"}});
    ShopFixture::addGoods(QStringLiteral("特价笔"), m_type, {{"GoodsNo", "B_2"}, {"GoodsBar", "69012"}, {"StrDef1", "红'色"}});
    ShopFixture::addGoods(QStringLiteral("C:\\路径"), m_type);
    GoodsQueries::Search s;
    s.name = QStringLiteral("%");
    QCOMPARE(namesOf(GoodsQueries::search(s)), QStringList {"五折100%_特价"});
    s.name = QStringLiteral("_");
    QCOMPARE(namesOf(GoodsQueries::search(s)), QStringList {"五折100%_特价"});
    s.name = QStringLiteral("\\");
    QCOMPARE(namesOf(GoodsQueries::search(s)), QStringList {"C:\\路径"});
    s = {};
    s.name = QStringLiteral("特价");
    // Filled boxes must all match. The name fits two goods, and the underscore as text fits just
    // the number B_2. As a wildcard it would also let A-1 through.
    s.goodsNo = QStringLiteral("_");
    QCOMPARE(namesOf(GoodsQueries::search(s)), QStringList {"特价笔"});
    s = {};
    s.size = QStringLiteral("'色");
    QCOMPARE(namesOf(GoodsQueries::search(s)), QStringList {"特价笔"});
    s = {};
    // The bar code is compared whole, unlike the name: 6901 must not find 69012.
    s.bar = QStringLiteral("6901");
    QCOMPARE(namesOf(GoodsQueries::search(s)), QStringList {"五折100%_特价"});
    s = {};
    // Lower case letters find the stored initials, and a part of them is enough.
    s.pinyin = QStringLiteral("tj");
    QCOMPARE(namesOf(GoodsQueries::search(s)), (QStringList {"五折100%_特价", "特价笔"}));
    s = {};
    // Quotes typed to widen the condition are just text to look for, and no name contains them.
    s.name = QStringLiteral("' or '1'='1");
    QVERIFY(namesOf(GoodsQueries::search(s)).isEmpty());
}

// The item is low when its stock is at or below the warning level, but a level of 0 means no
// warning, even for negative stock. Stock and level are compared unrounded: 1.4 over 1 would count
// as low if 1.4 were rounded to 1 first.
void GoodsLogicTest::lowStockIsOneComparison_data()
{
    QTest::addColumn<QVariant>("stock");
    QTest::addColumn<double>("risky");
    QTest::addColumn<bool>("low");
    QTest::newRow("at the warning") << QVariant(1.0) << 1.0 << true;
    QTest::newRow("below") << QVariant(0.5) << 1.0 << true;
    QTest::newRow("1.4 over 1 is no longer red") << QVariant(1.4) << 1.0 << false;
    QTest::newRow("0.6 under 1") << QVariant(0.6) << 1.0 << true;
    QTest::newRow("a hair above") << QVariant(2.0) << 1.99 << false;
    QTest::newRow("no warning") << QVariant(0.0) << 0.0 << false;
    QTest::newRow("negative stock, no warning") << QVariant(-3.0) << 0.0 << false;
    QTest::newRow("empty stock counts as 0") << QVariant() << 1.0 << true;
}

// Holds the C++ test and the SQL filter to the same expected answer, so the colour of a row and
// the low stock list cannot drift apart. An empty stock goes into the table as null but reaches
// isLowStock as 0.
void GoodsLogicTest::lowStockIsOneComparison()
{
    QFETCH(QVariant, stock);
    QFETCH(double, risky);
    QFETCH(bool, low);
    const int id = ShopFixture::addGoods(QStringLiteral("样品"), m_type, {{"GoodsStock", stock}, {"riskyStock", risky}});
    QCOMPARE(GoodsRules::isLowStock(stock.toDouble(), risky), low);
    GoodsQueries::Search s;
    s.lowStock = true;
    const GoodsQueries::Condition c = GoodsQueries::search(s);
    // The list query becomes a subquery. Its placeholders come first in the text, so its values go
    // before the id.
    const int listed = ShopFixture::count(
        QStringLiteral("select count(*) from (%1) where GoodsLibId = ?").arg(GoodsQueries::select(c)), c.values + QVariantList {id});
    QCOMPARE(listed == 1, low);
}

// A sale line or a purchase line blocks the delete. Split pairs do not: they go together with the
// item.
void GoodsLogicTest::deleteChecksLinesAndRemovesSplitPairs()
{
    const int sold = ShopFixture::addGoods(QStringLiteral("卖过的"), m_type);
    const int bought = ShopFixture::addGoods(QStringLiteral("进过的"), m_type);
    const int box = ShopFixture::addGoods(QStringLiteral("整盒"), m_type);
    const int single = ShopFixture::addGoods(QStringLiteral("散支"), m_type);
    ShopFixture::addSale(QStringLiteral("202405010001"), {{sold, 1, 10.0, 1.0}});
    Db::exec(db(), QStringLiteral("insert into S_BuySlave (BuyNo, GoodsLibId) values ('x', ?)"), {bought});
    QVERIFY(GoodsSplit::addPair(db(), box, single, 10));
    // The pair is entered in both directions, so the box is the large item in one and the small
    // item in the other. Deleting the box must remove both rows.
    QVERIFY(GoodsSplit::addPair(db(), single, box, 0.1));
    QCOMPARE(GoodsQueries::removeGoods(db(), sold), GoodsQueries::DeleteOutcome::HasSales);
    QCOMPARE(GoodsQueries::removeGoods(db(), bought), GoodsQueries::DeleteOutcome::HasPurchases);
    QCOMPARE(GoodsQueries::removeGoods(db(), box), GoodsQueries::DeleteOutcome::Deleted);
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib")), 3);
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GOODSSPLITSETUP")), 0);
}

// Null and an empty string both count as missing pinyin, so two rows are filled, and the typed HEI
// is kept.
void GoodsLogicTest::fillsEmptyPinyinAndCounters()
{
    const int a = ShopFixture::addGoods(QStringLiteral("蓝色钢笔"), m_type, {{"GOODSPY", QVariant()}, {"SaleAmount", QVariant()}});
    const int b = ShopFixture::addGoods(QStringLiteral("红笔"), m_type, {{"GOODSPY", QString()}, {"riskyStock", QVariant()}});
    ShopFixture::addGoods(QStringLiteral("黑笔"), m_type, {{"GOODSPY", QStringLiteral("HEI")}});
    QCOMPARE(GoodsQueries::fillPinyin(db()), 2);
    QCOMPARE(ShopFixture::value(QStringLiteral("select GOODSPY from S_GoodsLib where GoodsLibId = ?"), {a}).toString(),
        QStringLiteral("LSGB"));
    QCOMPARE(ShopFixture::value(QStringLiteral("select GOODSPY from S_GoodsLib where GoodsLibId = ?"), {b}).toString(),
        QStringLiteral("HB"));
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib where GOODSPY = 'HEI'")), 1);
    // Filling the pinyin leaves the counters alone: one row still lacks SaleAmount, the other
    // riskyStock.
    QCOMPARE(nullCounters(), 2);
    QVERIFY(GoodsQueries::fillEmptyCounters(db()));
    QCOMPARE(nullCounters(), 0);
}

void GoodsLogicTest::splitPlan_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("units");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("fault");
    QTest::addColumn<double>("big");
    QTest::addColumn<double>("small");
    using F = GoodsSplit::PlanFault;
    QTest::newRow("2.5 of 10") << "2.5" << 10.0 << 2 << int(F::None) << 2.5 << 25.0;
    QTest::newRow("0.333 of 3 at two decimals") << "0.333" << 3.0 << 2 << int(F::None) << 0.33 << 0.99;
    QTest::newRow("0.333 of 3 at three") << "0.333" << 3.0 << 3 << int(F::None) << 0.333 << 0.999;
    QTest::newRow("0.335 rounds half up") << "0.335" << 2.0 << 2 << int(F::None) << 0.34 << 0.68;
    QTest::newRow("whole units") << "1.6" << 12.0 << 0 << int(F::None) << 2.0 << 24.0;
    QTest::newRow("text") << "两盒" << 10.0 << 2 << int(F::NotNumber) << 0.0 << 0.0;
    QTest::newRow("zero") << "0" << 10.0 << 2 << int(F::NotPositive) << 0.0 << 0.0;
    // The sign is judged after rounding: 0.004 becomes 0.00 at two decimals and is refused like a
    // typed 0.
    QTest::newRow("rounds to zero") << "0.004" << 10.0 << 2 << int(F::NotPositive) << 0.0 << 0.0;
    QTest::newRow("negative") << "-1" << 10.0 << 2 << int(F::NotPositive) << 0.0 << 0.0;
}

void GoodsLogicTest::splitPlan()
{
    QFETCH(QString, typed);
    QFETCH(double, units);
    QFETCH(int, decimals);
    QFETCH(int, fault);
    QFETCH(double, big);
    QFETCH(double, small);
    GoodsSplit::Plan plan;
    QCOMPARE(int(GoodsSplit::plan(typed, units, decimals, &plan)), fault);
    // With a fault the contents of the plan are not checked, so the zeros in those rows are mere
    // fillers.
    if (fault == 0) {
        QCOMPARE(plan.bigQuantity, big);
        QVERIFY(qAbs(plan.smallQuantity - small) < 1e-9);
        // Ties the small quantity to the rounded large one. This is what keeps the stock sum
        // unchanged when the plan is carried out.
        QVERIFY(qAbs(plan.bigQuantity * units - plan.smallQuantity) < 1e-12);
    }
}

// Follows one pair from entry through two splits to the two refusals when an item is gone. The
// stocks build on one another from step to step, so the order of the blocks matters.
void GoodsLogicTest::splitMovesStockLogsAndRefusesWhatIsGone()
{
    const int box = ShopFixture::addGoods(QStringLiteral("整盒"), m_type, {{"GoodsStock", 4.0}});
    // The small item starts with a null stock, which the split must count as 0. In plain SQL null
    // plus 0.99 would stay null.
    const int single = ShopFixture::addGoods(QStringLiteral("散支"), m_type, {{"GoodsStock", QVariant()}});
    QVERIFY(GoodsSplit::addPair(db(), box, single, 3.0));
    // The new pair is found by the highest key, which holds as long as nothing else adds pairs in
    // between.
    const int pairId = ShopFixture::count(QStringLiteral("select max(GOODSSPLITSETUPID) from S_GOODSSPLITSETUP"));
    const GoodsSplit::Pair pair = GoodsSplit::readPair(db(), pairId);
    QCOMPARE(pair.units, 3.0);
    GoodsSplit::Plan plan;
    QCOMPARE(GoodsSplit::plan(QStringLiteral("0.333"), pair.units, 2, &plan), GoodsSplit::PlanFault::None);
    QVERIFY(GoodsSplit::split(db(), pair, plan, QStringLiteral("张三"), Clock::now()));
    QCOMPARE(stockOf(box), 4.0 - 0.33);
    QVERIFY(qAbs(stockOf(single) - 0.99) < 1e-12);
    // Nothing is lost in the split: 3.67 × 3 + 0.99 = 12, the same as the 4 × 3 + 0 before it.
    QVERIFY(qAbs(stockOf(box) * 3 + stockOf(single) - 12.0) < 1e-9);
    QSqlQuery log = Db::query(db(),
        QStringLiteral("select SPLITTIME, BIGGOODSID, SMALLGOODSID, SPLITNUM, BIGAMOUNT, SMALLAMOUNT, OPERATOR from S_GOODSSPLITLOG"));
    QVERIFY(log.next());
    QCOMPARE(log.value(0).toString(), QStringLiteral("2024-06-01 10:00:00"));
    QCOMPARE(log.value(1).toInt(), box);
    QCOMPARE(log.value(2).toInt(), single);
    QCOMPARE(log.value(4).toDouble(), 0.33);
    QCOMPARE(log.value(6).toString(), QStringLiteral("张三"));
    // A sale took the stock meanwhile: the split takes the large stock below zero.
    Db::exec(db(), QStringLiteral("update S_GoodsLib set GoodsStock = 0.1 where GoodsLibId = ?"), {box});
    // The plan is given directly, without asking for the stock again: 0.1 - 1 = -0.9 for the box
    // and 0.99 + 3 = 3.99 for the single items.
    QVERIFY(GoodsSplit::split(db(), pair, {1.0, 3.0}, {}, Clock::now()));
    QVERIFY(qAbs(stockOf(box) + 0.9) < 1e-12);
    QVERIFY(qAbs(stockOf(single) - 3.99) < 1e-12);
    // A goods item deleted meanwhile: refused, and nothing moves.
    Db::exec(db(), QStringLiteral("delete from S_GoodsLib where GoodsLibId = ?"), {single});
    QString error;
    QVERIFY(!GoodsSplit::split(db(), pair, {1.0, 3.0}, {}, Clock::now(), &error));
    QCOMPARE(error, QStringLiteral("小件商品已经不存在。"));
    // The large stock is still -0.9, so the missing small item stopped the split before it changed
    // anything, or its change was undone.
    QVERIFY(qAbs(stockOf(box) + 0.9) < 1e-12);
    Db::exec(db(), QStringLiteral("delete from S_GoodsLib where GoodsLibId = ?"), {box});
    QVERIFY(!GoodsSplit::split(db(), pair, {1.0, 3.0}, {}, Clock::now(), &error));
    // Both items are gone by now, and the large one is the one reported.
    QCOMPARE(error, QStringLiteral("大件商品已经不存在。"));
    // Two splits went through. The refused ones must leave no line in the log.
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GOODSSPLITLOG")), 2);
    using P = GoodsSplit::PairFault;
    QCOMPARE(GoodsSplit::checkPair(-1, single, 3), P::NoBig);
    QCOMPARE(GoodsSplit::checkPair(box, -1, 3), P::NoSmall);
    QCOMPARE(GoodsSplit::checkPair(box, box, 3), P::Same);
    QCOMPARE(GoodsSplit::checkPair(box, single, 0), P::NotPositive);
    // 0.004 is above zero and still refused, so very small units are treated as none.
    QCOMPARE(GoodsSplit::checkPair(box, single, 0.004), P::NotPositive);
}

// Drives the batch editor through a refused save and a mended one. A cell refuses what is not a
// number or not editable at once, while the rules for a whole row wait until save.
void GoodsLogicTest::batchModelChecksChangedRowsAndWritesOnlyThem()
{
    const int other = ShopFixture::addType(QStringLiteral("其它"));
    const int a = ShopFixture::addGoods(QStringLiteral("铅笔"), m_type, {{"GoodsStock", 5.0}, {"GoodsNo", "01"}});
    const int b = ShopFixture::addGoods(QStringLiteral("橡皮"), m_type, {{"GoodsStock", 7.0}, {"GoodsNo", "02"}});
    ShopFixture::addGoods(QStringLiteral("尺子"), other);
    GoodsBatchModel model;
    QVERIFY(model.setTypeFilter(db(), m_type));
    QCOMPARE(model.rowCount(), 2);
    const int name = model.columnOfField(QStringLiteral("GoodsName"));
    const int price = model.columnOfField(QStringLiteral("GoodsPrice"));
    const int stock = model.columnOfField(QStringLiteral("GoodsStock"));
    const int sold = model.columnOfField(QStringLiteral("SaleAmount"));
    // The sold amount is locked twice: the flags keep the view from opening an editor, and setData
    // refuses the value even when called directly.
    QVERIFY(!(model.flags(model.index(0, sold)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, sold), QStringLiteral("9")));
    QVERIFY(!model.setData(model.index(0, price), QStringLiteral("十")));
    // A price of 0 is refused at the save, naming the row; nothing is written.
    QVERIFY(model.setData(model.index(1, price), QStringLiteral("0")));
    QVERIFY(model.setData(model.index(0, name), QStringLiteral("彩色铅笔")));
    QVERIFY(model.setData(model.index(0, stock), QString()));
    // Counts rows, not cells: the first row has two changes and still adds 1.
    QCOMPARE(model.changedRows(), 2);
    GoodsBatchModel::Fault fault;
    QString error;
    QVERIFY(!model.save(&fault, &error));
    // The fault carries both the key and the row, so the view can go to the item that has to be
    // mended.
    QCOMPARE(fault.goodsLibId, b);
    QCOMPARE(fault.row, 1);
    QCOMPARE(fault.message, QStringLiteral("请填写零售单价。"));
    // The first row was valid, yet its new name must not be on file: one bad row holds back the
    // whole save.
    QCOMPARE(ShopFixture::value(QStringLiteral("select GoodsName from S_GoodsLib where GoodsLibId = ?"), {a}).toString(),
        QStringLiteral("铅笔"));
    // Mended: the rename brings its pinyin, the emptied stock is 0, the untouched row keeps what a sale wrote meanwhile.
    QVERIFY(model.setData(model.index(1, price), QStringLiteral("3.5")));
    // Written behind the model's back. The second row ends up unchanged in the model, so the save
    // must skip it and leave this 6 in place.
    Db::exec(db(), QStringLiteral("update S_GoodsLib set GoodsStock = 6 where GoodsLibId = ?"), {b});
    QVERIFY(model.setData(model.index(1, price), QStringLiteral("10")));
    QCOMPARE(model.changedRows(), 1); // back to what it was: no longer a change
    QVERIFY2(model.save(&fault, &error), qPrintable(error + fault.message));
    QSqlQuery q = Db::query(db(), QStringLiteral("select GoodsName, GOODSPY, GoodsStock from S_GoodsLib where GoodsLibId = ?"), {a});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("彩色铅笔"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("CSQB"));
    QCOMPARE(q.value(2).toDouble(), 0.0);
    QVERIFY(!q.value(2).isNull());
    QCOMPARE(stockOf(b), 6.0);
    QCOMPARE(model.changedRows(), 0);
}

// Reads rows at the far end of a long list and checks how they were fetched. The model should look
// the goods up by key, because a large OFFSET makes the database step over all the rows before it.
void GoodsLogicTest::batchModelReadsFarGoodsByTheirKeys()
{
    // 450 goods of the type: three pages of the editor's rows.
    {
        // One transaction for the 450 inserts saves a commit for each. The block ends it before
        // the model starts to read.
        Db::Transaction tx(db());
        for (int i = 1; i <= 450; ++i)
            ShopFixture::addGoods(QStringLiteral("商品%1").arg(i, 3, 10, QLatin1Char('0')), m_type);
        QVERIFY(tx.commit());
    }
    // Created after the inserts, so it holds the statements of the model and not those of the
    // setup.
    StatementLog log(db());
    GoodsBatchModel model;
    QVERIFY(model.setTypeFilter(db(), m_type));
    QCOMPARE(model.rowCount(), 450);
    // The keys are read in the background. The macro keeps the event loop running while it waits,
    // and without the wait the rows below might be fetched another way.
    QTRY_VERIFY_WITH_TIMEOUT(!model.source()->isReadingKeys(), 10000);
    // The last rows, an edit among them, read by the keys of the goods shown.
    const int name = model.columnOfField(QStringLiteral("GoodsName"));
    QVERIFY(model.setData(model.index(448, name), QStringLiteral("改名")));
    QCOMPARE(model.data(model.index(449, name)).toString(), QStringLiteral("商品450"));
    QCOMPARE(model.data(model.index(448, name)).toString(), QStringLiteral("改名"));
    QCOMPARE(model.data(model.index(250, name)).toString(), QStringLiteral("商品251"));
    QCOMPARE(model.changedRows(), 1);
    // Matches only an offset that starts with a digit from 1 to 9, so OFFSET 0 on a first page is
    // allowed.
    static const QRegularExpression offset(
        QStringLiteral("\\bOFFSET\\s+[1-9]"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& sql : std::as_const(log.statements))
        QVERIFY2(!offset.match(sql).hasMatch(), qPrintable(sql));
}

// Mixes the ways a stock can change, in random order, and checks two invariants: no counter is
// null after any step, and a split keeps large stock × units + small stock the same.
void GoodsLogicTest::randomSequencesKeepCountersAndSplitSums()
{
    // A seeded walk of editor saves, batch edits, sales, imports' fix-up and splits.
    const quint32 seed = 20240601;
    QRandomGenerator rng(seed);
    QList<int> goods;
    for (int i = 0; i < 6; ++i)
        goods << ShopFixture::addGoods(QStringLiteral("商品%1").arg(i), m_type, {{"GoodsStock", double(rng.bounded(20))}});
    QList<GoodsSplit::Pair> pairs;
    // Pairs neighbours: 0 with 1, 2 with 3, 4 with 5. No item is in two pairs, and the units run
    // from 1 to 12.
    for (int i = 0; i + 1 < goods.size(); i += 2) {
        QVERIFY(GoodsSplit::addPair(db(), goods[i], goods[i + 1], 1 + rng.bounded(12)));
        pairs << GoodsSplit::readPair(db(),
            ShopFixture::count(QStringLiteral("select max(GOODSSPLITSETUPID) from S_GOODSSPLITSETUP")));
    }
    const QStringList counters = GoodsRules::counterColumns();
    int splits = 0;
    for (int step = 0; step < 300; ++step) {
        const int id = goods[rng.bounded(int(goods.size()))];
        // bounded(5) gives 0 to 4, and the minimum folds 4 into 3, so a split is twice as likely
        // as each other case.
        switch (qMin(rng.bounded(5), 3)) {
        case 0: { // the editor, perhaps clearing a counter
            GoodsRecord r;
            QVERIFY(r.load(db(), id));
            // About one time in three the counter is cleared, which fillDefaults has to mend
            // before the save.
            r.setValue(counters[rng.bounded(int(counters.size()))],
                rng.bounded(3) == 0 ? QVariant() : QVariant(double(rng.bounded(50))));
            GoodsRules::fillDefaults(r);
            QVERIFY(GoodsRules::save(db(), r).saved);
            break;
        }
        case 1: { // a sale's stock move
            const double q = rng.bounded(500) / 100.0;
            QVERIFY(Db::exec(db(), QStringLiteral("update S_GoodsLib set GoodsStock = coalesce(GoodsStock, 0) - ?, "
                                                  "SaleAmount = coalesce(SaleAmount, 0) + ? where GoodsLibId = ?"),
                {q, q, id}));
            break;
        }
        case 2: { // a batch edit emptying the stock cell
            GoodsBatchModel model;
            QVERIFY(model.setTypeFilter(db(), m_type));
            // The model is addressed by row, so the row of the chosen key is looked up first.
            const int row = model.source()->findRow(QStringLiteral("GoodsLibId"), id);
            model.setData(model.index(row, model.columnOfField(QStringLiteral("GoodsStock"))), QString());
            GoodsBatchModel::Fault fault;
            QString error;
            QVERIFY(model.save(&fault, &error));
            break;
        }
        case 3: { // a split
            const GoodsSplit::Pair& pair = pairs[rng.bounded(int(pairs.size()))];
            // The stock of the pair counted in small units. With 12 units, splitting 1.23 takes
            // 14.76 from the large side and adds 14.76 to the small one.
            const double before = stockOf(pair.bigId) * pair.units + stockOf(pair.smallId);
            const int decimals = rng.bounded(2) == 0 ? 2 : 3;
            // Four typed decimals against two or three kept ones force the plan to round most of
            // the time. Amounts that round to zero are refused and move nothing.
            const QString typed = QString::number(rng.bounded(30000) / 10000.0, 'f', 4);
            GoodsSplit::Plan plan;
            if (GoodsSplit::plan(typed, pair.units, decimals, &plan) == GoodsSplit::PlanFault::None) {
                const double big = stockOf(pair.bigId);
                QVERIFY(GoodsSplit::split(db(), pair, plan, {}, Clock::now()));
                ++splits;
                // The large stock falls by what was split, below zero too.
                QVERIFY(qAbs(stockOf(pair.bigId) - (big - plan.bigQuantity)) < 1e-9);
            }
            const double after = stockOf(pair.bigId) * pair.units + stockOf(pair.smallId);
            QVERIFY2(qAbs(after - before) < 1e-9, qPrintable(QStringLiteral("step %1: %2 became %3").arg(step).arg(before).arg(after)));
            break;
        }
        }
        QVERIFY2(nullCounters() == 0, qPrintable(QStringLiteral("step %1 left an empty counter").arg(step)));
    }
    // Guards against a walk that hardly splits and so proves little. About 120 of the 300 steps
    // should land on a split.
    QVERIFY2(splits >= 20, qPrintable(QStringLiteral("only %1 splits").arg(splits)));
}

// Checks the defaults first, while this test has not written any setting, then the reading and
// writing of the file.
void GoodsLogicTest::retailSettingsDefaultAndWrite()
{
    const QString app = m_fx->folder().path();
    QCOMPARE(RetailConfig::amountDec(app), 2);
    QVERIFY(!RetailConfig::profitChk(app));
    // Written through IniFile and not through RetailConfig, which pins down the section and key
    // that the setting is read from.
    IniFile(app + RetailConfig::kFileName).writeString(QStringLiteral("OTHER"), QStringLiteral("AmountDec"), QStringLiteral("3"));
    QCOMPARE(RetailConfig::amountDec(app), 3);
    QVERIFY(RetailConfig::setProfitChk(app, true));
    QVERIFY(RetailConfig::profitChk(app));
    // Read back raw: a setting that is on is stored as the text 1.
    QCOMPARE(IniFile(app + RetailConfig::kFileName).readString(QStringLiteral("OTHER"), QStringLiteral("ProfitChk")),
        QStringLiteral("1"));
    QCOMPARE(RetailConfig::quantityFormat(0), QStringLiteral("0"));
    QCOMPARE(RetailConfig::quantityFormat(3), QStringLiteral("0.000"));
    // 4 decimals are not supported and fall back to two, as 1 does in the last check, while 0 and
    // 3 are taken as given.
    QCOMPARE(RetailConfig::quantityFormat(4), QStringLiteral("0.00"));
    QCOMPARE(RetailConfig::quantityDecimals(1), 2);
}

// A class with Q_OBJECT in a .cpp file needs its moc output included after the class, as the last
// line does.
ORVANE_TEST_CLASS(GoodsLogicTest)

#include "tst_goodslogic.moc"
