/*
 * Tests the suppliers' list, their editor, the two pickers used by a purchase, and the import and
 * export of workbooks. Before every row init sets up a new shop with three suppliers whose texts
 * are chosen to trip careless searches, and the tests count and compare against these three.
 * Imports go through a fixed path: a workbook is written or taken from the fixtures, opened in the
 * import window, the expected messages are queued, importClick runs, and the table S_GoodsProvider
 * is read back. Modal windows are handled by callbacks that are set before the call that opens
 * them. cleanup then checks that the queued messages came and that no modal wait ran out.
 */
#include "core/MainCommands.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/EditGoodsBuy.h"
#include "shop/EditProvider.h"
#include "shop/ImportProvider.h"
#include "shop/ManGoodsBuy.h"
#include "shop/ManProvider.h"
#include "shop/QuickSBuyer.h"
#include "shop/ShopCommands.h"
#include "shop/logic/BuySave.h"
#include "shop/logic/ProviderImporter.h"
#include "shop/logic/Providers.h"
#include "shop/logic/QuickProviders.h"
#include "shop/logic/RetailConfig.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/BadWorkbooks.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

QVariant cell(const QString& sql, const QVariantList& values = {})
{
    return ShopFixture::value(sql, values);
}

// A workbook written by openpyxl: rows of values (null: an empty cell; a JSON number an integer or real cell).
bool writeXlsx(const QString& path, const QJsonArray& rows)
{
    // The rows travel through a JSON file beside the workbook, which keeps the types of the cells
    // and avoids long arguments on the command line.
    const QString json = path + QStringLiteral(".json");
    QFile f(json);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(rows).toJson());
    // Closed before Python starts, so that the buffered text is on disk when the script reads it.
    f.close();
    // A row that is null as a whole becomes an empty append, which leaves a blank line in the
    // sheet instead of moving the next row up.
    return ShopFixture::python(QStringLiteral("import sys,json,openpyxl\n"
                                              "wb=openpyxl.Workbook(); ws=wb.active; ws.title='供应商'\n"
                                              "for r in json.loads(open(sys.argv[2],encoding='utf-8').read()):\n"
                                              "  ws.append([] if r is None else r)\n"
                                              "wb.save(sys.argv[1])\n"),
        {path, json});
}

const QJsonValue null = QJsonValue::Null;

} // namespace

class ProvidersTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void searchBoxesFindTextsAsTyped_data();
    void searchBoxesFindTextsAsTyped();
    void theListShowsTheEighteenColumnsInOrder();
    void aProviderWithPurchasesIsNeverDeleted();
    void theEditorSavesAgainAndSaysWhyNot();
    void theEditorOpensItsProvidersPurchases();
    void pickersHandTheProviderToThePurchase();
    void theQuickPickerMatchesInitialsAndNumbers_data();
    void theQuickPickerMatchesInitialsAndNumbers();
    void anOpenpyxlWorkbookImportsItsDigitsAsShown();
    void badRowsStopTheImportUnderTheirSheetLines();
    void namesOnFileAreAskedAbout();
    void aLibreOfficeWorkbookImports();
    void aRefusedWorkbookLeavesNothingOnShowAndDamagedOnesAreNamed();
    void errorsOfAReadOnlyFolderGoToTheUsersFolder();
    void theExportedListImportsAgain();
    void theMainWindowOpensTheLists();

private:
    int addPurchase(int provider);

    std::unique_ptr<ShopFixture> m_fx;
    // Ids of the three suppliers that init stores, in the order in which they are added.
    int m_hongda = 0, m_huaxin = 0, m_yongsheng = 0;
};

// The suppliers are picked for the searches. Only the second has an underscore in its name and a
// percent sign in its remark, the third has 100 in its remark without a percent sign, and the
// number 13800138000 stands once as a mobile number and once inside a telephone number.
void ProvidersTest::init()
{
    Clock::setFixed(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
    m_fx = std::make_unique<ShopFixture>();
    RetailConfig::setProfitChk(m_fx->folder().path(), true);
    DM_ADOConn->SetLogUserName(QStringLiteral("张会计"));
    m_hongda = ShopFixture::addProvider(QStringLiteral("宏达商贸"),
        {{"GProviderNo", "P01"}, {"GProviderLink", "王明"}, {"GTel", "0571-88886666"}, {"GMobileNo", "13800138000"},
            {"GWhatSale", "饮料"}, {"GProviderAdd", "杭州市人民路1号"}, {"GRemark", "月结30天"}});
    m_huaxin = ShopFixture::addProvider(QStringLiteral("华信电子_一厂"),
        {{"GProviderNo", "P02"}, {"GProviderLink", "李四"}, {"GTel", "020-1234"}, {"GMobileNo", "13912345678"},
            {"GWhatSale", "电子元件"}, {"GProviderAdd", "广州市"}, {"GRemark", "100%现结"}});
    m_yongsheng = ShopFixture::addProvider(
        QStringLiteral("永盛五金"), {{"GProviderNo", "xhw-03"}, {"GTel", "13800138000转8"}, {"GRemark", "满100返5"}});
}

// Late deletions run while the shop still exists, and the result of the messages is saved before
// the fixture goes. The checks stand at the end because a failing one leaves the function at once.
void ProvidersTest::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

// Stores a purchase of one paper cup from the given supplier and returns 1 if it was saved, 0 if
// not, so that callers can compare the result with QCOMPARE. The reason for a failure goes to the
// log.
int ProvidersTest::addPurchase(int provider)
{
    const int type = ShopFixture::addType(QStringLiteral("杂货"));
    const int goods = ShopFixture::addGoods(QStringLiteral("纸杯"), type);
    BuyDraft d;
    // The fixed clock's day, 2026-03-14, followed by 0001. A test that calls this twice hands in
    // the same number both times and expects both purchases to be saved.
    d.buyNo = QStringLiteral("202603140001");
    d.buyDate = Clock::now();
    d.providerId = provider;
    BuyLine l;
    l.goodsLibId = goods;
    // The amounts have to agree: 1 piece at a price of 2 makes money 2.
    l.quantity = 1;
    l.price = 2;
    l.money = 2;
    l.cost = 2;
    d.lines << l;
    const BuySave::Result r = BuySave::save(db(), d, Clock::now());
    if (!r.ok)
        qWarning("%s", qPrintable(r.error));
    return r.ok ? 1 : 0;
}

void ProvidersTest::searchBoxesFindTextsAsTyped_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("all empty") << "edtName"
                               << "" << QStringList {"华信电子_一厂", "宏达商贸", "永盛五金"};
    // The blanks around the text must be ignored. 宏达商贸 is found by its mobile number and 永盛五金 by
    // its telephone number, although there is only one box for both.
    QTest::newRow("mobile or telephone") << "edtPhone"
                                         << " 13800 " << QStringList {"宏达商贸", "永盛五金"};
    // In a LIKE pattern a bare underscore stands for one arbitrary character and would find all
    // three suppliers; it must find just the one whose name contains it.
    QTest::newRow("an underscore is a character") << "edtName"
                                                  << "_" << QStringList {"华信电子_一厂"};
    // Taken as a wildcard, the percent sign would let 满100返5 match as well, and 永盛五金 would be
    // found too.
    QTest::newRow("a percent sign is a character") << "edtRemark"
                                                   << "100%" << QStringList {"华信电子_一厂"};
    // Put into the statement as it is, the quote would end the string early and break the query.
    // The right answer is an empty list and no message.
    QTest::newRow("a quote") << "edtRemark"
                             << "月'结" << QStringList {};
    QTest::newRow("contact") << "edtLink"
                             << "王" << QStringList {"宏达商贸"};
    QTest::newRow("products") << "edtWhatSale"
                              << "电子" << QStringList {"华信电子_一厂"};
    QTest::newRow("address") << "edtAddress"
                             << "人民路" << QStringList {"宏达商贸"};
}

// Types one text into one box and compares both the names found and the count under the list.
void ProvidersTest::searchBoxesFindTextsAsTyped()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QScopedPointer<TFManProvider> list(new TFManProvider);
    list->setFreeOnClose(false);
    child<QLineEdit>(list.data(), qPrintable(box))->setText(text);
    // Sends the signal of the Enter key directly, which starts the search without the window
    // having the focus.
    emit child<QLineEdit>(list.data(), qPrintable(box))->returnPressed();
    QStringList names;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        names << list->model()->value(r, QStringLiteral("GProviderName")).toString();
    // Both lists are sorted because only the set of suppliers matters here, not the order in which
    // the list shows them.
    names.sort();
    found.sort();
    QCOMPARE(names, found);
    QCOMPARE(child<QLabel>(list.data(), "lblCount")->text(), QStringLiteral("记录数：%1").arg(found.size()));
}

void ProvidersTest::theListShowsTheEighteenColumnsInOrder()
{
    QScopedPointer<TFManProvider> list(new TFManProvider);
    list->setFreeOnClose(false);
    QStringList titles;
    for (int column : list->grid()->visibleColumns())
        titles << list->grid()->columnTitle(column);
    QStringList expected;
    for (const Providers::Column& c : Providers::columns())
        expected << c.title;
    QCOMPARE(titles, expected);
    // The comparison above would still hold if a column were dropped from the definition that both
    // sides use, so the number is checked on its own.
    QCOMPARE(titles.size(), 18);
    // Sorted by number, then name.
    QCOMPARE(list->model()->value(0, QStringLiteral("GProviderNo")).toString(), QStringLiteral("P01"));
}

// Deletes a mixed selection and then a single current row. The supplier with a purchase must stay
// and be named, while the others selected with it are deleted all the same.
void ProvidersTest::aProviderWithPurchasesIsNeverDeleted()
{
    QCOMPARE(addPurchase(m_yongsheng), 1);
    const int fourth = ShopFixture::addProvider(QStringLiteral("末位供应商"), {{"GProviderNo", "Z9"}});
    QScopedPointer<TFManProvider> list(new TFManProvider);
    list->setFreeOnClose(false);
    // Three selected, the fourth not.
    list->grid()->setCurrentRow(list->model()->findRow(QStringLiteral("GProviderID"), m_hongda));
    list->grid()->view()->clearSelection();
    // Select adds to what is already selected, where ClearAndSelect would leave only the last row.
    // Rows widens the one index to the whole line. The rows are looked up by id, so the sorting of
    // the list does not matter.
    for (const int id : {m_hongda, m_huaxin, m_yongsheng})
        list->grid()->view()->selectionModel()->select(
            list->model()->index(list->model()->findRow(QStringLiteral("GProviderID"), id), 1),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Three are selected and one is refused, so two are reported as deleted. Of the four suppliers
    // 永盛五金 and the unselected fourth remain.
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("该供应商:永盛五金已经有供货记录，不能删除！"))
        .expect(MsgIcon::Information, QStringLiteral("共删除2条记录。"));
    list->deleteClick();
    QCOMPARE(ShopFixture::count("select count(*) from S_GoodsProvider"), 2);
    QCOMPARE(
        ShopFixture::count("select count(*) from S_GoodsProvider where GProviderID in (?, ?)", {m_yongsheng, fourth}),
        2);
    // With nothing selected the current row only.
    list->grid()->view()->clearSelection();
    list->grid()->setCurrentRow(list->model()->findRow(QStringLiteral("GProviderID"), fourth));
    // Cleared once more after the row is made current, as that may select it; the deletion has to
    // fall back on the current row.
    list->grid()->view()->clearSelection();
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("共删除1条记录。"));
    list->deleteClick();
    QCOMPARE(ShopFixture::count("select count(*) from S_GoodsProvider"), 1);
    list->show();
    list->close();
    // Closing after a deletion returns OK, which tells the caller that the list has changed.
    QCOMPARE(list->modalResult(), int(mrOk));
}

// Takes one editor through a first save, a second save, a failing save and the limit of the
// remark, with the row in the table checked in between.
void ProvidersTest::theEditorSavesAgainAndSaysWhyNot()
{
    auto* editor = new TFEditProvider;
    editor->setFreeOnClose(false);
    editor->appendClick();
    editor->field(QStringLiteral("GProviderName"))->setText(QStringLiteral("新丰粮油"));
    // Nineteen digits are more than a floating-point number holds, so the account number comes
    // back unchanged only if it is kept as text throughout.
    editor->field(QStringLiteral("GBankID"))->setText(QStringLiteral("6222021234567890123"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor->saveClick());
    // The id is known only after the first save; the button for the purchases becomes usable at
    // the same time.
    const int id = editor->providerId();
    QVERIFY(child<QPushButton>(editor, "BB_Purchases")->isEnabled());
    // Saving again changes the same provider.
    editor->field(QStringLiteral("GProviderLink"))->setText(QStringLiteral("赵六"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor->saveClick());
    // One row of this name shows that the second save was an update and not another insert.
    QCOMPARE(ShopFixture::count("select count(*) from S_GoodsProvider where GProviderName = '新丰粮油'"), 1);
    QCOMPARE(cell("select GProviderLink from S_GoodsProvider where GProviderID = ?", {id}).toString(),
        QStringLiteral("赵六"));
    QCOMPARE(cell("select GBankID from S_GoodsProvider where GProviderID = ?", {id}).toString(),
        QStringLiteral("6222021234567890123"));
    // A failed save says why and keeps what was typed; the window still returns OK for the earlier saves.
    QVERIFY(Db::exec(db(),
        "create trigger no_write before update on S_GoodsProvider begin "
        "select raise(abort, '磁盘已满'); end"));
    editor->field(QStringLiteral("GFax"))->setText(QStringLiteral("0571-1"));
    m_fx->messages().expect(MsgIcon::Error, QStringLiteral("无法保存供应商信息。\n\r\n\r保存出错：磁盘已满"));
    QVERIFY(!editor->saveClick());
    // What the user typed must still be there after the failure, so that it can be saved later.
    QCOMPARE(editor->field(QStringLiteral("GFax"))->text(), QStringLiteral("0571-1"));
    QVERIFY(Db::exec(db(), "drop trigger no_write"));
    // The remark holds 5000 characters, not one more.
    auto* memo = child<QPlainTextEdit>(editor, "memRemark");
    // One character over the limit is refused, and exactly 5000 are accepted right after it in the
    // same editor.
    memo->setPlainText(QString(5001, QChar(u'备')));
    m_fx->messages().expect(
        MsgIcon::Error, QStringLiteral("无法保存供应商信息。\n\r\n\r保存出错：备注不能超过5000个字。"));
    QVERIFY(!editor->saveClick());
    memo->setPlainText(QString(5000, QChar(u'备')));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor->saveClick());
    editor->show();
    editor->close();
    QCOMPARE(editor->modalResult(), int(mrOk));
    delete editor;
}

// Each of two suppliers gets a purchase, so a list that ignored the supplier would show two rows
// instead of one.
void ProvidersTest::theEditorOpensItsProvidersPurchases()
{
    QCOMPARE(addPurchase(m_hongda), 1);
    QCOMPARE(addPurchase(m_huaxin), 1);
    QScopedPointer<TFEditProvider> editor(new TFEditProvider);
    editor->setFreeOnClose(false);
    // Loads the supplier into the editor; the id is passed as text.
    QVERIFY(editor->EditState(QString::number(m_hongda)));
    QVERIFY(!child<QPushButton>(editor.data(), "BB_Append")->isVisible());
    QString caption;
    // Starts at -1 so that a window that never opened is not mistaken for one with no rows.
    int rows = -1;
    ModalDriver::whenModal<TFManGoodsBuy>([&](TFManGoodsBuy* list) {
        caption = list->windowTitle();
        rows = list->model()->rowCount();
        list->close();
    });
    editor->purchasesClick();
    QCOMPARE(caption, QStringLiteral("供应商：宏达商贸 的供应记录"));
    QCOMPARE(rows, 1);
}

// Chooses the supplier of a purchase in three ways, one after the other in the same purchase
// window: from the full list, from the quick picker, and by leaving the picker with Escape.
void ProvidersTest::pickersHandTheProviderToThePurchase()
{
    // Held by a QPointer, since this window is not told to stay alive when it closes and the
    // pointer turns null if the window deletes itself.
    QPointer<TFEditGoodsBuy> entry = new TFEditGoodsBuy;
    entry->BuyAppend();
    entry->show();
    // The list as the picker: a double click hands the provider over and closes with OK.
    ModalDriver::whenModal<TFManProvider>([&](TFManProvider* list) {
        const int row = list->model()->findRow(QStringLiteral("GProviderID"), m_huaxin);
        list->grid()->setCurrentRow(row);
        // The signal stands for the double click. The handler does not close the list itself; the
        // list has to do that for providerClick to return.
        emit list->grid()->rowDoubleClicked(row);
    });
    entry->providerClick();
    QCOMPARE(entry->providerId(), m_huaxin);
    // The quick picker: "hw" finds the initials and the number that contain it; Enter twice takes the first.
    ModalDriver::whenModal<TFQuickSBuyer>([&](TFQuickSBuyer* pick) {
        auto* box = child<QLineEdit>(pick, "edtPY");
        // These letters are the pinyin initials of 永盛五金, which leaves one row in the picker.
        QTest::keyClicks(box, QStringLiteral("yswj"));
        QCOMPARE(pick->model()->rowCount(), 1);
        // The first Enter is sent to the text box and the second to the grid, where it takes the
        // supplier.
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(pick->grid(), Qt::Key_Return);
    });
    entry->quickProviderClick();
    QCOMPARE(entry->providerId(), m_yongsheng);
    // Escape takes nothing.
    ModalDriver::whenModal<TFQuickSBuyer>([&](TFQuickSBuyer* pick) { QTest::keyClick(pick, Qt::Key_Escape); });
    entry->quickProviderClick();
    // The purchase keeps the supplier chosen before, so cancelling neither clears nor changes it.
    QCOMPARE(entry->providerId(), m_yongsheng);
    // The purchase was never saved, so whatever closing asks is answered with yes.
    m_fx->messages().allowOthers(mrYes);
    entry->close();
}

// The names are expected in this very order, the one in which the suppliers were added; the test
// does not sort them.
void ProvidersTest::theQuickPickerMatchesInitialsAndNumbers_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    // 宏伟建材: initials HWJC; xhw-03: a number containing HW.
    QTest::newRow("initials and number, lower case") << "hw" << QStringList {"永盛五金", "宏伟建材"};
    QTest::newRow("empty: everybody") << "" << QStringList {"宏达商贸", "华信电子_一厂", "永盛五金", "宏伟建材"};
    QTest::newRow("a number") << "P0" << QStringList {"宏达商贸", "华信电子_一厂"};
    QTest::newRow("nothing") << "QQ" << QStringList {};
}

void ProvidersTest::theQuickPickerMatchesInitialsAndNumbers()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    // Added as a fourth supplier without a number, so it can be found only by its name's initials
    // and comes last in the picker.
    ShopFixture::addProvider(QStringLiteral("宏伟建材"));
    QScopedPointer<TFQuickSBuyer> pick(new TFQuickSBuyer);
    pick->setFreeOnClose(false);
    pick->filterChanged(typed);
    QStringList names;
    for (int r = 0; r < pick->model()->rowCount(); ++r)
        names << pick->model()->index(r, QuickProvidersModel::ColName).data().toString();
    QCOMPARE(names, found);
    // A picker with rows must already have one of them chosen, and an empty one must offer no id.
    QCOMPARE(pick->GetSelectID() > 0, !found.isEmpty());
}

// Imports text and number cells side by side and checks that the numbers arrive digit for digit,
// without an exponent or a decimal point.
void ProvidersTest::anOpenpyxlWorkbookImportsItsDigitsAsShown()
{
    // Emptied first, so that every row read back below comes from the workbook.
    QVERIFY(Db::exec(db(), "delete from S_GoodsProvider"));
    const QString file = m_fx->folder().file(QStringLiteral("providers.xlsx"));
    // One title is a field name in small letters, and one belongs to no column of the suppliers.
    // The middle record has a value only under that last title, so for the import it is empty.
    QVERIFY(writeXlsx(file,
        QJsonArray {QJsonArray {"编号", "gprovidername", "联系电话", "手机号码", "对公账号", "备注", "不相关"},
            QJsonArray {
                "P001", "宏达商贸", 57188886666LL, 13800138000LL, "6222021234567890123", QString(5000, u'记'), "x"},
            QJsonArray {null, null, null, null, null, null, "只有不导入的列"},
            QJsonArray {"P002", "华信电子", "0571-87654321", 13912345678LL, 622202123456789LL, null, null}}));
    QScopedPointer<TFImportProvider> import(new TFImportProvider);
    import->setFreeOnClose(false);
    QVERIFY(import->openWorkbook(file));
    // The record without usable values still counts after opening; it is dropped during the
    // import, which is why the messages speak of 2 records and 1 deleted.
    QCOMPARE(import->rowCount(), 3);
    // The list follows the order of the suppliers' own columns, not that of the sheet, and holds
    // an empty text where the sheet has no such title.
    const QStringList matched = import->matchedTitles();
    QCOMPARE(matched.value(0), QStringLiteral("编号"));
    QCOMPARE(matched.value(1), QStringLiteral("GPROVIDERNAME"));
    QCOMPARE(matched.value(2), QString()); // 联系人: no such title
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确实要将Excel文件中的数据导入到系统中吗？"), mrYes)
        .expect(MsgIcon::Information,
            QStringLiteral("Excel文件共有记录2条。\r\n\r\n导入的有效记录2条。\r\n\r\n删除的空记录1条。"));
    QVERIFY(import->importClick());
    QCOMPARE(child<QLabel>(import.data(), "lblCount")->text(), QStringLiteral("共2条记录"));
    QSqlQuery q = Db::query(db(),
        "select GProviderNo, GProviderName, GTel, GMobileNo, GBankID, length(GRemark) "
        "from S_GoodsProvider order by GProviderNo");
    QVERIFY(q.next());
    QCOMPARE(q.value(2).toString(), QStringLiteral("57188886666"));
    // Eleven digits do not fit into a 32-bit integer, so this number shows whether the cell is
    // read in a wide enough type.
    QCOMPARE(q.value(3).toString(), QStringLiteral("13800138000"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("6222021234567890123"));
    QCOMPARE(q.value(5).toInt(), 5000);
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QStringLiteral("华信电子"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("0571-87654321"));
    // Fifteen digits in a number cell are still exact; the next test uses 19 digits and expects
    // them to be refused.
    QCOMPARE(q.value(4).toString(), QStringLiteral("622202123456789"));
    QVERIFY(!q.next());
}

// One good line and two bad ones: nothing at all is imported, and the error file names the bad
// lines by their numbers in the sheet.
void ProvidersTest::badRowsStopTheImportUnderTheirSheetLines()
{
    const QString file = m_fx->folder().file(QStringLiteral("bad.xlsx"));
    QVERIFY(writeXlsx(file,
        QJsonArray {QJsonArray {"编号", "供应商名称", "对公账号", "备注"}, QJsonArray {"P1", "甲", null, null},
            QJsonArray {"P2", "乙", 6222021234567890123.0, null},
            QJsonArray {"P3-0123456789-ABCDEFGH", "丙", null, QString(5001, u'记')}}));
    ScriptedFileDialogs dialogs;
    QScopedPointer<TFImportProvider> import(new TFImportProvider);
    import->setFreeOnClose(false);
    QVERIFY(import->openWorkbook(file));
    const int before = ShopFixture::count("select count(*) from S_GoodsProvider");
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确实要将Excel文件中的数据导入到系统中吗？"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("EXCEL数据有错误！请检查。"));
    QVERIFY(!import->importClick());
    // The first record was good, yet it must not be stored either: the import takes the whole
    // sheet or nothing.
    QCOMPARE(ShopFixture::count("select count(*) from S_GoodsProvider"), before);
    const QString errors = m_fx->folder().file(QStringLiteral("ErrorInfo.txt"));
    // The error file is written into the shop's folder and handed to the desktop once.
    QCOMPARE(dialogs.openedDocuments, QStringList {errors});
    QFile f(errors);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The rows as the sheet numbers them: the 19-digit number in line 3, the long number and remark in line 4.
    QVERIFY2(text.contains(QStringLiteral("第3行：")) && text.contains(QStringLiteral("对公账号的数字超过15位")),
        qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("第4行："))
            && text.contains(QStringLiteral("编号超过长度：P3-0123456789-ABCDEFGH"))
            && text.contains(QStringLiteral("备注超过长度：")),
        qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("第2行")));
}

void ProvidersTest::namesOnFileAreAskedAbout()
{
    const QString file = m_fx->folder().file(QStringLiteral("again.xlsx"));
    QVERIFY(writeXlsx(file,
        QJsonArray {QJsonArray {"供应商名称", "联系人"}, QJsonArray {"宏达商贸", "王明"},
            QJsonArray {"新丰粮油", "钱七"}, QJsonArray {"新丰粮油", "孙八"}}));
    const auto run = [&](int answer, const QStringList& told,
                         const QString& asked = QStringLiteral("第2行：宏达商贸\r\n第4行：新丰粮油\r\n\r\n")) {
        QScopedPointer<TFImportProvider> import(new TFImportProvider);
        import->setFreeOnClose(false);
        if (!import->openWorkbook(file))
            return false;
        // Queued only after the workbook has opened, in the order in which importClick asks.
        m_fx->messages()
            .expect(MsgIcon::Question, QStringLiteral("确实要将Excel文件中的数据导入到系统中吗？"), mrYes)
            .expectPrefix(MsgIcon::Question, asked, answer);
        for (const QString& text : told)
            m_fx->messages().expect(MsgIcon::Information, text);
        return import->importClick();
    };
    const int before = ShopFixture::count("select count(*) from S_GoodsProvider");
    QVERIFY(!run(mrCancel, {}));
    QCOMPARE(ShopFixture::count("select count(*) from S_GoodsProvider"), before);
    // Yes skips the names on file and the sheet's second 新丰粮油.
    QVERIFY(run(mrYes,
        {QStringLiteral("Excel文件共有记录1条。\r\n\r\n导入的有效记录1条。"),
            QStringLiteral("跳过名称已经存在的供应商2条。")}));
    QCOMPARE(ShopFixture::count("select count(*) from S_GoodsProvider"), before + 1);
    QCOMPARE(ShopFixture::count("select count(*) from S_GoodsProvider where GProviderName = '新丰粮油'"), 1);
    // No imports them all.
    QVERIFY(run(mrNo, {QStringLiteral("Excel文件共有记录3条。\r\n\r\n导入的有效记录3条。")},
        QStringLiteral("第2行：宏达商贸\r\n第3行：新丰粮油\r\n第4行：新丰粮油\r\n\r\n")));
    QCOMPARE(ShopFixture::count("select count(*) from S_GoodsProvider where GProviderName = '新丰粮油'"), 3);
}

// Reads an old .xls workbook kept with the tests, where the other tests write .xlsx files as they
// go.
void ProvidersTest::aLibreOfficeWorkbookImports()
{
    QVERIFY(Db::exec(db(), "delete from S_GoodsProvider"));
    QScopedPointer<TFImportProvider> import(new TFImportProvider);
    import->setFreeOnClose(false);
    QVERIFY(import->openWorkbook(AppFolder::sourceFolder() + QStringLiteral("tests/shop/fixtures/providers.xls")));
    // The sheet's empty line is no record of it.
    QCOMPARE(import->rowCount(), 2);
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确实要将Excel文件中的数据导入到系统中吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("Excel文件共有记录2条。\r\n\r\n导入的有效记录2条。"));
    QVERIFY(import->importClick());
    QSqlQuery q = Db::query(db(),
        "select GProviderName, GTel, GMobileNo, GBankID, GbankCard, GRemark "
        "from S_GoodsProvider order by GProviderNo");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("宏达商贸有限公司"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("57188886666"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("13800138000"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("6222021234567890123"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("622202123456789"));
    QCOMPARE(q.value(5).toString(), QStringLiteral("月结30天"));
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QStringLiteral("0571-87654321"));
    // An empty cell is stored as null and not as an empty text.
    QVERIFY(q.value(3).isNull());
}

// Opens a good workbook and then three bad ones in the same window. The rows and titles of the
// good one must be gone after the first refusal, and each message must name the file.
void ProvidersTest::aRefusedWorkbookLeavesNothingOnShowAndDamagedOnesAreNamed()
{
    ScriptedFileDialogs dialogs;
    QScopedPointer<TFImportProvider> import(new TFImportProvider);
    import->setFreeOnClose(false);
    auto* choose = child<QPushButton>(import.data(), "btnOpenFile");
    const QAbstractItemModel* preview = child<QTableView>(import.data(), "DBGrid1")->model();
    // Goes through the button and the file dialog, because the messages belong to that path. It
    // returns whether the messages queued beforehand all came, so each step is checked by itself
    // and not only in cleanup.
    const auto open = [&](const QString& path) {
        dialogs.queueFile(path);
        choose->click();
        return m_fx->messages().verify();
    };
    // Opened first so that the window has rows and titles to lose.
    QVERIFY(open(AppFolder::sourceFolder() + QStringLiteral("tests/shop/fixtures/providers.xls")));
    QCOMPARE(preview->rowCount(), 2);
    QCOMPARE(import->matchedTitles().value(1), QStringLiteral("供应商名称"));

    // Refused at its row past the grid, after 2,000 rows: none of them stays in the preview.
    const QString far = m_fx->folder().file(QStringLiteral("far.xlsx"));
    QVERIFY(BadWorkbooks::write(QStringLiteral("far-row-then-broken"), far));
    // Excel's last row is 1048576, which is 2 to the power of 20; the file's row lies one beyond
    // it.
    m_fx->messages().expect(MsgIcon::Warning,
        QStringLiteral("无法读取文件：") + QDir::toNativeSeparators(far)
            + QStringLiteral("\n工作表的行号“1048577”超出了Excel的范围（1至1048576行）。"));
    QVERIFY2(open(far), qPrintable(m_fx->messages().problems()));
    QCOMPARE(preview->rowCount(), 0);
    QCOMPARE(preview->columnCount(), 0);
    QCOMPARE(child<QLabel>(import.data(), "lblCount")->text(), QStringLiteral("共0条记录"));
    // The joined text is empty only if none of the columns still has a title from the earlier
    // workbook.
    QCOMPARE(import->matchedTitles().join(QString()), QString());
    // After a refusal the window counts as having no file, so an import asks for one instead of
    // using the rows read before.
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请选择要导入的Excel文件！"));
    QVERIFY(!import->importClick());

    // Damaged workbooks: the codes, then what the window says, with the file.
    const QString noSheets = m_fx->folder().file(QStringLiteral("供应商.xls"));
    QVERIFY(BadWorkbooks::write(QStringLiteral("xls-no-sheets"), noSheets));
    // Two messages come for one file: the bare code without an icon, then the explanation with the
    // path.
    m_fx->messages()
        .expect(MsgIcon::None, QStringLiteral("Error code:008"))
        .expect(MsgIcon::Warning,
            QStringLiteral("该Excel文件太简化，请打开重新保存一下。\r\n或者在系统中重新导出。\r\n文件：")
                + QDir::toNativeSeparators(noSheets));
    QVERIFY2(open(noSheets), qPrintable(m_fx->messages().problems()));
    const QString lzma = m_fx->folder().file(QStringLiteral("供应商.xlsx"));
    QVERIFY(BadWorkbooks::write(QStringLiteral("lzma-parts"), lzma));
    m_fx->messages()
        .expect(MsgIcon::None, QStringLiteral("Error code:009"))
        .expect(MsgIcon::Warning, QStringLiteral("该文件不是Excel文件！\r\n文件：") + QDir::toNativeSeparators(lzma));
    QVERIFY2(open(lzma), qPrintable(m_fx->messages().problems()));
    QCOMPARE(preview->rowCount(), 0);
}

// With the shop's folder closed to writing, the error file must go to the user's data folder, and
// the warning must say where.
void ProvidersTest::errorsOfAReadOnlyFolderGoToTheUsersFolder()
{
    const QString file = m_fx->folder().file(QStringLiteral("bad.xlsx"));
    // Written while the folder can still be changed. The supplier number of 21 digits is too long
    // and makes the import fail.
    QVERIFY(writeXlsx(file, QJsonArray {QJsonArray {"编号", "供应商名称"}, QJsonArray {QString(21, u'9'), "甲"}}));
    QTemporaryDir data;
    // Kept so that the variable can be put back, since it applies to the whole process and would
    // lead later tests to a folder that no longer exists.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QString app = QDir(m_fx->folder().path()).absolutePath();
    const QFile::Permissions permissions = QFile(app).permissions();
    // Takes away the right to write, while reading and entering stay possible so that the workbook
    // can still be opened.
    QFile(app).setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    // The guard also runs when a check below fails and returns early. Without it the folder would
    // stay closed to writing and could not be emptied by the fixture.
    const auto restore = qScopeGuard([&] {
        QFile(app).setPermissions(permissions);
        if (oldData.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldData);
    });
    ScriptedFileDialogs dialogs;
    QScopedPointer<TFImportProvider> import(new TFImportProvider);
    import->setFreeOnClose(false);
    QVERIFY(import->openWorkbook(file));
    // Only the start of the path is compared, because the folders below the data folder are the
    // program's own choice.
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确实要将Excel文件中的数据导入到系统中吗？"), mrYes)
        .expectPrefix(
            MsgIcon::Warning, QStringLiteral("EXCEL数据有错误！请检查。\r\n错误信息已写入文件：") + data.path());
    QVERIFY(!import->importClick());
    // Makes sure that the file is in one place only and that the folder really was closed to
    // writing.
    QVERIFY(!QFile::exists(m_fx->folder().file(QStringLiteral("ErrorInfo.txt"))));
    QCOMPARE(dialogs.openedDocuments.size(), 1);
    QVERIFY(dialogs.openedDocuments.first().startsWith(data.path()));
    QFile f(dialogs.openedDocuments.first());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(f.readAll()).contains(QStringLiteral("第2行：")));
}

// Exports the list, reads the workbook with openpyxl, and imports it into the emptied table. This
// round trip ties the titles of the export to those the import knows.
void ProvidersTest::theExportedListImportsAgain()
{
    QScopedPointer<TFManProvider> list(new TFManProvider);
    list->setFreeOnClose(false);
    ScriptedFileDialogs dialogs;
    // Given without a suffix; the export adds .xlsx from the chosen filter, and the file is opened
    // under that name below.
    const QString file = m_fx->folder().file(QStringLiteral("providers"));
    dialogs.queueFile(file, QStringLiteral("Excel文件(*.xlsx)"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("导出完成"));
    list->exportClick();
    QByteArray out;
    // Prints the titles joined by bars and then the number of lines: 4, one for the titles and
    // three for the suppliers.
    QVERIFY(ShopFixture::python(QStringLiteral("import openpyxl,sys\n"
                                               "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                               "rows=list(ws.iter_rows(values_only=True))\n"
                                               "print('|'.join(rows[0])); print(len(rows))\n"),
        {file + QStringLiteral(".xlsx")}, &out));
    QStringList titles;
    for (const Providers::Column& c : Providers::columns())
        titles << c.title;
    QCOMPARE(QString::fromUtf8(out).trimmed(), titles.join('|') + QStringLiteral("\n4"));
    // Its titles are the import's: into an empty book it brings every provider back as it was.
    QVERIFY(Db::exec(db(), "delete from S_GoodsProvider"));
    QScopedPointer<TFImportProvider> import(new TFImportProvider);
    import->setFreeOnClose(false);
    QVERIFY(import->openWorkbook(file + QStringLiteral(".xlsx")));
    // An empty entry would mean that the import did not find one of its columns in the exported
    // sheet.
    QVERIFY(!import->matchedTitles().contains(QString()));
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确实要将Excel文件中的数据导入到系统中吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("Excel文件共有记录3条。\r\n\r\n导入的有效记录3条。"));
    QVERIFY(import->importClick());
    QSqlQuery q = Db::query(db(),
        "select GProviderNo, GProviderName, GTel, GMobileNo, GRemark from S_GoodsProvider "
        "order by GProviderNo");
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toString());
    // 永盛五金 has no mobile number, so its two bars stand side by side. Its telephone number with the
    // extension 转8 must come through as text.
    QCOMPARE(rows,
        (QStringList {"P01|宏达商贸|0571-88886666|13800138000|月结30天",
            "P02|华信电子_一厂|020-1234|13912345678|100%现结", "xhw-03|永盛五金|13800138000转8||满100返5"}));
}

// Goes from the main window's labels to the purchases and the suppliers, as a user would with the
// mouse.
void ProvidersTest::theMainWindowOpensTheLists()
{
    ShopCommands::install();
    // Undoes what install set for the whole program, and does so even after a failed check. The
    // window is deleted before the commands are cleared.
    const auto forget = qScopeGuard([] {
        delete FMainFrm.data();
        TFMainFrm::clearCommands();
        TFEditPerson::setShop({});
    });
    QVERIFY(TFMainFrm::hasCommand(MainCommand::Purchases));
    QVERIFY(TFMainFrm::hasCommand(MainCommand::Providers));
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    FMainFrm = new TFMainFrm;
    FMainFrm->show();
    // A failed check in here returns only from the lambda. The click is then left out and the test
    // goes on, but it is already marked as failed.
    const auto click = [](const char* name) {
        auto* l = FMainFrm->findChild<QLabel*>(QString::fromLatin1(name));
        QVERIFY2(l, name);
        QVERIFY2(l->isEnabled(), name);
        QTest::mouseClick(l, Qt::LeftButton, {}, l->rect().center());
    };
    click("imgbtnjxc");
    QString purchases;
    // Set before the click on lbl402, which returns only after the modal list has closed.
    ModalDriver::whenModal<TFManGoodsBuy>([&](TFManGoodsBuy* list) {
        purchases = list->windowTitle();
        list->close();
    });
    click("lbl402");
    QCOMPARE(purchases, QStringLiteral("商品入库管理(所有供应商)"));
    int providers = -1;
    ModalDriver::whenModal<TFManProvider>([&](TFManProvider* list) {
        providers = list->model()->rowCount();
        list->close();
    });
    click("lbl408");
    // The list opened from the main window is unfiltered and shows the three suppliers stored by
    // init.
    QCOMPARE(providers, 3);
}

ORVANE_TEST_CLASS(ProvidersTest)

#include "tst_providers.moc"
