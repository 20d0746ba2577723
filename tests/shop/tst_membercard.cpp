/*
 * Tests members' prepaid balances from the stored top-up to the windows around it: the top-up
 * window, the buttons on the customer card and the card log. Customers are inserted directly,
 * money is added through MemberCard::topUp or its window, and the balance in S_CustomInfo is
 * compared with the rows in S_MONEYLOG2. Messages a window should raise are registered with the
 * fixture before the action and verified at the latest in cleanup. A modal window blocks the click
 * that opens it, so its steps are handed to ModalDriver beforehand. The log window counts its rows
 * in the background, so tests wait for the count before reading rows or footers.
 */
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "platform/DataGrid.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/CardLogQuery.h"
#include "shop/ChangeMoney.h"
#include "shop/EditGoodsSale.h"
#include "shop/ShopCommands.h"
#include "shop/StatWin.h"
#include "shop/logic/MemberCard.h"
#include "shop/logic/ShopText.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/Counting.h"
#include "tests/support/GridText.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestMain.h"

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

// The kind goes into AlarmContent and defaults to the prepaid kind, the one the customer card
// accepts for top-ups. An invalid QVariant as the balance stores NULL, which the "null balance"
// row relies on.
int addCustomer(const QString& name, const QVariant& balance, const QString& kind = MemberCard::prepaidKind())
{
    QString error;
    QSqlQuery q = Db::query(db(),
        QStringLiteral("insert into S_CustomInfo (CustomName, AlarmContent, RemainMoney, nodeId) values (?, ?, ?, 1)"),
        {name, kind, balance}, &error);
    if (!error.isEmpty())
        qFatal("addCustomer: %s", qPrintable(error));
    return q.lastInsertId().toInt();
}

QVariant balanceOf(int customId)
{
    return ShopFixture::value(QStringLiteral("select RemainMoney from S_CustomInfo where CustomId = ?"), {customId});
}

int logRows(int customId)
{
    return ShopFixture::count(QStringLiteral("select count(*) from S_MONEYLOG2 where CUSTOMID = ?"), {customId});
}

// Finds a widget by type and object name at any depth. A miss ends the run with the name, so
// callers may use the result without a null check.
template<class W> W* child(QWidget* parent, const char* name)
{
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

} // namespace

/** Member balances: top-ups, the card log, the card's buttons. */
class MemberCardTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void numbersInShortestForm_data();
    void numbersInShortestForm();
    void topUpWritesLogAndBalance_data();
    void topUpWritesLogAndBalance();
    void topUpOfMissingCustomerWritesNothing();
    void failedLogWriteLeavesBalance();
    void topUpWindowAsksAndReportsStoredBalance();
    void topUpWindowRefusesZeroAndNegative_data();
    void topUpWindowRefusesZeroAndNegative();
    void topUpWindowCancelledByQuestion();
    void cardButtonsCheckKindAndSavedState();
    void cardTopUpReloadsBalance();
    void cardLogListsOneMemberWithinDates();
    void cardLogShowsItsTimesWhole();
    void cardLogOfAllMembersKeepsDeletedCustomers();
    void cardLogFromTheLauncherListsOnceInOneStatement();
    void cardLogOpensAtOnceAndCountsOnAWorker();

private:
    std::unique_ptr<ShopFixture> m_shop;
};

void MemberCardTest::init()
{
    m_shop = std::make_unique<ShopFixture>();
    // The top-up test expects this very moment as the logged time, "2024-05-10 09:30:00".
    Clock::setFixed(QDateTime(QDate(2024, 5, 10), QTime(9, 30)));
    ShopCommands::install();
}

void MemberCardTest::cleanup()
{
    const bool kept = m_shop->messages().verify();
    const QString problems = m_shop->messages().problems();
    m_shop.reset();
    Clock::reset();
    // These two settings are static and would outlive the fixture, so they are cleared for
    // whatever runs next in the process.
    TFEditPerson::setShop({});
    TFEditGoodsSale::clearDoors();
    // The checks stand after all the clearing because a failing one returns at once, and the clock
    // and the static settings would stay as this test left them.
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

void MemberCardTest::numbersInShortestForm_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 170.0 << "170";
    QTest::newRow("half") << 12.5 << "12.5";
    QTest::newRow("cents") << 0.07 << "0.07";
    // Half a cent is rounded up to the next cent.
    QTest::newRow("rounded") << 10.005 << "10.01";
    QTest::newRow("negative") << -0.1 << "-0.1";
    // Rounds to zero, and the text must then be "0" without a leftover minus sign.
    QTest::newRow("minus zero") << -0.001 << "0";
}

void MemberCardTest::numbersInShortestForm()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(ShopText::number(value), text);
}

void MemberCardTest::topUpWritesLogAndBalance_data()
{
    // A QVariant and not a double, so that a row can start from a customer whose balance is NULL.
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("bonus");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("after");
    QTest::newRow("amount and bonus") << QVariant(50.0) << 100.0 << 20.0 << true << 170.0;
    // NULL counts as 0: adding to it in plain SQL would give NULL again, and the 30 would be lost.
    QTest::newRow("null balance") << QVariant() << 30.0 << 0.0 << true << 30.0;
    QTest::newRow("bonus only") << QVariant(5.0) << 0.0 << 8.0 << true << 13.0;
    // The log holds the parts rounded, 10.00 and 0.01, and the balance becomes 0.10 + 10.00 + 0.01
    // = 10.11.
    QTest::newRow("rounded to cents") << QVariant(0.1) << 10.004 << 0.005 << true << 10.11;
    QTest::newRow("zero total") << QVariant(50.0) << 0.0 << 0.0 << false << 50.0;
    // 0.004 rounds to 0.00, so this is refused just like a top-up of zero.
    QTest::newRow("below a cent") << QVariant(50.0) << 0.004 << 0.0 << false << 50.0;
    QTest::newRow("negative amount") << QVariant(50.0) << -10.0 << 0.0 << false << 50.0;
    // The total of 30 - 5 = 25 would be positive, yet the top-up is refused: neither part may be
    // negative.
    QTest::newRow("negative bonus") << QVariant(50.0) << 30.0 << -5.0 << false << 50.0;
}

void MemberCardTest::topUpWritesLogAndBalance()
{
    QFETCH(QVariant, before);
    QFETCH(double, amount);
    QFETCH(double, bonus);
    QFETCH(bool, ok);
    QFETCH(double, after);
    const int customId = addCustomer(QStringLiteral("张三"), before);
    MemberCard::TopUp t;
    t.customId = customId;
    t.amount = amount;
    t.bonus = bonus;
    t.userName = QStringLiteral("管理员");
    t.remark = QStringLiteral("现金");
    const MemberCard::Result r = MemberCard::topUp(db(), t, Clock::now());
    QCOMPARE(r.ok, ok);
    // Holds for refused rows as well, where the expected balance equals the one before.
    QCOMPARE(balanceOf(customId).toDouble(), after);
    // A refusal must give a reason and leave no log row; the remaining checks concern a row that
    // was written.
    if (!ok) {
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(logRows(customId), 0);
        return;
    }
    QCOMPARE(r.balance, after);
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select LOGFLAG, CHARGETYPE, CHARGEMONEY, CHARGEBONUS, SALENO, SALEMONEY, USERNAME, REMARK, "
                       "LOGTIME from S_MONEYLOG2 where CUSTOMID = ?"),
        {customId});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toString(), QStringLiteral("充值"));
    // The log keeps the amount in whole cents, so the raw test value is rounded before comparing.
    QCOMPARE(q.value(2).toDouble(), SSWR(amount));
    QCOMPARE(q.value(3).toDouble(), SSWR(bonus));
    // A top-up belongs to no sale, so the sale's number and amount stay NULL and not empty or 0.
    QVERIFY(q.value(4).isNull());
    QVERIFY(q.value(5).isNull());
    QCOMPARE(q.value(6).toString(), QStringLiteral("管理员"));
    QCOMPARE(q.value(7).toString(), QStringLiteral("现金"));
    QCOMPARE(q.value(8).toString(), QStringLiteral("2024-05-10 09:30:00"));
    // One top-up writes exactly one log row.
    QVERIFY(!q.next());
    // The balance is the sum of the log.
    QCOMPARE(SSWR(ShopFixture::value(QStringLiteral("select sum(CHARGEMONEY + coalesce(CHARGEBONUS, 0)) from "
                                                    "S_MONEYLOG2 where CUSTOMID = ?"),
                      {customId})
                      .toDouble()
            + before.toDouble()),
        after);
}

// No customer is added, so the id matches nobody. The log is counted over the whole table, which
// would also show a row written without an owner.
void MemberCardTest::topUpOfMissingCustomerWritesNothing()
{
    MemberCard::TopUp t;
    t.customId = 4711;
    t.amount = 10;
    const MemberCard::Result r = MemberCard::topUp(db(), t, Clock::now());
    QVERIFY(!r.ok);
    QCOMPARE(r.error, QStringLiteral("该客户已不存在。"));
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_MONEYLOG2")), 0);
}

// Breaks the top-up halfway: the trigger makes the database refuse the log row. The balance and
// its log must change together or not at all, so the 50 has to stay whichever of the two is
// written first.
void MemberCardTest::failedLogWriteLeavesBalance()
{
    const int customId = addCustomer(QStringLiteral("李四"), 50.0);
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger refuse_log before insert on S_MONEYLOG2 begin "
                       "select raise(abort, '日志写入被拒绝'); end")));
    MemberCard::TopUp t;
    t.customId = customId;
    t.amount = 10;
    const MemberCard::Result r = MemberCard::topUp(db(), t, Clock::now());
    QVERIFY(!r.ok);
    // The database's own text must reach the caller, not just the fact of a failure.
    QVERIFY2(r.error.contains(QStringLiteral("日志写入被拒绝")), qPrintable(r.error));
    QCOMPARE(balanceOf(customId).toDouble(), 50.0);
    QCOMPARE(logRows(customId), 0);
}

void MemberCardTest::topUpWindowAsksAndReportsStoredBalance()
{
    const int customId = addCustomer(QStringLiteral("王五"), 50.0);
    auto* window = new TFChangeMoney;
    // Saving closes the window, but the test still reads its result and deletes it itself at the
    // end.
    window->setFreeOnClose(false);
    // The caller shows a stale 40: the report gives the balance on file.
    window->SetValue(customId, 40.0);
    QCOMPARE(child<NumberEdit>(window, "edtOldMoney")->number(), 40.0);
    child<NumberEdit>(window, "edtMoney")->setValue(100.0);
    child<NumberEdit>(window, "edtBonus")->setValue(20.0);
    child<QLineEdit>(window, "edtRemark")->setText(QStringLiteral("活动"));
    // The question is answered with yes, and the report follows. Its new balance is 50 + 100 + 20
    // = 170; starting from the 40 shown in the window would give 160.
    m_shop->messages()
        .expect(MsgIcon::Question, QStringLiteral("充值金额：100\r\n赠送金额：20\r\n\r\n确定充值吗？"), mrYes)
        .expect(MsgIcon::Information,
            QStringLiteral("充值完成！\r\n\r\n充值金额：100\r\n赠送金额：20\r\n最新金额：170"));
    QTest::mouseClick(child<QPushButton>(window, "BB_Save"), Qt::LeftButton);
    QCOMPARE(window->modalResult(), int(mrOk));
    QCOMPARE(balanceOf(customId).toDouble(), 170.0);
    QCOMPARE(ShopFixture::value(QStringLiteral("select REMARK from S_MONEYLOG2 where CUSTOMID = ?"), {customId})
                 .toString(),
        QStringLiteral("活动"));
    delete window;
}

void MemberCardTest::topUpWindowRefusesZeroAndNegative_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("bonus");
    QTest::addColumn<QString>("message");
    // An empty box counts as zero, so it draws the same warning as a typed 0.
    QTest::newRow("empty") << "" << "0" << "充值总金额为0，不能充值。";
    QTest::newRow("zero") << "0" << "0.00" << "充值总金额为0，不能充值。";
    QTest::newRow("negative") << "-10" << "0" << "充值金额和赠送金额都不能小于0。";
}

void MemberCardTest::topUpWindowRefusesZeroAndNegative()
{
    QFETCH(QString, amount);
    QFETCH(QString, bonus);
    QFETCH(QString, message);
    const int customId = addCustomer(QStringLiteral("赵六"), 50.0);
    auto* window = new TFChangeMoney;
    window->setFreeOnClose(false);
    window->SetValue(customId, 50.0);
    // Set as text, since an empty entry could not be given as a number.
    child<NumberEdit>(window, "edtMoney")->setText(amount);
    child<NumberEdit>(window, "edtBonus")->setText(bonus);
    // Only the warning is expected: the entry is refused before the question whether to go ahead.
    m_shop->messages().expect(MsgIcon::Warning, message);
    window->chargeClick();
    QCOMPARE(balanceOf(customId).toDouble(), 50.0);
    QCOMPARE(logRows(customId), 0);
    QVERIFY(window->modalResult() != mrOk);
    delete window;
}

void MemberCardTest::topUpWindowCancelledByQuestion()
{
    const int customId = addCustomer(QStringLiteral("钱七"), 5.0);
    auto* window = new TFChangeMoney;
    window->setFreeOnClose(false);
    window->SetValue(customId, 5.0);
    child<NumberEdit>(window, "edtMoney")->setValue(12.5);
    // Saying no must leave both tables alone. The text also shows the short number form, 12.5 and
    // not 12.50, and 0 for the bonus left untouched.
    m_shop->messages().expect(MsgIcon::Question, QStringLiteral("充值金额：12.5\r\n赠送金额：0\r\n\r\n确定充值吗？"), mrNo);
    window->chargeClick();
    QCOMPARE(balanceOf(customId).toDouble(), 5.0);
    QCOMPARE(logRows(customId), 0);
    delete window;
}

void MemberCardTest::cardButtonsCheckKindAndSavedState()
{
    const int plain = addCustomer(QStringLiteral("普通"), 0.0, QStringLiteral("无"));
    auto* card = new TFEditPerson;
    card->setFreeOnClose(false);
    QVERIFY(card->EditState(QString::number(plain)));
    auto* topUp = child<QPushButton>(card, "btnChangeMoney");
    auto* log = child<QPushButton>(card, "btnCardLog");
    // Both buttons stay enabled even for a customer without a prepaid card. The kind is checked on
    // the click, and a warning explains the refusal.
    QVERIFY(topUp->isEnabled());
    QVERIFY(log->isEnabled());
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("会员卡类型为充值扣款才可以进行充值操作！"));
    card->changeMoneyClick();
    // Verified here already, so that a missing warning is reported at this step and not mixed up
    // with those of the second card.
    VERIFY_MESSAGES(m_shop->messages());
    delete card;

    // A new customer: not stored yet, then with a name typed in.
    card = new TFEditPerson;
    card->setFreeOnClose(false);
    // Starts a customer who has no stored record yet. With nothing typed, the log button asks to
    // save before going on.
    card->BB_appendClick();
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("请保存后再操作。"));
    card->cardLogClick();
    // Now the customer is both new and edited, and the warning about unsaved input is the one
    // expected, so that check has to come first.
    QTest::keyClicks(child<QLineEdit>(card, "DB_CustomName"), QStringLiteral("new"));
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("请先保存！"));
    card->cardLogClick();
    delete card;
}

void MemberCardTest::cardTopUpReloadsBalance()
{
    const int customId = addCustomer(QStringLiteral("孙八"), 50.0);
    auto* card = new TFEditPerson;
    card->setFreeOnClose(false);
    QVERIFY(card->EditState(QString::number(customId)));
    card->show();
    // Registered before the click below, which returns only once the top-up window has closed.
    ModalDriver::whenModal<TFChangeMoney>([](TFChangeMoney* w) {
        QCOMPARE(child<NumberEdit>(w, "edtOldMoney")->number(), 50.0);
        child<NumberEdit>(w, "edtMoney")->setValue(30.0);
        QTest::mouseClick(child<QPushButton>(w, "BB_Save"), Qt::LeftButton);
    });
    m_shop->messages()
        .expect(MsgIcon::Question, QStringLiteral("充值金额：30\r\n赠送金额：0\r\n\r\n确定充值吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("充值完成！\r\n\r\n充值金额：30\r\n赠送金额：0\r\n最新金额：80"));
    QTest::mouseClick(child<QPushButton>(card, "btnChangeMoney"), Qt::LeftButton);
    QCOMPARE(balanceOf(customId).toDouble(), 80.0);
    // The card was loaded with 50 and must read the balance again after the top-up. Its box shows
    // two decimals, while the messages write the same amount as 80.
    QCOMPARE(child<QLineEdit>(card, "DB_RemainMoney")->text(), QStringLiteral("80.00"));
    delete card;
}

void MemberCardTest::cardLogListsOneMemberWithinDates()
{
    const int mine = addCustomer(QStringLiteral("周九"), 0.0);
    const int other = addCustomer(QStringLiteral("吴十"), 0.0);
    // Takes the time as a parameter instead of reading the fixed clock, so the log rows can be
    // placed on chosen days.
    const auto topUp = [](int customId, double amount, const QDateTime& at) {
        MemberCard::TopUp t;
        t.customId = customId;
        t.amount = amount;
        QVERIFY(MemberCard::topUp(db(), t, at).ok);
    };
    topUp(mine, 10, QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    // The last second of 9 May: it tests that an end date includes its whole day.
    topUp(mine, 20, QDateTime(QDate(2024, 5, 9), QTime(23, 59, 59)));
    topUp(other, 30, QDateTime(QDate(2024, 5, 9), QTime(12, 0)));

    auto* card = new TFEditPerson;
    card->setFreeOnClose(false);
    QVERIFY(card->EditState(QString::number(mine)));
    card->show();
    QStringList amounts;
    ModalDriver::whenModal<TFCardLogQuery>([&amounts](TFCardLogQuery* w) {
        // The rows arrive only after the background count, so reading the model before this would
        // find it empty.
        counted(w);
        for (int row = 0; row < w->model()->rowCount(); ++row)
            amounts << w->model()->value(row, QStringLiteral("CHARGEMONEY")).toString();
        // Newest first, one member; the dates bound whole days.
        w->findChild<QCheckBox*>(QStringLiteral("chkAllCard"))->setChecked(false);
        w->close();
    });
    QTest::mouseClick(child<QPushButton>(card, "btnCardLog"), Qt::LeftButton);
    // Only this member's rows, the later one first; the 30 of the other customer is left out. The
    // row of 1 May shows that the dates the window opens with reach back that far from 10 May.
    QCOMPARE(amounts, (QStringList {QStringLiteral("20"), QStringLiteral("10")}));

    auto* query = new TFCardLogQuery;
    query->setFreeOnClose(false);
    query->setCustomId(mine);
    MemberCard::LogFilter filter;
    filter.begin = QDate(2024, 5, 9);
    filter.end = QDate(2024, 5, 9);
    const MemberCard::Statement s = MemberCard::logSelect(filter);
    // The filter names no member, so both customers' rows of 9 May count: the 20 at 23:59:59 and
    // the 30 at noon. The 10 of 1 May falls outside.
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from (%1)").arg(s.sql), s.values), 2);
    // A click, not setChecked, and no separate query call: ticking the box must itself lift the
    // limit to one member and list again, giving all three rows.
    query->findChild<QCheckBox*>(QStringLiteral("chkAllCard"))->click();
    counted(query);
    QCOMPARE(query->model()->rowCount(), 3);
    delete query;
    delete card;
}

void MemberCardTest::cardLogShowsItsTimesWhole()
{
    const int member = addCustomer(QStringLiteral("周九"), 0.0);
    // Both times lie after the fixed clock's day, and the window is still expected to list them.
    for (const QDateTime& at :
        {QDateTime(QDate(2024, 12, 28), QTime(23, 59)), QDateTime(QDate(2024, 11, 30), QTime(18, 45))}) {
        MemberCard::TopUp t;
        t.customId = member;
        t.amount = 12345.67;
        QVERIFY(MemberCard::topUp(db(), t, at).ok);
    }
    TFCardLogQuery query;
    // The window lives on the stack, so it must not delete itself when closed.
    query.setFreeOnClose(false);
    query.setCustomId(member);
    // At the size it opens with, on the test's 1366 x 768 screen.
    query.show();
    // Whether a text fits depends on the real column widths, so the window has to be on screen
    // before they are measured.
    QVERIFY(QTest::qWaitForWindowExposed(&query));
    query.findChild<QCheckBox*>(QStringLiteral("chkAllCard"))->click();
    counted(&query);
    QCOMPARE(query.model()->rowCount(), 2);
    // Collects the time texts that do not fit their column; they are printed if the check fails.
    const QStringList cut = GridText::cutShort(query.grid(), QStringLiteral("LOGTIME"));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
}

void MemberCardTest::cardLogOfAllMembersKeepsDeletedCustomers()
{
    const int stays = addCustomer(QStringLiteral("郑一"), 0.0);
    const int leaves = addCustomer(QStringLiteral("冯二"), 0.0);
    for (const auto& [customId, amount, bonus] :
        {std::tuple {stays, 100.0, 10.0}, std::tuple {stays, 50.5, 0.0}, std::tuple {leaves, 30.0, 3.0}}) {
        MemberCard::TopUp t;
        t.customId = customId;
        t.amount = amount;
        t.bonus = bonus;
        QVERIFY(MemberCard::topUp(db(), t, QDateTime(QDate(2024, 6, 1), QTime(9, 0))).ok);
    }
    // Deleted only after the top-ups, because a top-up for a missing customer is refused.
    QVERIFY(Db::exec(db(), QStringLiteral("delete from S_CustomInfo where CustomId = ?"), {leaves}));

    // The launcher's view: every member, the deleted one's log too, under "(无)".
    TFCardLogQuery all;
    all.setFreeOnClose(false);
    all.showAllMembers();
    all.queryClick();
    counted(&all);
    QCOMPARE(all.model()->rowCount(), 3);
    QStringList names;
    for (int row = 0; row < all.model()->rowCount(); ++row)
        names << all.model()->value(row, QStringLiteral("CUSTOMNAME")).toString();
    // All three rows carry the same log time, which leaves their order open, so the names are
    // sorted before comparing.
    names.sort();
    QCOMPARE(names, (QStringList {QStringLiteral("(无)"), QStringLiteral("郑一"), QStringLiteral("郑一")}));
    QCOMPARE(all.findChild<QLabel*>(QStringLiteral("lblRecrdCount"))->text(), QStringLiteral("记录数：3"));

    // One member's log sums to his balance: amounts and bonuses.
    TFCardLogQuery one;
    one.setFreeOnClose(false);
    one.setCustomId(stays);
    one.queryClick();
    counted(&one);
    // Finds the column by its field name, so the check does not depend on the order of the
    // columns, and turns the footer text back into a number.
    const auto footer = [&one](const char* field) {
        return one.grid()->footerText(0, one.grid()->columnOf(QString::fromLatin1(field))).toDouble();
    };
    QCOMPARE(footer("CHARGEMONEY") + footer("CHARGEBONUS"), balanceOf(stays).toDouble());
    // The worked sum is 100 + 10 + 50.5 = 160.5. Stating it keeps the comparison above from
    // passing when both sides are equally wrong.
    QCOMPARE(balanceOf(stays).toDouble(), 160.5);
}

void MemberCardTest::cardLogFromTheLauncherListsOnceInOneStatement()
{
    const int member = addCustomer(QStringLiteral("郑一"), 0.0);
    for (const auto& [amount, bonus] : {std::pair {100.0, 10.0}, std::pair {50.5, 0.25}}) {
        MemberCard::TopUp t;
        t.customId = member;
        t.amount = amount;
        t.bonus = bonus;
        QVERIFY(MemberCard::topUp(db(), t, QDateTime(QDate(2024, 6, 1), QTime(9, 0))).ok);
    }
    // Started after the top-ups, so their inserts and updates are not among the statements
    // examined.
    StatementLog log(db());
    QStringList footers;
    int rows = -1;
    // The callback fills rows and footers while the modal window is open; the checks follow after
    // the click has returned. If it never ran, rows would still be -1.
    ModalDriver::whenModal<TFCardLogQuery>([&](TFCardLogQuery* w) {
        counted(w);
        rows = w->model()->rowCount();
        for (const char* field : {"CHARGEMONEY", "CHARGEBONUS", "SALEMONEY"})
            footers << w->grid()->footerText(0, w->grid()->columnOf(QString::fromLatin1(field)));
        w->close();
    });
    TFStatWin launcher;
    launcher.setFreeOnClose(false);
    QTest::mouseClick(child<QPushButton>(&launcher, "btnCardLog"), Qt::LeftButton);
    QCOMPARE(rows, 2);
    // 100 + 50.5 and 10 + 0.25. Top-ups leave the sale amount NULL, and the footer must show that
    // as 0.00, not as an empty text.
    QCOMPARE(footers, (QStringList {QStringLiteral("150.50"), QStringLiteral("10.25"), QStringLiteral("0.00")}));
    // The log is counted and its three footers summed together by the worker: the window's own connection neither
    // counts nor sums it, it only reads the rows shown.
    for (const QString& statement : log.containing(QStringLiteral("S_MONEYLOG2")))
        QVERIFY2(!statement.contains(QStringLiteral("count("), Qt::CaseInsensitive)
                && !statement.contains(QStringLiteral("sum("), Qt::CaseInsensitive),
            qPrintable(statement));
    // The loop above would also pass with nothing recorded. This shows that the window's read of
    // the log did go through the watched connection.
    QVERIFY(!log.containing(QStringLiteral("S_MONEYLOG2")).isEmpty());
}

void MemberCardTest::cardLogOpensAtOnceAndCountsOnAWorker()
{
    const int member = addCustomer(QStringLiteral("郑一"), 0.0);
    for (int i = 0; i < 30; ++i) {
        MemberCard::TopUp t;
        t.customId = member;
        // The amounts run from 10 to 39, one a minute, so they total 30 × 49 / 2 = 735 and the
        // newest row holds 39.
        t.amount = 10 + i;
        QVERIFY(MemberCard::topUp(db(), t, QDateTime(QDate(2024, 6, 1), QTime(9, 0)).addSecs(i * 60)).ok);
    }
    StatementLog log(db());
    TFCardLogQuery all;
    all.setFreeOnClose(false);
    all.showAllMembers();
    all.queryClick();
    all.show();
    // There at once, counting: no rows yet, a line over them that says so, the busy cursor over the window.
    QVERIFY(all.grid()->isCounting());
    // The state during counting has to be checked before waitCounted below, which lets the count
    // finish and the rows appear.
    QCOMPARE(all.model()->rowCount(), 0);
    QCOMPARE(all.cursor().shape(), Qt::BusyCursor);
    QVERIFY(waitCounted(&all));
    QCOMPARE(all.model()->rowCount(), 30);
    QCOMPARE(all.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(all.findChild<QLabel*>(QStringLiteral("lblRecrdCount"))->text(), QStringLiteral("记录数：30"));
    QCOMPARE(all.grid()->footerText(0, all.grid()->columnOf(QStringLiteral("CHARGEMONEY"))), QStringLiteral("735.00"));
    // The first row is the newest top-up, 10 + 29 = 39.
    QCOMPARE(all.model()->value(0, QStringLiteral("CHARGEMONEY")).toDouble(), 39.0);
    // The log watches the test's own connection, so an empty result means that the counting was
    // done on another one.
    QCOMPARE(log.containing(QStringLiteral("count(")), QStringList());
    // The worker's connection is gone with its run.
    for (const QString& name : QSqlDatabase::connectionNames())
        QVERIFY2(!name.startsWith(QStringLiteral("report-")), qPrintable(name));
}

ORVANE_TEST_CLASS(MemberCardTest)
#include "tst_membercard.moc"
