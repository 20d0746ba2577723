/*
 * Works the windows for expense items, expenses and other income on a ledger filled by
 * LedgerFixture, with the clock held at 20 April 2026. List windows read the tables, editors
 * opened from them write back, and the tests compare list rows and footers with values read
 * straight from the database. Editors opened from a list are modal, so their handlers, like the
 * expected messages, are registered before the click that needs them. The expected amounts and
 * dates are literals that depend on the fixture's records and on the fixed clock.
 */
#include "core/logic/Money.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/NumberEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/EditIncomeList.h"
#include "shop/EditPayoutName.h"
#include "shop/ManIncomeList.h"
#include "shop/ManPayoutList.h"
#include "shop/ManPayoutName.h"
#include "shop/SalePay.h"
#include "tests/shop/LedgerCheck.h"
#include "tests/shop/LedgerFixture.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/DatePicking.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

// A null reads as 0 here, so comparing with 0.0 does not tell a stored zero from a missing value.
double number(const QString& sql, const QVariantList& values = {})
{
    return ShopFixture::value(sql, values).toDouble();
}

// The values of one field over every listed row, in the list's order.
QVariantList column(PagedQueryModel* model, const QString& field)
{
    QVariantList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->value(row, field);
    return values;
}

// Sorted ascending, so expected amounts can be written down without regard to the list's order.
// Equal amounts are kept, so the number of rows is compared as well.
QList<double> moneyColumn(PagedQueryModel* model, const QString& field)
{
    QList<double> values;
    for (const QVariant& v : column(model, field))
        values << v.toDouble();
    std::sort(values.begin(), values.end());
    return values;
}

// A date button by its caption.
void pressRange(QWidget* window, const QString& caption)
{
    // The buttons carry their caption in the object name, for example "btn上月". A failing check
    // returns from this helper only, and the calling test goes on to its own checks.
    auto* b = window->findChild<QPushButton*>(QStringLiteral("btn") + caption);
    QVERIFY2(b, qPrintable(caption));
    b->click();
}

QString footer(DataGrid* grid, const QString& field)
{
    return grid->footerText(0, grid->columnOf(field));
}

} // namespace

/** Expense items, expenses and other income through their windows, as a user drives them. */
class ExpenseWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void typedItemJoinsTheItemsOnlyAfterTheSave();
    void itemListAddsChangesAndDeletes();
    void expenseListFilters_data();
    void expenseListFilters();
    void feesWrittenFromTheListMoveTheirSale();
    void viewCommandsFollowTheRow();
    void expenseListExportsAndPrints();
    void incomeListAddsFiltersAndDeletes();
    void moneyBoxesTakeTwoDecimals_data();
    void moneyBoxesTakeTwoDecimals();

private:
    std::unique_ptr<ShopFixture> m_shop;
    // Keys of the fixture's records. The sale s2 has a customer and a single fee of 8.00, which
    // feesWrittenFromTheListMoveTheirSale changes and deletes.
    LedgerFixture::Ids m_ids;
};

void ExpenseWindowsTest::init()
{
    m_shop = std::make_unique<ShopFixture>();
    // Fixes today for everything that asks the clock: new records are dated 20 April, and the
    // buttons for this month and last month mean April and March 2026.
    Clock::setFixed(QDateTime(QDate(2026, 4, 20), QTime(11, 0)));
    m_ids = LedgerFixture::build(db());
}

void ExpenseWindowsTest::cleanup()
{
    // Closed windows are destroyed while their database still exists. The message results are read
    // before the shop goes, and the checks wait until shop and clock are both reset, because a
    // failing check would skip what follows it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_shop->messages().verify();
    const QString problems = m_shop->messages().problems();
    m_shop.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

// Follows a typed item name through a failed save, a good save, a second save of the same record
// and a save from another window. The name may enter S_PayoutType only together with a stored
// expense, and only once.
void ExpenseWindowsTest::typedItemJoinsTheItemsOnlyAfterTheSave()
{
    const QString items = QStringLiteral("select count(*) from S_PayoutType where PayoutName = ?");
    // A fee of a sale deleted meanwhile: the save fails, and the typed name stays out of the items.
    QScopedPointer<TFEditPayoutList> editor(new TFEditPayoutList);
    editor->setFreeOnClose(false);
    // No sale has this number. Setting it makes the new expense a fee of that sale, which is what
    // the save fails on.
    editor->setSaleNo(QStringLiteral("209901010001"));
    editor->BB_appendClick();
    child<QComboBox>(editor.data(), "edtPayoutName")->setEditText(QStringLiteral("搬运费"));
    child<NumberEdit>(editor.data(), "edtMoney")->setValue(12.0);
    m_shop->messages().expectPrefix(MsgIcon::Error, QStringLiteral("无法保存。\n\r\n\r保存出错。"));
    child<QPushButton>(editor.data(), "BB_Save")->click();
    QCOMPARE(ShopFixture::count(items, {QStringLiteral("搬运费")}), 0);
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_PayoutList where PayoutName = '搬运费'")), 0);
    // What was typed is still there; saved as an ordinary expense it goes through and the name becomes an item.
    QCOMPARE(child<QComboBox>(editor.data(), "edtPayoutName")->currentText(), QStringLiteral("搬运费"));
    editor->setSaleNo({});
    editor->BB_appendClick();
    // The blanks around the name are dropped before it is stored: the count below looks for the
    // bare name and must find it.
    child<QComboBox>(editor.data(), "edtPayoutName")->setEditText(QStringLiteral(" 搬运费 "));
    child<NumberEdit>(editor.data(), "edtMoney")->setValue(12.0);
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    child<QPushButton>(editor.data(), "BB_Save")->click();
    QCOMPARE(ShopFixture::count(items, {QStringLiteral("搬运费")}), 1);
    QCOMPARE(editor->modalResult(), int(mrOk));
    // The same window saved again, and another expense of that name: still one item.
    const int id = editor->payoutListId();
    // Loads the stored record again, so the save that follows changes it rather than adding
    // another; the amount is then read back under the same id.
    QVERIFY(editor->EditState(id));
    child<NumberEdit>(editor.data(), "edtMoney")->setValue(13.0);
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor->saveClick());
    QCOMPARE(number("select PayoutMoney from S_PayoutList where PayoutListID = ?", {id}), 13.0);
    // A window made after the save already offers the new item. Its expense is saved with no
    // amount entered, which the editor accepts.
    QScopedPointer<TFEditPayoutList> second(new TFEditPayoutList);
    second->setFreeOnClose(false);
    QVERIFY(child<QComboBox>(second.data(), "edtPayoutName")->findText(QStringLiteral("搬运费")) >= 0);
    child<QComboBox>(second.data(), "edtPayoutName")->setEditText(QStringLiteral("搬运费"));
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(second->saveClick());
    QCOMPARE(ShopFixture::count(items, {QStringLiteral("搬运费")}), 1);
    // Counts the whole table, so a second spelling of the name, say with its blanks, would show up
    // here.
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_PayoutType")), 1);

    // The blue button: an item added in the item list appears in the drop-down, what was typed stays.
    QScopedPointer<TFEditPayoutList> third(new TFEditPayoutList);
    third->setFreeOnClose(false);
    auto* box = child<QComboBox>(third.data(), "edtPayoutName");
    box->setEditText(QStringLiteral("打印纸"));
    // Two modal windows are stacked: the item list opens from the editor, and the item's own
    // editor opens from the list. The inner handler is registered inside the outer one, before the
    // click on BB_Append that does not return until the inner window is closed.
    ModalDriver::whenModal<TFManPayoutName>([this](TFManPayoutName* list) {
        // Closes the window on every way out of the lambda. A failing check returns early, and
        // without the guard the modal window would stay open and block the test.
        const auto closeAtEnd = qScopeGuard([list] { list->close(); });
        ModalDriver::whenModal<TFEditPayoutName>([](TFEditPayoutName* item) {
            const auto closeAtEnd = qScopeGuard([item] { item->close(); });
            child<QLineEdit>(item, "edtPayoutNo")->setText(QStringLiteral("000"));
            child<QLineEdit>(item, "edtPayoutName")->setText(QStringLiteral("办公用品"));
            child<QPushButton>(item, "BB_Save")->click();
        });
        m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        child<QPushButton>(list, "BB_Append")->click();
        list->close();
    });
    child<QPushButton>(third.data(), "btnPayoutName")->click();
    // In item-number order: the typed item has none and comes first.
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(1), QStringLiteral("办公用品"));
    QCOMPARE(box->currentText(), QStringLiteral("打印纸"));
}

void ExpenseWindowsTest::itemListAddsChangesAndDeletes()
{
    // The items are listed by number, so the ones added or renumbered below have a known place: 03
    // goes between 02 and 05, and 01 goes to the top.
    QVERIFY(Db::exec(db(), QStringLiteral("insert into S_PayoutType (PayoutNo, PayoutName) values ('02', '水电费')")));
    QVERIFY(Db::exec(db(), QStringLiteral("insert into S_PayoutType (PayoutNo, PayoutName) values ('05', '房租')")));
    QScopedPointer<TFManPayoutName> list(new TFManPayoutName);
    list->setFreeOnClose(false);
    list->show();
    QCOMPARE(column(list->model(), QStringLiteral("PayoutName")),
        (QVariantList {QStringLiteral("水电费"), QStringLiteral("房租")}));

    // A name is required; the amount keeps two decimals.
    ModalDriver::whenModal<TFEditPayoutName>([this](TFEditPayoutName* item) {
        const auto closeAtEnd = qScopeGuard([item] { item->close(); });
        child<QLineEdit>(item, "edtPayoutNo")->setText(QStringLiteral("03"));
        m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("请填写项目名称。"));
        child<QPushButton>(item, "BB_Save")->click();
        // The refused save must leave the editor open, so that the missing name can be filled in
        // and saved in the same window.
        QVERIFY(item->isVisible());
        child<QLineEdit>(item, "edtPayoutName")->setText(QStringLiteral("  网费 "));
        // A value set from code is rounded to two decimals, so 99.999 is stored as 100.00. Typed
        // digits are cut off instead, as moneyBoxesTakeTwoDecimals shows.
        child<NumberEdit>(item, "edtMoney")->setValue(99.999);
        m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        child<QPushButton>(item, "BB_Save")->click();
    });
    child<QPushButton>(list.data(), "BB_Append")->click();
    QCOMPARE(column(list->model(), QStringLiteral("PayoutName")),
        (QVariantList {QStringLiteral("水电费"), QStringLiteral("网费"), QStringLiteral("房租")}));
    QCOMPARE(number("select PayoutMoney from S_PayoutType where PayoutName = '网费'"), 100.0);
    // The list moves to the item just added, number 03 in second place.
    QCOMPARE(list->grid()->currentRow(), 1);

    // Changed through a double click on the row; "新增(&A)" is not offered there.
    list->grid()->setCurrentRow(2);
    ModalDriver::whenModal<TFEditPayoutName>([this](TFEditPayoutName* item) {
        const auto closeAtEnd = qScopeGuard([item] { item->close(); });
        QVERIFY(!child<QPushButton>(item, "BB_Append")->isVisible());
        QCOMPARE(child<QLineEdit>(item, "edtPayoutName")->text(), QStringLiteral("房租"));
        child<QLineEdit>(item, "edtPayoutNo")->setText(QStringLiteral("01"));
        m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        child<QPushButton>(item, "BB_Save")->click();
    });
    // The signal is emitted directly, so no mouse position has to be worked out. The call returns
    // once the editor opened by it has been closed.
    emit list->grid()->rowDoubleClicked(2);
    QCOMPARE(column(list->model(), QStringLiteral("PayoutName")).first().toString(), QStringLiteral("房租"));

    // Deleting an item leaves the expenses filed under its name.
    const int rent = ShopFixture::count(QStringLiteral("select count(*) from S_PayoutList where PayoutName = '房租'"));
    QVERIFY(rent > 0);
    // Renumbered to 01, 房租 is now the first row. Answering no must keep all three items, and only
    // the second attempt, answered yes, removes it.
    list->grid()->setCurrentRow(0);
    m_shop->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrNo);
    child<QPushButton>(list.data(), "BB_Delete")->click();
    QCOMPARE(list->model()->rowCount(), 3);
    m_shop->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    child<QPushButton>(list.data(), "BB_Delete")->click();
    QCOMPARE(column(list->model(), QStringLiteral("PayoutName")),
        (QVariantList {QStringLiteral("水电费"), QStringLiteral("网费")}));
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_PayoutList where PayoutName = '房租'")), rent);
    list->close();
    QCOMPARE(list->modalResult(), int(mrOk));
}

// A null date leaves that end of the range open, and an empty text does not filter. The amounts
// are given in ascending order to match moneyColumn, and each occurs once in the fixture, so an
// amount stands for its record.
void ExpenseWindowsTest::expenseListFilters_data()
{
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<bool>("unpaid");
    QTest::addColumn<QList<double>>("amounts");
    const QDate first(2026, 4, 1);
    const QDate last(2026, 4, 30);
    QTest::newRow("every expense") << QDate() << QDate() << QString() << QString() << false
                                   << QList<double> {3, 6, 8, 20, 100, 250.5, 500, 700, 3000};
    // The expenses of 3 and 250.5 lie on 30 April, as the next row shows, so an end bound that
    // stopped at the start of that day would lose both.
    QTest::newRow("April, both bound days whole")
        << first << last << QString() << QString() << false << QList<double> {3, 6, 8, 20, 100, 250.5, 3000};
    QTest::newRow("from the last day on")
        << last << QDate() << QString() << QString() << false << QList<double> {3, 250.5, 700};
    QTest::newRow("up to the end of a day")
        << QDate() << QDate(2026, 3, 31) << QString() << QString() << false << QList<double> {500};
    // Taken as a wildcard, the underscore would match any name with at least one character, and
    // nearly everything would be listed.
    QTest::newRow("item: _ taken literally")
        << QDate() << QDate() << QStringLiteral("_") << QString() << false << QList<double> {250.5};
    // As a wildcard pattern this would also find the 运费 entries of 6 and 8. The blanks around the
    // text are not part of the search.
    QTest::newRow("item: % taken literally, trimmed")
        << QDate() << QDate() << QStringLiteral(" 费% ") << QString() << false << QList<double> {20};
    // The quotes belong to the remark searched for. Pasted unescaped into the SQL text they would
    // end the string early.
    QTest::newRow("remark with quotes") << QDate() << QDate() << QString() << QStringLiteral("'税'") << false
                                        << QList<double> {250.5};
    QTest::newRow("remark and item together")
        << QDate() << QDate() << QStringLiteral("广告") << QStringLiteral("100%") << false << QList<double> {100};
    // Only records marked as unpaid count here. Of the two, 700 lies after April, so the next row
    // keeps just 100.
    QTest::newRow("unpaid only: an empty or missing mark is paid")
        << QDate() << QDate() << QString() << QString() << true << QList<double> {100, 700};
    QTest::newRow("unpaid in April") << first << last << QString() << QString() << true << QList<double> {100};
}

// Sets the filter given by the data row and checks four things against the same expected amounts:
// the rows, the footer sum, the record count and the payment mark.
void ExpenseWindowsTest::expenseListFilters()
{
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    QFETCH(QString, item);
    QFETCH(QString, memo);
    QFETCH(bool, unpaid);
    QFETCH(QList<double>, amounts);
    QScopedPointer<TFManPayoutList> list(new TFManPayoutList);
    list->setFreeOnClose(false);
    // It opens on every expense, newest first.
    QCOMPARE(list->model()->rowCount(), 9);
    QCOMPARE(list->model()->value(0, QStringLiteral("PayoutMoney")).toDouble(), 700.0);
    DatePicking::setRange(list.data(), begin, end);
    child<QLineEdit>(list.data(), "edtPayoutName")->setText(item);
    child<QLineEdit>(list.data(), "edtMemo")->setText(memo);
    auto* unpaidBox = child<QCheckBox>(list.data(), "chkNotPay");
    // The check box starts the query by itself, so the dates and texts have to be in place before
    // it is clicked. The other rows go through the button, which covers both ways of starting.
    if (unpaid)
        unpaidBox->click(); // runs the query at once
    else
        child<QPushButton>(list.data(), "btnStat")->click();
    QCOMPARE(moneyColumn(list->model(), QStringLiteral("PayoutMoney")), amounts);
    double sum = 0;
    for (double a : amounts)
        sum += a;
    // The footer always shows two decimals: the April amounts add up to 3387.5 and appear as
    // "3387.50".
    QCOMPARE(footer(list->grid(), QStringLiteral("PayoutMoney")), QString::number(sum, 'f', 2));
    QCOMPARE(child<QLabel>(list.data(), "lblCount")->text(), QStringLiteral("记录数：%1").arg(amounts.size()));
    // Bites only in the unpaid rows; without that filter the condition is true for any mark.
    for (const QVariant& mark : column(list->model(), QStringLiteral("payIsDone")))
        QVERIFY(!unpaid || mark.toString() == QStringLiteral("未支付"));
}

// The column mrefDef2 of a sale holds the total of its fees. Changing or deleting a fee in the
// expense list has to write that total as well, or the sale and its expenses would disagree.
void ExpenseWindowsTest::feesWrittenFromTheListMoveTheirSale()
{
    QCOMPARE(number("select mrefDef2 from S_SaleMaster where SaleNo = ?", {m_ids.s2}), 8.0);
    QScopedPointer<TFManPayoutList> list(new TFManPayoutList);
    list->setFreeOnClose(false);
    list->show();
    child<QLineEdit>(list.data(), "edtPayoutName")->setText(QStringLiteral("运费"));
    child<QPushButton>(list.data(), "btnStat")->click();
    // Looked up by sale number, because the filter leaves two 运费 rows and their order depends on
    // the dates.
    const int row = list->model()->findRow(QStringLiteral("SaleNo"), m_ids.s2);
    QVERIFY(row >= 0);
    QCOMPARE(list->model()->value(row, QStringLiteral("CustomName")).toString(), QStringLiteral("张三"));
    QCOMPARE(list->model()->value(row, QStringLiteral("CustomCompany")).toString(), QStringLiteral("甲公司"));

    // Changed in its editor ("修改(&V)"): the sale's fee total follows.
    list->grid()->setCurrentRow(row);
    ModalDriver::whenModal<TFEditPayoutList>([this](TFEditPayoutList* editor) {
        const auto closeAtEnd = qScopeGuard([editor] { editor->close(); });
        QCOMPARE(editor->windowTitle(), QStringLiteral("查看支出登记"));
        child<NumberEdit>(editor, "edtMoney")->setValue(12.5);
        m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        child<QPushButton>(editor, "BB_Save")->click();
    });
    child<QPushButton>(list.data(), "BB_Edit")->click();
    QCOMPARE(number("select mrefDef2 from S_SaleMaster where SaleNo = ?", {m_ids.s2}), 12.5);
    // The list is read again after the save and must return to the same fee. The deletion below
    // acts on the current row, so it relies on this.
    QCOMPARE(list->model()->value(list->grid()->currentRow(), QStringLiteral("SaleNo")).toString(), m_ids.s2);
    // The changed fee of 12.50 and the other 运费 entry of 6.00 make 18.50.
    QCOMPARE(footer(list->grid(), QStringLiteral("PayoutMoney")), QStringLiteral("18.50"));

    // Deleted from the list: the fee total of its sale drops in the same write.
    m_shop->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    child<QPushButton>(list.data(), "BB_Delete")->click();
    QCOMPARE(number("select mrefDef2 from S_SaleMaster where SaleNo = ?", {m_ids.s2}), 0.0);
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_PayoutList where SaleNo = ?"), {m_ids.s2}), 0);
    QCOMPARE(list->model()->rowCount(), 1);
    // A new expense from the list carries no sale number.
    ModalDriver::whenModal<TFEditPayoutList>([this](TFEditPayoutList* editor) {
        const auto closeAtEnd = qScopeGuard([editor] { editor->close(); });
        QCOMPARE(editor->windowTitle(), QStringLiteral("支出登记"));
        // The date comes from the fixed clock, not from the day on which the test runs.
        QCOMPARE(child<DateTimeBox>(editor, "dtpDate")->dateTime().date(), QDate(2026, 4, 20));
        // The list is still filtered by this name, so the new expense shows up there and the row
        // count goes from 1 to 2.
        child<QComboBox>(editor, "edtPayoutName")->setEditText(QStringLiteral("运费"));
        child<NumberEdit>(editor, "edtMoney")->setValue(7.0);
        m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        child<QPushButton>(editor, "BB_Save")->click();
    });
    child<QPushButton>(list.data(), "BB_Append")->click();
    QCOMPARE(list->model()->rowCount(), 2);
    // The column must be null: an expense of its own is stored without a number, not with an empty
    // one.
    QVERIFY(ShopFixture::value(QStringLiteral("select SaleNo from S_PayoutList where PayoutMoney = 7")).isNull());
    list->close();
    QCOMPARE(list->modalResult(), int(mrOk));
    // Only entries that mention this sale are looked at; after the change and the deletion there
    // may be none.
    QCOMPARE(LedgerCheck::sales(db()).filter(m_ids.s2), QStringList());
}

// Runs through the four situations an expense can be in and checks which commands the menu offers.
// Viewing the sale or the customer depends on whether that record still exists, not on whether the
// expense carries a number.
void ExpenseWindowsTest::viewCommandsFollowTheRow()
{
    QScopedPointer<TFManPayoutList> list(new TFManPayoutList);
    list->setFreeOnClose(false);
    struct Case
    {
        // Used to find the row, which works because no two fixture expenses have the same amount.
        double amount;
        bool sale;
        bool customer;
    };
    // A fee of a sale with its customer; of a sale whose customer is gone; of a sale that is gone; no fee.
    for (const Case& c :
        {Case {8, true, true}, Case {3, true, false}, Case {6, false, false}, Case {3000, false, false}}) {
        const int row = list->model()->findRow(QStringLiteral("PayoutMoney"), c.amount);
        QVERIFY(row >= 0);
        list->grid()->setCurrentRow(row);
        // The menu is never opened here, so its state has to be brought up to date by hand after
        // the row changes.
        list->updateMenu();
        const auto enabled
            = [&](const char* name) { return list->menu()->findChild<QAction*>(QLatin1String(name))->isEnabled(); };
        QVERIFY(enabled("N_View"));
        QCOMPARE(enabled("N_Sale"), c.sale);
        QCOMPARE(enabled("N_Customer"), c.customer);
        // Only the expense of 3000 has no sale number. The one of 6 still carries one, yet N_Sale
        // is disabled for it because the sale is gone.
        QCOMPARE(list->model()->value(row, QStringLiteral("SaleNo")).toString().isEmpty(), c.amount == 3000);
    }
    // An empty list offers none of the three.
    child<QLineEdit>(list.data(), "edtPayoutName")->setText(QStringLiteral("不存在的项目"));
    child<QPushButton>(list.data(), "btnStat")->click();
    list->updateMenu();
    for (const char* name : {"N_View", "N_Sale", "N_Customer"})
        QVERIFY(!list->menu()->findChild<QAction*>(QLatin1String(name))->isEnabled());
}

void ExpenseWindowsTest::expenseListExportsAndPrints()
{
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    QScopedPointer<TFManPayoutList> list(new TFManPayoutList);
    list->setFreeOnClose(false);
    DatePicking::setRange(list.data(), QDate(2026, 4, 1), QDate(2026, 4, 30));
    child<QPushButton>(list.data(), "btnStat")->click();
    const QString file = m_shop->folder().file(QStringLiteral("expenses"));
    // The answer to the file dialog is queued before the click. The name has no extension; the
    // export adds .xlsx, which is why the script below opens the longer name.
    dialogs.queueFile(file, QStringLiteral("Excel文件(*.xlsx)"));
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("导出完成"));
    child<QPushButton>(list.data(), "BB_Export")->click();
    QCOMPARE(dialogs.captions, QStringList {QStringLiteral("导出文件")});
    // Read back by another program: titles, seven expenses, the footer with the sum.
    QByteArray out;
    // Needs a Python with openpyxl. The script prints the sheet as JSON, and default=str turns
    // cells JSON has no type for, such as dates, into text.
    QVERIFY(ShopFixture::python(QStringLiteral("import json,sys,openpyxl\n"
                                               "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                               "print(json.dumps([list(r) for r in ws.iter_rows(values_only=True)], "
                                               "default=str))"),
        {file + QStringLiteral(".xlsx")}, &out));
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    // One title row, seven expenses in April and one footer row make nine, so the footer is at
    // index 8.
    QCOMPARE(rows.size(), 9);
    QCOMPARE(rows[0].toArray()[0].toString(), QStringLiteral("支出日期"));
    const QByteArray lastRow = QJsonDocument(rows[8].toArray()).toJson();
    QVERIFY2(lastRow.contains("3387.50") && lastRow.contains("合计"), lastRow.constData());

    child<QPushButton>(list.data(), "BB_Print")->click();
    // The title is built from the chosen range, so it also shows that both dates reached the
    // printout.
    QCOMPARE(dialogs.previewTitles, QStringList {QStringLiteral("2026-04-01至2026-04-30支出费用列表")});
    const QString text = PdfTools::text(dialogs.previewFiles.value(0));
    QVERIFY2(text.contains(QStringLiteral("电费_四月")) && text.contains(QStringLiteral("3387.50")), qPrintable(text));
}

// Takes the income list through filtering, adding, changing and deleting in one go. The date range
// set along the way stays in force, so each step builds on the rows the one before has left.
void ExpenseWindowsTest::incomeListAddsFiltersAndDeletes()
{
    QScopedPointer<TFManIncomeList> list(new TFManIncomeList);
    list->setFreeOnClose(false);
    list->show();
    QCOMPARE(list->model()->rowCount(), 4);
    QCOMPARE(list->model()->value(0, QStringLiteral("IncomeMoney")).toDouble(), 99.0); // newest first
    DatePicking::setRange(list.data(), QDate(2026, 4, 1), QDate(2026, 4, 30));
    child<QPushButton>(list.data(), "btnStat")->click();
    // Two of the four records are in April, and the footer adds 1.11 and 50.25 to 51.36.
    QCOMPARE(moneyColumn(list->model(), QStringLiteral("IncomeMoney")), (QList<double> {1.11, 50.25}));
    QCOMPARE(footer(list->grid(), QStringLiteral("IncomeMoney")), QStringLiteral("51.36"));
    // "_" is a character, not a wildcard: "利息_活期" only.
    child<QLineEdit>(list.data(), "edtIncomeName")->setText(QStringLiteral("_"));
    // Return in the text box starts the query without the button.
    QTest::keyClick(child<QLineEdit>(list.data(), "edtIncomeName"), Qt::Key_Return);
    QCOMPARE(moneyColumn(list->model(), QStringLiteral("IncomeMoney")), (QList<double> {1.11}));
    QCOMPARE(child<QLabel>(list.data(), "lblCount")->text(), QStringLiteral("记录数：1"));

    // The date buttons fill both boxes: this month is April 2026.
    child<QLineEdit>(list.data(), "edtIncomeName")->clear();
    // The button also runs the query: the list shows the March record of 88 with no click on
    // btnStat.
    pressRange(list.data(), QStringLiteral("上月"));
    QCOMPARE(child<CheckedDateEdit>(list.data(), "DE_Begin")->date(), QDate(2026, 3, 1));
    QCOMPARE(child<CheckedDateEdit>(list.data(), "DE_End")->date(), QDate(2026, 3, 31));
    QCOMPARE(moneyColumn(list->model(), QStringLiteral("IncomeMoney")), (QList<double> {88}));

    // A new record needs an item; it is dated today unless changed.
    pressRange(list.data(), QStringLiteral("本月"));
    ModalDriver::whenModal<TFEditIncomeList>([this](TFEditIncomeList* editor) {
        const auto closeAtEnd = qScopeGuard([editor] { editor->close(); });
        QCOMPARE(editor->windowTitle(), QStringLiteral("其它收入登记"));
        child<NumberEdit>(editor, "edtMoney")->setValue(20.5);
        // The first save is refused for the missing item and the editor stays usable. The amount
        // entered before it is kept, and the second save stores 20.5.
        m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("请填写收入项目。"));
        child<QPushButton>(editor, "BB_Save")->click();
        child<QLineEdit>(editor, "edtIncomeName")->setText(QStringLiteral("押金退回"));
        // The quotes in the remark must not disturb the write.
        child<QPlainTextEdit>(editor, "edtMemo")->setPlainText(QStringLiteral("供应商'甲'"));
        m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        child<QPushButton>(editor, "BB_Save")->click();
    });
    child<QPushButton>(list.data(), "BB_Append")->click();
    QCOMPARE(moneyColumn(list->model(), QStringLiteral("IncomeMoney")), (QList<double> {1.11, 20.5, 50.25}));
    // Only the first ten characters are compared, which leaves out any time of day stored with the
    // date.
    QCOMPARE(ShopFixture::value(QStringLiteral("select IncomeDate from S_IncomeList where IncomeName = '押金退回'"))
                 .toString()
                 .left(10),
        QStringLiteral("2026-04-20"));

    // Changed ("修改(&V)"): the list moves back to the record.
    const int row = list->model()->findRow(QStringLiteral("IncomeName"), QStringLiteral("废品回收"));
    list->grid()->setCurrentRow(row);
    ModalDriver::whenModal<TFEditIncomeList>([this](TFEditIncomeList* editor) {
        const auto closeAtEnd = qScopeGuard([editor] { editor->close(); });
        QCOMPARE(editor->windowTitle(), QStringLiteral("查看收入登记"));
        QVERIFY(!child<QPushButton>(editor, "BB_Append")->isVisible());
        // The new date is still in April, so the record stays within the filter while its place in
        // the newest-first list may change. The checks below follow the current row for that
        // reason.
        child<DateTimeBox>(editor, "dtpDate")->setDateTime(QDateTime(QDate(2026, 4, 29), QTime(0, 0)));
        m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        child<QPushButton>(editor, "BB_Save")->click();
    });
    child<QPushButton>(list.data(), "BB_Edit")->click();
    QCOMPARE(list->model()->value(list->grid()->currentRow(), QStringLiteral("IncomeName")).toString(),
        QStringLiteral("废品回收"));
    QCOMPARE(list->model()->value(list->grid()->currentRow(), QStringLiteral("IncomeDate")).toString().left(10),
        QStringLiteral("2026-04-29"));

    m_shop->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    child<QPushButton>(list.data(), "BB_Delete")->click();
    // 废品回收 was the record of 50.25, so 1.11 and the newly added 20.5 remain.
    QCOMPARE(moneyColumn(list->model(), QStringLiteral("IncomeMoney")), (QList<double> {1.11, 20.5}));
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_IncomeList where IncomeName = '废品回收'")), 0);
    list->updateMenu();
    QVERIFY(list->menu()->findChild<QAction*>(QStringLiteral("N_Delete"))->isEnabled());
    list->close();
    QCOMPARE(list->modalResult(), int(mrOk));
}

void ExpenseWindowsTest::moneyBoxesTakeTwoDecimals_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("stored");
    for (const char* window : {"支出金额", "收入金额", "默认金额"}) {
        const QString w = QString::fromUtf8(window);
        QTest::newRow(qPrintable(w + QStringLiteral(" -12.345")))
            << w << QStringLiteral("-12.345") << QStringLiteral("-12.34") << -12.34;
        QTest::newRow(qPrintable(w + QStringLiteral(" 0.005")))
            << w << QStringLiteral("0.005") << QStringLiteral("0.00") << 0.0;
        QTest::newRow(qPrintable(w + QStringLiteral(" 7.5")))
            << w << QStringLiteral("7.5") << QStringLiteral("7.5") << 7.5;
    }
}

// The window column picks the editor. Each branch starts a new record, fills in the name the save
// needs and prepares the query that finds the stored amount by that name; the rest is shared,
// since the amount box is called edtMoney in all three.
void ExpenseWindowsTest::moneyBoxesTakeTwoDecimals()
{
    QFETCH(QString, window);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(double, stored);
    // Typed key by key: a third decimal does not get into the box, so what it shows is what is stored.
    std::unique_ptr<FormBase> editor;
    QString sql;
    if (window == QStringLiteral("支出金额")) {
        auto* e = new TFEditPayoutList;
        // Handed to the smart pointer at once, so the editor is freed even if a later check ends
        // the test early.
        editor.reset(e);
        e->BB_appendClick();
        child<QComboBox>(e, "edtPayoutName")->setEditText(QStringLiteral("退货运费"));
        sql = QStringLiteral("select PayoutMoney from S_PayoutList where PayoutName = '退货运费'");
    } else if (window == QStringLiteral("收入金额")) {
        auto* e = new TFEditIncomeList;
        editor.reset(e);
        e->BB_appendClick();
        child<QLineEdit>(e, "edtIncomeName")->setText(QStringLiteral("旧货回收"));
        sql = QStringLiteral("select IncomeMoney from S_IncomeList where IncomeName = '旧货回收'");
    } else {
        auto* e = new TFEditPayoutName;
        editor.reset(e);
        e->BB_appendClick();
        child<QLineEdit>(e, "edtPayoutName")->setText(QStringLiteral("快递费"));
        sql = QStringLiteral("select PayoutMoney from S_PayoutType where PayoutName = '快递费'");
    }
    // The smart pointer owns the window, so the window must not delete itself when it closes after
    // the save.
    editor->setFreeOnClose(false);
    auto* money = child<NumberEdit>(editor.get(), "edtMoney");
    money->clear();
    QTest::keyClicks(money, typed);
    QCOMPARE(money->text(), shown);
    // Pasted as well.
    money->selectAll();
    QApplication::clipboard()->setText(typed);
    money->paste();
    QCOMPARE(money->text(), shown);
    // Typed once more, so the amount that gets saved comes from the keyboard and not from the
    // clipboard.
    money->clear();
    QTest::keyClicks(money, typed);
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    child<QPushButton>(editor.get(), "BB_Save")->click();
    QCOMPARE(number(sql), stored);
}

ORVANE_TEST_CLASS(ExpenseWindowsTest)

#include "tst_expensewindows.moc"
