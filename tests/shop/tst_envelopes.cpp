/*
 * Drives the envelope window against a throwaway shop database and checks what ends up in its
 * grid, in the queue table and in a PDF. The fixture creates three customers; a test writes their
 * ids into S_PrintCoverTemp, opens the window on that queue and prints, deletes or closes. Print
 * output goes to a file through a setting shared by the whole process, so cleanup has to take it
 * back. Expected messages and handlers for modal windows are registered before the action that
 * brings them up, because that action does not return until the modal window is gone.
 */
#include "core/MainCommands.h"
#include "core/MainUnit.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "platform/DataGrid.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/BillPrinter.h"
#include "shop/PrintCover.h"
#include "shop/PrintExpress.h"
#include "shop/PrintedForms.h"
#include "shop/ShopContext.h"
#include "shop/logic/Envelopes.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return ShopFixture::db();
}

// Inserts one customer from a column-to-value map and returns its id. Column names go into the SQL
// as they stand, while the values are bound, so quotes and nulls need no care. The map needs at
// least one entry. The id is read back as the highest CustomId, which holds only while nothing
// else inserts in between.
int addCustomer(const QVariantMap& columns)
{
    QStringList names;
    QVariantList values;
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        names << it.key();
        values << it.value();
    }
    // Names and values were filled in one pass, so they line up with the placeholders: two entries
    // give "(CompanyAddress,CustomName) values (?,?)".
    Db::exec(db(),
        QStringLiteral("insert into S_CustomInfo (%1) values (%2)")
            .arg(names.join(QLatin1Char(',')), QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))),
        values);
    return ShopFixture::value(QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt();
}

// Adds one row per id in the given order, without looking for duplicates. The tests rely on this
// order for grid rows and printed pages.
void queue(const QList<int>& ids)
{
    for (int id : ids)
        Db::exec(db(), QStringLiteral("insert into S_PrintCoverTemp (customId) values (?)"), {id});
}

// Counts in the table itself, not in a window's grid, so it shows what was really written or
// removed.
int queued()
{
    return ShopFixture::count(QStringLiteral("select count(*) from S_PrintCoverTemp"));
}

} // namespace

/** The envelope window: the queue with its customers, the salutation, and one page per envelope in one job. */
class EnvelopesTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void salutationStyles_data();
    void salutationStyles();
    void queueKeepsCustomersWithoutDirectory();
    void onePagePerQueuedCustomerInOneJob();
    void testEnvelopePrintsTheFirstAndKeepsTheQueue();
    void closingEmptiesTheQueue();
    void refusals();
    void rowsWithoutAddressAreRedAndCleared();
    void blankAddressesAreRedAndClearedAlike_data();
    void blankAddressesAreRedAndClearedAlike();
    void customersAddedFromTheList();
    void mainWindowOpensWaybillsAndEnvelopes();
    void modifyOpensTheEnvelopeLayout();

private:
    // Made anew for every test function and data row, so ids and queue rows never carry over from
    // one to the next.
    std::unique_ptr<ShopFixture> m_shop;
    QString m_pdf;
    // Ids of the three customers from init: one with a directory and full address data, one
    // without a directory, and one with an unknown directory and a blank address.
    int m_li = 0;
    int m_wang = 0;
    int m_orphan = 0;
};

void EnvelopesTest::init()
{
    m_shop = std::make_unique<ShopFixture>();
    // The folder has to exist first, because QFile::copy creates none. The copy also fails if the
    // target is already there, so this relies on a fresh application folder. The tests may then
    // delete or overwrite the template without touching the shipped one.
    QDir().mkpath(ShopContext::appPath() + QStringLiteral("信封"));
    QVERIFY(
        QFile::copy(AppFolder::shippedFolder() + QStringLiteral("信封/信封模板.ini"), TFPrintCover::templateFile()));
    m_pdf = m_shop->folder().file(QStringLiteral("envelopes.pdf"));
    BillPrinter::setOutputFile(m_pdf);
    Db::exec(db(), QStringLiteral("insert into S_ClassType (prentId, NodeName) values (0, '老客户')"));
    const int node = ShopFixture::value(QStringLiteral("select max(ClassId) from S_ClassType")).toInt();
    // This customer fills all six fields of the envelope, which onePagePerQueuedCustomerInOneJob
    // looks up on the first page.
    m_li = addCustomer({{"nodeId", node}, {"CustomName", QStringLiteral("李明")}, {"CustomSex", QStringLiteral("男")},
        {"CustomPosition", QStringLiteral("经理")}, {"CustomCompany", QStringLiteral("杭州百货公司")},
        {"CompanyAddress", QStringLiteral("杭州市延安路100号")}, {"postCode", QStringLiteral("310006")},
        {"mobileNo", QStringLiteral("13911112222")}});
    // No directory at all, and one whose directory is gone.
    m_wang = addCustomer(
        {{"nodeId", QVariant()}, {"CustomName", QStringLiteral("王芳")}, {"CustomSex", QStringLiteral("女")},
            {"CompanyAddress", QStringLiteral("宁波市中山路2号")}, {"postCode", QStringLiteral("315000")}});
    // The address is two spaces rather than nothing, so a plain test for an empty string would
    // take it for an address.
    m_orphan = addCustomer(
        {{"nodeId", 999}, {"CustomName", QStringLiteral("赵强")}, {"CompanyAddress", QStringLiteral("  ")}});
}

void EnvelopesTest::cleanup()
{
    BillPrinter::setOutputFile({});
    // Windows waiting for deleteLater are destroyed here, while the shop still exists; no event
    // loop is sure to run before the reset below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Both results are copied out before the shop, which owns the messages, is destroyed. The
    // checks come after the reset, because a failing QVERIFY2 returns at once and would leave the
    // shop standing.
    const bool kept = m_shop->messages().verify();
    const QString problems = m_shop->messages().problems();
    m_shop.reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

// The position style ignores the sex. The polite style knows only 男 and 女 and gives an empty
// salutation for anything else, including an empty value.
void EnvelopesTest::salutationStyles_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("salutation");
    const int none = int(Envelopes::Salutation::None);
    const int position = int(Envelopes::Salutation::Position);
    const int polite = int(Envelopes::Salutation::MissOrMister);
    QTest::newRow("none") << none << QStringLiteral("男") << QString();
    QTest::newRow("position") << position << QStringLiteral("女") << QStringLiteral("经理");
    QTest::newRow("mister") << polite << QStringLiteral("男") << QStringLiteral("先生");
    QTest::newRow("miss") << polite << QStringLiteral("女") << QStringLiteral("小姐");
    QTest::newRow("neither") << polite << QStringLiteral("未知") << QString();
    QTest::newRow("empty sex") << polite << QString() << QString();
}

void EnvelopesTest::salutationStyles()
{
    QFETCH(int, style);
    QFETCH(QString, sex);
    QFETCH(QString, salutation);
    TFPrintCover window;
    // The window lives on the stack, so it must not delete itself on closing, as it does by
    // default in closingEmptiesTheQueue.
    window.setFreeOnClose(false);
    auto* styles = child<QComboBox>(&window, "cxCB_head");
    QCOMPARE(styles->currentText(), QStringLiteral("职位"));
    // The style is chosen by its text, so the test does not depend on the order of the entries.
    // The position passed below is the same for each row, which shows that the other styles drop
    // it.
    styles->setCurrentIndex(styles->findText(Envelopes::styleName(Envelopes::Salutation(style))));
    QCOMPARE(window.getPrefix(sex, QStringLiteral("经理")), salutation);
}

// The second customer has a null directory and the third points to 999. Both must stay in the list
// with an empty nodeName, so the query may not drop customers that find no directory. The third is
// printed too, although its address is blank.
void EnvelopesTest::queueKeepsCustomersWithoutDirectory()
{
    queue({m_li, m_wang, m_orphan});
    TFPrintCover window;
    window.setFreeOnClose(false);
    PagedQueryModel* model = window.grid()->pagedModel();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->value(0, QStringLiteral("nodeName")).toString(), QStringLiteral("老客户"));
    QCOMPARE(model->value(1, QStringLiteral("nodeName")).toString(), QString());
    QCOMPARE(model->value(2, QStringLiteral("nodeName")).toString(), QString());
    QCOMPARE(model->value(2, QStringLiteral("CustomName")).toString(), QStringLiteral("赵强"));
    QCOMPARE(window.grid()->columnTitle(window.grid()->columnOf(QStringLiteral("nodeName"))), QStringLiteral("类别"));
    // All three are printed, in queue order.
    QCOMPARE(window.printCovers(false), 3);
    QCOMPARE(PdfTools::pages(m_pdf), 3);
    QVERIFY(PdfTools::text(m_pdf, 2).contains(QStringLiteral("王芳")));
    QVERIFY(PdfTools::text(m_pdf, 3).contains(QStringLiteral("赵强")));
}

// Two fixture customers and 40 generated ones make 42 envelopes. The generated names count from 0,
// so 客户39 belongs on page 42.
void EnvelopesTest::onePagePerQueuedCustomerInOneJob()
{
    queue({m_li, m_wang});
    QList<int> more;
    for (int i = 0; i < 40; ++i)
        more << addCustomer(
            {{"CustomName", QStringLiteral("客户%1").arg(i)}, {"CompanyAddress", QStringLiteral("温州市%1号").arg(i)}});
    queue(more);
    TFPrintCover window;
    window.setFreeOnClose(false);
    QCOMPARE(window.printCovers(false), 42);
    QCOMPARE(PdfTools::pages(m_pdf), 42);
    // The envelope's own size, wider than high: 220 x 110 mm.
    const QSizeF page = PdfTools::pageSize(m_pdf);
    // A PDF point is 1/72 inch, so 220 mm is about 623.6 points and 110 mm about 311.8. The
    // tolerance of 1 absorbs rounding but would not let swapped sides pass.
    QVERIFY2(std::abs(page.width() - PdfTools::points(220)) < 1 && std::abs(page.height() - PdfTools::points(110)) < 1,
        qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
    // The first page: the six fields at the layout's places, with the position as the salutation.
    const std::optional<SaleBill::Layout> layout = SaleBill::readLayout(TFPrintCover::templateFile());
    QVERIFY(layout);
    const QHash<QString, QString> texts {{QStringLiteral("yzbm"), QStringLiteral("310006")},
        {QStringLiteral("sjdz"), QStringLiteral("杭州市延安路100号")},
        {QStringLiteral("sjgs"), QStringLiteral("杭州百货公司")},
        {QStringLiteral("sjrsj"), QStringLiteral("13911112222")}, {QStringLiteral("ch"), QStringLiteral("经理")},
        {QStringLiteral("sjr"), QStringLiteral("李明")}};
    // Checked before the loop, since a template that lost a field would otherwise just run fewer
    // rounds and still pass.
    QCOMPARE(layout->fields.size(), 6);
    for (const SaleBill::Field& f : layout->fields) {
        const PdfTools::Word w = PdfTools::find(m_pdf, texts.value(f.name), 1);
        QVERIFY2(!w.text.isEmpty(), qPrintable(f.name));
        QVERIFY2(std::abs(w.box.top() - PdfTools::points(f.yMm)) < 4, qPrintable(f.name));
        // A centred field is measured at its middle, because its left edge moves with the length
        // of the text: at x 10 mm and 40 mm wide, the middle belongs at 30 mm. Other fields are
        // measured at their left edge.
        if (f.align == SaleBill::Align::Center)
            QVERIFY2(std::abs(w.box.center().x() - PdfTools::points(f.xMm + f.widthMm / 2)) < 3, qPrintable(f.name));
        else
            QVERIFY2(std::abs(w.box.left() - PdfTools::points(f.xMm)) < 2.5, qPrintable(f.name));
    }
    QVERIFY(PdfTools::text(m_pdf, 42).contains(QStringLiteral("客户39")));
    // The queue stays until the window closes.
    QCOMPARE(queued(), 42);
}

void EnvelopesTest::testEnvelopePrintsTheFirstAndKeepsTheQueue()
{
    // The customer created later is queued first, so printing in order of customer id would put 李明
    // on the page and fail below.
    queue({m_wang, m_li});
    TFPrintCover window;
    window.setFreeOnClose(false);
    auto* styles = child<QComboBox>(&window, "cxCB_head");
    styles->setCurrentIndex(styles->findText(QStringLiteral("小姐或先生")));
    // The whole table is compared as text, so a changed or replaced row is noticed even if the
    // count stays the same.
    const QString before = ShopFixture::tableText({QStringLiteral("S_PrintCoverTemp")});
    child<QPushButton>(&window, "BB_Test")->click();
    QCOMPARE(PdfTools::pages(m_pdf), 1);
    const QString text = PdfTools::text(m_pdf);
    QVERIFY(text.contains(QStringLiteral("王芳")));
    QVERIFY(text.contains(QStringLiteral("小姐")));
    QVERIFY(!text.contains(QStringLiteral("李明")));
    QCOMPARE(ShopFixture::tableText({QStringLiteral("S_PrintCoverTemp")}), before);
}

void EnvelopesTest::closingEmptiesTheQueue()
{
    queue({m_li, m_wang});
    // Created on the heap with its default behaviour, because here the window has to delete
    // itself. The QPointer turns null when that happens, and QTRY_VERIFY keeps events running
    // until then.
    auto* window = new TFPrintCover;
    window->show();
    QCOMPARE(queued(), 2);
    QPointer<TFPrintCover> alive(window);
    child<QPushButton>(window, "BB_Close")->click();
    QTRY_VERIFY(!alive);
    QCOMPARE(queued(), 0);
}

// Walks through three reasons for not printing: an empty queue, a missing template, and a layout
// without a usable field. In each case printCovers returns 0, and the queued customer is still
// there at the end.
void EnvelopesTest::refusals()
{
    TFPrintCover window;
    window.setFreeOnClose(false);
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("请添加客户！"));
    QCOMPARE(window.printCovers(false), 0);
    queue({m_li});
    QVERIFY(QFile::remove(TFPrintCover::templateFile()));
    m_shop->messages().expectPrefix(MsgIcon::Error, QStringLiteral("不存在信封模板文件！"));
    QCOMPARE(window.printCovers(true), 0);
    QVERIFY(!QFile::exists(m_pdf));
    // A layout without any envelope field prints nothing and says why.
    QFile empty(TFPrintCover::templateFile());
    QVERIFY(empty.open(QIODevice::WriteOnly));
    // The file has a page size and one field entry, but the name "nothing" is not among the six
    // fields of the shipped template.
    empty.write("[Page]\nWidth=220\nHeight=110\n[Fields]\nField1=nothing;1;1;10\n");
    empty.close();
    m_shop->messages().expect(MsgIcon::Warning,
        QStringLiteral("信封未能打印：信封模板“%1”中没有可打印的项目。").arg(TFPrintCover::templateFile()));
    QCOMPARE(window.printCovers(false), 0);
    QCOMPARE(queued(), 1);
}

void EnvelopesTest::rowsWithoutAddressAreRedAndCleared()
{
    queue({m_li, m_orphan, m_wang});
    TFPrintCover window;
    window.setFreeOnClose(false);
    DataGrid* grid = window.grid();
    QCOMPARE(grid->cellLook(1, 0, false).foreground, QColor(Qt::red));
    // An invalid colour means the cell has no colour of its own, so a row with an address is drawn
    // as usual.
    QVERIFY(!grid->cellLook(0, 0, false).foreground.isValid());
    window.findChild<QAction*>(QStringLiteral("N_ClearInvalid"))->trigger();
    QCOMPARE(grid->pagedModel()->rowCount(), 2);
    QCOMPARE(
        ShopFixture::count(QStringLiteral("select count(*) from S_PrintCoverTemp where customId = ?"), {m_orphan}), 0);
    // After the clearing, 李明 is row 0 and 王芳 row 1, so deleting the current row must leave 王芳.
    grid->setCurrentRow(0);
    window.findChild<QAction*>(QStringLiteral("N_Delete"))->trigger();
    QCOMPARE(grid->pagedModel()->rowCount(), 1);
    QCOMPARE(grid->pagedModel()->value(0, QStringLiteral("CustomName")).toString(), QStringLiteral("王芳"));
}

// Blank covers tabs, line breaks and the full-width space U+3000. Stripping only ordinary spaces
// would take the third and fourth rows for addresses. Blanks around a real address do not make it
// invalid.
void EnvelopesTest::blankAddressesAreRedAndClearedAlike_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("blank");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("spaces") << QStringLiteral("   ") << true;
    QTest::newRow("full-width blank") << QStringLiteral("\u3000") << true;
    QTest::newRow("mixed blanks") << QStringLiteral(" \t\u3000\u3000\r\n") << true;
    QTest::newRow("address in full-width blanks") << QStringLiteral("\u3000杭州市\u3000") << false;
}

// Holds the colouring and the clearing to the same expected value, so the two cannot drift apart.
// 李明, who has an address, must survive in every case.
void EnvelopesTest::blankAddressesAreRedAndClearedAlike()
{
    QFETCH(QString, address);
    QFETCH(bool, blank);
    const int id = addCustomer({{"CustomName", QStringLiteral("陈刚")}, {"CompanyAddress", address}});
    queue({m_li, id});
    TFPrintCover window;
    window.setFreeOnClose(false);
    DataGrid* grid = window.grid();
    // Drawn red exactly when "清除无效地址" takes it off.
    QCOMPARE(grid->cellLook(1, 0, false).foreground == QColor(Qt::red), blank);
    window.findChild<QAction*>(QStringLiteral("N_ClearInvalid"))->trigger();
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_PrintCoverTemp where customId = ?"), {id}),
        blank ? 0 : 1);
    QCOMPARE(grid->pagedModel()->rowCount(), blank ? 1 : 2);
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_PrintCoverTemp where customId = ?"), {m_li}), 1);
}

void EnvelopesTest::customersAddedFromTheList()
{
    queue({m_li});
    TFPrintCover window;
    window.setFreeOnClose(false);
    QCOMPARE(window.grid()->pagedModel()->rowCount(), 1);
    // "添加单位(&A)": the list's "打印信封" queues its selected rows and closes.
    int listed = 0;
    ModalDriver::whenModal<TFSearchPerson>([&listed](TFSearchPerson* list) {
        // The rows may arrive after the window shows, hence the waiting check. If it fails, it
        // returns from the lambda only; listed then stays 0 and is caught after the click.
        QTRY_VERIFY(list->ADOQry_person()->rowCount() > 0);
        listed = list->ADOQry_person()->rowCount();
        list->grid()->selectAllRows();
        auto* cover = child<QPushButton>(list, "BB_PrintCover");
        // Clicking a disabled button does nothing and the modal window would stay open. Closing it
        // lets the test go on and fail on the counts.
        if (cover->isEnabled())
            cover->click();
        else
            list->close();
    });
    child<QPushButton>(&window, "BB_Add")->click();
    QVERIFY(listed > 0);
    // The list is selected whole, including 李明, who is already queued. Nothing is merged: with
    // three customers listed, the queue grows from 1 to 4 rows and holds 李明 twice.
    QCOMPARE(window.grid()->pagedModel()->rowCount(), 1 + listed);
    QCOMPARE(queued(), 1 + listed);
    QCOMPARE(ShopFixture::count(QStringLiteral("select count(*) from S_PrintCoverTemp where customId = ?"), {m_li}), 2);
}

void EnvelopesTest::mainWindowOpensWaybillsAndEnvelopes()
{
    PrintedForms::install();
    QVERIFY(TFMainFrm::hasCommand(MainCommand::Waybills));
    QVERIFY(TFMainFrm::hasCommand(MainCommand::Envelopes));
    FMainFrm = new TFMainFrm;
    // The handler only records what it sees, since a failing check inside it would leave the
    // lambda and not the test.
    bool pickerOffered = false;
    ModalDriver::whenModal<TFPrintExpress>([&pickerOffered](TFPrintExpress* w) {
        auto* select = child<QPushButton>(w, "SB_SelectCustom");
        pickerOffered = select->isVisibleTo(w) && select->isEnabled();
        w->close();
    });
    FMainFrm->runCommand(MainCommand::Waybills);
    QVERIFY(pickerOffered);
    // Customers queued by the list are there when the window opens, and gone when it closes.
    queue({m_li, m_wang});
    // Starts at -1, so a handler that never ran differs from a window that opened empty.
    int listed = -1;
    ModalDriver::whenModal<TFPrintCover>([&listed](TFPrintCover* w) {
        listed = w->grid()->pagedModel()->rowCount();
        w->close();
    });
    FMainFrm->NowPrintCover();
    QCOMPARE(listed, 2);
    QCOMPARE(queued(), 0);
    // The main window, the command table, the list windows and the shop hook outlive a test, so
    // they are taken down by hand before the fixture goes.
    delete FMainFrm.data();
    TFMainFrm::clearCommands();
    TFSearchPerson::clearWindows();
    TFEditPerson::setShop({});
}

// With a template, the button shows a hint and opens the file. Without one, modifyClick returns
// false, and the count of opened documents stays at 1.
void EnvelopesTest::modifyOpensTheEnvelopeLayout()
{
    TFPrintCover window;
    window.setFreeOnClose(false);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    m_shop->messages().expectPrefix(MsgIcon::Information, QStringLiteral("如果您打印的信封各项内容的位置没有对齐"));
    child<QPushButton>(&window, "BB_Modify")->click();
    QCOMPARE(dialogs.openedDocuments, QStringList {TFPrintCover::templateFile()});
    QVERIFY(QFile::remove(TFPrintCover::templateFile()));
    m_shop->messages().expectPrefix(MsgIcon::Error, QStringLiteral("不存在信封模板文件！"));
    QVERIFY(!window.modifyClick());
    QCOMPARE(dialogs.openedDocuments.size(), 1);
}

ORVANE_TEST_CLASS(EnvelopesTest)

#include "tst_envelopes.moc"
