/*
 * Drives the lock of the main window through its MainLock: a lock comes from idle time or a
 * command, an unlock from a login. Each test first writes AutoLock.ini if it needs settings, then
 * calls openMain, which builds the window and swaps in an idle source that reads m_idleMs. The
 * unlock login is modal, so its answer must be queued with ModalDriver before the call that opens
 * it; otherwise that call has nobody to end it. LockState mirrors the lock outside the window, and
 * cleanup checks that no test leaves it set.
 */
#include "core/LockMain.h"
#include "core/Login.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "core/logic/Users.h"
#include "followup/MySch.h"
#include "followup/NoticeWin.h"
#include "messaging/SmsState.h"
#include "platform/IdleTime.h"
#include "platform/logic/Clock.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/LockState.h"
#include "platform/logic/Registry.h"
#include "tests/core/SafetyFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

namespace {

// The clock stands still at this moment, so the reminder that starts 60 s before it is due at once
// and stays due however long the test runs.
const QDateTime kNow(QDate(2024, 5, 15), QTime(10, 0));

/** An idle time the test sets. */
class SetIdle : public IdleSource
{
public:
    // Keeps the pointer without owning it; the value must outlive the main window that holds this
    // source. Here it is a member of the test object.
    explicit SetIdle(qint64* ms)
        : m_ms(ms)
    { }
    // Reads through the pointer on each call, so a test can change the idle time after openMain
    // has handed the source over.
    std::optional<qint64> idleMs() override { return *m_ms; }

private:
    qint64* m_ms;
};

/** A desktop with a tray, where the locked window hides. */
class TrayMainFrm : public TFMainFrm
{
protected:
    // Fixes the answer, so the hiding tests do not depend on the desktop they run on.
    bool trayAvailable() const override { return true; }
};

QAction* action(const char* name)
{
    // Gives null for an unknown name, and the callers use the result unchecked, so a renamed
    // action crashes the test instead of failing a comparison.
    return FMainFrm->findChild<QAction*>(QString::fromLatin1(name));
}

// The minutes go in as text, not as a number, so that rows such as "abc" can reach the reader.
void writeLockSettings(const QString& file, bool on, const QString& minutes)
{
    IniFile ini(file);
    ini.writeBool(QStringLiteral("IsLock"), QStringLiteral("IsNeedLock"), on);
    ini.writeString(QStringLiteral("AutoLock"), QStringLiteral("AutoMin"), minutes);
}

/// Answers the unlock login: cancelled `cancels` times, then `userId` with `password`.
void answerLogins(int cancels, int userId, const QString& password, int* shown)
{
    // Each handler answers one login. With cancels = 2 the first and second login are cancelled
    // with 1 and 0 left to go, and the third logs in, so *shown ends at 3. The captures are
    // copies, but shown is a pointer and must stay valid until the last login.
    ModalDriver::whenModal<TFLogin>([=](TFLogin* login) {
        ++*shown;
        QCOMPARE(login->windowTitle(), QStringLiteral("系统登录"));
        QVERIFY(TFLogin::isLoginOpen());
        if (cancels > 0) {
            // The next answer is queued before the click, because the click ends this login and
            // may bring the next one.
            answerLogins(cancels - 1, userId, password, shown);
            login->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
            return;
        }
        // The cancelled logins return above, so the user and the password are filled in just once,
        // on the last one.
        QVERIFY(login->selectUser(userId));
        login->findChild<QLineEdit*>(QStringLiteral("Epass"))->setText(password);
        login->confirm();
    });
}

} // namespace

class IdleLockTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void settingsAreRead_data();
    void settingsAreRead();
    void idleTimeBeyondTheMinutesLocks_data();
    void idleTimeBeyondTheMinutesLocks();
    void lockHidesEveryWindowAndHoldsEveryPath();
    void unlockTakesALoginAndRestoresTheTimer_data();
    void unlockTakesALoginAndRestoresTheTimer();
    void trayClickWhileTheLoginIsUpDoesNothing();
    void modalDialogIsCoveredNotEnded();
    void exitWhileLockedOffersNoBackup();
    void withoutATrayTheLoginWaitsOverTheCoveredWindow();
    void lockCommandsAreInTheMainMenuWithoutATray_data();
    void lockCommandsAreInTheMainMenuWithoutATray();
    void closeBoxOfALockedWindowBringsTheLogin();
    void unlockAsksForThePasswordEvenWhenRemembered();
    void settingsWindowWritesAndTheMainWindowReads();

private:
    // Valid only while the main window lives; fetch it again after openMain instead of keeping the
    // pointer.
    MainLock* lock() const { return FMainFrm->mainLock(); }
    void openMain(bool tray = true);
    QString settings() const { return m_folder->file(QStringLiteral("AutoLock.ini")); }

    std::unique_ptr<AppFolder> m_folder;
    // Shared with SetIdle by address: setting it changes what the lock sees at its next check.
    qint64 m_idleMs = 0;
    // The id that the store gave the clerk in init; the tests log in with it.
    int m_clerk = 0;
};

void IdleLockTest::init()
{
    // Comes first, since saving the clerk needs the database connection that it opens.
    QVERIFY(SafetyFixture::openAsManager(m_folder));
    UserRecord clerk;
    clerk.name = QStringLiteral("收银员");
    clerk.setFlag(12, true); // no backups
    QVERIFY(UserStore(DM_ADOConn->ADOConn()).save(clerk, QStringLiteral("8888")));
    // Read after the save, which is what gives the new record its id.
    m_clerk = clerk.id;
    Clock::setFixed(kNow);
    m_idleMs = 0;
}

void IdleLockTest::cleanup()
{
    // The windows go first: the lock ends with the main window, so the check below would fail
    // while a locked one still lives.
    SafetyFixture::closeWindows();
    QVERIFY(!LockState::isLocked());
    Clock::reset();
    m_folder.reset();
}

void IdleLockTest::openMain(bool tray)
{
    SafetyFixture::openWindows([tray]() -> TFMainFrm* { return tray ? new TrayMainFrm : new TFMainFrm; });
    // With the alarm timer off, reminders come up just when a test calls checkAlarms itself.
    FMySch->store().setAlarmTimerEnabled(false);
    // The machine's own idle time would lock or not lock depending on who touches the mouse during
    // the run.
    lock()->setIdleSource(std::make_unique<SetIdle>(&m_idleMs));
}

void IdleLockTest::settingsAreRead_data()
{
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<bool>("timer");
    QTest::addColumn<int>("seconds");
    // With the lock off or no file the limit is 360000 s, which is 100 hours, whatever minutes the
    // file holds.
    QTest::newRow("no file") << false << false << QString() << false << 360000;
    QTest::newRow("off") << true << false << QStringLiteral("5") << false << 360000;
    QTest::newRow("5 minutes") << true << true << QStringLiteral("5") << true << 300;
    // Minutes are held between 1 and 9999: 0, -5 and unreadable text all give 60 s, and 10000
    // gives 9999 * 60 = 599940 s.
    QTest::newRow("0 minutes") << true << true << QStringLiteral("0") << true << 60;
    QTest::newRow("negative") << true << true << QStringLiteral("-5") << true << 60;
    QTest::newRow("beyond 9999") << true << true << QStringLiteral("10000") << true << 9999 * 60;
    QTest::newRow("not a number") << true << true << QStringLiteral("abc") << true << 60;
}

void IdleLockTest::settingsAreRead()
{
    QFETCH(bool, file);
    QFETCH(bool, on);
    QFETCH(QString, minutes);
    QFETCH(bool, timer);
    QFETCH(int, seconds);
    if (file)
        writeLockSettings(settings(), on, minutes);
    openMain();
    QCOMPARE(lock()->isIdleTimerOn(), timer);
    QCOMPARE(lock()->lockSeconds(), seconds);
}

void IdleLockTest::idleTimeBeyondTheMinutesLocks_data()
{
    QTest::addColumn<qint64>("idleMs");
    QTest::addColumn<bool>("locked");
    // The limit is 1 minute. Milliseconds are cut to whole seconds and must exceed 60: 60999 gives
    // 60 and does not lock, 61000 gives 61 and does.
    QTest::newRow("59 s") << qint64(59000) << false;
    QTest::newRow("60.9 s counts as 60") << qint64(60999) << false;
    QTest::newRow("61 s") << qint64(61000) << true;
    QTest::newRow("an hour") << qint64(3600000) << true;
}

void IdleLockTest::idleTimeBeyondTheMinutesLocks()
{
    QFETCH(qint64, idleMs);
    QFETCH(bool, locked);
    writeLockSettings(settings(), true, QStringLiteral("1"));
    openMain();
    m_idleMs = idleMs;
    // Runs the timer's check by hand, so the test does not wait for a real tick.
    lock()->tmrIdleTimer();
    QCOMPARE(lock()->isLocked(), locked);
    QCOMPARE(LockState::isLocked(), locked);
    if (locked) {
        int shown = 0;
        // User 1 has an empty password here. The answer is queued ahead of openFromTray, which
        // returns after the login has closed.
        answerLogins(0, 1, QString(), &shown);
        FMainFrm->ShowMainForm();
        lock()->openFromTray();
        QVERIFY(!lock()->isLocked());
        // An idle lock always brings the idle timer back.
        QVERIFY(lock()->isIdleTimerOn());
    }
}

void IdleLockTest::lockHidesEveryWindowAndHoldsEveryPath()
{
    openMain();
    int ran = 0;
    // The counter shows whether the hot key got through: it must stay 0 while locked and reach 1
    // after the unlock.
    TFMainFrm::setCommand(MainCommand::NewCustomer, [&ran] { ++ran; });
    FSmsState->show();
    // A due reminder: the pending-reminder window is up.
    QString error;
    // The reminder runs from 09:59 to 10:30, so at the fixed 10:00 it is due before the lock and
    // still due after it.
    QVERIFY2(FMySch->DoMyEvent(QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("回访"), QStringLiteral("回访"),
                 QString(), kNow.addSecs(-60), kNow.addSecs(1800), true, 0, &error),
        qPrintable(error));
    FMySch->store().checkAlarms();
    QTRY_VERIFY(FNoticeWin);

    action("N_LockMain")->trigger();
    QVERIFY(lock()->isLocked());
    QVERIFY(LockState::isLocked());
    // The tray picture follows the lock: 1 while locked, 0 after the unlock.
    QCOMPARE(lock()->trayImage(), 1);
    QVERIFY(!FMainFrm->isVisible());
    QVERIFY(!FSmsState->isVisible());
    QTRY_VERIFY(!FNoticeWin);
    QVERIFY(!action("N_LockMain")->isEnabled());
    QVERIFY(!action("N_LockSetup")->isEnabled());

    // No hot key, no reminder while locked.
    FMainFrm->hotKeyPressed(TFMainFrm::HK_F2);
    QCOMPARE(ran, 0);
    FMySch->store().checkAlarms();
    // Gives a reminder window that was wrongly let through time to appear; without the wait the
    // check would pass too early.
    QTest::qWait(20);
    QVERIFY(!FNoticeWin);

    int shown = 0;
    answerLogins(0, 1, QString(), &shown);
    lock()->openFromTray();
    // The login ran inside openFromTray, so the count and the unlocked state can be checked right
    // away.
    QCOMPARE(shown, 1);
    QVERIFY(!lock()->isLocked());
    QVERIFY(!LockState::isLocked());
    QCOMPARE(lock()->trayImage(), 0);
    QVERIFY(FMainFrm->isVisible());
    QVERIFY(FMainFrm->isEnabled());
    QVERIFY(FSmsState->isVisible());
    QVERIFY(FMainFrm->findChildren<QLabel*>(QStringLiteral("lockCover")).isEmpty());
    QVERIFY(action("N_LockMain")->isEnabled());
    QVERIFY(action("N_LockSetup")->isEnabled());
    // The same key that did nothing under the lock now runs its command, so the lock held it back
    // and did not unregister the command.
    FMainFrm->hotKeyPressed(TFMainFrm::HK_F2);
    QCOMPARE(ran, 1);
    // The unlock login goes with the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FMySch->store().checkAlarms();
    QTRY_VERIFY(FNoticeWin);
}

void IdleLockTest::unlockTakesALoginAndRestoresTheTimer_data()
{
    QTest::addColumn<bool>("autoLock");
    QTest::addColumn<bool>("byIdle");
    QTest::addColumn<bool>("timerAfter");
    // The timer after the unlock follows the setting, not the way the lock came: a lock by hand
    // with the setting on brings the timer back as well.
    QTest::newRow("by hand, automatic lock off") << false << false << false;
    QTest::newRow("by hand, automatic lock on") << true << false << true;
    QTest::newRow("idle") << true << true << true;
}

void IdleLockTest::unlockTakesALoginAndRestoresTheTimer()
{
    QFETCH(bool, autoLock);
    QFETCH(bool, byIdle);
    QFETCH(bool, timerAfter);
    writeLockSettings(settings(), autoLock, QStringLiteral("3"));
    openMain();
    if (byIdle) {
        // The limit is 3 minutes, 180 s, so 181 s is the first whole second that locks.
        m_idleMs = 181000;
        lock()->tmrIdleTimer();
    } else {
        lock()->N_LockMainClick();
    }
    QVERIFY(lock()->isLocked());
    QVERIFY(!lock()->isIdleTimerOn());

    // Cancelled twice, then another user logs in: the window is his.
    int shown = 0;
    // The login comes back after each cancel, so a single click on the tray item goes through
    // three logins before it returns.
    answerLogins(2, m_clerk, QStringLiteral("8888"), &shown);
    action("NTrayopen")->trigger();
    QCOMPARE(shown, 3);
    QVERIFY(!ModalDriver::timedOut());
    QVERIFY(!lock()->isLocked());
    QCOMPARE(lock()->isIdleTimerOn(), timerAfter);
    QCOMPARE(DM_ADOConn->GetLogUserName(), QStringLiteral("收银员"));
    QCOMPARE(FMainFrm->findChild<QLabel*>(QStringLiteral("SB_Main1"))->text(), QStringLiteral("登录用户：收银员"));
    // The clerk was saved with flag 12, which hides the backup item; seeing it gone shows that the
    // window took over his rights and not just his name.
    QVERIFY(!action("N_backDB")->isVisible());
}

void IdleLockTest::trayClickWhileTheLoginIsUpDoesNothing()
{
    openMain();
    lock()->N_LockMainClick();
    int logins = 0;
    ModalDriver::whenModal<TFLogin>([&](TFLogin* login) {
        // The tray again while the unlock login is up: nothing more opens.
        lock()->openFromTray();
        // Counts the visible logins, adding 1 for each match; a second login opened by the nested
        // call would make it 2.
        for (QWidget* w : QApplication::topLevelWidgets())
            logins += w->inherits("TFLogin") && w->isVisible();
        login->confirm();
    });
    lock()->openFromTray();
    QCOMPARE(logins, 1);
    QVERIFY(!lock()->isLocked());

    // The program ending ends the unlock loop; the window stays locked.
    lock()->N_LockMainClick();
    ModalDriver::whenModal<TFLogin>([&](TFLogin* login) {
        // Said before the cancel: a cancelled login otherwise comes up again, and openFromTray
        // would not return.
        lock()->programEnding();
        login->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    lock()->openFromTray();
    QVERIFY(lock()->isLocked());
    QVERIFY(!ModalDriver::timedOut());
    // Deletes a window that is still locked, to show that the shared lock state is given back by
    // its destruction and not just by a login.
    delete FMainFrm.data(); // the lock goes with its window
    QVERIFY(!LockState::isLocked());
}

void IdleLockTest::modalDialogIsCoveredNotEnded()
{
    openMain();
    auto* dialog = new QDialog(FMainFrm);
    auto* edit = new QLineEdit(dialog);
    edit->setText(QStringLiteral("还没保存的内容"));
    bool coveredWhileLocked = false;
    bool stillRunning = false;
    // exec blocks until the dialog ends, so the steps run from a zero timer that fires inside its
    // event loop.
    QTimer::singleShot(0, [&] {
        lock()->N_LockMainClick();
        // The state is stored here and checked after exec; a failing check at this point would
        // leave the lambda before accept, and the dialog would stay open.
        coveredWhileLocked
            = !dialog->isEnabled() && !dialog->findChildren<QLabel*>(QStringLiteral("lockCover")).isEmpty();
        // A rejected dialog also has the result 0, so it is the visibility that tells a running
        // dialog from one the lock has ended.
        stillRunning = dialog->result() == 0 && dialog->isVisible();
        int shown = 0;
        answerLogins(0, 1, QString(), &shown);
        lock()->openFromTray();
        QVERIFY(dialog->isEnabled());
        QVERIFY(dialog->findChildren<QLabel*>(QStringLiteral("lockCover")).isEmpty());
        QCOMPARE(edit->text(), QStringLiteral("还没保存的内容"));
        dialog->accept();
    });
    QCOMPARE(dialog->exec(), int(QDialog::Accepted));
    QVERIFY(coveredWhileLocked);
    QVERIFY(stillRunning);
    delete dialog;
}

void IdleLockTest::exitWhileLockedOffersNoBackup()
{
    openMain();
    // Changed data normally brings a backup question at the exit; the script expects the exit
    // question alone, so the lock must suppress the other.
    FMainFrm->setIsNeedSave(true);
    lock()->N_LockMainClick();
    ScriptedMessages messages;
    messages.expect(MsgIcon::Question, QStringLiteral("确定要退出吗？"), mrYes);
    action("NTrayExit")->trigger();
    VERIFY_MESSAGES(messages);
    // The window goes some turns of the event loop after the exit, so its end is waited for.
    QTRY_VERIFY(FMainFrm.isNull());
}

void IdleLockTest::withoutATrayTheLoginWaitsOverTheCoveredWindow()
{
    // The plain main window asks the desktop itself, and the test relies on finding no tray there.
    openMain(false);
    // The login comes by itself, over the main window kept in sight, covered and disabled; cancelled, it comes again.
    QList<bool> coveredInSight;
    int shown = 0;
    const auto check = [&](TFLogin*) {
        coveredInSight << (FMainFrm->isVisible() && !FMainFrm->isMinimized() && !FMainFrm->isEnabled()
            && FMainFrm->findChildren<QLabel*>(QStringLiteral("lockCover")).size() == 1);
    };
    // Three logins in a row: the first two are checked and cancelled, the third is answered. That
    // is why coveredInSight ends with two entries and shown with 1. Each handler queues the next
    // before its cancel.
    ModalDriver::whenModal<TFLogin>([&](TFLogin* login) {
        check(login);
        ModalDriver::whenModal<TFLogin>([&](TFLogin* again) {
            check(again);
            answerLogins(0, 1, QString(), &shown);
            again->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        });
        login->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    // Returns with the window locked and no login answered yet; the login comes later from the
    // event loop, hence the waiting check below.
    action("N_LockMain")->trigger();
    QVERIFY(lock()->isLocked());
    QVERIFY(FMainFrm->isVisible());
    QTRY_VERIFY(!lock()->isLocked());
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(coveredInSight, (QList<bool> {true, true}));
    QCOMPARE(shown, 1);
    QVERIFY(FMainFrm->isEnabled());
    QVERIFY(!FMainFrm->isMinimized());
    QVERIFY(FMainFrm->findChildren<QLabel*>(QStringLiteral("lockCover")).isEmpty());
    QVERIFY(action("N_LockMain")->isEnabled());
}

void IdleLockTest::lockCommandsAreInTheMainMenuWithoutATray_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("no tray") << false;
    QTest::newRow("tray") << true;
}

void IdleLockTest::lockCommandsAreInTheMainMenuWithoutATray()
{
    QFETCH(bool, tray);
    openMain(tray);
    auto* setup = FMainFrm->findChild<QMenu*>(QStringLiteral("N_setup"));
    // Sends the signal that opening the menu would send, so its items can be read without putting
    // it on the screen.
    emit setup->aboutToShow();
    const QList<QAction*> items = setup->actions();
    QCOMPARE(items.contains(action("N_LockSetup")), !tray);
    QCOMPARE(items.contains(action("N_LockMain")), !tray);
    QVERIFY(items.contains(action("N_comSetup")));
    if (tray)
        return;

    // The main menu's items are the tray's: the settings window opens from there and the lock disables them.
    ModalDriver::whenModal<TFLockMain>(
        [](TFLockMain* w) { w->findChild<QPushButton*>(QStringLiteral("BB_Close"))->click(); });
    // Goes through the entry found in the menu itself, which shows that the listed item is the
    // working one.
    setup->actions().at(items.indexOf(action("N_LockSetup")))->trigger();
    QVERIFY(!ModalDriver::timedOut());
    int shown = 0;
    ModalDriver::whenModal<TFLogin>([&](TFLogin* login) {
        QVERIFY(!action("N_LockSetup")->isEnabled());
        QVERIFY(!action("N_LockMain")->isEnabled());
        // This login is cancelled and the one after it answers, so shown counts just the second.
        answerLogins(0, 1, QString(), &shown);
        login->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    });
    setup->actions().at(items.indexOf(action("N_LockMain")))->trigger();
    QVERIFY(lock()->isLocked());
    QTRY_VERIFY(!lock()->isLocked());
    QCOMPARE(shown, 1);
}

void IdleLockTest::closeBoxOfALockedWindowBringsTheLogin()
{
    openMain();
    auto* dialog = new QDialog(FMainFrm);
    auto* edit = new QLineEdit(dialog);
    edit->setText(QStringLiteral("还没保存的内容"));
    bool openWhileLoggingIn = false;
    bool backIntact = false;
    QTimer::singleShot(0, [&] {
        lock()->N_LockMainClick();
        ModalDriver::whenModal<TFLogin>([&](TFLogin* login) {
            // While the login is up the dialog must still be open but disabled: its close box
            // brought the login and did not end the dialog.
            openWhileLoggingIn = dialog->isVisible() && !dialog->isEnabled();
            login->confirm();
            ModalDriver::whenModal<QDialog>([&](QDialog* d) {
                backIntact = d == dialog && !lock()->isLocked() && d->isEnabled()
                    && edit->text() == QStringLiteral("还没保存的内容");
                d->accept();
            });
        });
        // The close box of the covered dialog, as the window system sends it.
        QCloseEvent close;
        // Marks the event as coming from the window system; an event made by the program is not
        // spontaneous and could be treated as the program's own close.
        QSpontaneKeyEvent::setSpontaneous(&close);
        // Sent with notify, because sendEvent would clear the spontaneous mark again.
        qApp->notify(dialog, &close);
    });
    // Accepted can come from the accept in the last handler alone, so it also proves that the
    // dialog outlived the login.
    QCOMPARE(dialog->exec(), int(QDialog::Accepted));
    QVERIFY(!ModalDriver::timedOut());
    QVERIFY(openWhileLoggingIn);
    QVERIFY(backIntact);
    delete dialog;
}

void IdleLockTest::settingsWindowWritesAndTheMainWindowReads()
{
    // The lock is off but 7 minutes are stored: the window must show the stored minutes all the
    // same.
    writeLockSettings(settings(), false, QStringLiteral("7"));
    openMain();
    ModalDriver::whenModal<TFLockMain>([](TFLockMain* w) {
        QVERIFY(w->findChild<QRadioButton*>(QStringLiteral("RB_NoLock"))->isChecked());
        auto* minutes = w->findChild<QSpinBox*>(QStringLiteral("SE_Min"));
        QCOMPARE(minutes->value(), 7);
        QCOMPARE(minutes->minimum(), 1);
        QCOMPARE(minutes->maximum(), 9999);
        w->findChild<QRadioButton*>(QStringLiteral("RB_Lock"))->setChecked(true);
        minutes->setValue(12);
        w->confirm();
    });
    ScriptedMessages messages;
    messages.expect(MsgIcon::Information, QStringLiteral("设置完成！"));
    action("N_LockSetup")->trigger();
    VERIFY_MESSAGES(messages);
    QVERIFY(lock()->isIdleTimerOn());
    // 12 minutes are 720 s, in force without a new start of the main window.
    QCOMPARE(lock()->lockSeconds(), 720);
    const IniFile ini(settings());
    QVERIFY(ini.readBool(QStringLiteral("IsLock"), QStringLiteral("IsNeedLock")));
    QCOMPARE(ini.readInteger(QStringLiteral("AutoLock"), QStringLiteral("AutoMin")), 12);

    // Off keeps the minutes as they were.
    ModalDriver::whenModal<TFLockMain>([](TFLockMain* w) {
        w->findChild<QRadioButton*>(QStringLiteral("RB_NoLock"))->setChecked(true);
        // 30 is entered with the lock switched off, so it must be dropped: the file still says 12
        // below.
        w->findChild<QSpinBox*>(QStringLiteral("SE_Min"))->setValue(30);
        w->confirm();
    });
    messages.expect(MsgIcon::Information, QStringLiteral("设置完成！"));
    action("N_LockSetup")->trigger();
    VERIFY_MESSAGES(messages);
    QVERIFY(!lock()->isIdleTimerOn());
    QCOMPARE(lock()->lockSeconds(), 360000);
    QCOMPARE(IniFile(settings()).readInteger(QStringLiteral("AutoLock"), QStringLiteral("AutoMin")), 12);
}

ORVANE_TEST_CLASS(IdleLockTest)
void IdleLockTest::unlockAsksForThePasswordEvenWhenRemembered()
{
    // The clerk's login is remembered, as "记住密码" leaves it.
    Registry key(DM_ADOConn->getREGKEYSTR());
    // Both values are written before the login opens: Info2 names the user and Info1 holds his
    // token.
    key.writeString(QStringLiteral("Info2"), QString::number(m_clerk));
    key.writeString(QStringLiteral("Info1"), UserStore(DM_ADOConn->ADOConn()).rememberToken(m_clerk));
    DM_ADOConn->setLogUser(m_clerk, QStringLiteral("收银员"));
    openMain();
    lock()->N_LockMainClick();
    QVERIFY(lock()->isLocked());

    ScriptedMessages messages;
    // One warning for the one confirm with an empty password; the second confirm must raise none.
    messages.expect(MsgIcon::Warning, QStringLiteral("密码错误！"));
    bool offeredEmpty = false;
    ModalDriver::whenModal<TFLogin>([&](TFLogin* login) {
        auto* password = login->findChild<QLineEdit*>(QStringLiteral("Epass"));
        // The user and the tick are offered from the remembered login, the password is not. Stored
        // first, because the field is filled in below.
        offeredEmpty = password->text().isEmpty() && login->selectedUserId() == m_clerk
            && login->findChild<QCheckBox*>(QStringLiteral("cbAutoLog"))->isChecked();
        // Enter alone is no way in.
        QVERIFY(!login->confirm());
        password->setText(QStringLiteral("8888"));
        // The refused confirm left the same login open, so the right password can go into it
        // without opening another.
        QVERIFY(login->confirm());
    });
    action("NTrayopen")->trigger();
    QVERIFY(!ModalDriver::timedOut());
    QVERIFY(offeredEmpty);
    QVERIFY(!lock()->isLocked());
    VERIFY_MESSAGES(messages);
    // The remembered login is still there for the next start.
    QCOMPARE(Registry(DM_ADOConn->getREGKEYSTR()).readString(QStringLiteral("Info2")), QString::number(m_clerk));
}

#include "tst_idlelock.moc"
