/*
 * Exercises the platform layer's widgets and file helpers by sending them keys, clicks and raw
 * events, then checks what a user or caller would notice: files, messages, signals, focus and
 * geometry. init() gives a test its own temporary folder as the application path and a fresh
 * message script, and cleanup() drops both. A test first tells the script which message box to
 * expect, then acts, then verifies the script. Windows that block their caller are driven by a
 * handler queued beforehand, since the test's next line runs only once the window has closed.
 * Functions ending in _data supply rows, and the matching test runs once for each row.
 */
#include "platform/CheckedDateEdit.h"
#include "platform/ColorPopupMenu.h"
#include "platform/DateTimeBox.h"
#include "platform/FormBase.h"
#include "platform/HowSendList.h"
#include "platform/MessageBoxService.h"
#include "platform/MyDBGridEh.h"
#include "platform/MyImage.h"
#include "platform/SaleList.h"
#include "platform/ShowProgress.h"
#include "platform/ZnHideForm.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/PickList.h"
#include "platform/logic/Registry.h"
#include "platform/logic/RunKey.h"
#include "tests/support/DatePicking.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestZone.h"
#include "tests/support/Typing.h"

#include <QCalendarWidget>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// A file that cannot be opened gives the text "<missing>", so a failed comparison tells an absent
// file from an empty one, which gives no bytes.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// QVERIFY returns from this helper only: the failure is recorded, but the calling test goes on
// with its next line. The file is closed when f goes out of scope, so the bytes are there for a
// reader once the call returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Looks the memo up by object name, so renaming the child in an editor breaks these tests at run
// time and not at compile time. The result is null when there is no such child.
QPlainTextEdit* memo(QWidget* editor)
{
    return editor->findChild<QPlainTextEdit*>(QStringLiteral("mmList"));
}

/// Ends a modal window left open by a failed check, so that the test fails instead of hanging.
auto closeAtEnd(QWidget* window)
{
    // The QPointer turns null if the window is deleted before the guard runs, so the guard never
    // touches a dead window. The caller must keep the returned guard in a variable; a discarded
    // one would run at once and hide the window too early.
    return qScopeGuard([w = QPointer<QWidget>(window)] {
        if (w && w->isVisible())
            w->hide();
    });
}

// Finds the button by object name and sends press and release directly, so whatever the button's
// slot does, including a message box, has happened by the time this returns.
void click(QWidget* window, const char* button)
{
    QTest::mouseClick(window->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
}

// Every kind other than "TFSaleList" gives a TFHowSendList, so a misspelt kind in a data row would
// quietly test the wrong editor.
std::unique_ptr<PickListEditor> makeEditor(const QString& kind)
{
    std::unique_ptr<PickListEditor> editor;
    if (kind == QLatin1String("TFSaleList"))
        editor = std::make_unique<TFSaleList>();
    else
        editor = std::make_unique<TFHowSendList>();
    // The unique_ptr owns the editor. Were it also freed on close, clicking BB_Close would leave
    // the pointer dangling, and the tests read modalResult() after that click.
    editor->setFreeOnClose(false);
    return editor;
}

// Collects the texts in list order, so that a comparison checks order, duplicates and blank
// entries as well as content.
QStringList items(const QComboBox& combo)
{
    QStringList all;
    for (int i = 0; i < combo.count(); ++i)
        all << combo.itemText(i);
    return all;
}
} // namespace

// Qt Test runs the private slots in the order they are declared here. A slot whose name ends in
// _data is no test of its own: it is paired by name with the test it feeds, so the two must be
// renamed together.
class ComponentsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void autoStartEntryIsReadBackByGLib_data();
    void autoStartEntryIsReadBackByGLib();

    void pickListSavesAndReloadsChineseAndBlankLines();
    void pickListReadsAWindowsEraFile();
    void pickListLineLimit_data();
    void pickListLineLimit();
    void pickListWithoutChangeSaysSo();
    void pickListCallerReloadsOnlyAfterASave();
    void pickListWriteFailure_data();
    void pickListWriteFailure();
    void pickListFileNameIgnoresCase();

    void colorMenuItems();
    void colorMenuDrawsSwatches();
    void colorMenuPicksAColour();
    void colorMenuCustomColour();

    void hideFormNeedsAWindow();
    void hideFormRanges_data();
    void hideFormRanges();
    void hideFormSnapRule_data();
    void hideFormSnapRule();
    void hideFormDocksSlidesOutAndBack();
    void hideFormAlwaysTop();
    void boxesLeaveRoomForTheirCaption_data();
    void boxesLeaveRoomForTheirCaption();
    void modalsStayAboveAWindowOnTop();

    void progressCancelsOnlyWhenAllowed();
    void progressOutlivesTheWindowManagersClose_data();
    void progressOutlivesTheWindowManagersClose();
    void gridTakesTheFocusOnLeftAndRightClicks_data();
    void gridTakesTheFocusOnLeftAndRightClicks();
    void imageReportsMouseEnterAndLeave();

    void checkedDateEditTellsEachChosenDateOnce_data();
    void checkedDateEditTellsEachChosenDateOnce();
    void dateTimeBoxTellsAPickedDayOnce_data();
    void dateTimeBoxTellsAPickedDayOnce();
    void dateTimeBoxTakesTheReadingsTheClocksSkipped();

private:
    // Made anew for each test and each data row, so files written by one row are never seen by the
    // next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Holds the message boxes a test expects. The expectations are set before the action, because
    // the box comes up inside the call being tested.
    std::unique_ptr<ScriptedMessages> m_messages;
};

// Runs before each test and each data row. If the folder cannot be made, the failed check here
// keeps Qt Test from running the test itself. The application path is set before any component is
// built, since an editor may settle its default file name from it.
void ComponentsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    AppInfo::setApplicationPath(m_dir->path());
    m_messages = std::make_unique<ScriptedMessages>();
}

// Runs after failed tests too. Resetting m_dir deletes the folder with everything in it, so the
// message script goes first, in the reverse of the order in init().
void ComponentsTest::cleanup()
{
    m_messages.reset();
    m_dir.reset();
}

// The paths are relative to the temporary folder. The last row puts a double quote, a dollar sign,
// backquotes and a backslash into folder names, which all have a meaning inside a quoted command
// line and must come back as plain characters.
void ComponentsTest::autoStartEntryIsReadBackByGLib_data()
{
    QTest::addColumn<QString>("relativeProgram");
    QTest::newRow("plain") << "orvane/OrvaneCRM";
    QTest::newRow("spaces and Chinese") << "店主/Orvane CRM/OrvaneCRM";
    QTest::newRow("shell characters") << "a\"b/$HOME/`x`/c\\d/OrvaneCRM";
}

// Checks the written entry with an independent reader, so that a quoting mistake made alike in
// RunKey's writing and reading could not hide itself.
void ComponentsTest::autoStartEntryIsReadBackByGLib()
{
    QFETCH(QString, relativeProgram);
    // GLib takes only entries whose program is there.
    const QString program = m_dir->filePath(relativeProgram);
    QVERIFY(QDir().mkpath(QFileInfo(program).absolutePath()));
    writeFile(program, "#!/bin/sh\n");
    // The file must also be executable, because GLib looks for a program it could start and not
    // just for a file of that name.
    QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Points the user's configuration folder into the temporary directory. This comes before
    // RunKey is made, so that the entry does not land among the real autostart entries of whoever
    // runs the tests.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
    RunKey run;
    QVERIFY(run.writeValue(QStringLiteral("STARTCRM"), program, QStringLiteral("/install")));
    QVERIFY(run.valueExists(QStringLiteral("STARTCRM")));
    // GLib reads the entry as a desktop does and splits its command line into arguments.
    QProcess glib;
    // The script prints the arguments joined by NUL characters. An argument can hold spaces,
    // quotes or backslashes but no NUL, so the split below is exact. The path of the entry file
    // reaches the script as sys.argv[1].
    glib.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys, gi\n"
                           "gi.require_version('Gio', '2.0')\n"
                           "from gi.repository import Gio, GLib\n"
                           "info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
                           "ok, argv = GLib.shell_parse_argv(info.get_commandline())\n"
                           "sys.stdout.buffer.write('\\0'.join(argv).encode())\n"),
            run.entryFile(QStringLiteral("STARTCRM"))});
    QVERIFY(glib.waitForFinished());
    // A Python exception, such as the one raised when GLib rejects the entry, ends the script with
    // a non-zero code, and its traceback becomes the failure message.
    QVERIFY2(glib.exitCode() == 0, glib.readAllStandardError().constData());
    // Exactly two arguments must come back: the program's path, unchanged, and the switch. A space
    // left unquoted would split the path and give more.
    QCOMPARE(QString::fromUtf8(glib.readAllStandardOutput()).split(QChar(0)),
        QStringList({program, QStringLiteral("/install")}));
    QVERIFY(run.deleteValue(QStringLiteral("STARTCRM")));
    QVERIFY(!run.valueExists(QStringLiteral("STARTCRM")));
    // Deleting an entry that is already gone counts as success, so callers need not check that it
    // exists first.
    QVERIFY(run.deleteValue(QStringLiteral("STARTCRM")));
    qunsetenv("XDG_CONFIG_HOME");
}

// Follows one list through typing, saving, the bytes on disk and three ways of reading it back:
// PickList::read, a second editor and a combo box. The first editor lives in its own block, so it
// is gone before the file is read and nothing can come from its memory.
void ComponentsTest::pickListSavesAndReloadsChineseAndBlankLines()
{
    const QString path = AppInfo::appFile(QStringLiteral("HisSubject.ini"));
    {
        auto editor = makeEditor(QStringLiteral("TFHowSendList"));
        editor->setFileName(path);
        QCOMPARE(editor->windowTitle(), QStringLiteral("维护列表"));
        QVERIFY(memo(editor.get())->toPlainText().isEmpty());
        editor->show();
        typeText(memo(editor.get()), QStringLiteral("电话回访\n\n上门拜访 2次\n\n"));
        m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        click(editor.get(), "BB_Save");
        VERIFY_MESSAGES(*m_messages);
    }
    // One entry a line, blank lines kept, the last line ended like every other.
    QCOMPARE(readFile(path), QStringLiteral("电话回访\n\n上门拜访 2次\n\n").toUtf8());
    // The text holds four line ends and gives four entries, the second and fourth blank. The last
    // line end closes the fourth entry and does not begin a fifth.
    QCOMPARE(PickList::read(path),
        QStringList({QStringLiteral("电话回访"), QString(), QStringLiteral("上门拜访 2次"), QString()}));

    auto again = makeEditor(QStringLiteral("TFHowSendList"));
    again->setFileName(path);
    QCOMPARE(memo(again.get())->toPlainText(), QStringLiteral("电话回访\n\n上门拜访 2次\n\n"));
    QComboBox combo;
    combo.setEditable(true);
    // Stands for text the user is still typing. Reloading the items must replace the list and
    // leave this text alone, although filling a combo box can change its current text.
    combo.setEditText(QStringLiteral("正在输入"));
    PickListEditor::loadItems(&combo, path);
    QCOMPARE(
        items(combo), QStringList({QStringLiteral("电话回访"), QString(), QStringLiteral("上门拜访 2次"), QString()}));
    QCOMPARE(combo.currentText(), QStringLiteral("正在输入"));
}

void ComponentsTest::pickListReadsAWindowsEraFile()
{
    // "快递", "", "自提" in GB18030 with CR LF, as iconv writes them.
    writeFile(AppInfo::appFile(QStringLiteral("saleSend.ini")), QByteArray::fromHex("bfecb5dd0d0a0d0ad7d4cce10d0a"));
    auto editor = makeEditor(QStringLiteral("TFHowSendList"));
    editor->setFileName(AppInfo::appFile(QStringLiteral("saleSend.ini")));
    // Compared entry by entry: the blank line must survive, and no carriage return may be left at
    // the end of an entry.
    QCOMPARE(PickList::splitLines(memo(editor.get())->toPlainText()),
        QStringList({QStringLiteral("快递"), QString(), QStringLiteral("自提")}));
}

// The limit depends on the kind of editor, 20 characters or 10, and counts characters, not bytes:
// 20 Chinese characters pass although they take 60 bytes in UTF-8. An empty refusal means that the
// save must succeed.
void ComponentsTest::pickListLineLimit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("refusal");
    const QString twenty = QStringLiteral("12345678901234567890");
    const QString tenChinese = QStringLiteral("一二三四五六七八九十");
    QTest::newRow("20 characters pass") << "TFHowSendList" << twenty << "";
    QTest::newRow("21 are refused") << "TFHowSendList" << twenty + "1"
                                    << "超过了20个字符，请检查。";
    QTest::newRow("20 Chinese pass") << "TFHowSendList" << tenChinese + tenChinese << "";
    QTest::newRow("21 Chinese are refused") << "TFHowSendList" << tenChinese + tenChinese + "一"
                                            << "超过了20个字符，请检查。";
    QTest::newRow("10 Chinese names pass") << "TFSaleList" << tenChinese << "";
    QTest::newRow("11 are refused") << "TFSaleList" << tenChinese + "甲"
                                    << "超过了10个字符，请检查。";
}

// The file starts with one entry, and the test adds a short valid line followed by the line under
// test. That way a refusal also shows whether a partial list would be written.
void ComponentsTest::pickListLineLimit()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);
    QFETCH(QString, refusal);
    const QString path = AppInfo::appFile(QStringLiteral("list.ini"));
    writeFile(path, "kept\n");
    auto editor = makeEditor(kind);
    editor->setFileName(path);
    editor->show();
    // The loaded text ends with a line end, so the typing starts on a line of its own and "kept"
    // stays a separate entry.
    memo(editor.get())->moveCursor(QTextCursor::End);
    typeText(memo(editor.get()), QStringLiteral("短的\n") + line + QStringLiteral("\n"));
    if (refusal.isEmpty())
        m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    else
        m_messages->expect(MsgIcon::Warning, line + refusal);
    QCOMPARE(editor->save(), refusal.isEmpty());
    VERIFY_MESSAGES(*m_messages);
    // A refused save writes nothing at all: the valid line typed before the long one is left out
    // too, and the file still holds only "kept".
    QCOMPARE(PickList::read(path), refusal.isEmpty() ? QStringList({"kept", "短的", line}) : QStringList({"kept"}));
}

// Also covers the defaults of TFSaleList, since no title or file name is set here.
void ComponentsTest::pickListWithoutChangeSaysSo()
{
    auto editor = makeEditor(QStringLiteral("TFSaleList"));
    QCOMPARE(editor->windowTitle(), QStringLiteral("业务员姓名列表"));
    QCOMPARE(editor->fileName(), AppInfo::appFile(QStringLiteral("saleName.ini")));
    editor->show();
    m_messages->expect(MsgIcon::Information, QStringLiteral("没有改动"));
    click(editor.get(), "BB_Save");
    VERIFY_MESSAGES(*m_messages);
    // The unchanged save must not even create an empty file.
    QVERIFY(!QFile::exists(editor->fileName()));
    click(editor.get(), "BB_Close");
    QCOMPARE(editor->modalResult(), int(mrCancel));
}

// The modal result tells the caller whether to reload. The combo starts with an entry that is not
// in the file, so a reload and no reload give different lists.
void ComponentsTest::pickListCallerReloadsOnlyAfterASave()
{
    const QString path = AppInfo::appFile(QStringLiteral("CustomPart.ini"));
    writeFile(path, "销售部\n");
    QComboBox combo;
    combo.addItem(QStringLiteral("旧的"));

    // Edited, not saved: Cancel, and the box keeps its list.
    ModalDriver::whenModal<TFHowSendList>([](TFHowSendList* editor) {
        // Needed because a failed QCOMPARE returns from this lambda only, which would leave the
        // editor open and editComboList() waiting.
        const auto guard = closeAtEnd(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("编辑部门列表"));
        typeText(memo(editor), QStringLiteral("x"));
        click(editor, "BB_Close");
    });
    QCOMPARE(
        TFHowSendList::editComboList(nullptr, &combo, QStringLiteral("CustomPart.ini"), QStringLiteral("编辑部门列表")),
        int(mrCancel));
    // Set when no matching window turned up in time; without this check the lambda's own checks
    // could go unrun unnoticed.
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(items(combo), QStringList({QStringLiteral("旧的")}));

    // Saved twice in one opening: OK, and the box shows the file.
    m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"))
        .expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    ModalDriver::whenModal<TFHowSendList>([](TFHowSendList* editor) {
        const auto guard = closeAtEnd(editor);
        auto* text = memo(editor);
        text->moveCursor(QTextCursor::End);
        typeText(text, QStringLiteral("财务部\n"));
        click(editor, "BB_Save");
        // A second save needs a new change, or the editor would answer that nothing was changed.
        // The added line end becomes the blank third entry checked below.
        typeText(text, QStringLiteral("\n"));
        click(editor, "BB_Save");
        click(editor, "BB_Close");
    });
    // The window is left through BB_Close as in the first opening, yet the result is mrOk: a save
    // made at some point during the opening decides it, not the button that ends it.
    QCOMPARE(
        TFHowSendList::editComboList(nullptr, &combo, QStringLiteral("CustomPart.ini"), QStringLiteral("编辑部门列表")),
        int(mrOk));
    QVERIFY(!ModalDriver::timedOut());
    VERIFY_MESSAGES(*m_messages);
    QCOMPARE(items(combo), QStringList({QStringLiteral("销售部"), QStringLiteral("财务部"), QString()}));
}

// The texts must match to the character, including the unusual order of line feed and carriage
// return.
void ComponentsTest::pickListWriteFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("TFHowSendList") << "TFHowSendList"
                                   << "无法保存数据。\n\r\n\r保存出错。";
    QTest::newRow("TFSaleList") << "TFSaleList"
                                << "无法保存员姓名。\n\r\n\r保存出错。";
}

// The folder in the path does not exist, so the file cannot be created. Setting such a name must
// not raise a message by itself: the only one expected comes from save().
void ComponentsTest::pickListWriteFailure()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    auto editor = makeEditor(kind);
    editor->setFileName(m_dir->filePath(QStringLiteral("no such folder/list.ini")));
    editor->show();
    typeText(memo(editor.get()), QStringLiteral("甲"));
    m_messages->expect(MsgIcon::Error, message);
    QVERIFY(!editor->save());
    VERIFY_MESSAGES(*m_messages);
    // The text still counts as changed after the failure, so another save would try again instead
    // of reporting that there is nothing to save.
    QVERIFY(editor->isChanged());
    click(editor.get(), "BB_Close");
    QCOMPARE(editor->modalResult(), int(mrCancel));
}

// The file on disk is all lower case while the editor asks for mixed case. On a case-sensitive
// file system the two names differ, so both loading and saving have to find the existing file.
void ComponentsTest::pickListFileNameIgnoresCase()
{
    const QString onDisk = AppInfo::appFile(QStringLiteral("telsubject.ini"));
    writeFile(onDisk, "咨询\n");
    auto editor = makeEditor(QStringLiteral("TFHowSendList"));
    editor->setFileName(AppInfo::appFile(QStringLiteral("TelSubject.ini")));
    QCOMPARE(PickList::splitLines(memo(editor.get())->toPlainText()), QStringList({QStringLiteral("咨询")}));
    editor->show();
    memo(editor.get())->moveCursor(QTextCursor::End);
    typeText(memo(editor.get()), QStringLiteral("投诉\n"));
    m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor->save());
    QCOMPARE(readFile(onDisk), QStringLiteral("咨询\n投诉\n").toUtf8());
    // Saving must go into the file already there; a second one under the requested spelling would
    // split the list in two.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({QStringLiteral("telsubject.ini")}));
}

// Fixes the layout that the other colour tests rely on: a colour's tag, 0 to 15, is also its
// position in the menu, and the custom entry comes last with tag -1.
void ComponentsTest::colorMenuItems()
{
    TColorPopupMenu menu;
    QCOMPARE(menu.actions().size(), 17);
    QCOMPARE(menu.actions().last()->data().toInt(), -1);
    QCOMPARE(menu.actions().last()->text(), QStringLiteral("定制..."));
    // The set drops duplicates, so its size is 16 only if no two colours share a name.
    QSet<QString> names;
    for (int tag = 0; tag < 16; ++tag) {
        QCOMPARE(menu.actions().at(tag)->data().toInt(), tag);
        names.insert(menu.actions().at(tag)->text());
    }
    QCOMPARE(names.size(), 16);
    QCOMPARE(menu.nameOfTag(9), QStringLiteral("红色"));
    QCOMPARE(menu.SelectedColor(), QColor(Qt::black));

    // Changing the language renames the entries of a menu that already exists; their order and
    // tags stay.
    menu.setLanguage(TColorPopupMenu::cpEnglish);
    QCOMPARE(menu.actions().at(14)->text(), QStringLiteral("Aqua"));
    QCOMPARE(menu.actions().last()->text(), QStringLiteral("Customize..."));

    // Leaves the 16 colours alone. The second check makes sure that the entry removed was the
    // custom one.
    menu.setDisplayCustom(false);
    QCOMPARE(menu.actions().size(), 16);
    QVERIFY(menu.actions().last()->data().toInt() != -1);
}

// Reads single pixels from a picture of the menu. Positions from actionGeometry() are used
// directly as pixel positions, which holds at a device pixel ratio of 1.
void ComponentsTest::colorMenuDrawsSwatches()
{
    TColorPopupMenu menu;
    menu.popup(QPoint(10, 10));
    QTRY_VERIFY(menu.isVisible());
    const QImage withNames = menu.grab().toImage();
    const QRect maroon = menu.actionGeometry(menu.actions().at(1));
    QCOMPARE(maroon.height(), 16);
    QVERIFY(maroon.width() >= 60);
    // With names shown, the swatch covers only the left part of the entry: 14 pixels in there is
    // the colour, while the pixel near the right end is something else.
    QCOMPARE(QColor(withNames.pixel(maroon.left() + 14, maroon.center().y())), QColor(128, 0, 0));
    // Beside the swatch: the name on the menu colour.
    QVERIFY(QColor(withNames.pixel(maroon.right() - 1, maroon.center().y())) != QColor(128, 0, 0));
    menu.close();

    menu.setDisplayNames(false);
    menu.popup(QPoint(10, 10));
    QTRY_VERIFY(menu.isVisible());
    const QImage swatchesOnly = menu.grab().toImage();
    const QRect navy = menu.actionGeometry(menu.actions().at(4));
    // Without names the swatch fills the entry, so its colour is found even 4 pixels from the
    // right edge.
    QCOMPARE(QColor(swatchesOnly.pixel(navy.right() - 4, navy.center().y())), QColor(0, 0, 128));
    menu.close();
}

// Tag 9 is red and tag 14 aqua. Each pick emits the signal once, and SelectedColor() already holds
// the new value when trigger() returns.
void ComponentsTest::colorMenuPicksAColour()
{
    TColorPopupMenu menu;
    QSignalSpy picked(&menu, &TColorPopupMenu::OnSelectColor);
    menu.actions().at(9)->trigger();
    QCOMPARE(picked.count(), 1);
    QCOMPARE(menu.SelectedColor(), QColor(255, 0, 0));
    menu.actions().at(14)->trigger();
    QCOMPARE(menu.SelectedColor(), QColor(0, 255, 255));
    QCOMPARE(picked.count(), 2);
}

void ComponentsTest::colorMenuCustomColour()
{
    TColorPopupMenu menu;
    QSignalSpy picked(&menu, &TColorPopupMenu::OnSelectColor);
    // Picks a known colour first, green from tag 2, so that the cancelled dialog below has
    // something to leave unchanged.
    menu.actions().at(2)->trigger();
    QCOMPARE(picked.count(), 1);

    ModalDriver::whenModal<QColorDialog>([](QColorDialog* dialog) {
        // The colour is changed before rejecting, so a menu that read the dialog without looking
        // at its result would be caught.
        dialog->setCurrentColor(QColor(10, 20, 30));
        dialog->reject();
    });
    menu.actions().last()->trigger();
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(picked.count(), 1);
    QCOMPARE(menu.SelectedColor(), QColor(0, 128, 0));

    ModalDriver::whenModal<QColorDialog>([](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor(10, 20, 30));
        dialog->accept();
    });
    menu.actions().last()->trigger();
    QVERIFY(!ModalDriver::timedOut());
    // An accepted dialog counts as one more pick, and the colour becomes both the selected one and
    // the remembered custom one.
    QCOMPARE(picked.count(), 2);
    QCOMPARE(menu.SelectedColor(), QColor(10, 20, 30));
    QCOMPARE(menu.CustomColor(), QColor(10, 20, 30));

    // The dialog opens on the last custom colour.
    ModalDriver::whenModal<QColorDialog>([](QColorDialog* dialog) {
        const auto guard = closeAtEnd(dialog);
        QCOMPARE(dialog->currentColor(), QColor(10, 20, 30));
        dialog->reject();
    });
    menu.actions().last()->trigger();
    QVERIFY(!ModalDriver::timedOut());
}

void ComponentsTest::hideFormNeedsAWindow()
{
    {
        // Said, not thrown through the caller; the component then docks nothing.
        QObject notAWindow;
        // Expected before the constructor runs, because it is the constructor that reports the
        // missing window.
        m_messages->expect(MsgIcon::Error, QStringLiteral("未找到主窗体"));
        TZnHideForm dock(&notAWindow);
        VERIFY_MESSAGES(*m_messages);
        QVERIFY(!dock.mainForm());
        // Both setters have to cope with a null mainForm().
        dock.setAutoDock(true);
        dock.setAlwaysTop(true);
        QCOMPARE(dock.DockPos(), TZnHideForm::dpNone);
    }
    QWidget form;
    // Handing over a child widget is enough: the component takes the top-level window that
    // contains it.
    auto* panel = new QLabel(&form);
    TZnHideForm dock(panel);
    QCOMPARE(dock.mainForm(), &form);
    QCOMPARE(dock.EdgeSpace(), 3);
    QCOMPARE(dock.ValidSpace(), 10);
    QCOMPARE(dock.DockPos(), TZnHideForm::dpNone);
    QVERIFY(!dock.AutoDock());
}

// Both ranges include their ends: 1 to 50 for the edge and 5 to 50 for the valid space. The rows
// take each limit and the value just outside it.
void ComponentsTest::hideFormRanges_data()
{
    QTest::addColumn<bool>("edge");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("edge 0") << true << 0 << "请填写1-50以内的数字";
    QTest::newRow("edge 1") << true << 1 << "";
    QTest::newRow("edge 50") << true << 50 << "";
    QTest::newRow("edge 51") << true << 51 << "请填写1-50以内的数字";
    QTest::newRow("valid 4") << false << 4 << "请填写5-50以内的数字";
    QTest::newRow("valid 5") << false << 5 << "";
    QTest::newRow("valid 50") << false << 50 << "";
    QTest::newRow("valid 51") << false << 51 << "请填写5-50以内的数字";
}

void ComponentsTest::hideFormRanges()
{
    QFETCH(bool, edge);
    QFETCH(int, value);
    QFETCH(QString, error);
    QWidget form;
    TZnHideForm dock(&form);
    // The range message is shown and the program goes on.
    if (!error.isEmpty())
        m_messages->expect(MsgIcon::Error, error);
    QCOMPARE(edge ? dock.setEdgeSpace(value) : dock.setValidSpace(value), error.isEmpty());
    VERIFY_MESSAGES(*m_messages);
    const int kept = edge ? dock.EdgeSpace() : dock.ValidSpace();
    // A refused value changes nothing, so the default remains: 3 for the edge space, 10 for the
    // valid space.
    QCOMPARE(kept, error.isEmpty() ? value : (edge ? 3 : 10));
}

// A form snaps when it is less than 10 pixels from an edge, the default valid space, and is moving
// towards that edge. Going from y 40 to 9 snaps to 0; going from 2 to 9 moves away and stays at 9;
// 10 is already too far.
void ComponentsTest::hideFormSnapRule_data()
{
    QTest::addColumn<QRect>("last");
    QTest::addColumn<QRect>("proposed");
    QTest::addColumn<QPoint>("snapped");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The x position at which a form 200 wide touches the right edge, taking the screen to start
    // at 0. On a screen 1920 wide that is 1720, so a form proposed at 1717 is 3 pixels short and
    // snaps to 1720.
    const int right = screen.width() - 200;
    QTest::newRow("near the top moving up") << QRect(300, 40, 200, 150) << QRect(300, 9, 200, 150) << QPoint(300, 0);
    QTest::newRow("near the top moving down") << QRect(300, 2, 200, 150) << QRect(300, 9, 200, 150) << QPoint(300, 9);
    QTest::newRow("10 pixels is not near") << QRect(300, 40, 200, 150) << QRect(300, 10, 200, 150) << QPoint(300, 10);
    QTest::newRow("near the left moving left") << QRect(40, 300, 200, 150) << QRect(5, 290, 200, 150) << QPoint(0, 290);
    QTest::newRow("near the left moving right") << QRect(2, 300, 200, 150) << QRect(5, 300, 200, 150) << QPoint(5, 300);
    QTest::newRow("near the right moving right")
        << QRect(right - 40, 300, 200, 150) << QRect(right - 3, 300, 200, 150) << QPoint(right, 300);
    // In a corner only one edge is used: y becomes 0 while x keeps its proposed 3.
    QTest::newRow("top wins over left") << QRect(40, 40, 200, 150) << QRect(3, 3, 200, 150) << QPoint(3, 0);
    QTest::newRow("far from every edge") << QRect(300, 300, 200, 150) << QRect(250, 250, 200, 150) << QPoint(250, 250);
}

// snap() works on the rectangles it is given, so the form is never shown. It may move the
// rectangle but must keep its size.
void ComponentsTest::hideFormSnapRule()
{
    QFETCH(QRect, last);
    QFETCH(QRect, proposed);
    QFETCH(QPoint, snapped);
    QWidget form;
    TZnHideForm dock(&form);
    const QRect result = dock.snap(proposed, last);
    QCOMPARE(result.topLeft(), snapped);
    QCOMPARE(result.size(), proposed.size());
}

// One form goes through the whole cycle, and each step starts from the state the step before left,
// so the order matters. The positions are awaited with QTRY_COMPARE because snapping and sliding
// go through the event loop.
void ComponentsTest::hideFormDocksSlidesOutAndBack()
{
    QWidget form;
    form.setGeometry(300, 200, 200, 150);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TZnHideForm dock(&form);
    QSignalSpy docked(&dock, &TZnHideForm::DockEvent);
    dock.setAutoDock(true);

    // Dragged to 6 pixels from the left edge: snaps to it.
    form.move(6, 200);
    QTRY_COMPARE(form.frameGeometry().left(), 0);
    QCOMPARE(dock.DockPos(), TZnHideForm::dpLeft);
    QVERIFY(!docked.isEmpty());
    QCOMPARE(docked.last().at(0).value<TZnHideForm::TDockPos>(), TZnHideForm::dpLeft);

    // The mouse goes elsewhere: the form slides out, 3 pixels stay.
    QCursor::setPos(700, 500);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&form, &leave);
    QVERIFY(dock.isHidden());
    // QRect::right() is the last column inside the rectangle, so right() + 1 is the number of
    // columns still on screen: 3, the default edge space. A frame 200 wide then starts at x =
    // -197. isHidden() is true before the slide has finished.
    QTRY_COMPARE(form.frameGeometry().right() + 1, 3);
    QCOMPARE(dock.DockPos(), TZnHideForm::dpLeft);

    // The mouse comes into those pixels: it slides back.
    QCursor::setPos(1, 250);
    QEnterEvent enter(QPointF(1, 50), QPointF(1, 50), QPointF(1, 250));
    QApplication::sendEvent(&form, &enter);
    QVERIFY(!dock.isHidden());
    QTRY_COMPARE(form.frameGeometry().left(), 0);

    // With OnHideForm connected the form stays where it is and the handler is told.
    QSignalSpy hidden(&dock, &TZnHideForm::OnHideForm);
    QCursor::setPos(700, 500);
    QApplication::sendEvent(&form, &leave);
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(hidden.at(0).at(0).value<TZnHideForm::TDockPos>(), TZnHideForm::dpLeft);
    QCOMPARE(form.frameGeometry().left(), 0);

    // Switching docking off forgets the edge and resets the idle count, although the form still
    // lies against the left edge.
    dock.setAutoDock(false);
    QCOMPARE(dock.DockPos(), TZnHideForm::dpNone);
    QCOMPARE(dock.idleSeconds(), 0);
}

// Qt hides a widget when its window flags are changed, so the component has to show the form again
// after each switch; the two isVisible() checks guard that.
void ComponentsTest::hideFormAlwaysTop()
{
    QWidget form;
    form.show();
    TZnHideForm dock(&form);
    dock.setAlwaysTop(true);
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(form.windowType(), Qt::Tool);
    QVERIFY(form.isVisible());
    dock.setAlwaysTop(false);
    QVERIFY(!(form.windowFlags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(form.windowType(), Qt::Window);
    QVERIFY(form.isVisible());
}

// Both captions stand over a text that is short enough to make a narrow box, so the width has to
// come from the caption.
void ComponentsTest::boxesLeaveRoomForTheirCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("a short message under the program's name") << "Orvane客户管理系统"
                                                              << "该货号不存在！";
    QTest::newRow("提示 over a short question") << "提示"
                                                << "确定吗？";
}

void ComponentsTest::boxesLeaveRoomForTheirCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QWidget main;
    main.show();
    // A window manager's title bar: the caption in a bold title font, and beside it the window's icon and the buttons
    // to minimise, maximise and close (openbox's, about 20 pixels each with their padding).
    QFont title = QApplication::font();
    title.setBold(true);
    // Reserves 4 * 24 = 96 pixels beside the caption, for the icon and three buttons.
    const int needed = QFontMetrics(title).horizontalAdvance(caption) + 4 * 24;
    int width = 0;
    QString shown;
    // The handler takes its readings while the box is open, as they are out of reach once show()
    // returns. It must also close the box, or show() would not return.
    ModalDriver::whenModal("QMessageBox", [&](QWidget* box) {
        width = box->width();
        shown = box->windowTitle();
        static_cast<QDialog*>(box)->reject();
    });
    MessageBoxService().show(caption, text, MsgIcon::None, MsgButtons::Ok);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(shown, caption);
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 wide, %2 needed").arg(width).arg(needed)));
}

// The same box is asked for twice, first without and then with another window on top, which shows
// that the flag follows the situation and is not fixed. The form then goes through the reverse
// change.
void ComponentsTest::modalsStayAboveAWindowOnTop()
{
    QWidget main;
    main.show();
    main.activateWindow();
    // Without a window on top, a message box and a modal form keep their flags.
    Qt::WindowFlags seen;
    ModalDriver::whenModal("QMessageBox", [&](QWidget* box) {
        seen = box->windowFlags();
        static_cast<QDialog*>(box)->reject();
    });
    MessageBoxService().show(
        QStringLiteral("提示"), QStringLiteral("确定要退出吗？"), MsgIcon::Question, MsgButtons::YesNo);
    QVERIFY(!ModalDriver::timedOut());
    QVERIFY(!seen.testFlag(Qt::WindowStaysOnTopHint));

    // The calendar stays on top: what the main window asks comes above it, not under it.
    QWidget calendar(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    calendar.show();
    ModalDriver::whenModal("QMessageBox", [&](QWidget* box) {
        seen = box->windowFlags();
        static_cast<QDialog*>(box)->reject();
    });
    MessageBoxService().show(
        QStringLiteral("提示"), QStringLiteral("确定要退出吗？"), MsgIcon::Question, MsgButtons::YesNo);
    QVERIFY(!ModalDriver::timedOut());
    QVERIFY(seen.testFlag(Qt::WindowStaysOnTopHint));

    FormBase form(&main);
    // The form lives on the stack, so closing it must not delete it; it is also shown a second
    // time below.
    form.setFreeOnClose(false);
    ModalDriver::whenModal("FormBase", [&](QWidget* w) {
        seen = w->windowFlags();
        w->close();
    });
    form.ShowModal();
    QVERIFY(!ModalDriver::timedOut());
    QVERIFY(seen.testFlag(Qt::WindowStaysOnTopHint));
    // Once closed the form is as it was, for a later showing without the calendar.
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Once hidden, the calendar no longer counts as a window on top, although it still exists and
    // keeps its flag.
    calendar.hide();
    ModalDriver::whenModal("FormBase", [&](QWidget* w) {
        seen = w->windowFlags();
        w->close();
    });
    form.ShowModal();
    QVERIFY(!seen.testFlag(Qt::WindowStaysOnTopHint));
}

// The cancel button's enabled state decides for the Escape key too. As made, the window ignores
// both ways of cancelling.
void ComponentsTest::progressCancelsOnlyWhenAllowed()
{
    TfrmShowProgress progress;
    progress.setFreeOnClose(false);
    QCOMPARE(progress.STtitle->text(), QStringLiteral("正在检查短消息，请稍候..."));
    QVERIFY(progress.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(progress.windowFlags() & Qt::WindowCloseButtonHint));
    progress.PB_status->setRange(0, 10);
    progress.show();
    QTest::mouseClick(progress.Bcancel, Qt::LeftButton);
    QTest::keyClick(&progress, Qt::Key_Escape);
    QVERIFY(!progress.getIsCancel());
    QVERIFY(progress.isVisible());

    progress.Bcancel->setEnabled(true);
    QTest::keyClick(&progress, Qt::Key_Escape);
    // Cancelling only sets the flag and leaves the window open; the caller reads the flag and
    // closes the window itself.
    QVERIFY(progress.getIsCancel());
    QVERIFY(progress.isVisible());

    // A second window is needed for the click, because the flag of the first one is already set.
    TfrmShowProgress other;
    other.setFreeOnClose(false);
    other.Bcancel->setEnabled(true);
    other.show();
    QTest::mouseClick(other.Bcancel, Qt::LeftButton);
    QVERIFY(other.getIsCancel());
}

void ComponentsTest::progressOutlivesTheWindowManagersClose_data()
{
    QTest::addColumn<bool>("cancelAllowed");
    QTest::newRow("cancelling allowed") << true;
    QTest::newRow("cancelling not allowed") << false;
}

// A close request from the window manager must neither hide nor free the window, while close()
// called by the program does both. With cancelling allowed, the request counts as a cancel;
// otherwise it has no effect.
void ComponentsTest::progressOutlivesTheWindowManagersClose()
{
    QFETCH(bool, cancelAllowed);
    // Freed on close, as callers make it; the caller's loop holds the pointer.
    QPointer<TfrmShowProgress> progress = new TfrmShowProgress;
    progress->Bcancel->setEnabled(cancelAllowed);
    progress->show();
    QVERIFY(QTest::qWaitForWindowExposed(progress));

    // The close box and Alt+F4 reach the widget through its window, as the platform delivers them.
    QCloseEvent close;
    QCoreApplication::sendEvent(progress->windowHandle(), &close);
    // A widget freed through deleteLater() goes only when such events are handled. Forcing them
    // here makes a wrong deletion show at once as a null QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(progress);
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->getIsCancel(), cancelAllowed);

    // The caller still ends it when its loop is done.
    progress->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(progress.isNull());
}

// Left and right clicks move the focus to the grid. The middle button must leave it in the line
// edit.
void ComponentsTest::gridTakesTheFocusOnLeftAndRightClicks_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("focused");
    QTest::newRow("left") << Qt::LeftButton << true;
    QTest::newRow("right") << Qt::RightButton << true;
    QTest::newRow("middle") << Qt::MiddleButton << false;
}

void ComponentsTest::gridTakesTheFocusOnLeftAndRightClicks()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, focused);
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* grid = new TMyDBGridEh(&window);
    grid->setGeometry(0, 30, 300, 200);
    QStandardItemModel model(3, 2);
    grid->setModel(&model);
    window.resize(300, 240);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The focus starts in the line edit, so that a change of focus can be seen at all.
    edit->setFocus();
    QVERIFY(edit->hasFocus());

    // The press is delivered as is, without the application's own focus handling: the focus comes from the grid,
    // and it has it before the grid handles the press.
    bool focusedWhenPressed = false;
    // The view emits pressed while it handles the click, so the slot records whether the focus was
    // already there at that moment. Looking only afterwards would miss a focus that comes too
    // late.
    connect(grid, &QAbstractItemView::pressed, grid, [&] { focusedWhenPressed = grid->hasFocus(); });
    // visualRect() is in viewport coordinates, which is why the press goes to the viewport and not
    // to the grid itself.
    const QPoint at = grid->visualRect(model.index(1, 1)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at), button, button, {});
    QCoreApplication::sendEvent(grid->viewport(), &press);
    QCOMPARE(grid->hasFocus(), focused);
    QCOMPARE(focusedWhenPressed, focused);
    QCOMPARE(edit->hasFocus(), !focused);
}

// Each event must emit its own signal once and not the other's; the zero for leaving is checked
// between the two events.
void ComponentsTest::imageReportsMouseEnterAndLeave()
{
    myImage1 image;
    QSignalSpy entered(&image, &myImage1::OnMouseEnter);
    QSignalSpy left(&image, &myImage1::OnMouseLeave);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&image, &enter);
    QCOMPARE(entered.count(), 1);
    QCOMPARE(left.count(), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&image, &leave);
    QCOMPARE(left.count(), 1);
}

void ComponentsTest::checkedDateEditTellsEachChosenDateOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QDate>("expected");
    // From 10 March two days back in the drop-down, or a date typed over the old one.
    QTest::newRow("picked with a click") << "click" << QDate(2024, 3, 8);
    QTest::newRow("picked with Enter") << "enter" << QDate(2024, 3, 8);
    QTest::newRow("typed and finished with Enter") << "typed" << QDate(2024, 3, 11);
}

// A pick changes the date, closes the drop-down and moves the focus, and typing ends with both
// Enter and a later loss of focus. Whichever way is taken, the user's choice must be told once.
void ComponentsTest::checkedDateEditTellsEachChosenDateOnce()
{
    QFETCH(QString, how);
    QFETCH(QDate, expected);
    QWidget window;
    auto* box = new CheckedDateEdit(&window);
    auto* other = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    layout->addWidget(other);
    box->setDate(QDate(2024, 3, 10));
    box->setChecked(true);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Made after the starting date and check mark are set, so signals from that setup are not
    // counted.
    QSignalSpy edited(box, &CheckedDateEdit::edited);
    QDateEdit* edit = box->dateEdit();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    if (how == QLatin1String("typed")) {
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("2024-03-11"));
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        // The drop-down's calendar is not made with the box: only once the user reaches for it.
        QVERIFY(!box->findChild<QCalendarWidget*>());
        QTableView* days = DatePicking::openDropDown(edit);
        QVERIFY(days);
        // Opening the drop-down takes the focus from the edit: no date was chosen yet.
        QCOMPARE(edited.count(), 0);
        // Moves the calendar's current day from 10 to 8 March without choosing it; the click or
        // Enter that follows makes the choice.
        QTest::keyClick(days, Qt::Key_Left);
        QTest::keyClick(days, Qt::Key_Left);
        if (how == QLatin1String("click"))
            DatePicking::clickCurrentDay(days);
        else
            QTest::keyClick(days, Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    QCOMPARE(edited.count(), 1);
    QCOMPARE(box->date(), expected);
    // Leaving the box tells nothing new.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(edited.count(), 1);
    // A date set by the program is no user's choice.
    box->setDate(QDate(2024, 1, 1));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(edited.count(), 1);
}

// In the typed row the test enters 20 March, so two steps back give the 18th. This shows that the
// calendar opens on the typed day, not on the 10th that the box held before.
void ComponentsTest::dateTimeBoxTellsAPickedDayOnce_data()
{
    QTest::addColumn<bool>("typedFirst");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("picked with a click") << false << false << QDate(2024, 3, 10) << QDate(2024, 3, 8);
    QTest::newRow("picked with Enter") << false << true << QDate(2024, 3, 10) << QDate(2024, 3, 8);
    // Text typed and left unfinished when the drop-down opens: the pick counts, not the text.
    QTest::newRow("typed, then picked") << true << false << QDate(2024, 3, 10) << QDate(2024, 3, 18);
    // China's clocks went from 1940-6-1 0:00 straight to 1:00.
    QTest::newRow("a day whose midnight the clocks skipped")
        << false << false << QDate(1940, 6, 3) << QDate(1940, 6, 1);
}

void ComponentsTest::dateTimeBoxTellsAPickedDayOnce()
{
    QFETCH(bool, typedFirst);
    QFETCH(bool, enter);
    QFETCH(QDate, shown);
    QFETCH(QDate, expected);
    // Must exist before the first date and time is built, because local times such as 1940-6-1
    // 0:00 are skipped only in this zone.
    const TestZone china("Asia/Shanghai");
    QWidget window;
    auto* box = new DateTimeBox(&window, DateTimeBox::Mode::Date);
    auto* other = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(box);
    layout->addWidget(other);
    box->setDateTime(QDateTime(shown, QTime(0, 0)));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy edited(box, &DateTimeBox::edited);
    box->lineEdit()->setFocus();
    QTRY_VERIFY(box->lineEdit()->hasFocus());
    if (typedFirst) {
        box->lineEdit()->clear();
        // The text is made with the box's own format(), so it is valid whatever short date format
        // is in use.
        QTest::keyClicks(box->lineEdit(), box->format(QDateTime(QDate(2024, 3, 20), QTime(0, 0))));
    }
    // The drop-down runs its own loop: it is driven from a timer, and closed at the end whatever happened.
    QElapsedTimer clock;
    clock.start();
    // Opens the calendar once it can be found, trying again every 10 ms for up to 5 seconds. The
    // function schedules itself by reference, so it and the clock have to live as long as the
    // drop-down's loop runs.
    std::function<void()> drive = [&] {
        QTableView* days = DatePicking::openCalendar();
        if (!days) {
            if (clock.elapsed() < 5000)
                QTimer::singleShot(10, drive);
            return;
        }
        QTest::keyClick(days, Qt::Key_Left);
        QTest::keyClick(days, Qt::Key_Left);
        if (enter)
            QTest::keyClick(days, Qt::Key_Return);
        else
            DatePicking::clickCurrentDay(days);
        // Closes a popup that is still open after 2 seconds, so a pick that did not work ends in a
        // failed check and not in a hang. The lambda captures nothing, so it may fire after this
        // test has returned.
        QTimer::singleShot(2000, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
        });
    };
    // Queued before the click, because the click returns only after the drop-down has closed.
    QTimer::singleShot(0, drive);
    QTest::mouseClick(box->findChild<QToolButton*>(QStringLiteral("pick")), Qt::LeftButton);
    QCOMPARE(edited.count(), 1);
    QVERIFY(box->dateTime().isValid());
    QCOMPARE(box->dateTime().date(), expected);
    // Back in the window, the focus goes on to another box: nothing more is told.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(edited.count(), 1);
}

// Gives skipped readings to the box in two ways, as a QDateTime and as text. In each case the
// result must be valid and keep the day.
void ComponentsTest::dateTimeBoxTakesTheReadingsTheClocksSkipped()
{
    const TestZone china("Asia/Shanghai");
    DateTimeBox box(nullptr, DateTimeBox::Mode::Date);
    // A midnight the clocks skipped, as a window hands it over: a day like any other.
    box.setDateTime(QDateTime(QDate(1940, 6, 1), QTime(0, 0)));
    QCOMPARE(box.text(), QDate(1940, 6, 1).toString(ShortDateFormat::get()));
    QVERIFY(box.dateTime().isValid());
    QCOMPARE(box.dateTime().date(), QDate(1940, 6, 1));
    // This time the day comes in as text, without zeros before the month and day, so the box has
    // to work out the date by itself.
    box.lineEdit()->setText(QStringLiteral("1949-5-1"));
    QVERIFY(box.dateTime().isValid());
    QCOMPARE(box.dateTime().date(), QDate(1949, 5, 1));
    // The box starts with dates only; the mode must change before a text with a time is read.
    box.setMode(DateTimeBox::Mode::DateTime);
    box.lineEdit()->setText(QStringLiteral("1986-05-04 02:30:00"));
    // The time must stay at 2:30 as typed, although QDateTime would normally shift a skipped local
    // time by the length of the gap.
    QCOMPARE(box.dateTime().time(), QTime(2, 30));
    QCOMPARE(box.dateTime().date(), QDate(1986, 5, 4));
}

ORVANE_TEST_CLASS(ComponentsTest)
#include "tst_components.moc"
