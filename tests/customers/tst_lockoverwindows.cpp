#include "core/LockMain.h"
#include "core/Login.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/CustomerCommands.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/DataGrid.h"
#include "platform/IdleTime.h"
#include "platform/logic/Clock.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/LockState.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

/** An idle time far beyond any lock setting. */
class LongIdle : public IdleSource
{
public:
    std::optional<qint64> idleMs() override { return qint64(24) * 3600 * 1000; }
};

/** A desktop with a tray, where the locked program waits. */
class TrayMainFrm : public TFMainFrm
{
protected:
    bool trayAvailable() const override { return true; }
};

/// How the user comes back to the locked program.
enum class Reach {
    Nothing, // without a tray the login is there already
    RestoreWindow, // the open window restored from the task bar
    CloseBox, // the close box of the open window
    TrayIcon, // a click on the tray icon
};

/** What the open windows looked like at each step. */
struct Seen
{
    bool coveredWhileLocked = false;
    bool loginShown = false;
    bool openWhileLoggingIn = false;
    bool backAfterLogin = false;
};

bool covered(QWidget* w)
{
    return w->isVisible() && !w->isEnabled() && !w->findChildren<QLabel*>(QStringLiteral("lockCover")).isEmpty();
}

} // namespace

/** The idle lock engages while the customer list, or a card over it, runs modally; the user gets back in. */
class LockOverWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loginComesBackOverTheOpenWindows_data();
    void loginComesBackOverTheOpenWindows();

private:
    /// Locks as the idle timer does, then comes back the way `reach` says, over `top`, the window in front.
    void lockAndComeBack(QWidget* top, const std::function<bool()>& intact, Reach reach, Seen* seen);

    std::unique_ptr<CustomerFixture> m_fixture;
};

void LockOverWindowsTest::init()
{
    m_fixture = std::make_unique<CustomerFixture>();
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    IniFile settings(m_fixture->folder().file(TFLockMain::kSettingsFile));
    QVERIFY(settings.writeBool(QStringLiteral("IsLock"), QStringLiteral("IsNeedLock"), true));
    QVERIFY(settings.writeInteger(QStringLiteral("AutoLock"), QStringLiteral("AutoMin"), 5));
    FMySch = new TFMySch;
    FMySch->store().setAlarmTimerEnabled(false);
    FSmsState = new TFSmsState;
    CustomerCommands::install();
}

void LockOverWindowsTest::cleanup()
{
    delete FMainFrm.data();
    delete FSmsState.data();
    delete FMySch.data();
    TFMainFrm::clearCommands();
    QVERIFY(!LockState::isLocked());
    m_fixture.reset();
    Clock::reset();
}

void LockOverWindowsTest::lockAndComeBack(QWidget* top, const std::function<bool()>& intact, Reach reach, Seen* seen)
{
    MainLock* lock = FMainFrm->mainLock();
    lock->setIdleSource(std::make_unique<LongIdle>());
    lock->tmrIdleTimer();
    seen->coveredWhileLocked = lock->isLocked() && covered(top);
    const QString topClass = QString::fromLatin1(top->metaObject()->className());
    ModalDriver::whenModal<TFLogin>([=](TFLogin* login) {
        seen->loginShown = true;
        seen->openWhileLoggingIn = covered(top) && intact();
        // Back in, the same window runs on as it was; the test ends it.
        ModalDriver::whenModal(topClass.toLatin1().constData(), [=](QWidget* w) {
            seen->backAfterLogin = w == top && !FMainFrm->mainLock()->isLocked() && w->isEnabled() && !w->isMinimized()
                && w->findChildren<QLabel*>(QStringLiteral("lockCover")).isEmpty() && intact();
            w->close();
        });
        QVERIFY(login->selectUser(1));
        login->findChild<QLineEdit*>(QStringLiteral("Epass"))->clear();
        login->confirm();
    });
    switch (reach) {
    case Reach::Nothing:
        break;
    case Reach::RestoreWindow:
        top->showNormal();
        break;
    case Reach::CloseBox: {
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        qApp->notify(top, &close);
        break;
    }
    case Reach::TrayIcon:
        FMainFrm->findChild<QAction*>(QStringLiteral("NTrayopen"))->trigger();
        break;
    }
}

void LockOverWindowsTest::loginComesBackOverTheOpenWindows_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("card");
    QTest::addColumn<Reach>("reach");
    QTest::newRow("no tray, list") << false << false << Reach::Nothing;
    QTest::newRow("no tray, card over the list") << false << true << Reach::Nothing;
    QTest::newRow("tray, list restored") << true << false << Reach::RestoreWindow;
    QTest::newRow("tray, card restored") << true << true << Reach::RestoreWindow;
    QTest::newRow("tray, close box of the list") << true << false << Reach::CloseBox;
    QTest::newRow("tray, close box of the card") << true << true << Reach::CloseBox;
    QTest::newRow("tray, tray icon over the card") << true << true << Reach::TrayIcon;
}

void LockOverWindowsTest::loginComesBackOverTheOpenWindows()
{
    QFETCH(bool, tray);
    QFETCH(bool, card);
    QFETCH(Reach, reach);
    const int dir = CustomerFixture::addDirectory(QStringLiteral("老客户"));
    CustomerFixture::addCustomer(QStringLiteral("王芳"), dir);
    FMainFrm = tray ? new TrayMainFrm : new TFMainFrm;
    FMainFrm->show();

    Seen seen;
    bool listed = false;
    ModalDriver::whenModal<TFSearchPerson>([&](TFSearchPerson* list) {
        listed = list->ADOQry_person()->rowCount() == 1;
        if (!card) {
            auto* name = list->findChild<QLineEdit*>(QStringLiteral("E_name"));
            name->setText(QStringLiteral("还没查的名字"));
            lockAndComeBack(
                list, [=] { return name->text() == QStringLiteral("还没查的名字"); }, reach, &seen);
            return;
        }
        ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* c) {
            // Typed and not saved: the close box of the card would ask about it.
            auto* name = c->findChild<QLineEdit*>(QStringLiteral("DB_CustomName"));
            name->end(false);
            typeText(name, QStringLiteral("芳"));
            m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("客户资料已经被修改，是否保存？"), mrNo);
            lockAndComeBack(
                c, [=] { return name->text() == QStringLiteral("王芳芳"); }, reach, &seen);
        });
        list->grid()->setCurrentRow(0);
        list->findChild<QAction*>(QStringLiteral("N_Edit"))->trigger();
        list->close();
    });
    FMainFrm->runCommand(MainCommand::CustomerList);
    QVERIFY(!ModalDriver::timedOut());
    QVERIFY(listed);
    QVERIFY(seen.coveredWhileLocked);
    QVERIFY(seen.loginShown);
    QVERIFY(seen.openWhileLoggingIn);
    QVERIFY(seen.backAfterLogin);
    QVERIFY(!FMainFrm->mainLock()->isLocked());
    QVERIFY(FMainFrm->isEnabled());
    VERIFY_MESSAGES(m_fixture->messages());
    // Nothing typed was written.
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where CustomName = '王芳'")), 1);
}

ORVANE_TEST_CLASS(LockOverWindowsTest)
#include "tst_lockoverwindows.moc"
