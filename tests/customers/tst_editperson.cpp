/*
 * Drives the customer card as a user would, with key presses, clicks and Alt shortcuts, and checks
 * three things after each step: what the card shows, which messages came up, and what the tables
 * hold. init() gives each run a fresh data folder, a logged-in user and a clock fixed at 2024-6-15
 * 10:00, and cleanup() takes them down again. An expected message has to be queued in m_messages
 * before the action that raises it. A handler for a modal window has to be given to ModalDriver
 * before the click that opens the window, because that click returns after the window has closed.
 * Most tests write their own customers with addCustomer(), open a card with addCard() or
 * editCard(), and read the result back with column() or cell().
 */
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/DefaultArea.h"
#include "customers/EditPerson.h"
#include "customers/ManType.h"
#include "customers/RepeatList.h"
#include "customers/SearchCompany.h"
#include "customers/SearchPerson.h"
#include "customers/logic/AreaAids.h"
#include "followup/EditHis.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/PickList.h"
#include "tests/customers/CardRooms.h"
#include "tests/support/AppFolder.h"
#include "tests/support/GridText.h"
#include "tests/support/ListPicking.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestZone.h"
#include "tests/support/Typing.h"
#include "tests/support/UrlCatcher.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
// The connection is asked for at each call and not kept, because init() opens the data module
// afresh for each run. A handle stored in a static would outlive the data folder it belongs to.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Runs a query for one value, with the placeholders filled from values in order. The result stays
// a QVariant so that a caller can tell null from an empty text, as serviceEndLineAndReminder()
// does for a cleared date.
QVariant cell(const QString& sql, const QVariantList& values = {})
{
    return Db::scalar(db(), sql, values);
}

// The column name goes into the SQL text through arg(), since a placeholder can stand for a value
// but not for a column; the id is bound. toString() makes null and an empty text look alike here,
// so a test that must tell them apart has to use cell(). Dates come back as the table holds them,
// such as 2024-06-15 00:00:00.
QString column(int customId, const QString& name)
{
    return cell(QStringLiteral("select %1 from S_CustomInfo where CustomId = ?").arg(name), {customId}).toString();
}

// Writes a customer straight into the table, past the card and its checks, and returns the new id,
// or -1 when the insert fails. For the keys CustomName and nodeId the statement becomes "insert
// into S_CustomInfo (CustomName,nodeId) values (?,?)". Columns that are not given keep the table's
// defaults.
int addCustomer(const QVariantMap& values)
{
    QStringList columns;
    QStringList marks;
    QVariantList bound;
    // Column names, marks and values are appended in the same pass, so the third question mark
    // belongs to the third column and the third value.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
        bound << it.value();
    }
    if (!Db::exec(db(),
            QStringLiteral("insert into S_CustomInfo (%1) values (%2)").arg(columns.join(','), marks.join(',')), bound))
        return -1;
    // The highest id is taken as that of the row just written, which holds as long as new rows get
    // growing ids. Tests that insert several customers rely on the order too: duplicateWarnings()
    // opens the first one as customer 1.
    return cell(QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt();
}

// Finds a text field by its object name. For a field that shows a table column the name is DB_ and
// the column, as in DB_mobileNo for mobileNo; several tests get the column back with mid(3).
QLineEdit* edit(QWidget* card, const char* name)
{
    return child<QLineEdit>(card, name);
}

/// Replaces the text of a field as typed, without leaving it.
void typeInto(QWidget* card, const char* name, const QString& text)
{
    // The old text goes by selecting it all and pressing Backspace, not by setText(), so the card
    // sees the same key events and edit signals as from a user. With an empty text the Backspace
    // alone is left, which is how the rows for a cleared identity number empty the field.
    QLineEdit* line = edit(card, name);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    typeText(line, text);
}

/// Types into a field and presses Enter, which ends the field.
void enterInto(QWidget* card, const char* name, const QString& text)
{
    typeInto(card, name, text);
    // Return is the moment the card checks the value and may ask about it, so questions and
    // warnings have to be queued before this call. A test that wants the field still unfinished
    // uses typeInto() instead.
    QTest::keyClick(edit(card, name), Qt::Key_Return);
}

// The button's handler runs inside this call, together with the modal windows and messages it
// opens. The call therefore returns after they have ended, and a test can check the outcome on its
// next line.
void click(QWidget* window, const char* button)
{
    QTest::mouseClick(child<QPushButton>(window, button), Qt::LeftButton);
}

/// Chooses an item of a list box with the arrow keys, as a user does without opening it.
void choose(QWidget* card, const char* combo, const QString& text)
{
    // Home goes to the first item and Down then steps until the text matches, so the third item
    // takes two steps. The count limits the loop: a text that is not in the list ends at the last
    // item and fails the comparison instead of looping on.
    auto* box = child<QComboBox>(card, combo);
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < box->count() && box->currentText() != text; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    // A failed QCOMPARE returns from this helper and not from the test that called it. The failure
    // is recorded, and the calling test goes on with the wrong item chosen.
    QCOMPARE(box->currentText(), text);
}

/// Chooses an item of a lunar list and closes the list.
void chooseLunar(QWidget* card, const char* combo, const QString& text)
{
    choose(card, combo, text);
    auto* box = child<QComboBox>(card, combo);
    // The arrow keys change what the list shows, but the card works out the birthday when the list
    // is closed. Opening and closing the popup gives it that signal; without it the birthday field
    // would stay as it was until a save.
    box->showPopup();
    box->hidePopup();
    // Lets events that the closing popup has posted run before the caller looks at the birthday.
    QCoreApplication::processEvents();
}

/// Shows the page of the upper page control that holds a field.
void showPageOf(QWidget* card, QWidget* field)
{
    auto* pages = child<QTabWidget>(card, "PC_editPerson");
    // A page counts as the field's page when it is an ancestor at any depth, so fields inside
    // group boxes are found too. A widget outside this page control matches no page and leaves the
    // current one as it is.
    for (int i = 0; i < pages->count(); ++i) {
        if (pages->widget(i)->isAncestorOf(field))
            pages->setCurrentIndex(i);
    }
}

/// Shows the field's page and puts the cursor into it, as a user clicks into it.
void focusOn(QWidget* card, QWidget* field)
{
    // The page has to be shown first. Qt does not give the focus to a widget on a hidden page at
    // once, so a check with hasFocus() right after setFocus() would fail.
    showPageOf(card, field);
    field->setFocus();
}

/// Presses a button through its Alt shortcut, which leaves the focus where it is.
void pressShortcut(QWidget* window, const char* button, Qt::Key key)
{
    // The spy is connected before the key goes out, or the click could pass unseen. The key is
    // sent to the widget with the focus, as the window system would do, and to the window itself
    // when nothing has it.
    auto* b = child<QPushButton>(window, button);
    QSignalSpy clicked(b, &QPushButton::clicked);
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : window, key, Qt::AltModifier);
    // A button pressed through its shortcut is drawn as pressed first and emits clicked() a moment
    // later, so the signal has to be waited for. The messages that belong to the click have to be
    // queued before this function is called.
    QTRY_COMPARE(clicked.size(), 1);
}

/// Ends a window left open by a failed check, so that the test fails instead of hanging.
auto closeAtEnd(QWidget* window)
{
    // A failed check leaves the test early, and the guard then hides the window. hide() sends no
    // close event, unlike close(). The QPointer covers a window that has been deleted by then. The
    // result has to be kept in a named variable; as an unnamed temporary it would hide the window
    // at once.
    return qScopeGuard([w = QPointer<QWidget>(window)] {
        if (w && w->isVisible())
            w->hide();
    });
}

// The texts shown after a save, after the first save of a new customer, and on closing with
// unsaved changes. BB_Save on an adding card shows kSaved and then kAnother. BB_SaveClose, and
// BB_Save on an editing card, show kSaved alone, so tests queue them accordingly.
const QString kSaved = QStringLiteral("保存完成！");
const QString kAnother = QStringLiteral("继续录入新记录吗？");
const QString kUnsaved = QStringLiteral("客户资料已经被修改，是否保存？");
} // namespace

// QtTest calls each private slot as a test of its own. A slot whose name ends in _data fills a
// table, and the slot of the same name without the ending then runs once for each row. init() and
// cleanup() surround each of these runs, so rows do not see each other's customers, cards or
// messages.
class EditPersonTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addSaveAndReopen();
    void editedCustomerIsSavedOnce();
    void saveWithoutChangesWritesNothing();
    void newCustomerNeedsADirectory();
    void duplicateWarnings_data();
    void duplicateWarnings();
    void savingFromTheDuplicateListMakesTheCardReturnOk();
    void mobileNumberAids_data();
    void mobileNumberAids();
    void numberOriginOfACardNotYetShown();
    void sameCarrierAsksNothing();
    void newNumberOfTheSameCarrierSeeksNoDuplicates_data();
    void newNumberOfTheSameCarrierSeeksNoDuplicates();
    void numberToCheckAgainIsNotSaved_data();
    void numberToCheckAgainIsNotSaved();
    void cityFillsTheAreaFields();
    void areaCodeAsksBeforeReplacing();
    void defaultAreaFillsTheCard();
    void identityCardNumber_data();
    void identityCardNumber();
    void lunarListsFollowTheBirthday_data();
    void lunarListsFollowTheBirthday();
    void lunarChoiceSetsTheBirthday();
    void lunarChoiceInALeapYear_data();
    void lunarChoiceInALeapYear();
    void lunarPickIsTheBirthdaySaved_data();
    void lunarPickIsTheBirthdaySaved();
    void birthdayReminderFollowsTheCard();
    void olderBirthdaySwitchIsSavedAsSolarReminder();
    void birthdayOnADayTheClocksSkippedIsKept_data();
    void birthdayOnADayTheClocksSkippedIsKept();
    void serviceEndLineAndReminder();
    void typedValueThatIsNoneIsRefused_data();
    void typedValueThatIsNoneIsRefused();
    void failedSaveLeavesTheRecordAsItWas_data();
    void failedSaveLeavesTheRecordAsItWas();
    void failedSaveLeavesTheCalendarAsItWas();
    void callRecordsOfANewCustomer();
    void quotesAndPercentInEveryTextBox();
    void tooLongNameIsRefused();
    void enterInTheMemoIsALineBreak();
    void closingAsksAboutUnsavedChanges_data();
    void closingAsksAboutUnsavedChanges();
    void denyFlags();
    void lowerTabIsKept();
    void sameCompanyCardKeepsItsOwnState();
    void colleaguesAddedOneAfterAnotherKeepTheCompany();
    void untouchedColleagueCardClosesWithoutAsking();
    void salesTabSearchesTheCustomersLines();
    void enterInTheSalesSearchFinds_data();
    void enterInTheSalesSearchFinds();
    void salesTabShowsUnpaidLinesRedAndMoneyWithDecimals();
    void companyChosenFromTheListReloadsTheSameCompanyTab();
    void companySearchTakesEnterAfterAQuery();
    void companySearchTypingReplacesTheCompanyItOpensWith();
    void salesTabCountsAndSumsInOneStatementAQuery();
    void cardOpensThroughIndexes_data();
    void cardOpensThroughIndexes();
    void sameCompanyListsAColleagueOfTheSameName();
    void photoFilterOffersPng();
    void companyListPicksANameOnFile();
    void customerTypesAreKeptFromTheCard();
    void customerTypeWriteFailuresKeepTheTypes();
    void defaultAreaIsSetFromTheCityMenu();
    void sameCompanyContactWithSalesIsKept();
    void sameCompanyDeleteTakesTheColleaguesRecordsAlong();
    void registrationEndsWithTheCard();
    void mainWindowCountsTheNewCustomer();
    void userNamedFieldCaptions();
    void commandsWithoutWindowsSayNotProvided();
    void linksOpenTheirAddresses_data();
    void linksOpenTheirAddresses();
    void linksNothingTakesAreNamed_data();
    void linksNothingTakesAreNamed();
    void webFieldOpensOnlyWebPages_data();
    void webFieldOpensOnlyWebPages();
    void untouchedNewCardClosesWithoutAsking();
    void typingRightAfterOpeningGoesIntoTheName();
    void changesSurviveTheCardBeingShownAgain();
    void enterAndYesKeepTheCursorInTheField_data();
    void enterAndYesKeepTheCursorInTheField();
    void enterInTheAdvanceDaysMovesOn();
    void cityLabelDoubleClickFillsWithoutTheMenu();
    void ctrlDoubleClickOpensTheCustomerList();
    void serviceFeeShowsThousands();
    void lunarReminderOutsideTheTableIsReported();
    void lengthCountsAnEmojiAsOneCharacter();
    void pastedControlCharactersAreDropped();
    void newCardListsShowTheirColumnsAndNoRows();
    void contactTimesShowWhole_data();
    void contactTimesShowWhole();
    void firstSaveMakesItTheCardOfASavedCustomer_data();
    void firstSaveMakesItTheCardOfASavedCustomer();
    void nextContactTimeShowsWhole();

private:
    /// A card shown as the user sees it; freed at the end of the test.
    TFEditPerson* openCard(QWidget* owner = nullptr);
    // Opens a card that is adding a customer. A classId of 0 leaves the directory unset, which
    // newCustomerNeedsADirectory() needs; the default is the first directory that init() creates.
    TFEditPerson* addCard(int classId = 1, const QString& name = QStringLiteral("北京客户"));
    // Opens a card with a customer loaded from the table, so the row has to be written before the
    // call.
    TFEditPerson* editCard(int customId);

    // Holds the data folder and through it the open database. It is made first and given up last,
    // as the cards and the messages work on top of it.
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    // The cards opened in this run, kept so that cleanup() can delete them even when a check has
    // ended the test early. A card that has gone before then reads as null here, and deleting null
    // does nothing.
    QList<QPointer<TFEditPerson>> m_cards;
};

// Builds the same small book for each run. The order matters: the folder comes before the data
// module that opens in it, and the tables are filled after that.
void EditPersonTest::init()
{
    m_folder = std::make_unique<AppFolder>();
    m_messages = std::make_unique<ScriptedMessages>();
    QVERIFY(m_folder->openDataModule());
    // The logged-in user becomes the salesperson of new customers, so addSaveAndReopen() expects
    // this name in CustomWork. denyFlags() replaces the user with one who has fewer rights.
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    // Many expected values are reckoned from this moment: the registration date 2024-6-15, the
    // next birthday for a reminder, and the contact time a week ahead, 2024-6-22. Changing the
    // date means working those values out again.
    Clock::setFixed(QDateTime(QDate(2024, 6, 15), QTime(10, 0)));
    // The card's own tree in place of the directory a new book starts with.
    QVERIFY(Db::exec(db(), QStringLiteral("delete from S_ClassType")));
    // A directory whose prentId is its own id stands at the top of the tree. Directories 1 and 2
    // do, while 3 names 1 as its parent, so the tree has two top items and the first has one
    // child.
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_ClassType (ClassId, NodeName, prentId) values (1, '北京客户', 1), "
                       "(2, '上海客户', 2), (3, '朝阳', 1)")));
    // The first type is the one a new card starts with, and the order of the two is what the type
    // window lists. The tests of that window compare against exactly these two rows.
    QVERIFY(Db::exec(db(), QStringLiteral("insert into S_CustomType (CustomType) values ('普通客户'), ('VIP')")));
}

// Takes down what init() and the test built, also after a failed check. The cards go first, while
// the database they read is still there, and the data folder goes last.
void EditPersonTest::cleanup()
{
    for (const QPointer<TFEditPerson>& card : m_cards)
        delete card.data();
    m_cards.clear();
    // Some tests create the calendar window themselves and leave its deletion to this line. For
    // the others the pointer is null and nothing happens.
    delete FMySch.data();
    m_messages.reset();
    Clock::reset();
    m_folder.reset();
    // A modal window that no handler ended in time is reported here, so a run can fail in
    // cleanup() although each of its own checks passed.
    QVERIFY(!ModalDriver::timedOut());
}

// Makes a card without loading or showing anything, for tests that have to set a title or field
// values first. addCard() and editCard() build on it.
TFEditPerson* EditPersonTest::openCard(QWidget* owner)
{
    auto* card = new TFEditPerson(owner);
    // A card that freed itself on closing would be gone when a test reads modalResult() or a field
    // after the close. Kept alive, it is deleted by cleanup() through m_cards.
    card->setFreeOnClose(false);
    m_cards << card;
    // Registers the card as the current one, as the program's own callers do. With two cards open
    // the later one is registered, which registrationEndsWithTheCard() builds on.
    FEditPerson = card;
    return card;
}

// The directory is set before BB_appendClick(), because that command starts the new record and
// puts the directory into it. The card is shown last, so its starting values do not count as
// changes of the user's.
TFEditPerson* EditPersonTest::addCard(int classId, const QString& name)
{
    TFEditPerson* card = openCard();
    if (classId > 0)
        card->setNewCustomerDirectory(classId, name);
    card->BB_appendClick();
    card->show();
    // The card has to be the active window, or keys, shortcuts and focus checks would not reach
    // it. A QVERIFY cannot stand here: on failure it returns without a value, and this function
    // has to return a card. So a warning is logged and the test goes on.
    if (!QTest::qWaitForWindowActive(card))
        qWarning("card not shown");
    return card;
}

// Loads the customer before the card is shown, so nothing that happens while loading counts as
// typed by the user.
TFEditPerson* EditPersonTest::editCard(int customId)
{
    TFEditPerson* card = openCard();
    // The id is passed as text. When no such customer can be loaded, a warning names the id and
    // the card is still returned, so the test fails at its first check of a field.
    if (!card->EditState(QString::number(customId)))
        qWarning("customer %d not loaded", customId);
    card->show();
    if (!QTest::qWaitForWindowActive(card))
        qWarning("card not shown");
    return card;
}

// Follows a customer from an empty card through the first save to a second card that reads the row
// back. Between them these steps touch the starting values, the help with the mobile number, the
// derived columns, the pick list and the result the card closes with.
void EditPersonTest::addSaveAndReopen()
{
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    // While adding there is no row yet, so the id is -1. The type is the first of the list, the
    // salesperson the logged-in user and the date the fixed clock's.
    QCOMPARE(card->mode(), QStringLiteral("ADD"));
    QCOMPARE(card->currentCustomId(), -1);
    QCOMPARE(edit(card, "E_className")->text(), QStringLiteral("北京客户"));
    QCOMPARE(child<QComboBox>(card, "DB_customType")->currentText(), QStringLiteral("普通客户"));
    QCOMPARE(child<QComboBox>(card, "DB_CustomWork")->currentText(), QStringLiteral("管理员"));
    QCOMPARE(edit(card, "DB_curDate")->text(), QStringLiteral("2024-6-15"));
    QVERIFY(!child<QPushButton>(card, "BB_append")->isHidden());
    // These commands need a stored customer to work on, so they stay off until the first save.
    for (const char* later : {"btnSentSms", "btnRecvSms", "BB_SaleAppend", "btnSaleList", "btnTelCount", "btnDial"})
        QVERIFY2(!child<QPushButton>(card, later)->isEnabled(), later);

    // Nobody in the book has this name, so no duplicate warning has to be queued.
    enterInto(card, "DB_CustomName", QStringLiteral("李四"));
    choose(card, "DB_CustomSex", QStringLiteral("男"));
    m_messages->expect(MsgIcon::Question,
        QStringLiteral("手机号码归属地：\r\n\r\n区号：010\r\n城市：北京\r\n省份：北京\r\n邮编：100000\r\n\r\n"
                       "现在填充该客户的以上四项信息吗？"),
        mrYes);
    enterInto(card, "DB_mobileNo", QStringLiteral("13800138000"));
    // The carrier comes from the first digits of the number. Answering Yes also fills the area
    // code and the city here, and the province and the post code, which are checked in the table
    // after the save.
    QCOMPARE(card->record().text(QStringLiteral("MobileType")), QStringLiteral("移动"));
    QCOMPARE(edit(card, "DB_userDefField3")->text(), QStringLiteral("010"));
    QCOMPARE(edit(card, "DB_CustomCity")->text(), QStringLiteral("北京"));
    enterInto(card, "DB_CustomCompany", QStringLiteral("长城公司"));
    typeInto(card, "DB_ContactEmail", QStringLiteral("li.si@example.com"));
    // A new position goes into its pick list with the save.
    typeText(child<QComboBox>(card, "DB_CustomPosition")->lineEdit(), QStringLiteral("店长"));

    // The position and the e-mail were typed without leaving the field, so the save has to take
    // over the text as it stands. The two messages are expected in this order; No to the second
    // keeps the card on the customer just saved.
    m_messages->expect(MsgIcon::Information, kSaved).expect(MsgIcon::Question, kAnother, mrNo);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    const int id = card->currentCustomId();
    QVERIFY(id > 0);
    QCOMPARE(card->mode(), QStringLiteral("EDIT"));
    QCOMPARE(card->currentCustomName(), QStringLiteral("李四"));
    QCOMPARE(column(id, QStringLiteral("CustomName")), QStringLiteral("李四"));
    QCOMPARE(column(id, QStringLiteral("CustomSex")), QStringLiteral("男"));
    QCOMPARE(column(id, QStringLiteral("nodeId")), QStringLiteral("1"));
    QCOMPARE(column(id, QStringLiteral("MobileType")), QStringLiteral("移动"));
    QCOMPARE(column(id, QStringLiteral("CustomProvince")), QStringLiteral("北京"));
    QCOMPARE(column(id, QStringLiteral("postCode")), QStringLiteral("100000"));
    QCOMPARE(column(id, QStringLiteral("ContactEmail")), QStringLiteral("li.si@example.com"));
    QCOMPARE(column(id, QStringLiteral("CustomWork")), QStringLiteral("管理员"));
    // Dates are stored with midnight as the time, while the card shows them without leading zeros,
    // as 2024-6-15.
    QCOMPARE(column(id, QStringLiteral("curDate")), QStringLiteral("2024-06-15 00:00:00"));
    QCOMPARE(column(id, QStringLiteral("AlarmDate")), QStringLiteral("2024-06-15 00:00:00"));
    // These columns hold the first letter of each character's pinyin: the two-character name gives
    // LS and the four-character company CCGS. They follow the name and the company at the save.
    QCOMPARE(column(id, QStringLiteral("NAMEPY")), QStringLiteral("LS"));
    QCOMPARE(column(id, QStringLiteral("COMPANYPY")), QStringLiteral("CCGS"));
    QCOMPARE(column(id, QStringLiteral("CustomPosition")), QStringLiteral("店长"));
    QCOMPARE(
        PickList::read(m_folder->file(QStringLiteral("CustomPosition.ini"))), QStringList {QStringLiteral("店长")});
    // The save also leaves a mark in the data module that the customers have changed.
    QVERIFY(DM_ADOConn->GetCustomChange());

    // Nothing changed since: closing asks nothing and answers OK.
    click(card, "BB_Close");
    QVERIFY(card->isHidden());
    // The result tells the opener whether anything was saved while the card was open. Here it was,
    // so closing gives mrOk; the second card below saves nothing and gives mrCancel.
    QCOMPARE(card->modalResult(), int(mrOk));

    TFEditPerson* again = editCard(id);
    const auto endAgain = closeAtEnd(again);
    QCOMPARE(again->mode(), QStringLiteral("EDIT"));
    // The command for another new customer belongs to adding cards. A card opened on a stored
    // customer hides it.
    QVERIFY(child<QPushButton>(again, "BB_append")->isHidden());
    QCOMPARE(edit(again, "DB_CustomName")->text(), QStringLiteral("李四"));
    QCOMPARE(edit(again, "DB_mobileNo")->text(), QStringLiteral("13800138000"));
    QCOMPARE(child<QComboBox>(again, "DB_CustomSex")->currentText(), QStringLiteral("男"));
    QCOMPARE(edit(again, "E_className")->text(), QStringLiteral("北京客户"));
    QVERIFY(!again->hasUnsavedChanges());
    click(again, "BB_Close");
    QCOMPARE(again->modalResult(), int(mrCancel));
    VERIFY_MESSAGES(*m_messages);
}

// Saves the same customer twice and checks that his row is changed in place: the count stays 1.
// The second save has nothing new to write, but the card still returns mrOk because of the first
// one.
void EditPersonTest::editedCustomerIsSavedOnce()
{
    // The number, the carrier and the area code agree with each other, so opening the card and
    // saving it raise no question.
    const int id = addCustomer({{"CustomName", "王五"}, {"nodeId", 2}, {"mobileNo", "13900000000"},
        {"MobileType", "移动"}, {"userDefField3", "021"}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    QCOMPARE(edit(card, "E_className")->text(), QStringLiteral("上海客户"));
    enterInto(card, "DB_CustomName", QStringLiteral("王小五"));
    // An edit card offers no further customer after saving.
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(column(id, QStringLiteral("CustomName")), QStringLiteral("王小五"));
    // The pinyin letters are worked out again from the new name. Without that the column would
    // still hold the letters of the old one.
    QCOMPARE(column(id, QStringLiteral("NAMEPY")), QStringLiteral("WXW"));
    QCOMPARE(card->currentCustomName(), QStringLiteral("王小五"));
    // closeModalResult() is what the card would return if it were closed now. It can be read while
    // the card is open, before closing sets modalResult().
    QCOMPARE(card->closeModalResult(), int(mrOk));
    QCOMPARE(cell(QStringLiteral("select count(*) from S_CustomInfo")).toInt(), 1);
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_SaveClose");
    QVERIFY(card->isHidden());
    QCOMPARE(card->modalResult(), int(mrOk));
    VERIFY_MESSAGES(*m_messages);
}

// The trigger makes an update of the customer's row fail, and a failed write would show an error
// instead of the queued notice. The plain success message therefore proves that no update was
// sent. The result stays mrCancel, so the opener has nothing to reload.
void EditPersonTest::saveWithoutChangesWritesNothing()
{
    const int id = addCustomer({{"CustomName", "赵六"}, {"nodeId", 1}});
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger refuse before update on S_CustomInfo begin select raise(abort, 'no'); end")));
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(card->closeModalResult(), int(mrCancel));
    QCOMPARE(column(id, QStringLiteral("userDefField3")), QString());
}

// Tries to save a new customer without a directory, then picks one in the tree and saves again.
// The first attempt must leave the table empty and the card open.
void EditPersonTest::newCustomerNeedsADirectory()
{
    TFEditPerson* card = addCard(0);
    const auto end = closeAtEnd(card);
    QCOMPARE(edit(card, "E_className")->text(), TFEditPerson::kNoDirectory);
    enterInto(card, "DB_CustomName", QStringLiteral("钱七"));
    // Moves to another page first, so the card's return to page 0 after the warning can be seen.
    // Started on page 0, the check would pass without any jump.
    child<QTabWidget>(card, "PC_editPerson")->setCurrentIndex(2);
    m_messages->expect(MsgIcon::Warning, QStringLiteral("请选择目录！"));
    click(card, "BB_SaveClose");
    VERIFY_MESSAGES(*m_messages);
    QVERIFY(card->isVisible());
    QCOMPARE(child<QTabWidget>(card, "PC_editPerson")->currentIndex(), 0);
    QCOMPARE(cell(QStringLiteral("select count(*) from S_CustomInfo")).toInt(), 0);

    // The directory box offers the tree; a click on a directory chooses it.
    QTest::mouseClick(child<QToolButton>(card, "btnClass"), Qt::LeftButton);
    auto* tree = child<QTreeWidget>(card, "treeClass");
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 2);
    // The tree shows top directories in order, so the child of the first one is directory 3. That
    // id is expected in nodeId after the save.
    QTreeWidgetItem* chaoyang = tree->topLevelItem(0)->child(0);
    QCOMPARE(chaoyang->text(0), QStringLiteral("朝阳"));
    // visualItemRect() gives a place in the coordinates of the tree's viewport, so the click has
    // to go to the viewport and not to the tree itself.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(chaoyang).center());
    QCOMPARE(edit(card, "E_className")->text(), QStringLiteral("朝阳"));
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_SaveClose");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(cell(QStringLiteral("select nodeId from S_CustomInfo")).toInt(), 3);
    QCOMPARE(card->modalResult(), int(mrOk));
}

// The rows show how each field is compared. A name has to match whole, without regard to case. A
// mobile number matches as a part: 1380013 is contained in both stored numbers. A percent sign is
// plain text; as a wildcard 13800% would find both. A telephone is looked up from 6 characters on,
// so 889999 finds one and 89999 none, and the two letters of the short e-mail text start no
// search.
void EditPersonTest::duplicateWarnings_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("rows"); // -1: no list
    QTest::newRow("same name") << "DB_CustomName"
                               << "张三" << 1;
    QTest::newRow("name differs in case only") << "DB_CustomName"
                                               << "TOM" << 1;
    QTest::newRow("surname and title") << "DB_CustomName"
                                       << "张先生" << -1;
    QTest::newRow("mobile, part of two numbers") << "DB_mobileNo"
                                                 << "1380013" << 2;
    QTest::newRow("mobile with percent") << "DB_mobileNo"
                                         << "13800%" << -1;
    QTest::newRow("telephone, 6 characters") << "DB_ContactTel"
                                             << "889999" << 1;
    QTest::newRow("telephone, 5 characters") << "DB_ContactTel"
                                             << "89999" << -1;
    QTest::newRow("same e-mail") << "DB_ContactEmail"
                                 << "zs@example.com" << 1;
    QTest::newRow("e-mail of 2 characters") << "DB_ContactEmail"
                                            << "zs" << -1;
}

// Types the value into a new card, where a match has to be reported with a list, and then into the
// card of a stored customer, where it must not be.
void EditPersonTest::duplicateWarnings()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, rows);
    // The first customer gets id 1 in the fresh table, and the second part of the test opens him
    // by that number. Adding another customer before this line would break it.
    addCustomer({{"CustomName", "张三"}, {"nodeId", 1}, {"mobileNo", "13800138000"}, {"MobileType", "移动"},
        {"ContactTel", "0571-88889999"}, {"ContactEmail", "zs@example.com"}});
    addCustomer({{"CustomName", "Tom"}, {"nodeId", 1}, {"mobileNo", "13800138001"}});
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    // Stays -1 unless the list window really opens, so "no list" and "a list without rows" are
    // different results.
    int shownRows = -1;
    // A mobile text that is not 11 digits asks first.
    if (field == QLatin1String("DB_mobileNo"))
        m_messages->expect(MsgIcon::Question, QStringLiteral("手机号码通常为11位数字，是否需要再检查一下？"), mrNo);
    // The warning comes first and the list after it. Both have to be prepared before the text is
    // entered, since they run inside enterInto().
    if (rows >= 0) {
        m_messages->expect(MsgIcon::Warning, QStringLiteral("该记录已经存在。"));
        ModalDriver::whenModal<TFRepeatList>([&](TFRepeatList* list) {
            shownRows = list->grid()->model()->rowCount();
            QCOMPARE(list->windowTitle(), QStringLiteral("重复客户列表"));
            click(list, "BB_Close");
        });
    }
    enterInto(card, field.toLatin1().constData(), typed);
    QCOMPARE(shownRows, rows);
    VERIFY_MESSAGES(*m_messages);

    // A card of a customer on file warns of nothing (his carrier stays the same: no question either).
    TFEditPerson* other = editCard(1);
    const auto endOther = closeAtEnd(other);
    enterInto(other, field.toLatin1().constData(), typed);
    VERIFY_MESSAGES(*m_messages);
}

// Opens the stored customer from the duplicate list of a new card, changes and saves him there,
// and returns. The new card has stored nothing itself, yet it has to close with mrOk, so that its
// opener reloads the customers.
void EditPersonTest::savingFromTheDuplicateListMakesTheCardReturnOk()
{
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}});
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    bool opened = false;
    m_messages->expect(MsgIcon::Warning, QStringLiteral("该记录已经存在。"));
    ModalDriver::whenModal<TFRepeatList>([&](TFRepeatList* list) {
        // The handlers are nested as the windows are: the one for the inner card is registered
        // while the list is open and before openRow(), which does not return until that card is
        // closed.
        ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* seen) {
            opened = true;
            QCOMPARE(seen->windowTitle(), QStringLiteral("查看客户资料"));
            QCOMPARE(seen->currentCustomId(), id);
            // While the inner card is open it is the registered one, so code that looks for the
            // current card finds the one in front.
            QCOMPARE(FEditPerson.data(), seen);
            enterInto(seen, "DB_CustomAge", QStringLiteral("35"));
            m_messages->expect(MsgIcon::Information, kSaved);
            click(seen, "BB_SaveClose");
        });
        list->openRow(0);
        click(list, "BB_Close");
    });
    enterInto(card, "DB_CustomName", QStringLiteral("张三"));
    // The checks inside the handlers prove nothing if the handlers did not run, so this makes sure
    // the inner card was really opened.
    QVERIFY(opened);
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(column(id, QStringLiteral("CustomAge")), QStringLiteral("35"));
    // The card itself saved nothing and still closes with OK.
    QCOMPARE(card->currentCustomId(), -1);
    QCOMPARE(card->closeModalResult(), int(mrOk));
}

// lengthQuestion says whether the question about 11 digits comes, answer is the reply to it,
// originQuestion whether the place of the number is offered, and mobileMark whether the number
// counts as changed. With +86 in front the text has 14 characters: the length is asked about, but
// the carrier is still found from 186. Yes to the question leaves the mark off, since the user
// goes back to the number; the carrier is set all the same.
void EditPersonTest::mobileNumberAids_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("carrier");
    QTest::addColumn<bool>("lengthQuestion");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("originQuestion");
    QTest::addColumn<bool>("mobileMark");
    QTest::newRow("eleven digits") << "13912345678"
                                   << "移动" << false << int(mrNo) << true << true;
    QTest::newRow("+86 in front") << "+8618612345678"
                                  << "联通" << true << int(mrNo) << false << true;
    QTest::newRow("86 in front") << "8618912345678"
                                 << "电信" << true << int(mrNo) << false << true;
    QTest::newRow("letters, checked again") << "138abcd5678"
                                            << "移动" << true << int(mrYes) << false << false;
    QTest::newRow("letters, kept") << "138abcd5678"
                                   << "移动" << true << int(mrNo) << false << true;
    QTest::newRow("unknown prefix") << "17012345678"
                                    << "未知" << false << int(mrNo) << false << true;
}

// Checks the questions a mobile number raises on a new card with no area code yet. They come in a
// set order, length before origin, and are queued in that order.
void EditPersonTest::mobileNumberAids()
{
    QFETCH(QString, typed);
    QFETCH(QString, carrier);
    QFETCH(bool, lengthQuestion);
    QFETCH(int, answer);
    QFETCH(bool, originQuestion);
    QFETCH(bool, mobileMark);
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    if (lengthQuestion)
        m_messages->expect(MsgIcon::Question, QStringLiteral("手机号码通常为11位数字，是否需要再检查一下？"), answer);
    // The beginning of the text is enough to tell that the right place was found: area code 0519
    // for the number of the first row. The rest of the message is left unchecked.
    if (originQuestion)
        m_messages->expectPrefix(
            MsgIcon::Question, QStringLiteral("手机号码归属地：\r\n\r\n区号：0519\r\n城市：常州"), mrNo);
    enterInto(card, "DB_mobileNo", typed);
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(card->record().text(QStringLiteral("MobileType")), carrier);
    QCOMPARE(card->marks().mobileChanged, mobileMark);
    // Answering No to the number origin fills nothing.
    QCOMPARE(edit(card, "DB_userDefField3")->text(), QString());
}

void EditPersonTest::numberOriginOfACardNotYetShown()
{
    // The incoming-call pop-up fills a new card before showing it: nothing is asked.
    TFEditPerson* card = openCard();
    card->setNewCustomerDirectory(1, QStringLiteral("北京客户"));
    card->BB_appendClick();
    card->setFieldValue(QStringLiteral("mobileNo"), QStringLiteral("13912345678"));
    // On a card that is not visible Mobile2City() fills in area code, city, province and post code
    // without a question. The check of the messages right after it proves that nothing was asked.
    card->Mobile2City(QStringLiteral("13912345678"));
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(edit(card, "DB_userDefField3")->text(), QStringLiteral("0519"));
    QCOMPARE(edit(card, "DB_CustomCity")->text(), QStringLiteral("常州"));
    QCOMPARE(edit(card, "DB_CustomProvince")->text(), QStringLiteral("江苏"));
    QCOMPARE(edit(card, "DB_postCode")->text(), QStringLiteral("213000"));
    // A known area code is kept; a number that is not 11 characters is not looked up.
    card->setFieldValue(QStringLiteral("userDefField3"), QStringLiteral("010"));
    card->Mobile2City(QStringLiteral("13800138000"));
    QCOMPARE(edit(card, "DB_CustomCity")->text(), QStringLiteral("常州"));
    // A blank area code counts as none, which opens the way for the lookup again. The number of 10
    // digits still changes nothing. The one of 11 digits then replaces the city, although the city
    // field is not empty: the area code decides.
    card->setFieldValue(QStringLiteral("userDefField3"), QStringLiteral(" "));
    card->Mobile2City(QStringLiteral("1380013800"));
    QCOMPARE(edit(card, "DB_CustomCity")->text(), QStringLiteral("常州"));
    card->Mobile2City(QStringLiteral("13800138000"));
    QCOMPARE(edit(card, "DB_CustomCity")->text(), QStringLiteral("北京"));
}

// The new number has 10 digits, which on a new card would raise the question about the length. The
// stored carrier is the one the new number gives too, and that alone keeps the card quiet.
void EditPersonTest::sameCarrierAsksNothing()
{
    const int id = addCustomer({{"CustomName", "孙八"}, {"nodeId", 1}, {"mobileNo", "13800000001"},
        {"MobileType", "移动"}, {"userDefField3", "010"}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    // Another number of the same carrier: no question, no duplicate search, but the number counts as changed.
    enterInto(card, "DB_mobileNo", QStringLiteral("1390000000"));
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(card->record().text(QStringLiteral("MobileType")), QStringLiteral("移动"));
    QVERIFY(card->marks().mobileChanged);
}

// Both rows end with the same number, which a stored customer has. In the first the card already
// holds a number of that carrier, so no list is expected. In the second a 130 number comes first,
// the carrier changes with the second number, and the search finds one customer.
void EditPersonTest::newNumberOfTheSameCarrierSeeksNoDuplicates_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("rows"); // -1: no list
    QTest::newRow("same carrier") << "13800138000"
                                  << "13912345678" << -1;
    QTest::newRow("other carrier") << "13000000000"
                                   << "13912345678" << 1;
}

// Enters two numbers one after the other and counts the rows of the duplicate list after the
// second. Whether it opens depends on the change of carrier, not on the number itself.
void EditPersonTest::newNumberOfTheSameCarrierSeeksNoDuplicates()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, rows);
    addCustomer({{"CustomName", "钱七"}, {"nodeId", 1}, {"mobileNo", "13912345678"}, {"MobileType", "移动"}});
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    // A known area code keeps the number origin from asking.
    enterInto(card, "DB_userDefField3", QStringLiteral("0000"));
    enterInto(card, "DB_mobileNo", first);
    // The first number must pass without any message. Otherwise an answer meant for the second
    // could be used up here.
    VERIFY_MESSAGES(*m_messages);
    int shownRows = -1;
    if (rows >= 0) {
        m_messages->expect(MsgIcon::Warning, QStringLiteral("该记录已经存在。"));
        ModalDriver::whenModal<TFRepeatList>([&](TFRepeatList* list) {
            shownRows = list->grid()->model()->rowCount();
            click(list, "BB_Close");
        });
    }
    enterInto(card, "DB_mobileNo", second);
    QCOMPARE(shownRows, rows);
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(card->record().text(QStringLiteral("MobileType")), QStringLiteral("移动"));
    QVERIFY(card->marks().mobileChanged);
}

// Each row leaves a number unfinished in its field and then saves or closes. Yes means "let me
// check it again" and must stop both. No goes on, and for an identity number a warning follows
// because the 10 digits give no birthday. With an empty question nothing is asked, so the answer 0
// is not used.
void EditPersonTest::numberToCheckAgainIsNotSaved_data()
{
    const QString mobileQ = QStringLiteral("手机号码通常为11位数字，是否需要再检查一下？");
    const QString idQ = QStringLiteral("身份证号码必须是15位或者18位数字，是否需要再检查一下？");
    const QString wrongId = QStringLiteral("身份证号码输入有误！");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("closing"); // Esc instead of Alt+S
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("warning"); // after No
    QTest::newRow("mobile, checked again") << "DB_mobileNo"
                                           << "1300000000" << false << mobileQ << int(mrYes) << "";
    QTest::newRow("mobile, kept") << "DB_mobileNo"
                                  << "1300000000" << false << mobileQ << int(mrNo) << "";
    QTest::newRow("mobile, checked again on closing") << "DB_mobileNo"
                                                      << "1300000000" << true << mobileQ << int(mrYes) << "";
    QTest::newRow("mobile, kept on closing") << "DB_mobileNo"
                                             << "1300000000" << true << mobileQ << int(mrNo) << "";
    QTest::newRow("identity card, checked again") << "DB_PersonId"
                                                  << "1101051980" << false << idQ << int(mrYes) << "";
    QTest::newRow("identity card, kept") << "DB_PersonId"
                                         << "1101051980" << false << idQ << int(mrNo) << wrongId;
    // A cleared number is no number to check: it is saved without a question.
    QTest::newRow("identity card cleared") << "DB_PersonId"
                                           << "" << false << "" << 0 << "";
    QTest::newRow("identity card cleared on closing") << "DB_PersonId"
                                                      << "" << true << "" << 0 << "";
}

// The check of a field normally comes when it is left. Here the cursor is still in it when Alt+S
// or Esc is pressed, so the save or the close has to do the check itself, and has to stop when the
// user wants to look at the number again.
void EditPersonTest::numberToCheckAgainIsNotSaved()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, closing);
    QFETCH(QString, question);
    QFETCH(int, answer);
    QFETCH(QString, warning);
    const int id
        = addCustomer({{"CustomName", "褚六"}, {"nodeId", 1}, {"mobileNo", "13800000001"}, {"MobileType", "移动"},
            {"userDefField3", "010"}, {"PersonId", "110105800506123"}, {"CustomBirth", "1980-05-06 00:00:00"}});
    // A call and a message of the number that is about to be typed, neither belonging to a
    // customer yet. A save that goes through assigns both to him, which shows further down whether
    // the whole save ran.
    QVERIFY(
        Db::exec(db(), QStringLiteral("insert into S_TelRecord (CustomId, userDefField5) values (-1, '1300000000')")));
    QVERIFY(Db::exec(db(), QStringLiteral("insert into Receive_Sms (MobileNo, CustomName) values ('1300000000', '')")));
    const QString dbColumn = field.mid(3);
    const QString before = column(id, dbColumn);
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    QLineEdit* line = edit(card, field.toLatin1().constData());
    focusOn(card, line);
    QVERIFY(line->hasFocus());
    // The field is typed in and not left: the check comes with the save.
    typeInto(card, field.toLatin1().constData(), typed);
    if (!question.isEmpty())
        m_messages->expect(MsgIcon::Question, question, answer);
    // The change is stored when the answer was No or when no question came at all. The
    // expectations below are built from this one value.
    const bool saved = answer == mrNo || question.isEmpty();
    // The messages are queued in the order they appear: the question, the warning about the
    // identity number, the question about unsaved changes when closing, and the save notice.
    if (!warning.isEmpty())
        m_messages->expect(MsgIcon::Warning, warning);
    if (saved && closing)
        m_messages->expect(MsgIcon::Warning, kUnsaved, mrYes);
    if (saved)
        m_messages->expect(MsgIcon::Information, kSaved);
    if (closing)
        QTest::keyClick(line, Qt::Key_Escape);
    else
        pressShortcut(card, "BB_Save", Qt::Key_S);
    // Checked before the tables are read, because a message that did not come explains a wrong row
    // better than the row does.
    VERIFY_MESSAGES(*m_messages);

    QCOMPARE(column(id, dbColumn), saved ? typed : before);
    const bool mobileSaved = saved && field == QLatin1String("DB_mobileNo");
    // The stored carrier belongs to a 138 number. The typed one begins with 130, so a saved number
    // changes it; in the identity rows and after Yes it stays.
    QCOMPARE(column(id, QStringLiteral("MobileType")), mobileSaved ? QStringLiteral("联通") : QStringLiteral("移动"));
    QCOMPARE(cell(QStringLiteral("select CustomName from Receive_Sms")).toString(),
        mobileSaved ? QStringLiteral("褚六") : QString());
    QCOMPARE(cell(QStringLiteral("select CustomId from S_TelRecord")).toInt(), mobileSaved ? id : -1);
    // Neither the incomplete identity number nor the cleared one may touch the birthday on file.
    QCOMPARE(column(id, QStringLiteral("CustomBirth")), QStringLiteral("1980-05-06 00:00:00"));
    QCOMPARE(card->closeModalResult(), saved ? int(mrOk) : int(mrCancel));
    QCOMPARE(card->hasUnsavedChanges(), !saved);
    // The card goes away in one case: it was being closed and the save went through. After Yes it
    // stays open with the change still unsaved.
    QCOMPARE(card->isVisible(), !(saved && closing));
    if (!saved) {
        // Back in the field, with the text as typed.
        QVERIFY(line->hasFocus());
        QCOMPARE(line->text(), typed);
    }
}

// Enters city names and follows the three fields derived from them. An empty field is filled at
// once; a field with another value is asked for one by one, and each answer counts for its own
// field.
void EditPersonTest::cityFillsTheAreaFields()
{
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    // Empty fields take the table's values without a question.
    enterInto(card, "DB_CustomCity", QStringLiteral("北京市"));
    VERIFY_MESSAGES(*m_messages);
    // The city was typed with the ending 市 and is still found in the table under its short name.
    QCOMPARE(edit(card, "DB_userDefField3")->text(), QStringLiteral("010"));
    QCOMPARE(edit(card, "DB_CustomProvince")->text(), QStringLiteral("北京"));
    QCOMPARE(edit(card, "DB_postCode")->text(), QStringLiteral("100000"));

    // Another city: each different value is asked for.
    m_messages->expect(MsgIcon::Question,
        QStringLiteral("成都的区号从系统中读取的是：028\n\r您填写的是：010\n\r使用系统读取的吗？"), mrYes);
    m_messages->expect(MsgIcon::Question,
        QStringLiteral("成都所属的省份从系统中读取的是：四川\n\r您填写的是：北京\n\r使用系统读取的吗？"), mrNo);
    m_messages->expect(MsgIcon::Question,
        QStringLiteral("成都的邮政编码从系统中读取的是：610000\n\r您填写的是：100000\n\r使用系统读取的吗？"), mrYes);
    enterInto(card, "DB_CustomCity", QStringLiteral("成都"));
    // The answers were Yes, No, Yes, so the area code and the post code change to 028 and 610000
    // while the province keeps the old value.
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(edit(card, "DB_userDefField3")->text(), QStringLiteral("028"));
    QCOMPARE(edit(card, "DB_CustomProvince")->text(), QStringLiteral("北京"));
    QCOMPARE(edit(card, "DB_postCode")->text(), QStringLiteral("610000"));

    // A city not in the table changes nothing; the area lookup of the city field does not start another.
    enterInto(card, "DB_CustomCity", QStringLiteral("北平"));
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(edit(card, "DB_userDefField3")->text(), QStringLiteral("028"));
}

// The lookup in the other direction, from area code to city. The city was typed by hand and is
// asked about; province and post code are empty and are filled in without a question.
void EditPersonTest::areaCodeAsksBeforeReplacing()
{
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    // This place is not in the area table, so entering it fills nothing and asks nothing.
    enterInto(card, "DB_CustomCity", QStringLiteral("某地"));
    m_messages->expect(MsgIcon::Question,
        QStringLiteral("区号028所属的城市从系统中读取的是：成都\n\r您填写的是：某地\n\r使用系统读取的吗？"), mrNo);
    enterInto(card, "DB_userDefField3", QStringLiteral("028"));
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(edit(card, "DB_CustomCity")->text(), QStringLiteral("某地"));
    QCOMPARE(edit(card, "DB_CustomProvince")->text(), QStringLiteral("四川"));
    QCOMPARE(edit(card, "DB_postCode")->text(), QStringLiteral("610000"));

    // An unreadable area table ends the lookup with the reader's text; the fields stay as typed.
    QFile::remove(m_folder->file(QStringLiteral("city.xml")));
    // The reader's message starts with the path of the file it could not read, and the rest
    // depends on the reader, so the beginning alone is compared.
    m_messages->expectPrefix(MsgIcon::Error, m_folder->file(QStringLiteral("city.xml")));
    enterInto(card, "DB_userDefField3", QStringLiteral("010"));
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(edit(card, "DB_CustomCity")->text(), QStringLiteral("某地"));
}

// Double-clicks the city label first without and then with a default area file, on a card that
// already has some values. It shows which fields the defaults replace and which they leave alone.
void EditPersonTest::defaultAreaFillsTheCard()
{
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    enterInto(card, "DB_CompanyAddress", QStringLiteral("老地址"));
    // Without the file a double click fills nothing.
    QTest::mouseDClick(child<QLabel>(card, "lblCity"), Qt::LeftButton);
    QCOMPARE(edit(card, "DB_CustomCity")->text(), QString());
    // The post code in the file is empty on purpose, and the address differs from the one typed
    // above. These two are the values that must not reach the card.
    QFile file(m_folder->file(QStringLiteral("DefaultArea.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><默认地区设置><MyNode><城市>杭州</城市>"
                              "<省份>浙江</省份><区号>0571</区号><邮编></邮编><地址>文三路</地址><县区>西湖区</县区>"
                              "</MyNode></默认地区设置>")
                   .toUtf8());
    file.close();
    enterInto(card, "DB_postCode", QStringLiteral("310012"));
    QTest::mouseDClick(child<QLabel>(card, "lblCity"), Qt::LeftButton);
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(edit(card, "DB_CustomCity")->text(), QStringLiteral("杭州"));
    QCOMPARE(edit(card, "DB_CustomProvince")->text(), QStringLiteral("浙江"));
    QCOMPARE(edit(card, "DB_userDefField3")->text(), QStringLiteral("0571"));
    QCOMPARE(edit(card, "DB_CUSTOMREGION")->text(), QStringLiteral("西湖区"));
    // An empty default keeps the typed value; the address only fills an empty field.
    QCOMPARE(edit(card, "DB_postCode")->text(), QStringLiteral("310012"));
    QCOMPARE(edit(card, "DB_CompanyAddress")->text(), QStringLiteral("老地址"));
    // The record behind the fields has to hold the value too, since the save writes the record and
    // not the text in the box.
    QCOMPARE(card->record().text(QStringLiteral("CustomCity")), QStringLiteral("杭州"));
}

void EditPersonTest::identityCardNumber_data()
{
    // Builds a number of 18 characters around a birthday: six digits, the eight of the date and
    // three more make 17, and the check character is worked out from them. For 19800506 the first
    // 17 are 11010519800506123.
    const auto id18 = [](const QString& birthday) {
        const QString first17 = QStringLiteral("110105") + birthday + QStringLiteral("123");
        return first17 + AreaAids::idCardCheckChar(first17);
    };
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("oldBirth");
    QTest::addColumn<QStringList>("messages"); // icon letter and text
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("birth");
    const QString lengthQ = QStringLiteral("Q身份证号码必须是15位或者18位数字，是否需要再检查一下？");
    const QString wrong = QStringLiteral("W身份证号码输入有误！");
    QTest::newRow("18 digits, empty birthday")
        << id18(QStringLiteral("19800506")) << "" << QStringList() << 0 << "1980-5-6";
    // The 15-digit form has a year of two digits: 800506 after the first six digits is read as
    // 1980-5-6.
    QTest::newRow("15 digits") << QStringLiteral("110105800506123") << "" << QStringList() << 0 << "1980-5-6";
    QTest::newRow("other birthday typed")
        << id18(QStringLiteral("19800506")) << "1981-1-1"
        << QStringList {QStringLiteral("I根据身份证号码自动计算的生日是：1980-5-6\n\r您已经录入的生日是：1981-1-1\n\r"
                                       "系统将以身份证生日为准。")}
        << 0 << "1980-5-6";
    // Replaces the last character by 2 if it is 1, and by 1 otherwise, so it is wrong whatever the
    // right one is. The date inside stays valid, which leaves the check character as the reason
    // for the refusal.
    QString wrongCheck = id18(QStringLiteral("19800506"));
    wrongCheck[17] = wrongCheck.at(17) == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
    QTest::newRow("wrong check digit") << wrongCheck << "1981-1-1" << QStringList {wrong} << 0 << "1981-1-1";
    // The check character is right here, but 30 February does not exist. It takes the check of the
    // date to refuse this number.
    QTest::newRow("impossible date") << id18(QStringLiteral("19990230")) << "" << QStringList {wrong} << 0 << "";
    // Yes sends the user back to the number, so no warning follows. In the next row No lets the
    // check go on, and the 10 digits then bring the warning as well.
    QTest::newRow("wrong length, checked again")
        << QStringLiteral("1101051980050612") << "" << QStringList {lengthQ} << int(mrYes) << "";
    QTest::newRow("wrong length, no date")
        << QStringLiteral("1101051980") << "" << QStringList {lengthQ, wrong} << int(mrNo) << "";
}

// Enters the identity number on a card with or without a birthday and compares the birthday
// afterwards. A valid number wins over what was typed; a refused one leaves it alone.
void EditPersonTest::identityCardNumber()
{
    QFETCH(QString, number);
    QFETCH(QString, oldBirth);
    QFETCH(QStringList, messages);
    QFETCH(int, answer);
    QFETCH(QString, birth);
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    // The birthday is entered first, so that the number finds another date in its way. Both rows
    // with an old birthday depend on this order.
    if (!oldBirth.isEmpty())
        enterInto(card, "DB_CustomBirth", oldBirth);
    for (const QString& m : messages) {
        const MsgIcon icon = m.startsWith('Q') ? MsgIcon::Question
            : m.startsWith('W')                ? MsgIcon::Warning
                                               : MsgIcon::Information;
        m_messages->expect(icon, m.mid(1), icon == MsgIcon::Question ? answer : mrOk);
    }
    enterInto(card, "DB_PersonId", number);
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(edit(card, "DB_CustomBirth")->text(), birth);
    // An empty birth text parses to an invalid date, which equals the empty date of the record, so
    // the same line also covers the rows without a birthday.
    QCOMPARE(card->record().date(QStringLiteral("CustomBirth")), QDate::fromString(birth, QStringLiteral("yyyy-M-d")));
}

// The lunar year changes between 2024-2-9 and 2024-2-10, so these two neighbouring days differ in
// year, month and day. 2023-4-1 lies in the leap month after the second month and is shown as
// plain month 2.
void EditPersonTest::lunarListsFollowTheBirthday_data()
{
    QTest::addColumn<QString>("birth");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("day");
    QTest::newRow("lunar new year's eve") << "2024-2-9"
                                          << "2023"
                                          << "12"
                                          << "30";
    QTest::newRow("lunar new year's day") << "2024-2-10"
                                          << "2024"
                                          << "1"
                                          << "1";
    QTest::newRow("leap month, not marked") << "2023-4-1"
                                            << "2023"
                                            << "2"
                                            << "11";
    QTest::newRow("cleared") << ""
                             << ""
                             << ""
                             << "";
}

// Enters a solar birthday and reads the three lunar lists.
void EditPersonTest::lunarListsFollowTheBirthday()
{
    QFETCH(QString, birth);
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, day);
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    // A first birthday fills the lists, so the second one has to replace something. Without it the
    // row with the cleared birthday would find empty lists that nobody had emptied.
    enterInto(card, "DB_CustomBirth", QStringLiteral("1990-6-20"));
    QVERIFY(card->marks().birthdayChanged);
    QCOMPARE(child<QComboBox>(card, "cbbCnYear")->currentText(), QStringLiteral("1990"));
    enterInto(card, "DB_CustomBirth", birth);
    QCOMPARE(child<QComboBox>(card, "cbbCnYear")->currentText(), year);
    QCOMPARE(child<QComboBox>(card, "cbbCnMonth")->currentText(), month);
    QCOMPARE(child<QComboBox>(card, "cbbCnDay")->currentText(), day);
    // The card set the lists itself, and that must not count as a choice by the user. Otherwise
    // the next save would reckon the birthday back from the lists.
    QVERIFY(!card->isLunarChanged());
    VERIFY_MESSAGES(*m_messages);
}

// Works in the other direction, from the lists to the birthday. The birthday changes when a list
// is closed and year, month and day together make a date; until then the card just remembers that
// the lists were touched.
void EditPersonTest::lunarChoiceSetsTheBirthday()
{
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    // The lunar date 2023-12-30 is the solar 2024-2-9, the eve of the lunar new year.
    chooseLunar(card, "cbbCnYear", QStringLiteral("2023"));
    chooseLunar(card, "cbbCnMonth", QStringLiteral("12"));
    // Year and month are chosen, the day is still open. The choice is pending, and the birthday
    // stays empty.
    QVERIFY(card->isLunarChanged());
    QCOMPARE(edit(card, "DB_CustomBirth")->text(), QString());
    // Moving through a list changes nothing until the list is closed.
    choose(card, "cbbCnDay", QStringLiteral("30"));
    QCOMPARE(edit(card, "DB_CustomBirth")->text(), QString());
    chooseLunar(card, "cbbCnDay", QStringLiteral("30"));
    QCOMPARE(edit(card, "DB_CustomBirth")->text(), QStringLiteral("2024-2-9"));
    // With the birthday set the pending choice is settled, and the birthday is marked as changed,
    // just as if it had been typed.
    QVERIFY(!card->isLunarChanged());
    QVERIFY(card->marks().birthdayChanged);

    // The twelfth month of lunar 2024 has 29 days.
    m_messages->expect(MsgIcon::Warning, QStringLiteral("该日期不是个合法的农历日期：2024-12-30"));
    chooseLunar(card, "cbbCnYear", QStringLiteral("2024"));
    VERIFY_MESSAGES(*m_messages);
    // The refused date leaves the birthday at its last good value, although the lists show the new
    // year. Day 29 then completes a valid date and gives 2025-1-28.
    QCOMPARE(edit(card, "DB_CustomBirth")->text(), QStringLiteral("2024-2-9"));
    chooseLunar(card, "cbbCnDay", QStringLiteral("29"));
    QCOMPARE(edit(card, "DB_CustomBirth")->text(), QStringLiteral("2025-1-28"));

    // The date the perpetual calendar hands back is the birthday, and the lunar lists follow.
    card->setBirthDate(QDateTime(QDate(2024, 2, 10), QTime(15, 30)));
    QCOMPARE(edit(card, "DB_CustomBirth")->text(), QStringLiteral("2024-2-10"));
    QCOMPARE(child<QComboBox>(card, "cbbCnMonth")->currentText(), QStringLiteral("1"));
    QCOMPARE(child<QComboBox>(card, "cbbCnDay")->currentText(), QStringLiteral("1"));
    // The calendar handed over 15:30 as the time. A birthday is a day, so the record holds
    // midnight.
    QCOMPARE(card->record().dateTime(QStringLiteral("CustomBirth")).time(), QTime(0, 0));
}

void EditPersonTest::lunarChoiceInALeapYear_data()
{
    // Solar dates from python3-lunardate (LunarDate(y, m, d).toSolarDate()). The lists hold no leap mark:
    // a month number is its ordinary month, also in a year where a leap month of that number follows it.
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("birth"); // empty: not a lunar date
    QTest::newRow("2023, month 2, before its leap month") << "2023"
                                                          << "2"
                                                          << "11"
                                                          << "2023-3-2";
    QTest::newRow("2023, last day of month 2") << "2023"
                                               << "2"
                                               << "30"
                                               << "2023-3-21";
    QTest::newRow("2023, month 3, after the leap month") << "2023"
                                                         << "3"
                                                         << "1"
                                                         << "2023-4-20";
    QTest::newRow("2023, month 3 has 29 days") << "2023"
                                               << "3"
                                               << "30"
                                               << "";
    QTest::newRow("2020, month 4, before its leap month") << "2020"
                                                          << "4"
                                                          << "15"
                                                          << "2020-5-7";
    QTest::newRow("2020, month 5, after the leap month") << "2020"
                                                         << "5"
                                                         << "1"
                                                         << "2020-6-21";
    QTest::newRow("2020, last day of the year") << "2020"
                                                << "12"
                                                << "30"
                                                << "2021-2-11";
    QTest::newRow("2017, day 30 only in the leap month 6") << "2017"
                                                           << "6"
                                                           << "30"
                                                           << "";
}

// Chooses year, month and day in turn and compares the solar date with the table. The date is
// complete with the day, so a warning about a date that does not exist is expected with the last
// choice.
void EditPersonTest::lunarChoiceInALeapYear()
{
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, day);
    QFETCH(QString, birth);
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    chooseLunar(card, "cbbCnYear", year);
    chooseLunar(card, "cbbCnMonth", month);
    if (birth.isEmpty())
        m_messages->expect(
            MsgIcon::Warning, QStringLiteral("该日期不是个合法的农历日期：%1-%2-%3").arg(year, month, day));
    chooseLunar(card, "cbbCnDay", day);
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(edit(card, "DB_CustomBirth")->text(), birth);
    // For a refused date both sides are invalid dates and compare equal, so the record is checked
    // in each row.
    QCOMPARE(card->record().date(QStringLiteral("CustomBirth")), QDate::fromString(birth, QStringLiteral("yyyy-M-d")));
    if (!birth.isEmpty()) {
        // The lists show the lunar date of the new birthday: the one chosen.
        QCOMPARE(child<QComboBox>(card, "cbbCnYear")->currentText(), year);
        QCOMPARE(child<QComboBox>(card, "cbbCnMonth")->currentText(), month);
        QCOMPARE(child<QComboBox>(card, "cbbCnDay")->currentText(), day);
        QVERIFY(card->marks().birthdayChanged);
    }
}

// The three rows differ in when the choice reaches the birthday: a pick closes the list and is
// taken at once, while the arrow keys leave it open until the save.
void EditPersonTest::lunarPickIsTheBirthdaySaved_data()
{
    QTest::addColumn<int>("how"); // a pick in the drop-down (ListPicking::By), or -1: the arrow keys alone
    QTest::newRow("picked with the mouse") << int(ListPicking::By::Mouse);
    QTest::newRow("picked with Enter") << int(ListPicking::By::Enter);
    QTest::newRow("arrow keys, list still focused") << -1;
}

// Chooses another lunar day and saves with the list still focused. What the lists show and what is
// stored must be the same day, however the choice was made.
void EditPersonTest::lunarPickIsTheBirthdaySaved()
{
    QFETCH(int, how);
    // Born 1990-6-20, lunar 1990-5-28; lunar 1990-5-10 (not the leap month) is 1990-6-2.
    const int id = addCustomer({{"CustomName", "周九"}, {"nodeId", 1}, {"CustomBirth", "1990-06-20 00:00:00"}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* days = child<QComboBox>(card, "cbbCnDay");
    QCOMPARE(days->currentText(), QStringLiteral("28"));
    focusOn(card, days);
    if (how < 0) {
        // choose() does not close a popup, so the birthday still shows the old date here. The save
        // below has to take the pending day over.
        choose(card, "cbbCnDay", QStringLiteral("10"));
    } else {
        // Item 9 is day 10, as the days start with 1 at item 0.
        QVERIFY(ListPicking::pick(days, 9, ListPicking::By(how)));
        // The pick is taken as it is made: the birthday shows its day at once.
        QCOMPARE(edit(card, "DB_CustomBirth")->text(), QStringLiteral("1990-6-2"));
    }
    // Alt+S with the day list focused saves what the card shows.
    m_messages->expect(MsgIcon::Information, kSaved);
    pressShortcut(card, "BB_Save", Qt::Key_S);
    VERIFY_MESSAGES(*m_messages);
    // The stored value has a time behind the date; left(10) keeps the part 1990-06-02.
    QCOMPARE(column(id, QStringLiteral("CustomBirth")).left(10), QStringLiteral("1990-06-02"));
    QCOMPARE(edit(card, "DB_CustomBirth")->text(), QStringLiteral("1990-6-2"));
    QCOMPARE(days->currentText(), QStringLiteral("10"));
}

// Turns a reminder from solar to lunar, checks the event that the save writes to the calendar
// table, and then turns it off. The event has to follow the card both ways.
void EditPersonTest::birthdayReminderFollowsTheCard()
{
    const int id = addCustomer({{"CustomName", "周九"}, {"nodeId", 1}, {"BirthAlarm", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    // The older birthday switch shows as the solar reminder.
    QCOMPARE(child<QComboBox>(card, "DB_userDefField5")->currentText(), QStringLiteral("公历提醒"));
    enterInto(card, "DB_CustomBirth", QStringLiteral("1990-6-20"));
    // One step down from the solar reminder is the lunar one, and the line after it makes sure of
    // that.
    QTest::keyClick(child<QComboBox>(card, "DB_userDefField5"), Qt::Key_Down);
    QCOMPARE(child<QComboBox>(card, "DB_userDefField5")->currentText(), QStringLiteral("农历提醒"));
    auto* days = child<QSpinBox>(card, "DB_userDefField4");
    // The number of days ahead starts at 0, so two steps up make 2. The customer's row and the
    // event must both hold it.
    QTest::keyClick(days, Qt::Key_Up);
    QTest::keyClick(days, Qt::Key_Up);
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(column(id, QStringLiteral("userDefField5")), QStringLiteral("农历提醒"));
    QCOMPARE(column(id, QStringLiteral("userDefField4")), QStringLiteral("2"));
    // In Events, UserField0 = '2' stands for birthday reminders, UserField1 holds the customer's
    // id and UserField4 the lunar birthday. Reminders of other kinds use other values, as '3' for
    // the end of the service.
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select Description, Notes, StartTime, UserField1, UserField4, AlarmAdvance from Events "
                       "where UserField0 = '2'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("周九：生日快乐[农历一九九零年五月廿八(属马)]"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("生日快乐！"));
    // Lunar 5-28 of 2024 is the solar 2024-7-3.
    QCOMPARE(q.value(2).toString(), QStringLiteral("2024-07-03 00:00:01"));
    QCOMPARE(q.value(3).toString(), QString::number(id));
    QCOMPARE(q.value(4).toString(), QStringLiteral("1990-5-28"));
    QCOMPARE(q.value(5).toInt(), 2);
    // There is one event and no second. The save has to replace the reminder of a customer and not
    // add to it.
    QVERIFY(!q.next());

    // Turning the reminder off removes the event.
    QTest::keyClick(child<QComboBox>(card, "DB_userDefField5"), Qt::Key_Home);
    QCOMPARE(child<QComboBox>(card, "DB_userDefField5")->currentText(), QStringLiteral("不提醒"));
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(cell(QStringLiteral("select count(*) from Events")).toInt(), 0);
}

void EditPersonTest::birthdayOnADayTheClocksSkippedIsKept_data()
{
    // On these days China's clocks went from 0:00 straight to 1:00: midnight never came.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QDate>("birth");
    QTest::newRow("on file") << "file" << QDate(1940, 6, 1);
    QTest::newRow("typed") << "typed" << QDate(1948, 5, 1);
    QTest::newRow("from the identity card") << "identity" << QDate(1949, 5, 1);
    QTest::newRow("handed back by the perpetual calendar") << "calendar" << QDate(1941, 3, 15);
    QTest::newRow("chosen as a lunar date") << "lunar" << QDate(1940, 6, 1);
}

// Brings each date onto the card by a different way, saves it and compares the day. A date handled
// as a moment in local time could move by an hour or a day where midnight does not exist; the card
// must keep the day and store it with 00:00:00.
void EditPersonTest::birthdayOnADayTheClocksSkippedIsKept()
{
    QFETCH(QString, how);
    QFETCH(QDate, birth);
    // The zone is set before the customer is loaded, because reading the date is already part of
    // what is tested. It holds until the end of the test.
    const TestZone china("Asia/Shanghai");
    const QString stored = birth.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    // In the row "on file" the date is in the table from the start. In the others the column is
    // null, and the card gets the date in one of the ways below.
    const int id = addCustomer({{"CustomName", "周九"}, {"nodeId", 1},
        {"CustomBirth", how == QLatin1String("file") ? QVariant(stored) : QVariant()}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    if (how == QLatin1String("typed")) {
        enterInto(card, "DB_CustomBirth", birth.toString(QStringLiteral("yyyy-M-d")));
    } else if (how == QLatin1String("identity")) {
        // The same pattern as in identityCardNumber_data(): six digits, the date in eight, three
        // more, and the check character reckoned from these 17.
        const QString first17 = QStringLiteral("110105") + birth.toString(QStringLiteral("yyyyMMdd")) + "123";
        enterInto(card, "DB_PersonId", first17 + AreaAids::idCardCheckChar(first17));
    } else if (how == QLatin1String("calendar")) {
        card->setBirthDate(QDateTime(birth, QTime(0, 0)));
    } else if (how == QLatin1String("lunar")) {
        // 1940-6-1 is lunar 1940-4-26.
        chooseLunar(card, "cbbCnYear", QStringLiteral("1940"));
        chooseLunar(card, "cbbCnMonth", QStringLiteral("4"));
        chooseLunar(card, "cbbCnDay", QStringLiteral("26"));
    }
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(edit(card, "DB_CustomBirth")->text(), birth.toString(QStringLiteral("yyyy-M-d")));
    QCOMPARE(card->record().date(QStringLiteral("CustomBirth")), birth);
    // The dates lie after the lunar new year of their years, so lunar and solar year are the same
    // number and one value serves for the check.
    QCOMPARE(child<QComboBox>(card, "cbbCnYear")->currentText(), QString::number(birth.year()));

    // Home goes to the first item, no reminder, and one step down is the solar reminder. Setting
    // it makes the save write an event for the birthday.
    QTest::keyClick(child<QComboBox>(card, "DB_userDefField5"), Qt::Key_Home);
    QTest::keyClick(child<QComboBox>(card, "DB_userDefField5"), Qt::Key_Down);
    QCOMPARE(child<QComboBox>(card, "DB_userDefField5")->currentText(), QStringLiteral("公历提醒"));
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(column(id, QStringLiteral("CustomBirth")), stored);
    // Today is 2024-6-15: the next birthday.
    const QDate next(
        birth.month() > 6 || (birth.month() == 6 && birth.day() >= 15) ? 2024 : 2025, birth.month(), birth.day());
    // A birthday before 15 June has passed this year already: 1940-6-1 gives 2025-06-01. The
    // reminder starts one second after midnight, so the text ends in 00:00:01.
    QCOMPARE(cell(QStringLiteral("select StartTime from Events where UserField0 = '2'")).toString(),
        next.toString(QStringLiteral("yyyy-MM-dd 00:00:01")));
}

// The older column BirthAlarm is shown as a solar reminder when the newer one is empty. A save
// that changes nothing but the age must write the reminder as shown, so that later it no longer
// hangs on the old column.
void EditPersonTest::olderBirthdaySwitchIsSavedAsSolarReminder()
{
    const int id = addCustomer(
        {{"CustomName", "周九"}, {"nodeId", 1}, {"BirthAlarm", 1}, {"CustomBirth", "1990-06-20 00:00:00"}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    QCOMPARE(child<QComboBox>(card, "DB_userDefField5")->currentText(), QStringLiteral("公历提醒"));
    enterInto(card, "DB_CustomAge", QStringLiteral("34"));
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(column(id, QStringLiteral("userDefField5")), QStringLiteral("公历提醒"));
    QCOMPARE(column(id, QStringLiteral("CustomAge")), QStringLiteral("34"));
    QCOMPARE(child<QComboBox>(card, "DB_userDefField5")->currentText(), QStringLiteral("公历提醒"));

    // Once stored, it no longer depends on the older switch.
    QVERIFY(Db::exec(db(), QStringLiteral("update S_CustomInfo set BirthAlarm = 0")));
    TFEditPerson* again = editCard(id);
    const auto endAgain = closeAtEnd(again);
    QCOMPARE(child<QComboBox>(again, "DB_userDefField5")->currentText(), QStringLiteral("公历提醒"));
    // Showing the stored reminder is no change, so the freshly opened card has nothing to save.
    QVERIFY(!again->hasUnsavedChanges());
}

// Follows the end date of the service through the card: the line under it, a text that is no date,
// the event in the calendar, and clearing the date.
void EditPersonTest::serviceEndLineAndReminder()
{
    const int id = addCustomer({{"CustomName", "吴十"}, {"nodeId", 1}, {"endDate", "2025-01-31 00:00:00"}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    // The line is there right after loading and shows the date without leading zeros.
    QCOMPARE(child<QLabel>(card, "lblEndAlarm")->text(), QStringLiteral("系统将于2025-1-31到期提醒"));
    enterInto(card, "DB_endDate", QStringLiteral("2025-3-1"));
    QCOMPARE(child<QLabel>(card, "lblEndAlarm")->text(), QStringLiteral("系统将于2025-3-1到期提醒"));
    // A text that is no date is not taken: it stays to be mended.
    m_messages->expect(MsgIcon::Warning, QStringLiteral("服务到期日期不是一个日期：2025-2-30"));
    enterInto(card, "DB_endDate", QStringLiteral("2025-2-30"));
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(edit(card, "DB_endDate")->text(), QStringLiteral("2025-2-30"));
    QCOMPARE(child<QLabel>(card, "lblEndAlarm")->text(), QStringLiteral("系统将于2025-3-1到期提醒"));
    enterInto(card, "DB_endDate", QStringLiteral("2025-3-1"));
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    // UserField0 = '3' marks the event for the end of the service. It starts at midnight of the
    // new end date, with no extra second as a birthday has.
    QCOMPARE(
        cell(QStringLiteral("select Description || '|' || StartTime from Events where UserField0 = '3'")).toString(),
        QStringLiteral("吴十:服务到期提醒|2025-03-01 00:00:00"));
    // Clearing the date takes the line away at once and the event with the next save.
    enterInto(card, "DB_endDate", QString());
    QCOMPARE(child<QLabel>(card, "lblEndAlarm")->text(), QString());
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(cell(QStringLiteral("select count(*) from Events")).toInt(), 0);
    // The cleared date has to be stored as null. column() would show null and an empty text alike,
    // so cell() is used with isNull().
    QVERIFY(cell(QStringLiteral("select endDate from S_CustomInfo")).isNull());
}

void EditPersonTest::typedValueThatIsNoneIsRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key"); // the key that leaves the field
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("mended");
    QTest::addColumn<QString>("stored"); // the mended value as the table holds it
    const int enter = Qt::Key_Return;
    const int tab = Qt::Key_Tab;
    QTest::newRow("birthday, no such day") << "DB_CustomBirth"
                                           << "2023-2-30" << enter << "公历生日不是一个日期：2023-2-30"
                                           << "2023-2-28"
                                           << "2023-02-28 00:00:00";
    QTest::newRow("birthday, left with Tab") << "DB_CustomBirth"
                                             << "2023-2-30" << tab << "公历生日不是一个日期：2023-2-30"
                                             << "2023-2-28"
                                             << "2023-02-28 00:00:00";
    QTest::newRow("registration, no such month") << "DB_curDate"
                                                 << "2024-13-1" << enter << "客户登记日期不是一个日期：2024-13-1"
                                                 << "2024-1-3"
                                                 << "2024-01-03 00:00:00";
    QTest::newRow("service start, words") << "DB_beginDate"
                                          << "下个月" << tab << "服务开始日期不是一个日期：下个月"
                                          << "2024-7-1"
                                          << "2024-07-01 00:00:00";
    QTest::newRow("service end, no leap day") << "DB_endDate"
                                              << "2025-2-29" << enter << "服务到期日期不是一个日期：2025-2-29"
                                              << "2025-3-1"
                                              << "2025-03-01 00:00:00";
    QTest::newRow("fee, letters") << "DB_fee"
                                  << "12元" << enter << "服务费必须是数字：12元"
                                  << "12"
                                  << "12";
    QTest::newRow("fee, exponent") << "DB_fee"
                                   << "1e3" << tab << "服务费必须是数字：1e3"
                                   << "1,000"
                                   << "1000";
    QTest::newRow("fee, no number") << "DB_fee"
                                    << "nan" << enter << "服务费必须是数字：nan"
                                    << "￥0.5"
                                    << "0.5";
    QTest::newRow("fee, below a cent") << "DB_fee"
                                       << "12.345" << enter << "服务费最多只能有两位小数：12.345"
                                       << "-12.34"
                                       << "-12.34";
}

// Tries to get a bad value past the card in three ways: by leaving the field, by saving and by
// closing. Each has to repeat the warning and leave both text and table as they are. The mended
// text then goes through.
void EditPersonTest::typedValueThatIsNoneIsRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, warning);
    QFETCH(QString, mended);
    QFETCH(QString, stored);
    const int id = addCustomer({{"CustomName", "卫七"}, {"nodeId", 1}, {"CustomBirth", "1990-06-20 00:00:00"},
        {"curDate", "2024-01-02 00:00:00"}, {"beginDate", "2024-01-01 00:00:00"},
        {"endDate", "2024-12-31 00:00:00"}, {"fee", 100}});
    const QString dbColumn = field.mid(3);
    // The stored text, to compare with after the refused save. The typed value is kept beside it,
    // because the fee is compared as a number below.
    const QString before = column(id, dbColumn);
    const QVariant held = cell(QStringLiteral("select %1 from S_CustomInfo where CustomId = ?").arg(dbColumn), {id});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    const QByteArray name = field.toLatin1();
    QLineEdit* line = edit(card, name.constData());
    focusOn(card, line);
    typeInto(card, name.constData(), typed);
    // Leaving the field says what is wrong; the text stays as typed, with the cursor, and the card holds the value
    // it had.
    m_messages->expect(MsgIcon::Warning, warning);
    QTest::keyClick(line, Qt::Key(key));
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(line->text(), typed);
    QVERIFY(line->hasFocus());
    // The record must still hold the old value while the box shows the wrong text. The fee is
    // compared as a number, and the other fields as dates read from the stored text.
    QVERIFY(CustomerRecord::sameValue(dbColumn, card->record().value(dbColumn),
        dbColumn == QLatin1String("fee") ? QVariant(held.toDouble()) : QVariant(DbDates::parse(before))));
    // Saving says it again and writes nothing.
    m_messages->expect(MsgIcon::Warning, warning);
    pressShortcut(card, "BB_Save", Qt::Key_S);
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(column(id, dbColumn), before);
    QCOMPARE(line->text(), typed);
    // Nothing was saved, so the opener would be told mrCancel. The refused save must not change
    // that.
    QCOMPARE(card->closeModalResult(), int(mrCancel));
    // So does closing, which keeps the card open.
    m_messages->expect(MsgIcon::Warning, warning);
    QTest::keyClick(line, Qt::Key_Escape);
    VERIFY_MESSAGES(*m_messages);
    QVERIFY(card->isVisible());
    // Mended, it is taken and saved.
    typeInto(card, name.constData(), mended);
    QTest::keyClick(line, Qt::Key(key));
    m_messages->expect(MsgIcon::Information, kSaved);
    pressShortcut(card, "BB_Save", Qt::Key_S);
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(column(id, dbColumn), stored);
}

// Each trigger makes one step of the save fail. In the rows that block the customer's own row the
// first write fails. In the other two the customer has been written already when the call records
// or the received messages refuse, so that write has to be taken back too.
void EditPersonTest::failedSaveLeavesTheRecordAsItWas_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("trigger");
    QTest::newRow("new customer, the row") << true
                                           << "create trigger refuse before insert on S_CustomInfo "
                                              "begin select raise(abort, '磁盘已满'); end";
    QTest::newRow("new customer, its call records") << true
                                                    << "create trigger refuse before update on S_TelRecord "
                                                       "begin select raise(abort, '磁盘已满'); end";
    QTest::newRow("customer on file, the row") << false
                                               << "create trigger refuse before update on S_CustomInfo "
                                                  "begin select raise(abort, '磁盘已满'); end";
    QTest::newRow("customer on file, received messages")
        << false << "create trigger refuse before update on Receive_Sms begin select raise(abort, '磁盘已满'); end";
}

// A save is one whole: customer, call records and received messages change together or not at all.
// After the failure the tables and the card must be as before, with the typed text still there;
// then the trigger goes, and the same card saves everything.
void EditPersonTest::failedSaveLeavesTheRecordAsItWas()
{
    QFETCH(bool, adding);
    QFETCH(QString, trigger);
    // This customer is in the table in the adding rows too, so a count of 1 after the failure
    // means that no half-saved newcomer was left.
    const int id = addCustomer({{"CustomName", "郑一"}, {"nodeId", 1}, {"mobileNo", "13800000001"},
        {"MobileType", "移动"}, {"userDefField3", "010"}});
    // A call and a message of the number typed below, without a customer. The save would assign
    // both, so the trigger on either table is really reached.
    QVERIFY(
        Db::exec(db(), QStringLiteral("insert into S_TelRecord (CustomId, userDefField5) values (-1, '13900000002')")));
    QVERIFY(
        Db::exec(db(), QStringLiteral("insert into Receive_Sms (MobileNo, CustomName) values ('13900000002', '')")));
    QVERIFY(Db::exec(db(), trigger));
    TFEditPerson* card = adding ? addCard() : editCard(id);
    const auto end = closeAtEnd(card);
    // The name changes in each row, so the customer's own row has to be written and the trigger on
    // it is reached as well.
    enterInto(card, "DB_CustomName", QStringLiteral("郑二"));
    // On a new card a filled area code keeps the place of the number from being offered. The
    // stored customer has one already.
    if (adding)
        enterInto(card, "DB_userDefField3", QStringLiteral("0000"));
    enterInto(card, "DB_mobileNo", QStringLiteral("13900000002"));
    m_messages->expect(MsgIcon::Error, QStringLiteral("无法保存人员信息。\n\r\n\r磁盘已满"));
    click(card, "BB_SaveClose");
    VERIFY_MESSAGES(*m_messages);
    QVERIFY(card->isVisible());
    QCOMPARE(cell(QStringLiteral("select count(*) from S_CustomInfo")).toInt(), 1);
    QCOMPARE(column(id, QStringLiteral("CustomName")), QStringLiteral("郑一"));
    QCOMPARE(column(id, QStringLiteral("mobileNo")), QStringLiteral("13800000001"));
    // The call still belongs to nobody and the message has no name. A step before the failing one
    // would show here if it had stayed.
    QCOMPARE(cell(QStringLiteral("select CustomId from S_TelRecord")).toInt(), -1);
    QCOMPARE(cell(QStringLiteral("select CustomName from Receive_Sms")).toString(), QString());
    // The card keeps what was typed, its mode and its result.
    QCOMPARE(edit(card, "DB_CustomName")->text(), QStringLiteral("郑二"));
    // The changes still count as unsaved. If the failed save had cleared that, closing would throw
    // the typed text away without asking.
    QVERIFY(card->hasUnsavedChanges());
    QCOMPARE(card->mode(), adding ? QStringLiteral("ADD") : QStringLiteral("EDIT"));
    QCOMPARE(card->currentCustomId(), adding ? -1 : id);
    QCOMPARE(card->currentCustomName(), adding ? QString() : QStringLiteral("郑一"));
    QCOMPARE(card->closeModalResult(), int(mrCancel));

    // Once the database takes the write again, the same card saves it all.
    QVERIFY(Db::exec(db(), QStringLiteral("drop trigger refuse")));
    m_messages->expect(MsgIcon::Information, kSaved);
    if (adding)
        m_messages->expect(MsgIcon::Question, kAnother, mrNo);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    // Read from the card, because for a new customer the id exists only now. The same checks then
    // serve for both kinds of row.
    const int saved = card->currentCustomId();
    QCOMPARE(column(saved, QStringLiteral("CustomName")), QStringLiteral("郑二"));
    QCOMPARE(cell(QStringLiteral("select CustomId from S_TelRecord")).toInt(), saved);
    QCOMPARE(cell(QStringLiteral("select CustomName from Receive_Sms")).toString(), QStringLiteral("郑二"));
    QCOMPARE(card->closeModalResult(), int(mrOk));
}

// A reminder lives in two places, the Events table and the calendar window's store. When a later
// step of the save fails, it has to be gone from both, or the calendar would show an event that
// the database does not have.
void EditPersonTest::failedSaveLeavesTheCalendarAsItWas()
{
    // The calendar window is created for this test and deleted in cleanup(). Its alarm timer is
    // turned off, so no reminder can fire in the middle of a check.
    FMySch = new TFMySch;
    FMySch->store().setAlarmTimerEnabled(false);
    const int id = addCustomer(
        {{"CustomName", "冯三"}, {"nodeId", 1}, {"CustomBirth", "1990-06-20 00:00:00"}, {"userDefField5", "不提醒"}});
    // The trigger blocks the update of call records. The record below has the telephone number
    // that is typed later, so that the save reaches this step.
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger refuse before update on S_TelRecord "
                       "begin select raise(abort, '磁盘已满'); end")));
    QVERIFY(
        Db::exec(db(), QStringLiteral("insert into S_TelRecord (CustomId, userDefField4) values (-1, '88889999')")));
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    // The stored setting was no reminder. Switching to the solar one makes the save write an event
    // before it gets to the call records.
    choose(card, "DB_userDefField5", QStringLiteral("公历提醒"));
    enterInto(card, "DB_ContactTel", QStringLiteral("88889999"));
    m_messages->expect(MsgIcon::Error, QStringLiteral("无法保存人员信息。\n\r\n\r磁盘已满"));
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    // The reminder written before the failing step is gone from the database and from the calendar.
    QCOMPARE(cell(QStringLiteral("select count(*) from Events")).toInt(), 0);
    QVERIFY(FMySch->store().events().isEmpty());

    QVERIFY(Db::exec(db(), QStringLiteral("drop trigger refuse")));
    m_messages->expect(MsgIcon::Information, kSaved);
    // The same card is saved once more without typing anything. It has to remember that the
    // reminder is still to be written, and write it once.
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(cell(QStringLiteral("select count(*) from Events")).toInt(), 1);
    QCOMPARE(FMySch->store().events().size(), 1);
    QCOMPARE(FMySch->store().events().first().Description, QStringLiteral("冯三:生日快乐[公历1990-6-20]"));
}

// Four calls without a customer are on file when a new customer is saved. Those of his mobile
// number and of his telephone become his, and numbers that are just alike stay unassigned.
void EditPersonTest::callRecordsOfANewCustomer()
{
    // Stores a call that belongs to nobody, marked by the customer id -1, and returns its id. Area
    // code, telephone and mobile number lie in three separate columns.
    const auto addCall = [](const QString& area, const QString& landline, const QString& mobile) {
        Db::exec(db(),
            QStringLiteral("insert into S_TelRecord (CustomId, userDefField3, userDefField4, userDefField5) "
                           "values (-1, ?, ?, ?)"),
            {area, landline, mobile});
        return cell(QStringLiteral("select max(TelRecordID) from S_TelRecord")).toInt();
    };
    // The second call has area code and number apart, while the card holds them as one text with a
    // hyphen. The third is a part of the telephone number, the fourth the mobile number without
    // its last digit; neither may match.
    const int byMobile = addCall(QString(), QString(), QStringLiteral("13912345678"));
    const int byLandline = addCall(QStringLiteral("0571"), QStringLiteral("88889999"), QString());
    const int partOfIt = addCall(QString(), QStringLiteral("8888"), QString());
    const int otherMobile = addCall(QString(), QString(), QStringLiteral("1391234567"));
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    enterInto(card, "DB_CustomName", QStringLiteral("陈五"));
    enterInto(card, "DB_userDefField3", QStringLiteral("0000"));
    enterInto(card, "DB_mobileNo", QStringLiteral("13912345678"));
    enterInto(card, "DB_ContactTel", QStringLiteral("0571-88889999"));
    m_messages->expect(MsgIcon::Information, kSaved).expect(MsgIcon::Question, kAnother, mrNo);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    const int id = card->currentCustomId();
    // Reads the customer a call belongs to now, where -1 still means nobody.
    const auto owner = [](int call) {
        return cell(QStringLiteral("select CustomId from S_TelRecord where TelRecordID = ?"), {call}).toInt();
    };
    QCOMPARE(owner(byMobile), id);
    QCOMPARE(owner(byLandline), id);
    QCOMPARE(owner(partOfIt), -1);
    QCOMPARE(owner(otherMobile), -1);
}

// Puts quotes, percent signs, underscores and SQL comment marks into the text boxes, saves, and
// compares a second card with the first. The texts must arrive unchanged, in the tables and back
// on the card.
void EditPersonTest::quotesAndPercentInEveryTextBox()
{
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    // Every question the texts raise (carrier, length, e-mail, identity number) is answered No.
    m_messages->allowOthers(mrNo);
    QMap<QString, QLineEdit*> typed;
    // The fields are found by their names, so a text field added to the card under a DB_ name is
    // covered without a change here.
    for (QLineEdit* line : card->findChildren<QLineEdit*>(QRegularExpression(QStringLiteral("^DB_")))) {
        const QString name = line->objectName();
        // Leaves out what cannot be typed in and the fields that take a date or an amount.
        // isHidden() is true for a field hidden itself, not for one whose page is just not in
        // front, so the fields of all pages are tried.
        if (line->isReadOnly() || !line->isEnabled() || line->isHidden() || name.endsWith(QLatin1String("Date"))
            || name == QLatin1String("DB_CustomBirth") || name == QLatin1String("DB_fee"))
            continue;
        // The age gets a text of 4 characters, the others one of 9 and more, so each kind of
        // special character is still covered.
        const QString text
            = name == QLatin1String("DB_CustomAge") ? QStringLiteral("'%_\"") : QStringLiteral("a'%b\"_;--");
        typeInto(card, name.toLatin1().constData(), text);
        typed.insert(name, line);
    }
    // Guards the loop above: if the names changed or the filter took too much, the test would
    // otherwise pass with hardly a field tried.
    QVERIFY(typed.size() >= 30);
    // The editable lists and the memo take the same texts.
    const QStringList combos = {QStringLiteral("DB_CustomPart"), QStringLiteral("DB_CustomPosition"),
        QStringLiteral("DB_CUSTOMNATION"), QStringLiteral("DB_CustomWork")};
    for (const QString& name : combos) {
        auto* combo = child<QComboBox>(card, name.toLatin1().constData());
        QVERIFY2(combo->isEditable(), qPrintable(name));
        combo->lineEdit()->selectAll();
        QTest::keyClick(combo->lineEdit(), Qt::Key_Backspace);
        typeText(combo->lineEdit(), QStringLiteral("c'%d\"_"));
    }
    auto* memo = child<QPlainTextEdit>(card, "DB_CustomMemo");
    memo->selectAll();
    QTest::keyClick(memo, Qt::Key_Backspace);
    typeText(memo, QStringLiteral("m'%\"_"));
    QTest::keyClick(memo, Qt::Key_Return);
    typeText(memo, QStringLiteral("%'--"));
    // Return in the memo makes a line break, stored as a single \n. The text below compares it in
    // the card and in the table.
    const QString memoText = QStringLiteral("m'%\"_\n%'--");
    QCOMPARE(memo->toPlainText(), memoText);
    click(card, "BB_Save");
    // The texts raise an unknown number of questions, so the test does not expect a fixed list of
    // messages. It looks for the save notice among those shown and prints them all if it is not
    // there.
    QVERIFY2(m_messages->texts().contains(kSaved), qPrintable(m_messages->texts().join('|')));
    TFEditPerson* again = editCard(id);
    const auto endAgain = closeAtEnd(again);
    // Compared with what the first card still shows, not with the constant, so a text that a field
    // has taken in its own way would count as equal in both cards.
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        QCOMPARE(edit(again, it.key().toLatin1().constData())->text(), it.value()->text());
    for (const QString& name : combos) {
        QCOMPARE(child<QComboBox>(again, name.toLatin1().constData())->currentText(), QStringLiteral("c'%d\"_"));
        QCOMPARE(column(id, name.mid(3)), QStringLiteral("c'%d\"_"));
    }
    QCOMPARE(child<QPlainTextEdit>(again, "DB_CustomMemo")->toPlainText(), memoText);
    QCOMPARE(column(id, QStringLiteral("CustomMemo")), memoText);
    QCOMPARE(column(id, QStringLiteral("CustomName")), QStringLiteral("a'%b\"_;--"));
    // There is still the one customer, with his row changed and no other row added or lost.
    QCOMPARE(cell(QStringLiteral("select count(*) from S_CustomInfo")).toInt(), 1);
}

// Types a name of 200 characters where 40 are allowed. The save has to refuse it with both numbers
// and write nothing.
void EditPersonTest::tooLongNameIsRefused()
{
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    // Turns to another page first, to see that the card goes back to the page with the name. The
    // field is typed in without being left, so it is the save that finds the length.
    child<QTabWidget>(card, "PC_editPerson")->setCurrentIndex(1);
    typeInto(card, "DB_CustomName", QString(200, QLatin1Char('x')));
    m_messages->expect(MsgIcon::Warning, QStringLiteral("姓名最多只能填写40个字，现在是200个字，请修改后再保存。"));
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(child<QTabWidget>(card, "PC_editPerson")->currentIndex(), 0);
    QCOMPARE(column(id, QStringLiteral("CustomName")), QStringLiteral("原名"));
    QCOMPARE(card->closeModalResult(), int(mrCancel));
}

// Return and the Enter of the number pad both break the line in the memo, while in a line edit
// Return moves to the next field. Both have to work on the same card.
void EditPersonTest::enterInTheMemoIsALineBreak()
{
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* memo = child<QPlainTextEdit>(card, "DB_CustomMemo");
    focusOn(card, memo);
    QTest::keyClicks(memo, QStringLiteral("ab"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("cd"));
    QTest::keyClick(memo, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(memo, QStringLiteral("ef"));
    QCOMPARE(memo->toPlainText(), QStringLiteral("ab\ncd\nef"));
    QVERIFY(memo->hasFocus());
    // The record follows the memo while it is typed in. The cursor is still there, so leaving it
    // is not needed for the text to count.
    QCOMPARE(card->record().text(QStringLiteral("CustomMemo")), QStringLiteral("ab\ncd\nef"));

    // In a line edit Enter still moves on.
    QLineEdit* name = edit(card, "DB_CustomName");
    showPageOf(card, name);
    name->setFocus();
    QVERIFY(name->hasFocus());
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY(!name->hasFocus());
    // The focus has to land on another field of the card and not be lost. The two checks after
    // Return cover both.
    QVERIFY(QApplication::focusWidget());
    QVERIFY(card->isAncestorOf(QApplication::focusWidget()));

    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(column(id, QStringLiteral("CustomMemo")), QStringLiteral("ab\ncd\nef"));
}

// Cancel keeps the card open with nothing stored; No closes it and drops the change; Yes saves
// first, which makes the result mrOk.
void EditPersonTest::closingAsksAboutUnsavedChanges_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("result");
    QTest::newRow("cancel") << int(mrCancel) << false << "原名" << int(mrCancel);
    QTest::newRow("no") << int(mrNo) << true << "原名" << int(mrCancel);
    QTest::newRow("yes") << int(mrYes) << true << "新名" << int(mrOk);
}

// Presses Esc on a card with a changed name and gives one of the three answers.
void EditPersonTest::closingAsksAboutUnsavedChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(QString, stored);
    QFETCH(int, result);
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    // The field being typed in counts although it was not left.
    typeInto(card, "DB_CustomName", QStringLiteral("新名"));
    m_messages->expect(MsgIcon::Warning, kUnsaved, answer);
    if (answer == mrYes)
        m_messages->expect(MsgIcon::Information, kSaved);
    QTest::keyClick(card, Qt::Key_Escape);
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(card->isHidden(), closed);
    QCOMPARE(column(id, QStringLiteral("CustomName")), stored);
    // While the card is still open it has no result yet, so this is checked for the closed ones.
    if (closed)
        QCOMPARE(card->modalResult(), result);
}

// Opens the card for a user with three denial flags set. Together they turn off both save buttons,
// show the telephone numbers as dots and lock the page tsMember.
void EditPersonTest::denyFlags()
{
    // In these columns a 1 takes a right away. The rights are read for the logged-in user, so the
    // user is changed before the card is made.
    QVERIFY(Db::exec(db(), QStringLiteral("insert into S_User (user_name, L2, L14, L18) values ('店员', 1, 1, 1)")));
    DM_ADOConn->setLogUser(cell(QStringLiteral("select max(user_Id) from S_User")).toInt(), QStringLiteral("店员"));
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}, {"mobileNo", "13800000000"}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    QVERIFY(!child<QPushButton>(card, "BB_Save")->isEnabled());
    QVERIFY(!child<QPushButton>(card, "BB_SaveClose")->isEnabled());
    QCOMPARE(edit(card, "DB_mobileNo")->echoMode(), QLineEdit::Password);
    QCOMPARE(edit(card, "DB_ContactTel")->echoMode(), QLineEdit::Password);
    QVERIFY(!child<QWidget>(card, "tsMember")->isEnabled());
    // Without the right to save, closing never asks.
    enterInto(card, "DB_CustomName", QStringLiteral("新名"));
    click(card, "BB_Close");
    VERIFY_MESSAGES(*m_messages);
    QVERIFY(card->isHidden());
    // The name typed above is dropped without a word, as there was no right to save it.
    QCOMPARE(column(id, QStringLiteral("CustomName")), QStringLiteral("原名"));
}

// The card stores the index of its lower tab on closing, in faceNum of S_ComSetup, and the next
// card opens on it. The first card has to start at 0, or finding 3 later would prove nothing.
void EditPersonTest::lowerTabIsKept()
{
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    auto* tabs = child<QTabWidget>(card, "pgcOther");
    QCOMPARE(tabs->currentIndex(), 0);
    tabs->setCurrentIndex(3);
    click(card, "BB_Close");
    QVERIFY(card->isHidden());
    QCOMPARE(cell(QStringLiteral("select faceNum from S_ComSetup")).toInt(), 3);
    TFEditPerson* again = editCard(id);
    const auto end = closeAtEnd(again);
    QCOMPARE(child<QTabWidget>(again, "pgcOther")->currentIndex(), 3);
}

// Adds a colleague from a card of a stored customer. The second card runs while the first is open,
// and mode, id and name of the first must be untouched when it returns.
void EditPersonTest::sameCompanyCardKeepsItsOwnState()
{
    const int id = addCustomer({{"CustomName", "甲"}, {"nodeId", 1}, {"CustomCompany", "长城公司"},
        {"userDefField3", "010"}, {"CustomCity", "北京"}, {"customweb", "http://example.com"}});
    addCustomer({{"CustomName", "丙"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    // This company name is a part of the other one. It must not count as the same company, so the
    // tab shows 1 colleague and not 2.
    addCustomer({{"CustomName", "丁"}, {"nodeId", 1}, {"CustomCompany", "长城"}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* tabs = child<QTabWidget>(card, "pgcOther");
    QCOMPARE(tabs->tabText(4), QStringLiteral("同单位联系人(1)"));
    bool added = false;
    // The handler runs inside the click on btnCompanyAdd further down. The new card brings the
    // company, the web page and the directory along, and the company field is locked.
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* contact) {
        added = true;
        QCOMPARE(contact->windowTitle(), QStringLiteral("新增同单位其他联系人资料"));
        QCOMPARE(contact->mode(), QStringLiteral("ADD"));
        QCOMPARE(edit(contact, "DB_CustomCompany")->text(), QStringLiteral("长城公司"));
        QVERIFY(!edit(contact, "DB_CustomCompany")->isEnabled());
        QCOMPARE(edit(contact, "DB_customweb")->text(), QStringLiteral("http://example.com"));
        QCOMPARE(edit(contact, "E_className")->text(), QStringLiteral("北京客户"));
        enterInto(contact, "DB_CustomName", QStringLiteral("乙某"));
        m_messages->expect(MsgIcon::Information, kSaved);
        click(contact, "BB_SaveClose");
    });
    click(card, "btnCompanyAdd");
    QVERIFY(added);
    VERIFY_MESSAGES(*m_messages);
    // The new row holds the company and the area code taken from the opener, although neither was
    // typed on the new card.
    QCOMPARE(cell(QStringLiteral("select CustomCompany || userDefField3 from S_CustomInfo where CustomName = '乙某'"))
                 .toString(),
        QStringLiteral("长城公司010"));
    QCOMPARE(card->currentCustomId(), id);
    QCOMPARE(card->currentCustomName(), QStringLiteral("甲"));
    QCOMPARE(card->mode(), QStringLiteral("EDIT"));
    // The save happened on the other card. This one has stored nothing and still answers mrCancel,
    // but its tab counts the new colleague.
    QCOMPARE(card->closeModalResult(), int(mrCancel));
    QCOMPARE(tabs->tabText(4), QStringLiteral("同单位联系人(2)"));
}

// Adds three colleagues on one card, by the three ways to a new one: the opening itself, Yes to
// the question after the save, and the command BB_append. The company's details have to be there
// each time and not just for the first.
void EditPersonTest::colleaguesAddedOneAfterAnotherKeepTheCompany()
{
    const int id = addCustomer({{"CustomName", "甲"}, {"nodeId", 1}, {"CustomCompany", "长城公司"},
        {"userDefField3", "010"}, {"CustomCity", "北京"}, {"CompanyAddress", "长安街1号"},
        {"customweb", "http://example.com"}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* tabs = child<QTabWidget>(card, "pgcOther");
    QCOMPARE(tabs->tabText(4), QStringLiteral("同单位联系人(0)"));
    // Each new colleague as the card shows him: mode, company and address, whether the company can be changed.
    QStringList shown;
    // Writes the state of the card as one text, with a word at the end if the company could be
    // changed by typing or from the list. The three looks can then be compared with one expected
    // text.
    const auto look = [&shown](TFEditPerson* contact) {
        shown << contact->mode() + QLatin1Char(' ') + edit(contact, "DB_CustomCompany")->text() + QLatin1Char('/')
                + edit(contact, "DB_CompanyAddress")->text()
                + (edit(contact, "DB_CustomCompany")->isEnabled()
                        || child<QPushButton>(contact, "btnCompanyList")->isEnabled()
                        ? QStringLiteral(" changeable")
                        : QString());
    };
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* contact) {
        const auto closeContact = closeAtEnd(contact);
        look(contact);
        // The first colleague, then the next one from the question after the save.
        enterInto(contact, "DB_CustomName", QStringLiteral("乙"));
        // Yes keeps the card in adding mode with a fresh colleague. After the second save No
        // leaves it on the one just saved, so BB_append has to start the third.
        m_messages->expect(MsgIcon::Information, kSaved).expect(MsgIcon::Question, kAnother, mrYes);
        click(contact, "BB_Save");
        look(contact);
        enterInto(contact, "DB_CustomName", QStringLiteral("丙"));
        m_messages->expect(MsgIcon::Information, kSaved).expect(MsgIcon::Question, kAnother, mrNo);
        click(contact, "BB_Save");
        // And one more with "新增".
        click(contact, "BB_append");
        look(contact);
        enterInto(contact, "DB_CustomName", QStringLiteral("丁"));
        m_messages->expect(MsgIcon::Information, kSaved);
        click(contact, "BB_SaveClose");
    });
    click(card, "btnCompanyAdd");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(shown, QStringList(3, QStringLiteral("ADD 长城公司/长安街1号")));
    // group_concat joins the rows in the order the inner query delivers them, by id, which is the
    // order they were added in. Each has to carry all five details of the company.
    QCOMPARE(cell(QStringLiteral("select group_concat(CustomName || ':' || CustomCompany || userDefField3 || "
                                 "CustomCity || CompanyAddress || customweb, ',') from (select * from S_CustomInfo "
                                 "where CustomId <> ? order by CustomId)"),
                 {id})
                 .toString(),
        QStringLiteral("乙:长城公司010北京长安街1号http://example.com,丙:长城公司010北京长安街1号http://example.com,"
                       "丁:长城公司010北京长安街1号http://example.com"));
    QCOMPARE(tabs->tabText(4), QStringLiteral("同单位联系人(3)"));
}

// Details that the card filled in from the opener are no changes, neither on opening nor for the
// next colleague after a save. What the user types afterwards is.
void EditPersonTest::untouchedColleagueCardClosesWithoutAsking()
{
    const int id = addCustomer(
        {{"CustomName", "甲"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}, {"userDefField3", "010"}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    // What the card saw, checked once its modal run is over (a failed check must not leave it open).
    QList<bool> seen;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* contact) {
        const auto closeContact = closeAtEnd(contact);
        // The company's details are the opener's, not the user's: nothing to ask about.
        seen << !contact->hasUnsavedChanges();
        QTest::keyClick(contact, Qt::Key_Escape);
        seen << contact->isHidden();
    });
    click(card, "btnCompanyAdd");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(seen, QList<bool>({true, true}));
    QCOMPARE(cell(QStringLiteral("select count(*) from S_CustomInfo")).toInt(), 1);

    // After a save, the next colleague left untouched closes without a question too; one typed in asks.
    seen.clear();
    // The second run saves one colleague, looks at the empty next one, types a name and then tries
    // to close twice.
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* contact) {
        const auto closeContact = closeAtEnd(contact);
        enterInto(contact, "DB_CustomName", QStringLiteral("乙"));
        m_messages->expect(MsgIcon::Information, kSaved).expect(MsgIcon::Question, kAnother, mrYes);
        click(contact, "BB_Save");
        seen << !contact->hasUnsavedChanges();
        typeInto(contact, "DB_CustomName", QStringLiteral("丙"));
        seen << contact->hasUnsavedChanges();
        // Cancel keeps the card open with the typed name, and No closes it without saving. The two
        // results are noted one after the other.
        m_messages->expect(MsgIcon::Warning, kUnsaved, mrCancel);
        QTest::keyClick(contact, Qt::Key_Escape);
        seen << contact->isVisible();
        m_messages->expect(MsgIcon::Warning, kUnsaved, mrNo);
        QTest::keyClick(contact, Qt::Key_Escape);
        seen << contact->isHidden();
    });
    click(card, "btnCompanyAdd");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(seen, QList<bool>({true, true, true, true}));
    // One colleague has been stored. The name typed for the second must not be in the table.
    QCOMPARE(cell(QStringLiteral("select group_concat(CustomName) from S_CustomInfo where CustomId <> ?"), {id})
                 .toString(),
        QStringLiteral("乙"));
}

// Looks at the lines of one customer's sales, the totals over them and the search by name and
// number, with another customer's sale in the table to be left out.
void EditPersonTest::salesTabSearchesTheCustomersLines()
{
    const int id = addCustomer({{"CustomName", "买家"}, {"nodeId", 1}});
    const int other = addCustomer({{"CustomName", "别人"}, {"nodeId", 1}});
    // One goods number contains a percent sign, and one name is the beginning of another. The
    // searches below use both.
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName) values "
                       "(1, 1, 'A-100', '苹果'), (2, 1, 'B%200', '苹果汁'), (3, 1, 'C-300', '梨')")));
    // The first sale belongs to the customer on the card, the second to somebody else. Its line
    // must show up neither in the count nor in the sums.
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney) values "
                       "('1', '2024-06-01 00:00:00', ?, 30), ('2', '2024-06-02 00:00:00', ?, 5)"),
        {id, other}));
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney) values "
                       "('1', 1, 2, 10), ('1', 2, 1, 12), ('1', 3, 4, 8), ('2', 3, 1, 5)")));
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* tabs = child<QTabWidget>(card, "pgcOther");
    // Counted and named by workers: the caption and the names come when they answer.
    QTRY_COMPARE(tabs->tabText(3), QStringLiteral("销售明细(3)"));
    // The button shows the number and the sum of the sales from S_SaleMaster. The footer below
    // adds up the lines of S_SaleSlave: 10, 12 and 8 make 30.00.
    QCOMPARE(child<QPushButton>(card, "btnSaleList")->text(), QStringLiteral("销售记录(1笔30元)"));
    auto* names = child<QComboBox>(card, "cbbGoodsName");
    QTRY_COMPARE(names->count(), 3);
    QCOMPARE(names->itemText(0), QStringLiteral("梨"));
    auto* grid = child<DataGrid>(card, "DBGE_Sale");
    QCOMPARE(grid->footerText(0, grid->columnOf(QStringLiteral("SaleSlaveMoney"))), QStringLiteral("30.00"));

    // The name is searched as a part, so it finds both the goods of that name and the longer one,
    // 2 lines. The name stays in its box for the next search.
    typeText(names->lineEdit(), QStringLiteral("苹果"));
    click(card, "btnSaleFind");
    QTRY_COMPARE(tabs->tabText(3), QStringLiteral("销售明细(2)"));
    // Both conditions apply; a percent sign is a character like any other.
    typeInto(card, "edtGoodsNo", QStringLiteral("B%"));
    click(card, "btnSaleFind");
    QTRY_COMPARE(tabs->tabText(3), QStringLiteral("销售明细(1)"));
    QCOMPARE(grid->model()->data(grid->model()->index(0, grid->columnOf(QStringLiteral("GoodsName")))).toString(),
        QStringLiteral("苹果汁"));
}

namespace {
// Three lines of one customer: 苹果 (A-100) paid, 苹果汁 (B-200) and 梨 (C-300) on a sale not yet paid.
int addSalesOfThreeGoods()
{
    const int id = addCustomer({{"CustomName", "买家"}, {"nodeId", 1}});
    // The first goods and their sale are the paid case, and both others hang on the second sale.
    // The unit in StrDef1 gives each of the goods a value beside name and number.
    Db::exec(db(),
        QStringLiteral("insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName, StrDef1) values "
                       "(1, 1, 'A-100', '苹果', '箱'), (2, 1, 'B-200', '苹果汁', '瓶'), (3, 1, 'C-300', '梨', '斤')"));
    // SendDate is what tells a paid sale from an unpaid one: the second has null there. Its total
    // of 30.5 is the sum of its two lines, 12.5 and 4 times 4.5.
    Db::exec(db(),
        QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney, SendDate) values "
                       "('1', '2024-06-01 00:00:00', ?, 20, '2024-06-03 00:00:00'), "
                       "('2', '2024-06-02 00:00:00', ?, 30.5, null)"),
        {id, id});
    Db::exec(db(),
        QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlavePrice, "
                       "SaleSlaveDisCount, SaleSlaveMoney) values ('1', 1, 2, 10, 1, 20), "
                       "('2', 2, 1, 12.5, 1, 12.5), ('2', 3, 4, 4.5, 1, 18)"));
    return id;
}
} // namespace

// Both search fields compare parts of the text: B-2 is contained in one number, and the name in
// two of the three.
void EditPersonTest::enterInTheSalesSearchFinds_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("found");
    QTest::newRow("goods number") << "edtGoodsNo"
                                  << "B-2" << 1;
    QTest::newRow("goods name") << "cbbGoodsName"
                                << "苹果" << 2;
}

// Return in a search field has to run the search. It must not reach the dial command or close the
// card, as a default button could make it do.
void EditPersonTest::enterInTheSalesSearchFinds()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, found);
    const int id = addSalesOfThreeGoods();
    bool dialed = false;
    // The telephone functions are shared by all cards, so the old ones are kept and put back at
    // the end by the guard, also after a failed check.
    const TFEditPerson::Telephone before = TFEditPerson::telephone();
    TFEditPerson::Telephone counting;
    counting.dial = [&dialed](TFEditPerson*) { dialed = true; };
    TFEditPerson::setTelephone(counting);
    const auto restore = qScopeGuard([before] { TFEditPerson::setTelephone(before); });
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* tabs = child<QTabWidget>(card, "pgcOther");
    tabs->setCurrentIndex(3);
    QTRY_COMPARE(tabs->tabText(3), QStringLiteral("销售明细(3)"));
    // Typing into the list of goods names goes to its line edit. The condition gives the line edit
    // in both cases, so the rest of the test is the same for both rows.
    auto* box = field == QLatin1String("edtGoodsNo") ? edit(card, "edtGoodsNo")
                                                     : child<QComboBox>(card, "cbbGoodsName")->lineEdit();
    box->setFocus();
    typeText(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    // The lines are counted off the window thread: "(…)" until then.
    QTRY_COMPARE(tabs->tabText(3), QStringLiteral("销售明细(%1)").arg(found));
    QVERIFY(!dialed);
    QVERIFY(card->isVisible());
}

// Checks the grid of the sales: its visible columns in order, red for unpaid lines, the colours of
// a selected line, and amounts with two decimals.
void EditPersonTest::salesTabShowsUnpaidLinesRedAndMoneyWithDecimals()
{
    const int id = addSalesOfThreeGoods();
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* grid = child<DataGrid>(card, "DBGE_Sale");
    QStringList titles;
    for (int column : grid->visibleColumns())
        titles << grid->columnTitle(column);
    QCOMPARE(titles,
        (QStringList {
            "销售日期", "货号", "产品名称", "规格型号", "销售数量", "销售价格", "折扣", "销售金额", "付款日期"}));
    const QAbstractItemModel* model = grid->model();
    // The lines are counted by a worker.
    QTRY_COMPARE(model->rowCount(), 3);
    // Reads a cell by row and field name. Looking the column up by name keeps the test independent
    // of where the column stands.
    const auto text = [&](int row, const char* field) {
        return model->data(model->index(row, grid->columnOf(QLatin1String(field)))).toString();
    };
    // Newest sale first: its two lines are unpaid.
    for (int row = 0; row < model->rowCount(); ++row) {
        // A line counts as paid when its sale has a SendDate, and that is the case for one of the
        // goods. The colour is then checked in each visible column, since the whole line has to be
        // red.
        const bool paid = !text(row, "SendDate").isEmpty();
        QCOMPARE(paid, text(row, "GoodsNo") == QLatin1String("A-100"));
        for (int column : grid->visibleColumns()) {
            const QColor look = grid->cellLook(row, column, false).foreground;
            QCOMPARE(look == QColor(Qt::red), !paid);
        }
        // A selected line keeps the selection's colours.
        QVERIFY(!grid->cellLook(row, grid->columnOf(QStringLiteral("GoodsName")), true).foreground.isValid());
    }
    QStringList prices;
    QStringList amounts;
    for (int row = 0; row < model->rowCount(); ++row) {
        prices << text(row, "SaleSlavePrice");
        amounts << text(row, "SaleSlaveMoney");
    }
    // The order of two lines of the same sale is not laid down, so both lists are sorted before
    // comparing. They are sorted as text, which puts 4.50 after 12.50.
    prices.sort();
    amounts.sort();
    QCOMPARE(prices, (QStringList {"10.00", "12.50", "4.50"}));
    QCOMPARE(amounts, (QStringList {"12.50", "18.00", "20.00"}));
}

// Picks another company in the search window. The tab with the colleagues has to follow at once,
// before anything is saved: first 1 colleague, then the 3 of the new company.
void EditPersonTest::companyChosenFromTheListReloadsTheSameCompanyTab()
{
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    addCustomer({{"CustomName", "李四"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    for (const char* name : {"王五", "赵六", "钱七"})
        addCustomer({{"CustomName", name}, {"nodeId", 1}, {"CustomCompany", "长城贸易"}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* tabs = child<QTabWidget>(card, "pgcOther");
    QCOMPARE(tabs->tabText(4), QStringLiteral("同单位联系人(1)"));
    ModalDriver::whenModal<TFSearchCompany>([](TFSearchCompany* search) {
        search->edtCompany->setText(QStringLiteral("长城"));
        search->BB_Query->click();
        // The row is looked for by its company name, so the test does not depend on the order of
        // the list.
        for (int row = 0; row < search->model()->rowCount(); ++row) {
            if (search->model()->value(row, QStringLiteral("CustomCompany")).toString() == QStringLiteral("长城贸易"))
                search->DBGE_Company->setCurrentRow(row);
        }
        search->BB_Select->click();
    });
    click(card, "btnCompanyList");
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(edit(card, "DB_CustomCompany")->text(), QStringLiteral("长城贸易"));
    QCOMPARE(tabs->tabText(4), QStringLiteral("同单位联系人(3)"));
    auto* grid = child<DataGrid>(card, "DBGE_Company");
    QStringList names;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        names
            << grid->model()->data(grid->model()->index(row, grid->columnOf(QStringLiteral("CustomName")))).toString();
    // Sorted, because the order in the grid is not what is tested. The expected names are written
    // in the same order of characters.
    names.sort();
    QCOMPARE(names, (QStringList {"王五", "赵六", "钱七"}));
}

// Searches with Return and takes the first hit with Return in the grid, without the mouse. It also
// checks that the single column of the window fills its width.
void EditPersonTest::companySearchTakesEnterAfterAQuery()
{
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}});
    for (const char* company : {"长城公司", "长城贸易", "大长城"})
        addCustomer({{"CustomName", "同事"}, {"nodeId", 1}, {"CustomCompany", QString::fromUtf8(company)}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    edit(card, "DB_CustomCompany")->setText(QStringLiteral("贸易"));
    // Measured inside the handler, while the window is there, and checked after it has closed. A
    // failed check inside would leave the modal window open.
    int width = 0;
    int room = 0;
    ModalDriver::whenModal<TFSearchCompany>([&](TFSearchCompany* search) {
        QTableView* view = search->DBGE_Company->view();
        QTRY_VERIFY(view->isVisible());
        // The one column fills the grid.
        width = view->columnWidth(search->DBGE_Company->columnOf(QStringLiteral("CustomCompany")));
        room = view->viewport()->width();
        // A query by Enter in the field, then Enter in the grid takes its first row.
        search->edtCompany->setText(QStringLiteral("长城"));
        QTest::keyClick(search->edtCompany, Qt::Key_Return);
        QTest::keyClick(view, Qt::Key_Return);
    });
    click(card, "btnCompanyList");
    QVERIFY(!ModalDriver::timedOut());
    // Two pixels are allowed for the frame or a rounding. The message names both widths if the
    // column is narrower.
    QVERIFY2(width >= room - 2, qPrintable(QStringLiteral("%1 of %2").arg(width).arg(room)));
    QCOMPARE(edit(card, "DB_CustomCompany")->text(), QStringLiteral("大长城"));
}

// The window opens with the company of the card in its field. Typing has to replace it, so the
// word is searched alone and not behind the old name.
void EditPersonTest::companySearchTypingReplacesTheCompanyItOpensWith()
{
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    for (const char* company : {"长城公司", "长城贸易", "黄河贸易"})
        addCustomer({{"CustomName", "同事"}, {"nodeId", 1}, {"CustomCompany", QString::fromUtf8(company)}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    QString typedInto;
    QString keyword;
    QStringList listed;
    ModalDriver::whenModal<TFSearchCompany>([&](TFSearchCompany* search) {
        // The focus is settled when the window has become active; asked earlier it could still be
        // on the card.
        QTRY_VERIFY(search->isActiveWindow());
        // The keys go where the focus is, as a user's do.
        QWidget* focused = QApplication::focusWidget();
        // Without a focused widget there is nothing to type into. The window is closed so that the
        // click on the card returns, and the checks below then fail on the empty texts.
        if (!focused) {
            search->BB_Close->click();
            return;
        }
        typedInto = focused->objectName();
        // The line break at the end is typed as Return and starts the search. The keyword and the
        // rows are read after it.
        typeText(focused, QStringLiteral("贸易\n"));
        keyword = search->edtCompany->text();
        for (int row = 0; row < search->model()->rowCount(); ++row)
            listed << search->model()->value(row, QStringLiteral("CustomCompany")).toString();
        search->BB_Close->click();
    });
    click(card, "btnCompanyList");
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(typedInto, QStringLiteral("edtCompany"));
    QCOMPARE(keyword, QStringLiteral("贸易"));
    QCOMPARE(listed, (QStringList {QStringLiteral("长城贸易"), QStringLiteral("黄河贸易")}));
}

// The first row is the hard case: with neither a company nor a mobile number there is nothing to
// look for, and the card must not read whole tables to find that out.
void EditPersonTest::cardOpensThroughIndexes_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("colleagues");
    QTest::newRow("walk-in customer: no company, no mobile")
        << QString() << QString() << QStringLiteral("同单位联系人(0)");
    QTest::newRow("a company and a mobile")
        << QStringLiteral("长城公司") << QStringLiteral("13900000001") << QStringLiteral("同单位联系人(2)");
}

// Records the statements that run on the card's connection while it opens and looks at how each
// one read its tables. A card that steps through whole tables would get slower with the size of
// the book.
void EditPersonTest::cardOpensThroughIndexes()
{
    QFETCH(QString, company);
    QFETCH(QString, mobile);
    QFETCH(QString, colleagues);
    // Others in the book with their sales, messages, calls and contacts, two of them of the same company.
    for (int i = 0; i < 4; ++i) {
        // Two of the four others have the company of the second data row, which gives the expected
        // 2 colleagues. Each also gets a sale, a call, a message and a contact, so no table is
        // empty.
        const int other = addCustomer({{"CustomName", QStringLiteral("客户%1").arg(i)}, {"nodeId", 1},
            {"CustomCompany", i < 2 ? QStringLiteral("长城公司") : QStringLiteral("别家")},
            {"mobileNo", QStringLiteral("1380000000%1").arg(i)}});
        QVERIFY(Db::exec(db(),
            QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney) values (?, ?, ?, 7)"),
            {QStringLiteral("9%1").arg(i), QStringLiteral("2024-06-01 00:00:00"), other}));
        QVERIFY(Db::exec(db(), QStringLiteral("insert into S_TelRecord (CustomId, userDefField5) values (?, ?)"),
            {other, QStringLiteral("1380000000%1").arg(i)}));
        QVERIFY(Db::exec(db(), QStringLiteral("insert into Receive_Sms (MobileNo, sms_content) values (?, '好')"),
            {QStringLiteral("1380000000%1").arg(i)}));
        QVERIFY(Db::exec(db(),
            QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recSubject) values (?, ?, '来电')"),
            {other, QStringLiteral("电话")}));
    }
    const int id
        = addCustomer({{"CustomName", "散客"}, {"nodeId", 1}, {"CustomCompany", company}, {"mobileNo", mobile}});
    // The two sales make 30.25; the button shows the sum in whole yuan, as 30.
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney) values "
                       "('1', '2024-06-01 00:00:00', ?, 20.25), ('2', '2024-06-02 00:00:00', ?, 10)"),
        {id, id}));
    // The log starts after the rows are written and before the card is made. It therefore holds
    // what the opening reads and not the inserts above.
    StatementLog log(db());
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    // Painting makes the grids fetch their rows. Those statements belong to the opening too and
    // have to be in the log.
    QApplication::processEvents(); // painted
    // What the window thread read while the card opened it found through indexes: no statement stepped through a
    // table of customers, sales, messages, calls or contacts (a list without rows stops before it reads one).
    QStringList walked;
    for (const StatementLog::Scan& scan : std::as_const(log.scans)) {
        // A statement that names one of these tables is listed once with the number of steps it
        // took, even if it names several. The list is printed when the check fails.
        for (const char* table : {"S_CustomInfo", "S_SaleMaster", "S_SaleSlave", "S_CustomHistory", "S_TelRecord",
                 "S_SmsLog", "Receive_Sms"}) {
            if (scan.sql.contains(QLatin1String(table), Qt::CaseInsensitive)) {
                walked << QStringLiteral("%1 rows: %2").arg(scan.steps).arg(scan.sql);
                break;
            }
        }
    }
    QVERIFY2(walked.isEmpty(), qPrintable(walked.join(QLatin1Char('\n'))));
    // The sales button's count and sum come from the index alone: the walk-in customer has tens of thousands.
    const QStringList sums = log.containing(QStringLiteral("sum(SaleMoney)"));
    QCOMPARE(sums.size(), 1);
    // The plan is asked for the very text that was logged. In SQLite the fourth column of the plan
    // describes each step, and COVERING INDEX there means that the table itself is not read.
    QSqlQuery plan = Db::query(db(), QStringLiteral("explain query plan ") + sums.first());
    QStringList details;
    while (plan.next())
        details << plan.value(3).toString();
    QVERIFY2(details.join(QLatin1Char('\n')).contains(QLatin1String("COVERING INDEX")),
        qPrintable(sums.first() + QStringLiteral(" -> ") + details.join(QLatin1Char('\n'))));
    // The same figures as ever.
    QCOMPARE(child<QPushButton>(card, "btnSaleList")->text(), QStringLiteral("销售记录(2笔30元)"));
    QCOMPARE(child<QPushButton>(card, "btnRecvSms")->text(), QStringLiteral("已收短信(0条)"));
    auto* tabs = child<QTabWidget>(card, "pgcOther");
    QCOMPARE(tabs->tabText(tabs->indexOf(child<QWidget>(card, "tsCompany"))), colleagues);
    QCOMPARE(tabs->tabText(0), QStringLiteral("客户跟踪(0)"));
}

// The count and both sums of the lines have to come from a worker's connection, in one statement
// for each search. The log sits on the card's own connection, so any counting that still runs
// there is caught.
void EditPersonTest::salesTabCountsAndSumsInOneStatementAQuery()
{
    const int id = addCustomer({{"CustomName", "买家"}, {"nodeId", 1}});
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_GoodsLib (GoodsLibId, GoodsTypeId, GoodsNo, GoodsName) values "
                       "(1, 1, 'A-100', '苹果'), (2, 1, 'C-300', '梨')")));
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, CustomID, SaleMoney) values "
                       "('1', '2024-06-01 00:00:00', ?, 110.675)"),
        {id}));
    // The amounts end in half a cent on purpose: 100.5 and 10.175 make 110.675, which has to be
    // shown as 110.68.
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney) values "
                       "('1', 1, 1.5, 100.5), ('1', 2, 2, 10.175)")));
    // Statements over the customer's sale lines that count or sum, on the card's own connection (the empty card
    // before him counts its no lines there, in one statement).
    StatementLog log(db());
    // Returns the statements on sale lines that count or sum and were run on the card's own
    // connection. An empty list is what the test wants.
    const auto countsAndSums = [&log] {
        QStringList found;
        for (const QString& s : log.containing(QStringLiteral("S_SaleSlave"))) {
            if (s.contains(QStringLiteral("sum("), Qt::CaseInsensitive)
                || s.contains(QStringLiteral("count(*)"), Qt::CaseInsensitive))
                found << s;
        }
        // The empty card that comes before the loaded customer counts with CustomId = NULL. One
        // such statement with two sums is accepted and taken out of the result. If there are more,
        // or one of another form, everything found is returned, so the check fails and shows it.
        const QStringList empty = found.filter(QStringLiteral("CustomId = NULL"));
        if (empty.size() > 1 || (empty.size() == 1 && empty.first().count(QStringLiteral("sum(")) != 2))
            return found;
        for (const QString& s : empty)
            found.removeOne(s);
        return found;
    };
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* grid = child<DataGrid>(card, "DBGE_Sale");
    auto* tabs = child<QTabWidget>(card, "pgcOther");
    tabs->setCurrentIndex(3);
    QTRY_COMPARE(tabs->tabText(3), QStringLiteral("销售明细(2)"));
    // Halves of a cent away from zero: 100.5 + 10.175.
    QCOMPARE(grid->footerText(0, grid->columnOf(QStringLiteral("SaleSlaveMoney"))), QStringLiteral("110.68"));
    QCOMPARE(grid->footerText(0, grid->columnOf(QStringLiteral("SaleSlaveAmount"))), QStringLiteral("3.50"));
    QCOMPARE(grid->footerText(0, grid->columnOf(QStringLiteral("GoodsName"))), QStringLiteral("合计"));
    QCOMPARE(grid->model()->data(grid->model()->index(0, grid->columnOf(QStringLiteral("SaleSlaveMoney")))).toString(),
        QStringLiteral("100.50"));
    QApplication::processEvents(); // painted
    // The count and both sums came from a worker's one statement: the window thread counted and summed nothing.
    QVERIFY2(countsAndSums().isEmpty(), qPrintable(countsAndSums().join(QLatin1Char('\n'))));
    // A search is a new query, counted and summed apart again.
    typeInto(card, "edtGoodsNo", QStringLiteral("C-"));
    click(card, "btnSaleFind");
    // The search leaves the line of 10.175, and the footer rounds it up to 10.18. The old total
    // would show here if the sums were not asked for again.
    QTRY_COMPARE(tabs->tabText(3), QStringLiteral("销售明细(1)"));
    QCOMPARE(grid->footerText(0, grid->columnOf(QStringLiteral("SaleSlaveMoney"))), QStringLiteral("10.18"));
    QApplication::processEvents();
    QVERIFY2(countsAndSums().isEmpty(), qPrintable(countsAndSums().join(QLatin1Char('\n'))));
}

// The customer himself is left out of his colleagues by his id and not by his name, so another
// customer of the same name is listed. A company name with a blank at the end is a different
// company.
void EditPersonTest::sameCompanyListsAColleagueOfTheSameName()
{
    const int id = addCustomer({{"CustomName", "王伟"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    const int namesake = addCustomer({{"CustomName", "王伟"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    const int other = addCustomer({{"CustomName", "李娜"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    addCustomer({{"CustomName", "王伟"}, {"nodeId", 1}, {"CustomCompany", "长城公司 "}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* grid = child<DataGrid>(card, "DBGE_Company");
    QList<int> listed;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        listed << grid->model()->data(grid->model()->index(row, grid->columnOf(QStringLiteral("CustomId")))).toInt();
    // The ids are sorted, and the namesake was added before the other one, so the expected list is
    // in this order.
    std::sort(listed.begin(), listed.end());
    QCOMPARE(listed, (QList<int> {namesake, other}));
    QCOMPARE(child<QTabWidget>(card, "pgcOther")->tabText(4), QStringLiteral("同单位联系人(2)"));
}

// Searches the names of companies on file. Each name is listed once, however many customers have
// it, and customers without a company add no empty row.
void EditPersonTest::companyListPicksANameOnFile()
{
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}});
    // The list holds a name twice, an empty one, one with a quote and a percent sign, and one with
    // a 0 but no percent sign. Each serves one of the searches below.
    for (const char* company : {"长城公司", "长城贸易", "长城公司", "O'Neil 100%", "100 Tools", "", "大长城"})
        addCustomer({{"CustomName", "同事"}, {"nodeId", 1}, {"CustomCompany", QString::fromUtf8(company)}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    // The text is set on the card without saving. The search window has to start with it and list
    // the three names that contain it.
    edit(card, "DB_CustomCompany")->setText(QStringLiteral("长城"));
    QStringList first, quoted, percent;
    const auto names = [](TFSearchCompany* search) {
        QStringList out;
        for (int row = 0; row < search->model()->rowCount(); ++row)
            out << search->model()->value(row, QStringLiteral("CustomCompany")).toString();
        return out;
    };
    ModalDriver::whenModal<TFSearchCompany>([&](TFSearchCompany* search) {
        QCOMPARE(search->windowTitle(), QStringLiteral("单位名称查询"));
        QCOMPARE(search->edtCompany->text(), QStringLiteral("长城"));
        first = names(search);
        search->edtCompany->setText(QStringLiteral("'"));
        QTest::keyClick(search->edtCompany, Qt::Key_Return);
        quoted = names(search);
        // As a wildcard the percent sign would also let 0% find the name that just contains a 0.
        // One hit shows that it is taken as a character.
        search->edtCompany->setText(QStringLiteral("0%"));
        search->BB_Query->click();
        percent = names(search);
        search->DBGE_Company->setCurrentRow(0);
        search->BB_Select->click();
    });
    click(card, "btnCompanyList");
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(first, (QStringList {QStringLiteral("大长城"), QStringLiteral("长城公司"), QStringLiteral("长城贸易")}));
    QCOMPARE(quoted, QStringList {QStringLiteral("O'Neil 100%")});
    QCOMPARE(percent, QStringList {QStringLiteral("O'Neil 100%")});
    QCOMPARE(edit(card, "DB_CustomCompany")->text(), QStringLiteral("O'Neil 100%"));
    // Closed without a choice, the card keeps its company.
    ModalDriver::whenModal<TFSearchCompany>([](TFSearchCompany* search) { search->BB_Close->click(); });
    click(card, "btnCompanyList");
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(edit(card, "DB_CustomCompany")->text(), QStringLiteral("O'Neil 100%"));
}

namespace {
// The names come in the order of their ids, so a type added later stands at the end and the tests
// can compare whole lists.
QStringList typeNames()
{
    QStringList names;
    QSqlQuery q = Db::query(db(), QStringLiteral("select CustomType from S_CustomType order by TypeId"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// One text for each row, with name, fee and remark between bars. The fee is taken as displayed, so
// 12.5 reads 12.50, and a type without fee and remark gives two bars after its name.
QStringList gridTypes(TFManType* window)
{
    QStringList rows;
    for (int row = 0; row < window->model()->rowCount(); ++row) {
        rows << window->model()->value(row, QStringLiteral("CustomType")).toString() + QLatin1Char('|')
                + window->model()->displayText(row, window->model()->columnOfField(QStringLiteral("fee")))
                + QLatin1Char('|') + window->model()->value(row, QStringLiteral("remark")).toString();
    }
    return rows;
}

// Selects the rows with the given names, several at once if wanted. Names that are not in the list
// are passed over, and with no match the selection stays as it was.
void selectTypeRows(TFManType* window, const QStringList& types)
{
    // The focused row first: moving the focus starts a new selection.
    QTableView* view = window->DBGE_Type->view();
    QList<int> rows;
    for (int row = 0; row < window->model()->rowCount(); ++row) {
        if (types.contains(window->model()->value(row, QStringLiteral("CustomType")).toString()))
            rows << row;
    }
    if (rows.isEmpty())
        return;
    // Setting the current row loads it as the focused one but also selects it. The selection is
    // cleared after that and built up again row by row, each time for the whole row.
    window->DBGE_Type->setCurrentRow(rows.first());
    view->clearSelection();
    for (int row : rows)
        view->selectionModel()->select(
            view->model()->index(row, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The items in the order the list shows them, to compare a list before and after a change.
QStringList comboItems(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}
} // namespace

// Opens the window for customer types from the label on the card, then adds, changes and deletes
// types there. The card's list has to follow, while the customer keeps the type he has, even if it
// no longer exists.
void EditPersonTest::customerTypesAreKeptFromTheCard()
{
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}, {"customType", "VIP"}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* label = child<QLabel>(card, "lblCustomType");
    QVERIFY(label->isEnabled());
    // What the windows show is collected here and checked after they have closed. A failed check
    // inside a handler would return from the handler and leave a modal window open.
    QString title, addTitle, editTitle, loadedName;
    QStringList opened, afterAdd, afterEdit, afterNo, afterDelete;
    // Both start with the opposite of what is expected, so the test fails if one of the editors
    // did not open.
    bool appendHiddenOnAdd = true, appendHiddenOnEdit = false;
    ModalDriver::whenModal<TFManType>([&](TFManType* window) {
        title = window->windowTitle();
        opened = gridTypes(window);
        // Add: a name with a quote and a percent sign is kept as typed.
        ModalDriver::whenModal<TFEditType>([&](TFEditType* editor) {
            addTitle = editor->windowTitle();
            appendHiddenOnAdd = editor->BB_Append->isHidden();
            editor->edtCustomType->setText(QStringLiteral("O'Neil 100%"));
            editor->edtFee->setText(QStringLiteral("12.5"));
            editor->edtRemark->setText(QStringLiteral("老客户'介绍"));
            m_messages->expect(MsgIcon::Information, kSaved);
            editor->BB_Save->click();
        });
        // The handler for the editor was registered just before. The click returns when the editor
        // has been saved, and the grid then has to show the new row.
        window->BB_Append->click();
        afterAdd = gridTypes(window);
        // Change: the focused row is loaded.
        selectTypeRows(window, {QStringLiteral("VIP")});
        ModalDriver::whenModal<TFEditType>([&](TFEditType* editor) {
            editTitle = editor->windowTitle();
            appendHiddenOnEdit = editor->BB_Append->isHidden();
            loadedName = editor->edtCustomType->text();
            editor->edtCustomType->setText(QStringLiteral("金卡"));
            m_messages->expect(MsgIcon::Information, kSaved);
            editor->BB_Save->click();
        });
        // The row chosen above was loaded into the editor, and its name is changed there. The fee
        // and the remark stay as they were.
        window->BB_Edit->click();
        afterEdit = gridTypes(window);
        // Delete two rows at once; "No" keeps them.
        selectTypeRows(window, {QStringLiteral("普通客户"), QStringLiteral("O'Neil 100%")});
        m_messages->expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrNo);
        window->BB_Delete->click();
        afterNo = gridTypes(window);
        // The rows are selected again for the second try, so the test does not rest on the
        // selection surviving the answer No.
        selectTypeRows(window, {QStringLiteral("普通客户"), QStringLiteral("O'Neil 100%")});
        m_messages->expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
        window->BB_Delete->click();
        afterDelete = gridTypes(window);
        window->BB_Close->click();
    });
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(!ModalDriver::timedOut());
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(title, QStringLiteral("维护客户类型"));
    QCOMPARE(opened, (QStringList {"普通客户||", "VIP||"}));
    QCOMPARE(addTitle, QStringLiteral("添加会员类型"));
    QVERIFY(!appendHiddenOnAdd);
    QCOMPARE(afterAdd, (QStringList {"普通客户||", "VIP||", "O'Neil 100%|12.50|老客户'介绍"}));
    QCOMPARE(editTitle, QStringLiteral("修改客户类型"));
    QVERIFY(appendHiddenOnEdit);
    QCOMPARE(loadedName, QStringLiteral("VIP"));
    QCOMPARE(afterEdit, (QStringList {"普通客户||", "金卡||", "O'Neil 100%|12.50|老客户'介绍"}));
    QCOMPARE(afterNo, afterEdit);
    // One type is left, and the table, read directly, has to agree with the grid.
    QCOMPARE(afterDelete, QStringList {"金卡||"});
    QCOMPARE(typeNames(), QStringList {QStringLiteral("金卡")});
    // The card's list follows; the customer keeps its type's name, on screen and on file.
    auto* combo = child<QComboBox>(card, "DB_customType");
    QVERIFY(comboItems(combo).contains(QStringLiteral("金卡")));
    QVERIFY(!comboItems(combo).contains(QStringLiteral("普通客户")));
    // The old name is gone from the list of types but is still shown for this customer, and the
    // row in the table has not been touched either.
    QCOMPARE(combo->currentText(), QStringLiteral("VIP"));
    QCOMPARE(column(id, QStringLiteral("customType")), QStringLiteral("VIP"));
    // The new type is chosen and saved with the card.
    combo->setCurrentIndex(combo->findText(QStringLiteral("金卡")));
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(column(id, QStringLiteral("customType")), QStringLiteral("金卡"));
}

// The database refuses to store a new type and to delete one of the two old ones. The editor has
// to stay open with the typed name, and the types must be as before.
void EditPersonTest::customerTypeWriteFailuresKeepTheTypes()
{
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}});
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger no_new_type before insert on S_CustomType begin select raise(abort, 'locked'); "
                       "end")));
    // This trigger holds on to one type alone. Deleting both is then half possible, which is the
    // case that must end with both still there.
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger keep_vip before delete on S_CustomType when old.CustomType = 'VIP' begin "
                       "select raise(abort, 'locked'); end")));
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* combo = child<QComboBox>(card, "DB_customType");
    const QStringList itemsBefore = comboItems(combo);
    bool editorOpenAfterError = false;
    QString typedAfterError;
    QStringList afterDelete;
    ModalDriver::whenModal<TFManType>([&](TFManType* window) {
        ModalDriver::whenModal<TFEditType>([&](TFEditType* editor) {
            editor->edtCustomType->setText(QStringLiteral("银卡"));
            m_messages->expect(MsgIcon::Error, QStringLiteral("无法保存。\n\r\n\r保存出错。"));
            editor->BB_Save->click();
            // Noted before the editor is closed. The error must not close it, or the typed text
            // would be lost.
            editorOpenAfterError = editor->isVisible();
            typedAfterError = editor->edtCustomType->text();
            editor->BB_Close->click();
        });
        window->BB_Append->click();
        // One of the two cannot go: neither goes.
        selectTypeRows(window, {QStringLiteral("普通客户"), QStringLiteral("VIP")});
        m_messages->expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
        m_messages->expectPrefix(MsgIcon::Error, QStringLiteral("无法删除客户类型。"));
        window->BB_Delete->click();
        afterDelete = gridTypes(window);
        window->BB_Close->click();
    });
    QTest::mouseClick(child<QLabel>(card, "lblCustomType"), Qt::LeftButton);
    QVERIFY(!ModalDriver::timedOut());
    VERIFY_MESSAGES(*m_messages);
    QVERIFY(editorOpenAfterError);
    QCOMPARE(typedAfterError, QStringLiteral("银卡"));
    QCOMPARE(afterDelete, (QStringList {"普通客户||", "VIP||"}));
    QCOMPARE(typeNames(), (QStringList {"普通客户", "VIP"}));
    // The card's list is the one from before, in the same order.
    QCOMPARE(comboItems(combo), itemsBefore);
}

// Reads, keeps and changes the default area through the window that the city menu opens. An
// unchanged save must not touch the file, and a changed one has to hold characters that the old
// encoding did not have.
void EditPersonTest::defaultAreaIsSetFromTheCityMenu()
{
    // A file of the older program, in GB2312, is read.
    const QString path = m_folder->file(QStringLiteral("DefaultArea.xml"));
    // Python writes the file and does the encoding, so the bytes do not come from the program that
    // has to read them.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral(
                "import sys; open(sys.argv[1], 'wb').write('<?xml version=\"1.0\" encoding=\"GB2312\"?>"
                "<默认地区设置><MyNode><城市>杭州</城市><省份>浙江</省份><区号>0571</区号><邮编>310000</邮编>"
                "<地址>西湖路</地址><县区>西湖区</县区></MyNode></默认地区设置>'.encode('gb2312'))"),
            path});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    // Reads the file as it is, to compare byte for byte. An unreadable file gives an empty array,
    // which differs from the one written above.
    const auto bytes = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    // Opens the menu with a single click and starts its command. The menu comes after the time for
    // a double click has passed, so it has to be waited for.
    const auto openFromMenu = [card] {
        QTest::mouseClick(child<QLabel>(card, "lblCity"), Qt::LeftButton);
        QTRY_VERIFY(card->findChild<QMenu*>(QStringLiteral("pmCity"))
            && card->findChild<QMenu*>(QStringLiteral("pmCity"))->isVisible());
        auto* menu = card->findChild<QMenu*>(QStringLiteral("pmCity"));
        QAction* set = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->text() == QStringLiteral("设置默认地区"))
                set = a;
        }
        QVERIFY(set && set->isEnabled());
        // The menu is closed first and the command triggered directly. The command opens a modal
        // window, which would otherwise run with the menu still open.
        menu->close();
        set->trigger();
    };
    // Unchanged: nothing is written.
    QStringList read;
    ModalDriver::whenModal<TFDefaultArea>([&](TFDefaultArea* window) {
        for (QLineEdit* e : {window->edtCity, window->edtProvince, window->edtAreaCode, window->edtPostCode,
                 window->edtAddress, window->edtCounty})
            read << e->text();
        m_messages->expect(MsgIcon::Information, QStringLiteral("您没有改动。"));
        window->BB_Save->click();
        window->BB_Close->click();
    });
    openFromMenu();
    QVERIFY(!ModalDriver::timedOut());
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(read, (QStringList {"杭州", "浙江", "0571", "310000", "西湖路", "西湖区"}));
    // Saving without a change says so and leaves the bytes alone, encoding included.
    QCOMPARE(bytes(), before);
    // Characters beyond GB2312 are kept, the values trimmed.
    ModalDriver::whenModal<TFDefaultArea>([&](TFDefaultArea* window) {
        window->edtCity->setText(QStringLiteral(" 臺北 "));
        window->edtAddress->setText(QStringLiteral("𠀋街"));
        m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成。"));
        window->BB_Save->click();
    });
    openFromMenu();
    QVERIFY(!ModalDriver::timedOut());
    VERIFY_MESSAGES(*m_messages);
    // No partly written file may be left beside the real one.
    QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
    DefaultArea area;
    QVERIFY(AreaAids::readDefaultArea(path, &area));
    // The two changed values are there, the city without its blanks, and the other four have been
    // carried over from the old file.
    QCOMPARE((QStringList {area.city, area.province, area.areaCode, area.postCode, area.address, area.county}),
        (QStringList {"臺北", "浙江", "0571", "310000", "𠀋街", "西湖区"}));
    // The card fills a new customer with them.
    card->FillDefaultArea();
    QCOMPARE(edit(card, "DB_CustomCity")->text(), QStringLiteral("臺北"));
}

// The scripted dialogs take the place of the real file dialog and note the filter it was called
// with. They have to exist before the button is clicked, or a real dialog would open.
void EditPersonTest::photoFilterOffersPng()
{
    ScriptedFileDialogs dialogs;
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    click(card, "btnBrowse");
    QCOMPARE(dialogs.filtersOffered.size(), 1);
    QVERIFY2(
        dialogs.filtersOffered.first().contains(QStringLiteral("*.png")), qPrintable(dialogs.filtersOffered.first()));
}

// Deletes two colleagues at once, one of whom has a sale. He has to stay and be named in a
// warning, while the other goes.
void EditPersonTest::sameCompanyContactWithSalesIsKept()
{
    const int id = addCustomer({{"CustomName", "甲"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    const int sold = addCustomer({{"CustomName", "乙"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    const int plain = addCustomer({{"CustomName", "丙"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    QVERIFY(Db::exec(db(), QStringLiteral("insert into S_SaleMaster (SaleNo, CustomID) values ('1', ?)"), {sold}));
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* grid = child<DataGrid>(card, "DBGE_Company");
    QCOMPARE(grid->model()->rowCount(), 2);
    // All rows of the tab are selected, which are the two colleagues. The customer on the card is
    // not among them.
    grid->selectAllRows();
    m_messages->expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("客户：乙 有销售记录，不能删除！"));
    click(card, "btnCompanyDel");
    VERIFY_MESSAGES(*m_messages);
    // The first message is the question, and its window has to carry the title for warnings.
    QCOMPARE(m_messages->shown().first().caption, QStringLiteral("警告"));
    QCOMPARE(cell(QStringLiteral("select count(*) from S_CustomInfo where CustomId = ?"), {sold}).toInt(), 1);
    QCOMPARE(cell(QStringLiteral("select count(*) from S_CustomInfo where CustomId = ?"), {plain}).toInt(), 0);
    QCOMPARE(child<QTabWidget>(card, "pgcOther")->tabText(4), QStringLiteral("同单位联系人(1)"));
}

// A colleague who is deleted takes his contacts, calls and reminders along. If his deletion fails,
// he keeps all of them, and the others that could go are gone all the same.
void EditPersonTest::sameCompanyDeleteTakesTheColleaguesRecordsAlong()
{
    const int id = addCustomer({{"CustomName", "甲"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    const int gone = addCustomer({{"CustomName", "乙"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    const int locked = addCustomer({{"CustomName", "丙"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    // What the book keeps for each colleague: a contact record with its reminder, a birthday reminder, a call.
    for (int customer : {gone, locked}) {
        QVERIFY(Db::exec(db(),
            QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime) values (?, '1', '2024-06-01')"),
            {customer}));
        // The reminder of a contact refers to the contact by its id, so that id is read back
        // before the event is written.
        const QString contact = cell(QStringLiteral("select max(CHistoryID) from S_CustomHistory")).toString();
        // Two events for each colleague: '1' marks the reminder of a contact, with the contact's
        // id beside it, and '2' the birthday, with the customer's id.
        QVERIFY(Db::exec(db(),
            QStringLiteral("insert into Events (StartTime, EndTime, ResourceID, Description, UserField0, UserField1) "
                           "values ('2024-07-01 09:00:00', '2024-07-01 09:30:00', 1, '回访', '1', ?), "
                           "('2024-08-01 00:00:01', '2024-08-01 00:00:30', 1, '生日', '2', ?)"),
            {contact, QString::number(customer)}));
        QVERIFY(Db::exec(db(),
            QStringLiteral("insert into S_TelRecord (CustomId, userDefField1) values (?, '13800001111')"), {customer}));
    }
    // Counts what is left of a customer as four texts: his row, his contacts, his calls and his
    // events. The events of contacts are found through the ids of his contacts.
    const auto kept = [](int customer) {
        return QStringList {
            cell(QStringLiteral("select count(*) from S_CustomInfo where CustomId = ?"), {customer}).toString(),
            cell(QStringLiteral("select count(*) from S_CustomHistory where CustomId = ?"), {customer}).toString(),
            cell(QStringLiteral("select count(*) from S_TelRecord where CustomId = ?"), {customer}).toString(),
            cell(QStringLiteral("select count(*) from Events where (UserField0 = '2' and UserField1 = ?) or "
                                "(UserField0 = '1' and UserField1 in (select cast(CHistoryID as text) from "
                                "S_CustomHistory where CustomId = ?))"),
                {QString::number(customer), customer})
                .toString()};
    };
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* grid = child<DataGrid>(card, "DBGE_Company");
    QCOMPARE(grid->model()->rowCount(), 2);
    // The second colleague cannot go: he stays whole, and the message names him.
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger keep_locked before delete on S_CustomInfo when old.CustomId = %1 begin "
                       "select raise(abort, '另一个程序正在使用该客户'); end")
            .arg(locked)));
    // Both are selected in one go. They are deleted one after the other, so the failure of the
    // second does not bring the first back.
    grid->selectAllRows();
    m_messages->expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), mrYes)
        .expectPrefix(MsgIcon::Error, QStringLiteral("无法删除客户：丙\n\r\n\r另一个程序正在使用该客户"));
    click(card, "btnCompanyDel");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(kept(gone), QStringList({"0", "0", "0", "0"}));
    // The locked colleague still has everything, with 2 events for the contact and the birthday.
    // The customer on the card was not touched and had no records from the start.
    QCOMPARE(kept(locked), QStringList({"1", "1", "1", "2"}));
    QCOMPARE(kept(id), QStringList({"1", "0", "0", "0"}));
    QCOMPARE(child<QTabWidget>(card, "pgcOther")->tabText(4), QStringLiteral("同单位联系人(1)"));
}

// Two cards are open and the later one is registered. Closing the first must not clear the
// registration; closing the second must, so that nobody reaches for a closed card.
void EditPersonTest::registrationEndsWithTheCard()
{
    TFEditPerson* first = addCard();
    TFEditPerson* second = addCard();
    QCOMPARE(FEditPerson.data(), second);
    // The number of an incoming call belongs to the card it was set on, and the close has to
    // forget it.
    first->setIncallNum(QStringLiteral("13800000000"));
    // Closing a card that is not the registered one leaves the registration.
    click(first, "BB_Close");
    QVERIFY(first->isHidden());
    QCOMPARE(first->getIncallNum(), QString());
    QCOMPARE(FEditPerson.data(), second);
    click(second, "BB_Close");
    QVERIFY(FEditPerson.isNull());
    VERIFY_MESSAGES(*m_messages);
}

// Opens the main window for real and saves a customer on a card. The number of customers has to go
// from 0 to 1, and the main window has to know that there is something new to save.
void EditPersonTest::mainWindowCountsTheNewCustomer()
{
    // The calendar and the message window are made before the main window. The guard below deletes
    // the main window first, and the calendar is left to cleanup().
    FMySch = new TFMySch;
    FMySch->store().setAlarmTimerEnabled(false);
    FSmsState = new TFSmsState;
    FMainFrm = new TFMainFrm;
    const auto gone = qScopeGuard([] {
        delete FMainFrm.data();
        delete FSmsState.data();
    });
    auto* total = FMainFrm->findChild<QLabel*>(QStringLiteral("lblTotalCustom"));
    QVERIFY(total);
    // The count arrives some time after the window is made, so it is waited for, here and after
    // the save.
    QTRY_COMPARE(total->text(), QStringLiteral("客户：0 人"));
    // Checked before the save, so that finding it true at the end is due to the new customer.
    QVERIFY(!FMainFrm->isNeedSave());
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    // The salesperson of a new customer is the user the main window shows.
    QCOMPARE(FMainFrm->getUserName(), QStringLiteral("管理员"));
    QCOMPARE(card->record().text(QStringLiteral("CustomWork")), QStringLiteral("管理员"));
    enterInto(card, "DB_CustomName", QStringLiteral("新客"));
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_SaveClose");
    VERIFY_MESSAGES(*m_messages);
    QTRY_COMPARE(total->text(), QStringLiteral("客户：1 人"));
    QVERIFY(FMainFrm->isNeedSave());
}

// The captions of the user's own fields and whether they are shown come from the table S_MyField.
// It is changed before the card is opened, so the card builds its page from the new values.
void EditPersonTest::userNamedFieldCaptions()
{
    // The names are compared as text, which hides MyField4 to MyField9 and leaves the first three
    // shown.
    QVERIFY(Db::exec(db(), QStringLiteral("update S_MyField set IsShow = 0 where MyFieldName > 'MyField3'")));
    QVERIFY(
        Db::exec(db(), QStringLiteral("update S_MyField set MyFieldShow = '会员生日' where MyFieldName = 'MyField2'")));
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}, {"MyField2", "五月"}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    QCOMPARE(child<QLabel>(card, "lblMyField2")->text(), QStringLiteral("会员生日"));
    QCOMPARE(edit(card, "DB_MyField2")->text(), QStringLiteral("五月"));
    // The third field is the last one shown and the fourth the first one hidden, so the limit is
    // checked on both sides.
    QVERIFY(!edit(card, "DB_MyField3")->isHidden());
    QVERIFY(edit(card, "DB_MyField4")->isHidden());
    QVERIFY(child<QLabel>(card, "lblMyField9")->isHidden());
}

// A command whose window is not there has to be turned off with a hint that says so, instead of
// doing nothing when clicked. The commands that the card handles itself stay on.
void EditPersonTest::commandsWithoutWindowsSayNotProvided()
{
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}});
    // Without the calendar and message windows registered, their commands are not offered either.
    CardRooms::remove();
    // Puts the windows back for the tests that follow, also when a check fails before the end.
    const auto restore = qScopeGuard([] { CardRooms::install(); });
    // The commands that come and go with the registered windows. The same list is checked twice,
    // off without the windows and on with them.
    const char* const roomCommands[]
        = {"btnCnCal", "btnNoticeDel", "btnRemarkEdit", "BB_appendComm", "BB_Sms", "btnSentSms", "btnRecvSms"};
    {
        TFEditPerson* card = editCard(id);
        const auto end = closeAtEnd(card);
        // These have no window behind them in this test in either case, so they are not part of
        // the second check.
        for (const char* name :
            {"btnDial", "btnChangeMoney", "btnCardLog", "btnExpress", "BB_SaleAppend", "btnSaleList", "btnTelCount"}) {
            auto* w = card->findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(w, name);
            QVERIFY2(!w->isEnabled(), name);
            QCOMPARE(w->toolTip(), QStringLiteral("尚未提供"));
        }
        for (const char* name : roomCommands) {
            auto* w = card->findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(w, name);
            QVERIFY2(!w->isEnabled(), name);
            QCOMPARE(w->toolTip(), QStringLiteral("尚未提供"));
        }
        // The commands of the card's own windows stay on.
        for (const char* name : {"BB_Save", "BB_SaveClose", "BB_Close", "btnBrowse", "btnSaleName", "btnCompanyList",
                 "btnBelong", "btnMyDefSetup"})
            QVERIFY2(card->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled(), name);
    }
    // The second card is opened after the windows are back. It offers the commands again, so their
    // state depends on what is registered when a card is set up.
    CardRooms::install();
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    for (const char* name : roomCommands)
        QVERIFY2(card->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled(), name);
}

// Each row stores a value in a column and names the widget that opens it. The number for the
// messenger is trimmed, and blanks alone open nothing. The characters &, = and # inside it are
// encoded, as 123%26Menu%3Dno%23x, so they cannot act as parts of the link. The user's own fields
// open nothing without http or https and a host.
void EditPersonTest::linksOpenTheirAddresses_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("trigger"); // a label clicked, or a field double-clicked
    QTest::addColumn<QString>("address"); // empty: nothing opens
    QTest::newRow("QQ") << "userDefField1"
                        << " 12345 "
                        << "lblQQ"
                        << "tencent://message/?uin=12345&Site=客户关系管理系统&Menu=yes";
    QTest::newRow("QQ with the link's own characters")
        << "userDefField1"
        << "123&Menu=no#x"
        << "lblQQ"
        << "tencent://message/?uin=123%26Menu%3Dno%23x&Site=客户关系管理系统&Menu=yes";
    QTest::newRow("QQ of blanks") << "userDefField1"
                                  << "   "
                                  << "lblQQ" << QString();
    QTest::newRow("web") << "customweb"
                         << "http://www.example.com/shop"
                         << "lblWeb"
                         << "http://www.example.com/shop";
    QTest::newRow("shop messenger") << "StrDef3"
                                    << "小店"
                                    << "lblWangwang"
                                    << "https://amos.alicdn.com/msg.aw?v=2&uid=%E5%B0%8F%E5%BA%97&site=cntaobao&s=1";
    QTest::newRow("user field in capitals") << "MyField1"
                                            << "HTTP://Example.com/a"
                                            << "DB_MyField1"
                                            << "HTTP://Example.com/a";
    QTest::newRow("user field without the scheme") << "MyField1"
                                                   << "www.example.com"
                                                   << "DB_MyField1" << QString();
    QTest::newRow("user field over https") << "MyField2"
                                           << "https://shop.example.com/a?b=1"
                                           << "DB_MyField2"
                                           << "https://shop.example.com/a?b=1";
    QTest::newRow("user field, a scheme without a host") << "MyField1"
                                                         << "http://"
                                                         << "DB_MyField1" << QString();
    QTest::newRow("user field, a file") << "MyField1"
                                        << "file:///etc/passwd"
                                        << "DB_MyField1" << QString();
}

// Clicks the link and compares the address that was handed to the desktop. Nothing really opens,
// as the catcher takes these schemes over.
void EditPersonTest::linksOpenTheirAddresses()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, trigger);
    QFETCH(QString, address);
    UrlCatcher catcher({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("tencent")});
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}, {column, value}});
    TFEditPerson* card = editCard(id);
    // Opened for an incoming call the card stays on top; a link makes it a normal window.
    card->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Qt hides a window when its flags change, so the card has to be shown again before it can be
    // clicked.
    card->show();
    auto* target = card->findChild<QWidget*>(trigger);
    showPageOf(card, target);
    // A label opens its link with one click. A field is for typing, so there it takes a double
    // click.
    if (qobject_cast<QLabel*>(target))
        QTest::mouseClick(target, Qt::LeftButton);
    else
        QTest::mouseDClick(target, Qt::LeftButton);
    if (address.isEmpty()) {
        QVERIFY(catcher.opened.isEmpty());
        return;
    }
    QCOMPARE(catcher.opened.size(), 1);
    // Both addresses are compared in their fully encoded form, so the Chinese characters in them
    // cannot make equal addresses look different.
    QCOMPARE(catcher.opened.first().toString(QUrl::FullyEncoded), QUrl(address).toString(QUrl::FullyEncoded));
    QVERIFY(!(card->windowFlags() & Qt::WindowStaysOnTopHint));
}

// The same kinds of links as before, each with an address that is valid, so the warning is about
// the desktop that does not open it and not about the value.
void EditPersonTest::linksNothingTakesAreNamed_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("address");
    QTest::newRow("QQ") << "userDefField1"
                        << "12345"
                        << "lblQQ"
                        << "tencent://message/?uin=12345&Site=客户关系管理系统&Menu=yes";
    QTest::newRow("web") << "customweb"
                         << "http://www.example.com/shop"
                         << "lblWeb"
                         << "http://www.example.com/shop";
    QTest::newRow("shop messenger") << "StrDef3"
                                    << "小店"
                                    << "lblWangwang"
                                    << "https://amos.alicdn.com/msg.aw?v=2&uid=%E5%B0%8F%E5%BA%97&site=cntaobao&s=1";
    QTest::newRow("user field") << "MyField1"
                                << "https://shop.example.com/a"
                                << "DB_MyField1"
                                << "https://shop.example.com/a";
}

// No catcher is set up here, and the opening fails. The user has to see the address in the
// warning, so that he can copy it.
void EditPersonTest::linksNothingTakesAreNamed()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, trigger);
    QFETCH(QString, address);
    // No browser or messenger here (the offscreen platform opens nothing): the user is told, with the address.
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}, {column, value}});
    TFEditPerson* card = editCard(id);
    card->show();
    auto* target = card->findChild<QWidget*>(trigger);
    showPageOf(card, target);
    m_messages->expect(MsgIcon::Warning,
        QStringLiteral("无法打开网址：") + QUrl(address).toString()
            + QStringLiteral("\n请确认电脑上装有网页浏览器，或把网址复制到浏览器中打开。"));
    if (qobject_cast<QLabel*>(target))
        QTest::mouseClick(target, Qt::LeftButton);
    else
        QTest::mouseDClick(target, Qt::LeftButton);
    VERIFY_MESSAGES(*m_messages);
}

// An address without a scheme is taken as a web page and gets http in front. Files, network
// shares, scripts and programs are refused, and so is a scheme without a host.
void EditPersonTest::webFieldOpensOnlyWebPages_data()
{
    QTest::addColumn<QString>("web");
    QTest::addColumn<QString>("address"); // empty: refused, nothing opens
    QTest::newRow("without the scheme") << "www.example.com/店"
                                        << "http://www.example.com/店";
    QTest::newRow("https") << "https://shop.example.com/a?b=1"
                           << "https://shop.example.com/a?b=1";
    // QUrl writes scheme and host in small letters, which is why the expected address differs from
    // the typed one.
    QTest::newRow("scheme in capitals") << "HTTP://Example.com"
                                        << "http://example.com";
    QTest::newRow("a program") << "/usr/bin/xterm" << QString();
    QTest::newRow("a file address") << "file:///etc/passwd" << QString();
    QTest::newRow("a network share") << "smb://server/share" << QString();
    QTest::newRow("a script") << "javascript:alert(1)" << QString();
    QTest::newRow("no host") << "http://" << QString();
}

// Clicks the label of the web page. A refused value has to bring a warning with the value in it
// and must open nothing, which the catcher shows by staying empty.
void EditPersonTest::webFieldOpensOnlyWebPages()
{
    QFETCH(QString, web);
    QFETCH(QString, address);
    // Every scheme the desktop could be handed is caught here: nothing reaches a real program.
    UrlCatcher catcher({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("smb"),
        QStringLiteral("javascript")});
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}, {"customweb", web}});
    TFEditPerson* card = editCard(id);
    card->show();
    auto* label = card->findChild<QLabel*>(QStringLiteral("lblWeb"));
    showPageOf(card, label);
    if (address.isEmpty())
        m_messages->expect(MsgIcon::Warning, QStringLiteral("主页不是网页地址（http或https），没有打开：") + web);
    QTest::mouseClick(label, Qt::LeftButton);
    VERIFY_MESSAGES(*m_messages);
    if (address.isEmpty()) {
        QVERIFY(catcher.opened.isEmpty());
        return;
    }
    QCOMPARE(catcher.opened.size(), 1);
    QCOMPARE(catcher.opened.first(), QUrl(address));
}

// Three new cards: one untouched, one with a typed name, one with another directory. The first
// closes without a question, the other two count as changed.
void EditPersonTest::untouchedNewCardClosesWithoutAsking()
{
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    // The add command's own values (directory, date, salesperson, type) are no change of the user's.
    QVERIFY(!card->hasUnsavedChanges());
    QTest::keyClick(card, Qt::Key_Escape);
    VERIFY_MESSAGES(*m_messages);
    QVERIFY(card->isHidden());
    QCOMPARE(cell(QStringLiteral("select count(*) from S_CustomInfo")).toInt(), 0);

    // A new card the user typed in asks.
    TFEditPerson* typed = addCard();
    const auto endTyped = closeAtEnd(typed);
    typeInto(typed, "DB_CustomName", QStringLiteral("陈五"));
    m_messages->expect(MsgIcon::Warning, kUnsaved, mrNo);
    QTest::keyClick(typed, Qt::Key_Escape);
    VERIFY_MESSAGES(*m_messages);
    QVERIFY(typed->isHidden());
    // So does one whose directory the user chose.
    TFEditPerson* moved = addCard();
    const auto endMoved = closeAtEnd(moved);
    // The directory is set through setFieldValue(), and another one than the card started with is
    // a change like any typed text.
    moved->setFieldValue(QStringLiteral("nodeId"), 2);
    QVERIFY(moved->hasUnsavedChanges());
}

// The cursor stands in the name when a card opens, new or loaded, so a user can type at once
// without clicking.
void EditPersonTest::typingRightAfterOpeningGoesIntoTheName()
{
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    QCOMPARE(QApplication::focusWidget(), edit(card, "DB_CustomName"));
    // The keys go to whichever widget has the focus, not to the field by name. The text in the
    // name field then proves where they went.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Li"));
    QCOMPARE(edit(card, "DB_CustomName")->text(), QStringLiteral("Li"));
    // A loaded customer opens on the name too.
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}});
    TFEditPerson* loaded = editCard(id);
    const auto endLoaded = closeAtEnd(loaded);
    QCOMPARE(QApplication::focusWidget(), edit(loaded, "DB_CustomName"));
}

// Showing a card again must not make it forget what has changed. The marks for birthday and mobile
// number decide whether the save writes the reminder and takes over calls, so losing them would
// leave the customer saved without either.
void EditPersonTest::changesSurviveTheCardBeingShownAgain()
{
    // A call from the number typed below that belongs to nobody yet.
    Db::exec(db(), QStringLiteral("insert into S_TelRecord (CustomId, userDefField5) values (-1, '13912345678')"));
    const int call = cell(QStringLiteral("select max(TelRecordID) from S_TelRecord")).toInt();
    const int id = addCustomer({{"CustomName", "周九"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    enterInto(card, "DB_CustomBirth", QStringLiteral("1990-6-20"));
    choose(card, "DB_userDefField5", QStringLiteral("公历提醒"));
    // The new number offers to fill in its place. The answer does not matter here, so any question
    // is answered No.
    m_messages->allowOthers(mrNo);
    enterInto(card, "DB_mobileNo", QStringLiteral("13912345678"));
    // An incoming call puts the card on top, and a child window takes it out of the band again: each is a new show.
    card->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    card->show();
    card->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    card->show();
    QVERIFY(card->marks().birthdayChanged);
    QVERIFY(card->marks().mobileChanged);
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    // The save writes the birthday reminder and takes over the call of that number.
    QCOMPARE(cell(QStringLiteral("select count(*) from Events where UserField0 = '2' and UserField1 = ?"),
                 {QString::number(id)})
                 .toInt(),
        1);
    // The call now belongs to the customer, which it would not if the mark for the number had been
    // lost.
    QCOMPARE(cell(QStringLiteral("select CustomId from S_TelRecord where TelRecordID = ?"), {call}).toInt(), id);
}

// Both numbers are too short and raise the question about their length. The answer decides where
// the cursor goes.
void EditPersonTest::enterAndYesKeepTheCursorInTheField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("answer");
    const QString mobileQ = QStringLiteral("手机号码通常为11位数字，是否需要再检查一下？");
    const QString idQ = QStringLiteral("身份证号码必须是15位或者18位数字，是否需要再检查一下？");
    QTest::newRow("mobile, yes") << "DB_mobileNo"
                                 << "1380000" << mobileQ << int(mrYes);
    QTest::newRow("mobile, no") << "DB_mobileNo"
                                << "1380000" << mobileQ << int(mrNo);
    QTest::newRow("identity number, yes") << "DB_PersonId"
                                          << "12345" << idQ << int(mrYes);
}

// Return would normally move on to the next field. After Yes it must not, because the user wants
// to correct the number he has just typed.
void EditPersonTest::enterAndYesKeepTheCursorInTheField()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, question);
    QFETCH(int, answer);
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    QLineEdit* line = edit(card, field.toLatin1().constData());
    focusOn(card, line);
    m_messages->expect(MsgIcon::Question, question, answer);
    if (answer == mrNo && field == QLatin1String("DB_PersonId"))
        m_messages->expect(MsgIcon::Warning, QStringLiteral("身份证号码输入有误！"));
    typeInto(card, field.toLatin1().constData(), typed);
    QTest::keyClick(line, Qt::Key_Return);
    VERIFY_MESSAGES(*m_messages);
    // "是" puts the cursor back to check the number; "否" goes on to the next field.
    QCOMPARE(QApplication::focusWidget() == line, answer == mrYes);
}

// Return in the box for the days ahead has to move on as in the text fields. A spin box keeps the
// focus on Return by itself, so the card has to do it.
void EditPersonTest::enterInTheAdvanceDaysMovesOn()
{
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* days = child<QSpinBox>(card, "DB_userDefField4");
    focusOn(card, days);
    QCOMPARE(QApplication::focusWidget(), days);
    QTest::keyClick(days, Qt::Key_Return);
    QVERIFY(QApplication::focusWidget() && QApplication::focusWidget() != days);
}

// The label has two uses: one click opens a menu, two fill in the default area. The menu has to
// wait until it is clear that no second click follows.
void EditPersonTest::cityLabelDoubleClickFillsWithoutTheMenu()
{
    QFile file(m_folder->file(QStringLiteral("DefaultArea.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><默认地区设置><MyNode><城市>杭州</城市>"
                              "<省份>浙江</省份><区号>0571</区号><邮编>310000</邮编><地址></地址><县区></县区>"
                              "</MyNode></默认地区设置>")
                   .toUtf8());
    file.close();
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    // The menu may not exist before it is first needed, so a missing one counts as not shown.
    const auto menuShown = [card] {
        auto* menu = card->findChild<QMenu*>(QStringLiteral("pmCity"));
        return menu && menu->isVisible();
    };
    auto* label = child<QLabel>(card, "lblCity");
    // A double click as the window system delivers it: press, release, double click, release. It fills the default
    // area, and no menu comes up to take the clicks.
    const QPoint at = label->rect().center();
    // The events are sent one by one. The first press and release look like a single click, and
    // this is what could bring the menu up too early.
    QTest::mousePress(label, Qt::LeftButton, {}, at);
    QTest::mouseRelease(label, Qt::LeftButton, {}, at);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(at), QPointF(label->mapToGlobal(at)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &doubleClick);
    QTest::mouseRelease(label, Qt::LeftButton, {}, at);
    // Waits a little longer than the time for a double click. A menu that was only delayed and not
    // called off would be visible after that.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(!menuShown());
    QCOMPARE(edit(card, "DB_CustomCity")->text(), QStringLiteral("杭州"));
    // A single click brings the menu once no second click came.
    QTest::mouseClick(label, Qt::LeftButton);
    // Right after the click there is no menu yet. The next line waits for it, so both the delay
    // and the menu itself are checked.
    QVERIFY(!menuShown());
    QTRY_VERIFY(menuShown());
    card->findChild<QMenu*>(QStringLiteral("pmCity"))->close();
}

// A double click with Ctrl on the background of the page opens the list of customers, with the
// card as its parent. The same click without Ctrl must do nothing.
void EditPersonTest::ctrlDoubleClickOpensTheCustomerList()
{
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    QWidget* owner = nullptr;
    ModalDriver::whenModal<TFSearchPerson>([&](TFSearchPerson* list) {
        owner = list->parentWidget();
        list->close();
    });
    // On the background of a page, as a user clicks beside the fields.
    QWidget* page = child<QWidget>(card, "tsBase");
    // The point lies in the corner of the page, so it hits the page itself and not one of the
    // fields.
    QTest::mouseDClick(page, Qt::LeftButton, Qt::ControlModifier, QPoint(2, 2));
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(owner, card);
    // Without Ctrl nothing opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deferred deletions have just been carried out, so a list that was closed above and waiting
    // to be deleted is gone. One found after this click would be a new one.
    QTest::mouseDClick(page, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(card->findChildren<TFSearchPerson*>().size(), 0);
}

void EditPersonTest::serviceFeeShowsThousands()
{
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}, {"fee", 12345.5}, {"NowPoint", 1500}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    QCOMPARE(edit(card, "DB_fee")->text(), QStringLiteral("￥12,345.50"));
    QCOMPARE(edit(card, "DB_NowPoint")->text(), QStringLiteral("1500.00"));
    // Typed with or without separators, the amount is read back.
    showPageOf(card, edit(card, "DB_fee"));
    enterInto(card, "DB_fee", QStringLiteral("￥2,000.4"));
    QCOMPARE(edit(card, "DB_fee")->text(), QStringLiteral("￥2,000.40"));
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    QCOMPARE(cell(QStringLiteral("select fee from S_CustomInfo where CustomId = ?"), {id}).toDouble(), 2000.4);
}

// A lunar reminder needs the lunar table, and 1890 lies before its first year. The save has to say
// so and still store the customer and his setting, while a solar reminder of the same day works.
void EditPersonTest::lunarReminderOutsideTheTableIsReported()
{
    const int id = addCustomer({{"CustomName", "老寿星"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    enterInto(card, "DB_CustomBirth", QStringLiteral("1890-3-4"));
    choose(card, "DB_userDefField5", QStringLiteral("农历提醒"));
    m_messages->expect(MsgIcon::Warning,
        QStringLiteral("生日1890-3-4不在农历表的范围内（农历1901年至2099年），无法设置农历生日提醒。"));
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    // The warning comes before the save notice, and both are part of the same save. The failed
    // reminder does not undo the customer.
    VERIFY_MESSAGES(*m_messages);
    // The customer is saved; no reminder is made.
    QCOMPARE(column(id, QStringLiteral("userDefField5")), QStringLiteral("农历提醒"));
    QCOMPARE(cell(QStringLiteral("select count(*) from Events where UserField0 = '2'")).toInt(), 0);
    // A solar reminder of the same birthday is made, and said nothing of.
    choose(card, "DB_userDefField5", QStringLiteral("公历提醒"));
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(cell(QStringLiteral("select count(*) from Events where UserField0 = '2'")).toInt(), 1);
}

// The limit of 40 counts characters as a reader sees them. An emoji takes two units in a QString,
// so size() would give 41 for a name of 40 characters and refuse it.
void EditPersonTest::lengthCountsAnEmojiAsOneCharacter()
{
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    // The character lies beyond U+FFFF, so it cannot be written as one QChar and is built from its
    // code point.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // 40 characters, one of them an emoji (two UTF-16 units): within the name's 40.
    card->setFieldValue(QStringLiteral("CustomName"), QString(39, QChar(0x5F20)) + emoji);
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(column(id, QStringLiteral("CustomName")), QString(39, QChar(0x5F20)) + emoji);
    // 41 characters with two emoji: the message counts 41.
    card->setFieldValue(QStringLiteral("CustomName"), QString(39, QChar(0x5F20)) + emoji + emoji);
    m_messages->expect(MsgIcon::Warning, QStringLiteral("姓名最多只能填写40个字，现在是41个字，请修改后再保存。"));
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
}

// Text from the clipboard can carry tabs, line breaks and other control characters that cannot be
// typed. They must not reach the fields or the table, and the text around them is kept.
void EditPersonTest::pastedControlCharactersAreDropped()
{
    const int id = addCustomer({{"CustomName", "原名"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    // Goes through the clipboard and paste(), as this is the way such characters get into a field.
    // The old text is selected first and is replaced.
    const auto paste = [card](const char* field, const QString& text) {
        QLineEdit* line = edit(card, field);
        focusOn(card, line);
        line->selectAll();
        QGuiApplication::clipboard()->setText(text);
        line->paste();
    };
    paste("DB_CustomName", QStringLiteral("张三\t\r\n"));
    paste("DB_CompanyAddress", QStringLiteral("北京市\n朝阳区\u0000\u0007路"));
    auto* position = child<QComboBox>(card, "DB_CustomPosition");
    position->lineEdit()->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("经理\t"));
    position->lineEdit()->paste();
    // The characters are gone from the field already, before the save. The user sees what will be
    // stored.
    QCOMPARE(edit(card, "DB_CustomName")->text(), QStringLiteral("张三"));
    m_messages->expect(MsgIcon::Information, kSaved);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(column(id, QStringLiteral("CustomName")), QStringLiteral("张三"));
    // The line break, the zero character and the bell are dropped without a blank in their place,
    // so the two parts of the address join.
    QCOMPARE(column(id, QStringLiteral("CompanyAddress")), QStringLiteral("北京市朝阳区路"));
    QCOMPARE(column(id, QStringLiteral("CustomPosition")), QStringLiteral("经理"));
}

// The lists of a new card have their columns but no rows. Rows with customer id -1 or null, and
// customers without a company, could look as if they belonged to a customer who has no id and no
// company yet.
void EditPersonTest::newCardListsShowTheirColumnsAndNoRows()
{
    // Rows that belong to no customer (calls of unknown numbers keep -1), and customers without a company, are no
    // new customer's.
    addCustomer({{"CustomName", "无单位"}, {"nodeId", 1}, {"CustomCompany", ""}});
    addCustomer({{"CustomName", "同事"}, {"nodeId", 1}, {"CustomCompany", "长城公司"}});
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime) values (-1, '1', '2024-06-01'), "
                       "(-1, 'notice', '2024-06-01'), (-1, 'remark', '2024-06-01'), (null, '1', '2024-06-01')")));
    TFEditPerson* card = addCard();
    const auto end = closeAtEnd(card);
    // For each grid one column title that belongs to it. Finding it shows that the grid has been
    // set up with its own columns, although it has nothing to list.
    const struct
    {
        const char* grid;
        const char* title;
    } lists[] = {{"DBGE_His", "下次联系时间"}, {"DBGE_Notice", "提醒摘要"}, {"DBGE_Remark", "备注"},
        {"DBGE_Sale", "产品名称"}, {"DBGE_Company", "手机号码"}};
    for (const auto& list : lists) {
        auto* grid = child<DataGrid>(card, list.grid);
        QStringList titles;
        for (int column : grid->visibleColumns())
            titles << grid->columnTitle(column);
        QVERIFY2(titles.contains(QString::fromUtf8(list.title)), qPrintable(titles.join(',')));
        QCOMPARE(grid->model()->rowCount(), 0);
    }
    // Nothing to act on before the save.
    for (const char* command : {"BB_appendComm", "BB_editComm", "BB_deleteComm", "btnCompanyAdd", "btnSaleFind"})
        QVERIFY2(!child<QPushButton>(card, command)->isEnabled(), command);
    // Saved, the card lists the customer's own.
    enterInto(card, "DB_CustomName", QStringLiteral("新人"));
    // The company is the one of a customer on file, so after the save the list of colleagues has
    // one row. The rows with -1 must still not show up.
    enterInto(card, "DB_CustomCompany", QStringLiteral("长城公司"));
    m_messages->expect(MsgIcon::Information, kSaved).expect(MsgIcon::Question, kAnother, mrNo);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    auto* company = child<DataGrid>(card, "DBGE_Company");
    QCOMPARE(company->model()->rowCount(), 1);
    QCOMPARE(company->pagedModel()->value(0, QStringLiteral("CustomName")).toString(), QStringLiteral("同事"));
    QCOMPARE(child<DataGrid>(card, "DBGE_His")->model()->rowCount(), 0);
}

// recNo tells the kinds of contact apart: '1' for the ordinary ones and 'notice' for reminders.
// Each kind has its own grid and its own columns with times.
void EditPersonTest::contactTimesShowWhole_data()
{
    QTest::addColumn<QString>("recNo");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("交流记录") << "1"
                              << "DBGE_His" << QStringList {QStringLiteral("recTime"), QStringLiteral("nextTime")};
    QTest::newRow("特别提醒: 公历日期") << "notice"
                                        << "DBGE_Notice" << QStringList {QStringLiteral("nextTime")};
}

// Fills the grid with times of full length and looks for cells whose text is cut off. Dates with
// two digits for day and month are the widest case.
void EditPersonTest::contactTimesShowWhole()
{
    QFETCH(QString, recNo);
    QFETCH(QString, grid);
    QFETCH(QStringList, columns);
    const int id = addCustomer({{"CustomName", "张三"}, {"nodeId", 1}});
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime, nextTime, whoDo, recSubject) values "
                       "(?, ?, '2024-12-28 23:59:58', '2025-01-02 09:30:00', '李四', '年底回访'), "
                       "(?, ?, '2024-11-30 18:45:00', '2024-12-15 14:00:00', '李四', '报价')"),
        {id, recNo, id, recNo}));
    // The card at the size it opens with, on the test's 1366 x 768 screen.
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    auto* list = child<DataGrid>(card, qPrintable(grid));
    QCOMPARE(list->model()->rowCount(), 2);
    for (const QString& column : std::as_const(columns)) {
        // Returns the texts that do not fit their cell. They are printed with the name of the
        // column when the check fails.
        const QStringList cut = GridText::cutShort(list, column);
        QVERIFY2(cut.isEmpty(), qPrintable(column + QStringLiteral(": ") + cut.join(QStringLiteral(" | "))));
    }
}

// A card that was opened to add takes the title for editing with the first save. The caller's
// title decides which: the one for a new caller has its own counterpart. A title that is none of
// these stays.
void EditPersonTest::firstSaveMakesItTheCardOfASavedCustomer_data()
{
    QTest::addColumn<QString>("adding");
    QTest::addColumn<QString>("saved");
    QTest::newRow("F2") << "添加客户"
                        << "编辑客户资料";
    QTest::newRow("customer list") << "新增客户资料"
                                   << "编辑客户资料";
    QTest::newRow("same company") << "新增同单位其他联系人资料"
                                  << "编辑客户资料";
    QTest::newRow("new caller") << "新来电添加客户"
                                << "来电显示客户信息";
    QTest::newRow("other title") << "编辑人员信息"
                                 << "编辑人员信息";
}

// After the first save a card has to behave like one that has loaded the customer, in its title
// and in its commands. Starting another customer turns both back.
void EditPersonTest::firstSaveMakesItTheCardOfASavedCustomer()
{
    QFETCH(QString, adding);
    QFETCH(QString, saved);
    TFEditPerson* card = openCard();
    // The title is set before BB_appendClick(), as a caller does, so that the card can return to
    // it later. That is why the test does not use addCard().
    card->setWindowTitle(adding);
    card->setNewCustomerDirectory(1, QStringLiteral("北京客户"));
    card->BB_appendClick();
    card->show();
    QVERIFY(QTest::qWaitForWindowActive(card));
    const auto end = closeAtEnd(card);
    // These two need a stored customer. They are checked three times: off while adding, on after
    // the save, and off again for the next one.
    const char* outward[] = {"btnSentSms", "btnRecvSms"};
    for (const char* command : outward)
        QVERIFY2(!child<QPushButton>(card, command)->isEnabled(), command);
    enterInto(card, "DB_CustomName", QStringLiteral("李四"));
    m_messages->expect(MsgIcon::Information, kSaved).expect(MsgIcon::Question, kAnother, mrNo);
    click(card, "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(card->mode(), QStringLiteral("EDIT"));
    QCOMPARE(card->windowTitle(), saved);
    // What a card that loaded the customer offers.
    for (const char* command : outward)
        QVERIFY2(child<QPushButton>(card, command)->isEnabled(), command);
    // The number of messages is filled in as well, not just the button turned on.
    QCOMPARE(child<QPushButton>(card, "btnSentSms")->text(), QStringLiteral("已发短信(0条)"));
    for (const char* command : {"BB_appendComm", "btnCompanyAdd", "btnSaleFind"})
        QVERIFY2(child<QPushButton>(card, command)->isEnabled(), command);
    // "新增" starts the next customer under the card's adding title.
    click(card, "BB_append");
    QCOMPARE(card->mode(), QStringLiteral("ADD"));
    QCOMPARE(card->windowTitle(), adding);
    for (const char* command : outward)
        QVERIFY2(!child<QPushButton>(card, command)->isEnabled(), command);
    VERIFY_MESSAGES(*m_messages);
}

// Opens the editor for a contact from the card and takes the next contact in 7 days: from
// 2024-6-15 that is 2024-6-22, at 9:00. The box has to be wide enough to show date and time in
// full.
void EditPersonTest::nextContactTimeShowsWhole()
{
    const int id = addCustomer({{"CustomName", "回访客户"}, {"nodeId", 1}});
    TFEditPerson* card = editCard(id);
    const auto end = closeAtEnd(card);
    QString shown;
    bool whole = false;
    ModalDriver::whenModal<TFEditHis>([&](TFEditHis* editor) {
        QTest::mouseClick(child<QCheckBox>(editor, "chkQuick7"), Qt::LeftButton);
        QLineEdit* line = child<DateTimeBox>(editor, "dtNextTime")->lineEdit();
        shown = line->text();
        // With the cursor at the end, it stands right of the whole text unless the text was scrolled to the left.
        line->end(false);
        line->grab(); // drawn, as the user sees it: the drawing scrolls the text to the cursor
        // When a text is too long for its box, the line edit moves it to the left to keep the
        // cursor in view. The cursor then stands further left than the text is wide, and that is
        // what the comparison finds.
        whole = line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x()
            >= line->fontMetrics().horizontalAdvance(shown);
        // Ends the modal run without saving the contact. The two checks follow after the click has
        // returned.
        editor->hide();
    });
    click(card, "BB_appendComm");
    QCOMPARE(shown, QStringLiteral("2024-6-22 09:00:00"));
    QVERIFY2(whole, qPrintable(shown));
}

ORVANE_TEST_CLASS(EditPersonTest)
#include "tst_editperson.moc"
