/*
 * Drives the shop's goods windows (library, editor, pickers, batch entry and split setup) through
 * their own widgets and checks the result in the lists, the tree captions and the database. Before
 * a test, init builds a fixture with three goods types and three goods and fixes the clock;
 * afterwards cleanup checks the scripted messages and takes everything down. An expected message
 * must be queued before the action that shows it, and a ModalDriver handler must be registered
 * before the call that opens the dialog, because that call blocks until the dialog closes. Scanner
 * tests depend on typeBurst moving the fixed clock between keys, so that key gaps are simulated
 * rather than waited for.
 */
#include "core/logic/UnitDM.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/BatchGoodsLib.h"
#include "shop/EditGoodsLib.h"
#include "shop/GoodsPickTarget.h"
#include "shop/GoodsSplitSetup.h"
#include "shop/ManGoodsLib.h"
#include "shop/ModiSplitSetup.h"
#include "shop/NewEditGoodsType.h"
#include "shop/SearchGoodsSale.h"
#include "shop/SelectGoodsType.h"
#include "shop/logic/GoodsBatchModel.h"
#include "shop/logic/GoodsSplit.h"
#include "shop/logic/RetailConfig.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/GridText.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

// Reads the names in row order, so comparing the result checks the sort order as well as the
// contents. An empty list gives an empty QStringList.
QStringList listed(TFManGoodsLib* library)
{
    QStringList names;
    for (int row = 0; row < library->model()->rowCount(); ++row)
        names << library->model()->value(row, QStringLiteral("GoodsName")).toString();
    return names;
}

// A missing node gives an empty string, so a comparison fails with readable text where
// dereferencing the null item would crash.
QString caption(DbTreeView* tree, int id)
{
    return tree->itemOf(id) ? tree->itemOf(id)->text(0) : QString();
}

// Sends a real mouse click, so the tree's own click handling runs. If the node is missing, QVERIFY
// records the failure and leaves this helper alone; the calling test goes on.
void clickNode(DbTreeView* tree, int id)
{
    QTreeWidgetItem* item = tree->itemOf(id);
    QVERIFY(item);
    // visualItemRect is in viewport coordinates, so the item has to be scrolled into view before
    // its centre can be clicked.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// Selects exactly the given rows, replacing an earlier selection. The list must not be empty,
// because its first entry becomes the current row.
void selectRows(TFManGoodsLib* library, const QList<int>& rows)
{
    QItemSelectionModel* selection = library->grid()->view()->selectionModel();
    selection->clearSelection();
    // The current row is one of the requested rows, so a selection that comes with making it
    // current stays within the wanted set.
    library->grid()->setCurrentRow(rows.first());
    // Select without Clear adds to the selection, so the rows pile up over the loop; Rows extends
    // each index to its whole row.
    for (int row : rows)
        selection->select(library->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

/** An opener that takes picked goods, as the sale and purchase windows do. */
class TestPicker : public QWidget, public GoodsPickTarget
{
public:
    // Appends, so a test can check both which goods arrived and how many picks took place.
    void SetGoodsLibId(const QString& goodsLibId) override { picked << goodsLibId; }
    bool acceptsMultiPick() const override { return multi; }
    // Replaces the earlier ids, unlike the single pick, so many holds the latest hand-over.
    void addMultiPick(const QList<int>& ids) override { many = ids; }

    QStringList picked;
    QList<int> many;
    // Tests set this to false to play an owner that takes a single goods item at a time.
    bool multi = true;
};

} // namespace

// Qt runs the private slots as tests, with init before and cleanup after each one, and again for
// each row of a data-driven test. Because the class with Q_OBJECT is defined in a .cpp file, the
// generated moc file has to be included at the end.
class GoodsWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void libraryOpensWithCountsAndAsksOnceAboutMissingCosts();
    void searchesFiltersAndTheSortLimit();
    void rowColoursUseTheExactComparison();
    void treeClicksListTypesAndAddNeedsOne();
    void addingThroughTheEditorRefreshesListAndCounts();
    void editorChecksInOrderWithFocus();
    void editorNewItemDefaultsPinyinDecimalsAndPickLists();
    void editorAsksAboutARepeatedGoodsNumber();
    void editorEditingWarnsAndGivesTheCostToEarlierSales();
    void editorClosingAsksAboutUnsavedChanges();
    void editorRightsMaskPricesAndStock();
    void saleLinesAreRefusedWithTheSalesStatistics();
    void editorPictures();
    void pickerHandsTheGoodsToItsOwner();
    void multiPickHandsTheSelectedRows();
    void goodsListShowsItsTextsWhole_data();
    void goodsListShowsItsTextsWhole();
    void scannerBurstPicksByBarCode();
    void scannerBurstRestoresTheBoxThatTookIt();
    void slowTypingAndShortBurstsAreSearches();
    void scannerWithoutAPickerOpensTheEditor();
    void deleteRefusesGoodsWithLinesAndKeepsCountsRight();
    void exportIsReadBackByOpenpyxl();
    void fillPinyinAndOnlyGreen();
    void typeCommandsKeepTheTreeSound();
    void moveGoodsToAnotherType();
    void batchWindowSavesCheckedRowsOnly();
    void splitWindowsPairAndSplit();
    void splittingMoreThanTheStockTakesItBelowZero();
    void splitListShowsItsColumnsInOrderAndWhole();

private:
    // The caller owns the returned window and has to delete it, which the tests do through a
    // QScopedPointer.
    TFManGoodsLib* openLibrary(QWidget* owner = nullptr);
    void typeBurst(QWidget* w, const QString& text, int gapMs);

    // Rebuilt for each test, so changes to the database, the settings folder or the message script
    // don't reach the next one.
    std::unique_ptr<ShopFixture> m_fx;
    // The time the fixed clock shows. After changing it, Clock::setFixed must be called for the
    // change to count; typeBurst does both.
    QDateTime m_now;
    // Ids of the types made in init. m_snacks lies under m_food, the other two are top-level
    // types.
    int m_food = 0, m_snacks = 0, m_office = 0;
    // Ids of the goods made in init: the cookie is in m_snacks, the bread in m_food itself and the
    // pen in m_office.
    int m_cookie = 0, m_bread = 0, m_pen = 0;
};

// The three goods are chosen to differ in what the windows react to: the cookie is ordinary, the
// bread stands at its stock warning level and the pen has no cost. Many expected counts, sums and
// row numbers below follow from these values, so a change here affects tests all over the class.
void GoodsWindowsTest::init()
{
    m_now = QDateTime(QDate(2024, 6, 1), QTime(10, 0));
    // The clock is fixed before the fixture is built, so anything that reads Clock during the
    // setup sees the same time.
    Clock::setFixed(m_now);
    m_fx = std::make_unique<ShopFixture>();
    // The missing-cost question is off unless a test asks for it.
    RetailConfig::setProfitChk(m_fx->folder().path(), true);
    // A parent is made before its child, since the child needs the parent's id; 0 stands for the
    // top level.
    m_food = ShopFixture::addType(QStringLiteral("食品"), 0, QStringLiteral("01"));
    m_snacks = ShopFixture::addType(QStringLiteral("零食"), m_food, QStringLiteral("0101"));
    m_office = ShopFixture::addType(QStringLiteral("办公"), 0, QStringLiteral("02"));
    // Has a cost, a purchase price and a 13-digit bar code but no warning level, so neither the
    // low-stock nor the missing-cost rule applies to it.
    m_cookie = ShopFixture::addGoods(QStringLiteral("饼干"), m_snacks,
        {{"GoodsNo", "S002"}, {"GoodsBar", "6901234567892"}, {"BuyNowPrice", 2.0}, {"GoodsStock", 10.0},
            {"LastPrice", 2.5}});
    // Stock 1 at warning level 1: the equal case, which counts as low stock.
    m_bread = ShopFixture::addGoods(QStringLiteral("面包"), m_food,
        {{"GoodsNo", "S001"}, {"BuyNowPrice", 3.0}, {"GoodsStock", 1.0}, {"riskyStock", 1.0}, {"LastPrice", 3.0}});
    // No BuyNowPrice, so it is the one goods item with a missing cost. Its short bar code 6909
    // still has more than the two characters a scan needs.
    m_pen = ShopFixture::addGoods(QStringLiteral("钢笔"), m_office,
        {{"GoodsNo", "P001"}, {"GoodsBar", "6909"}, {"GoodsStock", 5.0}, {"riskyStock", 0.0}});
}

// Collects the results first, then takes the fixture down, and checks last. A failing QVERIFY
// returns at once, so checking earlier would skip the teardown and leave the fixture and the fixed
// clock to the next test.
void GoodsWindowsTest::cleanup()
{
    const bool timedOut = ModalDriver::timedOut();
    // Windows that free themselves on closing do it by a deferred delete. Running those now
    // destroys them while the fixture's database and messages still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_fx->messages().verify();
    // The text is copied here because the messages object goes away with the fixture on the next
    // line.
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!timedOut);
}

// Opens a library with its list filled and its window on screen. With an owner it works as a
// picker for that owner; without one it is the plain goods library.
TFManGoodsLib* GoodsWindowsTest::openLibrary(QWidget* owner)
{
    auto* library = new TFManGoodsLib(owner);
    // The test owns the window: a pick closes it without freeing it.
    library->setFreeOnClose(false);
    // The search with empty boxes fills the list with all goods; the tests expect these rows as
    // soon as the window is returned.
    library->findClick();
    library->show();
    // QVERIFY returns without a value and can't be used in a function that returns a pointer, so a
    // window that isn't exposed leads to a warning here.
    if (!QTest::qWaitForWindowExposed(library))
        qWarning("library not exposed");
    return library;
}

// Types the text key by key, moving the fixed clock by gapMs before each key, the first one
// included. For example, thirteen digits and '\r' at 20 ms move the clock 280 ms. m_now carries on
// from one call to the next. The text must be Latin-1, since toLatin1 turns other characters into
// 0.
void GoodsWindowsTest::typeBurst(QWidget* w, const QString& text, int gapMs)
{
    for (const QChar c : text) {
        m_now = m_now.addMSecs(gapMs);
        Clock::setFixed(m_now);
        // '\r' stands for the Enter key that ends a scan, so one string can describe a whole
        // scanner burst.
        if (c == QLatin1Char('\r'))
            QTest::keyClick(w, Qt::Key_Return);
        else
            QTest::keyClick(w, c.toLatin1());
    }
}

void GoodsWindowsTest::libraryOpensWithCountsAndAsksOnceAboutMissingCosts()
{
    // Turns the question back on after init has switched it off. It must happen before the library
    // opens, which is when the question is asked.
    RetailConfig::setProfitChk(m_fx->folder().path(), false);
    // The one goods item without a cost is the pen. Yes means that the question is not to be asked
    // again.
    m_fx->messages().expect(MsgIcon::Question,
        QStringLiteral("有1种商品没有填写成本价，将影响利润统计数据的准确。\r\n\r\n是否取消该提示？"), mrYes);
    QScopedPointer<TFManGoodsLib> library(openLibrary());
    // The answer has to reach both the open window and the stored setting; the second library
    // below depends on the stored one.
    QVERIFY(library->profitChk());
    QVERIFY(RetailConfig::profitChk(m_fx->folder().path()));
    DbTreeView* tree = library->tree();
    // A type's count includes the goods of its subtypes: 食品 has the bread itself and the cookie
    // through 零食, which makes 2. Node 0 is the root with all goods.
    QCOMPARE(caption(tree, 0), QStringLiteral("所有商品类别(3)"));
    QCOMPARE(caption(tree, m_food), QStringLiteral("食品(2)"));
    QCOMPARE(caption(tree, m_snacks), QStringLiteral("零食(1)"));
    QCOMPARE(caption(tree, m_office), QStringLiteral("办公(1)"));
    // All goods are -1 here, although the root node's id in the tree is 0.
    QCOMPARE(library->currentType(), -1);
    // All goods, sorted by number.
    QCOMPARE(listed(library.data()), (QStringList {"钢笔", "面包", "饼干"}));
    QCOMPARE(library->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("记录数：3"));
    // The stock sums under "目前库存" and "库存金额".
    library->ShowStockGroup();
    DataGrid* grid = library->grid();
    QCOMPARE(grid->footerText(0, grid->columnOf(QStringLiteral("SaleAmount"))), QStringLiteral("总计："));
    // 10 cookies, 1 bread and 5 pens give 16.
    QCOMPARE(grid->footerText(0, grid->columnOf(QStringLiteral("GoodsStock"))), QStringLiteral("16.00"));
    // Stock times LastPrice: 10 × 2.5 + 1 × 3 = 28. The pen has no LastPrice and adds nothing.
    // With the costs in BuyNowPrice the sum would be 23, so the check also shows which price is
    // used.
    QCOMPARE(grid->footerText(0, grid->columnOf(QStringLiteral("stockMoney"))), QStringLiteral("28.00"));
    QVERIFY(!library->findChild<QAction*>(QStringLiteral("N_ShowSum"))->isVisible());
    QVERIFY(grid->view()->isColumnHidden(grid->columnOf(QStringLiteral("GoodsLibId"))));
    // Silenced for good: the next library asks nothing.
    QScopedPointer<TFManGoodsLib> second(openLibrary());
}

// Walks through the text boxes, the two exclusive check boxes and the reset button, then crosses
// the row limit above which the list is no longer sorted by goods number.
void GoodsWindowsTest::searchesFiltersAndTheSortLimit()
{
    QScopedPointer<TFManGoodsLib> library(openLibrary());
    auto* name = library->findChild<QLineEdit*>(QStringLiteral("E_name"));
    name->insert(QStringLiteral("饼"));
    library->findChild<QPushButton*>(QStringLiteral("btnSearch"))->click();
    QCOMPARE(listed(library.data()), QStringList {"饼干"});
    // The filters: checking one unchecks the other, each click searches with the boxes as they are.
    name->clear();
    auto* risky = library->findChild<QCheckBox*>(QStringLiteral("chkRisky"));
    auto* stock = library->findChild<QCheckBox*>(QStringLiteral("chkHasStock"));
    risky->click();
    // The bread's stock of 1 is at its level of 1. The pen has 5 against a level of 0, and the
    // cookie has no level.
    QCOMPARE(listed(library.data()), QStringList {"面包"});
    stock->click();
    QVERIFY(!risky->isChecked());
    // All three goods have stock, so this filter lists everything again once the low-stock one is
    // off.
    QCOMPARE(listed(library.data()), (QStringList {"钢笔", "面包", "饼干"}));
    // Unchecks the box, so the number search that follows runs without a filter.
    stock->click();
    // "重新查找(&R)" empties the boxes, keeps the check boxes.
    library->findChild<QLineEdit*>(QStringLiteral("E_No"))->setText(QStringLiteral("P0"));
    library->findChild<QPushButton*>(QStringLiteral("btnSearch"))->click();
    QCOMPARE(listed(library.data()), QStringList {"钢笔"});
    library->findChild<QPushButton*>(QStringLiteral("btnReSearch"))->click();
    QVERIFY(library->findChild<QLineEdit*>(QStringLiteral("E_No"))->text().isEmpty());
    QCOMPARE(listed(library.data()).size(), 3);
    // 2000 rows or more keep the database's order.
    QVERIFY(Db::exec(db(), QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1997) "
                                          "insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock, SaleAmount, "
                                          "GoodsPoint, riskyStock) select ?, printf('Z%04d', 3000 - i), '批量' || i, 0, 0, 0, 1 from n"),
        {m_office}));
    // The 1997 generated rows and the three from init make exactly 2000, the first size that stays
    // unsorted.
    library->reFindClick();
    QCOMPARE(library->model()->rowCount(), 2000);
    // In database order the cookie, which was added first, leads; sorted by number it would be the
    // pen. Row 3 is then the first generated row, with i = 1 and the number 3000 - 1 = 2999. The
    // numbers fall as i rises, so the two orders can't be confused.
    QCOMPARE(library->model()->value(0, QStringLiteral("GoodsName")).toString(), QStringLiteral("饼干"));
    QCOMPARE(library->model()->value(3, QStringLiteral("GoodsNo")).toString(), QStringLiteral("Z2999"));
    // One row less brings the list to 1999, just below the limit, and the sort by number returns.
    // Z2999 went with this row, so the last row, 1998, is Z2998.
    QVERIFY(Db::exec(db(), QStringLiteral("delete from S_GoodsLib where GoodsName = '批量1'")));
    library->reFindClick();
    QCOMPARE(library->model()->value(0, QStringLiteral("GoodsNo")).toString(), QStringLiteral("P001"));
    QCOMPARE(library->model()->value(1998, QStringLiteral("GoodsNo")).toString(), QStringLiteral("Z2998"));
}

// Checks the colours by row: green for a missing cost, red for stock at or below the warning
// level, and no colour of its own otherwise.
void GoodsWindowsTest::rowColoursUseTheExactComparison()
{
    // A stock of 1.4 over a level of 1 would look low if it were rounded to 1 first. The cost is
    // set so that the green rule can't hide the result.
    ShopFixture::addGoods(QStringLiteral("差一点"), m_office, {{"GoodsNo", "P002"}, {"GoodsStock", 1.4}, {"riskyStock", 1.0},
                                                             {"BuyNowPrice", 1.0}});
    QScopedPointer<TFManGoodsLib> library(openLibrary());
    // The numbers P001, P002, S001 and S002 fix the row numbers 0 to 3 used in the checks below.
    QCOMPARE(listed(library.data()), (QStringList {"钢笔", "差一点", "面包", "饼干"}));
    DataGrid* grid = library->grid();
    const QPalette& pal = grid->view()->palette();
    QCOMPARE(grid->cellLook(0, 1, false).foreground, QColor(Qt::darkGreen)); // no cost
    // With the last argument true the green gives way to the palette's window colour, while the
    // red of a low stock below stays the same.
    QCOMPARE(grid->cellLook(0, 1, true).foreground, pal.color(QPalette::Window));
    QVERIFY(!grid->cellLook(1, 1, false).foreground.isValid()); // 1.4 over 1: not low
    QCOMPARE(grid->cellLook(2, 1, false).foreground, QColor(Qt::red)); // 1 at 1
    QCOMPARE(grid->cellLook(2, 1, true).foreground, QColor(Qt::red));
    // The cookie has a cost and no warning level, so neither rule gives it a colour.
    QVERIFY(!grid->cellLook(3, 1, false).foreground.isValid());
}

// Without a chosen type there is nowhere to put new goods, so the add command warns instead of
// opening the editor.
void GoodsWindowsTest::treeClicksListTypesAndAddNeedsOne()
{
    QScopedPointer<TFManGoodsLib> library(openLibrary());
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请先选择商品类别"));
    library->addClick();
    clickNode(library->tree(), m_food);
    QCOMPARE(library->currentType(), m_food);
    // Choosing a parent type also lists the goods of its subtypes: the cookie comes in from 零食.
    QCOMPARE(listed(library.data()), (QStringList {"面包", "饼干"}));
    clickNode(library->tree(), m_snacks);
    QCOMPARE(listed(library.data()), QStringList {"饼干"});
    clickNode(library->tree(), 0);
    // The root node's id 0 is turned back into -1, the value for all goods.
    QCOMPARE(library->currentType(), -1);
    QCOMPARE(listed(library.data()).size(), 3);
}

// Adds goods from the library's button to the saved row: the editor takes over the chosen type,
// and on return the list and the tree counts have to follow without a new search by the user.
void GoodsWindowsTest::addingThroughTheEditorRefreshesListAndCounts()
{
    QScopedPointer<TFManGoodsLib> library(openLibrary());
    // The new goods go into the type chosen here, which the query at the end confirms.
    clickNode(library->tree(), m_office);
    ScriptedMessages& m = m_fx->messages();
    // Messages are expected in the order in which they appear: first the save, then the question
    // about another item. The No ends the editor, so the click below can return.
    m.expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    m.expect(MsgIcon::Question, QStringLiteral("继续录入新记录吗？"), mrNo);
    // Runs inside the editor's modal loop, started by the click below. It fills in name, unit,
    // price and cost, which is enough for a save without a warning.
    ModalDriver::whenModal<TFEditGoodsLib>([](TFEditGoodsLib* editor) {
        QCOMPARE(editor->windowTitle(), QStringLiteral("编辑商品资料"));
        QCOMPARE(editor->mode(), QStringLiteral("ADD"));
        editor->findChild<QLineEdit*>(QStringLiteral("edtGoodsName"))->setText(QStringLiteral("订书机"));
        editor->findChild<QComboBox*>(QStringLiteral("cbbUnit"))->setEditText(QStringLiteral("个"));
        editor->findChild<NumberEdit*>(QStringLiteral("edtPrice"))->setText(QStringLiteral("25"));
        editor->findChild<NumberEdit*>(QStringLiteral("edtCost"))->setText(QStringLiteral("15"));
        editor->findChild<QPushButton*>(QStringLiteral("BB_Save"))->click();
    });
    library->findChild<QPushButton*>(QStringLiteral("BB_Append"))->click();
    QCOMPARE(listed(library.data()), (QStringList {"订书机", "钢笔"})); // no goods number sorts first
    // The new goods raise both counts, 办公 from 1 to 2 and the root from 3 to 4.
    QCOMPARE(caption(library->tree(), m_office), QStringLiteral("办公(2)"));
    QCOMPARE(caption(library->tree(), 0), QStringLiteral("所有商品类别(4)"));
    QSqlQuery q = Db::query(db(), QStringLiteral("select GOODSPY, GoodsTypeId, riskyStock, GoodsStock from S_GoodsLib where GoodsName = '订书机'"));
    QVERIFY(q.next());
    // The pinyin code was not typed; it is made from the name, one initial for each of the three
    // characters.
    QCOMPARE(q.value(0).toString(), QStringLiteral("DSJ"));
    QCOMPARE(q.value(1).toInt(), m_office);
    // Neither box was filled in, so these are the new item's defaults: warning level 1 and stock
    // 0.
    QCOMPARE(q.value(2).toDouble(), 1.0);
    QCOMPARE(q.value(3).toDouble(), 0.0);
}

// A save stops at the first failed check, shows one message and moves the focus to the box
// concerned. The test mends one box at a time, so each new message shows that the check before it
// passed and which one comes next.
void GoodsWindowsTest::editorChecksInOrderWithFocus()
{
    auto* editor = new TFEditGoodsLib;
    QScopedPointer<TFEditGoodsLib> guard(editor);
    editor->setGoodsTypeId(m_office, false);
    editor->appendClick();
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    // QApplication::focusWidget is null unless one of the application's windows is active, so the
    // focus checks need this.
    editor->activateWindow();
    ScriptedMessages& m = m_fx->messages();
    const auto box = [&](const char* name) { return editor->findChild<QWidget*>(QLatin1String(name)); };
    m.expect(MsgIcon::Warning, QStringLiteral("请填写产品名称！"));
    QVERIFY(!editor->saveGoods());
    // The focus may arrive through the event loop, hence the retrying comparison.
    QTRY_COMPARE(QApplication::focusWidget(), box("edtGoodsName"));
    typeText(box("edtGoodsName"), QStringLiteral("文件夹"));
    QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("edtGoodsPY"))->text(), QStringLiteral("WJJ"));
    m.expect(MsgIcon::Warning, QStringLiteral("请填写单位！"));
    QVERIFY(!editor->saveGoods());
    editor->findChild<QComboBox*>(QStringLiteral("cbbUnit"))->setEditText(QStringLiteral("个"));
    m.expect(MsgIcon::Warning, QStringLiteral("请填写零售单价！"));
    QVERIFY(!editor->saveGoods());
    // An empty price and a price of zero or less have separate messages, told apart by the final ！
    // and 。 in the expected texts.
    auto* price = editor->findChild<NumberEdit*>(QStringLiteral("edtPrice"));
    price->setText(QStringLiteral("0"));
    m.expect(MsgIcon::Warning, QStringLiteral("请填写零售单价。"));
    QVERIFY(!editor->saveGoods());
    price->setText(QStringLiteral("-2"));
    m.expect(MsgIcon::Warning, QStringLiteral("请填写零售单价。"));
    QVERIFY(!editor->saveGoods());
    QTRY_COMPARE(QApplication::focusWidget(), box("edtPrice"));
    price->setText(QStringLiteral("5"));
    // Without a cost the user is asked; Yes goes back to the cost box.
    m.expect(MsgIcon::Question, QStringLiteral("您没有填写成本单价，利润统计数据将不准确，返回检查吗？"), mrYes);
    QVERIFY(!editor->saveGoods());
    QTRY_COMPARE(QApplication::focusWidget(), box("edtCost"));
    // One cent above the price of 5 is refused, while a cost equal to the price is accepted
    // further down: the boundary belongs to the allowed side.
    editor->findChild<NumberEdit*>(QStringLiteral("edtCost"))->setText(QStringLiteral("5.01"));
    m.expect(MsgIcon::Warning, QStringLiteral("成本单价不能大于零售价。"));
    QVERIFY(!editor->saveGoods());
    // Still the three goods from init, so none of the refused saves wrote a row.
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib")), 3);
    editor->findChild<NumberEdit*>(QStringLiteral("edtCost"))->setText(QStringLiteral("5"));
    m.expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor->saveGoods());
    // After the first save the editor edits the row it has just made, so the next save updates it
    // and adds no second one.
    QCOMPARE(editor->mode(), QStringLiteral("EDIT"));
    // No: saved without a cost.
    editor->findChild<NumberEdit*>(QStringLiteral("edtCost"))->clear();
    m.expect(MsgIcon::Question, QStringLiteral("您没有填写成本单价，利润统计数据将不准确，返回检查吗？"), mrNo);
    m.expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor->saveGoods());
    // An emptied cost is stored as null and not as 0, which keeps "not filled in" apart from a
    // real number.
    QVERIFY(ShopFixture::value(QStringLiteral("select BuyNowPrice from S_GoodsLib where GoodsName = '文件夹'")).isNull());
    // Closing would have the editor free itself, as the closing test shows. Hiding it leaves the
    // deletion to the guard.
    editor->hide();
}

void GoodsWindowsTest::editorNewItemDefaultsPinyinDecimalsAndPickLists()
{
    // Written before the editor is made, so the stock box starts with three decimals. The warning
    // level keeps its two.
    IniFile(m_fx->folder().file(RetailConfig::kFileName)).writeInteger(QStringLiteral("OTHER"), QStringLiteral("AmountDec"), 3);
    auto* editor = new TFEditGoodsLib;
    QScopedPointer<TFEditGoodsLib> guard(editor);
    editor->setGoodsTypeId(m_office, true);
    editor->appendClick();
    QCOMPARE(editor->findChild<NumberEdit*>(QStringLiteral("edtRisky"))->text(), QStringLiteral("1.00"));
    QCOMPARE(editor->findChild<NumberEdit*>(QStringLiteral("edtStock"))->text(), QStringLiteral("0.000"));
    QCOMPARE(editor->findChild<QSpinBox*>(QStringLiteral("spnDecimals"))->value(), 2);
    // The defaults that appendClick fills in don't count as changes by the user, so closing at
    // this point would not ask.
    QVERIFY(!editor->hasUnsavedChanges());
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    // Six decimals for all five price boxes.
    auto* price = editor->findChild<NumberEdit*>(QStringLiteral("edtPrice"));
    price->setText(QStringLiteral("1.5"));
    // The boxes take the new number of decimals at once, and text already entered is written anew:
    // 1.5 becomes 1.500000.
    editor->findChild<QSpinBox*>(QStringLiteral("spnDecimals"))->setValue(6);
    for (const char* name : {"edtPrice", "edtWholesale", "edtBigCustomer", "edtLastPrice", "edtCost"})
        QCOMPARE(editor->findChild<NumberEdit*>(QLatin1String(name))->decimals(), 6);
    QCOMPARE(price->text(), QStringLiteral("1.500000"));
    // The stock value follows stock and purchase price; a purchase price fills an empty cost.
    editor->findChild<NumberEdit*>(QStringLiteral("edtStock"))->setText(QStringLiteral("3"));
    auto* lastPrice = editor->findChild<NumberEdit*>(QStringLiteral("edtLastPrice"));
    lastPrice->setText(QStringLiteral("0.125"));
    // 3 × 0.125 = 0.375, shown with two decimals as 0.38.
    QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("edtStockMoney"))->text(), QStringLiteral("0.38"));
    // setText doesn't emit editingFinished, and the cost is filled on that signal, so the test
    // sends it by hand.
    emit lastPrice->editingFinished();
    QCOMPARE(editor->findChild<NumberEdit*>(QStringLiteral("edtCost"))->value().toDouble(), 0.125);
    editor->findChild<QLineEdit*>(QStringLiteral("edtGoodsName"))->setText(QStringLiteral("回形针"));
    editor->findChild<QComboBox*>(QStringLiteral("cbbUnit"))->setEditText(QStringLiteral("盒"));
    // A unit and a place that are not in the lists yet, so saving has to add them.
    editor->findChild<QComboBox*>(QStringLiteral("cbbPlace"))->setEditText(QStringLiteral("A区"));
    ScriptedMessages& m = m_fx->messages();
    m.expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    // Yes keeps the editor open and starts a new item, which is why the name box is expected to be
    // empty afterwards.
    m.expect(MsgIcon::Question, QStringLiteral("继续录入新记录吗？"), mrYes);
    editor->saveClick();
    // The next new item starts empty; the new unit and place are in their lists and files.
    QVERIFY(editor->findChild<QLineEdit*>(QStringLiteral("edtGoodsName"))->text().isEmpty());
    QVERIFY(editor->findChild<QComboBox*>(QStringLiteral("cbbUnit"))->findText(QStringLiteral("盒")) >= 0);
    QFile units(m_fx->folder().file(QStringLiteral("GoodsUnit.ini")));
    QVERIFY(units.open(QIODevice::ReadOnly));
    // The unit file holds plain lines of text; with one unit saved, its whole trimmed content is
    // that unit.
    QCOMPARE(QString::fromUtf8(units.readAll()).trimmed(), QStringLiteral("盒"));
    QVERIFY(QFile::exists(m_fx->folder().file(QStringLiteral("GoodsWhere.ini"))));
    QSqlQuery q = Db::query(db(), QStringLiteral("select IntDef1, LastPrice, BuyNowPrice, GOODSPY, GoodsStock from S_GoodsLib where GoodsName = '回形针'"));
    QVERIFY(q.next());
    // The number of price decimals is kept with the goods, in IntDef1.
    QCOMPARE(q.value(0).toInt(), 6);
    QCOMPARE(q.value(1).toDouble(), 0.125);
    QCOMPARE(q.value(2).toDouble(), 0.125);
    QCOMPARE(q.value(3).toString(), QStringLiteral("HXZ"));
    QCOMPARE(q.value(4).toDouble(), 3.0);
    editor->hide();
}

// The question about a number in use belongs to new goods. It comes when the number box is left,
// long before a save.
void GoodsWindowsTest::editorAsksAboutARepeatedGoodsNumber()
{
    auto* editor = new TFEditGoodsLib;
    QScopedPointer<TFEditGoodsLib> guard(editor);
    editor->setGoodsTypeId(m_office, true);
    editor->appendClick();
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    auto* number = editor->findChild<QLineEdit*>(QStringLiteral("edtGoodsNo"));
    number->setText(QStringLiteral("P001"));
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("该货号已存在，是否继续？"), mrYes);
    emit number->editingFinished();
    // Checked here and not just in cleanup, so the question is known to come from the first
    // editor. Otherwise one asked by the second editor could use up the expectation.
    VERIFY_MESSAGES(m_fx->messages());
    // Editing an existing item asks nothing.
    auto* existing = new TFEditGoodsLib;
    QScopedPointer<TFEditGoodsLib> guard2(existing);
    // The cookie has a cost, so opening it shows no warning.
    QVERIFY(existing->EditState(QString::number(m_cookie), true));
    existing->show();
    QVERIFY(QTest::qWaitForWindowExposed(existing));
    auto* other = existing->findChild<QLineEdit*>(QStringLiteral("edtGoodsNo"));
    other->setText(QStringLiteral("P001"));
    // The number P001 belongs to the pen, so a question would come if the check also ran for
    // existing goods; an unexpected message is a failure.
    emit other->editingFinished();
    editor->hide();
    existing->hide();
}

// Entering a cost for goods that had none also completes the sales made before: their lines get
// the cost and the sales' profit is worked out again.
void GoodsWindowsTest::editorEditingWarnsAndGivesTheCostToEarlierSales()
{
    const int plain = ShopFixture::addGoods(QStringLiteral("铅笔"), m_office, {{"GoodsPrice", 20.0}});
    using L = ShopFixture::Line;
    // The line values are goods, quantity, money and cost. The two sales cover both forms of a
    // missing cost, 0 here and null in the next sale, while the pen's line already has a cost of
    // 4.
    ShopFixture::addSale(QStringLiteral("202405010001"), {L {plain, 2, 40.0, 0.0}, L {m_pen, 1, 10.0, 4.0}});
    ShopFixture::addSale(QStringLiteral("202405010002"), {L {plain, 1, 20.0, QVariant()}});
    ScriptedMessages& m = m_fx->messages();
    auto* editor = new TFEditGoodsLib;
    QScopedPointer<TFEditGoodsLib> guard(editor);
    // The warning comes on opening, so it has to be queued before EditState.
    m.expect(MsgIcon::Warning, QStringLiteral("该商品没有填写成本单价，利润统计数据将不准确！"));
    QVERIFY(editor->EditState(QString::number(plain), true));
    QVERIFY(!editor->findChild<QPushButton*>(QStringLiteral("BB_Append"))->isVisible());
    QVERIFY(!editor->hasUnsavedChanges());
    // A sale lowers the stock while the editor is open; the save leaves it alone.
    Db::exec(db(), QStringLiteral("update S_GoodsLib set GoodsStock = coalesce(GoodsStock, 0) - 2 where GoodsLibId = ?"), {plain});
    editor->findChild<NumberEdit*>(QStringLiteral("edtCost"))->setText(QStringLiteral("12.5"));
    m.expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor->saveGoods());
    // The stock was empty, so the sale took it from 0 to -2. A save that wrote the stock as it was
    // on opening would undo that sale.
    QCOMPARE(ShopFixture::value(QStringLiteral("select GoodsStock from S_GoodsLib where GoodsLibId = ?"), {plain}).toDouble(), -2.0);
    // Both of the item's lines have the new cost, whether they held 0 or null before.
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_SaleSlave where GoodsLibId = ? and srefDef1 = 12.5"), {plain}), 2);
    // 40 + 10 taken, less 2 × 12.5 = 25 for the pencils and the pen's 4, leaves 21. The pen's own
    // cost is not replaced.
    QCOMPARE(ShopFixture::value(QStringLiteral("select mrefDef1 from S_SaleMaster where SaleNo = '202405010001'")).toDouble(),
        40.0 + 10.0 - 25.0 - 4.0);
    QCOMPARE(ShopFixture::value(QStringLiteral("select mintDef1 from S_SaleMaster where SaleNo = '202405010001'")).toInt(), -1);
    // One pencil sold for 20 at a cost of 12.5 leaves 7.5.
    QCOMPARE(ShopFixture::value(QStringLiteral("select mrefDef1 from S_SaleMaster where SaleNo = '202405010002'")).toDouble(), 7.5);
}

// Cancel keeps the editor open with its changes; No closes it and drops them.
void GoodsWindowsTest::editorClosingAsksAboutUnsavedChanges()
{
    auto* editor = new TFEditGoodsLib;
    // The editor frees itself on closing, so a QPointer watches it. A QScopedPointer would delete
    // it a second time.
    QPointer<TFEditGoodsLib> guard(editor);
    QVERIFY(editor->EditState(QString::number(m_cookie), true));
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    editor->findChild<QLineEdit*>(QStringLiteral("edtRemark"))->setText(QStringLiteral("新备注"));
    ScriptedMessages& m = m_fx->messages();
    m.expect(MsgIcon::Question, QStringLiteral("商品资料已经被修改，是否保存？"), mrCancel);
    editor->findChild<QPushButton*>(QStringLiteral("BB_Close"))->click();
    QVERIFY(editor->isVisible());
    m.expect(MsgIcon::Question, QStringLiteral("商品资料已经被修改，是否保存？"), mrNo);
    editor->findChild<QPushButton*>(QStringLiteral("BB_Close"))->click();
    // The editor may be gone already or may be hidden and waiting for its deferred delete. The
    // null test comes first so that a dead editor is not asked.
    QVERIFY(guard.isNull() || !editor->isVisible());
    QCOMPARE(ShopFixture::value(QStringLiteral("select GoodsRemark from S_GoodsLib where GoodsLibId = ?"), {m_cookie}).toString(),
        QString());
    // Carries out the pending delete, so the next check can tell that the editor really was freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
}

// With the right L6 set for the user, purchase price, cost and stock value are masked in the
// editor and left out of the library, and the stock can't be edited.
void GoodsWindowsTest::editorRightsMaskPricesAndStock()
{
    Db::exec(db(), QStringLiteral("update S_User set L6 = 1 where user_Id = 1"));
    // Reads the user's rights again after the change in the table. It must come before the windows
    // are made, because they are expected to open already restricted.
    QVERIFY(DM_ADOConn->setRightByUserID(QStringLiteral("1")));
    auto* editor = new TFEditGoodsLib;
    QScopedPointer<TFEditGoodsLib> guard(editor);
    QVERIFY(editor->EditState(QString::number(m_cookie), true));
    QVERIFY(!editor->findChild<NumberEdit*>(QStringLiteral("edtStock"))->isEnabled());
    for (const char* name : {"edtLastPrice", "edtCost"}) {
        auto* e = editor->findChild<NumberEdit*>(QLatin1String(name));
        QVERIFY(!e->isEnabled());
        QCOMPARE(e->echoMode(), QLineEdit::Password);
    }
    // The stock itself stays readable, so a visible stock value would give the purchase price away
    // by a division.
    QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("edtStockMoney"))->echoMode(), QLineEdit::Password);
    // The editor is not shown in this test, so isVisible would be false for any child; isHidden
    // tells whether the label itself was hidden.
    QVERIFY(editor->findChild<QLabel*>(QStringLiteral("lblBuyDetail"))->isHidden());
    // The library hides the same columns and the split command.
    QScopedPointer<TFManGoodsLib> library(openLibrary());
    for (const char* field : {"LastPrice", "BuyNowPrice", "stockMoney"})
        QVERIFY(library->grid()->view()->isColumnHidden(library->grid()->columnOf(QLatin1String(field))));
    QVERIFY(!library->findChild<QAction*>(QStringLiteral("N_Split"))->isVisible());
}

// The right is tested at two levels: the command and the link are taken away, and calling what
// lies behind them still opens nothing.
void GoodsWindowsTest::saleLinesAreRefusedWithTheSalesStatistics()
{
    QScopedPointer<TFManGoodsLib> library(openLibrary());
    library->grid()->setCurrentRow(library->model()->findRow(QStringLiteral("GoodsLibId"), m_cookie));
    auto* saleLines = library->findChild<QAction*>(QStringLiteral("N_SaleDetail"));
    QVERIFY(saleLines);
    library->updateMenu();
    QVERIFY(saleLines->isEnabled());
    // Allowed: "查看销售明细" opens the cookie's sale lines.
    int opened = 0;
    // Counts the window and closes it, so the modal loop ends and the caller goes on. The count
    // must stay at 1 after the right is gone.
    const auto closeLines = [&opened](TFSearchGoodsSale* lines) {
        ++opened;
        lines->close();
    };
    ModalDriver::whenModal<TFSearchGoodsSale>(closeLines);
    saleLines->trigger();
    QCOMPARE(opened, 1);

    // Denied the sales statistics (禁止查看销售统计): neither the library's command nor the editor's link.
    QVERIFY(Db::exec(db(), QStringLiteral("update S_User set L10 = 1 where user_Id = 1")));
    QVERIFY(DM_ADOConn->setRightByUserID(QStringLiteral("1")));
    // The menu takes on the new rights when it is updated, not when they change.
    library->updateMenu();
    QVERIFY(!saleLines->isEnabled());
    // The driver looks for the window in vain and says so (once).
    bool gaveUp = false;
    // Keeps the timeout once it has been seen, since the driver reports it a single time. Taking
    // the report here also keeps cleanup from failing on a timeout that this test wants.
    const auto driverGaveUp = [&gaveUp] { return gaveUp = gaveUp || ModalDriver::timedOut(); };
    ModalDriver::whenModal<TFSearchGoodsSale>(closeLines, 300);
    // Called directly, because triggering a disabled action does nothing and would leave the check
    // inside the command untested.
    library->saleDetailClick();
    QTRY_VERIFY(driverGaveUp());
    QScopedPointer<TFEditGoodsLib> editor(new TFEditGoodsLib);
    editor->setFreeOnClose(false);
    QVERIFY(editor->EditState(QString::number(m_cookie), true));
    auto* link = editor->findChild<QLabel*>(QStringLiteral("lblSaleDetail"));
    QVERIFY(link->isHidden());
    // Without this reset the wait below would pass at once on the first timeout.
    gaveUp = false;
    ModalDriver::whenModal<TFSearchGoodsSale>(closeLines, 300);
    // A hidden label can't be clicked, so its signal is sent by hand to reach the handler behind
    // it.
    emit link->linkActivated(QStringLiteral("#"));
    QTRY_VERIFY(driverGaveUp());
    QCOMPARE(opened, 1);
}

// Covers a picture that loads, a file that exists but can't be shown, a missing file and an empty
// path, each with its own outcome.
void GoodsWindowsTest::editorPictures()
{
    const QString png = m_fx->folder().file(QStringLiteral("pen.png"));
    // Tall and narrow, so the height limits the scaling: 300 becomes 102, and the width follows as
    // 40 × 102 / 300 = 13.6, rounded to 14.
    QImage image(40, 300, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(png));
    const QString emf = m_fx->folder().file(QStringLiteral("pen.emf"));
    QFile f(emf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\x01\x00\x00\x00 not a picture Qt reads");
    f.close();
    ScriptedFileDialogs dialogs;
    auto* editor = new TFEditGoodsLib;
    QScopedPointer<TFEditGoodsLib> guard(editor);
    QVERIFY(editor->EditState(QString::number(m_cookie), true));
    // The answer must be in the queue before the browse button asks for a file.
    dialogs.queueFile(png);
    editor->findChild<QPushButton*>(QStringLiteral("BB_Browse"))->click();
    QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("edtPic"))->text(), png);
    auto* picture = editor->findChild<QLabel*>(QStringLiteral("imgPic"));
    QCOMPARE(picture->pixmap().height(), 102);
    QCOMPARE(picture->pixmap().width(), 14);
    QVERIFY(!editor->findChild<QLabel*>(QStringLiteral("lblClickPic"))->isHidden());
    // Clicking the picture opens the file itself outside the editor; the scripted dialogs record
    // the path instead of starting a program.
    QTest::mouseClick(picture, Qt::LeftButton);
    QCOMPARE(dialogs.openedDocuments, QStringList {png});
    editor->findChild<QLineEdit*>(QStringLiteral("edtPic"))->setText(emf);
    // The picture follows the path box as its text changes, so no browse or save is needed before
    // this check.
    QCOMPARE(editor->pictureText(), QStringLiteral("不支持的图片格式"));
    editor->findChild<QLineEdit*>(QStringLiteral("edtPic"))->setText(m_fx->folder().file(QStringLiteral("gone.jpg")));
    QCOMPARE(editor->pictureText(), QStringLiteral("图片文件不存在"));
    editor->findChild<QLineEdit*>(QStringLiteral("edtPic"))->clear();
    QVERIFY(editor->pictureText().isEmpty());
}

// Both ways of picking one item, a double click and Enter in the list, hand its id to the owner
// and end the modal window with mrOk.
void GoodsWindowsTest::pickerHandsTheGoodsToItsOwner()
{
    TestPicker owner;
    auto* library = new TFManGoodsLib(&owner);
    QPointer<TFManGoodsLib> guard(library);
    library->DisMultRows();
    library->DoGoodsQuery(GoodsQueries::byGoodsNo(QStringLiteral("S002")));
    QCOMPARE(listed(library), QStringList {"饼干"});
    // ShowModal blocks, so the user's part is queued beforehand and runs once its event loop has
    // started.
    QTimer::singleShot(0, library, [library] {
        QVERIFY(QTest::qWaitForWindowExposed(library));
        QTableView* view = library->grid()->view();
        const QRect cell = view->visualRect(library->model()->index(0, 1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        // The click makes the cell current; the double click itself is then sent as a signal for
        // the index under the same point.
        emit view->doubleClicked(view->indexAt(cell.center()));
        if (library->isVisible())
            library->close(); // the pick failed; the checks below say so
    });
    QCOMPARE(library->ShowModal(), int(mrOk));
    QCOMPARE(owner.picked, QStringList {QString::number(m_cookie)});
    // Enter in the list picks as well; MyLocateRec moves to a goods number.
    auto* again = new TFManGoodsLib(&owner);
    QPointer<TFManGoodsLib> guard2(again);
    again->findClick();
    // S001 is the second of P001, S001 and S002, so row 1. A number that isn't found leaves the
    // current row where it was.
    again->MyLocateRec(QStringLiteral("S001"));
    QCOMPARE(again->grid()->currentRow(), 1);
    again->MyLocateRec(QStringLiteral("没有"));
    QCOMPARE(again->grid()->currentRow(), 1);
    QTimer::singleShot(0, again, [this, again] {
        QVERIFY(QTest::qWaitForWindowExposed(again));
        again->grid()->view()->setFocus();
        // A lone Enter half a second later doesn't belong to a scan, so it has to act as the
        // list's pick key.
        typeBurst(again->grid()->view(), QStringLiteral("\r"), 500);
        if (again->isVisible())
            again->close();
    });
    QCOMPARE(again->ShowModal(), int(mrOk));
    QCOMPARE(owner.picked.last(), QString::number(m_bread));
}

// Several goods are handed over through the menu command alone. The plain pick explains this, and
// the owner can still refuse.
void GoodsWindowsTest::multiPickHandsTheSelectedRows()
{
    // Declared before the library, so the library is destroyed first and has a living owner
    // throughout.
    TestPicker owner;
    QScopedPointer<TFManGoodsLib> library(new TFManGoodsLib(&owner));
    library->ShowMultRowsMenu();
    library->findClick();
    QVERIFY(library->findChild<QAction*>(QStringLiteral("N_MultSelect"))->isVisible());
    // In multi-pick mode a double click only explains.
    library->grid()->setCurrentRow(0);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("您选择的是多选功能，请点右键多选。"));
    library->pick();
    QVERIFY(owner.picked.isEmpty());
    // An owner that takes one goods item at a time gets nothing.
    owner.multi = false;
    // Rows 0 and 2 are the pen and the cookie. They stay selected through the refused attempt and
    // are used again when the owner accepts.
    selectRows(library.data(), {0, 2});
    library->multiPickClick();
    QVERIFY(owner.many.isEmpty());
    owner.multi = true;
    library->multiPickClick();
    // The ids come in row order, without the bread in between.
    QCOMPARE(owner.many, (QList<int> {m_pen, m_cookie}));
    QCOMPARE(library->modalResult(), int(mrOk));
}

// The number tells the test how to open the library: 0 without an owner, 1 for picking several, 2
// for picking one. The modes are tried apart because the list has to fit in all of them.
void GoodsWindowsTest::goodsListShowsItsTextsWhole_data()
{
    QTest::addColumn<int>("opened");
    QTest::newRow("the goods library") << 0;
    QTest::newRow("picking several, as the sale entry's 多选") << 1;
    QTest::newRow("picking one, as the split pair editor") << 2;
}

void GoodsWindowsTest::goodsListShowsItsTextsWhole()
{
    QFETCH(int, opened);
    // Long values for the columns at risk: a nine-character name, a 13-digit number and a stock
    // with five digits before the point.
    ShopFixture::addGoods(QStringLiteral("洁雅较大婴儿纸尿裤"), m_office,
        {{"GoodsNo", "6901234567000"}, {"StrDef1", "XL号 40片装"}, {"GoodsStock", 12345.5}});
    TestPicker owner;
    QScopedPointer<TFManGoodsLib> library(new TFManGoodsLib(opened == 0 ? nullptr : &owner));
    library->setFreeOnClose(false);
    if (opened == 1)
        library->ShowMultRowsMenu();
    else if (opened == 2)
        library->DisMultRows();
    // Shown before the search, the other way round from openLibrary, so the columns have to fit
    // rows that arrive in a window already on screen.
    library->show();
    QVERIFY(QTest::qWaitForWindowExposed(library.data()));
    library->findClick();
    // Makes sure that the long goods are listed with the three from init; an empty list would pass
    // the next check without showing anything.
    QVERIFY(library->model()->rowCount() > 3);
    // The names of nine characters, the numbers and the stock whole.
    QStringList cut;
    // Tries again while the layout settles. The assignment keeps the texts cut short at the last
    // try, so a failure names them.
    QTRY_VERIFY2(
        (cut = GridText::cutShortAnywhere(library->grid())).isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
}

// A fast run of characters ended by Enter is taken as a bar code wherever it was typed. One match
// is picked; several are listed with a message, and none leaves the list empty.
void GoodsWindowsTest::scannerBurstPicksByBarCode()
{
    TestPicker owner;
    auto* library = openLibrary(&owner);
    QScopedPointer<TFManGoodsLib> guard(library);
    auto* name = library->findChild<QLineEdit*>(QStringLiteral("E_name"));
    name->setFocus();
    // Thirteen digits and Enter, 20 ms apart, typed into the name box.
    typeBurst(name, QStringLiteral("6901234567892\r"), 20);
    QTRY_COMPARE(owner.picked, QStringList {QString::number(m_cookie)});
    // The digits first went into the name box like any typing; once they proved to be a scan they
    // were taken out and put into the bar-code box.
    QVERIFY(name->text().isEmpty());
    QCOMPARE(library->findChild<QLineEdit*>(QStringLiteral("edtGoodsBar"))->text(), QStringLiteral("6901234567892"));
    QCOMPARE(library->modalResult(), int(mrOk));
    // The pick closes the window but doesn't free it, because openLibrary switched that off, so it
    // can still be asked here.
    QVERIFY(!library->isVisible());

    // Two goods with the code: both are listed, nothing is picked.
    ShopFixture::addGoods(QStringLiteral("饼干二"), m_snacks, {{"GoodsBar", "6901234567892"}});
    auto* second = openLibrary(&owner);
    QScopedPointer<TFManGoodsLib> guard2(second);
    second->grid()->view()->setFocus();
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("存在多条记录！"));
    typeBurst(second->grid()->view(), QStringLiteral("6901234567892\r"), 15);
    // The added item has no goods number and so sorts before S002.
    QTRY_COMPARE(listed(second), (QStringList {"饼干二", "饼干"}));
    QCOMPARE(owner.picked.size(), 1);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("记录不存在！"));
    // Starts just 15 ms after the Enter of the scan before. The two codes stay apart because Enter
    // ends a burst, not because of a pause.
    typeBurst(second->grid()->view(), QStringLiteral("1111\r"), 15);
    QTRY_VERIFY(listed(second).isEmpty());
    VERIFY_MESSAGES(m_fx->messages());
}

// Text the user had typed before the scan must survive in the box, with just the scanned digits
// removed.
void GoodsWindowsTest::scannerBurstRestoresTheBoxThatTookIt()
{
    TestPicker owner;
    auto* library = openLibrary(&owner);
    QScopedPointer<TFManGoodsLib> guard(library);
    QComboBox* pinyin = library->findChild<QComboBox*>(QStringLiteral("E_GoodsPY"));
    pinyin->setFocus();
    typeBurst(pinyin, QStringLiteral("gb"), 400); // the user's slow typing, completed by the drop-down
    const QString typed = pinyin->currentText();
    QCOMPARE(typed.toUpper(), QStringLiteral("GB"));
    // Together with the first 10 ms gap this puts 410 ms between the last slow key and the first
    // digit, so the user's letters don't become part of the scan.
    m_now = m_now.addMSecs(400);
    typeBurst(pinyin, QStringLiteral("6909\r"), 10);
    QTRY_COMPARE(owner.picked, QStringList {QString::number(m_pen)});
    // The burst's digits came out of the pinyin box again; the bar-code box holds them, untouched by any Backspace.
    QCOMPARE(pinyin->currentText().toUpper(), typed.toUpper());
    QCOMPARE(library->findChild<QLineEdit*>(QStringLiteral("edtGoodsBar"))->text(), QStringLiteral("6909"));
}

// The counterpart to the scans: too slow, too short or mixed with input-method text, typing stays
// an ordinary search and picks nothing, even though the owner is ready to take goods.
void GoodsWindowsTest::slowTypingAndShortBurstsAreSearches()
{
    TestPicker owner;
    QScopedPointer<TFManGoodsLib> library(openLibrary(&owner));
    auto* bar = library->findChild<QLineEdit*>(QStringLiteral("edtGoodsBar"));
    bar->setFocus();
    // Slowly typed, Enter runs a normal search with the boxes as they are.
    typeBurst(bar, QStringLiteral("6909\r"), 150);
    QCOMPARE(listed(library.data()), QStringList {"钢笔"});
    QVERIFY(owner.picked.isEmpty());
    // Two fast characters and Enter in a search box: a normal search too (the search needs more than two).
    auto* number = library->findChild<QLineEdit*>(QStringLiteral("E_No"));
    bar->clear();
    number->setFocus();
    // A pause longer than the gaps of a scan, so the keys from the first search don't count
    // towards this burst.
    m_now = m_now.addMSecs(400);
    typeBurst(number, QStringLiteral("S0\r"), 10);
    // S0 matches the beginning of S001 and S002, and unlike scanned digits it stays in its box.
    QCOMPARE(listed(library.data()), (QStringList {"面包", "饼干"}));
    QCOMPARE(number->text(), QStringLiteral("S0"));
    QVERIFY(owner.picked.isEmpty());
    // A character of a Chinese input method empties the burst.
    number->clear();
    m_now = m_now.addMSecs(400);
    // Three fast digits would be enough for a scan. The character that follows has to clear them
    // before Enter arrives.
    typeBurst(number, QStringLiteral("690"), 10);
    // The commit event puts the character into the box; the key event after it carries the same
    // character with key code 0. The clock stands still meanwhile, so no pause can be what empties
    // the burst.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("饼"));
    QApplication::sendEvent(number, &commit);
    QKeyEvent chinese(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("饼"));
    QApplication::sendEvent(number, &chinese);
    typeBurst(number, QStringLiteral("\r"), 10);
    QVERIFY(owner.picked.isEmpty());
}

// With nobody to hand the goods to, a scan opens the found item for editing and the library stays
// open behind it.
void GoodsWindowsTest::scannerWithoutAPickerOpensTheEditor()
{
    QScopedPointer<TFManGoodsLib> library(openLibrary());
    library->grid()->view()->setFocus();
    // The scanned pen has no cost, so its editor warns while it is opening.
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("该商品没有填写成本单价，利润统计数据将不准确！"));
    bool opened = false;
    ModalDriver::whenModal<TFEditGoodsLib>([&](TFEditGoodsLib* editor) {
        // Compares the id, so that an editor opened for some other goods doesn't pass. Nothing is
        // changed in it, and closing asks no question.
        opened = editor->record().goodsLibId() == m_pen;
        editor->close();
    });
    typeBurst(library->grid()->view(), QStringLiteral("6909\r"), 10);
    QTRY_VERIFY(opened);
    QCOMPARE(library->modalResult(), int(mrNone));
    QVERIFY(library->isVisible());
}

// Deletes a mixed selection: goods with purchase or sale lines are refused by name, and the rest
// are still deleted.
void GoodsWindowsTest::deleteRefusesGoodsWithLinesAndKeepsCountsRight()
{
    // The one item of the selection without any lines. It brings 办公 to 2 goods, so the deletion
    // has to show in the count.
    const int free = ShopFixture::addGoods(QStringLiteral("没用过"), m_office, {{"GoodsNo", "P009"}});
    ShopFixture::addSale(QStringLiteral("202405010001"), {{m_cookie, 1, 10.0, 1.0}});
    Db::exec(db(), QStringLiteral("insert into S_BuySlave (BuyNo, GoodsLibId) values ('B1', ?)"), {m_pen});
    QScopedPointer<TFManGoodsLib> library(openLibrary());
    QCOMPARE(listed(library.data()), (QStringList {"钢笔", "没用过", "面包", "饼干"}));
    // Rows 0, 1 and 3 are the pen, the unused item and the cookie. The deletable one lies between
    // the two refused ones, so the first refusal must not end the loop.
    selectRows(library.data(), {0, 1, 3});
    ScriptedMessages& m = m_fx->messages();
    // One question covers the whole selection; each refused item then gets its own message, in row
    // order.
    m.expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    m.expect(MsgIcon::Warning, QStringLiteral("钢笔 已经有入库记录，不能删除！"));
    m.expect(MsgIcon::Warning, QStringLiteral("饼干 已经有销售记录，不能删除！"));
    library->findChild<QPushButton*>(QStringLiteral("BB_Delete"))->click();
    QCOMPARE(listed(library.data()), (QStringList {"钢笔", "面包", "饼干"}));
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib where GoodsLibId = ?"), {free}), 0);
    QCOMPARE(caption(library->tree(), m_office), QStringLiteral("办公(1)"));
}

// Reads the file with a different library than the one that wrote it, so a workbook that only its
// own writer understands would fail.
void GoodsWindowsTest::exportIsReadBackByOpenpyxl()
{
    QScopedPointer<TFManGoodsLib> library(openLibrary());
    ScriptedFileDialogs dialogs;
    // The name has no extension; the export adds .xlsx, and that is the path the Python script
    // opens.
    const QString file = m_fx->folder().file(QStringLiteral("goods"));
    dialogs.queueFile(file, QStringLiteral("Excel文件(*.xlsx)"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("导出完成"));
    library->exportClick();
    QByteArray out;
    // Prints the sheet as a JSON array of rows, which keeps Chinese text and empty cells intact on
    // the way back.
    QVERIFY(ShopFixture::python(QStringLiteral("import json,sys,openpyxl\n"
                                               "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                               "print(json.dumps([list(r) for r in ws.iter_rows(values_only=True)]))"),
        {file + QStringLiteral(".xlsx")}, &out));
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    // One title row and the three goods, so the goods sit at the indexes 1 to 3.
    QCOMPARE(rows.size(), 4);
    const QJsonArray titles = rows[0].toArray();
    QCOMPARE(titles[0].toString(), QStringLiteral("货号"));
    QCOMPARE(titles[1].toString(), QStringLiteral("产品名称"));
    QCOMPARE(rows[1].toArray()[1].toString(), QStringLiteral("钢笔"));
    QCOMPARE(rows[3].toArray()[0].toString(), QStringLiteral("S002"));
    QCOMPARE(dialogs.captions, QStringList {QStringLiteral("导出文件")});
}

void GoodsWindowsTest::fillPinyinAndOnlyGreen()
{
    // Two codes are emptied and the bread keeps its own, so the reported 2 shows that existing
    // codes are not counted again.
    Db::exec(db(), QStringLiteral("update S_GoodsLib set GOODSPY = null where GoodsLibId in (?, ?)"), {m_cookie, m_pen});
    QScopedPointer<TFManGoodsLib> library(openLibrary());
    ScriptedMessages& m = m_fx->messages();
    m.expect(MsgIcon::Question, QStringLiteral("确定要填充产品的拼音简称吗？"), mrYes);
    m.expect(MsgIcon::Information, QStringLiteral("操作完成，填充拼音简称2条。"));
    library->fillPinyinClick();
    QCOMPARE(ShopFixture::value(QStringLiteral("select GOODSPY from S_GoodsLib where GoodsLibId = ?"), {m_pen}).toString(),
        QStringLiteral("GB"));
    // Lists the goods that appear green, those without a cost, which is the pen alone.
    library->onlyGreenClick();
    QCOMPARE(listed(library.data()), QStringList {"钢笔"});
}

// Takes one new type through adding, moving and deleting, with the refusals in between. The steps
// build on each other: the type made first is moved later and deleted at the end.
void GoodsWindowsTest::typeCommandsKeepTheTreeSound()
{
    QScopedPointer<TFManGoodsLib> library(openLibrary());
    DbTreeView* tree = library->tree();
    ScriptedMessages& m = m_fx->messages();
    // Added under the chosen top-level type; an empty name keeps the dialog open.
    clickNode(tree, m_office);
    ModalDriver::whenModal<TFNewEditGoodsType>([&](TFNewEditGoodsType* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("添加商品类别"));
        QCOMPARE(dialog->parentId(), m_office);
        m.expect(MsgIcon::Warning, QStringLiteral("请填写类别名称。"));
        dialog->okClick();
        QVERIFY(dialog->isVisible());
        // The apostrophe would break an SQL statement put together from plain text, so the name
        // has to go through as data.
        dialog->findChild<QLineEdit*>(QStringLiteral("edtTypeName"))->setText(QStringLiteral("笔'类"));
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("edtTypeName"))->maxLength(), 20);
        dialog->okClick();
    });
    library->addTypeClick();
    // count returns the first column as an int, so it serves here to fetch the id. The apostrophe
    // is doubled because this name stands inside an SQL literal.
    const int pens = ShopFixture::count(QStringLiteral("select GoodsTypeId from S_GoodsType where TypeName = '笔''类'"));
    QVERIFY(pens > 0);
    // The new type becomes the current one in the tree and in the library, so goods can be added
    // to it straight away.
    QCOMPARE(tree->currentId(), pens);
    QCOMPARE(library->currentType(), pens);
    QVERIFY(tree->itemOf(pens)->parent() == tree->itemOf(m_office));
    // A type with children may not move under another type, and is never offered as its own parent.
    clickNode(tree, m_food);
    ModalDriver::whenModal<TFNewEditGoodsType>([&](TFNewEditGoodsType* dialog) {
        auto* parents = dialog->findChild<QComboBox*>(QStringLiteral("cbbParent"));
        // -1 from findData means that the type is missing from the list, so it can't become its
        // own parent.
        QCOMPARE(parents->findData(m_food), -1);
        parents->setCurrentIndex(parents->findData(m_office));
        m.expect(MsgIcon::Warning, QStringLiteral("该商品类别下有子类别，不能移到其它类别下！"));
        dialog->okClick();
        QVERIFY(dialog->isVisible());
        // The first entry is the top level, where this type already is, so the new name alone gets
        // saved.
        parents->setCurrentIndex(0);
        dialog->findChild<QLineEdit*>(QStringLiteral("edtTypeName"))->setText(QStringLiteral("食'品"));
        m.expect(MsgIcon::Information, QStringLiteral("修改完成。"));
        dialog->okClick();
    });
    library->editTypeClick();
    // The changed name keeps its count of 2, the cookie in the subtype included.
    QCOMPARE(caption(tree, m_food), QStringLiteral("食'品(2)"));
    // A childless type moves under another top-level type; the counts follow.
    clickNode(tree, pens);
    ModalDriver::whenModal<TFNewEditGoodsType>([&](TFNewEditGoodsType* dialog) {
        auto* parents = dialog->findChild<QComboBox*>(QStringLiteral("cbbParent"));
        parents->setCurrentIndex(parents->findData(m_food));
        dialog->okClick();
    });
    m.expect(MsgIcon::Information, QStringLiteral("修改完成。"));
    library->editTypeClick();
    QVERIFY(tree->itemOf(pens)->parent() == tree->itemOf(m_food));
    // Deletes: not with children, not with goods, else after the question.
    clickNode(tree, m_food);
    // The refusals are tried before the deletion: 食品 has the subtypes 零食 and the new type, and 零食
    // holds the cookie.
    m.expect(MsgIcon::Warning, QStringLiteral("该商品类别下有子类别，不能删除！"));
    library->deleteTypeClick();
    clickNode(tree, m_snacks);
    m.expect(MsgIcon::Warning, QStringLiteral("该商品类别下已经录入商品，不能删除！"));
    library->deleteTypeClick();
    clickNode(tree, pens);
    m.expect(MsgIcon::Question, QStringLiteral("确定要删除类别：笔'类\u3000吗？"), mrYes);
    m.expect(MsgIcon::Information, QStringLiteral("删除完成。"));
    library->deleteTypeClick();
    // Gone from the tree, and by the next check from the table too.
    QVERIFY(!tree->itemOf(pens));
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GoodsType where GoodsTypeId = ?"), {pens}), 0);
}

// Goods from two types move in one step, and the library then shows the type they went to.
void GoodsWindowsTest::moveGoodsToAnotherType()
{
    QScopedPointer<TFManGoodsLib> library(openLibrary());
    // The bread from 食品 and the cookie from 零食.
    selectRows(library.data(), {1, 2});
    ScriptedMessages& m = m_fx->messages();
    ModalDriver::whenModal<TFSelectGoodsType>([&](TFSelectGoodsType* dialog) {
        DbTreeView* tree = dialog->tree();
        // The root is not a type that goods can belong to, so choosing it is refused and the
        // dialog stays open for the second choice.
        tree->setCurrentId(0);
        m.expect(MsgIcon::Warning, QStringLiteral("请选择商品类别！"));
        dialog->chooseCurrent();
        tree->setCurrentId(m_office);
        m.expect(MsgIcon::Question, QStringLiteral("确定要将选择的商品转移到商品类别：办公 吗？"), mrYes);
        m.expect(MsgIcon::Information, QStringLiteral("操作完成！"));
        emit tree->itemDoubleClicked(tree->itemOf(m_office), 0);
    });
    library->moveClick();
    QCOMPARE(library->currentType(), m_office);
    QCOMPARE(listed(library.data()), (QStringList {"钢笔", "面包", "饼干"}));
    // Both goods have left this branch, the cookie through its subtype, so the parent's count
    // falls from 2 to 0.
    QCOMPARE(caption(library->tree(), m_food), QStringLiteral("食品(0)"));
    QCOMPARE(caption(library->tree(), m_office), QStringLiteral("办公(3)"));
}

// Edits cells through the model and saves them together. A row that breaks a rule stops the save,
// is named in the message and becomes the current cell.
void GoodsWindowsTest::batchWindowSavesCheckedRowsOnly()
{
    auto* batch = new TFBatchGoodsLib;
    QPointer<TFBatchGoodsLib> guard(batch);
    // Takes the type's own goods alone, unlike the library's list, so the cookie in the subtype is
    // left out.
    batch->SetADOSql(m_food);
    GoodsBatchModel* model = batch->model();
    QCOMPARE(model->rowCount(), 1); // the top-level type's own goods only
    QCOMPARE(batch->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("记录数：1"));
    batch->SetADOSql(-1);
    QCOMPARE(model->rowCount(), 3);
    const int row = model->source()->findRow(QStringLiteral("GoodsLibId"), m_bread);
    // A price of 2 with a cost of 2.5 breaks the rule that the cost may not exceed the price; the
    // later 1.5 keeps it.
    QVERIFY(model->setData(model->index(row, model->columnOfField(QStringLiteral("GoodsPrice"))), QStringLiteral("2")));
    QVERIFY(model->setData(model->index(row, model->columnOfField(QStringLiteral("BuyNowPrice"))), QStringLiteral("2.5")));
    ScriptedMessages& m = m_fx->messages();
    // Rows are counted from 1 in the message and from 0 in the model.
    m.expect(MsgIcon::Warning, QStringLiteral("第%1行（面包）：成本单价不能大于零售价。").arg(row + 1));
    QVERIFY(!batch->saveClick());
    QCOMPARE(batch->grid()->view()->currentIndex().column(), model->columnOfField(QStringLiteral("BuyNowPrice")));
    QVERIFY(model->setData(model->index(row, model->columnOfField(QStringLiteral("BuyNowPrice"))), QStringLiteral("1.5")));
    m.expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(batch->saveClick());
    QCOMPARE(batch->modalResult(), int(mrOk));
    QCOMPARE(ShopFixture::value(QStringLiteral("select BuyNowPrice from S_GoodsLib where GoodsLibId = ?"), {m_bread}).toDouble(), 1.5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // If the window freed itself, the pointer is null and deleting it does nothing; otherwise it
    // is deleted here.
    delete guard.data();
}

// Follows a pair of large and small goods from its setup through two splits to its removal, with
// stock checks after the splits.
void GoodsWindowsTest::splitWindowsPairAndSplit()
{
    const int box = ShopFixture::addGoods(QStringLiteral("笔整盒"), m_office, {{"GoodsNo", "P100"}, {"GoodsStock", 2.0}});
    const int single = ShopFixture::addGoods(QStringLiteral("笔散"), m_office, {{"GoodsNo", "P101"}, {"GoodsStock", 1.0}});
    auto* setup = new TFGoodsSplitSetup;
    QPointer<TFGoodsSplitSetup> guard(setup);
    QCOMPARE(setup->model()->rowCount(), 0);
    ScriptedMessages& m = m_fx->messages();
    // The pair editor picks both goods through the library.
    ModalDriver::whenModal<TFModiSplitSetup>([&](TFModiSplitSetup* editor) {
        m.expect(MsgIcon::None, QStringLiteral("请选择大件商品！"));
        editor->saveClick();
        // Picks P100 for both sides on purpose, to bring on the refusal of a pair made of one
        // item.
        for (const auto& [big, number] : {std::pair {true, "P100"}, std::pair {false, "P100"}}) {
            // The picker opens on top of the pair editor, so its handler is registered anew for
            // each side, before chooseGoods blocks.
            ModalDriver::whenModal<TFManGoodsLib>([number](TFManGoodsLib* library) {
                library->MyLocateRec(QString::fromLatin1(number));
                library->pick();
            });
            editor->chooseGoods(big);
        }
        m.expect(MsgIcon::None, QStringLiteral("大件商品和小件商品不能是同一件商品！"));
        editor->saveClick();
        // Sets the small goods by id without going through the picker, which mends the pair and
        // leaves the quantity as the last thing missing.
        QVERIFY(editor->loadGoods(false, single));
        m.expect(MsgIcon::None, QStringLiteral("每一大件商品可拆分成的小件商品的数量必须是大于0的数值！"));
        editor->saveClick();
        editor->findChild<NumberEdit*>(QStringLiteral("edtSplitNum"))->setText(QStringLiteral("3"));
        QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("edtBigName"))->text(), QStringLiteral("笔整盒"));
        editor->saveClick();
    });
    setup->addClick();
    QCOMPARE(setup->model()->rowCount(), 1);
    setup->grid()->setCurrentRow(0);
    m.expect(MsgIcon::Warning, QStringLiteral("数量必须是数值：两盒"));
    QVERIFY(!setup->splitTyped(QStringLiteral("两盒")));
    // No leaves the stocks alone: the amounts after the next split still start from 2 and 1.
    m.expectPrefix(MsgIcon::Question, QStringLiteral("大件商品：\r\n货号：P100\r\n产品名称：笔整盒"), mrNo);
    QVERIFY(!setup->splitTyped(QStringLiteral("1")));
    m.expect(MsgIcon::Question,
        QStringLiteral("大件商品：\r\n货号：P100\r\n产品名称：笔整盒\r\n规格型号：\r\n单位：个\r\n\r\n小件商品：\r\n货号：P101\r\n"
                       "产品名称：笔散\r\n规格型号：\r\n单位：个\r\n\r\n大件商品0.33个拆分成小件商品0.99个\r\n\r\n确定拆分吗？"),
        mrYes);
    m.expect(MsgIcon::Information, QStringLiteral("拆分完成。"));
    // The quantity is rounded to two decimals before it is used: 0.333 becomes 0.33, and at 3
    // small ones per large one that gives 0.99. The question above shows these figures, not the
    // typed one.
    QVERIFY(setup->splitTyped(QStringLiteral("0.333")));
    QVERIFY(setup->FSplited);
    // 2 - 0.33 = 1.67 large ones are left.
    QCOMPARE(setup->model()->value(0, QStringLiteral("BIGSTOCK")).toDouble(), 1.67);
    // 1 + 0.99 = 1.99 small ones. The sum may not be an exact double, hence the tolerance.
    QVERIFY(qAbs(setup->model()->value(0, QStringLiteral("SMALLSTOCK")).toDouble() - 1.99) < 1e-9);
    // The input box answers through the split command too.
    ModalDriver::whenModal("QInputDialog", [](QWidget* w) {
        // The dialog was looked up by class name and arrives as a plain QWidget; QInputDialog is a
        // QDialog, so the cast holds.
        auto* input = static_cast<QDialog*>(w);
        input->findChild<QLineEdit*>()->setText(QStringLiteral("1"));
        input->accept();
    });
    m.expectPrefix(MsgIcon::Question, QStringLiteral("大件商品："), mrYes);
    m.expect(MsgIcon::Information, QStringLiteral("拆分完成。"));
    setup->splitClick();
    // The second split takes one more large item: 1.67 - 1 = 0.67.
    QCOMPARE(ShopFixture::value(QStringLiteral("select GoodsStock from S_GoodsLib where GoodsLibId = ?"), {box}).toDouble(), 0.67);
    // Deleting the pair keeps the goods.
    m.expect(MsgIcon::Question, QStringLiteral("确定要删除该记录吗？"), mrYes);
    setup->deleteClick();
    QCOMPARE(setup->model()->rowCount(), 0);
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GoodsLib where GoodsLibId in (?, ?)"), {box, single}), 2);
    // One log row for each split carried out. The invalid quantity and the one answered with No
    // left none, and the log outlives the pair.
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_GOODSSPLITLOG")), 2);
    setup->show();
    setup->close();
    QCOMPARE(setup->modalResult(), int(mrOk));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Checks the titles, their order and the width needed, so that the whole pair can be read without
// scrolling sideways.
void GoodsWindowsTest::splitListShowsItsColumnsInOrderAndWhole()
{
    const int box = ShopFixture::addGoods(QStringLiteral("圆珠笔整盒"), m_office,
        {{"GoodsNo", "P100"}, {"StrDef1", "10支装"}, {"GoodsUnit", "盒"}, {"GoodsStock", 2.0}});
    const int single = ShopFixture::addGoods(QStringLiteral("圆珠笔散"), m_office,
        {{"GoodsNo", "P101"}, {"StrDef1", "0.5mm"}, {"GoodsUnit", "支"}, {"GoodsStock", 1.0}});
    // Writes the pair straight to the database, before the window is made, so the window loads it
    // on opening.
    QVERIFY(GoodsSplit::addPair(db(), box, single, 10));
    QScopedPointer<TFGoodsSplitSetup> setup(new TFGoodsSplitSetup);
    setup->setFreeOnClose(false);
    setup->show();
    QVERIFY(QTest::qWaitForWindowExposed(setup.data()));
    DataGrid* grid = setup->grid();
    // Each goods item's number, name, size, unit and stock, the large one's first; the units per large one last.
    QStringList titles;
    // Goes through the columns as they are shown, so a hidden or moved column changes the list.
    // The | in a title separates the group heading from the column's own title.
    for (int column : grid->visibleColumns())
        titles << grid->columnTitle(column);
    QCOMPARE(titles,
        (QStringList {QStringLiteral("序号"), QStringLiteral("大件商品|货号"), QStringLiteral("大件商品|产品名称"),
            QStringLiteral("大件商品|规格型号"), QStringLiteral("大件商品|单位"), QStringLiteral("大件商品|目前库存"),
            QStringLiteral("小件商品|货号"), QStringLiteral("小件商品|产品名称"), QStringLiteral("小件商品|规格型号"),
            QStringLiteral("小件商品|单位"), QStringLiteral("小件商品|目前库存"),
            QStringLiteral("每一大件商品可拆分成的小件商品数量")}));
    // Every title and text whole, and all of the columns in sight at the size the window opens with.
    QStringList cut;
    QTRY_VERIFY2((cut = GridText::cutShortAnywhere(grid)).isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    QTableView* view = grid->view();
    const int last = grid->visibleColumns().last();
    // The right edge of the last column has to lie within the viewport; beyond it a horizontal
    // scroll would be needed.
    QVERIFY2(view->columnViewportPosition(last) + view->columnWidth(last) <= view->viewport()->width(),
        qPrintable(QStringLiteral("the last column ends at %1 of %2")
                       .arg(view->columnViewportPosition(last) + view->columnWidth(last))
                       .arg(view->viewport()->width())));
}

// A split is not limited by the stock on file. The usual question is the only one asked, and the
// negative stock is stored as it results.
void GoodsWindowsTest::splittingMoreThanTheStockTakesItBelowZero()
{
    // Two boxes of ten on file, five opened: the boxes go to -3, as a shop that sold boxes it never entered has.
    const int box
        = ShopFixture::addGoods(QStringLiteral("笔整盒"), m_office, {{"GoodsNo", "P100"}, {"GoodsStock", 2.0}});
    const int single
        = ShopFixture::addGoods(QStringLiteral("笔散"), m_office, {{"GoodsNo", "P101"}, {"GoodsStock", 1.0}});
    QVERIFY(GoodsSplit::addPair(db(), box, single, 10));
    auto* setup = new TFGoodsSplitSetup;
    setup->grid()->setCurrentRow(0);
    ModalDriver::whenModal("QInputDialog", [](QWidget* w) {
        auto* input = static_cast<QDialog*>(w);
        input->findChild<QLineEdit*>()->setText(QStringLiteral("5"));
        input->accept();
    });
    ScriptedMessages& m = m_fx->messages();
    m.expectPrefix(MsgIcon::Question, QStringLiteral("大件商品：\r\n货号：P100"), mrYes);
    m.expect(MsgIcon::Information, QStringLiteral("拆分完成。"));
    // Five boxes of ten: the boxes go from 2 to 2 - 5 = -3, and the single pens from 1 to 1 + 5 ×
    // 10 = 51.
    setup->splitClick();
    QCOMPARE(
        ShopFixture::value(QStringLiteral("select GoodsStock from S_GoodsLib where GoodsLibId = ?"), {box}).toDouble(),
        -3.0);
    QCOMPARE(ShopFixture::value(QStringLiteral("select GoodsStock from S_GoodsLib where GoodsLibId = ?"), {single})
                 .toDouble(),
        51.0);
    // The list shows the new stock without being reopened.
    QCOMPARE(setup->model()->value(0, QStringLiteral("BIGSTOCK")).toDouble(), -3.0);
    QVERIFY(setup->FSplited);
    setup->show();
    // Closing sets the result and leaves the window to a deferred delete, so modalResult can still
    // be read before the events are sent.
    setup->close();
    QCOMPARE(setup->modalResult(), int(mrOk));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ORVANE_TEST_CLASS(GoodsWindowsTest)

#include "tst_goodswindows.moc"
