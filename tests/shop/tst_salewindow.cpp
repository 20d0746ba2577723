/*
 * Drives the sale window as a user would, with typed keys, scanner bursts, clicks and closing, and
 * then checks both the widgets and the rows left in the shop database. init() builds a new fixture
 * with three goods and one customer before a test runs, and cleanup() closes the window, takes the
 * fixture down and then judges the message boxes. In between, a test usually calls openSale(),
 * feeds it through keys() or typeBatch(), announces the boxes it expects and saves. Time is under
 * the tests' control: the calendar clock is fixed, and the gaps between keys come from counters
 * that the tests advance themselves. Many tests end with LedgerCheck, whose returned list has to
 * be empty.
 */
#include "core/logic/Money.h"
#include "customers/SearchPerson.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/CalDiscount.h"
#include "shop/EditGoodsSale.h"
#include "shop/ManGoodsLib.h"
#include "shop/QuickSCustom.h"
#include "shop/SaleDetailFrame.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/SaleLines.h"
#include "shop/logic/SaleNumbers.h"
#include "shop/logic/SaleSave.h"
#include "shop/logic/ShopLedger.h"
#include "tests/shop/LedgerCheck.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QComboBox>
#include <QInputDialog>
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

// Reads one value as a double. A NULL reads as 0.0 here, so a test that has to tell NULL from zero
// asks ShopFixture::value(...).isNull() instead.
double number(const QString& sql, const QVariantList& values = {})
{
    return ShopFixture::value(sql, values).toDouble();
}

} // namespace

// One object serves the whole run, so its members outlive a single test. The fixture and the ids
// are set anew by init(), while the two time counters just keep growing, so that keys of one test
// do not seem to follow closely on those of the test before.
class SaleWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sellThreeGoodsByNumberPinyinAndScanner();
    void handTypedKeysAreNoScan();
    void anUntouchedLineIsLeftOutOfTheSave();
    void anotherCustomerKeepsThePrices();
    void aSavedLineDeleteRecomputesFromTheDatabase();
    void aReturnSavedWithoutPaidDateStaysOpen();
    void deletingTheOnlyLineOfAPaidSaleOpensIt();
    void aPartOfAChineseNameFindsItsGoods();
    void masterFieldsOfASavedSale();
    void theCardDeductionAsksForThePassword();
    void aFailedSaveIsRetriedOnce();
    void aLineWithoutCostWarnsUnlessSilenced();
    void theLineFrameShowsASavedSale();
    void lastPriceAndPriceDecimals();
    void scansIntoTheRemarkAndUnknownCodes();
    void aSaleWithoutCustomerAsksForOne();
    void multipleChoiceAddsALinePerGoods();
    void batchDiscountThroughTheCalculator();
    void typedAmountsAreTakenInCents();
    // QtTest pairs a slot ending in _data with the slot of the same name without it: the first
    // fills a table and the second runs once per row, with init() and cleanup() around each row.
    void closingAsksOnlyWhenTheNewSaleWasTouched_data();
    void closingAsksOnlyWhenTheNewSaleWasTouched();
    void theNumberShownIsNeverAUsedOne_data();
    void theNumberShownIsNeverAUsedOne();
    void aRefusedValueIsReportedOnceTheEditEnded_data();
    void aRefusedValueIsReportedOnceTheEditEnded();
    void scansHandedOverInOneBatch_data();
    void scansHandedOverInOneBatch();
    void typingHandedOverInOneBatch_data();
    void typingHandedOverInOneBatch();
    void aScanReadLateStaysAScan_data();
    void aScanReadLateStaysAScan();
    void aClosingWindowLooksNothingUp_data();
    void aClosingWindowLooksNothingUp();

private:
    // Opens a window for the customer id given as text and remembers it in m_sale. An empty string
    // opens a sale without a customer.
    TFEditGoodsSale* openSale(const QString& customId);
    /// Keys to whatever has the focus, `gapMs` apart on the scanner's clock.
    void keys(const QString& text, int gapMs);
    // The widget that the next key goes to. It is looked up again for each key, because cell
    // editors open and close in the middle of a text.
    QWidget* focus() const;

    std::unique_ptr<ShopFixture> m_fx;
    // A guarded pointer: it turns null once the window has deleted itself after closing. cleanup()
    // and the closing test rely on that.
    QPointer<TFEditGoodsSale> m_sale;
    // The time in milliseconds that the window's key clock reports. It moves only when a test or
    // keys() adds to it, so the speed of the machine has no influence on what counts as a scan.
    qint64 m_keyTime = 0;
    // The window system's time of keys handed over in batches.
    quint64 m_stamp = 5000000;
    // Row ids of the customer, the goods type and the three goods that init() inserts. They are
    // valid for the current test's database only.
    int m_customer = 0;
    int m_type = 0;
    int m_tool = 0, m_cola = 0, m_water = 0;
};

void SaleWindowTest::init()
{
    // The day is part of the sale number, so the expected 202603140001 holds only while the clock
    // stands on 14 March 2026.
    Clock::setFixed(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
    m_fx = std::make_unique<ShopFixture>();
    // Tests start with this setting on. The test of the cost warning turns it off before it opens
    // its window.
    RetailConfig::setProfitChk(m_fx->folder().path(), true);
    // A long pause since the last key of the test before.
    m_keyTime += 100000;
    // The window asks this function for the time instead of a real clock. It is set on the class,
    // so it is in place before a window exists, and it captures this, which is why cleanup() takes
    // it away again.
    TFEditGoodsSale::setKeyClock([this] { return m_keyTime; });
    const int type = m_type = ShopFixture::addType(QStringLiteral("饮料"));
    // Price 3.50 and one point per piece. The stock of 10 is the starting figure for the stock
    // checks: two sold leave 8, and a deleted line brings it back to 10.
    m_tool = ShopFixture::addGoods(QStringLiteral("开瓶器"), type,
        {{"GoodsNo", "A001"}, {"GoodsPrice", 3.5}, {"GoodsStock", 10.0}, {"GoodsPoint", 1.0}, {"BuyNowPrice", 1.0}});
    // No points are given for this one, so a sale of it leaves the customer's points alone.
    m_cola = ShopFixture::addGoods(QStringLiteral("可口可乐"), type,
        {{"GoodsNo", "B002"}, {"GoodsPrice", 2.5}, {"GoodsStock", 10.0}, {"BuyNowPrice", 1.0}});
    // The only goods of the three with a bar code, which is the code the scanner tests send. Half
    // a point per piece means that two of them earn one point.
    m_water = ShopFixture::addGoods(QStringLiteral("矿泉水"), type,
        {{"GoodsNo", "C003"}, {"GoodsBar", "6901234567890"}, {"GoodsPrice", 4.0}, {"GoodsStock", 10.0},
            {"GoodsPoint", 0.5}, {"BuyNowPrice", 1.0}});
    // The customer starts with 5 points, which the point checks count from. MyInt1 is the price
    // type: 0 here, and 1 for the wholesale customer that another test adds.
    Db::exec(db(),
        QStringLiteral("insert into S_CustomInfo (CustomName, NAMEPY, NowPoint, TotalPoint, MyInt1) "
                       "values ('张三', 'ZS', 5, 5, 0)"));
    m_customer = ShopFixture::value(QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt();
}

// The order matters. The window has to go while the fixture and its database still exist, the
// results have to be read before the fixture is destroyed, and the QVERIFYs come last because a
// failing one returns at once and would skip the teardown after it.
void SaleWindowTest::cleanup()
{
    if (m_sale) {
        // An unsaved sale asks before it closes. This lets such a question through with Yes, so
        // that the window goes even after a test that failed halfway.
        m_fx->messages().allowOthers(mrYes);
        m_sale->close();
    }
    // Closing only schedules the deletion of the window. Sending the deferred deletes here
    // destroys it now, before the database it works on is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The result and the text are copied into locals, because m_fx is reset before they are
    // reported.
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    // An empty function takes out the lambda that refers to this object.
    TFEditGoodsSale::setKeyClock({});
    m_fx.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

// Creates the window without a parent; it deletes itself after being closed. m_sale is
// overwritten, so a test that opens a second window closes the first one beforehand, or cleanup()
// would not reach it.
TFEditGoodsSale* SaleWindowTest::openSale(const QString& customId)
{
    m_sale = new TFEditGoodsSale;
    m_sale->SaleAppend(customId);
    m_sale->show();
    m_sale->activateWindow();
    // An inactive window gives a warning and no failure, since focus() falls back to the grid when
    // nothing has the focus.
    if (!QTest::qWaitForWindowActive(m_sale))
        qWarning("sale window not active");
    return m_sale;
}

QWidget* SaleWindowTest::focus() const
{
    QWidget* w = QApplication::focusWidget();
    // Without a focus widget the keys go to the grid's view, where typing starts in the current
    // cell. A window has to be open for this.
    return w ? w : m_sale->grid()->view();
}

// Sends one key at a time, letting the event loop run after each. The text must be Latin-1, since
// toLatin1() turns other characters into 0; Chinese text goes through typeText() instead.
void SaleWindowTest::keys(const QString& text, int gapMs)
{
    for (const QChar c : text) {
        // The clock moves before the key is sent, so the first key is also gapMs away from
        // whatever came before. A test that needs a pause ahead of a scan adds 1000 first, which
        // puts the first key at 5 ms spacing 1005 ms after the last one.
        m_keyTime += gapMs;
        if (c == QLatin1Char('\r'))
            QTest::keyClick(focus(), Qt::Key_Return);
        else
            QTest::keyClick(focus(), c.toLatin1());
        // Queued steps may queue further ones (the lookup after the editor closed).
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
}

void SaleWindowTest::sellThreeGoodsByNumberPinyinAndScanner()
{
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    // The number is the day followed by a four-digit count, so the first sale of an empty database
    // ends in 0001.
    QCOMPARE(child<QLineEdit>(sale, "E_SaleNo")->text(), QStringLiteral("202603140001"));
    QTableView* view = sale->grid()->view();
    QCOMPARE(view->currentIndex().column(), int(SaleLinesModel::ColGoodsNo));
    // By goods number: the line is filled and the quantity is next; 2 of them.
    keys(QStringLiteral("A001\r"), 200);
    QCOMPARE(sale->lines()->line(0).goodsLibId, m_tool);
    QCOMPARE(view->currentIndex().column(), int(SaleLinesModel::ColQuantity));
    keys(QStringLiteral("2\r"), 200);
    QCOMPARE(sale->lines()->line(0).money, 7.0);
    QCOMPARE(sale->lines()->line(0).points, 2.0);
    // By pinyin initials in the name column of a new line.
    QTest::keyClick(view, Qt::Key_Down);
    // Down on the last row has appended a line.
    QCOMPARE(sale->lines()->rowCount(), 2);
    view->setCurrentIndex(sale->lines()->index(1, SaleLinesModel::ColName));
    keys(QStringLiteral("kkkl\r"), 200);
    QCOMPARE(sale->lines()->line(1).goodsLibId, m_cola);
    // By a scanner burst, twice: one line with quantity 2.
    for (int scan = 0; scan < 2; ++scan) {
        // A pause before the burst, so that its first key does not run together with the keys
        // typed before it or with the previous scan.
        m_keyTime += 1000;
        keys(QStringLiteral("6901234567890\r"), 5);
        QCoreApplication::processEvents();
    }
    // Two scans of the same code gave one new line and not two: the second scan raised the
    // quantity of the line already there.
    QCOMPARE(sale->lines()->rowCount(), 3);
    QCOMPARE(sale->lines()->line(2).goodsLibId, m_water);
    QCOMPARE(sale->lines()->line(2).quantity, 2.0);
    QCOMPARE(sale->lines()->line(2).money, 8.0);
    // The scan's first character did not stay in any cell.
    QCOMPARE(sale->lines()->line(1).quantity, 1.0);
    QCOMPARE(child<QLineEdit>(sale, "E_SaleMoney")->text(), QStringLiteral("17.50"));

    // The expected box is announced first, because it appears and is answered while click() is
    // still running.
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    child<QPushButton>(sale, "BB_Save")->click();
    QVERIFY(sale->isSaved());
    QCOMPARE(sale->saleNo(), QStringLiteral("202603140001"));
    // After the save the window shows a stored sale: a second save is not offered and the lines
    // are locked.
    QVERIFY(!child<QPushButton>(sale, "BB_Save")->isEnabled());
    QVERIFY(sale->lines()->isReadOnly());
    QCOMPARE(number("select SaleMoney from S_SaleMaster where SaleNo = '202603140001'"), 17.5);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_tool}), 8.0);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_water}), 8.0);
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {m_customer}), 8.0);
    // The window shows the new points as well, without being opened again.
    QCOMPARE(child<QLineEdit>(sale, "E_NowPoint")->text().toDouble(), 8.0);
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

// The counterpart of the scanner test: the same code, but with 150 ms between the keys instead of
// 5. The pace alone makes it a typed goods number, and no goods have this text as their GoodsNo.
void SaleWindowTest::handTypedKeysAreNoScan()
{
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    // The bar code typed by hand into the goods number: no scan, the number lookup finds nothing and the
    // picker opens; cancelled, the number is refused.
    ModalDriver::whenModal("TFManGoodsLib", [](QWidget* w) { w->close(); });
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("该货号不存在！"));
    keys(QStringLiteral("6901234567890\r"), 150);
    QVERIFY(!sale->lines()->line(0).hasGoods());
}

// Tells an untouched line from an unfinished one. A line without goods is dropped at the save if
// nothing was entered in it, but a remark on it stops the save, so that the user's input is not
// lost without a word.
void SaleWindowTest::anUntouchedLineIsLeftOutOfTheSave()
{
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    keys(QStringLiteral("A001\r"), 200);
    // Enter in the last cell appends a line, as the window's tip says.
    QTableView* view = sale->grid()->view();
    // The last cell is taken from columnCount(), so the test still holds when columns are added.
    view->setCurrentIndex(sale->lines()->index(0, sale->lines()->columnCount() - 1));
    keys(QStringLiteral("\r"), 200);
    QCOMPARE(sale->lines()->rowCount(), 2);
    // A line with something typed into it but no goods still stops the save.
    sale->appendLineClick();
    QCOMPARE(sale->lines()->rowCount(), 3);
    QVERIFY(sale->lines()->setData(sale->lines()->index(2, SaleLinesModel::ColRemark), QStringLiteral("赠品")));
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请选择销售商品！"));
    QVERIFY(!sale->SaveSale(false));
    QVERIFY(!sale->isSaved());
    // The refused save wrote nothing: no sale row is there and the stock is still at 10.
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_SaleMaster")), 0);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_tool}), 10.0);
    // Without it, the untouched line is left out.
    QVERIFY(sale->lines()->setData(sale->lines()->index(2, SaleLinesModel::ColRemark), QString()));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_SaleSlave")), 1);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_tool}), 9.0);
    // The empty lines are gone from the grid too, which now shows the one line that was stored.
    QCOMPARE(sale->lines()->rowCount(), 1);
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

// Changing the customer changes the price type for lines added later, while lines already in the
// sale keep their price. The same goods therefore stand in one sale at 3.50 and at 2.00.
void SaleWindowTest::anotherCustomerKeepsThePrices()
{
    // RealDef1 is the price that price type 1 takes; GoodsPrice stays at 3.50 for type 0.
    Db::exec(db(), QStringLiteral("update S_GoodsLib set RealDef1 = 2.0 where GoodsLibId = ?"), {m_tool});
    Db::exec(db(), QStringLiteral("insert into S_CustomInfo (CustomName, MyInt1) values ('批发商', 1)"));
    const int wholesale = ShopFixture::value(QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt();
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    keys(QStringLiteral("A001\r"), 200);
    QCOMPARE(sale->lines()->line(0).price.toDouble(), 3.5);
    sale->SetCustomId(QString::number(wholesale));
    QCOMPARE(sale->priceType(), 1);
    QCOMPARE(sale->lines()->line(0).price.toDouble(), 3.5);
    // A line added now takes the wholesale price.
    sale->appendLineClick();
    keys(QStringLiteral("A001\r"), 200);
    QCOMPARE(sale->lines()->line(1).price.toDouble(), 2.0);
}

// Deleting a line of a stored sale works on the database at once, with no further save. The sale
// goes from 3.50 + 2.50 = 6.00 to 2.50, the deleted goods return to stock and the point they
// earned is taken back.
void SaleWindowTest::aSavedLineDeleteRecomputesFromTheDatabase()
{
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    keys(QStringLiteral("A001\r"), 200);
    QTest::keyClick(sale->grid()->view(), Qt::Key_Down);
    keys(QStringLiteral("B002\r"), 200);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    QCOMPARE(number("select SaleMoney from S_SaleMaster"), 6.0);
    // The current cell decides which line is deleted, so the first row is selected before the
    // click.
    sale->grid()->view()->setCurrentIndex(sale->lines()->index(0, SaleLinesModel::ColGoodsNo));
    // Two boxes in a row: the question has to be answered with Yes before the deletion runs and
    // reports the changed stock.
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除该条记录？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("删除完成，库存改变。"));
    sale->deleteSavedLineClick();
    QCOMPARE(sale->lines()->rowCount(), 1);
    QCOMPARE(number("select SaleMoney from S_SaleMaster"), 2.5);
    QCOMPARE(child<QLineEdit>(sale, "E_SaleMoney")->text(), QStringLiteral("2.50"));
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_tool}), 10.0);
    // The deleted line had earned the one point of this sale, so the customer is back at the 5
    // points of the start.
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {m_customer}), 5.0);
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

// A return is a line with a negative quantity. −1 × 78.00 gives −78.00, and without a paid date
// that amount stays open as money the shop still owes.
void SaleWindowTest::aReturnSavedWithoutPaidDateStaysOpen()
{
    const int type = ShopFixture::addType(QStringLiteral("退货"));
    // The stock starts at 0, so the returned pair has to raise it to exactly 1.
    const int shoes = ShopFixture::addGoods(
        QStringLiteral("布鞋"), type, {{"GoodsNo", "D004"}, {"GoodsPrice", 78.0}, {"GoodsStock", 0.0}});
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    keys(QStringLiteral("D004\r"), 200);
    keys(QStringLiteral("-1\r"), 200);
    QCOMPARE(sale->lines()->line(0).money, -78.0);
    // The shop owes the customer 78.00 and has not paid it out yet: the paid date emptied.
    QLineEdit* paidDate = child<DateTimeBox>(sale, "dtpSendDate")->lineEdit();
    paidDate->setFocus();
    paidDate->selectAll();
    // The date is emptied by keys, as a user does it: Delete removes the selected text and Enter
    // ends the input.
    QTest::keyClick(paidDate, Qt::Key_Delete);
    QTest::keyClick(paidDate, Qt::Key_Return);
    QCOMPARE(child<QLabel>(sale, "lblPaidState")->text(), QStringLiteral("未完成"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    child<QPushButton>(sale, "BB_Save")->click();
    QVERIFY(sale->isSaved());
    const QVariantList no {sale->saleNo()};
    // The empty date has to arrive as NULL. An open sale is told from a paid one by this column.
    QVERIFY(ShopFixture::value("select SendDate from S_SaleMaster where SaleNo = ?", no).isNull());
    QCOMPARE(number("select NOTRECIEVEMONEY from S_SaleMaster where SaleNo = ?", no), -78.0);
    QCOMPARE(number("select RECIEVEMONEY from S_SaleMaster where SaleNo = ?", no), 0.0);
    // Nothing was paid, so there is no entry in the list of payments either.
    QCOMPARE(ShopFixture::count("select count(*) from S_RECIEVELIST"), 0);
    QCOMPARE(child<QLabel>(sale, "lblPaidState")->text(), QStringLiteral("未完成"));
    QCOMPARE(child<QLineEdit>(sale, "E_NotRecieve")->text(), QStringLiteral("-78.00"));
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {shoes}), 1.0);
    // Both checks return lists, so their sum is empty only if both are. The pair gives the stock
    // of the goods before the sale, 0.0, from which the check can work out what has to be there
    // now.
    QCOMPARE(LedgerCheck::sales(db()) + LedgerCheck::goods(db(), {{shoes, 0.0}}), QStringList());
}

// A paid sale of 9 × 3.50 = 31.50 loses its only line. The amount is then 0 and the received money
// stays at 31.50, so 0 − 31.50 = −31.50 is open, the paid date is cleared and the state changes
// back to unfinished.
void SaleWindowTest::deletingTheOnlyLineOfAPaidSaleOpensIt()
{
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    keys(QStringLiteral("A001\r"), 200);
    keys(QStringLiteral("9\r"), 200);
    // The paid date was not touched in this test, and with it filled in the sale counts as
    // finished.
    QCOMPARE(child<QLabel>(sale, "lblPaidState")->text(), QStringLiteral("已完成"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    const QVariantList no {sale->saleNo()};
    QCOMPARE(number("select RECIEVEMONEY from S_SaleMaster where SaleNo = ?", no), 31.5);
    QVERIFY(!ShopFixture::value("select SendDate from S_SaleMaster where SaleNo = ?", no).isNull());
    sale->grid()->view()->setCurrentIndex(sale->lines()->index(0, SaleLinesModel::ColGoodsNo));
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除该条记录？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("删除完成，库存改变。"));
    sale->deleteSavedLineClick();
    // 31.50 received for nothing: owed to the customer, no longer paid.
    QCOMPARE(number("select SaleMoney from S_SaleMaster where SaleNo = ?", no), 0.0);
    QCOMPARE(number("select NOTRECIEVEMONEY from S_SaleMaster where SaleNo = ?", no), -31.5);
    QVERIFY(ShopFixture::value("select SendDate from S_SaleMaster where SaleNo = ?", no).isNull());
    QCOMPARE(child<QLabel>(sale, "lblPaidState")->text(), QStringLiteral("未完成"));
    // The window has to follow the database here: the date box is emptied together with the stored
    // date.
    QVERIFY(child<DateTimeBox>(sale, "dtpSendDate")->lineEdit()->text().isEmpty());
    QCOMPARE(LedgerCheck::sales(db()) + LedgerCheck::goods(db(), {{m_tool, 10.0}}), QStringList());
}

void SaleWindowTest::aPartOfAChineseNameFindsItsGoods()
{
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    // Stays at −1 if the picker does not open, so that case cannot be mistaken for a list without
    // rows.
    int listed = -1;
    // Registered before the keys are sent, because the picker is modal and runs inside the keys()
    // call below. The captured locals are still alive at that time.
    ModalDriver::whenModal<TFManGoodsLib>([&](TFManGoodsLib* library) {
        PagedQueryModel* model = library->model();
        listed = model->rowCount();
        QTableView* view = library->grid()->view();
        view->setCurrentIndex(model->index(0, 1));
        // Emitting the view's signal stands for a double click on the first row, without needing
        // its position on the screen.
        emit view->doubleClicked(model->index(0, 1));
        // If the pick did not close the picker, it is closed here. A modal window left open would
        // keep the test waiting.
        if (library->isVisible())
            library->close();
    });
    sale->grid()->view()->setCurrentIndex(sale->lines()->index(0, SaleLinesModel::ColName));
    // "可乐" is part of "可口可乐": the picker opens on the name search and the pick fills the line.
    QTest::keyClick(sale->grid()->view(), Qt::Key_F2);
    // F2 opened the cell editor and gave it the focus. The pointer is checked before use, since a
    // cell that did not open would leave the focus on another widget.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    typeText(editor, QStringLiteral("可乐"));
    keys(QStringLiteral("\r"), 200);
    // Only one of the three names contains the typed part, so the picker listed a single row.
    QCOMPARE(listed, 1);
    QCOMPARE(sale->lines()->line(0).goodsLibId, m_cola);
}

// The header fields of a stored sale are locked until BB_EditMaster opens them, and BB_SaveMaster
// writes them and locks them again. Lines and amounts are not part of this.
void SaleWindowTest::masterFieldsOfASavedSale()
{
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    keys(QStringLiteral("A001\r"), 200);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    auto* remark = child<QLineEdit>(sale, "edtRemark");
    QVERIFY(remark->isReadOnly());
    child<QPushButton>(sale, "BB_EditMaster")->click();
    QVERIFY(!remark->isReadOnly());
    remark->setText(QStringLiteral("送到楼下"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("修改生效。"));
    child<QPushButton>(sale, "BB_SaveMaster")->click();
    QVERIFY(remark->isReadOnly());
    // The button is off again after its work, so the next change has to start with BB_EditMaster.
    QVERIFY(!child<QPushButton>(sale, "BB_SaveMaster")->isEnabled());
    QCOMPARE(ShopFixture::value(QStringLiteral("select SaleRemark from S_SaleMaster")).toString(),
        QStringLiteral("送到楼下"));
    // Lines and totals stay as they were.
    QCOMPARE(number("select SaleMoney from S_SaleMaster"), 3.5);
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

// The deduction opens only after the right password. The loop enters a wrong one first and then
// the right one, and the counter shows that only the second attempt got through.
void SaleWindowTest::theCardDeductionAsksForThePassword()
{
    // Sets up a card customer: the way of deduction, the card's password and a balance of 50.
    Db::exec(db(),
        QStringLiteral("update S_CustomInfo set AlarmContent = '充值扣款', cardPass = 'abc', RemainMoney = 50 "
                       "where CustomId = ?"),
        {m_customer});
    // A log entry over the same 50, so that the balance has its matching charge in the books.
    Db::exec(db(), QStringLiteral("insert into S_MONEYLOG2 (LOGFLAG, CUSTOMID, CHARGEMONEY) values (1, ?, 50)"),
        {m_customer});
    // The deduction window stands in as the ledger's deduction of the whole amount due.
    int opened = 0;
    // A door replaces the window that the button would open. The lambda gets the sale, deducts
    // straight through the ledger and returns whether that succeeded, so the test needs no second
    // dialog.
    TFEditGoodsSale::setDoor(TFEditGoodsSale::Door::Deduction, [&](TFEditGoodsSale& s) {
        ++opened;
        return ShopLedger::deduct(db(), {s.saleNo(), ShopLedger::cardDue(db(), s.saleNo()), "Admin", {}}, Clock::now())
            .ok;
    });
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    keys(QStringLiteral("A001\r"), 200);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    for (const QString& typed : {QStringLiteral("abd"), QStringLiteral("abc")}) {
        // The input box is modal inside click(), so its answer is registered first. The typed text
        // is captured by value, as each round of the loop has its own.
        ModalDriver::whenModal<QInputDialog>([typed](QInputDialog* input) {
            QCOMPARE(input->windowTitle(), QStringLiteral("密码验证"));
            QCOMPARE(input->textEchoMode(), QLineEdit::Password);
            input->setTextValue(typed);
            input->accept();
        });
        // Only the wrong password brings a message. With the right one, a box here would be
        // unexpected and show up in cleanup().
        if (typed == QStringLiteral("abd"))
            m_fx->messages().expect(MsgIcon::None, QStringLiteral("密码错误！"));
        child<QPushButton>(sale, "BB_Deduct")->click();
    }
    TFEditGoodsSale::clearDoors();
    QCOMPARE(opened, 1);
    // One deduction of the whole amount due: 50 − 3.50 = 46.50.
    QCOMPARE(number("select RemainMoney from S_CustomInfo where CustomId = ?", {m_customer}), 46.5);
    QCOMPARE(child<QLineEdit>(sale, "E_DecMoney")->text().toDouble(), 3.5);
    // Once money has been taken from the card, the header can no longer be opened for editing.
    QVERIFY(!child<QPushButton>(sale, "BB_EditMaster")->isEnabled());
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

// A save that fails in the database leaves no trace in stock or points and can be repeated in the
// same window. The second save then counts once: 5 + 1 = 6 points and 10 − 1 = 9 in stock.
void SaleWindowTest::aFailedSaveIsRetriedOnce()
{
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    keys(QStringLiteral("A001\r"), 200);
    // A way of payment that the user typed and that has to be added to the pick list.
    child<QComboBox>(sale, "cbbHowPay")->setCurrentText(QStringLiteral("赊账"));
    // The trigger makes the database itself refuse the sale row, so the failure comes from inside
    // the save and not from a check before it.
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger fail_master before insert on S_SaleMaster "
                       "begin select raise(abort, '磁盘已满'); end")));
    // Only the start of the text is fixed, since the database's own wording follows. The lines
    // below look for the trigger's message in it.
    m_fx->messages().expectPrefix(MsgIcon::Error, QStringLiteral("无法保存。\n\r\n\r"));
    QVERIFY(!sale->SaveSale(false));
    QVERIFY(!sale->isSaved());
    // The button stays on, because the sale is still unsaved and the user has to be able to try
    // again.
    QVERIFY(child<QPushButton>(sale, "BB_Save")->isEnabled());
    QVERIFY(m_fx->messages().shown().last().text.contains(QStringLiteral("磁盘已满")));
    // The new payment way joined its pick list although the save failed.
    QFile list(m_fx->folder().file(QStringLiteral("salePay.ini")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(list.readAll()).contains(QStringLiteral("赊账")));
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {m_customer}), 5.0);
    // With the trigger gone, the same draft can be stored without entering anything again.
    QVERIFY(Db::exec(db(), QStringLiteral("drop trigger fail_master")));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {m_customer}), 6.0);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_tool}), 9.0);
    QCOMPARE(ShopFixture::value(QStringLiteral("select HowPay from S_SaleMaster")).toString(), QStringLiteral("赊账"));
}

// A line whose goods have no cost price brings a warning but does not stop the save: the warning
// is followed by the usual message that the sale was saved.
void SaleWindowTest::aLineWithoutCostWarnsUnlessSilenced()
{
    // The cost is set to 0, and the text in StrDef1 appears behind the goods name in the warning.
    Db::exec(
        db(), QStringLiteral("update S_GoodsLib set BuyNowPrice = 0, StrDef1 = '1L' where GoodsLibId = ?"), {m_tool});
    // Overrides what init() set, and does so before the window is opened.
    RetailConfig::setProfitChk(m_fx->folder().path(), false);
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    keys(QStringLiteral("A001\r"), 200);
    m_fx->messages()
        .expect(MsgIcon::Warning, QStringLiteral("开瓶器 1L 的成本单价没有填写，将使利润统计不准确！"))
        .expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    QCOMPARE(ShopFixture::value(QStringLiteral("select mintDef1 from S_SaleMaster")).toInt(), 0);
}

// Checks the frame on its own, without a sale window. The sale is written directly through
// SaleSave, and m_sale stays null, so cleanup() has no window to close.
void SaleWindowTest::theLineFrameShowsASavedSale()
{
    SaleDraft d;
    d.customId = m_customer;
    d.saleDate = Clock::now();
    for (int goods : {m_tool, m_water}) {
        SaleLine l;
        l.goodsLibId = goods;
        l.quantity = 2;
        l.price = 1.5;
        l.money = 3;
        d.lines << l;
    }
    const auto saved = SaleSave::save(db(), d, Clock::now());
    QVERIFY(saved.ok);
    TfrmSaleDetail frame;
    // Starts at a value that is no valid count, to show that EditState() really writes it.
    int count = -1;
    QVERIFY(frame.EditState(saved.saleNo, count));
    QCOMPARE(count, 2);
    QCOMPARE(frame.lines()->line(1).goodsLibId, m_water);
    QVERIFY(frame.lines()->isReadOnly());
    // The frame leaves out the column with the last price, which matters only while a sale is
    // being entered.
    QVERIFY(!frame.grid()->visibleColumns().contains(SaleLinesModel::ColLastPrice));
    // An unknown sale number is no error: the call still succeeds and reports 0 lines.
    QVERIFY(frame.EditState(QStringLiteral("没有这张单"), count));
    QCOMPARE(count, 0);
}

// The last price is what the customer really paid per piece, 12 / 4 = 3, and not the list price of
// 3.50 on that line. The price format follows the decimals set for the goods.
void SaleWindowTest::lastPriceAndPriceDecimals()
{
    // An earlier sale of 4 for 12 (3 each) to this customer; the goods now sell at 3.5 with three price decimals.
    SaleDraft d;
    d.customId = m_customer;
    // Dated three days back, so that it is clearly an earlier sale than the one entered below.
    d.saleDate = Clock::now().addDays(-3);
    d.lines << SaleLine {m_tool, 3.5, 4, {}, 12, 0, {}, {}, {}};
    QVERIFY(SaleSave::save(db(), d, Clock::now().addDays(-3)).ok);
    // IntDef1 holds the number of price decimals. With 3 of them the new price 3.125 is shown in
    // full, where two decimals would have to round it.
    Db::exec(
        db(), QStringLiteral("update S_GoodsLib set IntDef1 = 3, GoodsPrice = 3.125 where GoodsLibId = ?"), {m_tool});
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    keys(QStringLiteral("A001\r"), 200);
    QCOMPARE(sale->lines()->line(0).lastPrice, QStringLiteral("3"));
    QCOMPARE(sale->lines()->priceFormat(), QStringLiteral("0.000"));
    QCOMPARE(sale->lines()->index(0, SaleLinesModel::ColPrice).data().toString(), QStringLiteral("3.125"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    // The format is stored with the sale, so that it can later be shown with the same decimals.
    QCOMPARE(ShopFixture::value(QStringLiteral("select StrDef1 from S_SaleMaster where SaleNo = ?"), {sale->saleNo()})
                 .toString(),
        QStringLiteral("0.000"));
    QVERIFY(ShopFixture::value(QStringLiteral("select StrDef2 from S_SaleSlave where SaleNo = ?"), {sale->saleNo()})
                .toString()
                .isEmpty());
    // The walk-in customer gets no last price.
    Db::exec(db(), QStringLiteral("update S_CustomInfo set CustomName = '散客' where CustomId = ?"), {m_customer});
    m_fx->messages().allowOthers(mrYes);
    sale->close();
    m_fx->messages().clear();
    // m_sale now points to the second window; the first was closed above.
    TFEditGoodsSale* walkIn = openSale(QString::number(m_customer));
    keys(QStringLiteral("A001\r"), 200);
    // Makes sure that the goods were found. Otherwise the last price would be empty for the wrong
    // reason.
    QVERIFY(walkIn->lines()->line(0).hasGoods());
    QVERIFY(walkIn->lines()->line(0).lastPrice.isEmpty());
}

// The calculator spreads a new total over the lines. 3 × 3.50 + 2.50 = 13.00 becomes 10.40, a
// factor of 10.40 / 13.00 = 0.8, so the lines go from 10.50 to 8.40 and from 2.50 to 2.00.
void SaleWindowTest::batchDiscountThroughTheCalculator()
{
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    // Two inputs in one text: after the first Enter the current cell moves to the quantity, so the
    // 3 lands there.
    keys(QStringLiteral("A001\r3\r"), 200);
    QTest::keyClick(sale->grid()->view(), Qt::Key_Down);
    keys(QStringLiteral("B002\r"), 200);
    QCOMPARE(sale->lines()->totalMoney(), 13.0);
    ModalDriver::whenModal<TFCalDiscount>([](TFCalDiscount* calc) {
        QCOMPARE(child<NumberEdit>(calc, "edtOldMoney")->number(), 13.0);
        child<NumberEdit>(calc, "edtNewMoney")->setValue(10.4);
        child<QPushButton>(calc, "BB_OK")->click();
    });
    child<QPushButton>(sale, "BB_Discount")->click();
    QCOMPARE(sale->lines()->line(0).money, 8.4);
    QCOMPARE(sale->lines()->line(0).discount.toDouble(), 0.8);
    QCOMPARE(sale->lines()->line(1).money, 2.0);
    QCOMPARE(child<QLineEdit>(sale, "E_SaleMoney")->text(), QStringLiteral("10.40"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    QCOMPARE(number("select SaleMoney from S_SaleMaster"), 10.4);
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

// A typed amount is rounded to cents when it is taken, not when it is shown. The four lines add up
// to 0.34 + 1.00 + 0.00 + 0.34 = 1.68, while the typed values would give 1.675.
void SaleWindowTest::typedAmountsAreTakenInCents()
{
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    QTableView* view = sale->grid()->view();
    // 0.335 lies half way and goes up to 0.34; 1.0025 and 0.0025 lose their fraction. The first
    // value comes twice, so that an error in its rounding would add up in the total.
    const QStringList typed {"0.335", "1.0025", "0.0025", "0.335"};
    for (int row = 0; row < typed.size(); ++row) {
        if (row > 0)
            QTest::keyClick(view, Qt::Key_Down);
        keys(QStringLiteral("A001\r"), 200);
        view->setCurrentIndex(sale->lines()->index(row, SaleLinesModel::ColMoney));
        keys(typed[row] + QLatin1Char('\r'), 200);
    }
    const QList<double> cents {0.34, 1.0, 0.0, 0.34};
    for (int row = 0; row < typed.size(); ++row) {
        QCOMPARE(sale->lines()->line(row).money, cents[row]);
        QCOMPARE(
            sale->lines()->index(row, SaleLinesModel::ColMoney).data().toString(), QString::number(cents[row], 'f', 2));
    }
    // The discount follows the amount taken, not the one typed.
    QCOMPARE(sale->lines()->line(0).discount.toDouble(), SaleSave::fourDecimals(0.34 / 3.5));
    QCOMPARE(child<QLineEdit>(sale, "E_SaleMoney")->text(), QStringLiteral("1.68"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    QCOMPARE(number("select SaleMoney from S_SaleMaster"), 1.68);
    // Counts stored lines that are not whole cents. The small tolerance is needed because most
    // cent amounts have no exact binary form, so multiplying by 100 may miss the whole number by a
    // tiny amount.
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_SaleSlave "
                                               "where abs(SaleSlaveMoney * 100 - round(SaleSlaveMoney * 100)) > 1e-6")),
        0);
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

// The last row has the same start as the remark row but ends without a change, so it shows that
// the content of the sale decides and not the fact that keys were pressed.
void SaleWindowTest::closingAsksOnlyWhenTheNewSaleWasTouched_data()
{
    QTest::addColumn<QString>("touch");
    QTest::addColumn<bool>("asks");
    QTest::newRow("untouched") << "" << false;
    QTest::newRow("a goods line") << "line" << true;
    QTest::newRow("a remark") << "remark" << true;
    QTest::newRow("the paid date cleared") << "paid" << true;
    QTest::newRow("a remark typed and taken away again") << "remark back" << false;
}

void SaleWindowTest::closingAsksOnlyWhenTheNewSaleWasTouched()
{
    QFETCH(QString, touch);
    QFETCH(bool, asks);
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    if (touch == QLatin1String("line")) {
        keys(QStringLiteral("A001\r"), 200);
    } else if (touch.startsWith(QLatin1String("remark"))) {
        auto* remark = child<QLineEdit>(sale, "edtRemark");
        QTest::keyClicks(remark, QStringLiteral("abc"));
        if (touch.endsWith(QLatin1String("back")))
            remark->clear();
    } else if (touch == QLatin1String("paid")) {
        child<DateTimeBox>(sale, "dtpSendDate")->lineEdit()->clear();
    }
    const QString question = QStringLiteral("销售单没有保存，确定要退出吗？");
    if (asks) {
        // No keeps the window and what was entered; Yes closes it without writing.
        m_fx->messages().expect(MsgIcon::Warning, question, mrNo);
        // close() returns false when the window refuses to go, here because of the No.
        QVERIFY(!sale->close());
        QVERIFY(sale->isVisible());
        m_fx->messages().expect(MsgIcon::Warning, question, mrYes);
    }
    // For rows that ask, this is the second attempt, answered with Yes. For the others no box was
    // announced, so a question would be reported as unexpected in cleanup().
    QVERIFY(sale->close());
    // The window deletes itself only when the event loop gets to it, so the check has to wait for
    // the pointer to turn null.
    QTRY_VERIFY(!m_sale);
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_SaleMaster")), 0);
}

// The daily count has four digits. After 9998 the number 9999 is still free; after 9999 the day
// has none left and the field stays empty.
void SaleWindowTest::theNumberShownIsNeverAUsedOne_data()
{
    QTest::addColumn<int>("logged");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the day's last number is free") << 9998 << "202603149999";
    QTest::newRow("the day's numbers are used up") << 9999 << "";
}

void SaleWindowTest::theNumberShownIsNeverAUsedOne()
{
    QFETCH(int, logged);
    QFETCH(QString, shown);
    // Stands for a day on which this many numbers have already been given out.
    QVERIFY(Db::exec(db(), QStringLiteral("insert into S_SALENUMBERLOG values ('20260314', ?)"), {logged}));
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    auto* number = child<QLineEdit>(sale, "E_SaleNo");
    QCOMPARE(number->text(), shown);
    // With no number to show, the tooltip tells the user why the field is empty.
    QCOMPARE(number->toolTip(), shown.isEmpty() ? SaleNumbers::exhaustedMessage() : QString());
    keys(QStringLiteral("A001\r"), 200);
    if (shown.isEmpty()) {
        // The save fails with the same reason that the tooltip gave, behind the usual heading for
        // failed saves.
        m_fx->messages().expect(MsgIcon::Error, QStringLiteral("无法保存。\n\r\n\r") + SaleNumbers::exhaustedMessage());
        QVERIFY(!sale->SaveSale(false));
        QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_SaleMaster")), 0);
    } else {
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        QVERIFY(sale->SaveSale(false));
        // The number that was shown is also the one the sale was stored under.
        QCOMPARE(sale->saleNo(), shown);
    }
}

void SaleWindowTest::scansIntoTheRemarkAndUnknownCodes()
{
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    // An unknown code: a warning and no line.
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("该商品不存在！"));
    m_keyTime += 1000;
    keys(QStringLiteral("6900000000000\r"), 5);
    QVERIFY(!sale->lines()->line(0).hasGoods());
    // The unknown code added no line: the one empty line of the new sale is still the only one.
    QCOMPARE(sale->lines()->rowCount(), 1);
    // With the remark column selected the scanner types into the remark.
    keys(QStringLiteral("A001\r"), 200);
    QTableView* view = sale->grid()->view();
    view->setCurrentIndex(sale->lines()->index(0, SaleLinesModel::ColRemark));
    m_keyTime += 1000;
    keys(QStringLiteral("6901234567890\r"), 5);
    QCOMPARE(sale->lines()->rowCount(), 1);
    // In the remark column a scan is ordinary text. The code belongs to goods that exist, but no
    // line is added for them.
    QCOMPARE(sale->lines()->line(0).remark, QStringLiteral("6901234567890"));
}

// Goods can be entered before a customer is chosen, but the save insists on one. After the refusal
// the same sale is completed and stored.
void SaleWindowTest::aSaleWithoutCustomerAsksForOne()
{
    TFEditGoodsSale* sale = openSale(QString());
    QVERIFY(child<QLineEdit>(sale, "E_Custom")->text().isEmpty());
    // Without a customer the grid does not take the focus by itself: the user clicks into it.
    sale->grid()->view()->setFocus();
    sale->grid()->view()->setCurrentIndex(sale->lines()->index(0, SaleLinesModel::ColGoodsNo));
    keys(QStringLiteral("A001\r"), 200);
    QCOMPARE(sale->lines()->line(0).goodsLibId, m_tool);
    // The save asks for a customer and opens the customer list; closed without a choice, the save stops.
    ModalDriver::whenModal<TFSearchPerson>([](TFSearchPerson* list) { list->close(); });
    // Two warnings for one save: that a customer is needed, and where in the window to choose one.
    m_fx->messages()
        .expect(MsgIcon::Warning, QStringLiteral("请选择客户！"))
        .expect(MsgIcon::Warning, QStringLiteral("请点击左边蓝色的“客户”选择客户。"));
    QVERIFY(!sale->SaveSale(false));
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_SaleMaster")), 0);
    // The quick pick by initials sets the customer; the line keeps its price.
    ModalDriver::whenModal<TFQuickSCustom>([](TFQuickSCustom* pick) {
        // Typed in small letters although NAMEPY holds capitals, so the search by initials does
        // not depend on case.
        child<QLineEdit>(pick, "edtPY")->setText(QStringLiteral("zs"));
        pick->setModalResult(mrOk);
    });
    child<QPushButton>(sale, "BB_QuickSelect")->click();
    QCOMPARE(sale->customId(), m_customer);
    QCOMPARE(child<QLineEdit>(sale, "E_Custom")->text(), QStringLiteral("张三"));
    QCOMPARE(sale->lines()->line(0).price.toDouble(), 3.5);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    QCOMPARE(ShopFixture::value(QStringLiteral("select CustomID from S_SaleMaster")).toInt(), m_customer);
}

// Several goods are marked in the picker and taken over together. Each gets its own line with
// quantity 1, and the empty line of the new sale is used up first.
void SaleWindowTest::multipleChoiceAddsALinePerGoods()
{
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    QList<int> chosen;
    ModalDriver::whenModal<TFManGoodsLib>([&](TFManGoodsLib* library) {
        PagedQueryModel* model = library->model();
        QItemSelectionModel* selection = library->grid()->view()->selectionModel();
        library->grid()->setCurrentRow(0);
        for (int row = 0; row < model->rowCount(); ++row) {
            // Leaves out the middle one of the three goods, so the marked rows are not neighbours
            // and are added to the selection one by one.
            if (row == 1)
                continue;
            selection->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        library->multiPickClick();
        if (library->isVisible())
            library->close();
    });
    sale->multiSelectClick();
    // Two goods chosen: the empty first line takes the first, a new line the second.
    QCOMPARE(sale->lines()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        QVERIFY(sale->lines()->line(row).hasGoods());
        QCOMPARE(sale->lines()->line(row).quantity, 1.0);
        chosen << sale->lines()->line(row).goodsLibId;
    }
    QVERIFY(chosen.at(0) != chosen.at(1));
    // The quantity is current afterwards, as after a typed goods number.
    QCOMPARE(sale->grid()->view()->currentIndex().column(), int(SaleLinesModel::ColQuantity));
}

// Each row refuses a value in one column and leaves the cell in one way: Enter, a click into
// another cell, or the save button while the editor is still open. The last two columns hold a
// valid value typed afterwards and the line amount it gives, such as 0.5 × 3.50 = 1.75.
void SaleWindowTest::aRefusedValueIsReportedOnceTheEditEnded_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("corrected");
    QTest::addColumn<double>("money");
    const QString discount = QStringLiteral("折扣必须是0和1之间的小数！");
    const QString amount = QStringLiteral("根据您输入的金额计算的折扣已超出范围。\r\n\r\n折扣必须是0和1之间的小数。");
    // The line: 1 × 3.50.
    QTest::newRow("discount confirmed with Enter") << int(SaleLinesModel::ColDiscount) << "1.5"
                                                   << "enter" << discount << "0.5" << 1.75;
    QTest::newRow("discount left with the mouse") << int(SaleLinesModel::ColDiscount) << "1.5"
                                                  << "mouse" << discount << "0.5" << 1.75;
    QTest::newRow("discount still in its cell at the save") << int(SaleLinesModel::ColDiscount) << "1.5"
                                                            << "save" << discount << "0.5" << 1.75;
    // 300 for a line of 3.50 would be a discount of about 85.7, far above 1. The corrected 3 gives
    // about 0.857 and is accepted.
    QTest::newRow("amount confirmed with Enter") << int(SaleLinesModel::ColMoney) << "300"
                                                 << "enter" << amount << "3" << 3.0;
    QTest::newRow("amount left with the mouse") << int(SaleLinesModel::ColMoney) << "300"
                                                << "mouse" << amount << "3" << 3.0;
    // What the ledger cannot hold: a bar code typed as the quantity, a line of 300,000,000 × 3.50, a price.
    QTest::newRow("a bar code as the quantity, Enter")
        << int(SaleLinesModel::ColQuantity) << "6948425828790"
        << "enter" << QStringLiteral("销售数量不能超过1000000000。") << "2" << 7.0;
    QTest::newRow("a line beyond, left with the mouse")
        << int(SaleLinesModel::ColQuantity) << "300000000"
        << "mouse" << QStringLiteral("这一行的销售金额将是1050000000.00，不能超过1000000000。") << "2" << 7.0;
    QTest::newRow("a price beyond, still in its cell at the save")
        << int(SaleLinesModel::ColPrice) << "99999999999999999999"
        << "save" << QStringLiteral("单价不能超过1000000000。") << "4" << 4.0;
}

// A refused value brings exactly one box, leaves the line as it was and puts the user back into
// the cell with the typed text, ready to be corrected.
void SaleWindowTest::aRefusedValueIsReportedOnceTheEditEnded()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, leave);
    QFETCH(QString, message);
    QFETCH(QString, corrected);
    QFETCH(double, money);
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    QTableView* view = sale->grid()->view();
    keys(QStringLiteral("A001\r"), 200);
    view->setCurrentIndex(sale->lines()->index(0, column));
    {
        // Boxes on screen: while one waits for its answer the event loop runs on, as it does for the user.
        OnScreenBoxes boxes;
        keys(typed, 200);
        if (leave == QLatin1String("enter")) {
            keys(QStringLiteral("\r"), 200);
        } else if (leave == QLatin1String("mouse")) {
            // The remark cell of the same row is clicked, so the editor loses its cell without
            // Enter and without a change of line.
            const QRect remark = view->visualRect(sale->lines()->index(0, SaleLinesModel::ColRemark));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, remark.center());
        } else {
            // The click comes while the value is still in the editor, so the save has to take it
            // in first and then stop at the refusal.
            child<QPushButton>(sale, "BB_Save")->click();
        }
        // Waits for the box instead of expecting it at once, as it may come up only after the edit
        // has ended.
        QTRY_COMPARE(boxes.texts(), QStringList {MessageBoxService::displayText(message)});
        // Once: nothing else comes of the refusal.
        QTest::qWait(100);
        QCOMPARE(boxes.texts().size(), 1);
    }
    QVERIFY(!sale->isSaved());
    // The line keeps its value; the focus is back in the cell, which holds what was typed.
    QVERIFY(sale->lines()->line(0).discount.isNull());
    QCOMPARE(sale->lines()->line(0).money, 3.5);
    QCOMPARE(view->currentIndex(), sale->lines()->index(0, column));
    // The window active again once the box went (the window manager's part).
    sale->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(sale));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QVERIFY(view->isAncestorOf(editor));
    QCOMPARE(editor->text(), typed);
    // The whole text is selected, so the next key replaces it. That is why the correction below
    // can be typed without clearing the cell.
    QCOMPARE(editor->selectedText(), typed);
    // Corrected in place.
    keys(corrected + QLatin1Char('\r'), 200);
    QCOMPARE(sale->lines()->line(0).money, money);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    QCOMPARE(number("select SaleSlaveMoney from S_SaleSlave"), money);
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

// Gaps up to 30 ms have to count as a scan; the typing test starts at 40 ms, so the limit lies
// between the two tables. Each gap is tried with both ways of handing the keys over.
void SaleWindowTest::scansHandedOverInOneBatch_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("end");
    for (const int gap : {1, 3, 5, 8, 20, 30}) {
        QTest::addRow("%d ms, one event", gap) << gap << int(KeyBatch::OneEvent) << "\r";
        QTest::addRow("%d ms, posted", gap) << gap << int(KeyBatch::Posted) << "\r";
    }
    // Scanners set to end with a line feed, or with both.
    QTest::newRow("5 ms, line feed") << 5 << int(KeyBatch::OneEvent) << "\n";
    // The code is finished after the first of the two end characters. The second must not count as
    // another Enter.
    QTest::newRow("5 ms, carriage return and line feed") << 5 << int(KeyBatch::OneEvent) << "\r\n";
}

// The keys reach the window together, so the time they arrive says nothing about their pace. They
// carry their own times from m_stamp, while m_keyTime stands still, and those times have to
// decide.
void SaleWindowTest::scansHandedOverInOneBatch()
{
    QFETCH(int, gapMs);
    QFETCH(int, how);
    QFETCH(QString, end);
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    QTableView* view = sale->grid()->view();
    const QString scan = QStringLiteral("6901234567890") + end;
    // A scan taken for a typed goods number would open the goods picker.
    ClosedWhenShown pickers("TFManGoodsLib");
    // Into the empty line's goods number: the line is filled, the quantity is next.
    m_stamp += 1000;
    typeBatch(sale, scan, gapMs, &m_stamp, KeyBatch(how));
    // The batch is worked off by the event loop, so the result is waited for.
    QTRY_COMPARE(sale->lines()->line(0).goodsLibId, m_water);
    QCOMPARE(view->currentIndex(), sale->lines()->index(0, SaleLinesModel::ColQuantity));
    // Again while the quantity is current, then while the discount is: one more each, nothing typed into them.
    for (const int column : {int(SaleLinesModel::ColQuantity), int(SaleLinesModel::ColDiscount)}) {
        view->setCurrentIndex(sale->lines()->index(0, column));
        // Compared with the value just before the scan, since this loop adds one piece per round:
        // 1 to 2, then 2 to 3.
        const double before = sale->lines()->line(0).quantity;
        m_stamp += 1000;
        typeBatch(sale, scan, gapMs, &m_stamp, KeyBatch(how));
        QTRY_COMPARE(sale->lines()->line(0).quantity, before + 1);
    }
    QCOMPARE(pickers.count(), 0);
    QCOMPARE(sale->lines()->rowCount(), 1);
    QVERIFY(sale->lines()->line(0).discount.isNull());
    // Three scans at 4.00 make 12.00, and no digit of the code ended up in the quantity or the
    // discount.
    QCOMPARE(sale->lines()->line(0).money, 12.0);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    QCOMPARE(number("select SaleSlaveAmount from S_SaleSlave"), 3.0);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_water}), 7.0);
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

void SaleWindowTest::typingHandedOverInOneBatch_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("how");
    for (const int gap : {40, 60, 150}) {
        QTest::addRow("%d ms, one event", gap) << gap << int(KeyBatch::OneEvent);
        QTest::addRow("%d ms, posted", gap) << gap << int(KeyBatch::Posted);
    }
}

// The reverse of the scan test: slow keys that arrive together must still be taken as typing, in
// their order and with Enter acting on the cell they were typed into.
void SaleWindowTest::typingHandedOverInOneBatch()
{
    QFETCH(int, gapMs);
    QFETCH(int, how);
    // The goods number consists of digits only, like a bar code, so its look does not give away
    // that it was typed.
    const int sugar = ShopFixture::addGoods(QStringLiteral("白糖"), m_type,
        {{"GoodsNo", "01030001"}, {"GoodsPrice", 6.0}, {"GoodsStock", 10.0}, {"BuyNowPrice", 1.0}});
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    QTableView* view = sale->grid()->view();
    // A goods number and Enter typed by hand, handed over late in one batch: every key in its order, and Enter
    // looks the number up.
    m_stamp += 1000;
    typeBatch(sale, QStringLiteral("01030001\r"), gapMs, &m_stamp, KeyBatch(how));
    QTRY_COMPARE(sale->lines()->line(0).goodsLibId, sugar);
    QCOMPARE(view->currentIndex(), sale->lines()->index(0, SaleLinesModel::ColQuantity));
    // The quantity and Enter the same way.
    typeBatch(sale, QStringLiteral("12\r"), gapMs, &m_stamp, KeyBatch(how));
    QTRY_COMPARE(sale->lines()->line(0).quantity, 12.0);
    // 12 × 6.00 = 72.00; a lost or swapped digit of the quantity would show here.
    QCOMPARE(sale->lines()->line(0).money, 72.0);
}

// The code and its Enter are 14 keys. Stopping after 2, 7 and 13 covers the start, the middle and
// the case in which only Enter comes late.
void SaleWindowTest::aScanReadLateStaysAScan_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("readFirst");
    const std::pair<const char*, int> columns[] = {{"goods number", SaleLinesModel::ColGoodsNo},
        {"quantity", SaleLinesModel::ColQuantity}, {"discount", SaleLinesModel::ColDiscount}};
    for (const auto& [name, column] : columns) {
        for (const int readFirst : {2, 7, 13})
            QTest::addRow("%s, %d keys read before the pause", name, readFirst) << column << readFirst;
    }
}

// A busy window may read the start of a scan, take it for typing and open an editor before the
// rest arrives. The rest has to be joined to it by the stamped times, and the text already shown
// has to vanish from the cell.
void SaleWindowTest::aScanReadLateStaysAScan()
{
    QFETCH(int, column);
    QFETCH(int, readFirst);
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    QTableView* view = sale->grid()->view();
    ClosedWhenShown pickers("TFManGoodsLib");
    const QString scan = QStringLiteral("6901234567890\r");
    double quantity = 0;
    // The quantity and the discount need a line with goods, so a complete scan fills it first. The
    // count then starts at 1 instead of 0.
    if (column != SaleLinesModel::ColGoodsNo) {
        m_stamp += 1000;
        typeBatch(sale, scan, 5, &m_stamp, KeyBatch::OneEvent);
        QTRY_COMPARE(sale->lines()->line(0).goodsLibId, m_water);
        quantity = 1;
    }
    view->setCurrentIndex(sale->lines()->index(0, column));
    // The scanner's keys are stamped 5 ms apart, but the busy window reads only the first ones before its pause
    // runs out: they show in the cell.
    m_stamp += 1000;
    typeBatch(sale, scan.left(readFirst), 5, &m_stamp, KeyBatch::OneEvent);
    // Only the window's own clock jumps ahead; m_stamp stays 5 ms behind the next key. The window
    // thus sees a long pause that the scanner did not make.
    m_keyTime += 1000;
    // Waits until the first keys really stand in an editor. Sending the rest earlier would test an
    // ordinary scan.
    QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget())
        && qobject_cast<QLineEdit*>(QApplication::focusWidget())->text() == scan.left(readFirst));
    // The rest of the burst, read late: still one scan, nothing of it left in the cell.
    typeBatch(sale, scan.mid(readFirst), 5, &m_stamp, KeyBatch::OneEvent);
    QTRY_COMPARE(sale->lines()->line(0).quantity, quantity + 1);
    QCOMPARE(view->currentIndex(), sale->lines()->index(0, SaleLinesModel::ColQuantity));
    QCOMPARE(pickers.count(), 0);
    QCOMPARE(sale->lines()->rowCount(), 1);
    QVERIFY(sale->lines()->line(0).discount.isNull());
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(sale->SaveSale(false));
    QCOMPARE(number("select SaleSlaveAmount from S_SaleSlave"), quantity + 1);
    // One piece for the goods number rows, 4.00, and two for the others, 8.00.
    QCOMPARE(number("select SaleSlaveMoney from S_SaleSlave"), 4.0 * (quantity + 1));
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

// The answer is used only where a question comes up. The untouched sale closes without one,
// although a goods number is being typed in it.
void SaleWindowTest::aClosingWindowLooksNothingUp_data()
{
    QTest::addColumn<bool>("touched");
    QTest::addColumn<int>("answer");
    QTest::newRow("an untouched sale") << false << int(mrYes);
    QTest::newRow("a sale with a line, closed") << true << int(mrYes);
    QTest::newRow("a sale with a line, kept open") << true << int(mrNo);
}

// Closing ends the open cell editor, and that must not start a lookup of the unfinished number,
// which would bring up a picker or a warning over a window that is going away.
void SaleWindowTest::aClosingWindowLooksNothingUp()
{
    QFETCH(bool, touched);
    QFETCH(int, answer);
    TFEditGoodsSale* sale = openSale(QString::number(m_customer));
    QTableView* view = sale->grid()->view();
    if (touched) {
        keys(QStringLiteral("A001\r"), 200);
        // A new line takes the unfinished number, so the line with goods above it stays intact.
        QTest::keyClick(view, Qt::Key_Down);
    }
    // A goods number typed and not confirmed when the window is closed.
    keys(QStringLiteral("ZZ9"), 200);
    m_fx->closeWithATypedGoodsNumber(sale, touched ? QStringLiteral("销售单没有保存，确定要退出吗？") : QString(), answer);
    // A failed check inside the helper does not end this function, so it is asked for here. After
    // No the window is still open, and cleanup() closes it.
    if (QTest::currentTestFailed() || answer == mrNo)
        return;
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_SaleMaster")), 0);
}

// The class with Q_OBJECT is defined in a .cpp, so the generated .moc has to be included at the
// end, after the class is complete.
ORVANE_TEST_CLASS(SaleWindowTest)

#include "tst_salewindow.moc"
