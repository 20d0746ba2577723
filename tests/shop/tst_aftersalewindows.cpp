/*
 * Drives the sales list and the windows reached from a sale (receipts, fees, card deductions, the
 * line editor, printing and export) and compares the result with the database. A test gets a new
 * shop from init, with a fixed clock and one goods item, and stores its sales with the program's
 * own save routine. Expected message boxes are queued, and handlers for modal windows armed,
 * before the click that brings them up, since that click returns after the modal window has
 * closed. Many tests end with the ledger checks, which return violations as text, so an empty list
 * is the pass. cleanup reports boxes that did not match the script.
 */
#include "core/logic/Money.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/BillPrinter.h"
#include "shop/EditGoodsSale.h"
#include "shop/ManGoodsSale.h"
#include "shop/ModiSaleDetail.h"
#include "shop/RecieveList.h"
#include "shop/SaleDec.h"
#include "shop/SaleDetailFrame.h"
#include "shop/SalePay.h"
#include "shop/SearchGoodsSale.h"
#include "shop/ShopCommands.h"
#include "shop/ShowSaleGroup.h"
#include "shop/logic/MemberCard.h"
#include "shop/logic/RetailConfig.h"
#include "shop/logic/SaleLines.h"
#include "shop/logic/SaleSave.h"
#include "tests/shop/LedgerCheck.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/Counting.h"
#include "tests/support/DatePicking.h"
#include "tests/support/GridText.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/OldDatabase.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

// A Wednesday. The expected results for this month, last month, last week and today are counted
// from it, so changing it means recalculating the dates in the tests.
const QDateTime kNow(QDate(2026, 5, 20), QTime(11, 0));

// Searches the whole tree below `parent` by object name. A missing child ends the process with its
// name in the log instead of a null pointer used later, so the callers do not test the result.
template<class W> W* child(QObject* parent, const char* name)
{
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no child %s", name);
    return w;
}

// NULL and a missing row both come out as 0, so a test that must tell them apart asks
// ShopFixture::value instead.
double number(const QString& sql, const QVariantList& values = {})
{
    return ShopFixture::value(sql, values).toDouble();
}

} // namespace

/** The windows after the sale: the sales list, and the sale entry's doors driven as a user does. */
class AfterSaleWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test function, and for a test with a _data slot
    // around each of its rows, so rows share no sales or customers.
    void init();
    void cleanup();

    void listFiltersBindTheirTexts_data();
    void listFiltersBindTheirTexts();
    void footerSumsCoverTheWholeQuery();
    void greenOnlyKeepsTheCustomer();
    void aDayPickedFromTheDropDownRunsTheQueryOnce_data();
    void aDayPickedFromTheDropDownRunsTheQueryOnce();
    void viewingASaleKeepsTheOrderChosen_data();
    void viewingASaleKeepsTheOrderChosen();
    void theCostMarkIsACheckBox();
    void deleteFromTheListRollsBack();
    void pointsTypedInTheLineEditorLeaveWithTheSale();
    void markPaidFromTheList_data();
    void markPaidFromTheList();
    void receiptsThatCompleteASaleSaySo();
    void deductionsOfAnOlderFileAreKept();
    void hoverPreviewShowsTheLines();
    void billsAndExportOfTheList();
    void doorsOfASavedSale();
    void saveAndPrintWithF9();
    void aChequeLayoutNamedAsABillStylePrintsNoBlankBill();
    void lineEditorRecalculates_data();
    void lineEditorRecalculates();
    void lineEditorChecksATypedValueHoweverItIsLeft_data();
    void lineEditorChecksATypedValueHoweverItIsLeft();
    void lineEditorLooksUpOnEnterOnly();
    void deductionAndReceiptRefusals();
    void listLayoutIsKeptWhenAsked();
    void listFitsALaptopScreen_data();
    void listFitsALaptopScreen();
    void listColumnsStandInTheListsOrder_data();
    void listColumnsStandInTheListsOrder();
    void salesOfAGoneCustomerStayInTheList();
    void receiptsAndThePrintedListShowWholeTimes();

private:
    int addCustomer(const QString& name, const QVariantMap& columns = {});
    QString save(int customId, const QList<QPair<int, double>>& lines, bool paid, const QDateTime& date);
    /// A receipt of `money` added through the sale's "收款明细", dated `when` (invalid: the editor's now).
    void addReceipt(TFEditGoodsSale* sale, double money, const QDateTime& when = {});
    /// Lists every sale and deletes the first, answering the question with Yes; `done` is the message that follows.
    void deleteFirstListed(
        TFManGoodsSale* list, const QString& done = QStringLiteral("删除完成，库存改变，积分改变。"));

    // Made in init and destroyed in cleanup. Windows a test opens have to be gone by then, as the
    // database they read goes with it.
    std::unique_ptr<ShopFixture> m_shop;
    int m_type = 0;
    // The id of the one goods item from init, sold in the tests.
    int m_goods = 0;
};

// Builds the shop, fixes the time and stocks one apple item, whose prices and points the expected
// numbers in the tests are based on.
void AfterSaleWindowsTest::init()
{
    m_shop = std::make_unique<ShopFixture>();
    Clock::setFixed(kNow);
    // Connects the sale window's buttons to the windows behind them; cleanup takes the connection
    // away with clearDoors.
    ShopCommands::installSaleDoors();
    // The bill layout has to lie in the application folder for the tests that print a bill.
    QVERIFY(QFile::copy(AppFolder::shippedFolder() + QStringLiteral("/SaleBill.rmf"),
        m_shop->folder().file(QStringLiteral("SaleBill.rmf"))));
    m_type = ShopFixture::addType(QStringLiteral("类"));
    // Stock 100, 2 points a piece, bought at 3. The three selling prices differ so that a test can
    // tell which was taken: 10 retail, 8 wholesale (RealDef1) and 7 for key customers (DaySale).
    m_goods = ShopFixture::addGoods(QStringLiteral("苹果"), m_type,
        {{"GoodsNo", QStringLiteral("A01")}, {"GoodsStock", 100.0}, {"GoodsPoint", 2.0}, {"BuyNowPrice", 3.0},
            {"GoodsPrice", 10.0}, {"RealDef1", 8.0}, {"DaySale", 7.0}});
}

// Undoes the settings that outlive a test: the printer's output file, the doors and the clock.
void AfterSaleWindowsTest::cleanup()
{
    BillPrinter::setOutputFile({});
    TFEditGoodsSale::clearDoors();
    // The verdict and its text are read while the message script still exists, but asserted after
    // the resets. A failing QVERIFY2 returns from the function, so asserting here would leave the
    // fixed clock for the next test.
    const bool kept = m_shop->messages().verify();
    const QString problems = m_shop->messages().problems();
    m_shop.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

// A customer with points and card balance at 0, unless `columns` gives other values. Statement and
// values follow the map's key order, as in the fixture's helpers.
int AfterSaleWindowsTest::addCustomer(const QString& name, const QVariantMap& columns)
{
    QVariantMap all {{"CustomName", name}, {"NowPoint", 0.0}, {"TotalPoint", 0.0}, {"RemainMoney", 0.0}};
    for (auto it = columns.begin(); it != columns.end(); ++it)
        all.insert(it.key(), it.value());
    QSqlQuery q = Db::query(db(),
        QStringLiteral("insert into S_CustomInfo (%1) values (%2)")
            .arg(all.keys().join(','), QStringList(all.size(), QStringLiteral("?")).join(',')),
        all.values());
    return q.lastInsertId().toInt();
}

// Saves through SaleSave, so stock, points and receipts move as in the program. Lines take a fixed
// price of 10, a cost of 3 and 2 points a piece, whatever the goods record says: quantities 2 and
// 1.5 make 35.00 and 4 + 3 = 7 points.
QString AfterSaleWindowsTest::save(
    int customId, const QList<QPair<int, double>>& lines, bool paid, const QDateTime& date)
{
    SaleDraft d;
    d.customId = customId;
    d.saleDate = date;
    // The paid date is what marks the sale as paid; without it the sale is saved open.
    if (paid)
        d.sendDate = date;
    for (const auto& [goods, quantity] : lines) {
        SaleLine l;
        l.goodsLibId = goods;
        l.quantity = quantity;
        l.price = 10;
        l.money = SaleLineMath::amount(10, quantity, {});
        l.points = SSWR(2 * quantity);
        l.cost = 3.0;
        d.lines << l;
    }
    const SaleSave::Result r = SaleSave::save(db(), d, date);
    // A sale that cannot be saved leaves the test without its data, so the process ends with the
    // reason.
    if (!r.ok)
        qFatal("save: %s", qPrintable(r.error));
    return r.saleNo;
}

// The caller queues the messages the save brings up before calling this, because the whole
// exchange takes place inside the last click.
void AfterSaleWindowsTest::addReceipt(TFEditGoodsSale* sale, double money, const QDateTime& when)
{
    // The handlers are nested as the windows are: the editor opens from the receipts list, so its
    // handler is armed just before the list's button is clicked.
    ModalDriver::whenModal<TFRecieveList>([money, when](TFRecieveList* w) {
        ModalDriver::whenModal<TFEditRecieveList>([money, when](TFEditRecieveList* e) {
            if (when.isValid())
                child<DateTimeBox>(e, "dtpDate")->setDateTime(when);
            child<NumberEdit>(e, "edtMoney")->setValue(money);
            QTest::mouseClick(child<QPushButton>(e, "BB_Save"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(w, "BB_Append"), Qt::LeftButton);
        w->close();
    });
    QTest::mouseClick(child<QPushButton>(sale, "BB_Receipts"), Qt::LeftButton);
}

// Row 0 is the newest sale, as a fresh query lists the newest first. The list is told not to free
// itself because the callers own it through a scoped pointer.
void AfterSaleWindowsTest::deleteFirstListed(TFManGoodsSale* list, const QString& done)
{
    list->setFreeOnClose(false);
    list->queryClick();
    list->grid()->setCurrentRow(0);
    m_shop->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes)
        .expect(MsgIcon::Information, done);
    list->deleteClick();
}

void AfterSaleWindowsTest::listFiltersBindTheirTexts_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("customers");
    // The quote in the text would end the string in a statement that had the text pasted in, so
    // this row works just when the text is bound.
    QTest::newRow("name part") << "edtCustomName"
                               << "O'B" << QStringList {"O'Brien"};
    QTest::newRow("percent is literal") << "edtCustomName"
                                        << "100%" << QStringList {"100%店"};
    QTest::newRow("underscore is literal") << "edtCustomName"
                                           << "a_b" << QStringList {"a_b"};
    // The name box also finds a customer by company: 远山 is the company of O'Brien and is part of
    // no customer's name here.
    QTest::newRow("company") << "edtCustomName"
                             << "远山" << QStringList {"O'Brien"};
    QTest::newRow("phone") << "edtPhone"
                           << "1390" << QStringList {"a_b"};
    QTest::newRow("remark") << "edtRemark"
                            << "急" << QStringList {"100%店"};
}

// Lists three sales without a filter first, then puts one text into one box and expects the sales
// of the named customers.
void AfterSaleWindowsTest::listFiltersBindTheirTexts()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QStringList, customers);
    const int a = addCustomer(QStringLiteral("O'Brien"), {{"CustomCompany", QStringLiteral("远山")}});
    const int b = addCustomer(QStringLiteral("100%店"));
    const int c = addCustomer(QStringLiteral("a_b"), {{"MobileNo", QStringLiteral("13900001111")}});
    addCustomer(QStringLiteral("axb"));
    save(a, {{m_goods, 1}}, true, kNow.addDays(-1));
    const QString sb = save(b, {{m_goods, 2}}, false, kNow.addDays(-2));
    save(c, {{m_goods, 3}}, true, kNow.addDays(-3));
    // Belongs to the sale of 100%店. The row searches for 急 and so has to match within the remark,
    // not just at its start.
    Db::exec(db(), QStringLiteral("update S_SaleMaster set SaleRemark = '加急' where SaleNo = ?"), {sb});
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    list->queryClick();
    QCOMPARE(list->model()->rowCount(), 3);
    QCOMPARE(child<QLabel>(list.data(), "lblCount")->text(), QStringLiteral("记录数：3"));
    child<QLineEdit>(list.data(), qPrintable(box))->setText(text);
    list->queryClick();
    QStringList listed;
    // CustomShow puts the company before the name. The company is cut off here so that the rows
    // can be compared with plain names.
    for (int row = 0; row < list->model()->rowCount(); ++row)
        listed << list->model()->value(row, QStringLiteral("CustomShow")).toString().remove(QStringLiteral("远山"));
    QCOMPARE(listed, customers);
}

// Thirty sales, one a day going back from 20 May: the first twenty fall in May, the other ten in
// April. Every second one is open, which makes ten open sales in May.
void AfterSaleWindowsTest::footerSumsCoverTheWholeQuery()
{
    const int customId = addCustomer(QStringLiteral("张"));
    for (int i = 0; i < 30; ++i)
        save(customId, {{m_goods, 1 + i % 3}}, i % 2 == 0, kNow.addDays(-i));
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    // Pages far smaller than the twenty rows of the month, so a footer that added up just the rows
    // loaded would come out too low.
    list->model()->setPageSize(5, 2);
    {
        // The rows are counted and the five footers summed in one pass over the sales, without reading each sale's
        // customer (no customer's text is asked for).
        StatementLog log(db());
        // The preset sets the dates and runs the query by itself, so the log holds the statements
        // of this one query.
        list->presetClick(QStringLiteral("本月")); // 1 to 31 May 2026
        const QStringList passes = log.wholePasses(QStringLiteral("S_SaleMaster"));
        QCOMPARE(passes.size(), 1);
        QVERIFY(passes[0].contains(QStringLiteral("count(*)"), Qt::CaseInsensitive));
        QVERIFY(!passes[0].contains(QStringLiteral("S_CustomInfo"), Qt::CaseInsensitive));
    }
    QCOMPARE(list->model()->rowCount(), 20);
    // No upper bound is needed, as no sale is dated after 20 May.
    const double expected = number("select sum(SaleMoney) from S_SaleMaster where SaleDate >= '2026-05-01'");
    const int column = list->model()->columnOfField(QStringLiteral("SaleMoney"));
    QCOMPARE(list->grid()->footerText(0, column), QString::number(expected, 'f', 2));
    const double open = number("select sum(NOTRECIEVEMONEY) from S_SaleMaster where SaleDate >= '2026-05-01'");
    QCOMPARE(child<QLabel>(list.data(), "lblNotRecieve")->text(),
        QStringLiteral("未收款金额：") + QString::number(open, 'f', 2));
    // Newest first.
    QVERIFY(list->model()->value(0, QStringLiteral("SaleDate")).toString()
        > list->model()->value(1, QStringLiteral("SaleDate")).toString());
    // Older files leave the paid date of an open sale empty instead of NULL: still open.
    Db::exec(db(),
        QStringLiteral("update S_SaleMaster set SendDate = '' where SaleNo = (select SaleNo from "
                       "S_SaleMaster where SendDate is null order by SaleDate desc limit 1)"));
    QCOMPARE(number("select count(*) from S_SaleMaster where SendDate = ''"), 1.0);
    // The click reruns the query. Ten rows mean that the sale with the empty paid date is listed
    // together with the nine whose date is NULL.
    child<QCheckBox>(list.data(), "chkNotRecieve")->click();
    QCOMPARE(list->model()->rowCount(), 10);
    // The presets are checked by their dates: the whole of April, and below it the week from
    // Monday 11 to Sunday 17 May, the one before the week of the fixed Wednesday.
    list->presetClick(QStringLiteral("上月"));
    QCOMPARE(list->filter().begin, QDate(2026, 4, 1));
    QCOMPARE(list->filter().end, QDate(2026, 4, 30));
    list->presetClick(QStringLiteral("上周"));
    QCOMPARE(list->filter().begin, QDate(2026, 5, 11));
    QCOMPARE(list->filter().end, QDate(2026, 5, 17));
}

// Both customers have a sale with mintDef1 at 0. Asking for those sales in a list opened for one
// customer must keep the customer's filter and leave one row, not two.
void AfterSaleWindowsTest::greenOnlyKeepsTheCustomer()
{
    const int mine = addCustomer(QStringLiteral("甲"));
    const int other = addCustomer(QStringLiteral("乙"));
    const QString a = save(mine, {{m_goods, 1}}, true, kNow);
    save(mine, {{m_goods, 1}}, true, kNow);
    const QString c = save(other, {{m_goods, 1}}, true, kNow);
    Db::exec(db(), QStringLiteral("update S_SaleMaster set mintDef1 = 0 where SaleNo in (?, ?)"), {a, c});
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    // Opening the list for a customer runs the query at once. The name is passed empty, so the
    // title shows nothing after its colon.
    list->setCustomId(QString::number(mine), QString());
    QCOMPARE(list->windowTitle(), QStringLiteral("商品销售记录(客户姓名：)"));
    QCOMPARE(list->model()->rowCount(), 2);
    list->greenOnlyClick();
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(list->saleNoAt(0), a);
}

void AfterSaleWindowsTest::aDayPickedFromTheDropDownRunsTheQueryOnce_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<int>("rows");
    // "今天" first (20 May), then two days back in one box's drop-down.
    QTest::newRow("from, clicked") << "DE_Begin" << false << QDate(2026, 5, 18) << QDate(2026, 5, 20) << 3;
    QTest::newRow("from, Enter") << "DE_Begin" << true << QDate(2026, 5, 18) << QDate(2026, 5, 20) << 3;
    // Moving the end back to the 18th while the beginning stays on the 20th gives a range that
    // holds no day, so no sale is listed.
    QTest::newRow("to, clicked") << "DE_End" << false << QDate(2026, 5, 20) << QDate(2026, 5, 18) << 0;
}

// Choosing a day could start the query from several signals: the date changing, the drop-down
// closing, the box losing the focus. The test allows one query for the lot.
void AfterSaleWindowsTest::aDayPickedFromTheDropDownRunsTheQueryOnce()
{
    QFETCH(QString, box);
    QFETCH(bool, enter);
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(int, rows);
    const int customId = addCustomer(QStringLiteral("卯"));
    // One sale on each of 20, 19 and 18 May, so the row count tells which range was read.
    for (int day = 0; day < 3; ++day)
        save(customId, {{m_goods, 1}}, true, kNow.addDays(-day));
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    list->show();
    list->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(list.data()));
    list->presetClick(QStringLiteral("今天"));
    QCOMPARE(list->model()->rowCount(), 1);
    QDateEdit* edit = child<CheckedDateEdit>(list.data(), qPrintable(box))->dateEdit();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // Counts resets of the model, one for each query run. The spy is made after the preset, so
    // that query is not included.
    QSignalSpy queries(list->model(), &QAbstractItemModel::modelReset);
    QTableView* days = DatePicking::openDropDown(edit);
    QVERIFY(days);
    QCOMPARE(queries.count(), 0); // opening the drop-down chooses nothing
    // Two steps to the left move the calendar from the 20th to the 18th. Nothing is chosen until
    // Enter or the click.
    QTest::keyClick(days, Qt::Key_Left);
    QTest::keyClick(days, Qt::Key_Left);
    if (enter)
        QTest::keyClick(days, Qt::Key_Return);
    else
        DatePicking::clickCurrentDay(days);
    // The drop-down has to be closed before counting, since its closing is one of the moments that
    // could start a second query.
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(queries.count(), 1);
    QCOMPARE(list->filter().begin, begin);
    QCOMPARE(list->filter().end, end);
    QCOMPARE(list->model()->rowCount(), rows);
    // Leaving the box runs nothing more.
    list->grid()->view()->setFocus();
    QTRY_VERIFY(!edit->hasFocus());
    QCOMPARE(queries.count(), 1);
}

void AfterSaleWindowsTest::viewingASaleKeepsTheOrderChosen_data()
{
    QTest::addColumn<bool>("byHeader");
    QTest::newRow("a column header clicked") << true;
    QTest::newRow("sorted by customer number") << false;
}

// A list sorted by the user and read again after a sale was changed must keep both the order and
// the selected sale; a new query drops the order.
void AfterSaleWindowsTest::viewingASaleKeepsTheOrderChosen()
{
    QFETCH(bool, byHeader);
    // Newest first by default: c, b, a; by amount: b, c, a; by customer number: a, c, b.
    const QString a = save(addCustomer(QStringLiteral("甲"), {{"CustomNo", QStringLiteral("K1")}}), {{m_goods, 3}},
        true, kNow.addDays(-2));
    const QString b = save(addCustomer(QStringLiteral("乙"), {{"CustomNo", QStringLiteral("K3")}}), {{m_goods, 1}},
        true, kNow.addDays(-1));
    const QString c
        = save(addCustomer(QStringLiteral("丙"), {{"CustomNo", QStringLiteral("K2")}}), {{m_goods, 2}}, true, kNow);
    auto* list = new TFManGoodsSale;
    QScopedPointer<TFManGoodsSale> guard(list);
    list->setFreeOnClose(false);
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    list->queryClick();
    // Reads the sale numbers from the model anew at each call, so the same helper serves before
    // and after the list is refreshed.
    const auto listed = [list] {
        QStringList numbers;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            numbers << list->saleNoAt(row);
        return numbers;
    };
    QCOMPARE(listed(), (QStringList {c, b, a}));
    QHeaderView* header = list->grid()->view()->horizontalHeader();
    const int money = list->model()->columnOfField(QStringLiteral("SaleMoney"));
    if (byHeader) {
        // Clicks in the middle of the section, away from its edges, where a press would start
        // resizing the column.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(money) + header->sectionSize(money) / 2, header->height() / 2));
        // The expected order is ascending. If the first click sorted downwards, a second one turns
        // it round.
        if (header->sortIndicatorOrder() == Qt::DescendingOrder)
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(money) + header->sectionSize(money) / 2, header->height() / 2));
    } else {
        list->sortByCustomerClick();
    }
    const QStringList chosen = byHeader ? QStringList {b, c, a} : QStringList {a, c, b};
    QCOMPARE(listed(), chosen);
    // Row 1 is sale c in both orders, so the rest of the test is the same for the two rows of
    // data.
    list->grid()->setCurrentRow(1);
    // The sale viewed comes back OK (a changed remark), so the list is read again.
    ModalDriver::whenModal<TFEditGoodsSale>([](TFEditGoodsSale* sale) {
        child<QPushButton>(sale, "BB_EditMaster")->click();
        child<QLineEdit>(sale, "edtRemark")->setText(QStringLiteral("改过"));
        child<QPushButton>(sale, "BB_SaveMaster")->click();
        sale->close();
    });
    // Queued before the click on BB_View, because the message comes up while the sale window is
    // still open in that click.
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("修改生效。"));
    QTest::mouseClick(child<QPushButton>(list, "BB_View"), Qt::LeftButton);
    QCOMPARE(ShopFixture::value("select SaleRemark from S_SaleMaster where SaleNo = ?", {c}).toString(),
        QStringLiteral("改过"));
    QCOMPARE(listed(), chosen);
    // The selection has to follow the sale and not merely stay on a row number.
    QCOMPARE(list->saleNoAt(list->grid()->currentRow()), c);
    if (byHeader)
        QCOMPARE(header->sortIndicatorSection(), money);
    // A new query goes back to newest first.
    list->queryClick();
    QCOMPARE(listed(), (QStringList {c, b, a}));
    // Qt reports section -1 when no column carries the sort mark.
    QCOMPARE(header->sortIndicatorSection(), -1);
}

// The mark shows whether the sale's lines have a cost. It is drawn as a tick box from mintDef1,
// but text is still needed where a box cannot be drawn.
void AfterSaleWindowsTest::theCostMarkIsACheckBox()
{
    const int customId = addCustomer(QStringLiteral("辰"));
    const QString complete = save(customId, {{m_goods, 1}}, true, kNow);
    // One minute earlier, so that it is listed second and the rows below are known.
    const QString missing = save(customId, {{m_goods, 2}}, true, kNow.addSecs(-60));
    Db::exec(db(), QStringLiteral("update S_SaleMaster set mintDef1 = 0 where SaleNo = ?"), {missing});
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    list->queryClick();
    QCOMPARE(list->saleNoAt(0), complete);
    const int column = list->model()->columnOfField(QStringLiteral("mintDef1"));
    QCOMPARE(list->model()->headerData(column, Qt::Horizontal).toString(), QStringLiteral("成本价非空"));
    const QModelIndex ticked = list->model()->index(0, column);
    const QModelIndex clear = list->model()->index(1, column);
    QCOMPARE(ticked.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    QCOMPARE(clear.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    // The cell has no text of its own, or the number would stand next to the box.
    QCOMPARE(ticked.data(Qt::DisplayRole).toString(), QString());
    // The user cannot tick it, and the list's text (exports, printouts) still says what it means.
    QVERIFY(!(list->model()->flags(clear) & Qt::ItemIsUserCheckable));
    QCOMPARE(list->model()->displayText(0, column), QStringLiteral("是"));
    QCOMPARE(list->model()->displayText(1, column), QStringLiteral("否"));
}

// The sale takes 3.5 apples and gives 4 + 3 = 7 points. Deleting it must bring stock, amount sold
// and both point counters back to their values before the sale, and remove the receipt that came
// with the paid sale.
void AfterSaleWindowsTest::deleteFromTheListRollsBack()
{
    const int customId = addCustomer(QStringLiteral("丙"));
    const QString saleNo = save(customId, {{m_goods, 2}, {m_goods, 1.5}}, true, kNow);
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customId}), 7.0);
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    deleteFirstListed(list.data());
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_goods}), 100.0);
    QCOMPARE(number("select SaleAmount from S_GoodsLib where GoodsLibId = ?", {m_goods}), 0.0);
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customId}), 0.0);
    QCOMPARE(number("select TotalPoint from S_CustomInfo where CustomId = ?", {customId}), 0.0);
    QCOMPARE(ShopFixture::count("select count(*) from S_RECIEVELIST where SaleNo = ?", {saleNo}), 0);
    // Nothing on an empty list.
    list->deleteClick();
}

// Points typed by hand replace the calculated ones, and the deletion must take back what the line
// holds then. The customer starts at 30, has 31 after the sale, 31 - 1 - 5 = 25 after the edit and
// 30 again after the deletion.
void AfterSaleWindowsTest::pointsTypedInTheLineEditorLeaveWithTheSale()
{
    const int customId = addCustomer(QStringLiteral("寅"), {{"NowPoint", 30.0}, {"TotalPoint", 30.0}});
    const QString saleNo = save(customId, {{m_goods, 0.5}}, true, kNow); // half an apple: one point
    QCOMPARE(number("select TotalPoint from S_CustomInfo where CustomId = ?", {customId}), 31.0);
    const QString line
        = ShopFixture::value("select SaleSlaveID from S_SaleSlave where SaleNo = ?", {saleNo}).toString();
    QScopedPointer<TFModiSaleDetail> editor(new TFModiSaleDetail);
    editor->setFreeOnClose(false);
    QVERIFY(editor->EditState(line));
    auto* points = child<NumberEdit>(editor.data(), "edtPoint");
    points->clear();
    // Typed key by key and not set by the program, so that the box treats the value as the user's.
    QTest::keyClicks(points, QStringLiteral("-5"));
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QTest::mouseClick(child<QPushButton>(editor.data(), "BB_Save"), Qt::LeftButton);
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customId}), 25.0);
    QCOMPARE(number("select TotalPoint from S_CustomInfo where CustomId = ?", {customId}), 25.0);

    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    deleteFirstListed(list.data());
    // Taking back the line's -5 adds 5. Working the points out anew from the quantity would take
    // off 1 and leave 24.
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customId}), 30.0);
    QCOMPARE(number("select TotalPoint from S_CustomInfo where CustomId = ?", {customId}), 30.0);
}

void AfterSaleWindowsTest::markPaidFromTheList_data()
{
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("amount");
    // Quantities are multiplied by the price of 10: 3.55 gives 35.50 and -7.8 gives -78.00.
    QTest::newRow("35.50 open") << 3.55 << "35.50";
    // A return saved unpaid: the shop owes 78.00 and pays it out.
    QTest::newRow("a return, 78.00 owed") << -7.8 << "-78.00";
}

// Marks an open sale as paid from the list and expects a receipt over the open amount, with its
// sign, and a ledger that still adds up.
void AfterSaleWindowsTest::markPaidFromTheList()
{
    QFETCH(double, quantity);
    QFETCH(QString, amount);
    const int customId = addCustomer(QStringLiteral("丁"));
    const QString saleNo = save(customId, {{m_goods, quantity}}, false, kNow);
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    child<QCheckBox>(list.data(), "chkNotRecieve")->setChecked(true);
    list->queryClick();
    QCOMPARE(list->model()->rowCount(), 1);
    // An open sale is written in red.
    QCOMPARE(list->grid()->cellLook(0, 0, false).foreground, QColor(Qt::red));
    list->grid()->setCurrentRow(0);
    m_shop->messages().expect(
        MsgIcon::Question, QStringLiteral("确定要将该销售单设置为已收款吗？\r\n\r\n收款：") + amount, mrYes);
    list->markPaidClick();
    QCOMPARE(list->model()->rowCount(), 0); // only the unpaid are listed
    // The amount received takes the sign of the sale, so a return ends with -78.00 received and
    // nothing open.
    QCOMPARE(number("select RECIEVEMONEY from S_SaleMaster where SaleNo = ?", {saleNo}), amount.toDouble());
    QCOMPARE(number("select NOTRECIEVEMONEY from S_SaleMaster where SaleNo = ?", {saleNo}), 0.0);
    // The paid date set from the list is the day at midnight, not the 11:00 of the fixed clock.
    QCOMPARE(ShopFixture::value("select SendDate from S_SaleMaster where SaleNo = ?", {saleNo}).toString(),
        QStringLiteral("2026-05-20 00:00:00"));
    QCOMPARE(ShopFixture::count("select count(*) from S_RECIEVELIST where SaleNo = ?", {saleNo}), 1);
    // The violations of the three checks are joined into one list, so a failure prints them. The
    // apples started at 100, which is what the goods check counts from.
    QCOMPARE(LedgerCheck::sales(db()) + LedgerCheck::goods(db(), {{m_goods, 100.0}})
            + LedgerCheck::customers(db(), {customId}),
        QStringList());
}

// The sale becomes paid with the receipt that brings the open amount to 0, and takes that
// receipt's time as its paid date, 19 May here and not the clock's 20 May.
void AfterSaleWindowsTest::receiptsThatCompleteASaleSaySo()
{
    const int customId = addCustomer(QStringLiteral("壬"));
    const QString saleNo = save(customId, {{m_goods, 3}}, false, kNow.addDays(-3));
    auto* sale = new TFEditGoodsSale;
    sale->setFreeOnClose(false);
    QVERIFY(sale->EditState(saleNo));
    sale->show();
    QVERIFY(QTest::qWaitForWindowExposed(sale));
    // Receipts of 10 and 20 on a sale of 30, the second dated the day before.
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    addReceipt(sale, 10, kNow.addDays(-2));
    QCOMPARE(child<QLabel>(sale, "lblPaidState")->text(), QStringLiteral("未完成"));
    // After 10 of 30 the sale must still be open, in the label and in the file.
    QVERIFY(ShopFixture::value("select SendDate from S_SaleMaster where SaleNo = ?", {saleNo}).isNull());
    // The second receipt brings up two boxes, the usual one and then the notice of completion, and
    // they are expected in this order.
    m_shop->messages()
        .expect(MsgIcon::Information, QStringLiteral("保存完成！"))
        .expect(MsgIcon::Information, QStringLiteral("收款完成，完成收款时间已自动填写为：2026-05-19 11:00:00"));
    addReceipt(sale, 20, kNow.addDays(-1));
    QCOMPARE(child<QLabel>(sale, "lblPaidState")->text(), QStringLiteral("已完成"));
    QCOMPARE(ShopFixture::value("select SendDate from S_SaleMaster where SaleNo = ?", {saleNo}).toString(),
        QStringLiteral("2026-05-19 11:00:00"));
    QCOMPARE(LedgerCheck::sales(db()) + LedgerCheck::goods(db(), {{m_goods, 100.0}})
            + LedgerCheck::customers(db(), {customId}),
        QStringList());
    delete sale;
}

// Takes a file back to an earlier layout and opens it again, so that the upgrade runs over a sale
// with a card deduction. The deduction must survive later changes of the sale and be paid back
// when it is deleted.
void AfterSaleWindowsTest::deductionsOfAnOlderFileAreKept()
{
    // A member's sale of 100 in a file of the release before the card log: 30 of it was paid from the card then,
    // 70 is left on it.
    const int customId = addCustomer(QStringLiteral("癸"),
        {{"AlarmContent", QStringLiteral("销售时手动扣金额和次数(无卡)")}, {"RemainMoney", 70.0}});
    const QString saleNo = save(customId, {{m_goods, 10}}, false, kNow.addDays(-30));
    // Set directly in the table, as the older release would have left it: the amount stands on the
    // sale, with no entry in a card log.
    Db::exec(db(), QStringLiteral("update S_SaleMaster set DecMoney = 30, StrDef3 = ? where SaleNo = ?"),
        {MemberCard::prepaidKind(), saleNo});
    const QString file = m_shop->folder().file(QStringLiteral("DudizURE.mdb"));
    // The data module has to let go of the file before it is rewritten. Opening it again is what
    // runs the upgrade.
    m_shop->folder().closeDataModule();
    QString error;
    QVERIFY2(OldDatabase::downgrade(file, QStringLiteral("3.9"), {}, &error), qPrintable(error));
    QVERIFY(m_shop->folder().openDataModule());
    QCOMPARE(ShopFixture::value("select DBVersion from S_DBInfo").toString(), QStringLiteral("4.1"));
    // The customer was stored with the older wording of the card kind, which the upgrade must turn
    // into the present one.
    QCOMPARE(ShopFixture::value("select AlarmContent from S_CustomInfo where CustomId = ?", {customId}).toString(),
        MemberCard::prepaidKind());

    auto* sale = new TFEditGoodsSale;
    sale->setFreeOnClose(false);
    QVERIFY(sale->EditState(saleNo));
    sale->show();
    QVERIFY(QTest::qWaitForWindowExposed(sale));
    QCOMPARE(child<QLineEdit>(sale, "E_DecMoney")->text().toDouble(), 30.0);
    // A fee of the sale, then a receipt: the deduction stays, and the card is asked only for what is left.
    ModalDriver::whenModal<TFSalePay>([](TFSalePay* w) {
        ModalDriver::whenModal<TFEditPayoutList>([](TFEditPayoutList* e) {
            child<QComboBox>(e, "edtPayoutName")->setEditText(QStringLiteral("运费"));
            child<NumberEdit>(e, "edtMoney")->setValue(5.0);
            QTest::mouseClick(child<QPushButton>(e, "BB_Save"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(w, "BB_Append"), Qt::LeftButton);
        w->close();
    });
    // Each of the two saves brings up its own message, queued right before the click that leads to
    // it.
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QTest::mouseClick(child<QPushButton>(sale, "BB_Fee"), Qt::LeftButton);
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    addReceipt(sale, 20);
    QCOMPARE(number("select DecMoney from S_SaleMaster where SaleNo = ?", {saleNo}), 30.0);
    QCOMPARE(child<QLineEdit>(sale, "E_DecMoney")->text().toDouble(), 30.0);
    double offered = 0;
    // The amount is carried out of the handler and compared afterwards, because a failing QCOMPARE
    // inside it would just leave the handler.
    ModalDriver::whenModal<TFSaleDec>([&offered](TFSaleDec* w) {
        offered = child<NumberEdit>(w, "edtDecMoney")->number();
        w->close();
    });
    QTest::mouseClick(child<QPushButton>(sale, "BB_Deduct"), Qt::LeftButton);
    // The sale of 100 less the 30 already taken from the card. The receipt of 20 does not lower
    // the offer.
    QCOMPARE(offered, 70.0);
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
    delete sale;
    // The old deduction is in the card log, one row for the sale, and goes back to the card with the sale.
    QCOMPARE(ShopFixture::count("select count(*) from S_MONEYLOG2 where SALENO = ? and LOGFLAG = 2 and "
                                "CHARGEMONEY = -30 and CUSTOMID = ?",
                 {saleNo, customId}),
        1);
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    deleteFirstListed(list.data(), QStringLiteral("删除完成，库存改变，积分改变。\r\n\r\n扣款退回会员卡：30.00元"));
    // 70 left on the card plus the 30 paid back.
    QCOMPARE(number("select RemainMoney from S_CustomInfo where CustomId = ?", {customId}), 100.0);
    // The card log, with the balance the upgrade carried over, explains the balance.
    QCOMPARE(LedgerCheck::sales(db()) + LedgerCheck::goods(db(), {{m_goods, 100.0}})
            + LedgerCheck::customers(db(), {customId}),
        QStringList());
}

// The preview follows the mouse over the customer's name and must show the lines of the row under
// it, three for the first sale and one for the second.
void AfterSaleWindowsTest::hoverPreviewShowsTheLines()
{
    const int customId = addCustomer(QStringLiteral("戊"), {{"CustomCompany", QStringLiteral("西园")}});
    save(customId, {{m_goods, 1}, {m_goods, 2}, {m_goods, 3}}, true, kNow);
    // Dated a minute earlier, which puts this sale in row 1.
    save(customId, {{m_goods, 4}}, true, kNow.addSecs(-60));
    auto* list = new TFManGoodsSale;
    list->setFreeOnClose(false);
    list->queryClick();
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QTableView* view = list->grid()->view();
    const int column = list->model()->columnOfField(QStringLiteral("CustomShow"));
    // Sends the move straight to the table's viewport, so the test does not depend on where the
    // real mouse pointer is.
    const auto moveTo = [view](const QPoint& pos) {
        QMouseEvent move(QEvent::MouseMove, pos, view->viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(view->viewport(), &move);
    };
    moveTo(view->visualRect(list->model()->index(0, column)).center());
    QVERIFY(list->preview()->isVisible());
    QCOMPARE(list->preview()->lines()->rowCount(), 3);
    QCOMPARE(list->preview()->customerLabel()->text(), QStringLiteral("西园戊"));
    QCOMPARE(list->preview()->saleDateLabel()->text(), QStringLiteral("销售日期：2026-05-20"));
    // Switching straight to another row has to replace the lines and not add to them.
    list->previewRow(1);
    QCOMPARE(list->preview()->lines()->rowCount(), 1);
    moveTo(view->visualRect(list->model()->index(0, 0)).center());
    QVERIFY(!list->preview()->isVisible());
    delete list;
}

// Prints the bills of the listed sales into one file, one page a sale, and exports the same list
// to a workbook that is read back by another program.
void AfterSaleWindowsTest::billsAndExportOfTheList()
{
    const int customId = addCustomer(QStringLiteral("己"));
    QStringList sales;
    // The sales lie a minute apart with the newest first, so page 1 and the first exported row
    // belong to sales[0].
    for (int i = 0; i < 3; ++i)
        sales << save(customId, {{m_goods, 1.0 + i}}, true, kNow.addSecs(-i * 60));
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    list->queryClick();
    const QString pdf = m_shop->folder().file(QStringLiteral("bills.pdf"));
    // Sends the printing to a file, so that no printer is needed and the pages can be read;
    // cleanup clears it.
    BillPrinter::setOutputFile(pdf);
    m_shop->messages().expect(MsgIcon::Question, QStringLiteral("确定要打印上图所示的所有销售单吗？"), mrYes);
    QCOMPARE(list->printBillsClick(), 3);
    QCOMPARE(PdfTools::pages(pdf), 3);
    for (int page = 1; page <= 3; ++page)
        QVERIFY(PdfTools::text(pdf, page).contains(sales[page - 1]));

    ScriptedFileDialogs dialogs;
    const QString file = m_shop->folder().file(QStringLiteral("sales"));
    // The name is queued without an extension. The workbook is looked for under the name with
    // ".xlsx", so the export has to add it.
    dialogs.queueFile(file, QStringLiteral("Excel文件(*.xlsx)"));
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("导出完成"));
    list->exportClick();
    QByteArray out;
    // Python reads the workbook and prints its rows as JSON, which checks the file without using
    // the code that wrote it.
    QVERIFY(ShopFixture::python(
        QStringLiteral("import json,sys,openpyxl\n"
                       "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                       "print(json.dumps([list(r) for r in ws.iter_rows(values_only=True)], default=str))"),
        {file + QStringLiteral(".xlsx")}, &out));
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    QCOMPARE(rows.size(), 5); // titles, three sales, the footer
    QCOMPARE(rows[0].toArray()[0].toString(), QStringLiteral("销售单号"));
    QVERIFY(QJsonDocument(rows[4].toArray()).toJson().contains("合计"));
    QCOMPARE(rows[1].toArray()[0].toString(), sales[0]);

    QScopedPointer<TFManGoodsSale> empty(new TFManGoodsSale);
    empty->setFreeOnClose(false);
    // No customer has this id, so the list is empty. Printing it must give the notice and return 0
    // without asking the question.
    empty->setCustomId(QStringLiteral("999"), QStringLiteral("无"));
    m_shop->messages().expect(MsgIcon::None, QStringLiteral("没有记录。"));
    QCOMPARE(empty->printBillsClick(), 0);
}

// Goes through the buttons of one saved sale in turn, each step building on the sums left by the
// one before: deduction, receipt, fee, another line, bill and deletion.
void AfterSaleWindowsTest::doorsOfASavedSale()
{
    // A member with 50 on the card buys 3 apples (30), pays 20 from the card, then 10 in cash.
    const int customId = addCustomer(QStringLiteral("庚"), {{"AlarmContent", MemberCard::prepaidKind()}});
    MemberCard::TopUp t;
    t.customId = customId;
    t.amount = 50;
    // The balance comes from a real top-up and not from a column set by hand, so the card log and
    // the balance agree.
    QVERIFY(MemberCard::topUp(db(), t, kNow).ok);
    const QString saleNo = save(customId, {{m_goods, 3}}, false, kNow);
    Db::exec(db(), QStringLiteral("update S_SaleMaster set StrDef3 = ? where SaleNo = ?"),
        {MemberCard::prepaidKind(), saleNo});
    auto* sale = new TFEditGoodsSale;
    sale->setFreeOnClose(false);
    QVERIFY(sale->EditState(saleNo));
    sale->show();
    QVERIFY(QTest::qWaitForWindowExposed(sale));

    ModalDriver::whenModal<TFSaleDec>([](TFSaleDec* w) {
        // The whole sale is offered first, as nothing has been deducted yet.
        QCOMPARE(child<NumberEdit>(w, "edtDecMoney")->number(), 30.0);
        child<NumberEdit>(w, "edtDecMoney")->setValue(20.0);
        QTest::mouseClick(child<QPushButton>(w, "BB_Dec"), Qt::LeftButton);
    });
    // 20 is not the 30 due, so the window asks first. After the deduction 50 - 20 = 30 is left on
    // the card.
    m_shop->messages()
        .expect(MsgIcon::Question, QStringLiteral("消费金额和扣款金额不相等，确定要扣款吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("扣款完成！\r\n\r\n扣款金额：20\r\n剩余金额：30"));
    QTest::mouseClick(child<QPushButton>(sale, "BB_Deduct"), Qt::LeftButton);
    QCOMPARE(number("select DecMoney from S_SaleMaster where SaleNo = ?", {saleNo}), 20.0);
    QCOMPARE(number("select RemainMoney from S_CustomInfo where CustomId = ?", {customId}), 30.0);

    ModalDriver::whenModal<TFRecieveList>([](TFRecieveList* w) {
        QCOMPARE(child<QLabel>(w, "lblSaleMoney")->text(), QStringLiteral("应收金额：30.00"));
        ModalDriver::whenModal<TFEditRecieveList>([](TFEditRecieveList* e) {
            child<NumberEdit>(e, "edtMoney")->setValue(40.0);
            QTest::mouseClick(child<QPushButton>(e, "BB_Save"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(w, "BB_Append"), Qt::LeftButton);
        QCOMPARE(w->model()->rowCount(), 1);
        // The amount due stays 30.00 in this window although 20 came from the card, so 40 received
        // is 10 too many.
        QCOMPARE(child<QLabel>(w, "lblNotRecieve")->text(), QStringLiteral("未收金额：-10.00"));
        w->close();
    });
    // Receiving more than is due is allowed but has to be confirmed, which is why a question comes
    // before the saved message.
    m_shop->messages()
        .expect(MsgIcon::Question, QStringLiteral("收款总金额将超过应收金额，确定要保存吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QTest::mouseClick(child<QPushButton>(sale, "BB_Receipts"), Qt::LeftButton);
    QCOMPARE(number("select RECIEVEMONEY from S_SaleMaster where SaleNo = ?", {saleNo}), 40.0);
    // 10.00 received too many is owed to the customer: the sale is not done.
    QVERIFY(ShopFixture::value("select SendDate from S_SaleMaster where SaleNo = ?", {saleNo}).isNull());
    QCOMPARE(child<QLabel>(sale, "lblPaidState")->text(), QStringLiteral("未完成"));

    ModalDriver::whenModal<TFSalePay>([](TFSalePay* w) {
        ModalDriver::whenModal<TFEditPayoutList>([](TFEditPayoutList* e) {
            child<QComboBox>(e, "edtPayoutName")->setEditText(QStringLiteral("运费"));
            child<NumberEdit>(e, "edtMoney")->setValue(6.0);
            QTest::mouseClick(child<QPushButton>(e, "BB_Save"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QPushButton>(w, "BB_Append"), Qt::LeftButton);
        QCOMPARE(w->model()->rowCount(), 1);
        w->close();
    });
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QTest::mouseClick(child<QPushButton>(sale, "BB_Fee"), Qt::LeftButton);
    // The fee is summed on the sale and is listed in S_PayoutList under the sale's number.
    QCOMPARE(number("select mrefDef2 from S_SaleMaster where SaleNo = ?", {saleNo}), 6.0);
    QCOMPARE(ShopFixture::value("select SaleNo from S_PayoutList").toString(), saleNo);

    // A line added by its goods number at the key-customer price.
    ModalDriver::whenModal<TFModiSaleDetail>([](TFModiSaleDetail* w) {
        // Flag 2 picks the key-customer price, so the lookup fills in 7 where the retail price
        // would be 10.
        w->SetWholeRetailFlag(2);
        QTest::keyClicks(child<QLineEdit>(w, "edtGoodsNo"), QStringLiteral("A01"));
        QTest::keyClick(child<QLineEdit>(w, "edtGoodsNo"), Qt::Key_Return);
        QCOMPARE(child<NumberEdit>(w, "edtPrice")->number(), 7.0);
        // setText does not send textEdited, the signal for typing. It is sent by hand in the next
        // line so that the line is worked out again: 2 × 7 = 14 and 2 × 2 = 4 points.
        child<NumberEdit>(w, "edtAmount")->setText(QStringLiteral("2"));
        emit child<NumberEdit>(w, "edtAmount")->textEdited(QStringLiteral("2"));
        QCOMPARE(child<NumberEdit>(w, "edtMoney")->number(), 14.0);
        QCOMPARE(child<NumberEdit>(w, "edtPoint")->number(), 4.0);
        QTest::mouseClick(child<QPushButton>(w, "BB_Save"), Qt::LeftButton);
        w->close();
    });
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    sale->doorClick(TFEditGoodsSale::Door::AppendLine);
    // 30 + 14 = 44 for the sale, 100 - 3 - 2 = 95 in stock and 6 + 4 = 10 points.
    QCOMPARE(number("select SaleMoney from S_SaleMaster where SaleNo = ?", {saleNo}), 44.0);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_goods}), 95.0);
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customId}), 10.0);
    QCOMPARE(sale->lines()->rowCount(), 2);

    // The bill, printed from the window (F9 on a saved sale prints without a dialog).
    const QString pdf = m_shop->folder().file(QStringLiteral("sale.pdf"));
    BillPrinter::setOutputFile(pdf);
    sale->savePrintClick();
    const QString text = PdfTools::text(pdf);
    // The number, the goods name and the new total must be in the printed text, so the bill
    // includes the line added a moment ago.
    QVERIFY2(text.contains(saleNo) && text.contains(QStringLiteral("苹果")) && text.contains(QStringLiteral("44.00")),
        qPrintable(text));
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
    delete sale;

    // Deleting the sale gives everything back, the card's 20 too, and says so.
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    deleteFirstListed(list.data(), QStringLiteral("删除完成，库存改变，积分改变。\r\n\r\n扣款退回会员卡：20.00元"));
    // The 30 left on the card plus the 20 deducted. The receipt of 40 was cash and does not go to
    // the card.
    QCOMPARE(number("select RemainMoney from S_CustomInfo where CustomId = ?", {customId}), 50.0);
    QCOMPARE(number("select GoodsStock from S_GoodsLib where GoodsLibId = ?", {m_goods}), 100.0);
    QCOMPARE(number("select NowPoint from S_CustomInfo where CustomId = ?", {customId}), 0.0);
    QCOMPARE(ShopFixture::count("select count(*) from S_PayoutList"), 0);
}

// Enters a sale from the keyboard alone, saves and prints it with one key, then uses the change
// calculator and the help button.
void AfterSaleWindowsTest::saveAndPrintWithF9()
{
    RetailConfig::setProfitChk(m_shop->folder().path(), true);
    qint64 keyTime = 0;
    // The window measures the time between keys with this clock. The test moves it by hand, so the
    // speed of the machine does not change how the typing is taken.
    TFEditGoodsSale::setKeyClock([&keyTime] { return keyTime; });
    const int customId = addCustomer(QStringLiteral("辛"));
    auto* sale = new TFEditGoodsSale;
    sale->setFreeOnClose(false);
    sale->SaleAppend(QString::number(customId));
    sale->show();
    sale->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(sale));
    // Looks up the focused widget for each key, because Enter can move the focus. The events are
    // processed a few times after a key so that work put off by it is done before the next one.
    const auto type = [&keyTime](const QString& text) {
        for (const QChar c : text) {
            keyTime += 200;
            QWidget* focus = QApplication::focusWidget();
            if (c == QLatin1Char('\r'))
                QTest::keyClick(focus, Qt::Key_Return);
            else
                QTest::keyClick(focus, c.toLatin1());
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        }
    };
    // Goods number and Enter are enough for a line; the quantity is filled in by the window.
    type(QStringLiteral("A01\r"));
    QCOMPARE(sale->lines()->rowCount(), 1);
    // There is no bill to preview until the sale has been saved.
    QVERIFY(!child<QPushButton>(sale, "BB_Preview")->isEnabled());
    const QString pdf = m_shop->folder().file(QStringLiteral("f9.pdf"));
    BillPrinter::setOutputFile(pdf);
    // F9 saves without "保存完成！" and prints without the printer dialog.
    QTest::keyClick(sale, Qt::Key_F9);
    QVERIFY(sale->isSaved());
    QVERIFY(PdfTools::text(pdf).contains(sale->saleNo()));
    QVERIFY(child<QPushButton>(sale, "BB_Preview")->isEnabled());
    // Paid at once: the change calculator shows the total due. The window grew by it as far as the test's 1366 x 768
    // screen has room, and stays on it.
    QWidget* calc = child<QWidget>(sale, "pnlCalc");
    QVERIFY(calc->isVisible());
    const QRect screen = sale->screen()->availableGeometry();
    QVERIFY2(screen.contains(sale->geometry()),
        qPrintable(QStringLiteral("%1 high at %2").arg(sale->height()).arg(sale->y())));
    // One apple at 10 is due, and 50 paid gives 40 change.
    QCOMPARE(child<NumberEdit>(sale, "edtCalcDue")->number(), 10.0);
    child<NumberEdit>(sale, "edtCalcPaid")->setText(QStringLiteral("50"));
    QCOMPARE(child<NumberEdit>(sale, "edtCalcChange")->number(), 40.0);
    // The quick-entry help is the shipped page.
    ScriptedFileDialogs dialogs;
    const QString help = QStringLiteral("如何快速录入销售商品.html");
    QVERIFY(QFile::copy(AppFolder::shippedFolder() + QLatin1Char('/') + help, m_shop->folder().file(help)));
    sale->quickHelpClick();
    QCOMPARE(dialogs.openedDocuments, QStringList {m_shop->folder().file(help)});
    delete sale;
    // The clock function refers to `keyTime`, which ends with this test, so it is taken out before
    // that.
    TFEditGoodsSale::setKeyClock({});
}

// A style that names a file which is no bill layout must give a warning and no output, and must
// not keep the next style from printing.
void AfterSaleWindowsTest::aChequeLayoutNamedAsABillStylePrintsNoBlankBill()
{
    // A style table of an earlier version that took the cheque layout for a bill.
    QVERIFY(QFile::copy(AppFolder::shippedFolder() + QStringLiteral("/primarycheck.rmf"),
        m_shop->folder().file(QStringLiteral("primarycheck.rmf"))));
    // Starts from the built-in styles and replaces one, so the other styles, 样式1 among them, are
    // still there for the second half.
    QList<BillStyles::Slot> styles = BillStyles::builtIn();
    styles[6] = {QStringLiteral("支票样式"), QStringLiteral("primarycheck.rmf")};
    QVERIFY(BillStyles::write(m_shop->folder().path(), styles));
    const QString saleNo = save(addCustomer(QStringLiteral("壬")), {{m_goods, 1}}, true, kNow);
    auto* sale = new TFEditGoodsSale;
    sale->setFreeOnClose(false);
    QVERIFY(sale->EditState(saleNo));
    auto* style = child<QComboBox>(sale, "cbbStyle");
    style->setCurrentText(QStringLiteral("支票样式"));
    // Setting an unknown text leaves a list-only box as it was, so this makes sure that the style
    // was really read from the table.
    QCOMPARE(style->currentText(), QStringLiteral("支票样式"));
    const QString pdf = m_shop->folder().file(QStringLiteral("cheque-as-bill.pdf"));
    BillPrinter::setOutputFile(pdf);
    // Said aloud, and nothing printed.
    m_shop->messages().expect(MsgIcon::Warning,
        QStringLiteral("您可能没有正确安装打印机！\r\n报表文件“primarycheck.rmf”不是本程序的单据格式。"));
    QTest::mouseClick(child<QPushButton>(sale, "BB_SavePrint"), Qt::LeftButton);
    // The output file must not exist at all: an empty page would also be a failure.
    QVERIFY(!QFile::exists(pdf));
    // The shipped bill prints.
    style->setCurrentText(QStringLiteral("样式1"));
    // No message is queued here, so a warning for the good layout would fail the test.
    QTest::mouseClick(child<QPushButton>(sale, "BB_SavePrint"), Qt::LeftButton);
    QVERIFY(PdfTools::text(pdf).contains(saleNo));
    delete sale;
}

// An empty warning means that no box may appear. Amount and discount each determine the other: 45
// of 50 is 0.9, and 0.8 of 50 is 40.
void AfterSaleWindowsTest::lineEditorRecalculates_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<double>("money");
    // The stored line: 1 × 50, no discount, amount 50.
    QTest::newRow("amount 45 gives 0.9") << "edtMoney"
                                         << "45"
                                         << ""
                                         << "0.9" << 45.0;
    // 44.996 is rounded to 45.00 first; the discount follows from the rounded amount and comes out
    // as a plain 0.9.
    QTest::newRow("amount in fractions of a cent is taken in cents") << "edtMoney"
                                                                     << "44.996"
                                                                     << ""
                                                                     << "0.9" << 45.0;
    // 60 of 50 would be a discount of 1.2, so the amount goes back to 50 and the discount stays
    // blank.
    QTest::newRow("amount 60 is out of range")
        << "edtMoney"
        << "60"
        << "根据您输入的金额计算的折扣已超出范围。\r\n\r\n折扣必须是0和1之间的小数。"
        << "" << 50.0;
    QTest::newRow("discount 1.5 goes back to 1") << "edtDiscount"
                                                 << "1.5"
                                                 << "折扣必须是0和1之间的小数！"
                                                 << "1" << 50.0;
    QTest::newRow("discount 0.8") << "edtDiscount"
                                  << "0.8"
                                  << ""
                                  << "0.8" << 40.0;
    // 0 is a discount of its own and not the same as an empty box, which leaves the amount at the
    // full price.
    QTest::newRow("discount 0 is free") << "edtDiscount"
                                        << "0"
                                        << ""
                                        << "0" << 0.0;
}

// Gives one value to one box and checks the other box along with it. Nothing is saved, so the
// sale's total need not match the line changed below.
void AfterSaleWindowsTest::lineEditorRecalculates()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    QFETCH(QString, discount);
    QFETCH(double, money);
    const QString saleNo = save(addCustomer(QStringLiteral("壬")), {{m_goods, 1}}, true, kNow);
    // Raised from 10 to 50 in the table, which makes the discounts come out as short decimals.
    Db::exec(db(), QStringLiteral("update S_SaleSlave set SaleSlavePrice = 50, SaleSlaveMoney = 50 where SaleNo = ?"),
        {saleNo});
    const QString line
        = ShopFixture::value("select SaleSlaveID from S_SaleSlave where SaleNo = ?", {saleNo}).toString();
    QScopedPointer<TFModiSaleDetail> editor(new TFModiSaleDetail);
    editor->setFreeOnClose(false);
    QVERIFY(editor->EditState(line));
    // The goods of a stored line cannot be changed, so the number box is locked.
    QVERIFY(!child<QLineEdit>(editor.data(), "edtGoodsNo")->isEnabled());
    auto* target = child<QLineEdit>(editor.data(), qPrintable(box));
    if (!warning.isEmpty())
        m_shop->messages().expect(MsgIcon::Warning, warning);
    target->setText(typed);
    // setText clears the modified mark, and the mark tells a typed value from one filled in by the
    // program. It is set again, and the signal for leaving the box is sent by hand.
    target->setModified(true);
    emit target->editingFinished();
    QCOMPARE(child<QLineEdit>(editor.data(), "edtDiscount")->text(), discount);
    QCOMPARE(child<NumberEdit>(editor.data(), "edtMoney")->number(), money);
}

void AfterSaleWindowsTest::lineEditorChecksATypedValueHoweverItIsLeft_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("warning");
    const QString amount = QStringLiteral("根据您输入的金额计算的折扣已超出范围。\r\n\r\n折扣必须是0和1之间的小数。");
    const QString discount = QStringLiteral("折扣必须是0和1之间的小数！");
    // The stored line: 1 × 10, no discount.
    for (const char* leave : {"enter", "tab", "mouse", "save"})
        QTest::addRow("amount 60, %s", leave) << "edtMoney"
                                              << "60" << leave << amount;
    for (const char* leave : {"enter", "save"})
        QTest::addRow("discount 1.5, %s", leave) << "edtDiscount"
                                                 << "1.5" << leave << discount;
}

// However the box is left, the wrong value brings up one warning, is taken back and does not reach
// the file. A second warning would have no entry in the script and fail the test.
void AfterSaleWindowsTest::lineEditorChecksATypedValueHoweverItIsLeft()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, leave);
    QFETCH(QString, warning);
    const QString saleNo = save(addCustomer(QStringLiteral("寅")), {{m_goods, 1}}, true, kNow);
    QScopedPointer<TFModiSaleDetail> editor(new TFModiSaleDetail);
    editor->setFreeOnClose(false);
    QVERIFY(editor->EditState(
        ShopFixture::value("select SaleSlaveID from S_SaleSlave where SaleNo = ?", {saleNo}).toString()));
    editor->show();
    editor->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor.data()));
    auto* target = child<QLineEdit>(editor.data(), qPrintable(box));
    auto* remark = child<QLineEdit>(editor.data(), "edtRemark");
    target->setFocus();
    // Selects the old value so that the typing replaces it: 60 and not 10.0060 or the like.
    target->selectAll();
    QTest::keyClicks(target, typed);
    // Warned once, and the line stands as it was: 1 × 10 for 10.00.
    m_shop->messages().expect(MsgIcon::Warning, warning);
    if (leave == QLatin1String("enter"))
        QTest::keyClick(target, Qt::Key_Return);
    else if (leave == QLatin1String("tab"))
        QTest::keyClick(target, Qt::Key_Tab);
    else if (leave == QLatin1String("mouse"))
        QTest::mouseClick(remark, Qt::LeftButton);
    else
        QTest::keyClick(target, Qt::Key_S, Qt::AltModifier);
    // Some of the ways out are handled later through the event loop, so the warning is waited for.
    QTRY_VERIFY(m_shop->messages().verify());
    QCOMPARE(child<NumberEdit>(editor.data(), "edtMoney")->number(), 10.0);
    // Matters most for "save": the shortcut must stop at the warning and not store the line in the
    // same go.
    QCOMPARE(number("select SaleSlaveMoney from S_SaleSlave where SaleNo = ?", {saleNo}), 10.0);
    QVERIFY(child<QPushButton>(editor.data(), "BB_Save")->isEnabled());
    // Saved as it stands now.
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    // Saving again goes through, which shows that the rejected value has not left the editor
    // blocked.
    QVERIFY(editor->saveClick());
    QCOMPARE(number("select SaleSlaveMoney from S_SaleSlave where SaleNo = ?", {saleNo}), 10.0);
    QCOMPARE(number("select SaleMoney from S_SaleMaster where SaleNo = ?", {saleNo}), 10.0);
    QCOMPARE(LedgerCheck::sales(db()), QStringList());
}

// Uses three editors one after the other: a stored free line, a new line looked up by number, and
// a new line with nothing chosen.
void AfterSaleWindowsTest::lineEditorLooksUpOnEnterOnly()
{
    const QString saleNo = save(addCustomer(QStringLiteral("癸")), {{m_goods, 1}}, true, kNow);
    // A free line keeps its 0 when opened.
    Db::exec(db(), QStringLiteral("update S_SaleSlave set SaleSlaveDisCount = 0, SaleSlaveMoney = 0 where SaleNo = ?"),
        {saleNo});
    const QString line
        = ShopFixture::value("select SaleSlaveID from S_SaleSlave where SaleNo = ?", {saleNo}).toString();
    QScopedPointer<TFModiSaleDetail> edit(new TFModiSaleDetail);
    edit->setFreeOnClose(false);
    QVERIFY(edit->EditState(line));
    // A discount of 0 must show as "0". Shown as blank, it would be taken for no discount, and the
    // next save would charge the full price.
    QCOMPARE(child<QLineEdit>(edit.data(), "edtDiscount")->text(), QStringLiteral("0"));

    QScopedPointer<TFModiSaleDetail> add(new TFModiSaleDetail);
    add->setFreeOnClose(false);
    // Flag 1 asks for the wholesale price, checked below as 8.
    add->SetWholeRetailFlag(1);
    add->AppendSalve(saleNo);
    auto* no = child<QLineEdit>(add.data(), "edtGoodsNo");
    // Typing warns of nothing; Enter looks the whole number up.
    QTest::keyClicks(no, QStringLiteral("A0"));
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("该货号不存在！"));
    QTest::keyClick(no, Qt::Key_Return);
    // Checked here already, so that a warning that came too early, while typing, is not mixed up
    // with the lookups that follow.
    VERIFY_MESSAGES(m_shop->messages());
    // The box has kept "A0" after the warning, so this one key makes it A01.
    QTest::keyClick(no, Qt::Key_1);
    QTest::keyClick(no, Qt::Key_Return);
    QCOMPARE(child<QLineEdit>(add.data(), "edtGoodsName")->text(), QStringLiteral("苹果"));
    QCOMPARE(child<NumberEdit>(add.data(), "edtPrice")->number(), 8.0); // wholesale
    QCOMPARE(child<QLabel>(add.data(), "lblPriceType")->text(), QStringLiteral("【批发】"));
    // Nothing chosen: the save asks for goods.
    QScopedPointer<TFModiSaleDetail> empty(new TFModiSaleDetail);
    empty->setFreeOnClose(false);
    empty->AppendSalve(saleNo);
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("请选择销售商品！"));
    // The save returns false and leaves the editor open with nothing written.
    QVERIFY(!empty->saveClick());
}

// Tries the refusals of the deduction window and the receipt editor and checks that a refused step
// leaves balance, log and sale as they were.
void AfterSaleWindowsTest::deductionAndReceiptRefusals()
{
    const int customId = addCustomer(QStringLiteral("子"), {{"RemainMoney", 10.0}});
    const QString saleNo = save(customId, {{m_goods, 2}}, false, kNow);
    QScopedPointer<TFSaleDec> dec(new TFSaleDec);
    dec->setFreeOnClose(false);
    // The caller's copy says 25: the stored 10 decides.
    dec->setDecValue(20, 25, customId, saleNo);
    m_shop->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要扣款吗？"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("余额不够！"));
    dec->decClick();
    // 30 is more than even the stated 25, so this is refused without asking first.
    child<NumberEdit>(dec.data(), "edtDecMoney")->setValue(30.0);
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("余额不够！"));
    dec->decClick();
    child<NumberEdit>(dec.data(), "edtDecMoney")->setValue(0.0);
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("扣款金额为0？？？"));
    dec->decClick();
    QCOMPARE(number("select RemainMoney from S_CustomInfo where CustomId = ?", {customId}), 10.0);
    // The three refusals must leave no entry in the card log either.
    QCOMPARE(ShopFixture::count("select count(*) from S_MONEYLOG2"), 0);

    // Receipts: 0 refused, a deletion asks and recomputes.
    QScopedPointer<TFRecieveList> receipts(new TFRecieveList);
    receipts->setFreeOnClose(false);
    receipts->EditState(saleNo, 20);
    QScopedPointer<TFEditRecieveList> editor(new TFEditRecieveList);
    editor->setFreeOnClose(false);
    editor->AppendRecieve(saleNo);
    // A new receipt starts with the amount 0, so saving it untouched is the case to be refused.
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("收款金额不能为0。"));
    QVERIFY(!editor->saveClick());
    child<NumberEdit>(editor.data(), "edtMoney")->setValue(5.0);
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor->saveClick());
    // The editor was opened apart from this list, so the list has to be read again to show 20 - 5
    // = 15 open.
    receipts->EditState(saleNo, 20);
    QCOMPARE(child<QLabel>(receipts.data(), "lblNotRecieve")->text(), QStringLiteral("未收金额：15.00"));
    receipts->grid()->setCurrentRow(0);
    m_shop->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    receipts->deleteClick();
    QCOMPARE(receipts->model()->rowCount(), 0);
    QCOMPARE(child<QLabel>(receipts.data(), "lblNotRecieve")->text(), QStringLiteral("未收金额：20.00"));
    // The deletion also has to lower the amount received on the sale itself, not just remove the
    // row.
    QCOMPARE(number("select RECIEVEMONEY from S_SaleMaster where SaleNo = ?", {saleNo}), 0.0);
}

// Changes a column's width, agrees to keep the layout and expects a second list to open with it.
// The first list is left to free itself on closing, as it does in the program.
void AfterSaleWindowsTest::listLayoutIsKeptWhenAsked()
{
    save(addCustomer(QStringLiteral("丑")), {{m_goods, 1}}, true, kNow);
    auto* list = new TFManGoodsSale;
    list->queryClick();
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QHeaderView* header = list->grid()->view()->horizontalHeader();
    const int column = list->model()->columnOfField(QStringLiteral("CustomShow"));
    // An unusual width that no default or automatic sizing is likely to produce by chance.
    header->resizeSection(column, 333);
    m_shop->messages().expect(MsgIcon::Question, QStringLiteral("列表布局已经改变，保存当前布局吗？"), mrYes);
    list->close();
    QVERIFY(QFile::exists(m_shop->folder().file(QStringLiteral("GLManGoodsSale1.ini"))));
    QScopedPointer<TFManGoodsSale> again(new TFManGoodsSale);
    again->setFreeOnClose(false);
    again->queryClick();
    QCOMPARE(again->grid()->view()->horizontalHeader()->sectionSize(column), 333);
}

void AfterSaleWindowsTest::listFitsALaptopScreen_data()
{
    QTest::addColumn<bool>("ofOneCustomer");
    QTest::newRow("商品销售管理") << false;
    QTest::newRow("商品销售记录 from the card") << true;
}

// Checks by geometry that nothing of the window lies off the screen and that no label is cut, with
// long sums and a long name to make the labels as wide as they get in use.
void AfterSaleWindowsTest::listFitsALaptopScreen()
{
    QFETCH(bool, ofOneCustomer);
    // A busy shop's sums, a customer with a long company name.
    const QString company = QStringLiteral("杭州市西湖区文三路电子商务有限公司");
    const int customId = addCustomer(QStringLiteral("欧阳建国"), {{"CustomCompany", company}});
    // Gives 16915707.96 × 10 = 169157079.60 received, the text looked for below; the other sale
    // fills the open amount in the same way.
    save(customId, {{m_goods, 16915707.96}}, true, kNow);
    save(customId, {{m_goods, 2315707.96}}, false, kNow.addDays(-1));
    auto* list = new TFManGoodsSale;
    list->setFreeOnClose(false);
    const QScopedPointer<TFManGoodsSale> owned(list);
    if (ofOneCustomer)
        list->setCustomId(QString::number(customId), company + QStringLiteral("欧阳建国"));
    else
        list->queryClick();
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QVERIFY(child<QLabel>(list, "lblRecieve")->text().endsWith(QStringLiteral("169157079.60")));
    // The window on the test's 1366 x 768 screen, and every control of it there: none beyond the screen's edge.
    const QRect screen = list->screen()->availableGeometry();
    QVERIFY2(screen.contains(list->frameGeometry()),
        qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                       .arg(list->frameGeometry().width())
                       .arg(list->frameGeometry().height())
                       .arg(list->frameGeometry().x())
                       .arg(list->frameGeometry().y())));
    QStringList outside;
    // Looks at the window's direct children. Hidden ones take no room, and the preview floats over
    // the list, so both are left out.
    for (QWidget* w : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible() || w == list->preview())
            continue;
        // The position is turned into screen coordinates, so that it can be compared with the
        // screen's rectangle.
        const QRect at(w->mapToGlobal(QPoint(0, 0)), w->size());
        const auto* text = qobject_cast<QLabel*>(w);
        // A label shows its whole text.
        if (!screen.contains(at) || (text && w->width() < w->sizeHint().width()))
            outside << w->objectName() + QLatin1Char(' ') + (text ? text->text() : QString());
    }
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral(" | "))));
    // The loop above skips hidden controls, so a control that had been hidden to make room would
    // pass there. These four must be visible.
    for (const char* name : {"BB_Query", "BB_Close", "edtCustomName", "cbbHowSend"})
        QVERIFY2(child<QWidget>(list, name)->isVisible(), name);
}

namespace {

// The columns of the sales list in the order the list shows them.
QStringList shownTitles(TFManGoodsSale* list)
{
    // Goes by position on screen and turns each into the model's column. The two differ once
    // columns have been moved, so reading the model's order would miss a wrong layout.
    QStringList titles;
    QHeaderView* header = list->grid()->view()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column))
            titles << list->grid()->columnTitle(column);
    }
    return titles;
}

// The order expected without a saved layout and also with one of an earlier version, whose own
// order is not taken over.
const QStringList kListOrder {QStringLiteral("销售单号"), QStringLiteral("销售日期"), QStringLiteral("客户编号"),
    QStringLiteral("客户名称"), QStringLiteral("手机号码"), QStringLiteral("联系电话"), QStringLiteral("销售金额"),
    QStringLiteral("已收款金额"), QStringLiteral("未收款金额"), QStringLiteral("开票日期"), QStringLiteral("费用"),
    QStringLiteral("利润"), QStringLiteral("归属业务员"), QStringLiteral("批发零售"), QStringLiteral("送货方式"),
    QStringLiteral("付款方式"), QStringLiteral("备注"), QStringLiteral("完成收款日期"), QStringLiteral("成本价非空"),
    QStringLiteral("合同编号"), QStringLiteral("录入员")};

} // namespace

void AfterSaleWindowsTest::listColumnsStandInTheListsOrder_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("no layout saved") << "none";
    QTest::newRow("a layout of an earlier version") << "earlier";
    QTest::newRow("a layout the user saved with 客户名称 first") << "saved";
}

// Opens the list after preparing one of three layout files and compares the titles from left to
// right. It also makes sure that the customer's name and its preview can be reached without
// scrolling.
void AfterSaleWindowsTest::listColumnsStandInTheListsOrder()
{
    QFETCH(QString, layout);
    save(addCustomer(QStringLiteral("寅"), {{"CustomCompany", QStringLiteral("东山")}}), {{m_goods, 1}}, false, kNow);
    const QString file = m_shop->folder().file(QStringLiteral("GLManGoodsSale1.ini"));
    QStringList expected = kListOrder;
    if (layout == QLatin1String("earlier")) {
        // As the list saved it when its columns followed the query: the sale's columns first, the customer's name
        // twentieth; widths the user chose.
        const QStringList columns {QStringLiteral("SaleMasterID"), QStringLiteral("SaleNo"), QStringLiteral("SaleDate"),
            QStringLiteral("SaleMoney"), QStringLiteral("CustomID"), QStringLiteral("HowPay"),
            QStringLiteral("HowSend"), QStringLiteral("SendDate"), QStringLiteral("SaleRemark"),
            QStringLiteral("StrDef1"), QStringLiteral("StrDef2"), QStringLiteral("StrDef3"), QStringLiteral("StrDef4"),
            QStringLiteral("StrDef5"), QStringLiteral("invoiceDate"), QStringLiteral("DecMoney"),
            QStringLiteral("DecCounter"), QStringLiteral("IsDecOK"), QStringLiteral("IncPoint"),
            QStringLiteral("mrefDef1"), QStringLiteral("mrefDef2"), QStringLiteral("mrefDef3"),
            QStringLiteral("mintDef1"), QStringLiteral("mintDef2"), QStringLiteral("mintDef3"),
            QStringLiteral("RECIEVEMONEY"), QStringLiteral("NOTRECIEVEMONEY"), QStringLiteral("RECIEVEFLAG"),
            QStringLiteral("CONTRACTNO"), QStringLiteral("SELFDEF1"), QStringLiteral("CustomNo"),
            QStringLiteral("NowPoint"), QStringLiteral("MobileNo"), QStringLiteral("ContactTel"),
            QStringLiteral("TotalPoint"), QStringLiteral("CustomShow"), QStringLiteral("grossProfit")};
        // Widths and columns are matched by position. The 222 belongs to the customer's name and
        // must still be there at the end, although the order of this file is given up.
        QStringList widths;
        for (const QString& c : columns)
            widths << (c == QLatin1String("CustomShow") ? QStringLiteral("222") : QStringLiteral("90"));
        IniFile ini(file);
        QVERIFY(ini.writeString(QStringLiteral("Sec_sale"), QStringLiteral("Columns"), columns.join(',')));
        QVERIFY(ini.writeString(QStringLiteral("Sec_sale"), QStringLiteral("Widths"), widths.join(',')));
        QVERIFY(ini.writeString(QStringLiteral("Sec_sale"), QStringLiteral("Hidden"),
            QStringLiteral("SaleMasterID,CustomID,StrDef1,StrDef3,StrDef5,DecMoney,DecCounter,IsDecOK,IncPoint,"
                           "mrefDef1,mrefDef3,mintDef3,RECIEVEFLAG,SELFDEF1,NowPoint,TotalPoint")));
    } else if (layout == QLatin1String("saved")) {
        auto* first = new TFManGoodsSale;
        first->queryClick();
        first->show();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QHeaderView* header = first->grid()->view()->horizontalHeader();
        // moveSection takes positions on screen, so the model's column is turned into its present
        // position before it is moved to the front.
        header->moveSection(header->visualIndex(first->model()->columnOfField(QStringLiteral("CustomShow"))), 0);
        m_shop->messages().expect(MsgIcon::Question, QStringLiteral("列表布局已经改变，保存当前布局吗？"), mrYes);
        first->close();
        // A window that frees itself is destroyed through a deferred delete. It is carried out
        // now, so that the first list is gone before the next one opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The one change against the standard order, as the user's own layout has to be kept.
        expected.move(expected.indexOf(QStringLiteral("客户名称")), 0);
    }
    auto* list = new TFManGoodsSale;
    list->setFreeOnClose(false);
    const QScopedPointer<TFManGoodsSale> owned(list);
    list->queryClick();
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QCOMPARE(shownTitles(list), expected);
    QTableView* view = list->grid()->view();
    const int name = list->model()->columnOfField(QStringLiteral("CustomShow"));
    if (layout == QLatin1String("earlier"))
        QCOMPARE(view->columnWidth(name), 222);
    // The customer's name, where the hover shows a sale's lines, is in sight without scrolling sideways.
    const QRect cell = view->visualRect(list->model()->index(0, name));
    QVERIFY2(view->viewport()->rect().contains(cell),
        qPrintable(QStringLiteral("at %1, the list %2 wide").arg(cell.x()).arg(view->viewport()->width())));
    // Built by hand like the move in the hover test, over the middle of the name's cell in the
    // first row.
    QMouseEvent move(
        QEvent::MouseMove, cell.center(), view->viewport()->mapToGlobal(cell.center()), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(view->viewport(), &move);
    QVERIFY(list->preview()->isVisible());
    // The preview's rectangle is moved by the grid's place in the window; the whole of it must lie
    // inside, or part of a sale's lines could not be read.
    QVERIFY(list->rect().contains(list->preview()->geometry().translated(list->grid()->mapTo(list, QPoint(0, 0)))));
}

// A sale whose customer record is missing must not drop out of the list, its sums or the windows
// opened from it. The four sales are 10, 25, 30 and 40, of which 10 and 40 are paid.
void AfterSaleWindowsTest::salesOfAGoneCustomerStayInTheList()
{
    // Two customers; the record of one is gone (an older file, an import), his sales stay in the book.
    const int kept = addCustomer(QStringLiteral("卯"));
    const int gone = addCustomer(QStringLiteral("辰"));
    save(kept, {{m_goods, 1}}, true, kNow);
    save(kept, {{m_goods, 2.5}}, false, kNow.addDays(-1));
    const QString orphan = save(gone, {{m_goods, 3}}, false, kNow.addDays(-2));
    save(gone, {{m_goods, 4}}, true, kNow.addDays(-3));
    // Removes just the customer's row, so the two sales keep a number that leads nowhere.
    QVERIFY(Db::exec(db(), QStringLiteral("delete from S_CustomInfo where CustomId = ?"), {gone}));
    // What the book holds, counted apart from the program.
    QByteArray out;
    // Opens the file read-only and prints seven values: number of sales, sums of amount, received,
    // open and profit, then the number of lines and their sum. Sums are cut to nine decimals
    // before rounding half up to cents, so that tiny errors of binary fractions do not tip a cent.
    QVERIFY(ShopFixture::python(QStringLiteral(R"PY(
import sqlite3, sys
from decimal import Decimal, ROUND_HALF_UP
con = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)
def money(x):
    return str(Decimal(repr(round(x, 9))).quantize(Decimal('0.01'), rounding=ROUND_HALF_UP))
sales = list(con.execute('select SaleMoney, RECIEVEMONEY, NOTRECIEVEMONEY, coalesce(mrefDef1, 0) - coalesce(mrefDef2, 0) from S_SaleMaster'))
lines = list(con.execute('select SaleSlaveMoney from S_SaleSlave'))
print(len(sales), *[money(sum(r[i] for r in sales)) for i in range(4)], len(lines), money(sum(r[0] for r in lines)))
)PY"),
        {m_shop->folder().file(QStringLiteral("DudizURE.mdb"))}, &out));
    const QStringList book = QString::fromUtf8(out).trimmed().split(QLatin1Char(' '));
    QCOMPARE(book.size(), 7);
    QCOMPARE(book[0], QStringLiteral("4"));

    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    list->queryClick();
    QCOMPARE(QString::number(list->model()->rowCount()), book[0]);
    QCOMPARE(child<QLabel>(list.data(), "lblCount")->text(), QStringLiteral("记录数：") + book[0]);
    const int row = list->model()->findRow(QStringLiteral("SaleNo"), orphan);
    QVERIFY(row >= 0);
    // A gone customer is shown as "(无)", so the row can be seen and told from one with a blank
    // name.
    QCOMPARE(list->model()->value(row, QStringLiteral("CustomShow")).toString(), QStringLiteral("(无)"));
    const QStringList fields {QStringLiteral("SaleMoney"), QStringLiteral("RECIEVEMONEY"),
        QStringLiteral("NOTRECIEVEMONEY"), QStringLiteral("grossProfit")};
    // The fields stand in the order of the script's four sums, so field i is compared with book[1
    // + i], the number of sales being book[0].
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(list->grid()->footerText(0, list->model()->columnOfField(fields[i])), book[1 + i]);
    QCOMPARE(child<QLabel>(list.data(), "lblRecieve")->text(), QStringLiteral("已收款金额：") + book[2]);

    // Its lines and their sums per goods item take the same sales.
    QString linesListed;
    ModalDriver::whenModal<TFSearchGoodsSale>([&linesListed](TFSearchGoodsSale* lines) {
        // The rows are counted after the window has opened, so the number is read once that is
        // done. If the wait fails, the text stays empty and the comparison below fails.
        if (waitCounted(lines))
            linesListed = QString::number(lines->model()->rowCount());
        lines->close();
    });
    list->saleLinesClick();
    QCOMPARE(linesListed, book[5]);
    QString summed;
    // Both windows open from the list with its present filter, which is empty here, so they have
    // to cover the sales of the gone customer as well.
    ModalDriver::whenModal<TFShowSaleGroup>([&summed](TFShowSaleGroup* group) {
        if (waitCounted(group))
            summed = group->grid()->footerText(0, group->grid()->columnOf(QStringLiteral("SUMMONEY")));
        group->close();
    });
    list->saleGroupClick();
    QCOMPARE(summed, book[6]);

    // Looking for a customer by name finds none of the gone one's.
    child<QLineEdit>(list.data(), "edtCustomName")->setText(QStringLiteral("卯"));
    list->queryClick();
    // The two sales of the customer who is still there. Those without a record have no name to
    // match.
    QCOMPARE(list->model()->rowCount(), 2);
}

// A time is easily lost at the end of a narrow column, so both the receipts and the printed list
// are checked for the seconds.
void AfterSaleWindowsTest::receiptsAndThePrintedListShowWholeTimes()
{
    const QDateTime late(QDate(2026, 5, 13), QTime(23, 58, 59));
    const QString saleNo = save(addCustomer(QStringLiteral("巳")), {{m_goods, 2}}, false, late);
    // Written directly, to get a time with seconds that are not zero, whatever the receipt editor
    // would offer.
    QVERIFY(
        Db::exec(db(), QStringLiteral("insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) values (?, ?, 5)"),
            {saleNo, QStringLiteral("2026-05-14 23:57:58")}));
    // The receipts at the size they open with.
    QScopedPointer<TFRecieveList> receipts(new TFRecieveList);
    receipts->setFreeOnClose(false);
    receipts->EditState(saleNo, 20);
    receipts->show();
    QVERIFY(QTest::qWaitForWindowExposed(receipts.data()));
    // Findings are gathered and reported together at the end, so a cut column in the first window
    // does not hide a fault in the printout.
    QStringList problems;
    const QStringList cut = GridText::cutShort(receipts->grid(), QStringLiteral("RECIEVEDATE"));
    if (!cut.isEmpty())
        problems << QStringLiteral("收款明细: ") + cut.join(QStringLiteral(" | "));
    // The list printed as it opens.
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    // The list is opened at its default widths, since a layout saved by a user could hide a column
    // that is too narrow.
    QScopedPointer<TFManGoodsSale> list(new TFManGoodsSale);
    list->setFreeOnClose(false);
    list->queryClick();
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list.data()));
    list->printListClick();
    // Printing goes to a preview file that the scripted dialogs record. value(0) gives an empty
    // name instead of a crash when nothing was printed.
    const QString text = PdfTools::text(dialogs.previewFiles.value(0));
    if (!text.contains(QStringLiteral("2026-05-13 23:58:59")))
        problems << QStringLiteral("销售单列表 printed: ") + text;
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// The class with Q_OBJECT is defined in a source file and not in a header, so the code moc
// generates for it has to be included after it.
ORVANE_TEST_CLASS(AfterSaleWindowsTest)
#include "tst_aftersalewindows.moc"
