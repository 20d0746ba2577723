/*
 * Exercises login, password changes and the managing of users by working the real windows with
 * keys and mouse clicks on the database of a fresh application folder. That database starts with
 * one user, id 1, who has no password, and many tests build on this. The L flags of a user are
 * denials: 1 in the database, or true from getRightByL(), forbids something. Expected message
 * boxes are scripted in m_messages before the action that causes them, and handlers for modal
 * windows are set up before the window opens, because opening it blocks. Results are mostly read
 * back from the database and not just from the windows.
 */
#include "core/ChangePass.h"
#include "core/EditUserRight.h"
#include "core/Login.h"
#include "core/ManUserRight.h"
#include "core/logic/Passwords.h"
#include "core/logic/UnitDM.h"
#include "core/logic/Users.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/Registry.h"
#include "platform/logic/RunKey.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {
// Asked for anew at each use, because init() opens the data module again for each test and a kept
// handle would belong to an earlier connection.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

/// A user row as an older database holds it: the password as given (in clear), flags by number.
int addUser(const QString& name, const QVariant& password, const QList<int>& flags = {})
{
    // For the flags {5, 14} the statement becomes "insert into S_User (user_name, user_Pass, L5,
    // L14) values (?, ?, 1, 1)". Flags that are not listed keep the column's default.
    QString columns = QStringLiteral("user_name, user_Pass");
    QString marks = QStringLiteral("?, ?");
    for (int n : flags) {
        columns += QStringLiteral(", L%1").arg(n);
        marks += QStringLiteral(", 1");
    }
    if (!Db::exec(db(), QStringLiteral("insert into S_User (%1) values (%2)").arg(columns, marks), {name, password}))
        return -1;
    // The id is found by name, so a test has to give each user it adds a name of its own.
    return Db::scalar(db(), QStringLiteral("select user_Id from S_User where user_name = ?"), {name}).toInt();
}

// Returns the column as it is stored, clear or hashed. Null and empty text both compare equal to
// QString(), so this cannot tell them apart.
QString storedPassword(int userId)
{
    return Db::scalar(db(), QStringLiteral("select user_Pass from S_User where user_Id = ?"), {userId}).toString();
}

// The flag number goes into the column name, which cannot be a bound value; only the id is bound.
// A null flag reads as 0.
int flagOf(int userId, int n)
{
    return Db::scalar(db(), QStringLiteral("select L%1 from S_User where user_Id = ?").arg(n), {userId}).toInt();
}

/// Clicks a check box where a user does: on its box.
void clickBox(QWidget* window, const QString& name)
{
    auto* box = window->findChild<QCheckBox*>(name);
    // QVERIFY2 in a helper leaves only the helper. The test is marked as failed but goes on in the
    // caller.
    QVERIFY2(box, qPrintable(name));
    QStyleOptionButton option;
    option.initFrom(box);
    // The style decides where the indicator sits. In a box stretched wider than its text, a click
    // in the middle of the widget could miss both indicator and label and change nothing.
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

/// Ends a modal window left open by a failed check, so that the test fails instead of hanging.
auto closeAtEnd(QWidget* window)
{
    // Callers must keep the result in a named variable; a discarded guard would run at once and
    // hide the window. The QPointer covers a window that has already been deleted by then.
    return qScopeGuard([w = QPointer<QWidget>(window)] {
        if (w && w->isVisible())
            w->hide();
    });
}

void click(QWidget* window, const char* button)
{
    QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
}

// Replaces the content: everything is selected and removed before typing. The Backspace is what
// makes an empty text work, since typing nothing would leave the old content in place.
void typeInto(QWidget* window, const char* edit, const QString& text)
{
    auto* line = child<QLineEdit>(window, edit);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    typeText(line, text);
}

/// A login window shown as the user sees it (not modal), freed at the end of the test.
std::unique_ptr<TFLogin> shownLogin()
{
    auto login = std::make_unique<TFLogin>();
    // The unique_ptr owns the window, so it must not free itself when it closes. This also lets
    // tests read modalResult() after the login has ended.
    login->setFreeOnClose(false);
    login->show();
    return login;
}

// A name that is not in the list gives index -1, which clears the choice instead of keeping the
// previous user.
void chooseUser(TFLogin* login, const QString& name)
{
    auto* users = child<QComboBox>(login, "DBLCB_user");
    users->setCurrentIndex(users->findText(name));
}

// The name of user 1 in a fresh database.
const QString kAdmin = QStringLiteral("管理员");
} // namespace

class UsersTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void wrongPasswordGivesTheMessageAndNoLogin();
    void emptyPasswordField_data();
    void emptyPasswordField();
    void clearPasswordOfAnOlderDatabaseIsHashedAtLogin();
    void noUserChosenIsRefused();
    void everyLoginReplacesTheUserAndItsFlags();
    void chosenUserIsPreselectedNextTime();
    void autoRunEntryFollowsTheBox();
    void autoRunEntryThatCannotBeRemovedWarns();
    void rememberedLoginKeepsNoPassword();
    void installSwitch_data();
    void installSwitch();
    void installStartConfirmsARememberedLogin();
    void unlockLoginIsFoundByClassAndCaption();

    void passwordChangeChecks_data();
    void passwordChangeChecks();
    void passwordChangeTouchesOnlyTheLoggedInUser();

    void editorAddsAUserWhoLogsInWithAnEmptyPassword();
    void editorRefusesNames_data();
    void editorRefusesNames();
    void editorKeepsOrReplacesThePassword();
    void selectAllAndNoneLeaveL20AndL21();
    void flagBoxDeniesExactlyItsFlag();

    void userListShowsNamesAndFlags();
    void deleteRules();
    void closingWithoutAManagerIsRefused();
    void editingFromTheListRefreshesIt();

private:
    std::unique_ptr<AppFolder> m_folder;
    // One script for the whole test: each expect() adds to it, and VERIFY_MESSAGES is called at
    // the points where everything expected so far must have appeared.
    std::unique_ptr<ScriptedMessages> m_messages;
};

void UsersTest::init()
{
    m_folder = std::make_unique<AppFolder>();
    // Moves the directory for system-wide settings into the test folder, so that autostart entries
    // for all users are written and deleted there and not on the machine running the tests.
    qputenv("XDG_CONFIG_DIRS", (m_folder->configPath() + QStringLiteral("/system")).toLocal8Bit());
    m_messages = std::make_unique<ScriptedMessages>();
    QVERIFY(m_folder->openDataModule());
    // The start arguments are static state of the login class. Resetting them to the bare program
    // name keeps an /install set by one test from confirming logins in the next.
    TFLogin::setStartArguments({QStringLiteral("OrvaneCRM")});
}

void UsersTest::cleanup()
{
    m_messages.reset();
    m_folder.reset();
    qunsetenv("XDG_CONFIG_DIRS");
}

void UsersTest::wrongPasswordGivesTheMessageAndNoLogin()
{
    // Replaces the empty password of user 1, so that the case of letters matters in the attempts
    // that follow.
    QVERIFY(UserStore(db()).setPassword(1, QStringLiteral("Abc")));
    QSignalSpy loggedIn(DM_ADOConn, &TDM_ADOConn::userLoggedIn);
    auto login = shownLogin();
    m_messages->expect(MsgIcon::Warning, QStringLiteral("密码错误！"))
        .expect(MsgIcon::Warning, QStringLiteral("密码错误！"));
    // Passwords compare with case; an empty field is no password.
    typeText(child<QLineEdit>(login.get(), "Epass"), QStringLiteral("abc"));
    click(login.get(), "btnOK");
    typeInto(login.get(), "Epass", QString());
    // Return in the password edit has to do the same as the OK button, so the second attempt goes
    // this way.
    QTest::keyClick(child<QLineEdit>(login.get(), "Epass"), Qt::Key_Return);
    VERIFY_MESSAGES(*m_messages);
    QVERIFY(login->isVisible());
    QCOMPARE(loggedIn.count(), 0);
    QVERIFY(DM_ADOConn->GetLogUserName().isEmpty());
    // After both refusals nobody is logged in: the name is empty, the id is 0 and no signal was
    // sent.
    QCOMPARE(DM_ADOConn->GetLogUserId(), 0);

    // Spaces around the typed password are dropped before the comparison, so this logs in with
    // "Abc", while the different case above was refused.
    typeInto(login.get(), "Epass", QStringLiteral("  Abc "));
    QTest::keyClick(child<QLineEdit>(login.get(), "Epass"), Qt::Key_Return);
    VERIFY_MESSAGES(*m_messages);
    QVERIFY(!login->isVisible());
    QCOMPARE(login->modalResult(), int(mrOk));
    QCOMPARE(loggedIn.count(), 1);
    QCOMPARE(DM_ADOConn->GetLogUserName(), kAdmin);
}

// Older rows may hold null or an empty text where there is no password, and either must accept an
// empty field. The QLatin1String form makes a string that is empty but not null, so the two rows
// really store different values.
void UsersTest::emptyPasswordField_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("null") << QVariant(QMetaType(QMetaType::QString)) << true;
    QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << true;
    QTest::newRow("a password") << QVariant(QStringLiteral("1")) << false;
}

void UsersTest::emptyPasswordField()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, loggedIn);
    const int id = addUser(QStringLiteral("店员"), stored);
    QVERIFY(id > 0);
    // Confirms that null and empty text reached the database as different values; otherwise two
    // rows would test the same thing.
    QCOMPARE(Db::scalar(db(), QStringLiteral("select user_Pass is null from S_User where user_Id = ?"), {id}).toInt(),
        stored.isNull() ? 1 : 0);
    auto login = shownLogin();
    chooseUser(login.get(), QStringLiteral("店员"));
    if (!loggedIn)
        m_messages->expect(MsgIcon::Warning, QStringLiteral("密码错误！"));
    // Three spaces count as an empty field because the input is trimmed.
    typeInto(login.get(), "Epass", QStringLiteral("   "));
    click(login.get(), "btnOK");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(DM_ADOConn->GetLogUserId(), loggedIn ? id : 0);
}

void UsersTest::clearPasswordOfAnOlderDatabaseIsHashedAtLogin()
{
    const int id = addUser(QStringLiteral("店员"), QStringLiteral("Secret1"));
    UserStore users(db());
    // A wrong attempt must leave the row as it is. Only the first correct password shows that the
    // clear text may be replaced by its hash.
    QVERIFY(!users.checkPassword(id, QStringLiteral("secret1")));
    QCOMPARE(storedPassword(id), QStringLiteral("Secret1"));
    QVERIFY(users.checkPassword(id, QStringLiteral("Secret1")));
    const QString stored = storedPassword(id);
    QVERIFY(Passwords::isHashed(stored));
    QVERIFY(!stored.contains(QStringLiteral("Secret1")));
    // The same password has to work again now that it is compared with the hash, and the wrong
    // case and an empty one must still fail.
    QVERIFY(users.checkPassword(id, QStringLiteral("Secret1")));
    QVERIFY(!users.checkPassword(id, QStringLiteral("secret1")));
    QVERIFY(!users.checkPassword(id, QString()));
    // Two users with one password are stored differently (salted).
    QVERIFY(users.setPassword(1, QStringLiteral("Secret1")));
    // With a salt, equal passwords give different stored values, so the table does not reveal that
    // two users share one.
    QVERIFY(storedPassword(1) != storedPassword(id));
}

void UsersTest::noUserChosenIsRefused()
{
    // With the table empty the list offers nobody to select, so OK is pressed without a chosen
    // user.
    QVERIFY(Db::exec(db(), QStringLiteral("delete from S_User")));
    auto login = shownLogin();
    m_messages->expect(MsgIcon::Warning, QStringLiteral("请选择用户！"));
    click(login.get(), "btnOK");
    VERIFY_MESSAGES(*m_messages);
    QVERIFY(login->isVisible());
}

void UsersTest::everyLoginReplacesTheUserAndItsFlags()
{
    const int clerk = addUser(QStringLiteral("店员"), QStringLiteral("1"), {5, 14, 21});
    QSignalSpy loggedIn(DM_ADOConn, &TDM_ADOConn::userLoggedIn);

    auto first = shownLogin();
    chooseUser(first.get(), QStringLiteral("店员"));
    typeText(child<QLineEdit>(first.get(), "Epass"), QStringLiteral("1"));
    click(first.get(), "btnOK");
    QCOMPARE(DM_ADOConn->GetLogUserId(), clerk);
    QCOMPARE(DM_ADOConn->GetLogUserName(), QStringLiteral("店员"));
    // All 21 flags are compared, not just the three that were set, so a flag mixed up with its
    // neighbour is noticed as well.
    for (int n = 1; n <= 21; ++n)
        QCOMPARE(DM_ADOConn->getRightByL(QStringLiteral("L%1").arg(n)), n == 5 || n == 14 || n == 21);

    // The unlock after an idle lock: another user logs in and nothing of the first one stays.
    auto unlock = shownLogin();
    chooseUser(unlock.get(), kAdmin);
    // The administrator has no password here, so OK works with the field left empty.
    click(unlock.get(), "btnOK");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(DM_ADOConn->GetLogUserId(), 1);
    QCOMPARE(DM_ADOConn->GetLogUserName(), kAdmin);
    // Flags 5, 14 and 21 came from the clerk's row. If a login only added flags, they would still
    // be set for the administrator.
    for (int n = 1; n <= 21; ++n)
        QVERIFY(!DM_ADOConn->getRightByL(QStringLiteral("L%1").arg(n)));
    QCOMPARE(loggedIn.count(), 2);
    // Each login sends the signal once with id and name, including the second one that replaces a
    // user already logged in.
    QCOMPARE(loggedIn.at(0), QVariantList({clerk, QStringLiteral("店员")}));
    QCOMPARE(loggedIn.at(1), QVariantList({1, kAdmin}));
}

// Follows the remembered user id through three login windows: the preselected user, another
// choice, and the window that opens after it.
void UsersTest::chosenUserIsPreselectedNextTime()
{
    const int clerk = addUser(QStringLiteral("店员"), QString());
    const QString idFile = m_folder->file(QStringLiteral("LoginUserID.ini"));
    {
        // Logging in as the preselected user writes nothing.
        auto login = shownLogin();
        QCOMPARE(login->selectedUserId(), 1);
        click(login.get(), "btnOK");
        QVERIFY(!QFile::exists(idFile));
    }
    {
        auto login = shownLogin();
        chooseUser(login.get(), QStringLiteral("店员"));
        click(login.get(), "btnOK");
        // The default of -1 tells a missing entry from a real id.
        QCOMPARE(IniFile(idFile).readInteger(QStringLiteral("LOGINID"), QStringLiteral("ID"), -1), clerk);
    }
    auto next = shownLogin();
    QCOMPARE(next->selectedUserId(), clerk);
    VERIFY_MESSAGES(*m_messages);
}

void UsersTest::autoRunEntryFollowsTheBox()
{
    // Without an argument the key covers the current user only; the second object covers the
    // entries for all users.
    RunKey run;
    RunKey allUsers(RunKey::Scope::AllUsers);
    const QString entry = run.entryFile(QStringLiteral("STARTCRM"));
    // Makes sure the entry lies in the test folder before anything is written, so that the
    // autostart of the account running the tests is left alone.
    QVERIFY(entry.startsWith(m_folder->configPath() + QStringLiteral("/autostart/")));
    // Entries an older version left behind go when the box is changed.
    QVERIFY(run.writeValue(QStringLiteral("QVCRM"), QStringLiteral("/old/crm"), QString()));
    QVERIFY(allUsers.writeValue(QStringLiteral("STARTCRM"), QStringLiteral("/old/crm"), QString()));
    {
        auto login = shownLogin();
        auto* box = child<QCheckBox>(login.get(), "cbAutoRun");
        QVERIFY(!box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        click(login.get(), "btnOK");
    }
    QVERIFY(QFile::exists(entry));
    QVERIFY(!run.valueExists(QStringLiteral("QVCRM")));
    // Ticking the box writes the user's own entry and clears the old value name and the entry for
    // all users, so the program would not be started twice.
    QVERIFY(!allUsers.valueExists(QStringLiteral("STARTCRM")));

    // The desktop's own reader (GLib) finds the program and the switch in the entry.
    QProcess glib;
    glib.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys, gi\n"
                           "gi.require_version('Gio', '2.0')\n"
                           "from gi.repository import Gio, GLib\n"
                           "info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
                           "ok, argv = GLib.shell_parse_argv(info.get_commandline())\n"
                           "print('\\n'.join(argv))\n"),
            entry});
    QVERIFY(glib.waitForFinished());
    QCOMPARE(glib.exitCode(), 0);
    // The program path and the switch must come out as two separate arguments. The switch is what
    // installSwitch() recognises at an automatic start.
    QCOMPARE(QString::fromUtf8(glib.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')),
        QStringList({QCoreApplication::applicationFilePath(), QStringLiteral("/install")}));

    // Logging in without touching the box leaves the entry alone.
    QVERIFY(run.writeValue(QStringLiteral("STARTCRM"), QStringLiteral("/kept/as/is"), QStringLiteral("/install")));
    // Removes whatever file the scope for all users may still have, so that only the user's own
    // entry can tick the box in the next window.
    QFile::remove(allUsers.entryFile(QStringLiteral("STARTCRM")));
    {
        auto login = shownLogin();
        QVERIFY(child<QCheckBox>(login.get(), "cbAutoRun")->isChecked());
        click(login.get(), "btnOK");
    }
    QFile kept(entry);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The path differs from the running program on purpose. Had the login rewritten the entry, the
    // program's own path would stand here.
    QVERIFY(kept.readAll().contains("Exec=\"/kept/as/is\" /install"));
    kept.close();
    {
        auto login = shownLogin();
        clickBox(login.get(), QStringLiteral("cbAutoRun"));
        click(login.get(), "btnOK");
    }
    QVERIFY(!QFile::exists(entry));
    VERIFY_MESSAGES(*m_messages);
}

void UsersTest::autoRunEntryThatCannotBeRemovedWarns()
{
    // An entry in the way that is not a file cannot be removed.
    const QString entry = RunKey().entryFile(QStringLiteral("STARTCRM"));
    // Puts a directory with something in it where the entry file belongs. It can be removed
    // neither as a file nor as an empty directory.
    QVERIFY(QDir().mkpath(entry + QStringLiteral("/inside")));
    auto login = shownLogin();
    auto* box = child<QCheckBox>(login.get(), "cbAutoRun");
    // Anything at the entry's path counts as an existing entry, so the box starts ticked and
    // clicking it asks for the removal.
    QVERIFY(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    m_messages->expect(MsgIcon::Warning, QStringLiteral("您需要右键以管理员身份运行系统才能取消开机自动运行。"));
    click(login.get(), "btnOK");
    VERIFY_MESSAGES(*m_messages);
    // The failed removal only warns. The login itself has to succeed all the same.
    QCOMPARE(login->modalResult(), int(mrOk));
    QCOMPARE(DM_ADOConn->GetLogUserId(), 1);
}

// Ticking the box stores a token under Info1 and the user's id under Info2. The test follows that
// pair through saving, reuse, a switch of users, a changed password and the forgetting of the
// login.
void UsersTest::rememberedLoginKeepsNoPassword()
{
    const QString password = QStringLiteral("Pa55word");
    const int clerk = addUser(QStringLiteral("店员"), QString(), {3});
    QVERIFY(UserStore(db()).setPassword(clerk, password));
    // Opens the key anew at each call, so the values are read as they are stored now and not from
    // an object made earlier.
    const auto key = [] { return Registry(DM_ADOConn->getREGKEYSTR()); };
    {
        auto login = shownLogin();
        chooseUser(login.get(), QStringLiteral("店员"));
        typeText(child<QLineEdit>(login.get(), "Epass"), password);
        clickBox(login.get(), QStringLiteral("cbAutoLog"));
        click(login.get(), "btnOK");
        QCOMPARE(DM_ADOConn->GetLogUserId(), clerk);
    }
    QCOMPARE(key().readString(QStringLiteral("Info2")), QString::number(clerk));
    QFile settings(key().fileName());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray stored = settings.readAll();
    QVERIFY(stored.contains("Info1="));
    QVERIFY(!stored.contains(password.toUtf8()));
    // Neither the typed password nor its stored hash may be in the settings file, so the token
    // cannot simply be a copy of either.
    QVERIFY(!stored.contains(storedPassword(clerk).toUtf8()));

    // Makes someone else the current user first. Otherwise the id compared after the next login
    // would already be right before it happened.
    DM_ADOConn->setLogUser(1, kAdmin);
    {
        // The next login comes filled in and confirms without typing.
        auto login = shownLogin();
        QVERIFY(child<QCheckBox>(login.get(), "cbAutoLog")->isChecked());
        QCOMPARE(login->selectedUserId(), clerk);
        // The field shows some text standing for the remembered login; it is compared only with
        // being empty, because it is not the password.
        QVERIFY(!child<QLineEdit>(login.get(), "Epass")->text().isEmpty());
        click(login.get(), "btnOK");
        VERIFY_MESSAGES(*m_messages);
        QCOMPARE(DM_ADOConn->GetLogUserId(), clerk);
        QVERIFY(DM_ADOConn->getRightByL(QStringLiteral("L3")));
    }
    {
        // What the password edit shows is no password for another user.
        auto login = shownLogin();
        chooseUser(login.get(), kAdmin);
        // Choosing another user wipes the filled-in text, and going back to the clerk does not
        // restore it. The field is then empty and the clerk's real password is missing, hence the
        // warning.
        QVERIFY(child<QLineEdit>(login.get(), "Epass")->text().isEmpty());
        chooseUser(login.get(), QStringLiteral("店员"));
        m_messages->expect(MsgIcon::Warning, QStringLiteral("密码错误！"));
        click(login.get(), "btnOK");
        VERIFY_MESSAGES(*m_messages);
    }
    // Once the password changed, the remembered login no longer opens.
    QVERIFY(UserStore(db()).setPassword(clerk, QStringLiteral("other")));
    {
        // The stored token belonged to the old password. The window still comes filled in, but OK
        // is refused and the window stays open.
        auto login = shownLogin();
        m_messages->expect(MsgIcon::Warning, QStringLiteral("密码错误！"));
        click(login.get(), "btnOK");
        VERIFY_MESSAGES(*m_messages);
        QVERIFY(login->isVisible());
        // Unticking the box forgets the login.
        typeInto(login.get(), "Epass", QStringLiteral("other"));
        // Unticking alone is not the end of it: the stored values are checked after the next
        // successful login, and both have to be gone.
        clickBox(login.get(), QStringLiteral("cbAutoLog"));
        click(login.get(), "btnOK");
        QCOMPARE(login->modalResult(), int(mrOk));
    }
    QVERIFY(!key().valueExists(QStringLiteral("Info1")));
    QVERIFY(!key().valueExists(QStringLiteral("Info2")));
    auto login = shownLogin();
    QVERIFY(!child<QCheckBox>(login.get(), "cbAutoLog")->isChecked());
    QVERIFY(child<QLineEdit>(login.get(), "Epass")->text().isEmpty());
}

// The switch needs its slash, ignores case and may stand anywhere after the program name. The
// first argument is the program itself, so "/install" in that place does not count, and an empty
// list must be handled too.
void UsersTest::installSwitch_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("install");
    QTest::newRow("slash") << QStringList {"OrvaneCRM", "/install"} << true;
    QTest::newRow("case ignored") << QStringList {"OrvaneCRM", "/INSTALL"} << true;
    QTest::newRow("among others") << QStringList {"OrvaneCRM", "-x", "/Install"} << true;
    QTest::newRow("without slash") << QStringList {"OrvaneCRM", "install"} << false;
    QTest::newRow("dash") << QStringList {"OrvaneCRM", "-install"} << false;
    QTest::newRow("program name only") << QStringList {"/install"} << false;
    QTest::newRow("nothing") << QStringList {} << false;
}

void UsersTest::installSwitch()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, install);
    QCOMPARE(TFLogin::hasInstallSwitch(arguments), install);
}

void UsersTest::installStartConfirmsARememberedLogin()
{
    const QStringList automaticStart {QStringLiteral("OrvaneCRM"), QStringLiteral("/install")};
    {
        // Without a remembered login the window waits for the user.
        TFLogin::setStartArguments(automaticStart);
        auto login = shownLogin();
        // The automatic start alone is not enough: with nothing remembered, the timer that would
        // confirm the login stays off.
        QVERIFY(!child<QTimer>(login.get(), "tmrAutoLogin")->isActive());
    }
    Registry key(DM_ADOConn->getREGKEYSTR());
    // Writes the same pair of values that ticking the box stores, here for user 1.
    key.writeString(QStringLiteral("Info1"), UserStore(db()).rememberToken(1));
    key.writeString(QStringLiteral("Info2"), QStringLiteral("1"));

    // Set again because the window above was already the first login after the start, and only
    // that one may confirm itself.
    TFLogin::setStartArguments(automaticStart);
    // Created on the heap and left to free itself on closing, as no unique_ptr owns it; the guard
    // shows later that this happened.
    auto* login = new TFLogin;
    QPointer<TFLogin> guard(login);
    // Closes the window after 20 seconds if the automatic confirmation fails, so that ShowModal()
    // returns and the test fails instead of hanging. The login is the context object, so the
    // timer's call is dropped once it is deleted.
    QTimer::singleShot(20000, login, [login] { login->close(); }); // only if it never confirms
    QCOMPARE(login->ShowModal(), int(mrOk));
    QCOMPARE(DM_ADOConn->GetLogUserId(), 1);
    VERIFY_MESSAGES(*m_messages);

    // Later logins of the same run (the unlock) never confirm themselves.
    auto unlock = shownLogin();
    QVERIFY(child<QCheckBox>(unlock.get(), "cbAutoLog")->isChecked());
    // The remembered login is filled in again but must wait for the user. Otherwise the lock after
    // idle time would open by itself.
    QVERIFY(!child<QTimer>(unlock.get(), "tmrAutoLogin")->isActive());
    // The window is deleted later from the event loop and not inside ShowModal(), so the guard is
    // polled.
    QTRY_VERIFY(!guard);
}

void UsersTest::unlockLoginIsFoundByClassAndCaption()
{
    QVERIFY(!TFLogin::isLoginOpen());
    auto login = shownLogin();
    QVERIFY(TFLogin::isLoginOpen());
    // A window of the same class under another caption must not be taken for the program's own
    // login, so the title is part of the test.
    login->setWindowTitle(QStringLiteral("共享数据库用户登录"));
    QVERIFY(!TFLogin::isLoginOpen());
    login->setWindowTitle(QStringLiteral("系统登录"));
    click(login.get(), "btnCancel");
    QCOMPARE(login->modalResult(), int(mrCancel));
    // The object still exists here, since the test owns it; a login that has been closed does not
    // count as open.
    QVERIFY(!TFLogin::isLoginOpen());
}

// The rows fix the order of the checks: new password, its repetition, the old password, and last
// whether the two new ones match. In "old wrong before the mismatch" both are wrong, and only the
// old one is reported. The old password is "old", case counts, and spaces around the entries are
// dropped.
void UsersTest::passwordChangeChecks_data()
{
    QTest::addColumn<QString>("oldPass");
    QTest::addColumn<QString>("newPass");
    QTest::addColumn<QString>("confirmPass");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("written");
    QTest::newRow("new empty") << ""
                               << " "
                               << ""
                               << "请填写新口令！" << false;
    QTest::newRow("confirmation empty") << ""
                                        << "n"
                                        << ""
                                        << "请再输入一遍新口令！" << false;
    QTest::newRow("old wrong before the mismatch") << "x"
                                                   << "n"
                                                   << "m"
                                                   << "原口令错误！" << false;
    QTest::newRow("old wrong in case") << "OLD"
                                       << "n"
                                       << "n"
                                       << "原口令错误！" << false;
    QTest::newRow("mismatch") << "old"
                              << "n"
                              << "N"
                              << "两次输入的密码不同！" << false;
    QTest::newRow("written, spaces ignored") << " old "
                                             << " new "
                                             << "new"
                                             << "修改完成！" << true;
}

void UsersTest::passwordChangeChecks()
{
    QFETCH(QString, oldPass);
    QFETCH(QString, newPass);
    QFETCH(QString, confirmPass);
    QFETCH(QString, message);
    QFETCH(bool, written);
    QVERIFY(UserStore(db()).setPassword(1, QStringLiteral("old")));
    DM_ADOConn->setLogUser(1, kAdmin);
    TFChangePass change;
    change.setFreeOnClose(false);
    change.show();
    QCOMPARE(child<QLineEdit>(&change, "edtUser")->text(), kAdmin);
    // The name is only shown; the change applies to the logged-in user and cannot be pointed at
    // another one.
    QVERIFY(!child<QLineEdit>(&change, "edtUser")->isEnabled());
    typeText(child<QLineEdit>(&change, "edtOldPass"), oldPass);
    typeText(child<QLineEdit>(&change, "edtNewPass"), newPass);
    typeText(child<QLineEdit>(&change, "edtNewPass2"), confirmPass);
    m_messages->expect(written ? MsgIcon::Information : MsgIcon::Warning, message);
    QTest::keyClick(child<QLineEdit>(&change, "edtNewPass2"), Qt::Key_Return);
    VERIFY_MESSAGES(*m_messages);
    // The window stays open after a success as well as after a refusal.
    QVERIFY(change.isVisible());
    UserStore users(db());
    // Exactly one of the two passwords may work: "new" if the change was written, "old" if it was
    // refused. A half-done change would break one of these lines.
    QCOMPARE(users.checkPassword(1, QStringLiteral("new")), written);
    QCOMPARE(users.checkPassword(1, QStringLiteral("old")), !written);
}

void UsersTest::passwordChangeTouchesOnlyTheLoggedInUser()
{
    UserStore users(db());
    const int clerk = addUser(QStringLiteral("店员"), QStringLiteral("111"));
    // Both users get the same password, so an update that picked its row by the old password would
    // change both and be noticed.
    QVERIFY(users.setPassword(1, QStringLiteral("111")));
    {
        // Nobody logged in: no user name.
        TFChangePass change;
        change.setFreeOnClose(false);
        m_messages->expect(MsgIcon::Warning, QStringLiteral("请填写用户名！"));
        // Calls the check directly without showing the window. No one is logged in, so the name is
        // empty and the method returns false after its message.
        QVERIFY(!change.confirm());
        VERIFY_MESSAGES(*m_messages);
    }
    // Even a name that another user has too (an older database) changes only the logged-in row.
    QVERIFY(Db::exec(db(), QStringLiteral("update S_User set user_name = ? where user_Id = ?"), {kAdmin, clerk}));
    // Logs in the clerk's id under the administrator's name. Only the id now tells the rows apart,
    // and the old password fits both.
    DM_ADOConn->setLogUser(clerk, kAdmin);
    TFChangePass change;
    change.setFreeOnClose(false);
    change.show();
    typeText(child<QLineEdit>(&change, "edtOldPass"), QStringLiteral("111"));
    typeText(child<QLineEdit>(&change, "edtNewPass"), QStringLiteral("222"));
    typeText(child<QLineEdit>(&change, "edtNewPass2"), QStringLiteral("222"));
    m_messages->expect(MsgIcon::Information, QStringLiteral("修改完成！"));
    click(&change, "btnOK");
    VERIFY_MESSAGES(*m_messages);
    QVERIFY(users.checkPassword(clerk, QStringLiteral("222")));
    QVERIFY(users.checkPassword(1, QStringLiteral("111")));
    QVERIFY(!users.checkPassword(1, QStringLiteral("222")));
}

void UsersTest::editorAddsAUserWhoLogsInWithAnEmptyPassword()
{
    TFEditUserRight editor;
    editor.setFreeOnClose(false);
    editor.show();
    click(&editor, "BB_append");
    // In this mode the first save inserts a row and then switches the editor to Edit, so that
    // later saves update it.
    QCOMPARE(editor.mode(), TFEditUserRight::Mode::Add);
    typeText(child<QLineEdit>(&editor, "user_name"), QStringLiteral("Clerk"));
    clickBox(&editor, QStringLiteral("chkL12"));
    m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    click(&editor, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(editor.mode(), TFEditUserRight::Mode::Edit);
    const int id = editor.user().id;
    // Id 1 belongs to the user every fresh database has, so a new row must get a higher one.
    QVERIFY(id > 1);
    QCOMPARE(flagOf(id, 12), 1);
    // An untouched password edit stores no password, which is what allows the login with an empty
    // field further down.
    QCOMPARE(storedPassword(id), QString());
    // A second save in the same opening updates the same row.
    clickBox(&editor, QStringLiteral("chkL12"));
    m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    click(&editor, "BB_Save");
    // Two users, not three: the second save must not have inserted the same user again.
    QCOMPARE(UserStore(db()).userCount(), 2);
    QCOMPARE(flagOf(id, 12), 0);
    click(&editor, "BB_Close");
    // After a save, closing reports mrOk, while editorRefusesNames() gets mrCancel because nothing
    // was stored.
    QCOMPARE(editor.modalResult(), int(mrOk));

    auto login = shownLogin();
    chooseUser(login.get(), QStringLiteral("Clerk"));
    click(login.get(), "btnOK");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(DM_ADOConn->GetLogUserId(), id);
}

// The test adds a user "clerk" beforehand, so "CLERK" is refused as taken because names are
// compared without case. Renaming goes through the same checks as adding.
void UsersTest::editorRefusesNames_data()
{
    QTest::addColumn<bool>("rename");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("new, empty") << false << "  "
                                << "请填写用户名。";
    QTest::newRow("new, taken") << false << "管理员"
                                << "该用户名已存在。";
    QTest::newRow("new, taken in other case") << false << "CLERK"
                                              << "该用户名已存在。";
    QTest::newRow("rename to a taken name") << true << "管理员"
                                            << "该用户名已存在。";
    QTest::newRow("rename to empty") << true << ""
                                     << "请填写用户名。";
}

void UsersTest::editorRefusesNames()
{
    QFETCH(bool, rename);
    QFETCH(QString, name);
    QFETCH(QString, message);
    const int clerk = addUser(QStringLiteral("clerk"), QString());
    TFEditUserRight editor;
    editor.setFreeOnClose(false);
    editor.show();
    if (rename) {
        QVERIFY(editor.EditState(QString::number(clerk)));
        // While an existing user is edited, there must be no way to switch over to adding a new
        // one.
        QVERIFY(!child<QPushButton>(&editor, "BB_append")->isVisible());
    } else {
        editor.append();
    }
    auto* edit = child<QLineEdit>(&editor, "user_name");
    // The edit needs the focus, because the early name check runs when it is left.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeText(edit, name);
    m_messages->expect(MsgIcon::Warning, message);
    // A taken name is reported twice, on leaving the edit and on saving. An empty name is reported
    // only by the save, so it keeps the single expectation.
    if (!name.trimmed().isEmpty()) {
        // Leaving the edit warns at once; the save refuses again.
        m_messages->expect(MsgIcon::Warning, message);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QVERIFY(!editor.save());
    VERIFY_MESSAGES(*m_messages);
    // The administrator and the clerk: no refused name may have added a row, and the next line
    // shows that none renamed the clerk.
    QCOMPARE(UserStore(db()).userCount(), 2);
    QCOMPARE(Db::scalar(db(), QStringLiteral("select user_name from S_User where user_Id = ?"), {clerk}).toString(),
        QStringLiteral("clerk"));
    click(&editor, "BB_Close");
    QCOMPARE(editor.modalResult(), int(mrCancel));
}

void UsersTest::editorKeepsOrReplacesThePassword()
{
    UserStore users(db());
    const int clerk = addUser(QStringLiteral("店员"), QString());
    QVERIFY(users.setPassword(clerk, QStringLiteral("keep")));
    // Opens a new editor on the clerk, applies one change and saves. Each call starts from the
    // stored row, so the steps below build on one another through the database alone.
    const auto saveWith = [&](const std::function<void(TFEditUserRight*)>& edit) {
        TFEditUserRight editor;
        editor.setFreeOnClose(false);
        editor.show();
        QVERIFY(editor.EditState(QString::number(clerk)));
        // The edit comes up empty even though a password is stored. An empty field therefore
        // cannot mean "no password" by itself.
        QVERIFY(child<QLineEdit>(&editor, "user_pass")->text().isEmpty());
        edit(&editor);
        m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        click(&editor, "BB_Save");
        VERIFY_MESSAGES(*m_messages);
    };
    saveWith([](TFEditUserRight* e) { clickBox(e, QStringLiteral("chkL4")); });
    // The password edit was not touched, so the save kept the stored password and wrote only the
    // flag.
    QVERIFY(users.checkPassword(clerk, QStringLiteral("keep")));
    QCOMPARE(flagOf(clerk, 4), 1);

    saveWith([](TFEditUserRight* e) { typeText(child<QLineEdit>(e, "user_pass"), QStringLiteral("New1")); });
    QVERIFY(users.checkPassword(clerk, QStringLiteral("New1")));
    QVERIFY(!users.checkPassword(clerk, QStringLiteral("keep")));

    // Typed and wiped again: the user has no password any more.
    saveWith([](TFEditUserRight* e) {
        // Ends with the same empty field as the first step, but it was edited on the way. That
        // difference alone decides between keeping and removing the password.
        auto* pass = child<QLineEdit>(e, "user_pass");
        typeText(pass, QStringLiteral("x"));
        QTest::keyClick(pass, Qt::Key_Backspace);
    });
    QVERIFY(users.checkPassword(clerk, QString()));
    QCOMPARE(flagOf(clerk, 4), 1);
}

void UsersTest::selectAllAndNoneLeaveL20AndL21()
{
    // Starting with L21 set and L20 clear gives the two excepted flags opposite values, so a
    // button that set or cleared either of them would show.
    const int clerk = addUser(QStringLiteral("店员"), QString(), {21});
    TFEditUserRight editor;
    editor.setFreeOnClose(false);
    editor.show();
    QVERIFY(editor.EditState(QString::number(clerk)));
    click(&editor, "btnAll");
    QVERIFY(child<QCheckBox>(&editor, "chkL1")->isChecked());
    QVERIFY(!child<QCheckBox>(&editor, "chkL20")->isChecked());
    QVERIFY(child<QCheckBox>(&editor, "chkL21")->isChecked());
    m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    click(&editor, "BB_Save");
    // After "all", every flag but 20 is 1. This includes 17 and 19, which have no box in the
    // editor and still have to be set along with the others.
    for (int n = 1; n <= 21; ++n)
        QCOMPARE(flagOf(clerk, n), n == 20 ? 0 : 1);
    click(&editor, "btnNone");
    m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    click(&editor, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    // After "none" only 21 is left, since it was set from the start and the button passes it by.
    for (int n = 1; n <= 21; ++n)
        QCOMPARE(flagOf(clerk, n), n == 21 ? 1 : 0);
}

void UsersTest::flagBoxDeniesExactlyItsFlag()
{
    // The numbers that have a box. 17 and 19 are missing, and the end of the test verifies that no
    // box for them exists.
    const int boxes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 21};
    for (int n : boxes) {
        // A new user for each box, so no flag from an earlier round can be left in the row.
        const int id = addUser(QStringLiteral("用户%1").arg(n), QString());
        TFEditUserRight editor;
        editor.setFreeOnClose(false);
        editor.show();
        QVERIFY(editor.EditState(QString::number(id)));
        clickBox(&editor, QStringLiteral("chkL%1").arg(n));
        m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        click(&editor, "BB_Save");
        auto login = shownLogin();
        chooseUser(login.get(), QStringLiteral("用户%1").arg(n));
        click(login.get(), "btnOK");
        QCOMPARE(DM_ADOConn->GetLogUserId(), id);
        // The login reads the flags back from the database. Exactly the ticked number may be
        // denied, so a box wired to the wrong column fails for two values of m.
        for (int m = 1; m <= 21; ++m)
            QVERIFY2(DM_ADOConn->getRightByL(QStringLiteral("L%1").arg(m)) == (m == n), qPrintable(QString::number(m)));
    }
    TFEditUserRight editor;
    editor.setFreeOnClose(false);
    QVERIFY(!editor.findChild<QCheckBox*>(QStringLiteral("chkL17")));
    QVERIFY(!editor.findChild<QCheckBox*>(QStringLiteral("chkL19")));
    VERIFY_MESSAGES(*m_messages);
}

void UsersTest::userListShowsNamesAndFlags()
{
    addUser(QStringLiteral("店员"), QString(), {11, 16});
    UserListModel model(db());
    // Watches the model from here on and reports broken index, parent or row signals as test
    // failures.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 2);
    // The user name and 16 flags in the order the grid shows them. Columns that the grid hides are
    // left out of the comparison.
    const QStringList titles {"用户名", "禁止管理用户", "禁止删除客户资料", "禁止修改客户资料",
        "禁止导出和打印客户资料", "禁止导出和打印交流记录", "禁止管理短信", "禁止查看进货价格和修改库存",
        "禁止入库登记", "禁止查看入库单", "禁止删除入库单", "禁止查看销售统计", "禁止备份和恢复数据库",
        "禁止查看供应商信息", "禁止查看联系电话", "禁止销售管理", "禁止管理费用"};
    TFManUserRight list;
    list.setFreeOnClose(false);
    auto* grid = child<QTableView>(&list, "DBGE_User");
    QStringList shown;
    // Goes through the model's columns and skips the hidden ones, so a column that becomes visible
    // by mistake changes the list and fails.
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (!grid->isColumnHidden(c))
            shown << grid->model()->headerData(c, Qt::Horizontal).toString();
    }
    QCOMPARE(shown, titles);
    // Every title is whole.
    list.show();
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (!grid->isColumnHidden(c))
            QVERIFY2(grid->horizontalHeader()->sectionSize(c) >= grid->horizontalHeader()->sectionSizeHint(c),
                qPrintable(grid->model()->headerData(c, Qt::Horizontal).toString()));
    }
    // Row 0 is the user every fresh database has, so the clerk added above is in row 1.
    const QModelIndex clerkName = grid->model()->index(1, UserListModel::UserName);
    QCOMPARE(clerkName.data().toString(), QStringLiteral("店员"));
    QCOMPARE(clerkName.siblingAtColumn(UserListModel::L11).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(clerkName.siblingAtColumn(UserListModel::L16).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(clerkName.siblingAtColumn(UserListModel::L1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The list only displays users; changes go through the editor window.
    QVERIFY(!(grid->model()->flags(clerkName) & Qt::ItemIsEditable));
}

void UsersTest::deleteRules()
{
    {
        // The only user.
        TFManUserRight list;
        list.setFreeOnClose(false);
        list.show();
        // With a single user left the refusal comes at once, without asking for confirmation
        // first.
        m_messages->expect(MsgIcon::Warning, QStringLiteral("请不要删光所有用户！"));
        click(&list, "BB_Delete");
        VERIFY_MESSAGES(*m_messages);
        QCOMPARE(UserStore(db()).userCount(), 1);
    }
    // L11 forbids managing users. Both new users have it set, so user 1 is the only one who may
    // manage them.
    const int clerk = addUser(QStringLiteral("店员"), QString(), {11});
    const int cashier = addUser(QStringLiteral("收银"), QString(), {11});
    TFManUserRight list;
    list.setFreeOnClose(false);
    list.show();
    auto* grid = child<QTableView>(&list, "DBGE_User");

    // The only user allowed to manage users, after the question.
    QVERIFY(list.selectUser(1));
    // Here the question comes first and the refusal only after a Yes, so the order of the two
    // expectations matters.
    m_messages->expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("该用户目前唯一具有管理用户权限，\n\r请不要删出！"));
    click(&list, "BB_Delete");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(UserStore(db()).userCount(), 3);

    // No keeps the user; Yes deletes one that may not manage users.
    QVERIFY(list.selectUser(clerk));
    m_messages->expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrNo);
    click(&list, "BB_Delete");
    QCOMPARE(UserStore(db()).userCount(), 3);
    // A No must not mark the list as changed, because that mark decides the result with which the
    // window closes.
    QVERIFY(!list.isChanged());
    m_messages->expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    click(&list, "BB_Delete");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(UserStore(db()).userCount(), 2);
    QCOMPARE(grid->model()->rowCount(), 2);
    QVERIFY(list.isChanged());

    // With a second manager the first may go.
    QVERIFY(Db::exec(db(), QStringLiteral("update S_User set L11 = 0 where user_Id = ?"), {cashier}));
    // The cashier's L11 has just been cleared directly in the database. The deletion must look at
    // the current rows, where a second manager now exists.
    QVERIFY(list.selectUser(1));
    m_messages->expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    click(&list, "BB_Delete");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(UserStore(db()).userCount(), 1);
    // After the deletion the selection moves to the remaining user, so the list still has a
    // current one.
    QCOMPARE(list.currentUserId(), cashier);
    click(&list, "BB_Close");
    QCOMPARE(list.modalResult(), int(mrOk));
}

void UsersTest::closingWithoutAManagerIsRefused()
{
    TFManUserRight list;
    list.setFreeOnClose(false);
    list.show();
    // Takes the right away from everyone behind the open window's back. Closing therefore has to
    // ask the database and not trust what the list loaded.
    QVERIFY(Db::exec(db(), QStringLiteral("update S_User set L11 = 1")));
    const QString refusal = QStringLiteral("不存在具有管理用户权限的用户，请选定\n\r一用户，取消其“禁止管理用户”！");
    // Two refusals are expected because the close button and Escape both have to go through the
    // same check.
    m_messages->expect(MsgIcon::Warning, refusal).expect(MsgIcon::Warning, refusal);
    click(&list, "BB_Close");
    QTest::keyClick(&list, Qt::Key_Escape);
    VERIFY_MESSAGES(*m_messages);
    QVERIFY(list.isVisible());
    QVERIFY(Db::exec(db(), QStringLiteral("update S_User set L11 = 0")));
    click(&list, "BB_Close");
    QVERIFY(!list.isVisible());
    // The flags were changed by SQL and not through the window, so it reports no change of its
    // own.
    QCOMPARE(list.modalResult(), int(mrCancel));
}

void UsersTest::editingFromTheListRefreshesIt()
{
    const int clerk = addUser(QStringLiteral("店员"), QString());
    // Created on the heap without setFreeOnClose(false), so the window frees itself after closing;
    // the guard confirms this at the end.
    auto* list = new TFManUserRight;
    QPointer<TFManUserRight> guard(list);
    // Two saves succeed in this test, the rename and the new user. The editor that is closed
    // without saving adds no message.
    m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"))
        .expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    // The handler runs inside ShowModal() below and sets up a further handler before each click
    // that opens an editor, since such a click returns only when that editor has closed.
    ModalDriver::whenModal<TFManUserRight>([clerk](TFManUserRight* window) {
        const auto guard = closeAtEnd(window);
        auto* grid = child<QTableView>(window, "DBGE_User");
        // A double click on the row opens the editor on that user.
        ModalDriver::whenModal<TFEditUserRight>([](TFEditUserRight* editor) {
            const auto guard = closeAtEnd(editor);
            QCOMPARE(child<QLineEdit>(editor, "user_name")->text(), QStringLiteral("店员"));
            // typeText() adds to what is there and does not replace it, so "店员" becomes "店员甲".
            typeText(child<QLineEdit>(editor, "user_name"), QStringLiteral("甲"));
            clickBox(editor, QStringLiteral("chkL7"));
            click(editor, "BB_Save");
            click(editor, "BB_Close");
        });
        QVERIFY(window->selectUser(clerk));
        // A double click goes to a position and not to an index, so the cell of the selected user
        // is looked up on the grid.
        const QRect cell = grid->visualRect(grid->currentIndex());
        // An item view takes a double click as the second click of two.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        // The click returns after the editor has closed. By then the list shows the new name and
        // flag and the same user is still the current row.
        QCOMPARE(grid->currentIndex().data().toString(), QStringLiteral("店员甲"));
        QCOMPARE(
            grid->currentIndex().siblingAtColumn(UserListModel::L7).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

        // A new user closed without saving changes nothing.
        ModalDriver::whenModal<TFEditUserRight>([](TFEditUserRight* editor) { click(editor, "BB_Close"); });
        click(window, "BB_Append");
        // Still two users: opening the editor for a new user must not insert a row before it is
        // saved.
        QCOMPARE(grid->model()->rowCount(), 2);

        ModalDriver::whenModal<TFEditUserRight>([](TFEditUserRight* editor) {
            const auto guard = closeAtEnd(editor);
            typeText(child<QLineEdit>(editor, "user_name"), QStringLiteral("Boss"));
            typeText(child<QLineEdit>(editor, "user_pass"), QStringLiteral("pw"));
            click(editor, "BB_Save");
            click(editor, "BB_Close");
        });
        click(window, "BB_Append");
        QCOMPARE(grid->model()->rowCount(), 3);
        // After the save the list moves to the user just added, not back to the one selected
        // before.
        QCOMPARE(grid->currentIndex().data().toString(), QStringLiteral("Boss"));
        click(window, "BB_Close");
    });
    QCOMPARE(list->ShowModal(), int(mrOk));
    // A failed check inside a handler only leaves that handler, so a window that never came has to
    // be asked for separately.
    QVERIFY(!ModalDriver::timedOut());
    VERIFY_MESSAGES(*m_messages);
    const int boss = Db::scalar(db(), QStringLiteral("select user_Id from S_User where user_name = 'Boss'")).toInt();
    // Confirms through the store that the password typed in the nested editor reached the database
    // for the right user.
    QVERIFY(UserStore(db()).checkPassword(boss, QStringLiteral("pw")));
    QCOMPARE(flagOf(clerk, 7), 1);
    // As with the login, the window is destroyed a little after ShowModal() returns, so this is
    // polled.
    QTRY_VERIFY(!guard);
}

ORVANE_TEST_CLASS(UsersTest)
#include "tst_users.moc"
