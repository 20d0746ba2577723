/*
 * Presses the main window's hot keys, icons, menu item and counters and checks which customer
 * window opens and with what content. It also checks the way back: deleting or saving a customer
 * has to update the counters, the flag for the backup and the flag for the quick search. The
 * commands are installed before the main window is built. A window opened this way blocks the
 * caller, so a ModalDriver handler registered beforehand inspects and closes it, copying what is
 * needed into local variables.
 */
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/CustomerCommands.h"
#include "customers/EditPerson.h"
#include "customers/ManContact.h"
#include "customers/NewImport.h"
#include "customers/SearchPerson.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ProgressWatch.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

// Collects the customer names from the list's model in row order. Callers that compare them with a
// fixed set have to sort first.
QStringList listedNames(TFSearchPerson* list)
{
    QStringList names;
    PagedQueryModel* model = list->ADOQry_person();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->value(row, QStringLiteral("CustomName")).toString();
    return names;
}

} // namespace

/** The main window's hot keys and icons open the customer book's windows. */
class CustomerCommandsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void f2OpensANewCustomerInTheDefaultDirectory_data();
    void f2OpensANewCustomerInTheDefaultDirectory();
    void f2DoesNothingWhileACardIsOpen();
    void f3OpensTheListOnceAndTheIconAlways();
    void iconOpensTheDirectoryManager();
    void menuOpensTheCustomerImport();
    void newCustomerCounterOpensTheListOfItsPeriod_data();
    void newCustomerCounterOpensTheListOfItsPeriod();
    void clearAllShowsProgressAndStopsCleanly_data();
    void clearAllShowsProgressAndStopsCleanly();
    void customerWritesReachTheMainWindow_data();
    void customerWritesReachTheMainWindow();

private:
    std::unique_ptr<CustomerFixture> m_fixture;
};

// The commands are installed and the windows they may refer to are created before the main window
// is shown. The fixture comes first, as the log-in already needs DM_ADOConn.
void CustomerCommandsTest::init()
{
    m_fixture = std::make_unique<CustomerFixture>();
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    FMySch = new TFMySch;
    FSmsState = new TFSmsState;
    CustomerCommands::install();
    FMainFrm = new TFMainFrm;
    FMainFrm->show();
}

// Takes things down from the outside in: the main window first, the fixture last. The installed
// commands belong to the class and not to the window, so they are cleared separately.
void CustomerCommandsTest::cleanup()
{
    delete FMainFrm.data();
    delete FSmsState.data();
    delete FMySch.data();
    TFMainFrm::clearCommands();
    m_fixture.reset();
    Clock::reset();
}

// Qt calls this before init, when no directory exists yet. VALID therefore stands for an id that
// the test fills in later; an empty string means that no file is written.
void CustomerCommandsTest::f2OpensANewCustomerInTheDefaultDirectory_data()
{
    QTest::addColumn<QString>("nodeidIni");
    QTest::addColumn<bool>("known");
    QTest::newRow("default directory") << "VALID" << true;
    QTest::newRow("no nodeid.ini") << "" << false;
    QTest::newRow("a directory that is gone") << "9999" << false;
}

void CustomerCommandsTest::f2OpensANewCustomerInTheDefaultDirectory()
{
    QFETCH(QString, nodeidIni);
    QFETCH(bool, known);
    const int dir = CustomerFixture::addDirectory(QStringLiteral("老客户"));
    if (!nodeidIni.isEmpty()) {
        QFile ini(m_fixture->folder().file(QStringLiteral("nodeid.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The file holds the directory id as text with a line end, which the reader has to cope
        // with.
        ini.write((nodeidIni == QLatin1String("VALID") ? QString::number(dir) : nodeidIni).toUtf8() + "\r\n");
    }
    QString title, className, nodeId;
    bool appendVisible = true;
    // Title, directory and button state are copied inside the handler, because the card may be
    // destroyed by the time the key press returns.
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        title = card->windowTitle();
        className = card->findChild<QLineEdit*>(QStringLiteral("E_className"))->text();
        nodeId = card->findChild<QLineEdit*>(QStringLiteral("E_nodeId"))->text();
        appendVisible = card->findChild<QPushButton*>(QStringLiteral("BB_append"))->isVisible();
        card->close();
    });
    // Closed untouched, the card asks nothing and leaves nothing on file.
    FMainFrm->hotKeyPressed(TFMainFrm::HK_F2);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(m_fixture->messages().pending(), 0);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo")), 0);
    QCOMPARE(title, QStringLiteral("添加客户"));
    // With no usable directory the card asks for one instead of inventing it. A missing file and
    // an id that no longer exists lead to the same text.
    QCOMPARE(className, known ? QStringLiteral("老客户") : QStringLiteral("请选择目录"));
    // In the unknown cases the content of the id field is left open.
    if (known)
        QCOMPARE(nodeId, QString::number(dir));
    QVERIFY(!appendVisible);
}

// The handler runs while the first key press is still blocked in its modal card, which is the
// moment a second press has to be ignored.
void CustomerCommandsTest::f2DoesNothingWhileACardIsOpen()
{
    int cards = 0;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        // A second F2 while this card is open opens nothing more.
        FMainFrm->hotKeyPressed(TFMainFrm::HK_F2);
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Counts top-level windows by class name, hidden ones included, so a second card would be
        // noticed even if it was not shown.
        cards = int(
            std::count_if(windows.begin(), windows.end(), [](QWidget* w) { return w->inherits("TFEditPerson"); }));
        card->close();
    });
    FMainFrm->hotKeyPressed(TFMainFrm::HK_F2);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(cards, 1);
}

void CustomerCommandsTest::f3OpensTheListOnceAndTheIconAlways()
{
    int lists = 0;
    ModalDriver::whenModal<TFSearchPerson>([&](TFSearchPerson* list) {
        FMainFrm->hotKeyPressed(TFMainFrm::HK_F3);
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Counts the visible lists while the first one is open; the second F3 must not have added
        // to it.
        lists = int(std::count_if(windows.begin(), windows.end(),
            [](QWidget* w) { return w->inherits("TFSearchPerson") && w->isVisible(); }));
        list->close();
    });
    FMainFrm->hotKeyPressed(TFMainFrm::HK_F3);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(lists, 1);

    bool opened = false;
    ModalDriver::whenModal<TFSearchPerson>([&](TFSearchPerson* list) {
        opened = true;
        list->close();
    });
    // Goes through the command behind the icon instead of the key, after the first list has been
    // closed.
    FMainFrm->runCommand(MainCommand::CustomerList);
    QVERIFY(opened);
}

void CustomerCommandsTest::iconOpensTheDirectoryManager()
{
    bool opened = false;
    ModalDriver::whenModal<TFManContact>([&](TFManContact* window) {
        opened = true;
        window->close();
    });
    FMainFrm->runCommand(MainCommand::Directories);
    QVERIFY(!ModalDriver::timedOut());
    QVERIFY(opened);
}

void CustomerCommandsTest::menuOpensTheCustomerImport()
{
    auto* item = FMainFrm->findChild<QAction*>(QStringLiteral("N_import"));
    QVERIFY(item);
    // A disabled action ignores trigger(), so without this check the test would fail later with a
    // less telling message.
    QVERIFY(item->isEnabled());
    bool opened = false;
    ModalDriver::whenModal<TFNewImport>([&](TFNewImport* window) {
        opened = true;
        window->close();
    });
    item->trigger();
    QVERIFY(!ModalDriver::timedOut());
    QVERIFY(opened);
}

// Names the customers each counter should list, given the dates set up in the test. The order does
// not matter, as both sides are sorted before they are compared. The periods are nested: the month
// has the five names of the week and three more.
void CustomerCommandsTest::newCustomerCounterOpensTheListOfItsPeriod_data()
{
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QStringList>("expected"); // empty: the counter opens nothing
    QTest::newRow("today") << "lblTodayCustom" << QStringList {"今天零点", "今天深夜"};
    QTest::newRow("this week") << "lblWeekCustom" << QStringList {"今天零点", "今天深夜", "明天", "本周一", "本周日"};
    QTest::newRow("this month") << "lblMonthCustom"
                                << QStringList {"今天零点", "今天深夜", "明天", "本周一", "本周日", "上周日", "下周一",
                                       "本月一日"};
    QTest::newRow("contact records: no window yet") << "lblTodayHis" << QStringList {};
}

void CustomerCommandsTest::newCustomerCounterOpensTheListOfItsPeriod()
{
    QFETCH(QString, counter);
    QFETCH(QStringList, expected);
    // A Wednesday: its week runs from Monday 10 June to Sunday 16 June.
    Clock::setFixed(QDateTime(QDate(2024, 6, 12), QTime(10, 0)));
    const int dir = CustomerFixture::addDirectory(QStringLiteral("老客户"));
    // Dates placed on both sides of each boundary. Midnight and 23:59:59 of 12 June are today; 9
    // June 23:59:59 and 17 June 00:00 fall just outside the week but within the month; 31 May
    // 23:59:59 and 1 July 00:00 fall just outside the month.
    const std::pair<const char*, const char*> customers[] = {
        {"今天零点", "2024-06-12 00:00:00"},
        {"今天深夜", "2024-06-12 23:59:59"},
        {"明天", "2024-06-13 00:00:00"},
        {"本周一", "2024-06-10 00:00:00"},
        {"本周日", "2024-06-16 23:59:59"},
        {"上周日", "2024-06-09 23:59:59"},
        {"下周一", "2024-06-17 00:00:00"},
        {"本月一日", "2024-06-01 00:00:00"},
        {"上月末", "2024-05-31 23:59:59"},
        {"下月一日", "2024-07-01 00:00:00"},
    };
    for (const auto& [name, registered] : customers)
        CustomerFixture::addCustomer(QString::fromUtf8(name), dir, {{"curDate", QString::fromLatin1(registered)}});
    // The customers were added after the main window was built, so its counters have to be worked
    // out again.
    FMainFrm->statCustom();
    auto* label = FMainFrm->findChild<QLabel*>(counter);
    QVERIFY(label);

    QStringList listed;
    QString countText;
    bool opened = false;
    if (!expected.isEmpty()) {
        // The counter and the list it opens agree.
        QVERIFY(label->text().endsWith(QStringLiteral("（%1）").arg(expected.size())));
        ModalDriver::whenModal<TFSearchPerson>([&](TFSearchPerson* list) {
            opened = true;
            listed = listedNames(list);
            countText = list->findChild<QLabel*>(QStringLiteral("lblCount"))->text();
            list->close();
        });
    }
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(!ModalDriver::timedOut());
    // For the row with no expected names no handler was registered, and a click must open nothing.
    QCOMPARE(opened, !expected.isEmpty());
    // A closed list is destroyed by a deferred delete. Running it here lets the next line check
    // that FSearchPerson no longer points to a list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!FSearchPerson);
    listed.sort();
    expected.sort();
    QCOMPARE(listed, expected);
    if (opened)
        QCOMPARE(countText, QString::number(expected.size()));
}

// Cancelling at 120 of 300 leaves customers both before and after the stop, so a partial delete
// could not go unnoticed.
void CustomerCommandsTest::clearAllShowsProgressAndStopsCleanly_data()
{
    QTest::addColumn<int>("cancelAt"); // -1: runs to the end
    QTest::newRow("cancelled midway") << 120;
    QTest::newRow("to the end") << -1;
}

// Clears a list of 300 customers, once to the end and once cancelled on the way, and then compares
// the database, the list, the directory tree and the home page. They must agree on 300 or on 0,
// with no number in between.
void CustomerCommandsTest::clearAllShowsProgressAndStopsCleanly()
{
    QFETCH(int, cancelAt);
    constexpr int kCustomers = 300;
    Clock::setFixed(QDateTime(QDate(2024, 6, 12), QTime(10, 0)));
    const int dir = CustomerFixture::addDirectory(QStringLiteral("批量客户"));
    {
        // One transaction spares a commit for each of the 600 inserts. The block ends it before
        // the delete under test begins one of its own.
        Db::Transaction tx(DM_ADOConn->ADOConn());
        for (int i = 1; i <= kCustomers; ++i) {
            // The number is padded to three digits, as in 客户001. Each customer also gets one
            // history row, so the two tables can be compared by their counts later.
            const int id = CustomerFixture::addCustomer(
                QStringLiteral("客户%1").arg(i, 3, 10, QLatin1Char('0')), dir, {{"curDate", "2024-06-12 09:00:00"}});
            Db::exec(DM_ADOConn->ADOConn(),
                QStringLiteral("insert into S_CustomHistory (CustomId, recTime, recNo) values (?, ?, ?)"),
                {id, QStringLiteral("2024-06-01 09:00:00"), QStringLiteral("H%1").arg(id)});
        }
        QVERIFY(tx.commit());
    }
    FMainFrm->statCustom();
    FMainFrm->StatTotal();

    ProgressWatch watch(cancelAt, false);

    // Starting values no successful run produces, so a handler that never ran cannot pass for a
    // result.
    int remaining = -1;
    QStringList listedAfter;
    QString countText, nodeText;
    bool progressLeft = true;
    ModalDriver::whenModal<TFSearchPerson>(
        [&](TFSearchPerson* list) {
            m_fixture->messages().expect(
                MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), mrYes);
            // A cancelled run ends with one more message, saying that nothing was deleted. A
            // complete run has none.
            if (cancelAt >= 0)
                m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("删除已取消，没有删除任何客户。"));
            // The watch has to be running before clearAllClick, which does not return until the
            // delete has finished or been cancelled.
            watch.start();
            list->clearAllClick();
            watch.stop();
            remaining = CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo"));
            listedAfter = listedNames(list);
            countText = list->findChild<QLabel*>(QStringLiteral("lblCount"))->text();
            // The directories are counted on a worker.
            if (!QTest::qWaitFor([list] { return !list->isCountingMarks(); }, 20000))
                qWarning("the directories were never counted");
            // Read after the wait above, since the number in the node's text is not settled while
            // the worker is still counting.
            nodeText = list->tree()->itemOf(dir)->text(0);
            const auto windows = QApplication::topLevelWidgets();
            progressLeft = std::any_of(windows.begin(), windows.end(),
                [](QWidget* w) { return w->inherits("TfrmShowProgress") && w->isVisible(); });
            list->close();
        },
        20000);
    FMainFrm->runCommand(MainCommand::CustomerList);
    QVERIFY(!ModalDriver::timedOut());

    QCOMPARE(watch.title, QStringLiteral("正在删除客户资料，请稍候..."));
    QCOMPARE(watch.maximum, kCustomers);
    QVERIFY(watch.cancelEnabled);
    QVERIFY(!progressLeft);
    if (cancelAt >= 0) {
        QVERIFY(watch.cancelled);
        // One transaction: those deleted before the cancel come back too.
        QCOMPARE(remaining, kCustomers);
    } else {
        QCOMPARE(remaining, 0);
    }
    // Every customer went whole or not at all, and the list, the tree and the home page count what is left.
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomHistory")), remaining);
    // Equal counts alone could hide a swap, so history rows whose customer is missing are looked
    // for directly.
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomHistory where CustomId not in "
                                                   "(select CustomId from S_CustomInfo)")),
        0);
    QCOMPARE(listedAfter.size(), remaining);
    QCOMPARE(countText, QString::number(remaining));
    QCOMPARE(nodeText, QStringLiteral("批量客户(%1)").arg(remaining));
    QCOMPARE(FMainFrm->findChild<QLabel*>(QStringLiteral("lblTodayCustom"))->text(),
        QStringLiteral("今天新增客户（%1）").arg(remaining));
    // Retried, as this label may follow a little later than the others.
    QTRY_COMPARE(FMainFrm->findChild<QLabel*>(QStringLiteral("lblTotalCustom"))->text(),
        QStringLiteral("客户：%1 人").arg(remaining));
    // Customers deleted are customers changed, for the quick search; a cancelled delete changed none.
    QCOMPARE(DM_ADOConn->GetCustomChange(), cancelAt < 0);
}

// Three ways to change customers outside the main window: a delete from the list, a delete from a
// card's same-company grid, and a save in a card.
void CustomerCommandsTest::customerWritesReachTheMainWindow_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("list delete") << "list";
    QTest::newRow("same-company delete") << "colleague";
    QTest::newRow("card save") << "card";
}

void CustomerCommandsTest::customerWritesReachTheMainWindow()
{
    QFETCH(QString, writer);
    const int dir = CustomerFixture::addDirectory(QStringLiteral("客户"));
    const int zhang = CustomerFixture::addCustomer(QStringLiteral("张三"), dir, {{"CustomCompany", "长城公司"}});
    CustomerFixture::addCustomer(QStringLiteral("李四"), dir, {{"CustomCompany", "长城公司"}});
    auto* total = FMainFrm->findChild<QLabel*>(QStringLiteral("lblTotalCustom"));
    FMainFrm->StatTotal();
    QTRY_COMPARE(total->text(), QStringLiteral("客户：2 人"));
    // Both flags are switched off, so that finding them on at the end can be put down to the write
    // under test.
    FMainFrm->setIsNeedSave(false);
    DM_ADOConn->SetCustomChange(false);
    // A delete leaves one of the two customers; the branch that saves a card raises this to 2.
    int expected = 1;
    if (writer == QLatin1String("list")) {
        auto* list = new TFSearchPerson;
        // The unique_ptr owns the window. If it also freed itself on closing, it would be deleted
        // twice. The same holds for the card below.
        list->setFreeOnClose(false);
        const std::unique_ptr<TFSearchPerson> owned(list);
        list->show();
        list->grid()->setCurrentRow(0);
        m_fixture->messages().expect(
            MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), mrYes);
        list->deleteClick();
    } else {
        auto* card = new TFEditPerson;
        card->setFreeOnClose(false);
        const std::unique_ptr<TFEditPerson> owned(card);
        QVERIFY(card->EditState(QString::number(zhang)));
        card->show();
        if (writer == QLatin1String("colleague")) {
            auto* grid = card->findChild<DataGrid*>(QStringLiteral("DBGE_Company"));
            // Two customers share the company, but the card lists the colleague alone and not the
            // customer it shows. Selecting the whole grid therefore deletes one.
            QCOMPARE(grid->model()->rowCount(), 1);
            grid->selectAllRows();
            m_fixture->messages().expect(
                MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), mrYes);
            card->findChild<QPushButton*>(QStringLiteral("btnCompanyDel"))->click();
        } else {
            expected = 2;
            card->setFieldValue(QStringLiteral("CustomName"), QStringLiteral("张三丰"));
            // Saving may bring up messages that do not matter here; they are answered with No.
            m_fixture->messages().allowOthers(mrNo);
            QVERIFY(card->SaveCustomer());
        }
    }
    QCOMPARE(m_fixture->messages().pending(), 0);
    // The backup is offered at exit, the quick search reads the customers again, the counters follow.
    QVERIFY(FMainFrm->isNeedSave());
    QVERIFY(DM_ADOConn->GetCustomChange());
    // Retried until the total arrives, for instance 客户：1 人 after a delete.
    QTRY_COMPARE(total->text(), QStringLiteral("客户：%1 人").arg(expected));
}

ORVANE_TEST_CLASS(CustomerCommandsTest)
#include "tst_customercommands.moc"
