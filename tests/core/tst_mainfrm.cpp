/*
 * Exercises the main window against a real database in a temporary application folder: its
 * counters, section icons, user rights, commands, hot keys, tray and exit. Commands are registered
 * on the class, not on the window, so they outlast a window and must be cleared after each test;
 * init registers one that does nothing for each, and a test replaces or clears them. Rights and
 * settings files are prepared before openMain, which shows the window and waits for the totals
 * counted in the background. Message boxes are scripted beforehand and compared at the end, so an
 * unexpected box fails the test. The tables at the top describe what each flag, section and label
 * should do, and several tests share them.
 */
#include "core/ChangePass.h"
#include "core/MainUnit.h"
#include "core/ManUserRight.h"
#include "core/logic/HomeCounters.h"
#include "core/logic/UnitDM.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"
#include "tests/support/UrlCatcher.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmapCache>
#include <QPushButton>
#include <QSqlDriver>
#include <QTextBrowser>
#include <QtTest>

#include <memory>
#include <sqlite3.h>

namespace {

// In the middle of a week, so the day before and the day after fall in the same week, while the
// Wednesday before, 8 May, falls outside it but in the same month.
const QDate kWednesday(2024, 5, 15);

const QString kExitQuestion = QStringLiteral("确定要退出吗？");
const QString kSendingQuestion = QStringLiteral("系统正在处理数据，确定要退出吗？");
const QString kBackupQuestion
    = QStringLiteral("客户资料已变更，现在进行备份吗？\r\n(强烈建议养成定期备份到安全地方的习惯！)");

// The values fill the ? marks of the statement in order. A failed statement marks the test as
// failed, but returns just from this helper, so the caller goes on.
void exec(const QString& sql, const QVariantList& values = {})
{
    QString error;
    QVERIFY2(Db::exec(DM_ADOConn->ADOConn(), sql, values, &error), qPrintable(error));
}

QLabel* label(const QString& name)
{
    auto* l = FMainFrm->findChild<QLabel*>(name);
    // Several callers use the result unchecked; the warning names the missing label before such a
    // test crashes.
    if (!l)
        qWarning("no label %s", qPrintable(name));
    return l;
}

QString text(const char* name)
{
    QLabel* l = label(QString::fromLatin1(name));
    // A missing label gives an empty text, so a comparison fails with a readable difference
    // instead of a crash.
    return l ? l->text() : QString();
}

QAction* action(const char* name)
{
    return FMainFrm->findChild<QAction*>(QString::fromLatin1(name));
}

bool showsImage(QLabel* l, const QString& name)
{
    // Pixmaps may keep their pixels premultiplied: compare in that form, or half-transparent pixels differ by one.
    const QImage expected(QStringLiteral(":/main/") + name + QStringLiteral(".png"));
    // A picture missing from the resources would load as a null image and equal an empty label, so
    // null is ruled out first.
    return !expected.isNull()
        && l->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied)
        == expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void enter(QWidget* w)
{
    // The event is sent straight to the widget, so the test does not depend on where the real
    // pointer is.
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(w, &e);
}

void leave(QWidget* w)
{
    // Sent by hand like the enter; nothing pairs the two, so a test can also leave one of them
    // out.
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

void click(QWidget* w)
{
    // Aims at the centre of the widget itself; a disabled label gets the click too, and the tests
    // use that to show that nothing runs.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void startSending()
{
    // These two buttons are the sign that messages are being sent: one is off and the other on.
    // sending() reads the first, and the closing tests check that both are switched back.
    FSmsState->BB_DealSms->setEnabled(false);
    FSmsState->BB_stop->setEnabled(true);
}

bool sending()
{
    return !FSmsState->BB_DealSms->isEnabled();
}

/** A desktop with a tray, where closing hides the window. */
class TrayMainFrm : public TFMainFrm
{
protected:
    bool trayAvailable() const override { return true; }
};

/** Records whether the calendar held its reminders while each box was open. */
class DealingMessages : public ScriptedMessages
{
public:
    // One entry for each box shown, in order.
    QList<bool> dealing;
    int show(const QString& caption, const QString& text, MsgIcon icon, MsgButtons buttons) override
    {
        // Noted before the box is answered, since the hold is over once the question returns. No
        // calendar at all counts as not held.
        dealing << (FMySch && FMySch->isDealing());
        return ScriptedMessages::show(caption, text, icon, buttons);
    }
};

/** What the main window switches off for one deny flag. */
struct FlagEffect
{
    QStringList menuItems; // hidden
    QList<int> icons; // disabled, and their clicks refused
    bool salesCounters = false; // disabled once the goods section is opened
    bool exitBackup = false; // the exit offers no backup
};

// Both ends belong to the range: range(201, 207) gives seven tags.
QList<int> range(int first, int last)
{
    QList<int> tags;
    for (int tag = first; tag <= last; ++tag)
        tags << tag;
    return tags;
}

// The flags the main window honours; the others switch nothing off here.
const QHash<QString, FlagEffect>& flagEffects()
{
    // The fields stand in the order menu items, icons, sales counters, exit backup, and those left
    // out stay false. L15 therefore switches off icon 404 and the sales counters, and L12 hides
    // three menu entries and stops the backup offer.
    static const QHash<QString, FlagEffect> effects {
        {QStringLiteral("L5"), {{}, range(201, 207)}},
        {QStringLiteral("L7"), {{}, {402}}},
        {QStringLiteral("L10"), {{}, {405, 406, 407}}},
        {QStringLiteral("L11"), {{QStringLiteral("N_UserRight")}, {}}},
        {QStringLiteral("L12"),
            {{QStringLiteral("N_backDB"), QStringLiteral("N_restoreDB"), QStringLiteral("N_backSeparator")}, {}, false,
                true}},
        {QStringLiteral("L13"), {{}, {408}}},
        {QStringLiteral("L15"), {{}, {404}, true}},
        {QStringLiteral("L16"), {{}, range(501, 505)}},
    };
    return effects;
}

FlagEffect effectOf(const QStringList& denied)
{
    FlagEffect all;
    for (const QString& flag : denied) {
        // A flag missing from the table, such as L1, gives an empty effect, so such a flag is
        // expected to change nothing.
        const FlagEffect one = flagEffects().value(flag);
        // The effects add up: with L7 and L15 denied the icons 402 and 404 are off and the sales
        // counters too.
        all.menuItems << one.menuItems;
        all.icons << one.icons;
        all.salesCounters = all.salesCounters || one.salesCounters;
        all.exitBackup = all.exitBackup || one.exitBackup;
    }
    return all;
}

// "N_CheckVer" follows whether an update server is set, not the rights (tst_updatecheck).
const char* const kMenuItems[] = {"N_import", "N_ChangeDB", "N_backSeparator", "N_backDB", "N_restoreDB", "N_UserRight",
    "N_changePass", "N_InputCardSN", "N_ImportTaobaoB", "N_OrderFromClipboard", "N_SimBook", "N_exit", "N_comSetup",
    "N_companyName", "N_helpTopic", "N_about"};
const char* const kSalesCounters[] = {"lblTodaySale", "lblWeekSale", "lblMonthSale"};

struct SectionIcons
{
    // The hundreds of the tags: section 4 owns 401 to 408. There is no section 3 in the table.
    int section;
    const char* button;
    QList<int> tags;
};

const QList<SectionIcons>& sectionIcons()
{
    static const QList<SectionIcons> sections {
        {1, "imgbtncustom", range(101, 107)},
        {2, "imgbtnsms", range(201, 207)},
        {4, "imgbtnjxc", range(401, 408)},
        {5, "imgbtnpayout", range(501, 505)},
        {6, "imgbtnother", range(601, 607)},
    };
    return sections;
}

QList<int> iconsOf(int section)
{
    for (const SectionIcons& s : sectionIcons()) {
        if (s.section == section)
            return s.tags;
    }
    // Section 0, with nothing open, has no icons, so rightsMismatch then checks the menu and the
    // sales counters alone.
    return {};
}

/// Where the window differs from what a user denied these flags should see in this section, after opening the goods
/// section or not since his login; empty when nowhere.
QString rightsMismatch(const QStringList& denied, int section, bool goodsOpened)
{
    const FlagEffect effect = effectOf(denied);
    QStringList wrong;
    for (const char* name : kMenuItems) {
        // Visible must be the opposite of denied. Equality covers both faults at once: shown
        // although denied, or hidden although allowed.
        if (action(name)->isVisible() == effect.menuItems.contains(QString::fromLatin1(name)))
            wrong << QString::fromLatin1(name);
    }
    for (int tag : iconsOf(section)) {
        for (const QString& name : {QStringLiteral("img%1").arg(tag), QStringLiteral("lbl%1").arg(tag)}) {
            // The same rule for the picture and its caption, which have to be switched together.
            if (label(name)->isEnabled() == effect.icons.contains(tag))
                wrong << name;
        }
    }
    for (const char* name : kSalesCounters) {
        // The sales counters go off when the goods section is opened, not at the login, so a
        // denied user still sees them enabled until then.
        if (label(QString::fromLatin1(name))->isEnabled() == (effect.salesCounters && goodsOpened))
            wrong << QString::fromLatin1(name);
    }
    return wrong.join(QStringLiteral(", "));
}

/// Every command with an opener that records its run (and does nothing else).
void provideEveryCommand(QList<MainCommand>* ran = nullptr)
{
    // The commands are numbered from 0 without gaps up to kMainCommandCount; a new one is covered
    // here as soon as the count grows.
    for (int c = 0; c < kMainCommandCount; ++c) {
        const auto command = MainCommand(c);
        // The command is copied into each opener, but ran is a pointer: the list must live until
        // the commands are cleared or registered anew.
        TFMainFrm::setCommand(command, [ran, command] {
            if (ran)
                *ran << command;
        });
    }
}

// The menu and tray items that open the windows of commands.
const QList<std::pair<const char*, MainCommand>>& commandItems()
{
    // About stands here twice, once for the menu and once for the tray, and both items must run
    // the same command.
    static const QList<std::pair<const char*, MainCommand>> items {
        {"N_import", MainCommand::ImportCustomers},
        {"N_ChangeDB", MainCommand::SwitchDatabase},
        {"N_backDB", MainCommand::Backup},
        {"N_restoreDB", MainCommand::Restore},
        {"N_InputCardSN", MainCommand::CardNumber},
        {"N_ImportTaobaoB", MainCommand::ImportShopBuyers},
        {"N_OrderFromClipboard", MainCommand::OrderFromClipboard},
        {"N_SimBook", MainCommand::PhoneBookDownload},
        {"N_comSetup", MainCommand::DeviceSettings},
        {"N_companyName", MainCommand::CompanyName},
        {"N_CheckVer", MainCommand::CheckUpdate},
        {"N_about", MainCommand::About},
        {"N_LockSetup", MainCommand::LockSettings},
        {"N_LockMain", MainCommand::LockNow},
        {"NTrayAbout", MainCommand::About},
    };
    return items;
}

// The labels of the home page that open the windows of commands.
const QList<std::pair<const char*, MainCommand>>& commandLabels()
{
    // The names of the labels do not tell their commands: lblWaitEmail opens the sale entry. Go by
    // the pairs.
    static const QList<std::pair<const char*, MainCommand>> labels {
        {"lblTodayTel", MainCommand::IncomingCallsToday},
        {"lblTodayCall", MainCommand::OutgoingCallsToday},
        {"lblWaitSms", MainCommand::Outbox},
        {"lblWaitEmail", MainCommand::SaleEntry},
        {"lblShedule", MainCommand::Calendar},
        {"link701", MainCommand::DeviceSettings},
        {"link107", MainCommand::Directories},
        {"lblTodayCustom", MainCommand::TodayCustomers},
        {"lblWeekCustom", MainCommand::WeekCustomers},
        {"lblMonthCustom", MainCommand::MonthCustomers},
        {"lblTodayHis", MainCommand::TodayContacts},
        {"lblWeekHis", MainCommand::WeekContacts},
        {"lblMonthHis", MainCommand::MonthContacts},
        {"lblTodaySale", MainCommand::TodaySales},
        {"lblWeekSale", MainCommand::WeekSales},
        {"lblMonthSale", MainCommand::MonthSales},
        {"lblTodaySms", MainCommand::TodaySms},
        {"lblWeekSms", MainCommand::WeekSms},
        {"lblMonthSms", MainCommand::MonthSms},
    };
    return labels;
}

const QString kNotProvided = QStringLiteral("尚未提供");

} // namespace

class MainFrmTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void countersAtOpening();
    void contactRecordsAreCountedOffTheWindowThread();
    void countersFollowTheWriters();
    void aFailingCounterKeepsItsLabels();
    void totalsAreCountedOffTheWindowThread();
    void captionAndCompanyTitle_data();
    void captionAndCompanyTitle();

    void sectionFillsTheCentrePanel_data();
    void sectionFillsTheCentrePanel();
    void sectionButtonsShowTheirState();
    void picturesDecodedAsideAreTheWindowsOwn();
    void aMenuLeavesNoButtonLookingHovered();
    void iconsLightUpUnderTheMouse();
    void denyFlagsSwitchCommandsOff();
    void eachDenyFlagSwitchesOffOnlyItsCommands_data();
    void eachDenyFlagSwitchesOffOnlyItsCommands();
    void anotherLoginBringsItsUsersNameAndRights_data();
    void anotherLoginBringsItsUsersNameAndRights();
    void helpPaneFollowsTheSectionAndItsSetting();
    void sectionTipsNameOnlyWhatIsThere_data();
    void sectionTipsNameOnlyWhatIsThere();
    void helpTopicOpensTheShippedHelpPage_data();
    void helpTopicOpensTheShippedHelpPage();
    void linksOpenTheMakersPages();
    void linksSayWhenNothingOpensThem_data();
    void linksSayWhenNothingOpensThem();
    void labelsRunTheirCommands();
    void tilePicturesOpenTheirWindowsAsTheirTexts();
    void countersRunTheirRegisteredCommands();
    void commandsWithoutWindowsAreShownDisabled();
    void aCommandRegisteredLaterIsEnabledAtOnce();
    void hotKeysRunTheirCommands();

    void closeBoxHidesToTheTray();
    void closeBoxWithoutATrayMinimises();
    void exitAsksFirst_data();
    void exitAsksFirst();
    void exitOffersABackupWhenDataChanged_data();
    void exitOffersABackupWhenDataChanged();
    void closingWhileSending_data();
    void closingWhileSending();
    void refusedExitLeavesTheCloseBoxHidingAgain();
    void sessionEndClosesWithoutAsking();

    void hotKeysRegistered();
    void servicesForOtherWindows();
    void menuOpensTheUserWindows_data();
    void menuOpensTheUserWindows();

private:
    void openMain(bool tray = false);

    // Holds the files of one test; reset last in cleanup, after the windows that read them.
    std::unique_ptr<AppFolder> m_folder;
};

void MainFrmTest::init()
{
    // The files copied here are the ones the tests read or delete: the area table and the five
    // help pages among them.
    m_folder = std::make_unique<AppFolder>(QStringList {QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"),
        QStringLiteral("city.xml"), QStringLiteral("helpcustom.html"), QStringLiteral("helpsms.html"),
        QStringLiteral("helpjxc.html"), QStringLiteral("helppayout.html"), QStringLiteral("helpother.html")});
    // Expects nothing, so a message box while the data module opens fails the test in init.
    ScriptedMessages none;
    QVERIFY(m_folder->openDataModule());
    VERIFY_MESSAGES(none);
    // The rights are loaded before a window exists, so the window finds them when it is built. A
    // test that changes a flag has to call this again.
    QVERIFY(DM_ADOConn->setRightByUserID(QStringLiteral("1")));
    DM_ADOConn->SetLogUserName(QStringLiteral("管理员"));
    Clock::setFixed(QDateTime(kWednesday, QTime(10, 0)));
    // The reminders and the message window are made ahead of the main window, and the closing
    // tests read their state.
    FMySch = new TFMySch;
    FSmsState = new TFSmsState;
    // Every window is there unless a test says otherwise.
    provideEveryCommand();
}

void MainFrmTest::cleanup()
{
    // The openers may point to variables of the test that has just returned, so they go before
    // anything could still run them.
    TFMainFrm::clearCommands();
    // After an exit test the window is already gone and the pointer is null, which delete accepts.
    delete FMainFrm.data();
    delete FSmsState.data();
    delete FMySch.data();
    Clock::reset();
    m_folder.reset();
}

void MainFrmTest::openMain(bool tray)
{
    FMainFrm = tray ? new TrayMainFrm : new TFMainFrm;
    FMainFrm->show();
    // The totals counted at the opening are in before a test changes the tables under them.
    const auto* totals = FMainFrm->findChild<HomeCounters::TotalsCounter*>();
    // The counter object may be missing, in which case there is nothing to wait for.
    QTRY_VERIFY(!totals || !totals->isCounting());
}

void MainFrmTest::contactRecordsAreCountedOffTheWindowThread()
{
    // Each contact record of a period looks its customer up: on a busy book that is a read of the disk per record,
    // which must not hold up the window. The window's own connection reads no contact record while the main window
    // opens or counts again, and the counts still arrive.
    exec(QStringLiteral(
        "insert into S_CustomInfo (nodeId, CustomName, curDate) values (1, '张三', '2024-05-15 08:10:00')"));
    // Together the three records give today 1, month 2 and total 3: the one of 2 May counts in the
    // month, and the one of the unknown customer 99 in the total alone.
    exec(QStringLiteral(
        "insert into S_CustomHistory (CustomId, recNo, recTime) values (1, '1', '2024-05-15 08:00:00')"));
    exec(QStringLiteral(
        "insert into S_CustomHistory (CustomId, recNo, recTime) values (1, '2', '2024-05-02 08:00:00')"));
    // A record of a customer no longer in the book.
    exec(QStringLiteral(
        "insert into S_CustomHistory (CustomId, recNo, recTime) values (99, '3', '2024-05-15 09:00:00')"));
    QStringList read;
    // The variant holds the native handle of this connection; the pointer is copied out of it, so
    // the variant itself need not live on.
    sqlite3* handle = *static_cast<sqlite3* const*>(DM_ADOConn->ADOConn().driver()->handle().data());
    // The trace sees the statements of this one connection as they start. Counting on another
    // connection leaves no mark here, which is what the test looks for.
    sqlite3_trace_v2(
        handle, SQLITE_TRACE_STMT,
        [](unsigned, void* list, void* statement, void*) {
            const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
            // Keeps just the reads of the contact records, so the inserts made by the test through
            // the same connection are not held against the window.
            if (sql && QByteArray(sql).trimmed().startsWith("select") && QByteArray(sql).contains("S_CustomHistory"))
                *static_cast<QStringList*>(list) << QString::fromUtf8(sql);
            return 0;
        },
        &read);
    // Declared after the list, so it runs before the list is destroyed, also when a check returns
    // early; a trace left on would write into a dead list.
    const auto untrace = qScopeGuard([&] { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });
    ScriptedMessages none;
    // Opened with the trace already on, so the counting done at the opening is watched as well.
    openMain();
    // The counts come from another thread, so they are waited for with the event loop running.
    QTRY_COMPARE(text("lblTodayHis"), QStringLiteral("今天交流记录（1）"));
    QTRY_COMPARE(text("lblMonthHis"), QStringLiteral("本月交流记录（2）"));
    QTRY_COMPARE(text("lblTotalHis"), QStringLiteral("交流：3 次"));
    exec(QStringLiteral(
        "insert into S_CustomHistory (CustomId, recNo, recTime) values (1, '4', '2024-05-14 10:00:00')"));
    FMainFrm->statHis();
    FMainFrm->StatTotal();
    // The week now has 14 and 15 May, which makes 2, and the total goes from 3 to 4.
    QTRY_COMPARE(text("lblWeekHis"), QStringLiteral("本周交流记录（2）"));
    QTRY_COMPARE(text("lblTotalHis"), QStringLiteral("交流：4 次"));
    VERIFY_MESSAGES(none);
    // Checked at the very end, when both the opening and the second count have finished.
    QVERIFY2(read.isEmpty(), qPrintable(read.join(QLatin1Char('\n'))));
}

void MainFrmTest::countersAtOpening()
{
    // A sale today, one last week and one last month; one of each of the others today.
    exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate) values ('a', '2024-05-15 09:00:00')"));
    // 8 May is last week but this month, and 20 April is neither. The sales therefore give today
    // 1, week 1, month 2 and total 3.
    exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate) values ('b', '2024-05-08 16:00:00')"));
    exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate) values ('c', '2024-04-20 11:00:00')"));
    exec(QStringLiteral(
        "insert into S_CustomInfo (nodeId, CustomName, curDate) values (1, '张三', '2024-05-15 08:10:00')"));
    // The record with the number counts in its week; the "notice" record of today counts in the
    // total alone. Hence today 0, week 1 and total 2.
    exec(QStringLiteral(
        "insert into S_CustomHistory (CustomId, recNo, recTime) values (1, '1', '2024-05-14 08:00:00')"));
    exec(QStringLiteral(
        "insert into S_CustomHistory (CustomId, recNo, recTime) values (1, 'notice', '2024-05-15 08:00:00')"));
    // Of the two messages just the one marked 是 counts as sent, so today, the month and the total
    // all show 1.
    exec(QStringLiteral("insert into S_SmsLog (isOk, MobileNo, CurTime) values ('是', '1', '2024-05-15 08:00:00')"));
    exec(QStringLiteral("insert into S_SmsLog (isOk, MobileNo, CurTime) values ('否', '2', '2024-05-15 08:00:00')"));
    // The direction of a call is read from userDefField2 and its time from userDefField10; this
    // one raises the incoming counter and leaves the outgoing one at 0.
    exec(QStringLiteral("insert into S_TelRecord (CustomId, userDefField2, userDefField10) values (1, '手机来电', "
                        "'2024-05-15 09:30:00')"));
    ScriptedMessages none;
    openMain();
    VERIFY_MESSAGES(none);

    // These labels are ready when openMain returns, unlike the totals further down, which are
    // waited for.
    QCOMPARE(text("lblTodaySale"), QStringLiteral("今天销售记录（1）"));
    QCOMPARE(text("lblWeekSale"), QStringLiteral("本周销售记录（1）"));
    QCOMPARE(text("lblMonthSale"), QStringLiteral("本月销售记录（2）"));
    QCOMPARE(text("lblTodayCustom"), QStringLiteral("今天新增客户（1）"));
    QCOMPARE(text("lblMonthCustom"), QStringLiteral("本月新增客户（1）"));
    QCOMPARE(text("lblTodayHis"), QStringLiteral("今天交流记录（0）"));
    QCOMPARE(text("lblWeekHis"), QStringLiteral("本周交流记录（1）"));
    QCOMPARE(text("lblTodaySms"), QStringLiteral("今天已发短信（1）"));
    QCOMPARE(text("lblMonthSms"), QStringLiteral("本月已发短信（1）"));
    QCOMPARE(text("lblTodayTel"), QStringLiteral("今日来电(1)"));
    QCOMPARE(text("lblTodayCall"), QStringLiteral("今日去电(0)"));
    QCOMPARE(text("lblTotal"), QStringLiteral("到目前总共："));
    QTRY_COMPARE(text("lblTotalCustom"), QStringLiteral("客户：1 人"));
    QTRY_COMPARE(text("lblTotalHis"), QStringLiteral("交流：2 次"));
    QTRY_COMPARE(text("lblTotalSale"), QStringLiteral("销售：3 笔"));
    QTRY_COMPARE(text("lblTotalSms"), QStringLiteral("发送短信：1 条"));
    QCOMPARE(text("lblWaitSms"), QStringLiteral("待发短信(0条)"));
    QTRY_COMPARE(FMainFrm->totalSaleNum(), 3);
    // Two sales this month: two coins.
    QVERIFY(label(QStringLiteral("lblGuerdon"))->isVisible());
    // Two coins for the two sales of the month, not for the three of all time; the third picture
    // stays empty.
    QVERIFY(showsImage(label(QStringLiteral("Image1")), QStringLiteral("money")));
    QVERIFY(showsImage(label(QStringLiteral("Image2")), QStringLiteral("money")));
    QVERIFY(label(QStringLiteral("Image3"))->pixmap().isNull());
}

void MainFrmTest::countersFollowTheWriters()
{
    ScriptedMessages none;
    openMain();
    // No sale this month yet, so the reward line is hidden.
    QVERIFY(!label(QStringLiteral("lblGuerdon"))->isVisible());
    for (int i = 0; i < 5; ++i)
        exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate) values ('x', '2024-05-15 23:59:59')"));
    // The first second of the next day: it must miss today and still count in the week, the month
    // and the total. The five at 23:59:59 must all count today.
    exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate) values ('y', '2024-05-16 00:00:00')"));
    exec(QStringLiteral("insert into S_TelRecord (CustomId, userDefField2, userDefField10) values (1, '座机去电', "
                        "'2024-05-15 11:00:00')"));
    // Nothing moves until a writer asks.
    QCOMPARE(text("lblTodaySale"), QStringLiteral("今天销售记录（0）"));
    // Each call refreshes its own group of labels, so a writer has to call the ones its change
    // touches.
    FMainFrm->statSell();
    FMainFrm->StatTotal();
    FMainFrm->statTodayTel();
    QCOMPARE(text("lblTodaySale"), QStringLiteral("今天销售记录（5）"));
    QCOMPARE(text("lblWeekSale"), QStringLiteral("本周销售记录（6）"));
    // The total arrives from the background, so it is waited for, while the counts of the day are
    // there at once.
    QTRY_COMPARE(text("lblTotalSale"), QStringLiteral("销售：6 笔"));
    QTRY_COMPARE(FMainFrm->totalSaleNum(), 6);
    QCOMPARE(text("lblTodayCall"), QStringLiteral("今日去电(1)"));
    // Six this month: a diamond and a coin.
    QVERIFY(label(QStringLiteral("lblGuerdon"))->isVisible());
    // Two sales gave two coins; six give a diamond and a coin, so the diamond takes the place of
    // five coins.
    QVERIFY(showsImage(label(QStringLiteral("Image1")), QStringLiteral("diamond")));
    QVERIFY(showsImage(label(QStringLiteral("Image2")), QStringLiteral("money")));
    QVERIFY(label(QStringLiteral("Image3"))->pixmap().isNull());

    // A new day: the counters follow the clock.
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(8, 0)));
    // On 1 June both the day and the month are new, so the six sales of May drop out and the
    // pictures must be taken away again.
    FMainFrm->statSell();
    QCOMPARE(text("lblTodaySale"), QStringLiteral("今天销售记录（0）"));
    QCOMPARE(text("lblMonthSale"), QStringLiteral("本月销售记录（0）"));
    QVERIFY(!label(QStringLiteral("lblGuerdon"))->isVisible());
    QVERIFY(label(QStringLiteral("Image1"))->pixmap().isNull());
    VERIFY_MESSAGES(none);
}

void MainFrmTest::aFailingCounterKeepsItsLabels()
{
    // One sent message makes the label read 1, so a label kept as it was can be told from one
    // reset to 0.
    exec(QStringLiteral("insert into S_SmsLog (isOk, MobileNo, CurTime) values ('是', '1', '2024-05-15 08:00:00')"));
    openMain();
    // Dropped after the opening has counted, so the failure hits the recount alone.
    exec(QStringLiteral("drop table S_SmsLog"));
    ScriptedMessages messages;
    // The empty prefix accepts whatever text the database gives; the lines below then check that
    // it names the table.
    messages.expectPrefix(MsgIcon::Error, QString());
    FMainFrm->StatAlreadySms();
    VERIFY_MESSAGES(messages);
    QVERIFY(messages.shown().first().text.contains(QStringLiteral("S_SmsLog"), Qt::CaseInsensitive));
    QCOMPARE(messages.shown().first().caption, AppInfo::title());
    // Still the old count: a failed query must not put a zero that looks like a real result.
    QCOMPARE(text("lblTodaySms"), QStringLiteral("今天已发短信（1）"));
}

void MainFrmTest::totalsAreCountedOffTheWindowThread()
{
    // The totals scan whole tables: the window's connection, on the window thread, never runs them.
    ScriptedMessages messages;
    openMain();
    exec(QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate) values ('a', '2024-05-15 09:00:00')"));
    exec(QStringLiteral("insert into S_SmsLog (isOk, MobileNo, CurTime) values ('是', '1', '2024-05-15 08:00:00')"));
    const QVariant handle = DM_ADOConn->ADOConn().driver()->handle();
    // The type name is checked before the cast below, since a handle of another kind would be read
    // as a wild pointer.
    QVERIFY(handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0);
    sqlite3* db = *static_cast<sqlite3* const*>(handle.data());
    QStringList ran;
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            // Takes down each statement without a filter; the comparison with the known totals
            // comes afterwards.
            static_cast<QStringList*>(context)->append(
                QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
            return 0;
        },
        &ran);
    const auto untrace = qScopeGuard([db] { sqlite3_trace_v2(db, 0, nullptr, nullptr); });
    FMainFrm->StatTotal();
    QTRY_COMPARE(text("lblTotalSale"), QStringLiteral("销售：1 笔"));
    // No waiting here: the totals are put on the window together, so once the first has arrived
    // the others are there too.
    QCOMPARE(text("lblTotalSms"), QStringLiteral("发送短信：1 条"));
    QCOMPARE(FMainFrm->totalSaleNum(), 1);
    // Compares whole statements with the list the counter itself uses, so a total added to that
    // list is covered here as well.
    for (const HomeCounters::Statement& total : HomeCounters::totalStatements())
        QVERIFY2(!ran.contains(total.sql), qPrintable(ran.join(QLatin1Char('\n'))));

    // A count that fails says why and leaves the labels as they were.
    exec(QStringLiteral("drop table S_SmsLog"));
    // Expected before the count starts, since the box comes up when the background result arrives.
    messages.expectPrefix(MsgIcon::Error, QString());
    FMainFrm->StatTotal();
    // The failure is reported after the counting, so the box is waited for before the script is
    // checked.
    QTRY_COMPARE(messages.shown().size(), 1);
    VERIFY_MESSAGES(messages);
    QVERIFY(messages.shown().first().text.contains(QStringLiteral("S_SmsLog"), Qt::CaseInsensitive));
    // The sales could still be counted, but one failed statement must hold back the whole set, so
    // this label does not change either.
    QCOMPARE(text("lblTotalSale"), QStringLiteral("销售：1 笔"));
    QCOMPARE(text("lblTotalSms"), QStringLiteral("发送短信：1 条"));
}

void MainFrmTest::captionAndCompanyTitle_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("title");
    QTest::newRow("named") << "好运来百货"
                           << "好运来百货";
    // An empty company name brings the request to fill it in, not an empty title.
    QTest::newRow("not named yet") << ""
                                   << "您的公司名称(请在系统设置里面填写)";
}

void MainFrmTest::captionAndCompanyTitle()
{
    QFETCH(QString, company);
    QFETCH(QString, title);
    // The name goes in as a bound value, so a company name with quotes would need no care here.
    exec(QStringLiteral("update S_CompanyName set CompanyName = ?"), {company});
    // The data module reads the name at start.
    QVERIFY(m_folder->openDataModule());
    // The data module has been opened anew, so the name of the user is set again before the window
    // reads it.
    DM_ADOConn->SetLogUserName(QStringLiteral("管理员"));
    openMain();
    QCOMPARE(text("AALTitle"), title);
    QCOMPARE(FMainFrm->windowTitle(), QStringLiteral("Orvane客户关系管理系统单机版3.5.7"));
    QCOMPARE(text("SB_Main1"), QStringLiteral("登录用户：管理员"));
    // Shown because init has registered all the commands; with none registered the status text is
    // empty, as commandsWithoutWindowsAreShownDisabled checks.
    QCOMPARE(FMainFrm->statusText(), QStringLiteral("正在初始化相关端口......"));
}

void MainFrmTest::sectionFillsTheCentrePanel_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("section");
    QTest::addColumn<QStringList>("captions");
    // The captions stand in the order of their tags: the first belongs to 100 * section + 1, so a
    // new icon has to be added at its place in the list.
    QTest::newRow("customers") << "imgbtncustom" << 1
                               << QStringList {"客户资料维护", "客户资料查询", "交流记录查询", "客户类型统计",
                                      "按企业分类", "来去电查询", "客户分类设置"};
    QTest::newRow("messages") << "imgbtnsms" << 2
                              << QStringList {"单条发送短信", "按组群发短信", "已收短信", "已发短信", "下载短信息",
                                     "短信库", "导入号码群发短信"};
    QTest::newRow("goods") << "imgbtnjxc" << 4
                           << QStringList {"商品信息", "产品入库", "销售登记", "销售管理", "销售统计", "销售明细查询",
                                  "利润分析", "供应商信息"};
    QTest::newRow("expenses") << "imgbtnpayout" << 5
                              << QStringList {
                                     "支出项目维护", "支出管理", "支出项目统计", "月份支出统计", "其它收入管理"};
    QTest::newRow("tools") << "imgbtnother" << 6
                           << QStringList {"网络客服辅助工具", "打印信封", "打印快递单", "打印支票", "电话手机来路查询",
                                  "万年历", "日志记事本"};
}

void MainFrmTest::sectionFillsTheCentrePanel()
{
    QFETCH(QString, button);
    QFETCH(int, section);
    QFETCH(QStringList, captions);
    openMain();
    auto* pcenter = FMainFrm->findChild<QWidget*>(QStringLiteral("pcenter"));
    // Nothing is in the centre until a section is chosen; the count of labels after the click is
    // then the count of the icons' own.
    QVERIFY(pcenter->findChildren<QLabel*>().isEmpty());
    QCOMPARE(FMainFrm->selectedSection(), 0);

    // Twice: the second click builds the icons again, without leftovers.
    for (int round = 0; round < 2; ++round) {
        click(label(button));
        QCOMPARE(FMainFrm->selectedSection(), section);
        // Two labels for each icon, picture and caption. Icons left from the first round would
        // double the count in the second.
        QCOMPARE(pcenter->findChildren<QLabel*>().size(), 2 * captions.size());
        for (int i = 1; i <= captions.size(); ++i) {
            const int tag = 100 * section + i;
            auto* picture = pcenter->findChild<QLabel*>(QStringLiteral("img%1").arg(tag));
            auto* caption = pcenter->findChild<QLabel*>(QStringLiteral("lbl%1").arg(tag));
            QVERIFY(picture && caption);
            QCOMPARE(caption->text(), captions.at(i - 1));
            QCOMPARE(picture->property("tag").toInt(), tag);
            // Four icons in a row, 144 apart, with rows 118 apart. The sixth has column 1 and row
            // 1 and stands at (192, 150).
            QCOMPARE(picture->pos(), QPoint(48 + 144 * ((i - 1) % 4), 32 + 118 * ((i - 1) / 4)));
            QCOMPARE(picture->size(), QSize(64, 64));
            QVERIFY(showsImage(picture, QStringLiteral("a%1").arg(tag)));
            // The picture is 64 high, so the caption starts 6 below it.
            QCOMPARE(caption->y(), picture->y() + 70);
            // The caption is whole and centred under its picture.
            QVERIFY(caption->width() >= caption->sizeHint().width());
            // The caption may be wider than its picture, so it is the centres that are compared
            // and not the left edges.
            QCOMPARE(caption->geometry().center().x(), picture->geometry().center().x());
        }
    }
}

void MainFrmTest::sectionButtonsShowTheirState()
{
    openMain();
    QLabel* custom = label(QStringLiteral("imgbtncustom"));
    QLabel* sms = label(QStringLiteral("imgbtnsms"));
    QVERIFY(showsImage(custom, QStringLiteral("custom")));
    // Hovering changes the picture alone; the button is not selected by it.
    enter(custom);
    QVERIFY(showsImage(custom, QStringLiteral("customover")));
    leave(custom);
    QVERIFY(showsImage(custom, QStringLiteral("custom")));

    click(custom);
    // The tag property holds the state of the button: 2 when selected, 0 when not.
    QCOMPARE(custom->property("tag").toInt(), 2);
    QVERIFY(showsImage(custom, QStringLiteral("customclick")));
    // The selected button keeps its look under the mouse.
    enter(custom);
    leave(custom);
    QVERIFY(showsImage(custom, QStringLiteral("customclick")));

    // Selecting one button must release the other, picture and tag both.
    click(sms);
    QCOMPARE(custom->property("tag").toInt(), 0);
    QVERIFY(showsImage(custom, QStringLiteral("custom")));
    QVERIFY(showsImage(sms, QStringLiteral("smsclick")));
}

void MainFrmTest::picturesDecodedAsideAreTheWindowsOwn()
{
    // Decoded on a worker while the login is up, then taken by the window: the same pictures as it decodes itself,
    // and those it did not take (a pointer over an icon) still come when needed.
    QPixmapCache::clear();
    // Called before the window exists, and after the cache is emptied, so pictures kept from
    // earlier tests cannot stand in for the decoded ones.
    TFMainFrm::decodePicturesAside();
    openMain();
    // Pairs of label and picture: the names differ, as imgWaitEmail shows "tilesale", so neither
    // can be worked out from the other.
    const std::pair<const char*, const char*> shown[] = {{"imgexit", "exit"}, {"imgbtncustom", "custom"},
        {"imgbtnsms", "sms"}, {"imgbtnjxc", "jxc"}, {"imgbtnpayout", "payout"}, {"imgbtnother", "other"},
        {"imgTodayTel", "tilein"}, {"imgTodayCall", "tileout"}, {"imgWaitSms", "tilesms"}, {"imgWaitEmail", "tilesale"},
        {"imgShedule", "tileschedule"}};
    for (const auto& [name, picture] : shown)
        QVERIFY2(showsImage(label(QString::fromLatin1(name)), QString::fromLatin1(picture)), name);
    QLabel* custom = label(QStringLiteral("imgbtncustom"));
    // The hover picture is not among those shown at the opening, so it has to load on demand at
    // this point.
    enter(custom);
    QVERIFY(showsImage(custom, QStringLiteral("customover")));
    leave(custom);
    QVERIFY(showsImage(custom, QStringLiteral("custom")));
}

void MainFrmTest::aMenuLeavesNoButtonLookingHovered()
{
    openMain();
    QLabel* custom = label(QStringLiteral("imgbtncustom"));
    QLabel* sms = label(QStringLiteral("imgbtnsms"));
    enter(custom);
    QVERIFY(showsImage(custom, QStringLiteral("customover")));
    // A menu opened by its key takes the mouse: the button under it gets no leave.
    auto* file = FMainFrm->findChild<QMenu*>(QStringLiteral("N_File"));
    // Opened by code, with no leave event sent to the button, which is the state a menu key leaves
    // behind.
    file->popup(FMainFrm->mapToGlobal(QPoint(20, 20)));
    QTRY_VERIFY(file->isVisible());
    // The look must go when the menu opens, without waiting for a leave event.
    QVERIFY(showsImage(custom, QStringLiteral("custom")));
    file->close();
    // The first button got no leave at all; entering the second must not bring its hover look
    // back.
    enter(sms);
    QVERIFY(showsImage(custom, QStringLiteral("custom")));
    QVERIFY(showsImage(sms, QStringLiteral("smsover")));
    // Entering one button without leaving the other still shows only one.
    enter(custom);
    QVERIFY(showsImage(custom, QStringLiteral("customover")));
    QVERIFY(showsImage(sms, QStringLiteral("sms")));
}

void MainFrmTest::iconsLightUpUnderTheMouse()
{
    openMain();
    click(label(QStringLiteral("imgbtnother")));
    QLabel* picture = label(QStringLiteral("img606"));
    QLabel* caption = label(QStringLiteral("lbl606"));
    // Read before any hover, so it can serve as the look to return to for the caption and for the
    // counter further down.
    const QColor normal = caption->palette().color(QPalette::WindowText);
    // The picture and its caption act as one: entering either lights up both.
    for (QLabel* target : {picture, caption}) {
        enter(target);
        QVERIFY(showsImage(picture, QStringLiteral("a606enter")));
        QCOMPARE(caption->palette().color(QPalette::WindowText), QColor(2, 85, 198));
        leave(target);
        QVERIFY(showsImage(picture, QStringLiteral("a606")));
        QCOMPARE(caption->palette().color(QPalette::WindowText), normal);
    }
    // The counters of the home page use the same hover colour and the same normal colour as the
    // captions.
    QLabel* counter = label(QStringLiteral("lblTodayCustom"));
    enter(counter);
    QCOMPARE(counter->palette().color(QPalette::WindowText), QColor(2, 85, 198));
    leave(counter);
    QCOMPARE(counter->palette().color(QPalette::WindowText), normal);
    QLabel* shutdown = label(QStringLiteral("lblshutdown"));
    // The pointer is over the picture, but it is the text beside it that changes: red while
    // hovered, white afterwards.
    enter(label(QStringLiteral("imgexit")));
    QCOMPARE(shutdown->palette().color(QPalette::WindowText), QColor(Qt::red));
    leave(label(QStringLiteral("imgexit")));
    QCOMPARE(shutdown->palette().color(QPalette::WindowText), QColor(Qt::white));
}

void MainFrmTest::denyFlagsSwitchCommandsOff()
{
    exec(QStringLiteral("update S_User set L5 = 1, L10 = 1, L11 = 1, L12 = 1, L15 = 1 where user_Id = 1"));
    // init has already loaded the rights, so they are read again after the update; otherwise the
    // window would still work with the old ones.
    QVERIFY(DM_ADOConn->setRightByUserID(QStringLiteral("1")));
    openMain();
    QVERIFY(!action("N_backDB")->isVisible());
    QVERIFY(!action("N_restoreDB")->isVisible());
    QVERIFY(!action("N_UserRight")->isVisible());
    // Neighbours of the hidden items stay, so the flags hide single commands and not whole menus.
    QVERIFY(action("N_changePass")->isVisible());
    QVERIFY(action("N_ChangeDB")->isVisible());

    // The sales counters stay on until the goods section is opened.
    QVERIFY(label(QStringLiteral("lblTodaySale"))->isEnabled());
    // L5 switches off all seven icons of this section, but opening it must leave the sales
    // counters alone.
    click(label(QStringLiteral("imgbtnsms")));
    for (int tag = 201; tag <= 207; ++tag)
        QVERIFY(!label(QStringLiteral("img%1").arg(tag))->isEnabled());
    click(label(QStringLiteral("imgbtnjxc")));
    // 404 comes from L15 and 405 to 407 from L10; the other four icons of the section stay on.
    const QList<int> off {404, 405, 406, 407};
    for (int tag = 401; tag <= 408; ++tag) {
        QCOMPARE(label(QStringLiteral("img%1").arg(tag))->isEnabled(), !off.contains(tag));
        QCOMPARE(label(QStringLiteral("lbl%1").arg(tag))->isEnabled(), !off.contains(tag));
    }
    // Now off, since the goods section has been opened; the customer counter beside them is not
    // touched.
    for (const char* name : {"lblTodaySale", "lblWeekSale", "lblMonthSale"})
        QVERIFY(!label(QString::fromLatin1(name))->isEnabled());
    QVERIFY(label(QStringLiteral("lblTodayCustom"))->isEnabled());
    // A denied icon has no hover look.
    enter(label(QStringLiteral("img404")));
    // Still the plain picture after the enter, not the hover one.
    QVERIFY(showsImage(label(QStringLiteral("img404")), QStringLiteral("a404")));
    // L16 is not set, so this section shows that switching off does not spread from one section to
    // the next.
    click(label(QStringLiteral("imgbtnpayout")));
    for (int tag = 501; tag <= 505; ++tag)
        QVERIFY(label(QStringLiteral("img%1").arg(tag))->isEnabled());
}

void MainFrmTest::eachDenyFlagSwitchesOffOnlyItsCommands_data()
{
    QTest::addColumn<QString>("flag");
    // One row for each of the 21 flags, also for those the window does not use: their rows prove
    // that they switch nothing off.
    for (int n = 1; n <= 21; ++n) {
        const QString flag = QStringLiteral("L%1").arg(n);
        QTest::newRow(qPrintable(flag)) << flag;
    }
}

void MainFrmTest::eachDenyFlagSwitchesOffOnlyItsCommands()
{
    QFETCH(QString, flag);
    const FlagEffect effect = effectOf({flag});
    // The flag name comes from the table above, never from a user.
    exec(QStringLiteral("update S_User set %1 = 1 where user_Id = 1").arg(flag));
    QVERIFY(DM_ADOConn->setRightByUserID(QStringLiteral("1")));
    // The chosen flag is set and the other 20 are not, so whatever goes off later is due to this
    // flag.
    for (int n = 1; n <= 21; ++n)
        QCOMPARE(DM_ADOConn->getRightByL(QStringLiteral("L%1").arg(n)), QStringLiteral("L%1").arg(n) == flag);

    // Every command records that it ran instead of opening its window.
    QList<MainCommand> ran;
    QList<MainCommand> allowed;
    for (const SectionIcons& s : sectionIcons()) {
        for (int tag : s.tags) {
            // The command of an icon comes from the window's own table; a tag without one fails
            // here before the optional is used.
            const std::optional<MainCommand> command = TFMainFrm::iconCommand(tag);
            QVERIFY(command);
            TFMainFrm::setCommand(*command, [&ran, command] { ran << *command; });
            // Listed in the order in which the loop further down clicks, because the two lists are
            // compared with their order.
            if (!effect.icons.contains(tag))
                allowed << *command << *command; // the picture and its caption
        }
    }
    // The openers refer to the local list, so they are removed when the test ends, also when a
    // check returns early.
    const auto forget = qScopeGuard([] { TFMainFrm::clearCommands(); });

    openMain();
    for (const char* name : kMenuItems)
        QVERIFY2(action(name)->isVisible() != effect.menuItems.contains(QString::fromLatin1(name)), name);
    // No section is open yet, so the sales counters are on even in the row for L15.
    for (const char* name : kSalesCounters)
        QVERIFY(label(QString::fromLatin1(name))->isEnabled());

    bool goodsOpened = false;
    for (const SectionIcons& s : sectionIcons()) {
        click(label(QString::fromLatin1(s.button)));
        // Once set it stays set: the sales counters remain off in the sections opened after the
        // goods section.
        goodsOpened = goodsOpened || s.section == 4;
        const QString wrong = rightsMismatch({flag}, s.section, goodsOpened);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("section %1: %2").arg(s.section).arg(wrong)));
        for (int tag : s.tags) {
            // Denied icons are clicked as well; they must add nothing to the list.
            click(label(QStringLiteral("img%1").arg(tag)));
            click(label(QStringLiteral("lbl%1").arg(tag)));
        }
    }
    // An extra entry would be a denied command that ran, a missing one an allowed command that did
    // not.
    QCOMPARE(ran, allowed);
    // Changed data would bring the backup question at the exit, so its absence can show the effect
    // of L12.
    FMainFrm->setIsNeedSave(true);
    ScriptedMessages messages;
    messages.expect(MsgIcon::Question, kExitQuestion, mrYes);
    // Of all the flags just L12 drops this question. It is answered with no, so no backup is run.
    if (!effect.exitBackup)
        messages.expect(MsgIcon::Question, kBackupQuestion, mrNo);
    FMainFrm->N_exitClick();
    VERIFY_MESSAGES(messages);
    QTRY_VERIFY(FMainFrm.isNull());
}

void MainFrmTest::anotherLoginBringsItsUsersNameAndRights_data()
{
    QTest::addColumn<QStringList>("adminDenied");
    QTest::addColumn<QStringList>("clerkDenied");
    QTest::addColumn<int>("section");
    QTest::newRow("clerk without messages, users and backups")
        << QStringList {} << QStringList {"L5", "L11", "L12"} << 2;
    // Here something must come back: the counters and icon 404, switched off for the first user,
    // have to be on for the second.
    QTest::newRow("clerk with sales after a user without") << QStringList {"L15"} << QStringList {} << 4;
    QTest::newRow("clerk without sales after a user with") << QStringList {} << QStringList {"L7", "L15"} << 4;
    QTest::newRow("goods rights change hands")
        << QStringList {"L10", "L13", "L11"} << QStringList {"L7", "L15", "L12"} << 4;
    QTest::newRow("expenses and messages change hands") << QStringList {"L16"} << QStringList {"L5"} << 5;
    // With no section open the names, the menu and the sales counters must still follow the login.
    QTest::newRow("no section open") << QStringList {"L15", "L12"} << QStringList {"L11"} << 0;
}

void MainFrmTest::anotherLoginBringsItsUsersNameAndRights()
{
    QFETCH(QStringList, adminDenied);
    QFETCH(QStringList, clerkDenied);
    QFETCH(int, section);
    // Writes all 21 flags, the allowed ones as 0, so a user's rights do not depend on what the row
    // held before.
    const auto flagsSql = [](const QStringList& denied) {
        QStringList set;
        for (int n = 1; n <= 21; ++n)
            set << QStringLiteral("L%1 = %2").arg(n).arg(denied.contains(QStringLiteral("L%1").arg(n)) ? 1 : 0);
        return set.join(QStringLiteral(", "));
    };
    exec(QStringLiteral("update S_User set %1 where user_Id = 1").arg(flagsSql(adminDenied)));
    exec(QStringLiteral("insert into S_User (user_name) values ('店员')"));
    exec(QStringLiteral("update S_User set %1 where user_name = '店员'").arg(flagsSql(clerkDenied)));
    // The database gives the id, so it is looked up by the name just inserted.
    const int clerk
        = Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select user_Id from S_User where user_name = '店员'"))
              .toInt();
    QVERIFY(DM_ADOConn->setRightByUserID(QStringLiteral("1")));
    openMain();
    // Section 0 stands for none, so nothing is opened then.
    if (section > 0)
        FMainFrm->selectSection(section);
    // The goods section counts as opened when it is the one shown, since the test opens no other.
    QString wrong = rightsMismatch(adminDenied, section, section == 4);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    // The unlock of the idle lock logs in the clerk: his name, menus and section rights at once.
    QVERIFY(DM_ADOConn->setLogUser(clerk, QStringLiteral("店员")));
    QCOMPARE(FMainFrm->findChild<QLabel*>(QStringLiteral("SB_Main1"))->text(), QStringLiteral("登录用户：店员"));
    QCOMPARE(FMainFrm->getUserName(), QStringLiteral("店员"));
    // The open section stays open; its icons change their state in place for the new user.
    QCOMPARE(FMainFrm->selectedSection(), section);
    wrong = rightsMismatch(clerkDenied, section, section == 4);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    // Back to the first user with the same window, so rights must be both taken and given back,
    // and not just added up.
    QVERIFY(DM_ADOConn->setLogUser(1, QStringLiteral("管理员")));
    QCOMPARE(FMainFrm->findChild<QLabel*>(QStringLiteral("SB_Main1"))->text(), QStringLiteral("登录用户：管理员"));
    wrong = rightsMismatch(adminDenied, section, section == 4);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void MainFrmTest::helpPaneFollowsTheSectionAndItsSetting()
{
    openMain();
    auto* pane = FMainFrm->findChild<QTextBrowser*>(QStringLiteral("EmbeddedWB1"));
    QAction* toggle = action("N_Helptip");
    QVERIFY(pane->isVisible());
    // The height set for the pane; a change of the layout has to be made here as well.
    QCOMPARE(pane->height(), 97);
    QCOMPARE(toggle->text(), QStringLiteral("隐藏下方小提示"));
    QVERIFY(pane->toPlainText().isEmpty());
    // The item hangs on the centre panel itself, so it can be reached there without the main menu.
    QVERIFY(FMainFrm->findChild<QWidget*>(QStringLiteral("pcenter"))->actions().contains(toggle));

    click(label(QStringLiteral("imgbtnjxc")));
    QCOMPARE(pane->source(), QUrl::fromLocalFile(m_folder->file(QStringLiteral("helpjxc.html"))));
    QVERIFY(pane->toPlainText().contains(QStringLiteral("进销存")));

    // Hiding the pane does three things at once: it empties the page, turns the text of the item
    // round and stores the setting.
    toggle->trigger();
    QVERIFY(!pane->isVisible());
    QCOMPARE(toggle->text(), QStringLiteral("显示下方小提示"));
    // Opened after the click, so it reads what the window has just written.
    const IniFile ini(m_folder->file(QStringLiteral("hidetip.ini")));
    QCOMPARE(ini.readBool(QStringLiteral("tip"), QStringLiteral("hidetip")), true);
    QVERIFY(pane->toPlainText().isEmpty());
    // A section chosen while the pane is hidden loads no page.
    click(label(QStringLiteral("imgbtncustom")));
    QVERIFY(pane->toPlainText().isEmpty());

    toggle->trigger();
    QVERIFY(pane->isVisible());
    QCOMPARE(toggle->text(), QStringLiteral("隐藏下方小提示"));
    // The page of the section chosen in the meantime, not the goods page that was there when the
    // pane was hidden.
    QCOMPARE(pane->source(), QUrl::fromLocalFile(m_folder->file(QStringLiteral("helpcustom.html"))));
    // Asked with true as the default, so the false must come from the file; a missing entry would
    // fail.
    QCOMPARE(IniFile(m_folder->file(QStringLiteral("hidetip.ini")))
                 .readBool(QStringLiteral("tip"), QStringLiteral("hidetip"), true),
        false);

    // A missing page leaves the pane blank.
    QVERIFY(QFile::remove(m_folder->file(QStringLiteral("helpsms.html"))));
    // The section itself still opens; the missing page shows as about:blank and raises no message.
    click(label(QStringLiteral("imgbtnsms")));
    QCOMPARE(pane->source(), QUrl(QStringLiteral("about:blank")));
    QVERIFY(pane->toPlainText().isEmpty());

    // The setting holds for the next start.
    IniFile(m_folder->file(QStringLiteral("hidetip.ini")))
        .writeBool(QStringLiteral("tip"), QStringLiteral("hidetip"), true);
    // The window goes first, so the setting changed in the file has to be read by the new one.
    delete FMainFrm.data();
    openMain();
    // The old pane died with its window, so the pointer is fetched again.
    pane = FMainFrm->findChild<QTextBrowser*>(QStringLiteral("EmbeddedWB1"));
    QVERIFY(!pane->isVisible());
    QCOMPARE(action("N_Helptip")->text(), QStringLiteral("显示下方小提示"));
}

void MainFrmTest::sectionTipsNameOnlyWhatIsThere_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("provided");
    QTest::addColumn<QString>("denied");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    QTest::newRow("customers, no window there")
        << "imgbtncustom" << false << QString() << QStringList {"客户管理小提示", "客户资料按目录分类保存"}
        << QStringList {"F2", "F3", "快速搜索", "交流记录查询", "客户分类设置"};
    // The quick search box is not part of the program yet.
    QTest::newRow("customers, every window there")
        << "imgbtncustom" << true << QString() << QStringList {"F2", "F3", "交流记录查询", "客户分类设置"}
        << QStringList {"快速搜索"};
    QTest::newRow("messages, every window there")
        << "imgbtnsms" << true << QString() << QStringList {"待发短信", "通讯设置", "群发时"} << QStringList {};
    // Tips about the outbox and the device settings stay for a user without this section's icons,
    // since those commands are not covered by L5.
    QTest::newRow("messages, denied") << "imgbtnsms" << true << "L5" << QStringList {"待发短信", "通讯设置"}
                                      << QStringList {"群发时"};
    QTest::newRow("goods, every window there")
        << "imgbtnjxc" << true << QString()
        << QStringList {"商品信息", "产品入库", "销售登记", "Ctrl+F9", "刷会员卡", "奖励"} << QStringList {};
    QTest::newRow("goods, purchases denied")
        << "imgbtnjxc" << true << "L7" << QStringList {"商品信息", "销售登记"} << QStringList {"产品入库"};
    // The reward tip names no window, so it stays when no command is registered at all.
    QTest::newRow("goods, no window there") << "imgbtnjxc" << false << QString() << QStringList {"奖励"}
                                            << QStringList {"商品信息", "产品入库", "Ctrl+F9", "刷会员卡"};
    QTest::newRow("expenses, denied") << "imgbtnpayout" << true << "L16" << QStringList {"收支管理小提示"}
                                      << QStringList {"支出项目维护", "支出项目统计", "其它收入管理"};
    QTest::newRow("tools, every window there")
        << "imgbtnother" << true << QString() << QStringList {"来路查询", "万年历", "网络客服辅助工具", "试打"}
        << QStringList {};
    QTest::newRow("tools, no window there") << "imgbtnother" << false << QString() << QStringList {"辅助工具小提示"}
                                            << QStringList {"来路查询", "万年历", "网络客服辅助工具", "试打"};
}

void MainFrmTest::sectionTipsNameOnlyWhatIsThere()
{
    QFETCH(QString, button);
    QFETCH(bool, provided);
    QFETCH(QString, denied);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    // init has registered all the commands, so the rows without windows take them away again
    // before the window opens.
    if (!provided)
        TFMainFrm::clearCommands();
    if (!denied.isEmpty()) {
        exec(QStringLiteral("update S_User set %1 = 1 where user_Id = 1").arg(denied));
        // The rights are reloaded before the click, because the page is filtered when the section
        // opens.
        QVERIFY(DM_ADOConn->setRightByUserID(QStringLiteral("1")));
    }
    openMain();
    click(label(button));
    // Reads the rendered text, so tips hidden by markup count as absent.
    const QString tips = FMainFrm->findChild<QTextBrowser*>(QStringLiteral("EmbeddedWB1"))->toPlainText();
    for (const QString& text : shown)
        QVERIFY2(tips.contains(text), qPrintable(text + QStringLiteral(" missing from: ") + tips));
    for (const QString& text : hidden)
        QVERIFY2(!tips.contains(text), qPrintable(text + QStringLiteral(" advertised in: ") + tips));
    // No line is left with nothing but its bullet.
    QVERIFY2(!tips.contains(QRegularExpression(QStringLiteral("・\\s*(\\n|$)"))), qPrintable(tips));
}

void MainFrmTest::helpTopicOpensTheShippedHelpPage_data()
{
    QTest::addColumn<QString>("sectionButton");
    QTest::addColumn<QString>("page");
    // Without an open section the help topic falls back on the page of the customers.
    QTest::newRow("no section yet") << QString() << "helpcustom.html";
    QTest::newRow("messages") << "imgbtnsms"
                              << "helpsms.html";
    QTest::newRow("goods") << "imgbtnjxc"
                           << "helpjxc.html";
}

void MainFrmTest::helpTopicOpensTheShippedHelpPage()
{
    QFETCH(QString, sectionButton);
    QFETCH(QString, page);
    // Takes file addresses in place of the desktop, so no browser starts during the test.
    UrlCatcher catcher({QStringLiteral("file")});
    openMain();
    if (!sectionButton.isEmpty())
        click(label(sectionButton));
    action("N_helpTopic")->trigger();
    // The page the build ships in the application folder, opened in the desktop's browser.
    QCOMPARE(catcher.opened, QList<QUrl> {QUrl::fromLocalFile(m_folder->file(page))});
    // value(0) gives an empty address when nothing was caught, so the open below fails cleanly
    // instead of reading past the list.
    QFile opened(catcher.opened.value(0).toLocalFile());
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(opened.readAll()).contains(QStringLiteral("小提示</title>")));
}

void MainFrmTest::linksOpenTheMakersPages()
{
    UrlCatcher catcher({QStringLiteral("http")});
    openMain();
    click(label(QStringLiteral("link704")));
    click(label(QStringLiteral("link705")));
    click(label(QStringLiteral("link706")));
    click(label(QStringLiteral("lblHomePage")));
    QCOMPARE(catcher.opened,
        (QList<QUrl> {QUrl(QStringLiteral("http://www.orvane.cn/help/mobilesetup.html")),
            QUrl(QStringLiteral("http://www.orvane.cn/help/fwtsetup.html")),
            QUrl(QStringLiteral("http://www.orvane.cn/help/importcustom.html")),
            QUrl(QStringLiteral("http://www.orvane.cn/"))}));
    // A wait cursor set while the link opens must be taken off again; one left over would stay for
    // the whole program.
    QVERIFY(!QApplication::overrideCursor());
}

void MainFrmTest::linksSayWhenNothingOpensThem_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("message");
    const QString noBrowser = QStringLiteral("\n请确认电脑上装有网页浏览器，或把网址复制到浏览器中打开。");
    QTest::newRow("手机设置方法") << "link704"
                                  << QStringLiteral("无法打开网址：http://www.orvane.cn/help/mobilesetup.html")
            + noBrowser;
    QTest::newRow("无线座机设置方法") << "link705"
                                      << QStringLiteral("无法打开网址：http://www.orvane.cn/help/fwtsetup.html")
            + noBrowser;
    QTest::newRow("导入客户资料方法") << "link706"
                                      << QStringLiteral("无法打开网址：http://www.orvane.cn/help/importcustom.html")
            + noBrowser;
    QTest::newRow("访问官方网站") << "lblHomePage" << QStringLiteral("无法打开网址：http://www.orvane.cn/") + noBrowser;
    QTest::newRow("在线客服咨询") << "lblOnlineService"
                                  << QStringLiteral("无法打开网址：http://www.orvane.cn/kefu/") + noBrowser;
    // The place of the file is known when the test runs, not here, so %1 keeps it open until then.
    QTest::newRow("帮助主题") << "N_helpTopic"
                              << QStringLiteral("无法打开文件：%1\n请确认电脑上装有能打开这类文件的程序。");
    // The same control as the row above with another cause: the file is gone, so the message
    // speaks of the file and not of a program to open it.
    QTest::newRow("帮助主题 without its page") << "N_helpTopic" << QStringLiteral("找不到文件：%1");
}

void MainFrmTest::linksSayWhenNothingOpensThem()
{
    QFETCH(QString, control);
    QFETCH(QString, message);
    // No browser or viewer takes the address (the test platform opens nothing).
    openMain();
    const QString page = m_folder->file(QStringLiteral("helpcustom.html"));
    // The expected message decides the setup: the row that says the file is not found deletes it
    // first.
    if (message.startsWith(QStringLiteral("找不到")))
        QVERIFY(QFile::remove(page));
    ScriptedMessages messages;
    // The web rows carry no %1, and arg on them would warn, so the path is filled in just where
    // there is a place for it.
    messages.expect(MsgIcon::Warning, message.contains(QStringLiteral("%1")) ? message.arg(page) : message);
    // The name may belong to a menu item or to a label. The action is looked for first, and a null
    // result leads to the click.
    if (QAction* a = action(qPrintable(control)))
        a->trigger();
    else
        click(label(control));
    VERIFY_MESSAGES(messages);
    // The cursor must be put back on the failing path too.
    QVERIFY(!QApplication::overrideCursor());
}

void MainFrmTest::countersRunTheirRegisteredCommands()
{
    openMain();
    static const char* const kCounters[12]
        = {"lblTodayCustom", "lblWeekCustom", "lblMonthCustom", "lblTodayHis", "lblWeekHis", "lblMonthHis",
            "lblTodaySale", "lblWeekSale", "lblMonthSale", "lblTodaySms", "lblWeekSms", "lblMonthSms"};
    // Nothing registered: a click does nothing and says nothing.
    TFMainFrm::clearCommands();
    // The script is empty, so a message box raised by any of the twelve clicks fails the check.
    ScriptedMessages none;
    for (const char* name : kCounters)
        click(FMainFrm->findChild<QLabel*>(QString::fromLatin1(name)));
    VERIFY_MESSAGES(none);

    QList<MainCommand> ran;
    // Registered while the window is open; the next clicks must already use the new openers.
    provideEveryCommand(&ran);
    for (const char* name : kCounters)
        click(FMainFrm->findChild<QLabel*>(QString::fromLatin1(name)));
    // The order of the clicks, so a label wired to its neighbour's command shows up.
    QCOMPARE(ran,
        (QList<MainCommand> {MainCommand::TodayCustomers, MainCommand::WeekCustomers, MainCommand::MonthCustomers,
            MainCommand::TodayContacts, MainCommand::WeekContacts, MainCommand::MonthContacts, MainCommand::TodaySales,
            MainCommand::WeekSales, MainCommand::MonthSales, MainCommand::TodaySms, MainCommand::WeekSms,
            MainCommand::MonthSms}));
}

void MainFrmTest::labelsRunTheirCommands()
{
    QList<MainCommand> ran;
    // Put in place of init's openers, so each click leaves a mark and opens nothing.
    provideEveryCommand(&ran);
    openMain();
    QList<MainCommand> expected;
    for (const auto& [name, command] : commandLabels()) {
        click(label(QString::fromLatin1(name)));
        expected << command;
    }
    for (const auto& [name, command] : commandItems()) {
        // LockNow is a mere recorder here too, so the items after it still work on an unlocked
        // window.
        action(name)->trigger();
        expected << command;
    }
    // A double click on the company title opens the company data.
    QTest::mouseDClick(label(QStringLiteral("AALTitle")), Qt::LeftButton);
    expected << MainCommand::CompanyName;
    QCOMPARE(ran, expected);
    // The window shows the text as given and does no counting of its own for it.
    FMainFrm->setWaitSmsText(QStringLiteral("待发短信(12条)"));
    QCOMPARE(text("lblWaitSms"), QStringLiteral("待发短信(12条)"));
}

void MainFrmTest::tilePicturesOpenTheirWindowsAsTheirTexts()
{
    QList<MainCommand> ran;
    provideEveryCommand(&ran);
    openMain();
    // The picture is looked up by its position, so the layout must be done before.
    QVERIFY(QTest::qWaitForWindowExposed(FMainFrm));
    const std::pair<const char*, MainCommand> tiles[] = {{"lblTodayTel", MainCommand::IncomingCallsToday},
        {"lblTodayCall", MainCommand::OutgoingCallsToday}, {"lblWaitSms", MainCommand::Outbox},
        {"lblWaitEmail", MainCommand::SaleEntry}, {"lblShedule", MainCommand::Calendar}};
    QList<MainCommand> expected;
    for (const auto& [name, command] : tiles) {
        // The picture just left of the tile's text.
        QLabel* text = label(QString::fromLatin1(name));
        QWidget* strip = text->parentWidget();
        // Takes what lies 10 to the left of the text at half its height, so the test fails when
        // the picture is elsewhere, even if it were wired up rightly.
        auto* picture
            = qobject_cast<QLabel*>(strip->childAt(text->geometry().left() - 10, text->geometry().center().y()));
        QVERIFY2(picture && !picture->pixmap().isNull(), name);
        click(picture);
        expected << command;
        // Compared inside the loop, so a failure stops at the tile that caused it.
        QCOMPARE(ran, expected);
        // The pointer over the picture lights the text up as over the text itself.
        const QColor plain = text->palette().color(QPalette::WindowText);
        enter(picture);
        QVERIFY2(text->palette().color(QPalette::WindowText) != plain, name);
        leave(picture);
        // The leave of the picture must restore the text, since the text itself gets no leave
        // event.
        QCOMPARE(text->palette().color(QPalette::WindowText), plain);
    }
}

void MainFrmTest::commandsWithoutWindowsAreShownDisabled()
{
    // Cleared before the window is built, so the disabled look comes from the opening and not from
    // a later change.
    TFMainFrm::clearCommands();
    openMain();
    ScriptedMessages none;
    for (const auto& [name, command] : commandItems()) {
        QVERIFY2(!action(name)->isEnabled(), name);
        // The tip tells the user why the item is grey.
        QCOMPARE(action(name)->toolTip(), kNotProvided);
    }
    for (const auto& [name, command] : commandLabels()) {
        QLabel* l = label(QString::fromLatin1(name));
        QVERIFY2(!l->isEnabled(), name);
        QCOMPARE(l->toolTip(), kNotProvided);
        // The label keeps the greyed look under the mouse.
        enter(l);
        // Compared in the disabled colour group with the window's own, so a hover colour set on
        // the label would show.
        QCOMPARE(l->palette().color(QPalette::Disabled, QPalette::WindowText),
            FMainFrm->palette().color(QPalette::Disabled, QPalette::WindowText));
        leave(l);
    }
    // The commands built into the window itself stay on.
    for (const char* name : {"N_UserRight", "N_changePass", "N_exit", "N_helpTopic", "NTrayopen", "NTrayExit"})
        QVERIFY2(action(name)->isEnabled(), name);
    for (const char* name : {"link704", "link705", "link706", "lblHomePage"})
        QVERIFY2(label(QString::fromLatin1(name))->isEnabled(), name);
    for (const SectionIcons& s : sectionIcons()) {
        click(label(QString::fromLatin1(s.button)));
        for (int tag : s.tags) {
            for (const QString& name : {QStringLiteral("img%1").arg(tag), QStringLiteral("lbl%1").arg(tag)}) {
                QVERIFY2(!label(name)->isEnabled(), qPrintable(name));
                QCOMPARE(label(name)->toolTip(), kNotProvided);
            }
            // A disabled icon keeps its plain picture under the pointer.
            enter(label(QStringLiteral("img%1").arg(tag)));
            QVERIFY(showsImage(label(QStringLiteral("img%1").arg(tag)), QStringLiteral("a%1").arg(tag)));
        }
    }
    // No hot key is taken from other programs for a window that is not there.
    for (int id : {TFMainFrm::HK_F2, TFMainFrm::HK_F3, TFMainFrm::HK_F6, TFMainFrm::HK_CTRLF2, TFMainFrm::HK_CTRLF9})
        QVERIFY(!FMainFrm->isHotKeyRegistered(id));
    // Refused, because the screen dial has no window yet. The wish itself is kept, which the next
    // test relies on.
    QVERIFY(!FMainFrm->RegCTRF1(true));
    QVERIFY(!FMainFrm->isHotKeyRegistered(TFMainFrm::HK_CTRLF1));
    // Without the phone link no port is being set up.
    QCOMPARE(FMainFrm->statusText(), QString());
    // The quick search box waits for its search.
    auto* quickSearch = FMainFrm->findChild<QLineEdit*>(QStringLiteral("edtPY"));
    // The search box is off here for want of its search; it has the same tip as the commands.
    QVERIFY(!quickSearch->isEnabled());
    QCOMPARE(quickSearch->toolTip(), kNotProvided);
    VERIFY_MESSAGES(none);
}

void MainFrmTest::aCommandRegisteredLaterIsEnabledAtOnce()
{
    TFMainFrm::clearCommands();
    openMain();
    click(label(QStringLiteral("imgbtnother")));
    QVERIFY(!label(QStringLiteral("img602"))->isEnabled());
    QVERIFY(!FMainFrm->isHotKeyRegistered(TFMainFrm::HK_F6));
    // Asked in vain on purpose: the key must be taken later without being asked for again.
    QVERIFY(!FMainFrm->RegCTRF1(true));

    // Declared after the window is open; the commands below are registered one at a time while it
    // is on the screen.
    QList<MainCommand> ran;
    for (MainCommand command : {MainCommand::Envelopes, MainCommand::About, MainCommand::CardNumber,
             MainCommand::ScreenDial, MainCommand::TodaySales})
        TFMainFrm::setCommand(command, [&ran, command] { ran << command; });
    // The open window follows the registration at once, for the icons as well as for the counter
    // on the home page.
    for (const char* name : {"img602", "lbl602", "lblTodaySale"}) {
        QVERIFY2(label(QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(label(QString::fromLatin1(name))->toolTip() != kNotProvided);
    }
    for (const char* name : {"N_about", "NTrayAbout", "N_InputCardSN"}) {
        QVERIFY2(action(name)->isEnabled(), name);
        QVERIFY(action(name)->toolTip() != kNotProvided);
    }
    // Its command was not among the five, so it must stay off: registering one command does not
    // enable its neighbours.
    QVERIFY(!label(QStringLiteral("img601"))->isEnabled());
    QVERIFY(FMainFrm->isHotKeyRegistered(TFMainFrm::HK_F6));
    // Ctrl+F1 asked for earlier is taken once the screen dial is there.
    QVERIFY(FMainFrm->isHotKeyRegistered(TFMainFrm::HK_CTRLF1));
    click(label(QStringLiteral("img602")));
    // Runs the same command as the click on the icon, hence two equal entries below.
    FMainFrm->NowPrintCover();
    QCOMPARE(ran, (QList<MainCommand> {MainCommand::Envelopes, MainCommand::Envelopes}));

    // Cleared again, everything goes back off.
    TFMainFrm::clearCommands();
    QVERIFY(!label(QStringLiteral("img602"))->isEnabled());
    QVERIFY(!action("N_about")->isEnabled());
    // The key is given back to other programs when its command goes.
    QVERIFY(!FMainFrm->isHotKeyRegistered(TFMainFrm::HK_F6));
}

void MainFrmTest::hotKeysRunTheirCommands()
{
    QList<MainCommand> ran;
    provideEveryCommand(&ran);
    openMain();
    // Calls the handler directly, so no real key press and no free key on the desktop are needed.
    for (int id : {TFMainFrm::HK_F2, TFMainFrm::HK_F3, TFMainFrm::HK_F6, TFMainFrm::HK_CTRLF1, TFMainFrm::HK_CTRLF2,
             TFMainFrm::HK_CTRLF9})
        FMainFrm->hotKeyPressed(id);
    QCOMPARE(ran,
        (QList<MainCommand> {MainCommand::NewCustomer, MainCommand::CustomerSearch, MainCommand::CardNumber,
            MainCommand::ScreenDial, MainCommand::OrderPage, MainCommand::QuickSale}));
    // Nobody logged in: the keys do nothing.
    ran.clear();
    // An empty user name means that nobody is logged in; the window is built anew so that it
    // starts in this state.
    DM_ADOConn->SetLogUserName(QString());
    delete FMainFrm.data();
    openMain();
    FMainFrm->hotKeyPressed(TFMainFrm::HK_F2);
    // The commands are still registered, so it is the missing login alone that stops the key.
    QVERIFY(ran.isEmpty());
}

void MainFrmTest::closeBoxHidesToTheTray()
{
    openMain(true);
    ScriptedMessages messages;
    // The close is refused, so close returns false even though the window disappears from sight.
    QVERIFY(!FMainFrm->close());
    VERIFY_MESSAGES(messages);
    QVERIFY(!FMainFrm->isVisible());
    // Leaves time for a delayed deletion to happen, so the check after it would notice a window
    // that is going.
    QTest::qWait(20);
    QVERIFY(FMainFrm);
    FMainFrm->ShowMainForm();
    QVERIFY(FMainFrm->isVisible());
    // The tray menu opens it as well.
    FMainFrm->close();
    QVERIFY(!FMainFrm->isVisible());
    // Goes through the tray item, while the first round used the method itself.
    action("NTrayopen")->trigger();
    QVERIFY(FMainFrm->isVisible());
    VERIFY_MESSAGES(messages);
}

void MainFrmTest::closeBoxWithoutATrayMinimises()
{
    openMain();
    ScriptedMessages none;
    // Refused as with a tray, but the window stays reachable as a minimised one, since no tray
    // icon could bring it back.
    QVERIFY(!FMainFrm->close());
    QVERIFY(FMainFrm->isMinimized());
    QTest::qWait(20);
    QVERIFY(FMainFrm);
    FMainFrm->ShowMainForm();
    // Visible alone is not enough: a minimised window counts as visible too.
    QVERIFY(FMainFrm->isVisible() && !FMainFrm->isMinimized());
    VERIFY_MESSAGES(none);
}

void MainFrmTest::exitAsksFirst_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("answer");
    QTest::newRow("menu, no") << "N_exit" << int(mrNo);
    QTest::newRow("menu, yes") << "N_exit" << int(mrYes);
    QTest::newRow("tray, yes") << "NTrayExit" << int(mrYes);
    QTest::newRow("exit image, yes") << "imgexit" << int(mrYes);
    QTest::newRow("exit label, no") << "lblshutdown" << int(mrNo);
}

void MainFrmTest::exitAsksFirst()
{
    QFETCH(QString, from);
    QFETCH(int, answer);
    openMain();
    // Counts the signal for a real end. The spy can still be read after the window is gone.
    QSignalSpy ended(FMainFrm.data(), &TFMainFrm::closedForGood);
    DealingMessages messages;
    messages.expect(MsgIcon::Question, kExitQuestion, answer);
    // The exits are partly menu items and partly labels; a name that is no action is clicked as a
    // label.
    if (QAction* a = FMainFrm->findChild<QAction*>(from))
        a->trigger();
    else
        click(label(from));
    VERIFY_MESSAGES(messages);
    // One box, and the reminders were held while it was open, so no reminder could come up over
    // the question.
    QCOMPARE(messages.dealing, QList<bool> {true});
    // Released after either answer; a hold left on would silence the reminders when the user
    // stays.
    QVERIFY(!FMySch->isDealing());
    QCOMPARE(ended.count(), answer == mrYes ? 1 : 0);
    if (answer == mrYes) {
        QTRY_VERIFY(FMainFrm.isNull());
    } else {
        // After a no the window gets time to vanish wrongly before it is checked.
        QTest::qWait(20);
        QVERIFY(FMainFrm && FMainFrm->isVisible());
    }
}

void MainFrmTest::exitOffersABackupWhenDataChanged_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("backupDenied");
    QTest::addColumn<bool>("backupThere");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::newRow("nothing changed") << false << false << true << int(mrYes) << false;
    QTest::newRow("data changed, no") << true << false << true << int(mrNo) << true;
    QTest::newRow("data changed, yes") << true << false << true << int(mrYes) << true;
    // The user may not make backups, so the question is left out even though data has changed.
    QTest::newRow("data changed, no backups for this user") << true << true << true << int(mrYes) << false;
    // A backup that cannot be made is not offered.
    QTest::newRow("data changed, no backup window") << true << false << false << int(mrYes) << false;
}

void MainFrmTest::exitOffersABackupWhenDataChanged()
{
    QFETCH(bool, changed);
    QFETCH(bool, backupDenied);
    QFETCH(bool, backupThere);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    // Written in both cases, so the row does not depend on the flag's value in the new database.
    exec(QStringLiteral("update S_User set L12 = ? where user_Id = 1"), {backupDenied ? 1 : 0});
    QVERIFY(DM_ADOConn->setRightByUserID(QStringLiteral("1")));
    // Takes away the openers of init; Backup comes back just in the rows that have the window.
    TFMainFrm::clearCommands();
    int backups = 0;
    if (backupThere)
        TFMainFrm::setCommand(MainCommand::Backup, [&backups] { ++backups; });
    openMain();
    FMainFrm->setIsNeedSave(changed);
    DealingMessages messages;
    messages.expect(MsgIcon::Question, kExitQuestion, mrYes);
    if (asked)
        messages.expect(MsgIcon::Question, kBackupQuestion, answer);
    FMainFrm->N_exitClick();
    VERIFY_MESSAGES(messages);
    // Run once, and just when the question was asked and answered with yes.
    QCOMPARE(backups, asked && answer == mrYes ? 1 : 0);
    QVERIFY(!messages.dealing.contains(false));
    // Neither answer to the backup question stops the exit; that has been settled by the first
    // question.
    QTRY_VERIFY(FMainFrm.isNull());
}

void MainFrmTest::closingWhileSending_data()
{
    QTest::addColumn<bool>("exitCommand");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stillSending");
    QTest::addColumn<bool>("ended");
    // The close box does not end the program even when the sending is stopped; that takes the exit
    // command.
    QTest::newRow("close box, yes: stops and stays in the tray") << false << int(mrYes) << false << false;
    QTest::newRow("close box, no: goes on sending") << false << int(mrNo) << true << false;
    QTest::newRow("exit, yes: stops and ends") << true << int(mrYes) << false << true;
    QTest::newRow("exit, no: goes on") << true << int(mrNo) << true << false;
}

void MainFrmTest::closingWhileSending()
{
    QFETCH(bool, exitCommand);
    QFETCH(int, answer);
    QFETCH(bool, stillSending);
    QFETCH(bool, ended);
    openMain();
    QSignalSpy closedForGood(FMainFrm.data(), &TFMainFrm::closedForGood);
    // Sets the signs of a running dispatch without sending anything.
    startSending();
    DealingMessages messages;
    // The exit asks two questions. The first is always answered with yes here, and the answer of
    // the row goes to the second, about the sending.
    if (exitCommand)
        messages.expect(MsgIcon::Question, kExitQuestion, mrYes);
    messages.expect(MsgIcon::Question, kSendingQuestion, answer);
    if (exitCommand)
        FMainFrm->N_exitClick();
    else
        FMainFrm->close();
    VERIFY_MESSAGES(messages);
    QVERIFY(!messages.dealing.contains(false));
    QVERIFY(!FMySch->isDealing());
    QCOMPARE(sending(), stillSending);
    // The stop button must agree with the other one, or the message window would be left half
    // switched.
    QCOMPARE(FSmsState->BB_stop->isEnabled(), stillSending);
    // Tells a hidden or minimised window from one that has really been closed.
    QCOMPARE(closedForGood.count(), ended ? 1 : 0);
    if (ended) {
        QTRY_VERIFY(FMainFrm.isNull());
    } else {
        QTest::qWait(20);
        QVERIFY(FMainFrm);
    }
}

void MainFrmTest::refusedExitLeavesTheCloseBoxHidingAgain()
{
    openMain();
    startSending();
    ScriptedMessages messages;
    // Yes to the exit and no to stopping the sending: the exit is called off at its second
    // question.
    messages.expect(MsgIcon::Question, kExitQuestion, mrYes).expect(MsgIcon::Question, kSendingQuestion, mrNo);
    FMainFrm->N_exitClick();
    QTest::qWait(20);
    QVERIFY(FMainFrm);
    // Later the close box: stopping the sending must not end the program.
    messages.expect(MsgIcon::Question, kSendingQuestion, mrYes);
    // The window is shown before the close box is used, as a user would have it.
    FMainFrm->ShowMainForm();
    FMainFrm->close();
    VERIFY_MESSAGES(messages);
    QVERIFY(!sending());
    QTest::qWait(20);
    QVERIFY(FMainFrm);
    FMainFrm->ShowMainForm();
    // Closed once more with nothing being sent: no question may come, and the program must still
    // go on. An exit wish left over from the first attempt would end it here.
    FMainFrm->close();
    QTest::qWait(20);
    QVERIFY(FMainFrm);
    VERIFY_MESSAGES(messages);
}

void MainFrmTest::sessionEndClosesWithoutAsking()
{
    openMain();
    ScriptedMessages none;
    // Neither the exit nor the backup question may hold up the end of the desktop session.
    FMainFrm->endSession();
    QTRY_VERIFY(FMainFrm.isNull());
    VERIFY_MESSAGES(none);
}

void MainFrmTest::hotKeysRegistered()
{
    openMain();
    for (int id : {TFMainFrm::HK_F2, TFMainFrm::HK_F3, TFMainFrm::HK_F6, TFMainFrm::HK_CTRLF2, TFMainFrm::HK_CTRLF9})
        QVERIFY(FMainFrm->isHotKeyRegistered(id));
    // Ctrl+F1 is not among the keys taken at the opening; it needs its own request.
    QVERIFY(!FMainFrm->isHotKeyRegistered(TFMainFrm::HK_CTRLF1));
    QVERIFY(FMainFrm->RegCTRF1(true));
    QVERIFY(FMainFrm->isHotKeyRegistered(TFMainFrm::HK_CTRLF1));
    QVERIFY(FMainFrm->RegCTRF1(false));
    QVERIFY(!FMainFrm->isHotKeyRegistered(TFMainFrm::HK_CTRLF1));
    // The result tells whether a key was given back, so a second release gives false.
    QVERIFY(!FMainFrm->RegCTRF1(false));
    delete FMainFrm.data();

    // "f3no.txt" leaves F3 to other programs; "gettelsetup.ini" takes Ctrl+F1 at the start.
    QFile(m_folder->file(QStringLiteral("f3no.txt"))).open(QIODevice::WriteOnly);
    // Written before the window opens, because both files are read at its start.
    IniFile(m_folder->file(QStringLiteral("gettelsetup.ini")))
        .writeBool(QStringLiteral("telsec"), QStringLiteral("telid"), true);
    openMain();
    QVERIFY(!FMainFrm->isHotKeyRegistered(TFMainFrm::HK_F3));
    for (int id :
        {TFMainFrm::HK_F2, TFMainFrm::HK_F6, TFMainFrm::HK_CTRLF2, TFMainFrm::HK_CTRLF9, TFMainFrm::HK_CTRLF1})
        QVERIFY(FMainFrm->isHotKeyRegistered(id));
}

void MainFrmTest::servicesForOtherWindows()
{
    openMain();
    QCOMPARE(FMainFrm->getUserName(), QStringLiteral("管理员"));
    QCOMPARE(FMainFrm->getApplicationPath(), m_folder->path());
    FMainFrm->setStatusText(QStringLiteral("短信猫连接正常"));
    // The text goes to the first field of the status bar; the second holds the user's name.
    QCOMPARE(text("SB_Main0"), QStringLiteral("短信猫连接正常"));
    FMainFrm->setcardSN(QStringLiteral("88001234"));
    QCOMPARE(FMainFrm->cardSN(), QStringLiteral("88001234"));
    // A swiped number ends with a blank or a tab: the number is looked up without them.
    FMainFrm->setcardSN(QStringLiteral(" 88001235 \t"));
    QCOMPARE(FMainFrm->cardSN(), QStringLiteral("88001235"));
    QVERIFY(!FMainFrm->isNeedSave());
    // The mark is set by other windows when they change data, and the exit reads it to decide on
    // the backup question.
    FMainFrm->setIsNeedSave(true);
    QVERIFY(FMainFrm->isNeedSave());

    // The area table the program ships.
    for (const char* code : {"010", "021", "0571", "0755"})
        QVERIFY2(FMainFrm->isAreaCode(QString::fromLatin1(code)), code);
    // Codes are matched whole with their leading zero: 0571 is known but 571 is not, and an empty
    // text is no code.
    for (const char* code : {"571", "0000", "", "北京"})
        QVERIFY2(!FMainFrm->isAreaCode(QString::fromUtf8(code)), code);
    // With the table gone the answer is no for each code, without a message.
    QVERIFY(QFile::remove(m_folder->file(QStringLiteral("city.xml"))));
    QVERIFY(!FMainFrm->isAreaCode(QStringLiteral("010")));

    // Values that no class has, to see that a failed call leaves both arguments alone.
    int classId = -5;
    QString nodeName = QStringLiteral("unchanged");
    QVERIFY(!FMainFrm->getDefaultClass(classId, nodeName));
    QCOMPARE(classId, -5);
    exec(QStringLiteral("insert into S_ClassType (ClassId, NodeName, prentId) values (3, '会员', 0)"));
    QFile nodeId(m_folder->file(QStringLiteral("nodeid.ini")));
    QVERIFY(nodeId.open(QIODevice::WriteOnly));
    // The line end must be cut off before the number is read, as an editor would leave one.
    nodeId.write("3\r\n");
    // Closed before the call, so the text is on the disk when the window reads it.
    nodeId.close();
    QVERIFY(FMainFrm->getDefaultClass(classId, nodeName));
    QCOMPARE(classId, 3);
    QCOMPARE(nodeName, QStringLiteral("会员"));
    QVERIFY(QFile::remove(m_folder->file(QStringLiteral("nodeid.ini"))));
    // A folder under the name of the file: something is there but cannot be read as a file, which
    // is the way to the error message.
    QVERIFY(QDir().mkpath(m_folder->file(QStringLiteral("nodeid.ini"))));
    ScriptedMessages messages;
    // Different from the missing file further up, which gives false without a word.
    messages.expect(MsgIcon::None, QStringLiteral("error code:006"));
    QVERIFY(!FMainFrm->getDefaultClass(classId, nodeName));
    VERIFY_MESSAGES(messages);
}

void MainFrmTest::menuOpensTheUserWindows_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("windowClass");
    QTest::addColumn<QString>("caption");
    QTest::newRow("user rights") << "N_UserRight"
                                 << "TFManUserRight"
                                 << "用户权限设置";
    QTest::newRow("password") << "N_changePass"
                              << "TFChangePass"
                              << "修改密码";
}

void MainFrmTest::menuOpensTheUserWindows()
{
    QFETCH(QString, item);
    QFETCH(QString, windowClass);
    QFETCH(QString, caption);
    openMain();
    QString shown;
    QWidget* owner = nullptr;
    // The window is found by the name of its class and taken as a plain widget, so one handler
    // serves both rows.
    ModalDriver::whenModal(windowClass.toLatin1().constData(), [&](QWidget* w) {
        shown = w->windowTitle();
        // Noted while the window is open, since it is deleted after the close.
        owner = w->parentWidget();
        w->close();
    });
    action(item.toLatin1().constData())->trigger();
    // Tells a window that did not open from one with a wrong caption.
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(shown, caption);
    QCOMPARE(owner, FMainFrm.data());
    // The window frees itself once closed.
    QTRY_VERIFY(FMainFrm->findChildren<FormBase*>().isEmpty());
}

ORVANE_TEST_CLASS(MainFrmTest)

#include "tst_mainfrm.moc"
