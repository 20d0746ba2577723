/*
 * Tests the sale window as it is reached from the main window and from the customer card, on a
 * fixture's shop database and a fixed clock. Qt Test runs init and cleanup around every test
 * function and data row; they build and take down the fixture, the shop's commands and the main
 * window. A sale opened by a key or button is modal and blocks its caller, so a test first leaves
 * a handler with ModalDriver and the expected messages with the fixture, then triggers the sale.
 * Results are read afterwards from the database and the windows.
 */
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/CustomerCommands.h"
#include "customers/EditPerson.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "shop/EditGoodsSale.h"
#include "shop/ShopCommands.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/SaleLines.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

QString label(const char* name)
{
    return FMainFrm->findChild<QLabel*>(QLatin1String(name))->text();
}

// In the open sale window: the goods number typed into the current line, then the save and the close.
void sellAndClose(TFEditGoodsSale* sale, const QString& goodsNo, qint64* keyTime)
{
    QTableView* view = sale->grid()->view();
    view->setFocus();
    view->setCurrentIndex(sale->lines()->index(0, 1));
    // Return is added to the goods number to finish the entry. The window's clock moves on by 200
    // before every key, so "A001" plus Return is five keys and 1000 on the clock, however fast the
    // test runs.
    for (const QChar c : goodsNo + QLatin1Char('\r')) {
        *keyTime += 200;
        // The focus is looked up afresh for each key, because typing in a cell may move it from
        // the view to the cell's editor; the view is the fallback when nothing has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view;
        if (c == QLatin1Char('\r'))
            QTest::keyClick(target, Qt::Key_Return);
        else
            QTest::keyClick(target, c.toLatin1());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    child<QPushButton>(sale, "BB_Save")->click();
    child<QPushButton>(sale, "BB_Close")->click();
}

} // namespace

class SaleCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void quickSaleTakesTheWalkInCustomerAndCountersFollow();
    void saleEntryWithoutCustomerAsksBeforeClosing();
    void theCardsSaleButtonSellsToItsCustomer();
    void aNewCustomersCardSellsOnceSaved();
    void deniedRights_data();
    void deniedRights();

private:
    std::unique_ptr<ShopFixture> m_fx;
    // Read by the key clock that init installs. One test object serves all test functions, so the
    // value only grows over the run, and init's step of 100000 keeps the keys of one test far from
    // those of the last.
    qint64 m_keyTime = 0;
    int m_customer = 0;
    int m_goods = 0;
};

void SaleCommandsTest::init()
{
    // Fixed before the fixture and the main window exist, so that "today" and "this month" in the
    // counters mean 14 March 2026 whatever day the tests run.
    Clock::setFixed(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
    m_fx = std::make_unique<ShopFixture>();
    RetailConfig::setProfitChk(m_fx->folder().path(), true);
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    m_keyTime += 100000;
    TFEditGoodsSale::setKeyClock([this] { return m_keyTime; });
    // These figures come back in the checks: one bottle opener sold takes the stock from 10 to 9,
    // gives 2 points and costs 3.5, which the card's list button shows rounded as 4.
    m_goods = ShopFixture::addGoods(QStringLiteral("开瓶器"), ShopFixture::addType(QStringLiteral("杂货")),
        {{"GoodsNo", "A001"}, {"GoodsPrice", 3.5}, {"GoodsStock", 10.0}, {"GoodsPoint", 2.0}, {"BuyNowPrice", 1.0}});
    Db::exec(db(), QStringLiteral("insert into S_ClassType (prentId, nodeName) values (0, '客户')"));
    Db::exec(db(),
        QStringLiteral("insert into S_CustomInfo (nodeId, CustomName, NowPoint, TotalPoint) "
                       "values (1, '散客', 0, 0)"));
    m_customer = ShopFixture::value(QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt();
    ShopCommands::install();
    FMainFrm = new TFMainFrm;
    FMainFrm->show();
}

void SaleCommandsTest::cleanup()
{
    // The main window goes first, while the fixture's database still exists. The commands, the
    // card's shop entries and the key clock are static and would reach into the next test; the
    // clock's lambda also holds this object.
    delete FMainFrm.data();
    TFMainFrm::clearCommands();
    TFEditPerson::setShop({});
    TFEditGoodsSale::setKeyClock({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Result and text are copied out before the fixture goes, and checked only after everything is
    // taken down: a failing QVERIFY2 returns at once and would skip the rest of the cleanup.
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

void SaleCommandsTest::quickSaleTakesTheWalkInCustomerAndCountersFollow()
{
    RetailConfig::Settings s = RetailConfig::read(m_fx->folder().path());
    // The walk-in customer is kept as text in the retail settings. The file is written after the
    // main window was built, so the quick sale must not rely on settings read at start.
    s.defaultCustom = QString::number(m_customer);
    QVERIFY(RetailConfig::write(m_fx->folder().path(), s));
    QCOMPARE(label("lblTodaySale"), QStringLiteral("今天销售记录（0）"));
    int shownCustomer = -1;
    ModalDriver::whenModal<TFEditGoodsSale>([&](TFEditGoodsSale* sale) {
        shownCustomer = sale->customId();
        sellAndClose(sale, QStringLiteral("A001"), &m_keyTime);
    });
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    FMainFrm->hotKeyPressed(TFMainFrm::HK_CTRLF9);
    QCOMPARE(shownCustomer, m_customer);
    QCOMPARE(
        ShopFixture::count(QStringLiteral("select count(*) from S_SaleMaster where CustomID = ?"), {m_customer}), 1);
    QCOMPARE(label("lblTodaySale"), QStringLiteral("今天销售记录（1）"));
    QCOMPARE(label("lblMonthSale"), QStringLiteral("本月销售记录（1）"));
    // QTRY_COMPARE keeps trying for a while, as this label may be filled later than the two
    // counters above.
    QTRY_COMPARE(label("lblTotalSale"), QStringLiteral("销售：1 笔"));
}

void SaleCommandsTest::saleEntryWithoutCustomerAsksBeforeClosing()
{
    int shownCustomer = 0;
    QString caption;
    ModalDriver::whenModal<TFEditGoodsSale>([&](TFEditGoodsSale* sale) {
        shownCustomer = sale->customId();
        caption = sale->windowTitle();
        // Something to lose: a remark typed in.
        QTest::keyClicks(child<QLineEdit>(sale, "edtRemark"), QStringLiteral("abc"));
        child<QPushButton>(sale, "BB_Close")->click();
    });
    // The answer Yes gives up the typed remark, so the window closes and the count of stored sales
    // below stays 0.
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("销售单没有保存，确定要退出吗？"), mrYes);
    FMainFrm->runCommand(MainCommand::SaleEntry);
    QVERIFY(shownCustomer <= 0);
    QCOMPARE(caption, QStringLiteral("商品销售登记"));
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_SaleMaster")), 0);
}

void SaleCommandsTest::theCardsSaleButtonSellsToItsCustomer()
{
    auto* card = new TFEditPerson(FMainFrm);
    card->setFreeOnClose(false);
    QVERIFY(card->EditState(QString::number(m_customer)));
    card->show();
    auto* button = child<QPushButton>(card, "BB_SaleAppend");
    QVERIFY(button->isEnabled());
    // The sales list is registered with the shop's commands too.
    QVERIFY(child<QPushButton>(card, "btnSaleList")->isEnabled());
    int shownCustomer = -1;
    ModalDriver::whenModal<TFEditGoodsSale>([&](TFEditGoodsSale* sale) {
        shownCustomer = sale->customId();
        sellAndClose(sale, QStringLiteral("A001"), &m_keyTime);
    });
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    button->click();
    QCOMPARE(shownCustomer, m_customer);
    QCOMPARE(ShopFixture::value(QStringLiteral("select NowPoint from S_CustomInfo where CustomId = ?"), {m_customer})
                 .toDouble(),
        2.0);
    QCOMPARE(ShopFixture::value(QStringLiteral("select GoodsStock from S_GoodsLib where GoodsLibId = ?"), {m_goods})
                 .toDouble(),
        9.0);
    // The card shows the points the sale gave.
    QCOMPARE(child<QLineEdit>(card, "DB_NowPoint")->text().toDouble(), 2.0);
    delete card;
}

void SaleCommandsTest::aNewCustomersCardSellsOnceSaved()
{
    // F2 with the new customers' directory set: the card adds a customer, and once he is saved it sells to him.
    const int directory = ShopFixture::value(QStringLiteral("select max(ClassId) from S_ClassType")).toInt();
    QFile nodeId(m_fx->folder().file(QStringLiteral("nodeid.ini")));
    QVERIFY(nodeId.open(QIODevice::WriteOnly));
    nodeId.write(QByteArray::number(directory));
    nodeId.close();
    CustomerCommands::install();
    int added = 0;
    int soldTo = 0;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        // A failed check leaves the lambda: the card must not stay open.
        const auto end = qScopeGuard([card] { card->hide(); });
        QCOMPARE(card->windowTitle(), QStringLiteral("添加客户"));
        for (const char* button : {"BB_SaleAppend", "btnSaleList"})
            QVERIFY2(!child<QPushButton>(card, button)->isEnabled(), button);
        typeText(child<QLineEdit>(card, "DB_CustomName"), QStringLiteral("新顾客"));
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        child<QPushButton>(card, "BB_Save")->click();
        added = card->currentCustomId();
        QCOMPARE(card->windowTitle(), QStringLiteral("编辑客户资料"));
        QVERIFY(child<QPushButton>(card, "btnSaleList")->isEnabled());
        auto* sell = child<QPushButton>(card, "BB_SaleAppend");
        QVERIFY(sell->isEnabled());
        // The sale opens on top of the card, so its handler is left from inside the card's
        // handler, just before the click that needs it.
        ModalDriver::whenModal<TFEditGoodsSale>([&](TFEditGoodsSale* sale) {
            soldTo = sale->customId();
            sellAndClose(sale, QStringLiteral("A001"), &m_keyTime);
        });
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        sell->click();
        QCOMPARE(child<QPushButton>(card, "btnSaleList")->text(), QStringLiteral("销售记录(1笔4元)"));
        child<QPushButton>(card, "BB_Close")->click();
        QVERIFY(card->isHidden());
    });
    FMainFrm->hotKeyPressed(TFMainFrm::HK_F2);
    QVERIFY(added > 0);
    QCOMPARE(soldTo, added);
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_SaleMaster where CustomID = ?"), {added}), 1);
}

void SaleCommandsTest::deniedRights_data()
{
    QTest::addColumn<bool>("denied");
    QTest::newRow("allowed") << false;
    QTest::newRow("denied L15 and L21") << true;
}

void SaleCommandsTest::deniedRights()
{
    QFETCH(bool, denied);
    QVERIFY(
        Db::exec(db(), QStringLiteral("insert into S_User (user_name, user_Pass, L15, L21) values ('店员', '1', ?, ?)"),
            {denied ? 1 : 0, denied ? 1 : 0}));
    QVERIFY(DM_ADOConn->setRightByUserID(
        ShopFixture::value(QStringLiteral("select user_Id from S_User where user_name = '店员'")).toString()));
    int listed = 0;
    // Only the list entry is replaced, by a counter; the other entries stay as installed. The
    // lambda refers to a local variable, so it must not outlive this function's run: cleanup drops
    // it by setting an empty Shop.
    TFEditPerson::Shop shop = TFEditPerson::shop();
    shop.salesList = [&](TFEditPerson*, int, const QString&) {
        ++listed;
        return false;
    };
    TFEditPerson::setShop(shop);
    auto* card = new TFEditPerson(FMainFrm);
    card->setFreeOnClose(false);
    QVERIFY(card->EditState(QString::number(m_customer)));
    // The sales list from the card obeys the sales-management right as the main window's command does.
    auto* list = child<QPushButton>(card, "btnSaleList");
    QCOMPARE(list->isEnabled(), !denied);
    if (denied)
        m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("您没有此权限！"));
    // Called directly, because a click on a disabled button does nothing: the method has to refuse
    // by itself with the warning and leave the counter at 0.
    card->saleListClick();
    QCOMPARE(listed, denied ? 0 : 1);
    delete card;
    // Without the receipts right a new sale starts unpaid and its paid date cannot be set.
    TFEditGoodsSale sale;
    sale.SaleAppend(QString::number(m_customer));
    QCOMPARE(
        child<QLabel>(&sale, "lblPaidState")->text(), denied ? QStringLiteral("未完成") : QStringLiteral("已完成"));
    // The sale was never saved and is destroyed when the function returns; a question it may ask
    // on the way is answered Yes.
    m_fx->messages().allowOthers(mrYes);
}

ORVANE_TEST_CLASS(SaleCommandsTest)

#include "tst_salecommands.moc"
