/*
 * Drives the customer maintenance window TFManPerson through its buttons, actions and directory
 * tree, then checks what it shows and what reached the database. init() plants three directories
 * and five customers whose numbers and dates give known counts of red and green marks, and the
 * tests reason from those counts. The marks come from workers after the list is up, so
 * openManager() waits for them, and a test that sets off a new count waits again through marked().
 * Modal windows, message boxes and file dialogs are scripted before the click that opens them,
 * because that click returns only after they have closed. cleanup() collects the verdict on the
 * messages, clears the state the windows share and only then reports.
 */
#include "core/ExpExcelType.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/BatchBirth.h"
#include "customers/BatchEdit.h"
#include "customers/CustomerCommands.h"
#include "customers/EditPerson.h"
#include "customers/ManContact.h"
#include "customers/ManPerson.h"
#include "customers/NewImport.h"
#include "customers/SaveAsNode.h"
#include "customers/logic/BatchBirthModel.h"
#include "customers/logic/BatchEditModel.h"
#include "customers/logic/ManagerQueries.h"
#include "messaging/MessageCommands.h"
#include "messaging/SendOneSMS.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/NotProvided.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ProgressWatch.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

namespace {

// Asked for on each call and not kept, since init() builds a new fixture for each test.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Reads the names in the row order of the model, so comparing them with a list checks the order as
// well.
QStringList listedNames(TFManPerson* manager)
{
    QStringList names;
    PagedQueryModel* model = manager->ADOQry_person();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->value(row, QStringLiteral("CustomName")).toString();
    return names;
}

// Clicks with the mouse instead of setting the current item, so the handlers a user would set off
// run too. A QVERIFY that fails here leaves only this helper: the failure is recorded, but the
// calling test runs on.
void clickNode(DbTreeView* tree, int id)
{
    QTreeWidgetItem* item = tree->itemOf(id);
    QVERIFY(item);
    // visualItemRect() is in viewport coordinates; an item scrolled out of view would have its
    // centre outside and the click would miss it.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// Selects whole rows by their 0-based place in the list. The list must not be empty, because its
// first entry becomes the current row.
void selectRows(TFManPerson* manager, const QList<int>& rows)
{
    QItemSelectionModel* selection = manager->grid()->view()->selectionModel();
    selection->clearSelection();
    // The current row is set before the rows are selected; the selections below only add, so they
    // build on whatever this call leaves selected.
    manager->grid()->setCurrentRow(rows.first());
    for (int row : rows)
        selection->select(
            manager->ADOQry_person()->index(row, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Goes by the id because a customer's row number depends on which directory is listed.
int rowOf(TFManPerson* manager, int customId)
{
    return manager->ADOQry_person()->findRow(QStringLiteral("CustomId"), customId);
}

// Reads one stored field straight from the table, past the window's model. The column name is
// pasted into the SQL, as a name cannot be bound, so pass literals only. NULL and an empty text
// both compare equal to QString().
QString columnOf(int customId, const char* column)
{
    return Db::scalar(
        db(), QStringLiteral("select %1 from S_CustomInfo where CustomId = ?").arg(QLatin1String(column)), {customId})
        .toString();
}

// The customers sharing a filled mobile number with another, counted apart from the program's query.
QSet<int> sharedMobiles()
{
    // Keyed by the lower-cased number, so letter case does not separate two numbers. Spaces are
    // trimmed only for the test of emptiness and stay in the key.
    QHash<QString, QList<int>> byNumber;
    QSqlQuery q = Db::query(db(), QStringLiteral("select CustomId, mobileNo from S_CustomInfo"));
    while (q.next()) {
        const QString number = q.value(1).toString();
        if (!number.trimmed().isEmpty())
            byNumber[number.toLower()] << q.value(0).toInt();
    }
    QSet<int> ids;
    for (const QList<int>& group : std::as_const(byNumber)) {
        // A number with one owner is no duplicate. With the customers of init(), 13800001111
        // collects 张三 and 李四 and both ids go in, 13000000001 has 孙七 alone, and the two blank
        // numbers were skipped above.
        if (group.size() > 1)
            ids.unite(QSet<int>(group.begin(), group.end()));
    }
    return ids;
}

} // namespace

// QtTest runs init() and cleanup() around each slot, and around each row of a data-driven one, so
// a test may change the customers freely and must not count on what another left behind.
class ManPersonTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensTheBookWithTheSharedMobilesInRed();
    void marksAreCountedOnAWorker();
    void aDirectoryClickListsItsCustomersAndKeepsTheRedOfTheBook();
    void carrierFillWritesOnlyChangedTypesOfTheListedRows();
    void carrierFillThatFailsWritesNothing();
    void carrierFillCancelledWritesNothing();
    void originFillTakesTheNumberOriginOfShortAreaCodes();
    void deleteTakesEverythingOfTheCustomerAndKeepsSales();
    void greenFilterListsTheWholeBookAndKeepsTheDirectory();
    void sendOpensTheMessageWindowWithTheSelectedMobiles();
    void windowsNotSetAreShownDisabled();
    void moveReportsTheCustomersMoved();
    void addNeedsAClickedDirectory();
    void addPutsTheNewCustomerInTheClickedDirectoryAndStandsOnIt();
    void theMainWindowOpensTheManager();
    void installedCommandsOpenTheBatchWindowsAndTheImport();
    void exportWritesTheListedCustomersWithoutMemo();
    void slowExportWritesEveryFieldAsStored_data();
    void slowExportWritesEveryFieldAsStored();
    void treeCommandsEditTheDirectoriesInPlace();
    void denyFlagsTakeDeleteExportAndThePhoneColumns();

private:
    // Returns a shown window without a parent, which the caller owns; the tests put it in a
    // QScopedPointer so that it is gone before cleanup() takes the fixture down.
    TFManPerson* openManager();
    /// Waits for the marks the manager counts on workers.
    static void marked(TFManPerson* manager);

    // Holds the database, the folder and the scripted messages of the running test; built in
    // init() and dropped in cleanup().
    std::unique_ptr<CustomerFixture> m_fx;
    // Directory ids: m_a1 lies inside m_a, and m_b stands beside m_a.
    int m_a = 0, m_a1 = 0, m_b = 0;
    // Customer ids: 张三 is in m_a, 李四 in m_a1, and 王五, 赵六 and 孙七 are in m_b.
    int m_zhang = 0, m_li = 0, m_wang = 0, m_zhao = 0, m_sun = 0;
};

// Builds the same book for each test. The counts expected further down, such as 2 red, 2 green and
// 5 listed, follow from these rows, so a change here has to be carried through the tests.
void ManPersonTest::init()
{
    // The green mark depends on the days since AlarmDate. On this fixed day 张三 is at 92 days, 孙七
    // at 152 and 李四 at 2, so a limit of 60 marks exactly the first two.
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    // Drops a fixture left over before the next is built. The assignment alone would construct the
    // new one while the old one still existed.
    m_fx.reset();
    m_fx = std::make_unique<CustomerFixture>();
    m_a = CustomerFixture::addDirectory(QStringLiteral("A区客户"));
    m_a1 = CustomerFixture::addDirectory(QStringLiteral("A区金卡"), m_a);
    m_b = CustomerFixture::addDirectory(QStringLiteral("B区客户"));
    using M = QVariantMap;
    // 张三 and 李四 share a number across two directories, which makes them the red pair. 张三 is
    // overdue as well, so he also shows which of the two colours wins.
    m_zhang = CustomerFixture::addCustomer(QStringLiteral("张三"), m_a,
        M {{"mobileNo", "13800001111"}, {"AlarmDate", "2024-03-01 00:00:00"}, {"MobileType", "联通"}});
    m_li = CustomerFixture::addCustomer(
        QStringLiteral("李四"), m_a1, M {{"mobileNo", "13800001111"}, {"AlarmDate", "2024-05-30 00:00:00"}});
    // Two customers with an empty number, there to show that blanks are not taken for duplicates
    // of each other.
    m_wang = CustomerFixture::addCustomer(QStringLiteral("王五"), m_b, M {{"mobileNo", ""}});
    m_zhao = CustomerFixture::addCustomer(QStringLiteral("赵六"), m_b, M {{"mobileNo", ""}});
    m_sun = CustomerFixture::addCustomer(QStringLiteral("孙七"), m_b,
        M {{"mobileNo", "13000000001"}, {"AlarmDate", "2024-01-01 00:00:00"}, {"MobileType", "联通"}});
    // The limit in days that the manager shows beside its green label is kept in this field. It
    // has to be in place before a manager opens and counts.
    Db::exec(db(), QStringLiteral("update s_comSetup set userDefField1 = '60'"));
}

// Gathers the results first, tears down next and checks last. A failing QVERIFY returns at once,
// so a check placed any earlier would leave the commands, windows and clock of this test to the
// next one.
void ManPersonTest::cleanup()
{
    const bool timedOut = ModalDriver::timedOut();
    // Objects given to deleteLater() wait for an event loop that may not run again in this test.
    // They are deleted here, while the fixture still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The messages belong to the fixture, so the verdict and its text are copied out before m_fx
    // is reset.
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    // The windows and commands are registered statically and outlive a manager. If they stayed,
    // windowsNotSetAreShownDisabled() would find N_Sms enabled by the test before it.
    TFManPerson::clearWindows();
    TFMainFrm::clearCommands();
    m_fx.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!timedOut);
}

// Opens the window in its settled state: on screen, so that mouse clicks find their targets, and
// with its marks counted. A wait that fails only warns, and the test's own comparisons then show
// what is missing.
TFManPerson* ManPersonTest::openManager()
{
    auto* manager = new TFManPerson(nullptr);
    manager->show();
    if (!QTest::qWaitForWindowExposed(manager))
        qWarning("manager not exposed");
    marked(manager);
    return manager;
}

// Waits up to 20 seconds with the event loop running, so the window can take in the results
// meanwhile. Call it again after anything that starts a new count, such as a delete or an added
// customer.
void ManPersonTest::marked(TFManPerson* manager)
{
    // The repeated numbers and the count of the customers not contacted come from workers.
    if (!QTest::qWaitFor([manager] { return !manager->isCountingMarks(); }, 20000))
        qWarning("the manager's marks never came");
}

// Opens the window by hand because openManager() would already wait for the marks, and the state
// before they arrive is the one in question. The log is started before the window is built so that
// it hears the opening statements too.
void ManPersonTest::marksAreCountedOnAWorker()
{
    StatementLog log(db());
    QScopedPointer<TFManPerson> manager(new TFManPerson(nullptr));
    manager->show();
    // Taken while the labels still lack their numbers, to be compared once the longer texts are
    // in.
    const QSize shown = manager->size();
    // Open and listing the book while the duplicates and the green count are taken elsewhere.
    QVERIFY(manager->isCountingMarks());
    QCOMPARE(listedNames(manager.data()), (QStringList {"张三", "李四", "王五", "赵六", "孙七"}));
    const QStringList onTheWindowsConnection = log.containing(QStringLiteral("mobileNo"))
        + log.containing(QStringLiteral("AlarmDate"));
    // Statements on the window's own connection may name the number and the date in order to list
    // them. A count or a grouping among them would mean that the marks are taken here and hold up
    // the window.
    for (const QString& sql : onTheWindowsConnection)
        QVERIFY2(!sql.contains(QLatin1String("count("), Qt::CaseInsensitive)
                && !sql.contains(QLatin1String("group by"), Qt::CaseInsensitive),
            qPrintable(sql));
    marked(manager.data());
    QCOMPARE(manager->duplicateIds(), (QSet<int> {m_zhang, m_li}));
    QCOMPARE(manager->findChild<QLabel*>(QStringLiteral("lblRepeat"))->text(),
        QStringLiteral("红色标识为手机号码重复的客户(2)"));
    QCOMPARE(manager->findChild<QLabel*>(QStringLiteral("lblDays"))->text(), QStringLiteral("天没联系的客户(2)"));
    // The counts had their room: the window kept the size it came on screen with.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(manager->size(), shown);
}

// Checks the first sight of the window: the whole book is listed, the marks are in their colours
// and the labels carry their counts.
void ManPersonTest::opensTheBookWithTheSharedMobilesInRed()
{
    QScopedPointer<TFManPerson> manager(openManager());
    QCOMPARE(manager->windowTitle(), QStringLiteral("客户资料维护"));
    QCOMPARE(listedNames(manager.data()), (QStringList {"张三", "李四", "王五", "赵六", "孙七"}));
    QCOMPARE(manager->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("5"));
    // Two blank numbers are no duplicates; the count is that of the book.
    QCOMPARE(manager->duplicateIds(), sharedMobiles());
    // The line above compares with the helper's independent count, this one with the ids known
    // from init(), so an error shared by the helper and the program would still show.
    QCOMPARE(manager->duplicateIds(), (QSet<int> {m_zhang, m_li}));
    QCOMPARE(manager->findChild<QLabel*>(QStringLiteral("lblRepeat"))->text(),
        QStringLiteral("红色标识为手机号码重复的客户(2)"));
    const int name = manager->grid()->columnOf(QStringLiteral("CustomName"));
    // 李四 shares his number and was contacted 2 days ago, so red is the only mark he can have; 王五
    // has neither mark and stays black.
    QCOMPARE(manager->grid()->cellLook(rowOf(manager.data(), m_li), name, false).foreground, QColor(Qt::red));
    QCOMPARE(manager->grid()->cellLook(rowOf(manager.data(), m_wang), name, false).foreground, QColor(Qt::black));
    // Not contacted for more than 60 days: green, over the red of a duplicate.
    QCOMPARE(manager->grid()->cellLook(rowOf(manager.data(), m_zhang), name, false).foreground, QColor(Qt::darkGreen));
    QCOMPARE(manager->findChild<QLabel*>(QStringLiteral("lblDays"))->text(), QStringLiteral("天没联系的客户(2)"));
    // The manager's grid is the list's: 55 design columns, the post code before the salesman.
    QCOMPARE(manager->grid()->visibleColumns().size(), 55);
    // columnOf() gives the place of a column in the model, visualIndex() its place on the screen.
    // The order is compared on the screen, where postCode must come directly before CustomWork.
    const QHeaderView* header = manager->grid()->view()->horizontalHeader();
    QCOMPARE(header->visualIndex(manager->grid()->columnOf(QStringLiteral("postCode"))) + 1,
        header->visualIndex(manager->grid()->columnOf(QStringLiteral("CustomWork"))));
}

// The duplicates are those of the whole book, even when the directory on show holds only one of
// the owners.
void ManPersonTest::aDirectoryClickListsItsCustomersAndKeepsTheRedOfTheBook()
{
    QScopedPointer<TFManPerson> manager(openManager());
    // 张三, the other owner of the number, is not in this directory, yet 李四 must stay red.
    clickNode(manager->tree(), m_a1);
    QCOMPARE(listedNames(manager.data()), QStringList {"李四"});
    QCOMPARE(manager->grid()->cellLook(0, 2, false).foreground, QColor(Qt::red));
    // A click on a directory lists the customers of its subdirectories too: 李四 is stored in m_a1
    // and appears under m_a.
    clickNode(manager->tree(), m_a);
    QCOMPARE(listedNames(manager.data()), (QStringList {"张三", "李四"}));
    QCOMPARE(TFManPerson::directoryCondition(), manager->currentCondition());
    // A third customer of the same number counts at once after an edit elsewhere and a new opening.
    CustomerFixture::addCustomer(QStringLiteral("周八"), m_b, {{"mobileNo", "13800001111"}});
    // The first manager stays open; the second does its own count as it opens and finds three
    // owners of 13800001111.
    QScopedPointer<TFManPerson> again(openManager());
    QCOMPARE(again->findChild<QLabel*>(QStringLiteral("lblRepeat"))->text(),
        QStringLiteral("红色标识为手机号码重复的客户(3)"));
    QCOMPARE(again->duplicateIds(), sharedMobiles());
}

// Runs the fill on one directory and checks three things: the type given for each number, the
// number of records reported, and that customers outside the list keep what they had.
void ManPersonTest::carrierFillWritesOnlyChangedTypesOfTheListedRows()
{
    struct Case
    {
        const char* mobile;
        const char* typeBefore;
        const char* typeAfter;
    };
    // A leading +86 or 86 is passed over before the prefix is judged: 139 gives 移动, 133 gives 电信,
    // 130 and 131 give 联通. 199 gives 未知, which counts as a change when the field was empty.
    const Case cases[] = {
        {"+8613912345678", "", "移动"},
        {"8613312345678", "未知", "电信"},
        {"13012345678", "联通", "联通"}, // unchanged: not counted
        {"123456", "旧值", "旧值"}, // six characters keep their type
        {"19912345678", "", "未知"},
        {"13112345678", "", "联通"},
    };
    // Runs parallel to cases: ids[i] is the customer made from cases[i].
    QList<int> ids;
    for (const Case& c : cases) {
        ids << CustomerFixture::addCustomer(
            QStringLiteral("号码%1").arg(ids.size()), m_a1, {{"mobileNo", c.mobile}, {"MobileType", c.typeBefore}});
    }
    QScopedPointer<TFManPerson> manager(openManager());
    // Narrows the list to m_a1, so the fill sees the six cases and 李四 but not 张三 or 孙七.
    clickNode(manager->tree(), m_a1);
    m_fx->messages()
        .expect(MsgIcon::Question,
            QStringLiteral(
                "确定要填充手机号码类型吗？\n\r例如，139开头的手机号码类型为移动，130开头的手机号码类型为联通，"
                "等等。"),
            mrYes)
        // Four of the cases and 李四, who had no type.
        .expect(MsgIcon::Information, QStringLiteral("填充完成。\r\n共填充5条记录。"));
    manager->findChild<QAction*>(QStringLiteral("N_FillType"))->trigger();
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(columnOf(ids[i], "MobileType"), QString::fromUtf8(cases[i].typeAfter));
    // 李四 of the listed directory got his type; 孙七 of another directory kept a wrong one.
    QCOMPARE(columnOf(m_li, "MobileType"), QStringLiteral("移动"));
    QCOMPARE(columnOf(m_sun, "MobileType"), QStringLiteral("联通"));
    // The list itself has to show the new type without another click on the directory.
    QCOMPARE(manager->ADOQry_person()->value(rowOf(manager.data(), ids[0]), QStringLiteral("MobileType")).toString(),
        QStringLiteral("移动"));
    // The fill has to raise the flag that customers were changed.
    QVERIFY(DM_ADOConn->GetCustomChange());
    // No answers No: nothing is asked further.
    m_fx->messages().expectPrefix(MsgIcon::Question, QStringLiteral("确定要填充手机号码类型吗？"), mrNo);
    manager->fillTypeClick();
}

// One refused write has to undo the whole fill. No directory is clicked, so the list is the whole
// book and 李四 is part of the fill as well.
void ManPersonTest::carrierFillThatFailsWritesNothing()
{
    QList<int> ids;
    for (int i = 0; i < 5; ++i)
        ids << CustomerFixture::addCustomer(QStringLiteral("客户%1").arg(i), m_a, {{"mobileNo", "13912340000"}});
    // The disk refuses the fourth write of the fill.
    Db::exec(db(),
        QStringLiteral("create trigger failFill before update of MobileType on S_CustomInfo when "
                       "new.CustomId = %1 begin select raise(abort, '磁盘已满'); end")
            .arg(ids[3]));
    QScopedPointer<TFManPerson> manager(openManager());
    m_fx->messages()
        .expectPrefix(MsgIcon::Question, QStringLiteral("确定要填充手机号码类型吗？"), mrYes)
        .expectPrefix(MsgIcon::None, QStringLiteral("填充失败，没有修改任何记录。\n\r\n\r"));
    manager->fillTypeClick();
    // The expectation above covers only the beginning of the message; the database's own reason
    // has to follow it.
    QVERIFY(m_fx->messages().texts().last().contains(QStringLiteral("磁盘已满")));
    // The trigger's abort undoes only the statement it stops, and writes made earlier in the same
    // transaction would stand. An empty type on every id therefore shows that the fill rolled them
    // back itself.
    for (int id : ids)
        QCOMPARE(columnOf(id, "MobileType"), QString());
    QCOMPARE(columnOf(m_li, "MobileType"), QString());
}

// A fill stopped halfway has to leave no trace, just like one that fails.
void ManPersonTest::carrierFillCancelledWritesNothing()
{
    // One transaction around the 300 inserts spares a commit for each of them.
    Db::exec(db(), QStringLiteral("begin"));
    for (int i = 0; i < 300; ++i)
        CustomerFixture::addCustomer(QStringLiteral("批量%1").arg(i), m_b, {{"mobileNo", "13912340000"}});
    Db::exec(db(), QStringLiteral("commit"));
    QScopedPointer<TFManPerson> manager(openManager());
    // Has to be in place before the fill starts, because fillTypeClick() returns only when the
    // fill is over.
    ProgressWatch watch(120);
    m_fx->messages()
        .expectPrefix(MsgIcon::Question, QStringLiteral("确定要填充手机号码类型吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("已取消填充，没有修改任何记录。"));
    manager->fillTypeClick();
    QVERIFY(watch.cancelled);
    QVERIFY(watch.cancelEnabled);
    // The book has 305 customers, and the blank numbers of 王五 and 赵六 are left out of the progress.
    QCOMPARE(watch.maximum, 303); // with 张三, 李四 and 孙七
    // No customer starts out with the type 移动, so a single one found here would have been written
    // by the cancelled fill.
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where MobileType = '移动'")), 0);
}

// Fills province, city, post code and area code from the table of number origins. The area code
// alone decides who is filled: a city already entered neither prevents the fill nor survives it.
void ManPersonTest::originFillTakesTheNumberOriginOfShortAreaCodes()
{
    // The origins come over a connection of their own; without it the fill would have nothing to
    // look up.
    QVERIFY(QSqlDatabase::contains(TDM_ADOConn::kNowhereConnectionName));
    struct Case
    {
        const char* mobile;
        const char* areaBefore;
        bool filled;
    };
    // The lookup takes the first seven characters, 1300000 for 13000000123 and 1300001 for
    // 13000010123. An area code of "05" is too short to count and is replaced, while "0571"
    // protects its row.
    const Case cases[] = {
        {"13000000123", "", true}, {"13000010123", "05", true}, // fewer than three characters
        {"13000000456", "0571", false}, // an area code of its own
        {"1300000012", "", false}, // ten digits
        {"+8613000000", "", false}, {"10000000000", "", false}, // a prefix the origin does not know
    };
    QList<int> ids;
    for (const Case& c : cases) {
        // Each case starts with the same city, so a row that was filled and a row that was passed
        // over can be told apart by it.
        ids << CustomerFixture::addCustomer(QStringLiteral("归属%1").arg(ids.size()), m_b,
            {{"mobileNo", c.mobile}, {"userDefField3", c.areaBefore}, {"CustomCity", "原城市"}});
    }
    QScopedPointer<TFManPerson> manager(openManager());
    clickNode(manager->tree(), m_b);
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要将列表中没有填写城市和区号的记录根据手机号码归属地填充吗？"),
            mrYes)
        .expect(MsgIcon::Information, QStringLiteral("操作完成。\r\n共填充3条记录。"));
    manager->findChild<QAction*>(QStringLiteral("N_FillWhere"))->trigger();
    for (int i = 0; i < ids.size(); ++i) {
        const QString prefix = QString::fromLatin1(cases[i].mobile).left(7);
        if (!cases[i].filled) {
            QCOMPARE(columnOf(ids[i], "userDefField3"), QString::fromLatin1(cases[i].areaBefore));
            QCOMPARE(columnOf(ids[i], "CustomCity"), QStringLiteral("原城市"));
            continue;
        }
        // The expected values are read from the origin table itself, so the test does not repeat
        // its contents.
        QSqlQuery o = Db::query(Db::connection(TDM_ADOConn::kNowhereConnectionName),
            QStringLiteral("select PROVINCE, CITY, POSTCODE, TELCODE from MOBILEWHERE where MOBILETYPE = ?"), {prefix});
        QVERIFY(o.next());
        QCOMPARE(columnOf(ids[i], "CustomProvince"), o.value(0).toString());
        QCOMPARE(columnOf(ids[i], "CustomCity"), o.value(1).toString());
        QCOMPARE(columnOf(ids[i], "postCode"), o.value(2).toString());
        QCOMPARE(columnOf(ids[i], "userDefField3"), o.value(3).toString());
    }
    // 孙七 of the same directory had no area code either.
    QCOMPARE(columnOf(m_sun, "CustomCity"), QStringLiteral("济南"));
    // 张三 has no area code either, but he is in m_a and was not listed, so his city stays empty.
    QCOMPARE(columnOf(m_zhang, "CustomCity"), QString());
}

// Deletes two customers in one go, of whom one may go and one may not. The refusal of 赵六 must not
// hold back the delete of 张三.
void ManPersonTest::deleteTakesEverythingOfTheCustomerAndKeepsSales()
{
    Db::exec(db(), QStringLiteral("insert into S_SaleMaster (SaleNo, CustomID) values ('202406010001', ?)"), {m_zhao});
    // Gives three customers rows in each dependent table: those of 张三 have to go with him, and
    // those of 李四 show that nothing else was swept away.
    for (int id : {m_zhang, m_li, m_wang}) {
        Db::exec(
            db(), QStringLiteral("insert into S_CustomHistory (CustomId, recTime) values (?, '2024-05-01')"), {id});
        Db::exec(db(), QStringLiteral("insert into S_TelRecord (CustomId) values (?)"), {id});
        Db::exec(db(), QStringLiteral("insert into S_PrintCoverTemp (customId) values (?)"), {id});
    }
    QScopedPointer<TFManPerson> manager(openManager());
    selectRows(manager.data(), {0, 3}); // 张三 and 赵六, who has sales
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("客户：赵六 有销售记录，不能删除！"));
    manager->findChild<QPushButton*>(QStringLiteral("BB_Delete"))->click();
    // The delete starts a new count of the duplicates, and the checks below read its result.
    marked(manager.data());
    QCOMPARE(listedNames(manager.data()), (QStringList {"李四", "王五", "赵六", "孙七"}));
    QCOMPARE(manager->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("4"));
    // 李四 alone keeps the number: no duplicates left.
    QVERIFY(manager->duplicateIds().isEmpty());
    // With no duplicates left the label drops its number altogether and does not show (0).
    QCOMPARE(manager->findChild<QLabel*>(QStringLiteral("lblRepeat"))->text(),
        QStringLiteral("红色标识为手机号码重复的客户"));
    for (const char* table : {"S_CustomHistory", "S_TelRecord", "S_PrintCoverTemp"}) {
        QCOMPARE(CustomerFixture::count(
                     QStringLiteral("select count(*) from %1 where CustomId = ?").arg(QLatin1String(table)), {m_zhang}),
            0);
        QCOMPARE(CustomerFixture::count(
                     QStringLiteral("select count(*) from %1 where CustomId = ?").arg(QLatin1String(table)), {m_li}),
            1);
    }
    // Looks for sales whose customer is gone; deleting 赵六 would have left one.
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_SaleMaster where CustomID not in (select "
                                                   "CustomId from S_CustomInfo)")),
        0);
    QVERIFY(DM_ADOConn->GetCustomChange());
}

// The green filter looks past the chosen directory but does not replace it as the directory last
// clicked.
void ManPersonTest::greenFilterListsTheWholeBookAndKeepsTheDirectory()
{
    QScopedPointer<TFManPerson> manager(openManager());
    // Neither overdue customer is in m_a1, so finding both after the click on lblGreen proves that
    // the whole book was searched.
    clickNode(manager->tree(), m_a1);
    const SqlCondition directory = TFManPerson::directoryCondition();
    QTest::mouseClick(manager->findChild<QLabel*>(QStringLiteral("lblGreen")), Qt::LeftButton);
    QCOMPARE(listedNames(manager.data()), (QStringList {"张三", "孙七"}));
    QCOMPARE(TFManPerson::directoryCondition(), directory);
    // Zero days: no filter.
    auto* days = manager->findChild<QLineEdit*>(QStringLiteral("edtDays"));
    // With the old number selected, the typed 0 replaces it and is not added to it. The next check
    // shows that the value is stored while typing, without leaving the field.
    days->selectAll();
    QTest::keyClicks(days, QStringLiteral("0"));
    QCOMPARE(Db::scalar(db(), QStringLiteral("select userDefField1 from s_comSetup")).toString(), QStringLiteral("0"));
    clickNode(manager->tree(), m_a);
    // With a limit of 0 the click has to leave the list alone, so the two customers of m_a remain.
    QTest::mouseClick(manager->findChild<QLabel*>(QStringLiteral("lblDays")), Qt::LeftButton);
    QCOMPARE(listedNames(manager.data()), (QStringList {"张三", "李四"}));
}

void ManPersonTest::sendOpensTheMessageWindowWithTheSelectedMobiles()
{
    // Gives N_Sms a window to open; without it the action stays disabled.
    MessageCommands::install();
    QScopedPointer<TFManPerson> manager(openManager());
    auto* send = manager->findChild<QAction*>(QStringLiteral("N_Sms"));
    QVERIFY(send->isEnabled());
    QVERIFY(send->toolTip() != NotProvided::tip());
    selectRows(manager.data(), {1, 2, 4}); // 李四, 王五 without a number, 孙七
    // Filled while the message window is open, since the window cannot be counted on once
    // trigger() returns.
    QString numbers;
    ModalDriver::whenModal<TFSendOneSms>([&numbers](TFSendOneSms* window) {
        numbers = window->E_num->text();
        window->close();
    });
    send->trigger();
    // The numbers are joined by semicolons in list order, and 王五's empty number leaves no gap.
    QCOMPARE(numbers, QStringLiteral("13800001111;13000000001"));
}

// A button or action whose window is not registered stays visible, but is disabled and says so in
// its tip. Registering the window enables the action in a manager that is already open.
void ManPersonTest::windowsNotSetAreShownDisabled()
{
    QScopedPointer<TFManPerson> manager(openManager());
    auto* import = manager->findChild<QPushButton*>(QStringLiteral("BB_Import"));
    QVERIFY(!import->isEnabled());
    QCOMPARE(import->toolTip(), NotProvided::tip());
    for (const char* name : {"N_BatchEdit", "N_BatchBirth", "N_Sms"}) {
        QAction* action = manager->findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY2(!action->isEnabled(), name);
        QCOMPARE(action->toolTip(), NotProvided::tip());
    }
    // Once set, the batch edit gets the directory last clicked and the manager reads its rows again.
    SqlCondition handed;
    TFManPerson::setWindow(TFManPerson::ManagerWindow::BatchEdit, [&handed](TFManPerson*) {
        handed = TFManPerson::directoryCondition();
        Db::exec(db(), QStringLiteral("update S_CustomInfo set CustomName = '李四改' where CustomName = '李四'"));
        return true;
    });
    QVERIFY(manager->findChild<QAction*>(QStringLiteral("N_BatchEdit"))->isEnabled());
    clickNode(manager->tree(), m_a1);
    manager->batchEditClick();
    QCOMPARE(handed, manager->currentCondition());
    QVERIFY(!handed.isEmpty());
    QCOMPARE(listedNames(manager.data()), QStringList {"李四改"});
}

// Moves 王五 and 赵六, rows 2 and 3 of the whole book, out of m_b.
void ManPersonTest::moveReportsTheCustomersMoved()
{
    QScopedPointer<TFManPerson> manager(openManager());
    selectRows(manager.data(), {2, 3});
    ModalDriver::whenModal<TFSaveAsNode>([this](TFSaveAsNode* dialog) {
        dialog->tree()->setCurrentId(m_a1);
        dialog->findChild<QPushButton*>(QStringLiteral("BB_Move"))->click();
    });
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要将所选记录移动到 A区金卡 吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("操作完成。\n\r\n\r共移动了2条记录。"));
    manager->findChild<QAction*>(QStringLiteral("N_Move"))->trigger();
    // 李四 was in this directory already, so two moved customers make three.
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where NodeId = ?"), {m_a1}), 3);
    QVERIFY(DM_ADOConn->GetCustomChange());
}

void ManPersonTest::addNeedsAClickedDirectory()
{
    QScopedPointer<TFManPerson> manager(openManager());
    clickNode(manager->tree(), m_b);
    // A changed directory tree leaves no directory chosen.
    ModalDriver::whenModal("TFManContact", [](QWidget* w) {
        QMetaObject::invokeMethod(w, [w] {
            // The window was matched by its class name, which is what makes this cast valid.
            auto* window = static_cast<TFManContact*>(w);
            window->addSiblingClick();
            window->close();
        });
    });
    manager->findChild<QPushButton*>(QStringLiteral("BB_ManageDir"))->click();
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_ClassType where NodeName = '新目录'")), 1);
    // The manager's own tree has to show the directory that was added in the other window.
    QVERIFY(manager->tree()->itemOf(
        Db::scalar(db(), QStringLiteral("select ClassId from S_ClassType where NodeName = '新目录'")).toInt()));
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请从左边树中选择目录。"));
    manager->findChild<QPushButton*>(QStringLiteral("BB_Add"))->click();
}

// Follows a new customer from the button through the card and back to the list: the card starts in
// the clicked directory, the row is stored there, and the list stands on it afterwards.
void ManPersonTest::addPutsTheNewCustomerInTheClickedDirectoryAndStandsOnIt()
{
    QScopedPointer<TFManPerson> manager(openManager());
    clickNode(manager->tree(), m_b);
    QString directory;
    ModalDriver::whenModal<TFEditPerson>([&directory](TFEditPerson* card) {
        directory = card->findChild<QLineEdit*>(QStringLiteral("E_className"))->text();
        card->setFieldValue(QStringLiteral("CustomName"), QStringLiteral("新客户"));
        card->setFieldValue(QStringLiteral("mobileNo"), QStringLiteral("13800001111"));
        // Saved before closing, so the card has no unsaved changes left to ask about.
        card->SaveCustomer();
        card->findChild<QPushButton*>(QStringLiteral("BB_Close"))->click();
    });
    // The messages shown while saving are not the subject here, so whatever comes up is answered
    // with OK.
    m_fx->messages().allowOthers(mrOk);
    manager->findChild<QPushButton*>(QStringLiteral("BB_Add"))->click();
    QCOMPARE(directory, QStringLiteral("B区客户"));
    const int added
        = Db::scalar(db(), QStringLiteral("select CustomId from S_CustomInfo where CustomName = '新客户'")).toInt();
    QVERIFY(added > 0);
    // count() hands back the single number of a query, here the id of a directory and not a count.
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select NodeId from S_CustomInfo where CustomId = ?"), {added}), m_b);
    // The list reads its rows again and stands on the new customer, red as a third owner of the number.
    QCOMPARE(manager->ADOQry_person()->value(manager->grid()->currentRow(), QStringLiteral("CustomId")).toInt(), added);
    // Adding the customer starts a new count; its result is needed before the new id can be among
    // the duplicates.
    marked(manager.data());
    QVERIFY(manager->duplicateIds().contains(added));
}

// Checks only that the command is registered and does not run it. The first line also relies on
// cleanup() having cleared the commands of earlier tests.
void ManPersonTest::theMainWindowOpensTheManager()
{
    QVERIFY(!TFMainFrm::hasCommand(MainCommand::CustomerManager));
    CustomerCommands::install();
    QVERIFY(TFMainFrm::hasCommand(MainCommand::CustomerManager));
}

void ManPersonTest::installedCommandsOpenTheBatchWindowsAndTheImport()
{
    // Also registers the windows the manager opens, which is why the actions below are enabled.
    CustomerCommands::install();
    QScopedPointer<TFManPerson> manager(openManager());
    clickNode(manager->tree(), m_b);
    // Starts at a value no window can report, so a window that never opened fails the comparison.
    int edited = -1;
    ModalDriver::whenModal<TFBatchEdit>([&edited](TFBatchEdit* window) {
        edited = window->model()->rowCount();
        window->close();
    });
    QAction* batchEdit = manager->findChild<QAction*>(QStringLiteral("N_BatchEdit"));
    QVERIFY(batchEdit->isEnabled());
    batchEdit->trigger();
    QCOMPARE(edited, 3); // the clicked directory's customers, not the whole book

    int births = -1;
    ModalDriver::whenModal<TFBatchBirth>([&births](TFBatchBirth* window) {
        births = window->model()->rowCount();
        window->close();
    });
    manager->findChild<QAction*>(QStringLiteral("N_BatchBirth"))->trigger();
    QCOMPARE(births, 3);

    // Starts at 0 because -1 is the expected answer: the import opens without a directory even
    // though m_b was clicked.
    int target = 0;
    ModalDriver::whenModal<TFNewImport>([&target](TFNewImport* window) {
        target = window->targetDirectory();
        window->close();
    });
    auto* import = manager->findChild<QPushButton*>(QStringLiteral("BB_Import"));
    QVERIFY(import->isEnabled());
    import->click();
    QCOMPARE(target, -1);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo")), 5);
}

// Exports a clicked directory and reads the workbook back with another program, so an error in the
// writer cannot hide behind a matching one in the reader.
void ManPersonTest::exportWritesTheListedCustomersWithoutMemo()
{
    QScopedPointer<TFManPerson> manager(openManager());
    clickNode(manager->tree(), m_a);
    ScriptedFileDialogs dialogs;
    // Given without an extension; the export has to add .xlsx, and the script below opens the file
    // under that name.
    const QString file = m_fx->folder().path() + QStringLiteral("维护");
    dialogs.queueFile(file, QStringLiteral("Excel文件(*.xlsx)"));
    // Starts as true so that the test also fails if the dialog never came up.
    bool memoOffered = true;
    ModalDriver::whenModal<TFExpExcelType>([&memoOffered](TFExpExcelType* dialog) {
        memoOffered = dialog->chkMemo()->isEnabled() || dialog->chkMemo()->isChecked();
        dialog->findChild<QPushButton*>(QStringLiteral("BB_OK"))->click();
    });
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("导出完成"));
    manager->findChild<QPushButton*>(QStringLiteral("BB_Export"))->click();
    QVERIFY(!memoOffered);
    QProcess python;
    // Needs this Python with openpyxl installed on the machine that runs the test.
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import json,sys,openpyxl\n"
                           "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                           "print(json.dumps([[c for c in r] for r in ws.iter_rows(values_only=True)]))"),
            file + QStringLiteral(".xlsx")});
    QVERIFY(python.waitForFinished(30000));
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), 1 + 2);
    const QVariantList titles = rows[0].toArray().toVariantList();
    const qsizetype name = titles.indexOf(QStringLiteral("姓名"));
    const qsizetype mobile = titles.indexOf(QStringLiteral("手机号码"));
    // indexOf() gives -1 for a missing title, so this catches an absent column; it also asks that
    // neither of the two is the first column.
    QVERIFY(name > 0 && mobile > 0);
    QCOMPARE(rows[1].toArray()[name].toString(), QStringLiteral("张三"));
    QCOMPARE(rows[2].toArray()[name].toString(), QStringLiteral("李四"));
    QCOMPARE(rows[2].toArray()[mobile].toString(), QStringLiteral("13800001111"));
}

// Runs the same test once for the quick export and once for the slow one.
void ManPersonTest::slowExportWritesEveryFieldAsStored_data()
{
    QTest::addColumn<bool>("slow");
    QTest::newRow("快速导出") << false;
    QTest::newRow("慢速导出") << true;
}

// Sets the two exports against each other on the same rows: the quick one writes what the screen
// shows, the slow one also writes hidden columns and the stored text of the fields.
void ManPersonTest::slowExportWritesEveryFieldAsStored()
{
    QFETCH(bool, slow);
    // The stored form of a further directory is its id in quotes followed by a comma, so an id of
    // 7 would be "7", in the field.
    const QString tokens = QStringLiteral("\"%1\",").arg(m_b);
    QVERIFY(
        Db::exec(db(), QStringLiteral("update S_CustomInfo set MyDbField3 = ?, PersonId = '0101' where CustomId = ?"),
            {tokens, m_zhang}));
    QScopedPointer<TFManPerson> manager(openManager());
    clickNode(manager->tree(), m_a);
    DataGrid* grid = manager->grid();
    // Hidden on the screen, so its title in the workbook tells the two exports apart.
    grid->view()->setColumnHidden(grid->columnOf(QStringLiteral("ContactTel")), true);
    ScriptedFileDialogs dialogs;
    const QString file = m_fx->folder().path() + QStringLiteral("维护");
    dialogs.queueFile(file, QStringLiteral("Excel文件(*.xlsx)"));
    ModalDriver::whenModal<TFExpExcelType>([slow](TFExpExcelType* dialog) {
        (slow ? dialog->rbSlow() : dialog->findChild<QRadioButton*>(QStringLiteral("rbFast")))->setChecked(true);
        dialog->findChild<QPushButton*>(QStringLiteral("BB_OK"))->click();
    });
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("导出完成"));
    manager->findChild<QPushButton*>(QStringLiteral("BB_Export"))->click();
    QVERIFY(!ModalDriver::timedOut());
    // The sheet's name, then every cell as [value, type, number format].
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import json,sys,openpyxl\n"
                           "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                           "print(json.dumps([ws.title,[[[c.value,c.data_type,c.number_format] for c in r] "
                           "for r in ws.iter_rows()]]))"),
            file + QStringLiteral(".xlsx")});
    QVERIFY(python.waitForFinished(30000));
    const QJsonArray book = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QCOMPARE(book.at(0).toString(), QStringLiteral("客户资料"));
    const QJsonArray rows = book.at(1).toArray();
    QCOMPARE(rows.size(), 1 + 2);
    QStringList titles;
    for (const QJsonValue& c : rows.at(0).toArray())
        titles << c.toArray().at(0).toString();
    // Finds a cell by its column title, since the hidden column is missing from the quick export
    // and shifts those after it. An unknown title yields index -1 and an empty array, so the
    // comparison fails without a crash.
    const auto cellOf
        = [&](int row, const QString& title) { return rows.at(row).toArray().at(titles.indexOf(title)).toArray(); };
    // Looks for 张三 by name, so the order of the two exported rows does not matter.
    int zhang = 1;
    if (cellOf(1, QStringLiteral("姓名")).at(0).toString() != QStringLiteral("张三"))
        zhang = 2;
    // The hidden column is written by the slow export only.
    QCOMPARE(titles.contains(QStringLiteral("联系电话")), slow);
    // The further directories: their names on the screen and in the quick export, their tokens in the slow one.
    QCOMPARE(cellOf(zhang, QStringLiteral("其它目录")).at(0).toString(), slow ? tokens : QStringLiteral("B区客户"));
    if (slow) {
        // The number columns are text: digits and leading zeros stay as written.
        for (const char* text : {"身份证号码", "手机号码"})
            QCOMPARE(cellOf(zhang, QString::fromUtf8(text)).at(1).toString(), QStringLiteral("s"));
        // "@" is the spreadsheet format for text, which keeps 0101 from turning into 101 when
        // somebody edits the cell.
        for (const char* text : {"身份证号码", "手机号码"})
            QCOMPARE(cellOf(zhang, QString::fromUtf8(text)).at(2).toString(), QStringLiteral("@"));
        QCOMPARE(cellOf(zhang, QStringLiteral("身份证号码")).at(0).toString(), QStringLiteral("0101"));
        // The slow export also opens the finished workbook; the scripted dialogs record that.
        QCOMPARE(dialogs.openedDocuments, QStringList {file + QStringLiteral(".xlsx")});
    }
}

// Adds and deletes directories from the manager's own tree, without the separate directory window.
void ManPersonTest::treeCommandsEditTheDirectoriesInPlace()
{
    QScopedPointer<TFManPerson> manager(openManager());
    DbTreeView* tree = manager->tree();
    QVERIFY(tree->isEditable());
    clickNode(tree, m_a1);
    manager->findChild<QAction*>(QStringLiteral("N_AddChild"))->trigger();
    // The new directory is named after its parent, which is how its id is found here.
    const int child = Db::scalar(
        db(), QStringLiteral("select ClassId from S_ClassType where NodeName = ?"), {QStringLiteral("A区金卡的子目录")})
                          .toInt();
    QVERIFY(child > 0);
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select prentId from S_ClassType where ClassId = ?"), {child}), m_a1);
    // A directory with customers stays.
    tree->setCurrentId(m_b);
    // The question comes first and the refusal after it, so a Yes alone does not delete a
    // directory that holds customers.
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除目录:B区客户？"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("该目录下有人员数据，请先删除该目录下的人员数据。"));
    manager->findChild<QAction*>(QStringLiteral("N_DeleteDir"))->trigger();
    QVERIFY(tree->itemOf(m_b));
    // The empty new one goes.
    tree->setCurrentId(child);
    // Only the question is expected; a warning as well would make the check of the messages in
    // cleanup() fail.
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除目录:A区金卡的子目录？"), mrYes);
    manager->findChild<QAction*>(QStringLiteral("N_DeleteDir"))->trigger();
    QVERIFY(!tree->itemOf(child));
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_ClassType where ClassId = ?"), {child}), 0);
}

// A 1 in one of these columns of S_User takes a right away. The test checks that each denied
// function is closed at every place the window offers it: menu, buttons, columns and the method
// itself.
void ManPersonTest::denyFlagsTakeDeleteExportAndThePhoneColumns()
{
    Db::exec(db(), QStringLiteral("insert into S_User (user_name, L1, L3, L14) values ('店员', 1, 1, 1)"));
    // The rights are loaded before the manager opens, so it is built for the restricted user.
    QVERIFY(DM_ADOConn->setRightByUserID(
        Db::scalar(db(), QStringLiteral("select user_Id from S_User where user_name = '店员'")).toString()));
    QScopedPointer<TFManPerson> manager(openManager());
    QVERIFY(!manager->findChild<QAction*>(QStringLiteral("N_Delete"))->isVisible());
    QVERIFY(!manager->findChild<QAction*>(QStringLiteral("N_Clear"))->isVisible());
    // The separator after them goes too: "修改(&E)" is followed by "发短信(&S)".
    QStringList shown;
    // The menu is reached through the parent of one of its actions. Separators are noted as "-",
    // so the comparison covers them as well as the order of the entries.
    for (QAction* a :
        qobject_cast<QMenu*>(manager->findChild<QAction*>(QStringLiteral("N_Edit"))->parent())->actions()) {
        if (a->isVisible())
            shown << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    }
    QCOMPARE(shown.mid(0, 4),
        QStringList({QStringLiteral("N_Add"), QStringLiteral("N_Edit"), QStringLiteral("N_Sms"), QStringLiteral("-")}));
    QVERIFY(!manager->findChild<QPushButton*>(QStringLiteral("BB_Delete"))->isEnabled());
    QVERIFY(!manager->findChild<QPushButton*>(QStringLiteral("BB_Export"))->isEnabled());
    QVERIFY(manager->grid()->view()->isColumnHidden(manager->grid()->columnOf(QStringLiteral("mobileNo"))));
    QVERIFY(manager->grid()->view()->isColumnHidden(manager->grid()->columnOf(QStringLiteral("ContactTel"))));
    QAction* hideColumns = manager->findChild<QAction*>(QStringLiteral("N_HideCol"));
    // The state of N_HideCol is brought up to date when its menu is about to show. The menu is not
    // opened here, so the signal is sent by hand.
    emit qobject_cast<QMenu*>(hideColumns->parent())->aboutToShow();
    QVERIFY(!hideColumns->isEnabled());
    // The delete refuses itself too: nothing is asked, nothing goes.
    manager->clearAllClick();
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo")), 5);
    // The rights are held by DM_ADOConn and not by the manager, so they are taken back here and do
    // not end with the window.
    DM_ADOConn->clearRights();
}

ORVANE_TEST_CLASS(ManPersonTest)
#include "tst_manperson.moc"
