#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/CustomerCommands.h"
#include "customers/EditPerson.h"
#include "customers/ManContact.h"
#include "customers/SearchPerson.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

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

private:
    std::unique_ptr<CustomerFixture> m_fixture;
};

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

void CustomerCommandsTest::cleanup()
{
    delete FMainFrm.data();
    delete FSmsState.data();
    delete FMySch.data();
    TFMainFrm::clearCommands();
    m_fixture.reset();
}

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
        ini.write((nodeidIni == QLatin1String("VALID") ? QString::number(dir) : nodeidIni).toUtf8() + "\r\n");
    }
    QString title, className, nodeId;
    bool appendVisible = true;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        title = card->windowTitle();
        className = card->findChild<QLineEdit*>(QStringLiteral("E_className"))->text();
        nodeId = card->findChild<QLineEdit*>(QStringLiteral("E_nodeId"))->text();
        appendVisible = card->findChild<QPushButton*>(QStringLiteral("BB_append"))->isVisible();
        card->close();
    });
    // The new row counts as changed: closing asks, and No leaves nothing on file.
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("客户资料已经被修改，是否保存？"), mrNo);
    FMainFrm->hotKeyPressed(TFMainFrm::HK_F2);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(m_fixture->messages().pending(), 0);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo")), 0);
    QCOMPARE(title, QStringLiteral("添加客户"));
    QCOMPARE(className, known ? QStringLiteral("老客户") : QStringLiteral("请选择目录"));
    if (known)
        QCOMPARE(nodeId, QString::number(dir));
    QVERIFY(!appendVisible);
}

void CustomerCommandsTest::f2DoesNothingWhileACardIsOpen()
{
    int cards = 0;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        // A second F2 while this card is open opens nothing more.
        FMainFrm->hotKeyPressed(TFMainFrm::HK_F2);
        const QWidgetList windows = QApplication::topLevelWidgets();
        cards = int(
            std::count_if(windows.begin(), windows.end(), [](QWidget* w) { return w->inherits("TFEditPerson"); }));
        card->close();
    });
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("客户资料已经被修改，是否保存？"), mrNo);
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
    FMainFrm->runCommand(102);
    QVERIFY(opened);
}

void CustomerCommandsTest::iconOpensTheDirectoryManager()
{
    bool opened = false;
    ModalDriver::whenModal<TFManContact>([&](TFManContact* window) {
        opened = true;
        window->close();
    });
    FMainFrm->runCommand(107);
    QVERIFY(!ModalDriver::timedOut());
    QVERIFY(opened);
}

ORVANE_TEST_CLASS(CustomerCommandsTest)
#include "tst_customercommands.moc"
