/*
 * Drives the shop's purchase windows as a user would, with keys, button clicks and answered
 * message boxes, then checks the windows, the database rows and the printed or exported files.
 * Each test starts from a new fixture with a fixed clock, one provider and three goods whose stock
 * and cost are the base of the expected figures. Single keys take their time from m_keyTime and
 * batches of keys from m_stamp, so a barcode reader and a hand can be told apart. Expected
 * messages and handlers for modal windows are set up before the action that opens them, because
 * that action returns only after the modal window has closed.
 */
#include "core/logic/Money.h"
#include "core/logic/UnitDM.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/BillPrinter.h"
#include "shop/BuyPayList.h"
#include "shop/EditGoodsBuy.h"
#include "shop/EditGoodsLib.h"
#include "shop/ManGoodsBuy.h"
#include "shop/ManGoodsLib.h"
#include "shop/ModiBuyDetail.h"
#include "shop/SaveConfirm.h"
#include "shop/SearchGoodsBuy.h"
#include "shop/ShowBuyGroup.h"
#include "shop/logic/BuyCost.h"
#include "shop/logic/BuyDoors.h"
#include "shop/logic/BuyLines.h"
#include "shop/logic/BuySave.h"
#include "shop/logic/RetailConfig.h"
#include "tests/shop/LedgerCheck.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/GridText.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

// Values are bound to the question marks of the statement in order, which keeps quotes and percent
// signs in them out of the SQL text.
QVariant cell(const QString& sql, const QVariantList& values = {})
{
    return ShopFixture::value(sql, values);
}

double number(const QString& sql, const QVariantList& values = {})
{
    return cell(sql, values).toDouble();
}

using Col = BuyLinesModel::Column;

} // namespace

// QtTest runs init() before and cleanup() after each test function, and for a function with a
// _data partner once for each of its rows. One object serves the whole run, so members that init()
// does not set again, such as m_keyTime and m_stamp, carry over from one test to the next.
class BuyWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void readOnlyFieldsLookReadOnly_data();
    void readOnlyFieldsLookReadOnly();
    void purchaseListPrintsOnePageWideInOneFont();
    void listColumnsShowTheirContent_data();
    void listColumnsShowTheirContent();

    void enterByNumberPinyinAndScanner();
    void aTwoKeyBurstErasesOnlyItsOwnKey();
    void handTypedKeysAreNoScan();
    void keysThatCameLateGoBackToTheirCell_data();
    void keysThatCameLateGoBackToTheirCell();
    void aPartOfAChineseNameFindsItsGoods();
    void theSaveChecksEachLine();
    void aValueBeyondTheLedgerIsRefusedInItsCell_data();
    void aValueBeyondTheLedgerIsRefusedInItsCell();
    void anUntouchedLineIsLeftOutOfTheSave();
    void aCostTheRuleCannotGiveIsTypedForItsLine_data();
    void aCostTheRuleCannotGiveIsTypedForItsLine();
    void deletingTheLineOfATypedCostGivesBackTheCost();
    void aFailedSaveKeepsTheEntryForAnotherTry();
    void thePaidDateDecidesThePayment();
    void closingAsksOnlyAboutATouchedPurchase();
    void savedPurchaseLinesAndPayments();
    void aLineEditorKeepsItsFieldsAfterAFailure();
    void theLineEditorAsksBeforeACreditOrAStockBelowZero();
    void enterInTheLineEditorsGoodsNumberMovesOn();
    void aPaymentDatedAfterTodayIsRefused();
    void theMasterOfASavedPurchaseChanges();
    void theBillIsPrintedFromItsLayout();
    void theListFiltersMarksAndDeletes();
    void deletingAnOldFilePurchaseKeepsTheLastPrice();
    void aListOfOneProviderStartsWithIt();
    void lineQueryAndSummaryAgreeWithTheList();
    void billsAndExportOfTheList();
    void theGoodsWindowsOpenThePurchaseHistory();
    void thePaidDefaultOfNewPurchasesIsItsOwnFile();
    void scansHandedOverInOneBatch_data();
    void scansHandedOverInOneBatch();
    void typingHandedOverInOneBatch_data();
    void typingHandedOverInOneBatch();
    void aScanReadLateStaysAScan_data();
    void aScanReadLateStaysAScan();
    void aClosingWindowLooksNothingUp_data();
    void aClosingWindowLooksNothingUp();
    void deletingALineBelowWhatWasPaidAsks_data();
    void deletingALineBelowWhatWasPaidAsks();
    void theLineEditorTakesWhatWasTypedHoweverItIsLeft_data();
    void theLineEditorTakesWhatWasTypedHoweverItIsLeft();

private:
    // Opens a new purchase and keeps it in m_entry, which focus() and cleanup() rely on. A second
    // call replaces the pointer, so the earlier window should be closed first or cleanup() will
    // not reach it.
    TFEditGoodsBuy* openEntry();
    void chooseProvider(TFEditGoodsBuy* entry, int providerId);
    /// Keys to whatever has the focus, `gapMs` apart on the scanner's clock.
    void keys(const QString& text, int gapMs);
    // The widget that the next key goes to: the one with the focus, or the purchase grid when
    // nothing has it. The fallback reads m_entry, so a purchase window must be open.
    QWidget* focus() const;
    // Stores a purchase without any window and returns the number it was given. A provider of 0
    // stands for m_provider, and an unpaid purchase is one whose paid date is left unset.
    QString savePurchase(const QList<BuyLine>& lines, bool paid, int provider = 0);
    /// "删除已入库商品" on a line of a saved purchase, answered Yes, its stock staying at 0 or above; `credit` is the
    /// question about a total below what was paid, when the delete asks it.
    void deleteSavedLine(TFEditGoodsBuy* entry, int row, const QString& credit = {});

    // Held by pointer so that cleanup() can destroy it at a chosen moment, after the windows are
    // gone and before the clock is released.
    std::unique_ptr<ShopFixture> m_fx;
    // A QPointer turns null when the window is deleted, so cleanup() can ask whether there is
    // still something to close without touching a dead window.
    QPointer<TFEditGoodsBuy> m_entry;
    // The time in milliseconds that the purchase window reads for keys sent one by one. It moves
    // only when a test adds to it, so a gap of 10 ms or 200 ms is exact however slow the machine
    // is.
    qint64 m_keyTime = 0;
    // The window system's time of keys handed over in batches.
    quint64 m_stamp = 5000000;
    int m_type = 0;
    // Ids of the rows that init() adds, new for each test. Expected stock and cost figures
    // throughout the tests start from the values given to these goods there.
    int m_provider = 0;
    int m_cola = 0, m_water = 0, m_tool = 0;
};

// Builds the same starting state for each test: the clock first, because purchase numbers and
// payment dates are taken from it, then the fixture, and then the goods and the provider, which
// need its database.
void BuyWindowsTest::init()
{
    // The date shows up in the expected purchase numbers: the first purchase of this day is
    // 202603140001 and the second 202603140002. Payments made now are dated 2026-03-14 10:00:00.
    Clock::setFixed(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
    m_fx = std::make_unique<ShopFixture>();
    RetailConfig::setProfitChk(m_fx->folder().path(), true);
    // Payments are checked to carry this name in BUYPAYDEF1, while savePurchase() gives "Admin" as
    // the operator, so the two can be told apart in the results.
    DM_ADOConn->SetLogUserName(QStringLiteral("张会计"));
    // The layout is copied to the place the purchase window reads it from. A test may delete this
    // copy to see what printing does without it.
    QVERIFY(QFile::copy(AppFolder::shippedFolder() + QStringLiteral("/BuyBill.rmf"), TFEditGoodsBuy::billFile()));
    // The count is never set back, and this jump puts the first key of a test far away from the
    // last key of the test before, so the two cannot look like one burst.
    m_keyTime += 100000;
    // The function captures this object and reads m_keyTime at each call, so it follows later
    // changes. It must not outlive the object, and cleanup() takes it away again.
    TFEditGoodsBuy::setKeyClock([this] { return m_keyTime; });
    m_type = ShopFixture::addType(QStringLiteral("饮料"));
    // The cola's 10 in stock at 4.00 are worth 40.00, which is the first term of the weighted
    // averages expected later. Its last purchase price of 2.00 is what a new line is filled with.
    m_cola = ShopFixture::addGoods(QStringLiteral("可口可乐"), m_type,
        {{"GoodsNo", "A001"}, {"LastPrice", 2.0}, {"GoodsStock", 10.0}, {"BuyNowPrice", 4.0}});
    // Water is the item with a bar code, with no stock and with a null cost. A cost rule that
    // looks at the last cost therefore has nothing to give, and a weighted average rests on the
    // purchase alone.
    m_water = ShopFixture::addGoods(QStringLiteral("矿泉水"), m_type,
        {{"GoodsNo", "C003"}, {"GoodsBar", "6901234567890"}, {"LastPrice", 1.0}, {"GoodsStock", 0.0},
            {"BuyNowPrice", QVariant()}});
    m_tool = ShopFixture::addGoods(QStringLiteral("开瓶器"), m_type, {{"GoodsNo", "B002"}, {"LastPrice", 3.0}});
    m_provider = ShopFixture::addProvider(QStringLiteral("宏达商贸"), {{"GProviderNo", "P01"}});
}

// The order matters: the window closes while its messages can still be answered, the results are
// copied out of the fixture, the global hooks are taken back, and only then are the checks made. A
// failing QVERIFY2 returns at once, so a check placed earlier would leave hooks and clock behind
// for the next test.
void BuyWindowsTest::cleanup()
{
    if (m_entry) {
        // A test may end with an unsaved purchase on the screen, whose question on closing has no
        // expectation of its own. Answering it with Yes lets the window go.
        m_fx->messages().allowOthers(mrYes);
        m_entry->close();
    }
    // Windows that free themselves on closing are deleted through a deferred event. It is
    // delivered here, while the fixture and its database still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_fx->messages().verify();
    // The text is copied because the messages object belongs to the fixture, which is destroyed a
    // few steps further down, before the text is used.
    const QString problems = m_fx->messages().problems();
    TFEditGoodsBuy::setKeyClock({});
    BillPrinter::setOutputFile({});
    m_fx.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

// Puts a new, empty purchase on the screen and makes it active, as keys() sends its keys to
// whatever has the focus.
TFEditGoodsBuy* BuyWindowsTest::openEntry()
{
    m_entry = new TFEditGoodsBuy;
    m_entry->BuyAppend();
    m_entry->show();
    m_entry->activateWindow();
    // A window that does not become active gives only a warning here. The test then goes on, with
    // focus() falling back to the grid when no widget has the focus.
    if (!QTest::qWaitForWindowActive(m_entry))
        qWarning("purchase window not active");
    return m_entry;
}

// Selects by the id stored with the entry rather than by its text. An id that is not in the box
// gives index -1, which leaves no provider selected.
void BuyWindowsTest::chooseProvider(TFEditGoodsBuy* entry, int providerId)
{
    auto* box = child<QComboBox>(entry, "cbbProvider");
    box->setCurrentIndex(box->findData(providerId));
}

QWidget* BuyWindowsTest::focus() const
{
    QWidget* w = QApplication::focusWidget();
    return w ? w : m_entry->grid()->view();
}

// Sends the text one key at a time. The clock moves before each key, so the first key too lies
// gapMs after the one before, and a test that wants a burst to stand alone adds a longer pause
// first. Characters pass through Latin-1, so Chinese text has to go through typeText() instead.
void BuyWindowsTest::keys(const QString& text, int gapMs)
{
    for (const QChar c : text) {
        m_keyTime += gapMs;
        // The focus is asked for anew with each key, because a key can open a cell's editor or
        // move on to another cell, and the next key belongs there.
        if (c == QLatin1Char('\r'))
            QTest::keyClick(focus(), Qt::Key_Return);
        else
            QTest::keyClick(focus(), c.toLatin1());
        // Several rounds, since handling one event can post another, such as opening an editor or
        // moving the current cell.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
}

QString BuyWindowsTest::savePurchase(const QList<BuyLine>& lines, bool paid, int provider)
{
    // The draft asks for the first number of the day each time. Tests that save several purchases
    // go on with the returned number, which is the one the purchase really has.
    BuyDraft d;
    d.buyNo = QStringLiteral("202603140001");
    d.buyDate = Clock::now();
    d.providerId = provider > 0 ? provider : m_provider;
    d.operatorName = QStringLiteral("Admin");
    if (paid)
        d.paidDate = Clock::now();
    d.lines = lines;
    // The save goes straight to BuySave, so none of the windows' questions or messages appear and
    // the messages object needs no expectation.
    const BuySave::Result r = BuySave::save(db(), d, Clock::now());
    if (!r.ok)
        qWarning("save: %s", qPrintable(r.error));
    return r.buyNo;
}

// Deletes one line through the window's own action, with the answers prepared beforehand. Pass the
// full text of the credit question when the total falls below what was paid; leave it empty when
// it does not, as an expected message that never comes makes the check in cleanup() fail.
void BuyWindowsTest::deleteSavedLine(TFEditGoodsBuy* entry, int row, const QString& credit)
{
    entry->grid()->setCurrentRow(row);
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除该条记录？"), mrYes);
    if (!credit.isEmpty())
        m_fx->messages().expect(MsgIcon::Question, credit, mrYes);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("删除完成，库存改变。"));
    entry->deleteSavedLineClick();
}

// Builds a purchase line for savePurchase(), its money rounded by SSWR. The cost given here is
// just the price: a line of 10 at 6.00 on 10 in stock at 4.00 carries 6.00, yet the goods end at
// 5.00 after the save.
BuyLine line(int goods, double quantity, double price)
{
    BuyLine l;
    l.goodsLibId = goods;
    l.quantity = quantity;
    l.price = price;
    l.money = SSWR(quantity * price);
    l.cost = price;
    return l;
}

// Fills one purchase in three ways and follows it into the ledger. The lines are cola 2 at 2.00,
// one bottle opener at 3.00, and water 5 and 7 at 1.00, which gives 4 + 3 + 5 + 7 = 19.00.
void BuyWindowsTest::enterByNumberPinyinAndScanner()
{
    TFEditGoodsBuy* entry = openEntry();
    QCOMPARE(child<QLineEdit>(entry, "E_BuyNo")->text(), QStringLiteral("202603140001"));
    QVERIFY(child<QRadioButton>(entry, "rbCost1")->isChecked());
    chooseProvider(entry, m_provider);
    QTableView* view = entry->grid()->view();
    // By goods number: the line is filled with the last purchase price, the quantity is next.
    keys(QStringLiteral("A001\r"), 200);
    QCOMPARE(entry->lines()->line(0).goodsLibId, m_cola);
    // Enter in the goods number skips to the quantity, so that the next keys can be typed without
    // the mouse.
    QCOMPARE(view->currentIndex().column(), int(Col::ColQuantity));
    keys(QStringLiteral("2\r"), 200);
    QCOMPARE(entry->lines()->line(0).money, 4.0);
    // Weighted with the 10 in stock at 4.00: (40 + 4) ÷ 12.
    QCOMPARE(entry->lines()->line(0).cost.toDouble(), 3.67);
    // By pinyin initials on a new line.
    QTest::keyClick(view, Qt::Key_Down);
    // The Down key on the last line appends a new one.
    QCOMPARE(entry->lines()->rowCount(), 2);
    // The same keys mean different things in different columns: in the name column, kpq is matched
    // with the initials of 开瓶器 (kai ping qi).
    view->setCurrentIndex(entry->lines()->index(1, Col::ColName));
    keys(QStringLiteral("kpq\r"), 200);
    QCOMPARE(entry->lines()->line(1).goodsLibId, m_tool);
    keys(QStringLiteral("1\r"), 200);
    // Two scans of the same barcode, 10 ms a key: two lines of water, each waiting for its quantity.
    for (int scan = 0; scan < 2; ++scan) {
        // A pause of one second separates the scan from whatever came before. Inside the scan the
        // keys are only 10 ms apart, which is what marks them as a reader's.
        m_keyTime += 1000;
        keys(QStringLiteral("6901234567890\r"), 10);
        QCoreApplication::processEvents();
    }
    // Cola, bottle opener and two lines of water: the second scan of the same code does not raise
    // the first line's quantity but starts a line of its own.
    QCOMPARE(entry->lines()->rowCount(), 4);
    QCOMPARE(entry->lines()->line(2).goodsLibId, m_water);
    QCOMPARE(entry->lines()->line(3).goodsLibId, m_water);
    // The scans' first characters did not stay anywhere.
    QCOMPARE(entry->lines()->line(1).quantity.toDouble(), 1.0);
    // The current cell was on the bottle opener's line when the first scan began, so its price and
    // quantity show whether the first digits were left behind there.
    QCOMPARE(entry->lines()->line(1).price.toDouble(), 3.0);
    QVERIFY(entry->lines()->line(2).quantity.isNull());
    view->setCurrentIndex(entry->lines()->index(2, Col::ColQuantity));
    keys(QStringLiteral("5\r"), 200);
    view->setCurrentIndex(entry->lines()->index(3, Col::ColQuantity));
    keys(QStringLiteral("7\r"), 200);
    // Water had no stock: the two lines together at 1.00.
    QCOMPARE(entry->lines()->line(2).cost.toDouble(), 1.0);
    QCOMPARE(child<QLineEdit>(entry, "E_BuyMoney")->text(), QStringLiteral("19.00"));
    QCOMPARE(child<QLineEdit>(entry, "E_PayMoney")->text(), QStringLiteral("19.00"));

    // The message has to be expected before the click, since it is shown while the click is being
    // handled.
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    child<QPushButton>(entry, "BB_Save")->click();
    QVERIFY(entry->isSaved());
    QCOMPARE(entry->buyNo(), QStringLiteral("202603140001"));
    // Once saved, the entry changes its role: the save button goes off, payments become possible,
    // the lines are read-only and the choice of a cost rule disappears.
    QVERIFY(!child<QPushButton>(entry, "BB_Save")->isEnabled());
    QVERIFY(child<QPushButton>(entry, "BB_Payments")->isEnabled());
    QVERIFY(entry->lines()->isReadOnly());
    QVERIFY(!child<QWidget>(entry, "pnlCost")->isVisible());
    QCOMPARE(number("select BuyMoney from S_BuyMaster"), 19.0);
    // 10 in stock and 2 bought make 12 of the cola. The water comes to 12 as well, from nothing,
    // by 5 and 7.
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_cola}), 12.0);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_water}), 12.0);
    QCOMPARE(number("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {m_cola}), 3.67);
    QCOMPARE(ShopFixture::count("select count(*) from S_BuySlave"), 4);
    QCOMPARE(LedgerCheck::purchases(db()), QStringList());
    // Scanning while a saved purchase is shown does nothing.
    m_keyTime += 1000;
    keys(QStringLiteral("6901234567890\r"), 10);
    QCOMPARE(ShopFixture::count("select count(*) from S_BuySlave"), 4);
    QCOMPARE(entry->lines()->rowCount(), 4);
}

// The shortest burst that can be recognised: the second key comes 10 ms after the first and shows
// that the first was not typed by hand. By then the cell reads 7A, so exactly one character has to
// be removed.
void BuyWindowsTest::aTwoKeyBurstErasesOnlyItsOwnKey()
{
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    keys(QStringLiteral("A001\r"), 200);
    QTableView* view = entry->grid()->view();
    QCOMPARE(view->currentIndex().column(), int(Col::ColQuantity));
    // The user types 7 into the quantity, then a reader sends two characters and Enter: the first reaches the cell
    // and is taken back by the second; the 7 stays.
    keys(QStringLiteral("7"), 200);
    m_keyTime += 1000;
    // AB belongs to no goods, and this warning is the sign that the burst was looked up as a bar
    // code and not typed into the quantity.
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("该商品不存在！"));
    keys(QStringLiteral("AB\r"), 10);
    QCoreApplication::processEvents();
    VERIFY_MESSAGES(m_fx->messages());
    QCOMPARE(entry->lines()->line(0).quantity.toDouble(), 7.0);
    QCOMPARE(entry->lines()->rowCount(), 1);
}

// Guards the other side of the scan detection: quick typing must not be swallowed. The keys 1, 2
// and 3 give a quantity of 123, and 123 × 2.00 is 246.00.
void BuyWindowsTest::handTypedKeysAreNoScan()
{
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    keys(QStringLiteral("A001\r"), 200);
    // 50 ms apart into an empty buffer: both keys reach the cell; 120 ms apart as well.
    keys(QStringLiteral("12"), 50);
    keys(QStringLiteral("3\r"), 120);
    QCOMPARE(entry->lines()->line(0).quantity.toDouble(), 123.0);
    QCOMPARE(entry->lines()->line(0).money, 246.0);
}

// The keys held back have to return in both cases: when a late Enter follows them, and when
// nothing follows and only time goes by.
void BuyWindowsTest::keysThatCameLateGoBackToTheirCell_data()
{
    QTest::addColumn<bool>("enterAfterPause");
    QTest::newRow("Enter after the pause") << true;
    QTest::newRow("the pause alone") << false;
}

// Keys that look like a scan are held back until it is clear whether an Enter ends them in time.
// Without it they have to be put back in their cell in the order they were typed, or a goods
// number entered on a slow machine would be lost.
void BuyWindowsTest::keysThatCameLateGoBackToTheirCell()
{
    QFETCH(bool, enterAfterPause);
    // A goods number made of digits alone looks like a bar code, so only the timing can tell the
    // two apart.
    const int sugar
        = ShopFixture::addGoods(QStringLiteral("白糖"), m_type, {{"GoodsNo", "01030001"}, {"LastPrice", 5.0}});
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    QTableView* view = entry->grid()->view();
    QCOMPARE(view->currentIndex().column(), int(Col::ColGoodsNo));
    // Typed by hand on a busy machine: the first key on time, the others handled late, 5 ms apart, like a scan;
    // then no Enter within the gap.
    keys(QStringLiteral("0"), 200);
    keys(QStringLiteral("1030001"), 5);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // All eight characters are out of the cell at this moment: the seven quick ones are held, and
    // the first, which had already arrived, was taken back.
    QCOMPARE(editor->text(), QString());
    if (enterAfterPause) {
        keys(QStringLiteral("\r"), 150);
    } else {
        // Only the clock moves here, no key is sent. The window has to notice by itself that the
        // burst has ended, so the next check waits while events are handled.
        m_keyTime += 150;
        QTRY_COMPARE(editor->text(), QStringLiteral("01030001"));
        keys(QStringLiteral("\r"), 200);
    }
    QTRY_COMPARE(entry->lines()->line(0).goodsLibId, sugar);
    QCOMPARE(view->currentIndex().column(), int(Col::ColQuantity));
    QCOMPARE(entry->lines()->line(0).price.toDouble(), 5.0);
}

// Searching by a part of the name opens the goods picker, which is modal. The handler chooses the
// first row as a double click would, and the chosen item must arrive in the line.
void BuyWindowsTest::aPartOfAChineseNameFindsItsGoods()
{
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    // Stays at -1 if the picker never opens, so the later comparison with 1 also proves that it
    // did.
    int listed = -1;
    ModalDriver::whenModal<TFManGoodsLib>([&](TFManGoodsLib* library) {
        PagedQueryModel* model = library->model();
        listed = model->rowCount();
        QTableView* view = library->grid()->view();
        view->setCurrentIndex(model->index(0, 1));
        emit view->doubleClicked(model->index(0, 1));
        // If the double click did not close the picker, it is closed here. Otherwise its modal
        // loop would go on and the key that opened it would not return.
        if (library->isVisible())
            library->close();
    });
    entry->grid()->view()->setCurrentIndex(entry->lines()->index(0, Col::ColName));
    // F2 opens the cell's editor, which then has the focus and can be given Chinese text that
    // keys() cannot send.
    QTest::keyClick(entry->grid()->view(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    // "可乐" is part of "可口可乐", not pinyin: the picker opens on the name search.
    typeText(editor, QStringLiteral("可乐"));
    keys(QStringLiteral("\r"), 200);
    QCOMPARE(listed, 1);
    QCOMPARE(entry->lines()->line(0).goodsLibId, m_cola);
}

// Three ways past the limit of 1000000000: a quantity that is too large in itself, a quantity that
// is allowed but gives 600000000 × 2.00 = 1200000000.00 as the line's money, and a price. The last
// one is still being typed when the save is asked for.
void BuyWindowsTest::aValueBeyondTheLedgerIsRefusedInItsCell_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("message");
    // The line: cola at 2.00, 1 of it.
    QTest::newRow("a bar code as the quantity, Enter") << int(Col::ColQuantity) << "6948425828790"
                                                       << "enter" << "入库数量不能超过1000000000。";
    QTest::newRow("a line beyond, Enter") << int(Col::ColQuantity) << "600000000"
                                          << "enter" << "这一行的入库金额将是1200000000.00，不能超过1000000000。";
    QTest::newRow("a price beyond, still in its cell at the save")
        << int(Col::ColPrice) << "99999999999999999999"
        << "save" << "进货单价不能超过1000000000。";
}

// A refused value must change neither the line nor the database, and must not be lost to the user
// either. The test checks both, then corrects the value in the open cell and saves.
void BuyWindowsTest::aValueBeyondTheLedgerIsRefusedInItsCell()
{
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QString, leave);
    QFETCH(QString, message);
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    QTableView* view = entry->grid()->view();
    keys(QStringLiteral("A001\r1\r"), 200);
    QCOMPARE(entry->lines()->line(0).money, 2.0);
    view->setCurrentIndex(entry->lines()->index(0, column));
    keys(typed, 200);
    m_fx->messages().expect(MsgIcon::Warning, message);
    if (leave == QLatin1String("enter"))
        keys(QStringLiteral("\r"), 200);
    else
        QVERIFY(!entry->saveClick());
    // The warning may come only after further events, so this waits for it instead of checking
    // once.
    QTRY_VERIFY(m_fx->messages().verify());
    // The line keeps its value; the cell is open again on what was typed, to be corrected there.
    QCOMPARE(entry->lines()->line(0).quantity.toDouble(), 1.0);
    QCOMPARE(entry->lines()->line(0).price.toDouble(), 2.0);
    QCOMPARE(entry->lines()->line(0).money, 2.0);
    QCOMPARE(view->currentIndex(), entry->lines()->index(0, column));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QVERIFY(view->isAncestorOf(editor));
    QCOMPARE(editor->text(), typed);
    // The whole text is selected, so the next key replaces it. That is why typing 3 below gives 3
    // and not the old digits with a 3 behind them.
    QCOMPARE(editor->selectedText(), typed);
    QCOMPARE(ShopFixture::count("select count(*) from S_BuyMaster"), 0);
    // 3 of them, or at 3.00.
    keys(QStringLiteral("3\r"), 200);
    // In the price column the line becomes 1 × 3.00 = 3.00, in the quantity column 3 × 2.00 =
    // 6.00.
    const double money = column == Col::ColPrice ? 3.0 : 6.0;
    QCOMPARE(entry->lines()->line(0).money, money);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(entry->saveClick());
    QCOMPARE(number("select BuyMoney from S_BuyMaster"), money);
}

// Walks through the checks of the save one after another, repairing one fault at a time: provider,
// goods, cost, quantity, price. A refused save also puts the current cell on the value it
// complains about.
void BuyWindowsTest::theSaveChecksEachLine()
{
    TFEditGoodsBuy* entry = openEntry();
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请选择供应商！"));
    QVERIFY(!entry->saveClick());
    chooseProvider(entry, m_provider);
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请添加入库商品！"));
    QVERIFY(!entry->saveClick());
    // Water has no cost: under "上次成本单价" the cost stays empty and the save says so.
    child<QRadioButton>(entry, "rbCost3")->click();
    // The chosen rule is written to the folder at the click and not at the save, as no purchase
    // has been saved yet.
    QCOMPARE(BuyCost::readRule(m_fx->folder().path()), int(BuyCost::LastCost));
    QTableView* view = entry->grid()->view();
    // Keys go to the widget with the focus, and after a click on a radio button that need not be
    // the grid.
    view->setFocus();
    view->setCurrentIndex(entry->lines()->index(0, Col::ColGoodsNo));
    keys(QStringLiteral("C003\r"), 200);
    // The quantity is empty as well at this point, yet the cost is named first. The next warning
    // of the test depends on this order.
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("不填写成本单价，销售利润统计将不准确，请填写！"));
    QVERIFY(!entry->saveClick());
    QCOMPARE(entry->grid()->view()->currentIndex().column(), int(Col::ColCost));
    // Typed by hand it counts; then the quantity is missing.
    child<QRadioButton>(entry, "rbCost4")->click();
    view->setFocus();
    view->setCurrentIndex(entry->lines()->index(0, Col::ColCost));
    keys(QStringLiteral("0.9\r"), 200);
    QCOMPARE(entry->lines()->line(0).cost.toDouble(), 0.9);
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请填写入库数量！"));
    QVERIFY(!entry->saveClick());
    QCOMPARE(view->currentIndex().column(), int(Col::ColQuantity));
    // A price typed away.
    keys(QStringLiteral("3\r"), 200);
    // The price was filled in from the last purchase, so it has to be removed by hand to reach the
    // check for an empty price.
    view->setCurrentIndex(entry->lines()->index(0, Col::ColPrice));
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    editor->clear();
    keys(QStringLiteral("\r"), 200);
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请填写采购单价！"));
    QVERIFY(!entry->saveClick());
    QCOMPARE(ShopFixture::count("select count(*) from S_BuyMaster"), 0);
    // 0 is a price.
    view->setCurrentIndex(entry->lines()->index(0, Col::ColPrice));
    // An empty price is refused and a typed 0 is accepted, so the check must look at whether there
    // is a value and not at whether it is above zero.
    keys(QStringLiteral("0\r"), 200);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(entry->saveClick());
    // The water had no stock, so the typed 0.9 is its cost after the save, although the price was
    // 0.
    QCOMPARE(number("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {m_water}), 0.9);
}

// An empty last line appears easily while entering, so the save leaves it out. A line with any
// content of its own, here a remark, still counts and needs goods.
void BuyWindowsTest::anUntouchedLineIsLeftOutOfTheSave()
{
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    keys(QStringLiteral("A001\r3\r"), 200);
    // Enter in the last cell appends a line, as the window's tip says.
    QTableView* view = entry->grid()->view();
    view->setCurrentIndex(entry->lines()->index(0, Col::ColRemark));
    keys(QStringLiteral("\r"), 200);
    QCOMPARE(entry->lines()->rowCount(), 2);
    QCOMPARE(view->currentIndex().row(), 1);
    // A line with a remark but no goods still stops the save, on that line.
    entry->appendLineClick();
    // Written through the model, without the cell's editor, as only the state of the line matters
    // here and not the way it was typed.
    QVERIFY(entry->lines()->setData(entry->lines()->index(2, Col::ColRemark), QStringLiteral("赠品")));
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请选择入库商品！"));
    QVERIFY(!entry->saveClick());
    QCOMPARE(view->currentIndex().row(), 2);
    // Without it, the untouched lines are left out.
    QVERIFY(entry->lines()->setData(entry->lines()->index(2, Col::ColRemark), QString()));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(entry->saveClick());
    QCOMPARE(ShopFixture::count("select count(*) from S_BuySlave"), 1);
    // The grid drops the empty lines too, so that it shows what was stored. The stock check below
    // expects 10 + 3 = 13.
    QCOMPARE(entry->lines()->rowCount(), 1);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_cola}), 13.0);
    QCOMPARE(LedgerCheck::purchases(db()), QStringList());
}

// Two ways for a rule to end without a cost: the item has never had one, or the price that would
// be the cost is zero.
void BuyWindowsTest::aCostTheRuleCannotGiveIsTypedForItsLine_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("price"); // typed over the last purchase price; empty: kept
    QTest::newRow("上次成本单价 of an item without a cost") << int(BuyCost::LastCost) << QString();
    QTest::newRow("进货单价 of free goods") << int(BuyCost::PurchasePrice) << QStringLiteral("0");
}

// When the rule gives nothing, the cost of that one line can be typed although the rule is not the
// one for typing by hand. The test follows this cost through the save and through a later change
// of the line.
void BuyWindowsTest::aCostTheRuleCannotGiveIsTypedForItsLine()
{
    QFETCH(int, rule);
    QFETCH(QString, price);
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    // The radio buttons carry the rule's number in their names, so one line serves both data rows.
    child<QRadioButton>(entry, qPrintable(QStringLiteral("rbCost%1").arg(rule)))->click();
    QTableView* view = entry->grid()->view();
    view->setFocus();
    view->setCurrentIndex(entry->lines()->index(0, Col::ColGoodsNo));
    // Water has no cost.
    keys(QStringLiteral("C003\r5\r"), 200);
    if (!price.isEmpty())
        keys(price + QStringLiteral("\r"), 200);
    // Null, not zero: the save asks for the missing cost, and the cell opens for typing because
    // the rule could not fill it.
    QVERIFY(entry->lines()->line(0).cost.isNull());
    const QModelIndex cost = entry->lines()->index(0, Col::ColCost);
    QVERIFY(entry->lines()->flags(cost) & Qt::ItemIsEditable);
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("不填写成本单价，销售利润统计将不准确，请填写！"));
    QVERIFY(!entry->saveClick());
    QCOMPARE(view->currentIndex(), cost);
    // Typed on the line the save asked about; the rule in force stays the same.
    keys(QStringLiteral("0.9\r"), 200);
    QCOMPARE(entry->lines()->line(0).cost.toDouble(), 0.9);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(entry->saveClick());
    // Typing a cost for one line must not switch the stored rule to the one for typing by hand.
    QCOMPARE(BuyCost::readRule(m_fx->folder().path()), rule);
    QCOMPARE(number("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {m_water}), 0.9);
    // It is that line's cost, kept when the line changes later on.
    ModalDriver::whenModal<TFModiBuyDetail>([&](TFModiBuyDetail* editor) {
        QCOMPARE(child<NumberEdit>(editor, "edtCost")->number(), 0.9);
        auto* amount = child<NumberEdit>(editor, "edtAmount");
        // setText() does not emit textEdited, the signal a user's typing gives. It is sent by hand
        // so that the editor recalculates the fields that depend on the quantity.
        amount->setText(QStringLiteral("6"));
        emit amount->textEdited(QStringLiteral("6"));
        QCOMPARE(child<NumberEdit>(editor, "edtCost")->number(), 0.9);
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        QVERIFY(editor->saveClick());
        editor->close();
    });
    // The action works on the current line, so the row is set before it. The handler above was
    // only registered and runs when this action opens the editor.
    entry->grid()->setCurrentRow(0);
    entry->changeSavedLineClick();
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_water}), 6.0);
    QCOMPARE(number("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {m_water}), 0.9);
}

// When a line with a typed cost is deleted, the cost of the goods has to be worked out again from
// what remains of the purchase. The first part does this with two typed costs, the second with one
// typed cost on a purchase that follows the average.
void BuyWindowsTest::deletingTheLineOfATypedCostGivesBackTheCost()
{
    // Under "手工输入", two lines of the cola (10 in stock at 4.00) typed at 5.50 and 6.50: their average.
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    child<QRadioButton>(entry, "rbCost4")->click();
    QTableView* view = entry->grid()->view();
    for (const auto& [row, cost] : {std::pair {0, "5.5"}, std::pair {1, "6.5"}}) {
        // A new purchase already has its first line, so only the second one is appended.
        if (row > 0)
            entry->appendLineClick();
        view->setFocus();
        view->setCurrentIndex(entry->lines()->index(row, Col::ColGoodsNo));
        // Goods number, then quantity 10, then price 6: Enter moves on from one cell to the next.
        // The two lines come to 60.00 each, 120.00 in all.
        keys(QStringLiteral("A001\r10\r6\r"), 200);
        view->setCurrentIndex(entry->lines()->index(row, Col::ColCost));
        keys(QString::fromLatin1(cost) + QStringLiteral("\r"), 200);
    }
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(entry->saveClick());
    // (10 × 5.50 + 10 × 6.50) ÷ 20 = 6.00. The 10 in stock at 4.00 do not enter into it when the
    // costs are typed.
    QCOMPARE(number("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {m_cola}), 6.0);
    // Deleting the line typed at 5.50: the purchase gives the cost of the line that stays.
    deleteSavedLine(entry, 0, QStringLiteral("删除后应付金额为60.00，将少于已付金额120.00，确定要删除吗？"));
    QCOMPARE(number("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {m_cola}), 6.5);
    m_entry->close();

    // A purchase by "加权平均" (10 at 6.00 on 10 at 4.00: 5.00), and a line added in the line editor with a typed cost
    // of 9.00: that line's cost is the purchase's cost of the goods.
    const int juice = ShopFixture::addGoods(QStringLiteral("果汁"), m_type,
        {{"GoodsNo", "D004"}, {"LastPrice", 6.0}, {"GoodsStock", 10.0}, {"BuyNowPrice", 4.0}});
    // (10 × 4.00 + 10 × 6.00) ÷ 20 = 5.00. The purchase is paid with its 60.00, which matters when
    // a line is deleted further down.
    const QString no = savePurchase({line(juice, 10, 6)}, true);
    QCOMPARE(number("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {juice}), 5.0);
    m_entry = new TFEditGoodsBuy;
    QVERIFY(m_entry->EditState(no));
    m_entry->show();
    ModalDriver::whenModal<TFModiBuyDetail>([&](TFModiBuyDetail* editor) {
        auto* goodsNo = child<QLineEdit>(editor, "edtGoodsNo");
        goodsNo->setText(QStringLiteral("D004"));
        emit goodsNo->returnPressed();
        for (const auto& [name, text] : {std::pair {"edtAmount", "5"}, std::pair {"edtPrice", "8"}}) {
            auto* box = child<NumberEdit>(editor, name);
            box->setText(QString::fromLatin1(text));
            emit box->textEdited(QString::fromLatin1(text));
        }
        auto* cost = child<NumberEdit>(editor, "edtCost");
        cost->setText(QStringLiteral("9"));
        emit cost->textEdited(QStringLiteral("9"));
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        QVERIFY(editor->saveClick());
        editor->close();
    });
    m_entry->appendSavedLineClick();
    // The new line of 5 at 8.00 raises the total from 60.00 to 100.00 while 60.00 is paid.
    // Deleting it returns to 60.00, which is not below the payment, so that delete is not given a
    // credit question.
    QCOMPARE(m_entry->lines()->rowCount(), 2);
    QCOMPARE(number("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {juice}), 9.0);
    // Deleting that line: the cost the purchase gives without it, by its rule.
    deleteSavedLine(m_entry, 1);
    QCOMPARE(number("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {juice}), 5.0);
    QCOMPARE(LedgerCheck::purchases(db()), QStringList());
}

// The trigger makes the database refuse the purchase in the middle of the save. The entry must
// stay open and unsaved, nothing may be written, and the same entry must be saved by the next try.
void BuyWindowsTest::aFailedSaveKeepsTheEntryForAnotherTry()
{
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    keys(QStringLiteral("A001\r3\r"), 200);
    QVERIFY(Db::exec(db(),
        "create trigger fail_step before insert on S_BuyMaster begin "
        "select raise(abort, '磁盘已满'); end"));
    // Only the beginning of the message is fixed. The text of the database error follows it, and
    // the next check looks for the trigger's own words there.
    m_fx->messages().expectPrefix(MsgIcon::Error, QStringLiteral("无法保存。\n\r\n\r"));
    QVERIFY(!entry->saveClick());
    QVERIFY(m_fx->messages().shown().last().text.contains(QStringLiteral("磁盘已满")));
    QVERIFY(!entry->isSaved());
    QVERIFY(child<QPushButton>(entry, "BB_Save")->isEnabled());
    // The stock is still 10, so nothing of the refused save was kept. A part left behind would
    // make the second try count the goods twice instead of ending at 13.
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_cola}), 10.0);
    QVERIFY(Db::exec(db(), "drop trigger fail_step"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(entry->saveClick());
    QCOMPARE(ShopFixture::count("select count(*) from S_BuySlave"), 1);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_cola}), 13.0);
}

// A valid paid date means the purchase is paid in full and gets a payment row. Without one the
// total stays open: 4 × 2.00 = 8.00 in NOTPAY and no row in S_BUYPAYLIST.
void BuyWindowsTest::thePaidDateDecidesThePayment()
{
    // "DefaultBuy.ini": new purchases start unpaid.
    IniFile(m_fx->folder().file(QStringLiteral("DefaultBuy.ini"))).writeInteger("A", "B", 0);
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    QVERIFY(!child<DateTimeBox>(entry, "dtpPaidDate")->dateTime().isValid());
    QCOMPARE(child<QLabel>(entry, "lblPaidState")->text(), QStringLiteral("未完成"));
    keys(QStringLiteral("A001\r4\r"), 200);
    QCOMPARE(child<QLineEdit>(entry, "E_NotPay")->text(), QStringLiteral("8.00"));
    QCOMPARE(child<QLineEdit>(entry, "E_PayMoney")->text(), QStringLiteral("0.00"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(entry->saveClick());
    QCOMPARE(ShopFixture::count("select count(*) from S_BUYPAYLIST"), 0);
    QCOMPARE(number("select NOTPAY from S_BuyMaster"), 8.0);
    m_entry->close();
    // Without the file: paid at once, the payment dated the paid date.
    QFile::remove(m_fx->folder().file(QStringLiteral("DefaultBuy.ini")));
    entry = openEntry();
    chooseProvider(entry, m_provider);
    QCOMPARE(child<QLabel>(entry, "lblPaidState")->text(), QStringLiteral("已完成"));
    keys(QStringLiteral("A001\r1\r"), 200);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(entry->saveClick());
    // The second purchase of the same day takes the next number.
    QCOMPARE(entry->buyNo(), QStringLiteral("202603140002"));
    // The date is compared as text, because the form in which it is stored is part of what is
    // checked.
    QCOMPARE(cell("select BUYPAYDATE from S_BUYPAYLIST").toString(), QStringLiteral("2026-03-14 10:00:00"));
    QCOMPARE(cell("select BUYPAYDEF1 from S_BUYPAYLIST").toString(), QStringLiteral("张会计"));
}

// A purchase that was only opened closes without a question and without reporting mrOk. As soon as
// a goods item is in a line, closing asks, and No must leave the window and its line as they were.
void BuyWindowsTest::closingAsksOnlyAboutATouchedPurchase()
{
    TFEditGoodsBuy* entry = openEntry();
    entry->close();
    QVERIFY(!entry->isVisible());
    QCOMPARE(entry->modalResult() == mrOk, false);
    entry = openEntry();
    chooseProvider(entry, m_provider);
    keys(QStringLiteral("A001\r"), 200);
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("入库单没有保存，确定要退出吗？"), mrNo);
    entry->close();
    QVERIFY(entry->isVisible());
    QCOMPARE(entry->lines()->line(0).goodsLibId, m_cola);
}

// Takes a stored purchase of 20.00 through its later life: a line is added, it is paid, and a line
// is deleted although goods were sold and money was paid. The totals, the open amount and the
// stock have to follow each step.
void BuyWindowsTest::savedPurchaseLinesAndPayments()
{
    const QString no = savePurchase({line(m_cola, 10, 2)}, false);
    QVERIFY(!no.isEmpty());
    m_entry = new TFEditGoodsBuy;
    QVERIFY(m_entry->EditState(no));
    m_entry->show();
    QVERIFY(child<QWidget>(m_entry, "BB_Payments")->isEnabled());
    QCOMPARE(child<QLineEdit>(m_entry, "E_NotPay")->text(), QStringLiteral("20.00"));
    // A line added through the line editor: 4 bottle openers at 2.50.
    ModalDriver::whenModal<TFModiBuyDetail>([&](TFModiBuyDetail* editor) {
        // Setting the text does not press Enter, so the signal is sent by hand to make the editor
        // look up the goods.
        auto* no = child<QLineEdit>(editor, "edtGoodsNo");
        no->setText(QStringLiteral("B002"));
        emit no->returnPressed();
        child<NumberEdit>(editor, "edtAmount")->setText(QStringLiteral("4"));
        emit child<NumberEdit>(editor, "edtAmount")->textEdited(QStringLiteral("4"));
        child<NumberEdit>(editor, "edtPrice")->setText(QStringLiteral("2.5"));
        emit child<NumberEdit>(editor, "edtPrice")->textEdited(QStringLiteral("2.5"));
        // 4 × 2.50 = 10.00, which brings the purchase from 20.00 to 30.00.
        QCOMPARE(child<NumberEdit>(editor, "edtMoney")->number(), 10.0);
        QCOMPARE(child<NumberEdit>(editor, "edtCost")->number(), 2.5);
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        child<QPushButton>(editor, "BB_Save")->click();
        QVERIFY(!child<QPushButton>(editor, "BB_Save")->isEnabled());
        editor->close();
    });
    m_entry->appendSavedLineClick();
    QCOMPARE(m_entry->lines()->rowCount(), 2);
    QCOMPARE(child<QLineEdit>(m_entry, "E_BuyMoney")->text(), QStringLiteral("30.00"));
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_tool}), 4.0);
    // Payments of 30: the paid date comes from the payment and is told.
    ModalDriver::whenModal<TFBuyPayList>([&](TFBuyPayList* list) {
        // Registered inside the first handler, because the payment editor opens on top of the
        // payment list, whose modal loop is running by then.
        ModalDriver::whenModal<TFEditBuyPayList>([&](TFEditBuyPayList* editor) {
            auto* amount = child<NumberEdit>(editor, "edtMoney");
            // Three amounts against an open 30.00: -5 is refused outright, 31 is too much but may
            // be confirmed and is answered No here, and 30 settles the purchase.
            amount->setText(QStringLiteral("-5"));
            m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("付款金额必须大于0。"));
            QVERIFY(!editor->saveClick());
            amount->setText(QStringLiteral("31"));
            m_fx->messages().expect(
                MsgIcon::Question, QStringLiteral("付款总金额将超过应付金额，确定要保存吗？"), mrNo);
            QVERIFY(!editor->saveClick());
            amount->setText(QStringLiteral("30"));
            m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
            child<QPushButton>(editor, "BB_Save")->click();
        });
        child<QPushButton>(list, "BB_Append")->click();
        QCOMPARE(child<QLabel>(list, "lblNotPay")->text(), QStringLiteral("未付金额：0.00"));
        list->close();
    });
    m_fx->messages().expect(
        MsgIcon::Information, QStringLiteral("收款完成，完成收款日期已自动填写为：2026-03-14 10:00:00"));
    // The message about the completed payment is expected beforehand, as it appears within this
    // call once the payment list has been closed.
    m_entry->paymentsClick();
    QCOMPARE(child<QLabel>(m_entry, "lblPaidState")->text(), QStringLiteral("已完成"));
    QCOMPARE(child<QLineEdit>(m_entry, "E_NotPay")->text(), QStringLiteral("0.00"));
    // Deleting the cola line would leave its stock below 0 after a sale: asked first, No keeps it.
    QVERIFY(Db::exec(db(), "update S_GoodsLib set GoodsStock = 5 where GoodsLibId = ?", {m_cola}));
    // The stock was set to 5 as if goods had been sold, so taking back the 10 of this line gives
    // the -5 of the question.
    m_entry->grid()->setCurrentRow(0);
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除该条记录？"), mrYes)
        .expect(MsgIcon::Question, QStringLiteral("删除后，商品“可口可乐”的库存将为-5，确定要删除吗？"), mrNo);
    m_entry->deleteSavedLineClick();
    QCOMPARE(m_entry->lines()->rowCount(), 2);
    // The questions come in a fixed order: the delete itself, the stock below zero, the total
    // below what was paid. A No at any of them should end the delete, as the round before shows
    // for the second.
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除该条记录？"), mrYes)
        .expect(MsgIcon::Question, QStringLiteral("删除后，商品“可口可乐”的库存将为-5，确定要删除吗？"), mrYes)
        .expect(MsgIcon::Question, QStringLiteral("删除后应付金额为10.00，将少于已付金额30.00，确定要删除吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("删除完成，库存改变。"));
    m_entry->deleteSavedLineClick();
    QCOMPARE(m_entry->lines()->rowCount(), 1);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_cola}), -5.0);
    // Paid 30 for 10: a credit of 20, paid.
    QCOMPARE(child<QLineEdit>(m_entry, "E_NotPay")->text(), QStringLiteral("-20.00"));
    QCOMPARE(LedgerCheck::purchases(db()), QStringList());
    m_fx->messages().clear();
    m_entry->close();
    // The stored purchase was changed, and the window reports it by mrOk even though it was simply
    // closed.
    QCOMPARE(m_entry->modalResult(), int(mrOk));
}

// The same guarantee as for a whole purchase, now for the editor of a single line: after a
// database error the typed fields stay enabled and filled, and a second save goes through.
void BuyWindowsTest::aLineEditorKeepsItsFieldsAfterAFailure()
{
    const QString no = savePurchase({line(m_cola, 10, 2)}, true);
    m_entry = new TFEditGoodsBuy;
    QVERIFY(m_entry->EditState(no));
    m_entry->show();
    m_entry->grid()->setCurrentRow(0);
    // The trigger stands on updates of the lines, since changing a stored line updates its row.
    QVERIFY(Db::exec(db(),
        "create trigger fail_step before update on S_BuySlave begin "
        "select raise(abort, '磁盘已满'); end"));
    // The quantity 10 becomes 7: the first save fails, the fields stay for another try, which succeeds.
    ModalDriver::whenModal<TFModiBuyDetail>([&](TFModiBuyDetail* editor) {
        // The goods of a stored line cannot be exchanged; only its figures can be changed.
        QVERIFY(!child<QLineEdit>(editor, "edtGoodsNo")->isEnabled());
        auto* amount = child<NumberEdit>(editor, "edtAmount");
        QCOMPARE(amount->number(), 10.0);
        amount->setText(QStringLiteral("7"));
        emit amount->textEdited(QStringLiteral("7"));
        QCOMPARE(child<NumberEdit>(editor, "edtMoney")->number(), 14.0);
        const QString credit = QStringLiteral("保存后应付金额为14.00，将少于已付金额20.00，确定要保存吗？");
        // The credit question comes before anything is written, so it is asked again at the second
        // try. It has to be expected both times.
        m_fx->messages()
            .expect(MsgIcon::Question, credit, mrYes)
            .expectPrefix(MsgIcon::Error, QStringLiteral("无法保存。\n\r\n\r"));
        QVERIFY(!editor->saveClick());
        QVERIFY(amount->isEnabled());
        QVERIFY(child<QPushButton>(editor, "BB_Save")->isEnabled());
        QVERIFY(Db::exec(db(), "drop trigger fail_step"));
        m_fx->messages()
            .expect(MsgIcon::Question, credit, mrYes)
            .expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        QVERIFY(editor->saveClick());
        editor->close();
    });
    m_entry->changeSavedLineClick();
    // The 10 of the purchase become 7: 10 + 7 = 17.
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_cola}), 17.0);
    QCOMPARE(child<QLineEdit>(m_entry, "E_BuyMoney")->text(), QStringLiteral("14.00"));
    // Paid 20 for 14: paid, with a credit of 6.
    QCOMPARE(child<QLineEdit>(m_entry, "E_NotPay")->text(), QStringLiteral("-6.00"));
    // (10 × 4 + 7 × 2) ÷ 17
    QCOMPARE(number("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {m_cola}), 3.18);
}

// A change can leave the stock below zero and the total below what was paid. Both are asked about
// before the write, the stock first, and a No to either leaves the tables exactly as they were.
void BuyWindowsTest::theLineEditorAsksBeforeACreditOrAStockBelowZero()
{
    const QString no = savePurchase({line(m_cola, 10, 2)}, true);
    // 18 of the 20 in stock sold since.
    QVERIFY(Db::exec(db(), "update S_GoodsLib set GoodsStock = 2 where GoodsLibId = ?", {m_cola}));
    // The four tables as text, to be compared as a whole after the refused saves. A single changed
    // field anywhere in them would show.
    const QString before = ShopFixture::tableText({"S_BuyMaster", "S_BuySlave", "S_BUYPAYLIST", "S_GoodsLib"});
    // From 10 to 7 is 3 less, and 2 in stock minus 3 gives -1. The total falls to 7 × 2.00 =
    // 14.00, below the 20.00 paid.
    const QString stockQuestion = QStringLiteral("保存后，商品“可口可乐”的库存将为-1，确定要保存吗？");
    const QString creditQuestion = QStringLiteral("保存后应付金额为14.00，将少于已付金额20.00，确定要保存吗？");
    // The line editor on the purchase's line, its quantity typed.
    const auto edit = [&](TFModiBuyDetail& editor, const QString& quantity) {
        // These editors live on the stack, so they must not delete themselves when they close.
        editor.setFreeOnClose(false);
        QVERIFY(editor.EditState(cell("select BuySlaveID from S_BuySlave where BuyNo = ?", {no}).toString()));
        auto* amount = child<NumberEdit>(&editor, "edtAmount");
        amount->setText(quantity);
        emit amount->textEdited(quantity);
    };
    TFModiBuyDetail editor;
    edit(editor, QStringLiteral("7"));
    // Either answer No: nothing is written.
    m_fx->messages().expect(MsgIcon::Question, stockQuestion, mrNo);
    QVERIFY(!editor.saveClick());
    m_fx->messages().expect(MsgIcon::Question, stockQuestion, mrYes).expect(MsgIcon::Question, creditQuestion, mrNo);
    QVERIFY(!editor.saveClick());
    QCOMPARE(ShopFixture::tableText({"S_BuyMaster", "S_BuySlave", "S_BUYPAYLIST", "S_GoodsLib"}), before);
    QVERIFY(child<NumberEdit>(&editor, "edtAmount")->isEnabled());
    // Both Yes: the stock goes below 0 and the purchase keeps a credit, as the user chose.
    m_fx->messages()
        .expect(MsgIcon::Question, stockQuestion, mrYes)
        .expect(MsgIcon::Question, creditQuestion, mrYes)
        .expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor.saveClick());
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_cola}), -1.0);
    QCOMPARE(number("select NOTPAY from S_BuyMaster where BuyNo = ?", {no}), -6.0);
    // A change that raises the total and the stock asks nothing.
    TFModiBuyDetail more;
    // The line goes from 7 to 8, so the stock rises from -1 to 0 and the total from 14.00 to
    // 16.00. That is still less than the 20.00 paid, yet nothing is asked, because the change
    // makes neither worse.
    edit(more, QStringLiteral("8"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(more.saveClick());
    QCOMPARE(number("select NOTPAY from S_BuyMaster where BuyNo = ?", {no}), -4.0);
    QCOMPARE(LedgerCheck::purchases(db()), QStringList());
}

// After a goods number that exists, Enter moves on to the quantity; after one that does not, it
// stays. Otherwise the quantity would be typed into the wrong box.
void BuyWindowsTest::enterInTheLineEditorsGoodsNumberMovesOn()
{
    const QString no = savePurchase({line(m_cola, 10, 2)}, false);
    TFModiBuyDetail editor;
    editor.setFreeOnClose(false);
    editor.AppendSalve(no);
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    auto* goodsNo = child<QLineEdit>(&editor, "edtGoodsNo");
    goodsNo->setFocus();
    // A number of no goods: told, and the number stays to be corrected.
    QTest::keyClicks(goodsNo, QStringLiteral("B00"));
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("该货号不存在！"));
    QTest::keyClick(goodsNo, Qt::Key_Return);
    VERIFY_MESSAGES(m_fx->messages());
    QCOMPARE(QApplication::focusWidget(), goodsNo);
    // Found: the quantity is next, and what is typed on goes there.
    QTest::keyClick(goodsNo, Qt::Key_2);
    QTest::keyClick(goodsNo, Qt::Key_Return);
    QCOMPARE(child<QLineEdit>(&editor, "edtGoodsName")->text(), QStringLiteral("开瓶器"));
    // Sent to whatever has the focus and not to the quantity box by name, so the check below also
    // proves where the focus went. With the last price of 3.00 it gives 4 × 3.00 = 12.00.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
    QCOMPARE(child<NumberEdit>(&editor, "edtAmount")->number(), 4.0);
    QCOMPARE(child<NumberEdit>(&editor, "edtMoney")->number(), 12.0);
    editor.close();
}

// The limit is the day and not the hour. With the clock at 10:00 on 14 March, 9:00 on the 15th is
// refused and 18:30 on the 14th is accepted.
void BuyWindowsTest::aPaymentDatedAfterTodayIsRefused()
{
    const QString no = savePurchase({line(m_cola, 10, 2)}, false);
    const QString paid = QStringLiteral("select count(*) from S_BUYPAYLIST");
    TFEditBuyPayList editor;
    editor.setFreeOnClose(false);
    editor.AppendRecieve(no);
    child<NumberEdit>(&editor, "edtMoney")->setText(QStringLiteral("5"));
    auto* date = child<DateTimeBox>(&editor, "dtpDate");
    date->setDateTime(QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("付款日期不能晚于今天！"));
    QVERIFY(!editor.saveClick());
    QCOMPARE(ShopFixture::count(paid), 0);
    // coalesce makes a null and an empty text alike: in either case the purchase has no paid date.
    QVERIFY(cell("select coalesce(StrDef2, '') from S_BuyMaster where BuyNo = ?", {no}).toString().isEmpty());
    // The door refuses it as well.
    QVERIFY(
        !BuyDoors::savePayment(db(), {0, no, QDateTime(QDate(2026, 3, 15), QTime(0, 0)), 20, {}, "Admin"}, Clock::now())
             .ok);
    // Later today is a payment of today: the purchase is paid on that date.
    date->setDateTime(QDateTime(QDate(2026, 3, 14), QTime(18, 30)));
    // The full 20.00 this time, so the purchase is settled and takes the payment's date as its
    // paid date, the chosen 18:30 and not the clock's time.
    child<NumberEdit>(&editor, "edtMoney")->setText(QStringLiteral("20"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor.saveClick());
    QCOMPARE(cell("select StrDef2 from S_BuyMaster where BuyNo = ?", {no}).toString(),
        QStringLiteral("2026-03-14 18:30:00"));
}

// The head of a stored purchase is locked until its edit button is pressed. Before that an attempt
// to change the provider only brings a hint, and after the save the fields are locked again.
void BuyWindowsTest::theMasterOfASavedPurchaseChanges()
{
    const int other = ShopFixture::addProvider(QStringLiteral("永盛五金"), {{"GProviderNo", "P02"}});
    const QString no = savePurchase({line(m_cola, 1, 2)}, true);
    m_entry = new TFEditGoodsBuy;
    QVERIFY(m_entry->EditState(no));
    m_entry->show();
    auto* remark = child<QLineEdit>(m_entry, "edtRemark");
    QVERIFY(remark->isReadOnly());
    m_fx->messages().expect(MsgIcon::None, QStringLiteral("该入库单已保存，如果需要修改，请点\"修改\"按钮。"));
    m_entry->quickProviderClick();
    child<QPushButton>(m_entry, "BB_EditMaster")->click();
    QVERIFY(!remark->isReadOnly());
    // The quotes inside the text would end a string in an SQL statement put together by hand, so
    // they check that the remark is stored unchanged.
    remark->setText(QStringLiteral("含税'价"));
    chooseProvider(m_entry, other);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("修改生效。"));
    QVERIFY(m_entry->saveMasterClick());
    QVERIFY(remark->isReadOnly());
    QCOMPARE(cell("select BuyRemark from S_BuyMaster").toString(), QStringLiteral("含税'价"));
    QCOMPARE(cell("select GProviderID from S_BuyMaster").toInt(), other);
}

// Prints into a PDF and reads the text back. The total is 10 × 2.00 + 3 × 1.50 = 24.50, and it has
// to appear both in figures and in Chinese words.
void BuyWindowsTest::theBillIsPrintedFromItsLayout()
{
    Db::exec(db(), "update s_CompanyName set CompanyName = '金鹏便利店', CompanyTel = '0571-88886666'");
    const QString no = savePurchase({line(m_cola, 10, 2), line(m_water, 3, 1.5)}, true);
    m_entry = new TFEditGoodsBuy;
    QVERIFY(m_entry->EditState(no));
    const QString pdf = m_fx->folder().file(QStringLiteral("bill.pdf"));
    BillPrinter::setOutputFile(pdf);
    m_entry->printClick();
    const QString text = PdfTools::text(pdf);
    for (const QString& part : {QStringLiteral("金鹏便利店入库单"), no, QStringLiteral("P01宏达商贸"),
             QStringLiteral("可口可乐"), QStringLiteral("矿泉水"), QStringLiteral("10.00"), QStringLiteral("24.50"),
             QStringLiteral("贰拾肆圆伍角"), QStringLiteral("电话:0571-88886666")})
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in: ") + text));
    // The provider deleted since: the bill still prints, without it.
    QVERIFY(Db::exec(db(), "delete from S_GoodsProvider"));
    // The first file is removed so that the next check cannot read the old print if the second one
    // fails.
    QFile::remove(pdf);
    m_entry->printClick();
    QVERIFY(PdfTools::text(pdf).contains(no));
    // Without the layout file the user is told so.
    QFile::remove(TFEditGoodsBuy::billFile());
    m_fx->messages().expect(MsgIcon::None, QStringLiteral("不存在报表文件，请到官方网站下载完整版软件安装到原目录。"));
    m_entry->printClick();
}

// Follows two purchases through the list: a paid one of a provider that exists, and an open one
// whose provider was deleted. Each filter has to find the right one, and marking as paid and
// deleting must leave rows, payments, stock and cost in agreement.
void BuyWindowsTest::theListFiltersMarksAndDeletes()
{
    const int gone = ShopFixture::addProvider(QStringLiteral("已注销商行"));
    const QString first = savePurchase({line(m_cola, 10, 2)}, true);
    QVERIFY(Db::exec(db(), "update S_BuyMaster set BuyRemark = '满100%返5' where BuyNo = ?", {first}));
    // The price is 35.5 ÷ 4 = 8.875, so that the line's money is 35.50, an amount that is easy to
    // recognise in the later question.
    const QString second = savePurchase({line(m_water, 4, 35.5 / 4)}, false, gone);
    QVERIFY(Db::exec(db(), "update S_BuyMaster set BuyRemark = '满100返5' where BuyNo = ?", {second}));
    QVERIFY(Db::exec(db(), "delete from S_GoodsProvider where GProviderID = ?", {gone}));
    QScopedPointer<TFManGoodsBuy> list;
    {
        // The rows are counted and the footers summed in one pass over the purchases, without reading each one's
        // provider (no provider's name is asked for).
        StatementLog log(db());
        // The list is created while the log is open, because the window runs its first query as it
        // is built.
        list.reset(new TFManGoodsBuy);
        const QStringList passes = log.wholePasses(QStringLiteral("S_BuyMaster"));
        QCOMPARE(passes.size(), 1);
        QVERIFY(passes[0].contains(QStringLiteral("count(*)"), Qt::CaseInsensitive));
        QVERIFY(!passes[0].contains(QStringLiteral("S_GoodsProvider"), Qt::CaseInsensitive));
    }
    list->setFreeOnClose(false);
    PagedQueryModel* model = list->model();
    QCOMPARE(list->grid()->footerText(0, model->columnOfField(QStringLiteral("BuyMoney"))),
        QString::number(number("select sum(BuyMoney) from S_BuyMaster"), 'f', 2));
    QCOMPARE(list->grid()->footerText(0, model->columnOfField(QStringLiteral("NOTPAY"))),
        QString::number(number("select sum(NOTPAY) from S_BuyMaster"), 'f', 2));
    // A purchase of a provider deleted since stays, as "(无)".
    QCOMPARE(model->rowCount(), 2);
    // The newest purchase comes first, so the second one saved is in row 0.
    QCOMPARE(model->value(0, QStringLiteral("BuyNo")).toString(), second);
    QCOMPARE(model->value(0, QStringLiteral("GProviderName")).toString(), QStringLiteral("(无)"));
    QCOMPARE(list->grid()->cellLook(0, 0, false).foreground, QColor(Qt::red));
    QVERIFY(!list->grid()->cellLook(1, 0, false).foreground.isValid());
    // "%" is a character of the remark, not a wildcard.
    child<QLineEdit>(list.data(), "edtRemark")->setText(QStringLiteral("100%"));
    list->queryClick();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->value(0, QStringLiteral("BuyNo")).toString(), first);
    // The remark box is emptied before the next filter, or both conditions would apply together.
    child<QLineEdit>(list.data(), "edtRemark")->clear();
    // A provider's name counts and sums with the providers: the purchase of the deleted one is not among them.
    child<QComboBox>(list.data(), "cbbProvider")->setEditText(QStringLiteral("商"));
    list->queryClick();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->value(0, QStringLiteral("BuyNo")).toString(), first);
    QCOMPARE(list->grid()->footerText(0, model->columnOfField(QStringLiteral("BuyMoney"))),
        QString::number(number("select sum(m.BuyMoney) from S_BuyMaster m join S_GoodsProvider p "
                               "on p.GProviderID = m.GProviderID where p.GProviderName like '%商%'"), 'f', 2));
    child<QComboBox>(list.data(), "cbbProvider")->setEditText(QString());
    // The click alone renews the list; no query has to be started after it.
    child<QCheckBox>(list.data(), "chkNotPay")->click();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->value(0, QStringLiteral("BuyNo")).toString(), second);
    // Marked paid: the open 35.50, today, by the user.
    list->grid()->setCurrentRow(0);
    m_fx->messages().expect(
        MsgIcon::Question, QStringLiteral("确定要将该入库单设置为已付款吗？\r\n\r\n付款：35.50"), mrYes);
    list->markPaidClick();
    QCOMPARE(number("select NOTPAY from S_BuyMaster where BuyNo = ?", {second}), 0.0);
    QCOMPARE(
        cell("select BUYPAYDEF1 from S_BUYPAYLIST where BUYNO = ?", {second}).toString(), QStringLiteral("张会计"));
    // The filter for unpaid purchases is still on, so the purchase leaves the list as soon as it
    // is paid.
    QCOMPARE(model->rowCount(), 0); // no longer unpaid
    child<QCheckBox>(list.data(), "chkNotPay")->click();
    QCOMPARE(model->rowCount(), 2);
    // Deleting the first purchase after most of its cola was sold: asked, then the stock goes back exactly.
    QVERIFY(Db::exec(db(), "update S_GoodsLib set GoodsStock = 4 where GoodsLibId = ?", {m_cola}));
    // The row is looked up by its number, as its place depends on the sorting.
    list->grid()->setCurrentRow(model->findRow(QStringLiteral("BuyNo"), first));
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes)
        .expectPrefix(MsgIcon::Question,
            QStringLiteral("以下商品已经售出，删除该入库单后库存将为负数：\r\n可口可乐（删除后库存-6）"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("删除完成，库存改变。"));
    list->deleteClick();
    QCOMPARE(model->rowCount(), 1);
    // 4 in stock less the 10 of the purchase gives -6. The cost returns to 4.00, the value from
    // before the purchase, and the payment row goes together with it.
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_cola}), -6.0);
    QCOMPARE(number("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {m_cola}), 4.0);
    QCOMPARE(ShopFixture::count("select count(*) from S_BUYPAYLIST where BUYNO = ?", {first}), 0);
    list->show();
    list->close();
    QCOMPARE(list->modalResult(), int(mrOk));
}

// Without the figures kept with each line, the cost before the purchase cannot be worked out
// again. The delete still corrects the stock, leaves cost and last price alone, and names the
// goods for the user to check.
void BuyWindowsTest::deletingAnOldFilePurchaseKeepsTheLastPrice()
{
    // A purchase saved by the old program: its lines have no cost-step figures.
    const QString old = savePurchase({line(m_cola, 5, 2.8)}, true);
    QVERIFY(Db::exec(db(),
        "update S_BuySlave set CostStep = null, StockBefore = null, CostBefore = null, CostAfter = null, "
        "LastPriceBefore = null, CostRule = null where BuyNo = ?",
        {old}));
    // Read after the save, so it is the average that this purchase left behind: (10 × 4.00 + 5 ×
    // 2.80) ÷ 15 = 3.60.
    const double cost = number("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {m_cola});
    QScopedPointer<TFManGoodsBuy> list(new TFManGoodsBuy);
    list->setFreeOnClose(false);
    list->grid()->setCurrentRow(list->model()->findRow(QStringLiteral("BuyNo"), old));
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("删除完成，库存改变。"))
        .expect(MsgIcon::Information,
            QStringLiteral("以下商品的成本单价无法根据入库记录重新计算，请在商品资料中核对：可口可乐"));
    list->deleteClick();
    QCOMPARE(list->model()->rowCount(), 0);
    // 10 + 5 - 5 brings the stock back to 10, even though the cost could not be brought back.
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_cola}), 10.0);
    // The cost and the last purchase price stay as the old purchase left them.
    QCOMPARE(number("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?", {m_cola}), cost);
    QCOMPARE(cell("select LastPrice from S_GoodsLib where GoodsLibId = ?", {m_cola}), QVariant(2.8));
    // The next purchase line starts from that price.
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    keys(QStringLiteral("A001\r"), 200);
    // Not the 2.00 from init(): the price of the deleted purchase goes on as the suggestion.
    QCOMPARE(entry->lines()->line(0).price.toDouble(), 2.8);
}

// A list opened for one provider is bound to it: the box cannot be changed, a new purchase starts
// with that provider, and the list of lines keeps it as well.
void BuyWindowsTest::aListOfOneProviderStartsWithIt()
{
    const int other = ShopFixture::addProvider(QStringLiteral("永盛五金"));
    savePurchase({line(m_cola, 1, 2)}, true);
    savePurchase({line(m_cola, 1, 2)}, true, other);
    QScopedPointer<TFManGoodsBuy> list(new TFManGoodsBuy);
    list->setFreeOnClose(false);
    list->setProviderID(QString::number(other));
    QCOMPARE(list->model()->rowCount(), 1);
    QVERIFY(!child<QComboBox>(list.data(), "cbbProvider")->isEnabled());
    // Stays at -1 if no purchase window opens, which could not be mistaken for a provider's id.
    int started = -1;
    ModalDriver::whenModal<TFEditGoodsBuy>([&](TFEditGoodsBuy* entry) {
        started = entry->providerId();
        entry->close();
    });
    list->appendClick();
    QCOMPARE(started, other);
    // Its lines are that provider's only.
    QCOMPARE(list->filter().providerId, other);
    QScopedPointer<TFSearchGoodsBuy> lines(new TFSearchGoodsBuy);
    lines->setFreeOnClose(false);
    lines->setSql(list->filter());
    QCOMPARE(lines->model()->rowCount(), 1);
    // Clearing the search boxes must not remove the bound provider. Without it there would be two
    // lines, one of each provider.
    lines->clearClick();
    QCOMPARE(lines->model()->rowCount(), 1);
}

// List, line query and summary show the same purchases in three ways and have to come to the same
// total. The unpaid ones are 5 × 1.90 + 1.5 × 3.00 + 8 × 1.25 = 9.50 + 4.50 + 10.00 = 24.00.
void BuyWindowsTest::lineQueryAndSummaryAgreeWithTheList()
{
    // Two items of the same number, name and size (规格型号) are two rows of the summary.
    const int twin = ShopFixture::addGoods(QStringLiteral("可口可乐"), m_type, {{"GoodsNo", "A001"}});
    QVERIFY(Db::exec(db(), "update S_GoodsLib set StrDef1 = '330ml' where GoodsNo = 'A001'"));
    savePurchase({line(m_cola, 10, 2), line(m_water, 3, 1.5), line(m_cola, 2, 2.1)}, true);
    savePurchase({line(twin, 5, 1.9), line(m_tool, 1.5, 3)}, false);
    savePurchase({line(m_water, 8, 1.25)}, false);
    QScopedPointer<TFManGoodsBuy> list(new TFManGoodsBuy);
    list->setFreeOnClose(false);
    child<QCheckBox>(list.data(), "chkNotPay")->click();
    QCOMPARE(list->model()->rowCount(), 2);
    const QString listTotal = list->grid()->footerText(0, list->grid()->columnOf(QStringLiteral("BuyMoney")));
    QCOMPARE(listTotal, QStringLiteral("24.00"));
    QScopedPointer<TFSearchGoodsBuy> lines(new TFSearchGoodsBuy);
    lines->setFreeOnClose(false);
    // The filter is handed on from the list, so both windows choose the same purchases, here the
    // two unpaid ones with three lines.
    lines->setSql(list->filter());
    QCOMPARE(lines->model()->rowCount(), 3);
    QCOMPARE(lines->grid()->footerText(0, lines->grid()->columnOf(QStringLiteral("BuySlaveMoney"))), listTotal);
    // A purchase's number shows on its first line only.
    const int noColumn = lines->model()->columnOfField(QStringLiteral("BuyNo"));
    // Rows 1 and 2 belong to the same purchase, so the number is shown in row 1 and left blank in
    // row 2. The blank is only the display: the value behind row 2 is still there, as the next
    // check uses it.
    QCOMPARE(lines->model()->index(2, noColumn).data().toString(), QString());
    QCOMPARE(lines->model()->index(1, noColumn).data().toString(), lines->model()->value(2, noColumn).toString());
    QVERIFY(!lines->model()->index(0, noColumn).data().toString().isEmpty());
    // The summary of the same purchases, against Python's own sums over the same file.
    QScopedPointer<TFShowBuyGroup> summary(new TFShowBuyGroup);
    summary->setFreeOnClose(false);
    summary->DoGroupSql(lines->filter());
    QStringList ours;
    for (int r = 0; r < summary->model()->rowCount(); ++r)
        ours << QStringLiteral("%1|%2|%3")
                    .arg(summary->model()->value(r, QStringLiteral("GoodsLibId")).toInt())
                    .arg(summary->model()->value(r, QStringLiteral("SUMBUYAMOUNT")).toDouble(), 0, 'f', 3)
                    .arg(summary->model()->value(r, QStringLiteral("SUMBUYMONEY")).toDouble(), 0, 'f', 2);
    // Both sides are sorted as text, because the order of the rows is not what is compared.
    ours.sort();
    QByteArray out;
    // The script opens the same database file, skips the purchases with a paid date and adds up
    // amount and money per goods id, without using any query of the program.
    QVERIFY(ShopFixture::python(
        QStringLiteral("import sqlite3,sys\n"
                       "c=sqlite3.connect(sys.argv[1])\n"
                       "sums={}\n"
                       "for bno,paid in c.execute('select BuyNo, StrDef2 from S_BuyMaster'):\n"
                       "  if paid: continue\n"
                       "  for g,q,m in c.execute('select GoodsLibId,BuySlaveAmount,BuySlaveMoney from S_BuySlave "
                       "where BuyNo=?',(bno,)):\n"
                       "    a=sums.setdefault(g,[0,0]); a[0]+=q; a[1]+=m\n"
                       "print('\\n'.join(sorted('%d|%.3f|%.2f'%(g,a[0],a[1]) for g,a in sums.items())))\n"),
        {m_fx->folder().file(QStringLiteral("DudizURE.mdb"))}, &out));
    QCOMPARE(ours.join('\n'), QString::fromUtf8(out).trimmed());
    // The twin, the bottle opener and the water. The cola was bought only in the paid purchase, so
    // it is missing until the summary covers all of them, where it makes the fourth row.
    QCOMPARE(summary->model()->rowCount(), 3);
    QCOMPARE(summary->grid()->footerText(0, summary->grid()->columnOf(QStringLiteral("SUMBUYMONEY"))), listTotal);
    // Over every purchase the twin of the cola stays a row of its own.
    summary->DoGroupSql({});
    QCOMPARE(summary->model()->rowCount(), 4);
    QCOMPARE(summary->model()->findRow(QStringLiteral("GoodsLibId"), twin) >= 0, true);
    QCOMPARE(summary->model()->findRow(QStringLiteral("GoodsLibId"), m_cola) >= 0, true);
    // A goods item's history: the cola's two lines, then a query with empty boxes lists every line.
    QScopedPointer<TFSearchGoodsBuy> history(new TFSearchGoodsBuy);
    history->setFreeOnClose(false);
    history->setGoodsLibId(QString::number(m_cola));
    // The history goes by id, so the line of the twin is not in it although its number and name
    // are the same.
    QCOMPARE(history->model()->rowCount(), 2);
    history->queryClick();
    // A query reads the boxes, which are empty, and the binding to the goods item ends: 3 + 2 + 1
    // = 6 lines.
    QCOMPARE(history->model()->rowCount(), 6);
    child<QLineEdit>(history.data(), "edtGoodsName")->setText(QStringLiteral("水"));
    history->queryClick();
    // Only 矿泉水 has this character in its name, and it was bought twice.
    QCOMPARE(history->model()->rowCount(), 2);
}

// Prints all listed purchases into one file with a page for each, then exports the list. Both
// follow the order on the screen, with the newest purchase first.
void BuyWindowsTest::billsAndExportOfTheList()
{
    QStringList numbers;
    for (int i = 0; i < 3; ++i)
        numbers << savePurchase({line(m_cola, 1 + i, 2)}, true);
    QScopedPointer<TFManGoodsBuy> list(new TFManGoodsBuy);
    list->setFreeOnClose(false);
    const QString pdf = m_fx->folder().file(QStringLiteral("bills.pdf"));
    BillPrinter::setOutputFile(pdf);
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("确定要打印上图所示的所有入库单吗？"), mrYes);
    QCOMPARE(list->printBillsClick(), 3);
    QCOMPARE(PdfTools::pages(pdf), 3);
    // Newest first, as listed.
    for (int page = 1; page <= 3; ++page)
        QVERIFY(PdfTools::text(pdf, page).contains(numbers[3 - page]));

    ScriptedFileDialogs dialogs;
    const QString file = m_fx->folder().file(QStringLiteral("purchases"));
    // The name is queued without an ending and the file is read back with .xlsx, so the export has
    // to add the ending of the chosen type.
    dialogs.queueFile(file, QStringLiteral("Excel文件(*.xlsx)"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("导出完成"));
    list->exportClick();
    QByteArray out;
    QVERIFY(ShopFixture::python(
        QStringLiteral("import openpyxl,sys\n"
                       "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                       "for r in ws.iter_rows(values_only=True): print('|'.join(str(v) for v in r))\n"),
        {file + QStringLiteral(".xlsx")}, &out));
    const QStringList rows = QString::fromUtf8(out).trimmed().split('\n');
    QVERIFY2(rows.first().startsWith(QStringLiteral("入库单号|入库日期|摘要描述|供应商|入库金额")),
        qPrintable(rows.first()));
    // The third purchase saved is the first row under the titles.
    QVERIFY(rows.at(1).startsWith(numbers[2]));
    QCOMPARE(rows.size(), 5); // titles, three purchases, the sums
}

// Two ways from a goods item to its purchases: the menu entry in the goods library and the link in
// the goods editor. Each has to open the line query for that item alone.
void BuyWindowsTest::theGoodsWindowsOpenThePurchaseHistory()
{
    savePurchase({line(m_cola, 10, 2), line(m_water, 3, 1.5)}, true);
    savePurchase({line(m_cola, 4, 2.2)}, false);
    // The goods library's "查看进货明细" on the current goods item.
    QScopedPointer<TFManGoodsLib> library(new TFManGoodsLib);
    library->setFreeOnClose(false);
    library->findClick();
    library->grid()->setCurrentRow(library->model()->findRow(QStringLiteral("GoodsLibId"), m_cola));
    // Looked up directly and checked, so that a missing menu entry fails here instead of being
    // triggered through a null pointer.
    QAction* history = library->findChild<QAction*>(QStringLiteral("N_BuyDetail"));
    QVERIFY(history);
    QVERIFY(history->isEnabled());
    QList<double> quantities;
    ModalDriver::whenModal<TFSearchGoodsBuy>([&](TFSearchGoodsBuy* lines) {
        for (int r = 0; r < lines->model()->rowCount(); ++r)
            quantities << lines->model()->value(r, QStringLiteral("BuySlaveAmount")).toDouble();
        lines->close();
    });
    history->trigger();
    // Sorted so that the comparison does not depend on the order in which the window lists the
    // lines.
    std::sort(quantities.begin(), quantities.end());
    QCOMPARE(quantities, (QList<double> {4.0, 10.0}));
    // The goods editor's link "进货明细".
    QScopedPointer<TFEditGoodsLib> editor(new TFEditGoodsLib);
    editor->setFreeOnClose(false);
    QVERIFY(editor->EditState(QString::number(m_water), true));
    auto* link = child<QLabel>(editor.data(), "lblBuyDetail");
    QVERIFY(link->isEnabled());
    int rows = -1;
    ModalDriver::whenModal<TFSearchGoodsBuy>([&](TFSearchGoodsBuy* lines) {
        rows = lines->model()->rowCount();
        lines->close();
    });
    // The signal is sent as a click on the link would do it. The call returns after the modal
    // window has been closed by the handler.
    emit link->linkActivated(QStringLiteral("#"));
    QCOMPARE(rows, 1);
}

// The setting is kept as the presence of a file: choosing unpaid creates DefaultBuy.ini and
// choosing paid removes it. The file of the sales is written first to show that the purchases
// neither read nor delete it.
void BuyWindowsTest::thePaidDefaultOfNewPurchasesIsItsOwnFile()
{
    IniFile(m_fx->folder().file(QStringLiteral("DefaultPay.ini"))).writeInteger("A", "B", 0);
    TFEditGoodsBuy* entry = openEntry();
    QString caption;
    ModalDriver::whenModal<TFSaveConfirm>([&](TFSaveConfirm* confirm) {
        caption = confirm->windowTitle();
        QCOMPARE(child<QRadioButton>(confirm, "rbFirst")->text(), QStringLiteral("默认已付款"));
        // Paid is preselected although DefaultPay.ini holds a 0, so that file has no say here.
        QVERIFY(child<QRadioButton>(confirm, "rbFirst")->isChecked());
        child<QRadioButton>(confirm, "rbSecond")->setChecked(true);
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("设置完成！"));
        child<QPushButton>(confirm, "BB_OK")->click();
    });
    entry->paidSetupClick();
    QCOMPARE(caption, QStringLiteral("入库登记默认是否已经付款"));
    QVERIFY(QFile::exists(m_fx->folder().file(QStringLiteral("DefaultBuy.ini"))));
    QVERIFY(QFile::exists(m_fx->folder().file(QStringLiteral("DefaultPay.ini"))));
    // The next purchase starts unpaid; the sales' file stays untouched by the purchases' setting.
    m_entry->close();
    entry = openEntry();
    QVERIFY(!child<DateTimeBox>(entry, "dtpPaidDate")->dateTime().isValid());
    ModalDriver::whenModal<TFSaveConfirm>([&](TFSaveConfirm* confirm) {
        QVERIFY(child<QRadioButton>(confirm, "rbSecond")->isChecked());
        child<QRadioButton>(confirm, "rbFirst")->setChecked(true);
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("设置完成！"));
        child<QPushButton>(confirm, "BB_OK")->click();
    });
    entry->paidSetupClick();
    // Going back to paid removes the file again instead of writing another value into it.
    QVERIFY(!QFile::exists(m_fx->folder().file(QStringLiteral("DefaultBuy.ini"))));
    QVERIFY(QFile::exists(m_fx->folder().file(QStringLiteral("DefaultPay.ini"))));
}

// Names the window and the field as text, so that one test can cover three windows. The fields
// that are typed into are the counter-check: a test that took every box for read-only would fail
// on them.
void BuyWindowsTest::readOnlyFieldsLookReadOnly_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("line editor: 产品名称") << "TFModiBuyDetail"
                                           << "edtGoodsName" << true;
    QTest::newRow("line editor: 规格型号") << "TFModiBuyDetail"
                                           << "edtSize" << true;
    QTest::newRow("line editor: 单位") << "TFModiBuyDetail"
                                       << "edtUnit" << true;
    QTest::newRow("line editor: 入库金额") << "TFModiBuyDetail"
                                           << "edtMoney" << true;
    QTest::newRow("line editor: 货号 is typed") << "TFModiBuyDetail"
                                                << "edtGoodsNo" << false;
    QTest::newRow("line editor: 备注 is typed") << "TFModiBuyDetail"
                                                << "edtRemark" << false;
    QTest::newRow("payment editor: 操作员") << "TFEditBuyPayList"
                                            << "edtOperator" << true;
    QTest::newRow("payment editor: 备注 is typed") << "TFEditBuyPayList"
                                                   << "edtMemo" << false;
    QTest::newRow("purchase entry: 入库单号") << "TFEditGoodsBuy"
                                              << "E_BuyNo" << true;
}

// Compares the state of a field with its look, using the colour that is really drawn. A style that
// ignores the read-only state would be found here although isReadOnly() is right.
void BuyWindowsTest::readOnlyFieldsLookReadOnly()
{
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(bool, readOnly);
    QPointer<FormBase> form;
    if (window == QLatin1String("TFModiBuyDetail"))
        form = new TFModiBuyDetail;
    else if (window == QLatin1String("TFEditBuyPayList"))
        form = new TFEditBuyPayList;
    else
        form = new TFEditGoodsBuy;
    // These windows are not kept in m_entry and are never closed, so cleanup() does not reach
    // them. The guard deletes them at the end, also when a check returns early.
    QScopedPointer<FormBase> guard(form.data());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto* box = child<QLineEdit>(form.data(), qPrintable(field));
    QCOMPARE(box->isReadOnly(), readOnly);
    // The box as drawn: a read-only one in the window's colour, one to type in as white as any.
    box->clear();
    const QImage shot = box->grab().toImage();
    // Five pixels in from the right edge and at half the height, which is inside the frame.
    const QColor inside = shot.pixelColor(shot.width() - 5, shot.height() / 2);
    QCOMPARE(inside == form->palette().color(QPalette::Window), readOnly);
    QCOMPARE(inside == QApplication::palette().color(QPalette::Base), !readOnly);
}

// Prints the list to a PDF and checks its layout by the position of words: all columns on one
// page, the cells of a purchase on one line, and a single font for the whole text.
void BuyWindowsTest::purchaseListPrintsOnePageWideInOneFont()
{
    const QString no = savePurchase({line(m_cola, 10, 2)}, false);
    QVERIFY(!no.isEmpty());
    ScriptedFileDialogs dialogs(m_fx->folder().path());
    QScopedPointer<TFManGoodsBuy> list(new TFManGoodsBuy);
    list->setFreeOnClose(false);
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list.data()));
    list->queryClick();
    QCOMPARE(list->model()->rowCount(), 1);
    list->printListClick();
    // value(0) gives an empty text when no preview was made, so the next check fails cleanly
    // instead of reading past the end of a list.
    const QString pdf = dialogs.previewFiles.value(0);
    QVERIFY(!pdf.isEmpty());
    // Wider than a portrait page: landscape, every column on the one page beside its row.
    QVERIFY(PdfTools::landscape(pdf));
    QCOMPARE(PdfTools::pages(pdf), 1);
    const QString page = PdfTools::text(pdf, 1);
    for (int column : list->grid()->visibleColumns())
        QVERIFY2(page.contains(list->grid()->columnTitle(column)), qPrintable(list->grid()->columnTitle(column)));
    // The number, the open amount of 10 × 2.00 = 20.00 and the operator stand in different
    // columns. If their centres differ by less than 2 in height, they are on the same printed
    // line.
    const PdfTools::Word number = PdfTools::find(pdf, no, 1);
    const PdfTools::Word unpaid = PdfTools::find(pdf, QStringLiteral("20.00"), 1);
    const PdfTools::Word clerk = PdfTools::find(pdf, QStringLiteral("Admin"), 1);
    QVERIFY(!number.text.isEmpty() && !unpaid.text.isEmpty() && !clerk.text.isEmpty());
    QVERIFY(std::abs(unpaid.box.center().y() - number.box.center().y()) < 2);
    QVERIFY(std::abs(clerk.box.center().y() - number.box.center().y()) < 2);
    // Chinese and digits in one font.
    const QStringList fonts = PdfTools::fonts(pdf);
    QVERIFY2(fonts.size() == 1 && fonts.first().contains(QStringLiteral("UMing")), qPrintable(fonts.join(u',')));
}

// Picks columns whose content can be long: amounts, the clerk's name and the subject of a
// purchase.
void BuyWindowsTest::listColumnsShowTheirContent_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("入库单管理") << "TFManGoodsBuy" << QStringList {QStringLiteral("NOTPAY"), QStringLiteral("StrDef3")};
    QTest::newRow("入库明细查询") << "TFSearchGoodsBuy"
                                  << QStringList {QStringLiteral("BuySlaveMoney"), QStringLiteral("BuySubject")};
}

// Checks that no text is cut off at the width the columns open with. The amounts are large on
// purpose: 5000 × 1234.56 + 120 × 98.70 = 6172800.00 + 11844.00 = 6184644.00 for the first
// purchase, and the sums in the footer are wider still.
void BuyWindowsTest::listColumnsShowTheirContent()
{
    QFETCH(QString, window);
    QFETCH(QStringList, columns);
    // Unpaid purchases of a wholesaler's size, with a summary and a clerk's name as shops write them.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!savePurchase({line(m_cola, 5000, 1234.56 + i), line(m_water, 120, 98.7)}, false).isEmpty());
    QVERIFY(Db::exec(db(),
        QStringLiteral("update S_BuyMaster set BuySubject = '春节前补货：饮料与矿泉水', "
                       "StrDef3 = '系统管理员（张会计）'")));
    std::unique_ptr<FormBase> w;
    DataGrid* grid = nullptr;
    if (window == QLatin1String("TFManGoodsBuy")) {
        auto* list = new TFManGoodsBuy;
        w.reset(list);
        grid = list->grid();
    } else {
        auto* lines = new TFSearchGoodsBuy;
        w.reset(lines);
        grid = lines->grid();
    }
    // The unique_ptr owns the window, so it must not free itself on closing as well.
    w->setFreeOnClose(false);
    // At the size it opens with, on the test's 1366 x 768 screen.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    if (auto* list = qobject_cast<TFManGoodsBuy*>(w.get()))
        list->queryClick();
    else
        static_cast<TFSearchGoodsBuy*>(w.get())->queryClick();
    QVERIFY(grid->view()->model()->rowCount() >= 3);
    // Every text of the columns whole: the rows the list opens with and its sums.
    for (const QString& column : std::as_const(columns)) {
        // Returns the texts that do not fit, which then appear in the failure message together
        // with the column's name.
        const QStringList cut = GridText::cutShort(grid, column);
        QVERIFY2(cut.isEmpty(), qPrintable(column + QStringLiteral(": ") + cut.join(QStringLiteral(" | "))));
    }
}

// Gaps of up to 30 ms must count as a scan. The test for typing starts at 40 ms, so the limit
// between reader and hand lies between these two values. Each gap runs in both ways of handing the
// keys over.
void BuyWindowsTest::scansHandedOverInOneBatch_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("how");
    for (const int gap : {1, 5, 10, 30}) {
        QTest::addRow("%d ms, one event", gap) << gap << int(KeyBatch::OneEvent);
        QTest::addRow("%d ms, posted", gap) << gap << int(KeyBatch::Posted);
    }
}

// When the window is busy, the keys of a scan can arrive all at once. They are then handled with
// hardly any time between them, and the stamps they carry are what tells how fast they were really
// sent.
void BuyWindowsTest::scansHandedOverInOneBatch()
{
    QFETCH(int, gapMs);
    QFETCH(int, how);
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    QTableView* view = entry->grid()->view();
    const QString scan = QStringLiteral("6901234567890\r");
    // A scan taken for a typed goods number would open the goods picker.
    ClosedWhenShown pickers("TFManGoodsLib");
    // One second on the stamps of the batches, to set this scan apart from earlier keys. m_keyTime
    // plays no part in it.
    m_stamp += 1000;
    typeBatch(entry, scan, gapMs, &m_stamp, KeyBatch(how));
    QTRY_COMPARE(entry->lines()->line(0).goodsLibId, m_water);
    QCOMPARE(view->currentIndex(), entry->lines()->index(0, Col::ColQuantity));
    // Scanned again while the quantity waits: a line of its own, nothing typed into the quantity.
    m_stamp += 1000;
    typeBatch(entry, scan, gapMs, &m_stamp, KeyBatch(how));
    QTRY_COMPARE(entry->lines()->rowCount(), 2);
    QCOMPARE(entry->lines()->line(1).goodsLibId, m_water);
    // The count covers both scans. It is checked only after the second line has arrived, when a
    // picker opened by mistake would already have shown itself.
    QCOMPARE(pickers.count(), 0);
    QVERIFY(entry->lines()->line(0).quantity.isNull());
    QCOMPARE(view->currentIndex(), entry->lines()->index(1, Col::ColQuantity));
}

// The slowest scan of the other test is at 30 ms, the quickest typing here at 40 ms. Both must
// come out right when the keys arrive together.
void BuyWindowsTest::typingHandedOverInOneBatch_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("how");
    for (const int gap : {40, 60, 150}) {
        QTest::addRow("%d ms, one event", gap) << gap << int(KeyBatch::OneEvent);
        QTest::addRow("%d ms, posted", gap) << gap << int(KeyBatch::Posted);
    }
}

// Typed keys that arrive in one batch must not be taken for a scan. The digits have to reach the
// goods number and then the quantity, with Enter moving on between them: 12 × 5.00 = 60.00.
void BuyWindowsTest::typingHandedOverInOneBatch()
{
    QFETCH(int, gapMs);
    QFETCH(int, how);
    const int sugar
        = ShopFixture::addGoods(QStringLiteral("白糖"), m_type, {{"GoodsNo", "01030001"}, {"LastPrice", 5.0}});
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    m_stamp += 1000;
    typeBatch(entry, QStringLiteral("01030001\r"), gapMs, &m_stamp, KeyBatch(how));
    QTRY_COMPARE(entry->lines()->line(0).goodsLibId, sugar);
    QCOMPARE(entry->grid()->view()->currentIndex(), entry->lines()->index(0, Col::ColQuantity));
    // This batch goes to the quantity without another pause, so its first key follows the Enter of
    // the goods number at the same pace as the other keys.
    typeBatch(entry, QStringLiteral("12\r"), gapMs, &m_stamp, KeyBatch(how));
    QTRY_COMPARE(entry->lines()->line(0).quantity.toDouble(), 12.0);
    QCOMPARE(entry->lines()->line(0).money, 60.0);
}

// The scan has 14 keys, 13 digits and the Enter. Reading 2 or 7 first leaves digits for the second
// part, and reading 13 first leaves nothing but the Enter.
void BuyWindowsTest::aScanReadLateStaysAScan_data()
{
    QTest::addColumn<int>("readFirst");
    for (const int readFirst : {2, 7, 13})
        QTest::addRow("%d keys read before the pause", readFirst) << readFirst;
}

// The opposite of keys that are typed by hand and arrive late: here a real scan is cut in two by a
// pause of the window. The first part has already been put into the quantity and has to be taken
// back when the rest arrives.
void BuyWindowsTest::aScanReadLateStaysAScan()
{
    QFETCH(int, readFirst);
    TFEditGoodsBuy* entry = openEntry();
    chooseProvider(entry, m_provider);
    QTableView* view = entry->grid()->view();
    const QString scan = QStringLiteral("6901234567890\r");
    ClosedWhenShown pickers("TFManGoodsLib");
    m_stamp += 1000;
    typeBatch(entry, scan, 5, &m_stamp, KeyBatch::OneEvent);
    QTRY_COMPARE(entry->lines()->line(0).goodsLibId, m_water);
    // Scanned again while the quantity waits, the window reading the first keys only before its pause runs out:
    // they show in the quantity until the rest of the burst comes.
    m_stamp += 1000;
    typeBatch(entry, scan.left(readFirst), 5, &m_stamp, KeyBatch::OneEvent);
    // Only the window's clock moves on, so its wait for the rest runs out. The stamps of the
    // batches go on at 5 ms, and from them the second part can be seen to belong to the first.
    m_keyTime += 1000;
    // Waits until the first part shows in the cell. Sending the rest earlier would not test the
    // taking back.
    QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget())
        && qobject_cast<QLineEdit*>(QApplication::focusWidget())->text() == scan.left(readFirst));
    typeBatch(entry, scan.mid(readFirst), 5, &m_stamp, KeyBatch::OneEvent);
    QTRY_COMPARE(entry->lines()->rowCount(), 2);
    QCOMPARE(entry->lines()->line(1).goodsLibId, m_water);
    QCOMPARE(view->currentIndex(), entry->lines()->index(1, Col::ColQuantity));
    QCOMPARE(pickers.count(), 0);
    // The digits shown for a moment in the first line's quantity are gone, and the line waits for
    // its quantity as before.
    QVERIFY(entry->lines()->line(0).quantity.isNull());
}

// Both answers to the question on closing are covered, and also the case in which no question
// comes, where the answer is not used.
void BuyWindowsTest::aClosingWindowLooksNothingUp_data()
{
    QTest::addColumn<bool>("touched");
    QTest::addColumn<int>("answer");
    QTest::newRow("an untouched purchase") << false << int(mrYes);
    QTest::newRow("a purchase with a line, closed") << true << int(mrYes);
    QTest::newRow("a purchase with a line, kept open") << true << int(mrNo);
}

// Closing a window takes the focus from the cell that is being typed in, and that must not start a
// search for the unfinished goods number. It would open a message or a picker in the middle of
// closing.
void BuyWindowsTest::aClosingWindowLooksNothingUp()
{
    QFETCH(bool, touched);
    QFETCH(int, answer);
    TFEditGoodsBuy* entry = openEntry();
    QTableView* view = entry->grid()->view();
    if (touched) {
        chooseProvider(entry, m_provider);
        keys(QStringLiteral("A001\r"), 200);
        // Opens a second line, so that the unfinished number stands beside a complete line of
        // cola.
        QTest::keyClick(view, Qt::Key_Down);
    }
    // A goods number typed and not confirmed when the window is closed.
    keys(QStringLiteral("ZZ9"), 200);
    m_fx->closeWithATypedGoodsNumber(entry, touched ? QStringLiteral("入库单没有保存，确定要退出吗？") : QString(), answer);
    // A failed check inside the helper returns only from the helper, so the result is asked for
    // here. After No the window stays open and cleanup() closes it.
    if (QTest::currentTestFailed() || answer == mrNo)
        return;
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_BuyMaster")), 0);
}

// The same delete with both answers to the credit question, as each has to leave a different
// state.
void BuyWindowsTest::deletingALineBelowWhatWasPaidAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("No") << int(mrNo);
    QTest::newRow("Yes") << int(mrYes);
}

void BuyWindowsTest::deletingALineBelowWhatWasPaidAsks()
{
    QFETCH(int, answer);
    // Paid in full: 13.00, of which a line of 12.00.
    const QString no = savePurchase({line(m_cola, 6, 2), line(m_tool, 1, 1)}, true);
    TFEditGoodsBuy* entry = openEntry();
    QVERIFY(entry->EditState(no));
    // Taken after the purchase has been opened and before the delete, so the comparison after No
    // covers just what the delete might have written.
    const QString before = ShopFixture::tableText({"S_BuyMaster", "S_BuySlave", "S_BUYPAYLIST", "S_GoodsLib"});
    entry->grid()->setCurrentRow(0);
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除该条记录？"), mrYes)
        .expect(MsgIcon::Question, QStringLiteral("删除后应付金额为1.00，将少于已付金额13.00，确定要删除吗？"), answer);
    // The closing message is expected only after Yes. After No it must not appear, and an
    // expectation for it would then stay unmet.
    if (answer == mrYes)
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("删除完成，库存改变。"));
    entry->deleteSavedLineClick();
    VERIFY_MESSAGES(m_fx->messages());
    if (answer == mrNo) {
        QCOMPARE(ShopFixture::tableText({"S_BuyMaster", "S_BuySlave", "S_BUYPAYLIST", "S_GoodsLib"}), before);
        QCOMPARE(entry->lines()->rowCount(), 2);
    } else {
        // As the user chose: the purchase keeps a credit.
        QCOMPARE(entry->lines()->rowCount(), 1);
        QCOMPARE(number("select BuyMoney from S_BuyMaster where BuyNo = ?", {no}), 1.0);
        // 1.00 - 13.00 = -12.00: the open amount becomes negative, which is how a credit is kept.
        QCOMPARE(number("select NOTPAY from S_BuyMaster where BuyNo = ?", {no}), -12.0);
        QCOMPARE(child<QLineEdit>(entry, "E_NotPay")->text(), QStringLiteral("-12.00"));
    }
    QCOMPARE(LedgerCheck::purchases(db()), QStringList());
    // A line whose delete leaves the total at what was paid or above asks only the usual question.
    const QString open = savePurchase({line(m_cola, 1, 2), line(m_tool, 1, 1)}, false);
    QVERIFY(entry->EditState(open));
    // Nothing was paid on this purchase, so its total falls from 3.00 to 1.00 without going below
    // the payments. The helper is called without a credit text for that reason.
    deleteSavedLine(entry, 0);
    QCOMPARE(LedgerCheck::purchases(db()), QStringList());
}

// The three ways differ in whether the price box loses the focus before the save. With the
// shortcut it does not, so a value taken over only on leaving the box would be lost.
void BuyWindowsTest::theLineEditorTakesWhatWasTypedHoweverItIsLeft_data()
{
    QTest::addColumn<QString>("leave");
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Tab") << "tab";
    QTest::newRow("the save's shortcut") << "save";
}

// Changes quantity and price with real keys, unlike the tests that set the text and send the
// signal. 12 × 2.50 = 30.00 has to be in the money box, then in the line and in the purchase.
void BuyWindowsTest::theLineEditorTakesWhatWasTypedHoweverItIsLeft()
{
    QFETCH(QString, leave);
    const QString no = savePurchase({line(m_cola, 10, 2)}, false);
    TFModiBuyDetail editor;
    editor.setFreeOnClose(false);
    QVERIFY(editor.EditState(cell("select BuySlaveID from S_BuySlave where BuyNo = ?", {no}).toString()));
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // The price typed last, and left one way or another.
    auto* amount = child<NumberEdit>(&editor, "edtAmount");
    amount->setFocus();
    // The old 10 is selected so that the typed digits replace it instead of being added to it.
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("12"));
    QTest::keyClick(amount, Qt::Key_Return);
    auto* price = child<NumberEdit>(&editor, "edtPrice");
    QCOMPARE(QApplication::focusWidget(), price);
    price->selectAll();
    QTest::keyClicks(price, QStringLiteral("2.5"));
    if (leave == QLatin1String("enter"))
        QTest::keyClick(price, Qt::Key_Return);
    else if (leave == QLatin1String("tab"))
        QTest::keyClick(price, Qt::Key_Tab);
    // Checked before the save and for all three ways, so the money follows the typing itself and
    // does not wait for the box to be left.
    QCOMPARE(child<NumberEdit>(&editor, "edtMoney")->number(), 30.0);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    // Sent to the widget that has the focus, as a user's keys would be. In the third row that is
    // still the price box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    // The button goes off when the save has succeeded, so it serves as the signal that the tables
    // can be read.
    QTRY_VERIFY(!child<QPushButton>(&editor, "BB_Save")->isEnabled());
    QCOMPARE(number("select BuySlaveAmount from S_BuySlave where BuyNo = ?", {no}), 12.0);
    QCOMPARE(number("select BuySlavePrice from S_BuySlave where BuyNo = ?", {no}), 2.5);
    QCOMPARE(number("select BuyMoney from S_BuyMaster where BuyNo = ?", {no}), 30.0);
    QCOMPARE(LedgerCheck::purchases(db()), QStringList());
    editor.close();
}

ORVANE_TEST_CLASS(BuyWindowsTest)

#include "tst_buywindows.moc"
