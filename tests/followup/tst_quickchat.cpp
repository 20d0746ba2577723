/*
 * Drives the quick chat window with mouse clicks and key presses, then reads the S_ChatType,
 * S_ChatInfo and S_ChatSetup tables to see what was stored. Folders a test needs beforehand are
 * inserted by SQL before openChat builds the window. Closing the window, deleting it and opening
 * another shows that text, place and font come back from the database and not from the old object.
 * The fixture made in init also takes the message boxes a test announces, and cleanup deletes the
 * windows before it lets the fixture go. The last test goes through the main window's command
 * instead, where the chat window frees itself on closing.
 */
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "followup/FollowupTools.h"
#include "followup/QuickChat.h"
#include "followup/logic/ChatPhrases.h"
#include "platform/ColorPopupMenu.h"
#include "platform/DbTreeView.h"
#include "platform/ZnHideForm.h"
#include "platform/logic/Database.h"
#include "tests/followup/FollowupFixture.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

using F = FollowupFixture;

namespace {

// The focus is not moved here, so the test sees what a click on the button itself does to a text
// box that still has the focus.
void press(QWidget* window, const char* name)
{
    QTest::mouseClick(child<QToolButton>(window, name), Qt::LeftButton);
}

// A parent of 0 or less is stored as NULL, which makes a top-level folder. The id handed back is
// the largest ClassId, so it is the new row's as long as ids grow with each insert.
int addFolder(const QString& name, int parent = -1)
{
    Db::exec(F::db(), QStringLiteral("insert into S_ChatType (nodeName, parentId) values (?, ?)"),
        {name, parent > 0 ? QVariant(parent) : QVariant()});
    return F::value(QStringLiteral("select max(ClassId) from S_ChatType")).toInt();
}

// Counts rows instead of reading text, so a test can tell a folder with no row from one with an
// empty text, and can see a duplicate.
int textRows(int folder)
{
    return F::value(QStringLiteral("select count(*) from S_ChatInfo where nodeId = ?"), {folder}).toInt();
}

// Reads a single value, so a second row for the folder would go unnoticed here; textRows is there
// to catch that.
QString storedText(int folder)
{
    return F::value(QStringLiteral("select chatText from S_ChatInfo where nodeId = ?"), {folder}).toString();
}

// Clicks a folder's node as the user does.
void clickFolder(TFQuickChat* chat, int folder)
{
    // visualItemRect is in viewport coordinates, so the click must go to the viewport and not to
    // the tree. The item has to be showing: under a collapsed parent its rectangle is empty and
    // the click would miss it.
    DbTreeView* tree = chat->tree();
    QTreeWidgetItem* item = tree->itemOf(folder);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// Types into the text box with the focus in it, as the user does.
void typeInto(TFQuickChat* chat, const QString& text)
{
    // The window is activated first because a widget gets the keyboard focus only in the active
    // window. Ctrl+A and Delete clear the box, so the text replaces what was there instead of
    // being added to it. Focus matters to the tests: losing it is one of the moments at which the
    // text is stored.
    QPlainTextEdit* box = chat->textBox();
    chat->activateWindow();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    typeText(box, text);
}

// A negative parent means the top level. Names come in the table's order, so comparing the list
// checks the order too.
QStringList childNames(DbTreeView* tree, int parent)
{
    QStringList names;
    const QList<int> ids = parent < 0 ? tree->table().topLevel() : tree->table().children(parent);
    for (int id : ids)
        names << tree->table().text(id);
    return names;
}

} // namespace

/** "网络交流辅助工具": folders, one text per folder kept where it was typed, the settings row, copy and drag. */
class QuickChatTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstOpeningMakesTheSettingsRow();
    void placeComesBackOntoTheScreen();
    void textGoesToTheFolderItWasTypedIn();
    void textTypedTwiceKeepsOneRow();
    void closingKeepsTheText();
    void foldersNamedUniquelyPerLevel();
    void deletingFolders();
    void copyToTheClipboard();
    void fontAndColourAreKept();
    void dragCarriesTheShownText();
    void oneWindowFromTheHomePage();

private:
    TFQuickChat* openChat();

    // Holds the database and the expected messages for one test; cleanup hands it to release.
    std::unique_ptr<FollowupFixture> m_fixture;
    // Turns null when the window is deleted by whatever route, so deleting through it again does
    // nothing.
    QPointer<TFQuickChat> m_chat;
};

void QuickChatTest::init()
{
    m_fixture = std::make_unique<FollowupFixture>(false);
}

// The windows go while the fixture they work on still exists. Deleting a null pointer is harmless,
// so the same lines serve tests that opened no main window. Problems reported by release fail the
// test that has just run.
void QuickChatTest::cleanup()
{
    delete m_chat.data();
    delete FQuickChat.data();
    delete FMainFrm.data();
    TFMainFrm::clearCommands();
    const QString problems = FollowupFixture::release(m_fixture);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

TFQuickChat* QuickChatTest::openChat()
{
    // The old window goes before the new one is built, so two never share the tables and the new
    // one can take its state only from the database.
    delete m_chat.data();
    m_chat = new TFQuickChat;
    // Keeps the object after close(), so a test can close the window and delete it when it
    // chooses. The window opened by the main command does without this and is gone after closing.
    m_chat->setFreeOnClose(false);
    m_chat->show();
    // A window that is not exposed in time gives a warning and the test goes on, so a later failed
    // click may have its cause here.
    if (!QTest::qWaitForWindowExposed(m_chat))
        qWarning("quick chat not shown");
    return m_chat;
}

void QuickChatTest::firstOpeningMakesTheSettingsRow()
{
    // Zero rows before and one after show that opening the window, not closing it, makes the
    // settings row.
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_ChatSetup")).toInt(), 0);
    TFQuickChat* chat = openChat();
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_ChatSetup")).toInt(), 1);
    QCOMPARE(F::value(QStringLiteral("select cFontName from S_ChatSetup")).toString(), QStringLiteral("宋体"));
    QVERIFY(chat->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(chat->docking()->AutoDock());
    QCOMPARE(chat->docking()->EdgeSpace(), 3);
    QCOMPARE(chat->docking()->ValidSpace(), 10);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The place is taken from the screen's available area, 60 right and 40 down, so that pulling
    // stray windows back onto the screen leaves it alone and the position can be compared exactly.
    const QPoint place = area.topLeft() + QPoint(60, 40);
    chat->move(place);
    chat->resize(320, 480);
    chat->close();
    delete m_chat.data();

    chat = openChat();
    // Still one row: closing and reopening updated the settings instead of adding a second row.
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_ChatSetup")).toInt(), 1);
    QCOMPARE(chat->pos(), place);
    QCOMPARE(chat->size(), QSize(320, 480));
}

void QuickChatTest::placeComesBackOntoTheScreen()
{
    // Closed on a second monitor that is gone now.
    Db::exec(F::db(),
        QStringLiteral("insert into S_ChatSetup (posTop, posLeft, posHeight, posWidth, cFontName) "
                       "values (3000, 5000, 400, 300, '宋体')"));
    TFQuickChat* chat = openChat();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The whole window has to be on the screen, not just its corner. At 300 wide its left edge
    // must therefore lie at least 300 pixels before the right end of the area.
    QVERIFY2(area.contains(QRect(chat->pos(), chat->size())),
        qPrintable(QStringLiteral("%1,%2 %3x%4 outside")
                       .arg(chat->x())
                       .arg(chat->y())
                       .arg(chat->width())
                       .arg(chat->height())));
    // Only the place is corrected. The row names height before width, so 400 and 300 come back as
    // QSize(300, 400).
    QCOMPARE(chat->size(), QSize(300, 400));
}

void QuickChatTest::textGoesToTheFolderItWasTypedIn()
{
    const int greetings = addFolder(QStringLiteral("问候"));
    const int prices = addFolder(QStringLiteral("报价"));
    TFQuickChat* chat = openChat();
    clickFolder(chat, greetings);
    QCOMPARE(chat->shownFolder(), greetings);
    typeInto(chat, QStringLiteral("您好，欢迎光临！"));
    // The toolbar takes no focus: the new folder becomes the chosen one while the text box still has it.
    press(chat, "btnAddSibling");
    // The shown folder has already changed when the old text is stored, so the text must go to the
    // folder it was typed in and not to the one now chosen.
    QVERIFY(chat->shownFolder() != greetings);
    const int added = chat->shownFolder();
    QCOMPARE(storedText(greetings), QStringLiteral("您好，欢迎光临！"));
    // A new folder gets no text row until something is typed for it.
    QCOMPARE(textRows(added), 0);
    QVERIFY(chat->textBox()->toPlainText().isEmpty());
    QCOMPARE(textRows(prices), 0);

    // Typed into the new folder, then another folder clicked.
    typeInto(chat, QStringLiteral("本店包邮"));
    clickFolder(chat, prices);
    QCOMPARE(storedText(added), QStringLiteral("本店包邮"));
    QCOMPARE(storedText(greetings), QStringLiteral("您好，欢迎光临！"));
    // Going back loads the stored text, and the count of one shows that looking at a folder adds
    // no row.
    clickFolder(chat, greetings);
    QCOMPARE(chat->textBox()->toPlainText(), QStringLiteral("您好，欢迎光临！"));
    QCOMPARE(textRows(greetings), 1);
}

void QuickChatTest::textTypedTwiceKeepsOneRow()
{
    const int folder = addFolder(QStringLiteral("售后"));
    const int other = addFolder(QStringLiteral("其它"));
    TFQuickChat* chat = openChat();
    clickFolder(chat, folder);
    typeInto(chat, QStringLiteral("第一次"));
    // Moving the focus to the tree stores the text without a change of folder. Done twice for one
    // folder, it has to insert the first time and update the second.
    chat->tree()->setFocus();
    QCOMPARE(storedText(folder), QStringLiteral("第一次"));
    typeInto(chat, QStringLiteral("第二次"));
    chat->tree()->setFocus();
    QCOMPARE(textRows(folder), 1);
    QCOMPARE(storedText(folder), QStringLiteral("第二次"));
    QCOMPARE(textRows(other), 0);
}

void QuickChatTest::closingKeepsTheText()
{
    const int folder = addFolder(QStringLiteral("催付"));
    TFQuickChat* chat = openChat();
    clickFolder(chat, folder);
    typeInto(chat, QStringLiteral("亲，请尽快付款"));
    // Closed with the focus still in the text box.
    chat->close();
    QCOMPARE(storedText(folder), QStringLiteral("亲，请尽快付款"));
    QCOMPARE(textRows(folder), 1);
}

void QuickChatTest::foldersNamedUniquelyPerLevel()
{
    // There are no folders yet, so the first one gets the plain name and the second, finding it
    // taken, gets the number 2. A child's name is built from its parent's: "新目录2" gives
    // "新目录2的子目录", then the same with 2 at the end.
    TFQuickChat* chat = openChat();
    press(chat, "btnAddSibling");
    press(chat, "btnAddSibling");
    QCOMPARE(childNames(chat->tree(), -1), (QStringList {"新目录", "新目录2"}));
    const int second = chat->shownFolder();
    press(chat, "btnAddChild");
    // The new folder is chosen: the parent is clicked again for another child.
    clickFolder(chat, second);
    press(chat, "btnAddChild");
    QCOMPARE(childNames(chat->tree(), second), (QStringList {"新目录2的子目录", "新目录2的子目录2"}));
    // A child may share a name with a folder of another level.
    const int child = chat->tree()->table().children(second).first();

    // Renamed in place to a sibling's name: refused, the name stays.
    clickFolder(chat, second);
    press(chat, "btnRename");
    // The warning comes up inside setText, so it must be announced before the call. setText stands
    // for the end of the editing in place.
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("同一级已经有名为“新目录”的目录，请换一个名称。"));
    chat->tree()->itemOf(second)->setText(0, QStringLiteral("新目录"));
    QCOMPARE(F::value(QStringLiteral("select nodeName from S_ChatType where ClassId = ?"), {second}).toString(),
        QStringLiteral("新目录2"));
    // No message is announced here, since the name is taken on the top level only and the child
    // lives one level down.
    chat->tree()->itemOf(child)->setText(0, QStringLiteral("新目录"));
    QCOMPARE(F::value(QStringLiteral("select nodeName from S_ChatType where ClassId = ?"), {child}).toString(),
        QStringLiteral("新目录"));
}

void QuickChatTest::deletingFolders()
{
    const int parent = addFolder(QStringLiteral("常用"));
    const int child = addFolder(QStringLiteral("物流"), parent);
    TFQuickChat* chat = openChat();
    clickFolder(chat, child);
    typeInto(chat, QStringLiteral("今天发货"));
    clickFolder(chat, parent);
    QCOMPARE(textRows(child), 1);
    // Both messages come from one press: the question is answered yes, then the subfolder stops
    // the deletion. The count of 2 shows that neither folder went.
    m_fixture->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除目录:常用？"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("请先删除该目录下的子目录。"));
    press(chat, "btnDelete");
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_ChatType")).toInt(), 2);

    // The folder goes with its text; the text shown is not written back to it.
    clickFolder(chat, child);
    QCOMPARE(chat->textBox()->toPlainText(), QStringLiteral("今天发货"));
    // Leaves a changed text in the box when its folder is deleted, so that a late store would
    // bring back a row for a folder that is gone. Closing the window afterwards is the second
    // chance for that to happen, hence the repeated count.
    typeInto(chat, QStringLiteral("改过的"));
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除目录:物流？"), mrYes);
    press(chat, "btnDelete");
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_ChatType where ClassId = ?"), {child}).toInt(), 0);
    QCOMPARE(textRows(child), 0);
    chat->close();
    QCOMPARE(textRows(child), 0);
    // Looks for texts of any folder that no longer exists, not just of the one deleted here.
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_ChatInfo where nodeId not in "
                                     "(select ClassId from S_ChatType)"))
                 .toInt(),
        0);
}

void QuickChatTest::copyToTheClipboard()
{
    const int folder = addFolder(QStringLiteral("问候"));
    TFQuickChat* chat = openChat();
    // Known content put there first shows whether a refused copy leaves the clipboard alone. Three
    // spaces count as no content.
    QGuiApplication::clipboard()->setText(QStringLiteral("以前的"));
    clickFolder(chat, folder);
    typeInto(chat, QStringLiteral("   "));
    press(chat, "btnCopy");
    // The tip may come up a moment after the click, so it is waited for.
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("没有内容"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("以前的"));
    typeInto(chat, QStringLiteral("您好"));
    press(chat, "btnCopy");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("您好"));
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("复制完成"));
}

void QuickChatTest::fontAndColourAreKept()
{
    TFQuickChat* chat = openChat();
    // Red from the colour menu.
    QAction* red = nullptr;
    // The action is found by its data, not its place in the menu; the stored "clRed" then confirms
    // that this entry is the red one.
    for (QAction* a : chat->colorMenu()->actions()) {
        if (a->data().toInt() == 9)
            red = a;
    }
    QVERIFY(red);
    red->trigger();
    QCOMPARE(F::value(QStringLiteral("select cFontColor from S_ChatSetup")).toString(), QStringLiteral("clRed"));
    child<QComboBox>(chat, "cbbFontSize")->setCurrentText(QStringLiteral("18"));
    // Text that is not a number must change nothing: the 18 chosen before it is what the table
    // still holds below.
    child<QComboBox>(chat, "cbbFontSize")->setCurrentText(QStringLiteral("大"));
    press(chat, "btnBold");
    press(chat, "btnUnderline");
    QCOMPARE(F::value(QStringLiteral("select cFontSize from S_ChatSetup")).toInt(), 18);
    QCOMPARE(F::value(QStringLiteral("select isBold from S_ChatSetup")).toInt(), 1);
    QCOMPARE(F::value(QStringLiteral("select isUnder from S_ChatSetup")).toInt(), 1);
    QCOMPARE(F::value(QStringLiteral("select isIta from S_ChatSetup")).toInt(), 0);
    chat->close();

    chat = openChat();
    QCOMPARE(chat->textBox()->palette().color(QPalette::Text), QColor(Qt::red));
    QCOMPARE(chat->textBox()->font().pointSize(), 18);
    QVERIFY(chat->textBox()->font().bold());
    QVERIFY(chat->textBox()->font().underline());
    QVERIFY(!chat->textBox()->font().italic());
    QVERIFY(child<QToolButton>(chat, "btnBold")->isChecked());
    // Settings read at the opening are not written again.
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_ChatSetup")).toInt(), 1);
}

void QuickChatTest::dragCarriesTheShownText()
{
    const int folder = addFolder(QStringLiteral("问候"));
    Db::exec(F::db(), QStringLiteral("insert into S_ChatInfo (nodeId, chatText) values (?, '您好，在的')"), {folder});
    TFQuickChat* chat = openChat();
    clickFolder(chat, folder);
    // The caller owns the data, so it is held in a unique_ptr.
    std::unique_ptr<QMimeData> data(chat->dragData());
    QVERIFY(data->hasText());
    QCOMPARE(data->text(), QStringLiteral("您好，在的"));
    // Plain text comes first because a receiver may take the first format it understands.
    QCOMPARE(data->formats().first(), QStringLiteral("text/plain"));

    // A drag begun on the tree carries that text, copy only.
    QSignalSpy dragged(chat, &TFQuickChat::textDragged);
    DbTreeView* tree = chat->tree();
    const QPoint at = tree->visualItemRect(tree->itemOf(folder)).center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
    // The mouse moves on with the button held, far enough for a drag.
    for (int step = 1; step <= 3; ++step) {
        // The steps lie one, two and three drag distances from the press, so the first already
        // reaches the threshold. The event is built by hand to report the left button as held; a
        // move without it would begin no drag.
        const QPoint to = at + QPoint(step * QApplication::startDragDistance(), 0);
        QMouseEvent move(
            QEvent::MouseMove, to, tree->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
    }
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(dragged.size(), 1);
    QCOMPARE(dragged.first().first().toString(), QStringLiteral("您好，在的"));
    // The folder stays where it was.
    QCOMPARE(childNames(tree, -1), QStringList {"问候"});
}

void QuickChatTest::oneWindowFromTheHomePage()
{
    // Must come before runCommand, as it gives the main window the command to run; cleanup clears
    // the commands again.
    FollowupTools::install();
    FMainFrm = new TFMainFrm;
    FMainFrm->runCommand(MainCommand::QuickChat);
    QVERIFY(FQuickChat);
    const QPointer<TFQuickChat> first = FQuickChat;
    QVERIFY(first->isVisible());
    // Not modal: the main window goes on.
    QVERIFY(!first->isModal());
    FMainFrm->runCommand(MainCommand::QuickChat);
    QCOMPARE(FQuickChat.data(), first.data());
    // Looks through the application's windows as well, since a second one could be open without
    // FQuickChat pointing to it.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(windows.cbegin(), windows.cend(),
                 [](QWidget* w) { return qobject_cast<TFQuickChat*>(w) != nullptr && w->isVisible(); }),
        1);
    first->close();
    // Closing only schedules the deletion, and no event loop runs here to carry it out. Deferred
    // deletions have to be asked for by type to be handled at this point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!FQuickChat);
}

ORVANE_TEST_CLASS(QuickChatTest)
#include "tst_quickchat.moc"
