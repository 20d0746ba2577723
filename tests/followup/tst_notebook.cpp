/*
 * Drives the notebook window and its folder and note editors by clicks, key presses and menu
 * actions, then checks what the window shows against what the database or settings file holds.
 * Rows that a test needs at the start are inserted straight into the tables before openNotes
 * builds the window. Expected messages and the code that works a modal editor are queued before
 * the click or trigger that brings them up, because that call does not return until the editor is
 * closed. A fresh fixture is made before each test, and the windows are taken down before it
 * afterwards.
 */
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "followup/EditNotesDes.h"
#include "followup/EditNotesType.h"
#include "followup/FollowupTools.h"
#include "followup/ManNotes.h"
#include "followup/logic/Notebook.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/DateTimeBox.h"
#include "platform/FontNames.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/followup/FollowupFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/Peers.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using F = FollowupFixture;

namespace {

void click(QWidget* window, const char* name)
{
    QTest::mouseClick(child<QAbstractButton>(window, name), Qt::LeftButton);
}

// Clears and types by key events, as a user does, so that textEdited is emitted, which setText
// would not do. An empty text leaves the field empty, which the query rows without a search text
// rely on.
void retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

// The warning puts the name in the log before null is returned, so a renamed action can be
// recognised there.
QAction* action(QWidget* window, const char* name)
{
    auto* a = window->findChild<QAction*>(QLatin1String(name));
    if (!a)
        qWarning("no action %s", name);
    return a;
}

// Inserts past the folder editor and its check for unique names, which lets
// foldersOfOneNameAreToldApart create two folders of one name. The highest id is taken as that of
// the new row, which holds while ids rise and nothing else inserts in between.
int addFolder(const QString& name)
{
    Db::exec(F::db(), QStringLiteral("insert into S_NotesType (NotesTypeName) values (?)"), {name});
    return F::value(QStringLiteral("select max(NotesTypeId) from S_NotesType")).toInt();
}

int addNote(int folder, const QDate& day, const QString& subject, const QString& text = {})
{
    Db::exec(F::db(),
        QStringLiteral("insert into S_NotesDes (NotesTypeId, NotesDate, NotesSubject, NotesDes) values (?, ?, ?, ?)"),
        {folder, DbDates::bind(day), subject, text});
    return F::value(QStringLiteral("select max(NotesDesId) from S_NotesDes")).toInt();
}

// Keeps the order of the rows in the list, so comparing the result also checks the sorting: the
// newest day comes first.
QStringList subjectsShown(const TFManNotes* notes)
{
    QStringList subjects;
    for (int row = 0; row < notes->model()->rowCount(); ++row)
        subjects << notes->model()->value(row, QStringLiteral("NotesSubject")).toString();
    return subjects;
}

QStringList folderNodes(const TFManNotes* notes)
{
    QStringList names;
    const QTreeWidgetItem* root = notes->tree()->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        names << root->child(i)->text(0);
    return names;
}

// Ask for the node again after the folders have changed instead of keeping the pointer, since a
// tree that is refilled may delete its items. An index out of range gives null.
QTreeWidgetItem* folderNode(const TFManNotes* notes, int index)
{
    return notes->tree()->topLevelItem(0)->child(index);
}

// Clicks a node of the tree as the user does.
void clickNode(TFManNotes* notes, QTreeWidgetItem* item)
{
    const QRect at = notes->tree()->visualItemRect(item);
    QTest::mouseClick(notes->tree()->viewport(), Qt::LeftButton, {}, at.center());
}

} // namespace

/** "记事本" with its folder and note editors, on a real database file. */
class NotebookTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void emptyNotebookAsksForAFolder();
    void foldersAreAddedNamedAndRenamed();
    void foldersOfOneNameAreToldApart();
    void folderWithNotesIsKept();
    void notesAddedChangedAndDeleted();
    void countsAddUp();
    void queryOverEveryFolder_data();
    void queryOverEveryFolder();
    void fontSizeAloneWritesBoth();
    void windowsFontNamesStayAndDrawChinese_data();
    void windowsFontNamesStayAndDrawChinese();
    void exportWritesTheList();
    void openedFromTheHomePage();

private:
    TFManNotes* openNotes();

    std::unique_ptr<FollowupFixture> m_fixture;
    // A QPointer turns null when the window is deleted elsewhere, so deleting through it again
    // does no harm.
    QPointer<TFManNotes> m_notes;
};

void NotebookTest::init()
{
    m_fixture = std::make_unique<FollowupFixture>(false);
}

void NotebookTest::cleanup()
{
    // The windows go first because they work on the fixture's database. The checks come last,
    // since a failing QVERIFY returns at once and would leave the deletions above undone.
    delete m_notes.data();
    delete FMainFrm.data();
    TFMainFrm::clearCommands();
    const QString problems = FollowupFixture::release(m_fixture);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

TFManNotes* NotebookTest::openNotes()
{
    delete m_notes.data();
    m_notes = new TFManNotes;
    m_notes->setFreeOnClose(false);
    m_notes->show();
    // clickNode works out positions from the laid-out tree, so the window has to be on screen
    // before it is returned. A failure is only logged because QVERIFY cannot be used in a function
    // that returns a value.
    if (!QTest::qWaitForWindowExposed(m_notes))
        qWarning("notebook not shown");
    return m_notes;
}

void NotebookTest::emptyNotebookAsksForAFolder()
{
    TFManNotes* notes = openNotes();
    QCOMPARE(notes->tree()->topLevelItem(0)->text(0), QStringLiteral("我的记事本"));
    // -1 stands for no folder: it is the result while the root node is chosen, here and after a
    // folder is deleted.
    QCOMPARE(notes->currentFolder(), -1);
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("请先建立记事文件夹！"));
    click(notes, "BB_Append");
    // With folders, the root is no folder to write into.
    addFolder(QStringLiteral("工作"));
    // The folder was inserted behind the window's back, so a new window is opened to read it.
    delete m_notes.data();
    notes = openNotes();
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("请选择记事文件夹！"));
    click(notes, "BB_Append");
    QVERIFY(!action(notes, "N_DeleteFolder")->isEnabled());
}

void NotebookTest::foldersAreAddedNamedAndRenamed()
{
    TFManNotes* notes = openNotes();
    const auto addThroughEditor = [&](const QString& name, const QString& refusal) {
        // The handler is registered before the action is triggered, because trigger() blocks while
        // the editor is modal. It has to close the editor on both paths, or the trigger would not
        // return.
        ModalDriver::whenModal<TFEditNotesType>([&](TFEditNotesType* editor) {
            QCOMPARE(editor->windowTitle(), QStringLiteral("编辑记事本文件夹"));
            retype(child<QLineEdit>(editor, "edtNotesTypeName"), name);
            if (refusal.isEmpty()) {
                m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
            } else {
                // A refused save leaves the typed name unsaved, so closing brings a second
                // message. Both are queued in the order they appear, and Yes lets the editor close
                // without saving.
                m_fixture->messages().expect(MsgIcon::Warning, refusal);
                m_fixture->messages().expect(
                    MsgIcon::Warning, QStringLiteral("文件夹名称已修改，不保存退出吗？"), mrYes);
            }
            click(editor, "BB_Save");
            click(editor, "BB_Close");
        });
        action(notes, "N_AddFolder")->trigger();
        QVERIFY(!ModalDriver::timedOut());
    };
    addThroughEditor(QStringLiteral("客户拜访"), {});
    // The blanks around the name are dropped on saving: the tree is expected to show it without
    // them below.
    addThroughEditor(QStringLiteral(" 进货 "), {});
    // Names are unique, case and blanks aside; an empty one is no name.
    addThroughEditor(QStringLiteral("客户拜访"), QStringLiteral("已经有名为“客户拜访”的文件夹，请换一个名称。"));
    addThroughEditor(QStringLiteral("   "), QStringLiteral("请填写文件夹名称。"));
    QCOMPARE(folderNodes(notes), (QStringList {"客户拜访", "进货"}));
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_NotesType")).toInt(), 2);
    QCOMPARE(notes->tree()->currentItem(), notes->tree()->topLevelItem(0));

    // Renamed, the folder stays chosen under its new name.
    clickNode(notes, folderNode(notes, 1));
    // The id is remembered because the name is about to change; comparing it afterwards proves
    // that the same folder is still chosen.
    const int folder = notes->currentFolder();
    ModalDriver::whenModal<TFEditNotesType>([&](TFEditNotesType* editor) {
        QVERIFY(!child<QPushButton>(editor, "BB_append")->isVisible());
        retype(child<QLineEdit>(editor, "edtNotesTypeName"), QStringLiteral("采购"));
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        click(editor, "BB_Save");
        click(editor, "BB_Close");
    });
    action(notes, "N_EditFolder")->trigger();
    QCOMPARE(folderNodes(notes), (QStringList {"客户拜访", "采购"}));
    QCOMPARE(notes->currentFolder(), folder);
    QCOMPARE(notes->tree()->currentItem()->text(0), QStringLiteral("采购"));
}

void NotebookTest::foldersOfOneNameAreToldApart()
{
    // An older notebook may hold two folders of one name: each is its own folder.
    const int first = addFolder(QStringLiteral("杂记"));
    const int second = addFolder(QStringLiteral("杂记"));
    addNote(first, QDate(2024, 9, 1), QStringLiteral("第一个的"));
    TFManNotes* notes = openNotes();
    // The two nodes read alike, so only the id tells them apart. The first folder has one note and
    // the second none, which makes a mix-up visible in the list as well.
    clickNode(notes, folderNode(notes, 1));
    QCOMPARE(notes->currentFolder(), second);
    QVERIFY(subjectsShown(notes).isEmpty());
    clickNode(notes, folderNode(notes, 0));
    QCOMPARE(subjectsShown(notes), QStringList {"第一个的"});

    // Changing the second opens the second.
    clickNode(notes, folderNode(notes, 1));
    // Filled inside the handler, which has finished when trigger() returns. It stays 0 if no
    // editor opens, and the comparison then fails.
    int opened = 0;
    ModalDriver::whenModal<TFEditNotesType>([&](TFEditNotesType* editor) {
        opened = editor->folderId();
        click(editor, "BB_Close");
    });
    action(notes, "N_EditFolder")->trigger();
    QCOMPARE(opened, second);

    // Deleting the selected empty one deletes it, not the other one with notes.
    m_fixture->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除类别：杂记　吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("删除完成。"));
    // With the deleted folder gone the choice falls back to the root, which lists the notes of all
    // folders. That is why the first folder's note shows again without a click.
    action(notes, "N_DeleteFolder")->trigger();
    QCOMPARE(F::value(QStringLiteral("select NotesTypeId from S_NotesType")).toInt(), first);
    QCOMPARE(folderNodes(notes), QStringList {"杂记"});
    QCOMPARE(notes->currentFolder(), -1);
    QCOMPARE(subjectsShown(notes), QStringList {"第一个的"});
}

void NotebookTest::folderWithNotesIsKept()
{
    const int work = addFolder(QStringLiteral("工作"));
    addNote(work, QDate(2024, 9, 1), QStringLiteral("周报"));
    TFManNotes* notes = openNotes();
    clickNode(notes, folderNode(notes, 0));
    // The content check comes after the question: even with Yes as the answer, the folder is
    // refused and its row stays.
    m_fixture->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除类别：工作　吗？"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("该文件夹下已经有内容，不能删除！"));
    action(notes, "N_DeleteFolder")->trigger();
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_NotesType")).toInt(), 1);
    QCOMPARE(folderNodes(notes), QStringList {"工作"});
    // No keeps it without asking more.
    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除类别：工作　吗？"), mrNo);
    // The question names the same folder again, so the refusal before it must have left the folder
    // chosen.
    action(notes, "N_DeleteFolder")->trigger();
}

void NotebookTest::notesAddedChangedAndDeleted()
{
    const int work = addFolder(QStringLiteral("工作"));
    const int home = addFolder(QStringLiteral("家里"));
    TFManNotes* notes = openNotes();
    clickNode(notes, folderNode(notes, 0));
    ModalDriver::whenModal<TFEditNotesDes>([&](TFEditNotesDes* editor) {
        QCOMPARE(editor->windowTitle(), QStringLiteral("编辑记事内容"));
        QCOMPARE(child<QComboBox>(editor, "cbbFolder")->currentText(), QStringLiteral("工作"));
        // The expected day is a fixed text, not today's date, so the editor must take its current
        // day from something other than the clock of the machine.
        QCOMPARE(child<DateTimeBox>(editor, "dtNotesDate")->text(), QStringLiteral("2024-9-17"));
        retype(child<QLineEdit>(editor, "edtSubject"), QStringLiteral("月底盘点"));
        typeText(child<QPlainTextEdit>(editor, "memNotes"), QStringLiteral("清点仓库\n核对账目"));
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        click(editor, "BB_Save");
        click(editor, "BB_Close");
    });
    click(notes, "BB_Append");
    QVERIFY(!ModalDriver::timedOut());
    // The list shows the new note although nothing was clicked since the editor closed, so the
    // window refreshes itself.
    QCOMPARE(subjectsShown(notes), QStringList {"月底盘点"});
    QCOMPARE(
        F::value(QStringLiteral("select NotesDes from S_NotesDes")).toString(), QStringLiteral("清点仓库\n核对账目"));

    // Moved to the other folder in the editor; a text left unsaved is asked about first.
    ModalDriver::whenModal<TFEditNotesDes>([&](TFEditNotesDes* editor) {
        QVERIFY(!child<QPushButton>(editor, "BB_append")->isVisible());
        // Index 1 is the second folder added, whose id is in home. Choosing another folder counts
        // as a change even though no text was touched, so closing now asks.
        child<QComboBox>(editor, "cbbFolder")->setCurrentIndex(1);
        m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("记事已修改，不保存退出吗？"), mrNo);
        click(editor, "BB_Close");
        // No to leaving without saving must keep the editor open; the save that follows needs it.
        QVERIFY(editor->isVisible());
        m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        click(editor, "BB_Save");
        click(editor, "BB_Close");
    });
    // No row was clicked beforehand, so the list has to choose its row by itself. The deletion
    // further down relies on this too.
    action(notes, "N_Edit")->trigger();
    QCOMPARE(F::value(QStringLiteral("select NotesTypeId from S_NotesDes")).toInt(), home);
    // The window still shows the folder the note was moved out of, so its list is now empty.
    QVERIFY(subjectsShown(notes).isEmpty());
    clickNode(notes, folderNode(notes, 1));
    QCOMPARE(subjectsShown(notes), QStringList {"月底盘点"});

    m_fixture->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    click(notes, "BB_Delete");
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_NotesDes")).toInt(), 0);
    QVERIFY(!action(notes, "N_Edit")->isEnabled());
    QCOMPARE(child<QLabel>(notes, "lblCount")->text(), QStringLiteral("0"));
    Q_UNUSED(work);
}

void NotebookTest::countsAddUp()
{
    // A braced list is evaluated from left to right, so the ids stand in the order of the nodes
    // and folders[i] belongs to folderNode(notes, i).
    const QList<int> folders {
        addFolder(QStringLiteral("甲")), addFolder(QStringLiteral("乙")), addFolder(QStringLiteral("丙"))};
    // The remainder deals the notes out as 3, 2 and 2: numbers 0, 3 and 6 go to the first folder.
    // Note 6 has the latest day, 7 September, and so heads the list.
    for (int i = 0; i < 7; ++i)
        addNote(folders[i % 3], QDate(2024, 9, 1 + i), QString::number(i));
    TFManNotes* notes = openNotes();
    QCOMPARE(notes->model()->rowCount(), 7);
    QCOMPARE(subjectsShown(notes).first(), QStringLiteral("6"));
    int sum = 0;
    for (int i = 0; i < 3; ++i) {
        clickNode(notes, folderNode(notes, i));
        // Compares the rows shown with a separate count made by noteCount. The sum then proves
        // that no note is missing or listed under two folders.
        QCOMPARE(notes->model()->rowCount(), Notebook::noteCount(F::db(), folders[i]));
        sum += notes->model()->rowCount();
    }
    QCOMPARE(sum, 7);
    clickNode(notes, notes->tree()->topLevelItem(0));
    QCOMPARE(notes->model()->rowCount(), 7);
    // Every note's folder exists.
    QCOMPARE(F::value(QStringLiteral("select count(*) from S_NotesDes where NotesTypeId not in "
                                     "(select NotesTypeId from S_NotesType)"))
                 .toInt(),
        0);
}

void NotebookTest::queryOverEveryFolder_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QStringList>("subjects");
    QTest::newRow("summary or text") << "报价" << QDate() << QDate() << QStringList {"正文有", "报价单"};
    // Taken as a wildcard, the percent sign would match all three notes; as a plain character it
    // matches the one that contains it. The underscore is in none of them.
    QTest::newRow("percent sign matches itself") << "%" << QDate() << QDate() << QStringList {"打八折20%"};
    QTest::newRow("underscore matches itself") << "_" << QDate() << QDate() << QStringList {};
    // Both end days belong to the range. An invalid date in a row means that its box is left
    // unchecked, so that side stays open.
    QTest::newRow("whole days") << "" << QDate(2024, 9, 2) << QDate(2024, 9, 3) << QStringList {"打八折20%", "正文有"};
    QTest::newRow("from a day") << "" << QDate(2024, 9, 3) << QDate() << QStringList {"打八折20%"};
}

void NotebookTest::queryOverEveryFolder()
{
    QFETCH(QString, text);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QStringList, subjects);
    const int a = addFolder(QStringLiteral("甲"));
    const int b = addFolder(QStringLiteral("乙"));
    addNote(a, QDate(2024, 9, 1), QStringLiteral("报价单"));
    addNote(b, QDate(2024, 9, 2), QStringLiteral("正文有"), QStringLiteral("给客户报价"));
    addNote(b, QDate(2024, 9, 3), QStringLiteral("打八折20%"));
    TFManNotes* notes = openNotes();
    // The first folder is chosen on purpose: it holds one note, yet rows expect notes from the
    // second, so the query has to look beyond the chosen folder.
    clickNode(notes, folderNode(notes, 0));
    retype(child<QLineEdit>(notes, "edtText"), text);
    auto* begin = child<CheckedDateEdit>(notes, "DTPicker_Begin");
    auto* end = child<CheckedDateEdit>(notes, "DTPicker_End");
    // The box is set either way, so a row without a date does not depend on how the window starts.
    // A date is passed on only when there is one.
    begin->setChecked(first.isValid());
    if (first.isValid())
        begin->setDate(first);
    end->setChecked(last.isValid());
    if (last.isValid())
        end->setDate(last);
    // Enter in the text box runs the query.
    QTest::keyClick(child<QLineEdit>(notes, "edtText"), Qt::Key_Return);
    QCOMPARE(subjectsShown(notes), subjects);
}

void NotebookTest::fontSizeAloneWritesBoth()
{
    const int work = addFolder(QStringLiteral("工作"));
    const int note = addNote(work, QDate(2024, 9, 1), QStringLiteral("周报"));
    const QString file = AppInfo::appFile(Notebook::kSettingsFile);
    // The editor is opened here without the notebook window and not as a modal one, so its fields
    // can be used directly with no handler.
    auto* editor = new TFEditNotesDes;
    QVERIFY(editor->EditState(QString::number(note)));
    editor->show();
    QCOMPARE(child<QComboBox>(editor, "cbbFontSize")->currentText(), QStringLiteral("12"));
    child<QComboBox>(editor, "cbbFontSize")->setCurrentText(QStringLiteral("18"));
    QCOMPARE(child<QPlainTextEdit>(editor, "memNotes")->font().pointSize(), 18);
    const QString shownFont = child<QFontComboBox>(editor, "cbbFontName")->currentFont().family();
    // The new size shows in the text at once, but no file exists until the editor is closed.
    QVERIFY(!QFileInfo::exists(file));
    editor->close();
    const IniFile ini(file);
    QCOMPARE(ini.readString(QStringLiteral("Default"), QStringLiteral("FontSize")), QStringLiteral("18"));
    // Only the size was changed, yet the font name is stored as well, as it was shown in the box
    // before closing.
    QCOMPARE(ini.readString(QStringLiteral("Default"), QStringLiteral("FontName")), shownFont);

    // The next editor shows the text in that font; closing it untouched writes nothing.
    IniFile(file).writeString(QStringLiteral("Default"), QStringLiteral("FontSize"), QStringLiteral("24"));
    // The file now says 24 while the first editor had 18, so this one must read the file again
    // when it opens.
    editor = new TFEditNotesDes;
    QVERIFY(editor->EditState(QString::number(note)));
    editor->show();
    QCOMPARE(child<QPlainTextEdit>(editor, "memNotes")->font().pointSize(), 24);
    editor->close();
    QCOMPARE(IniFile(file).readString(QStringLiteral("Default"), QStringLiteral("FontSize")), QStringLiteral("24"));
}

void NotebookTest::exportWritesTheList()
{
    const int work = addFolder(QStringLiteral("工作"));
    addNote(work, QDate(2024, 9, 1), QStringLiteral("周报"), QStringLiteral("本周三单"));
    addNote(work, QDate(2024, 9, 2), QStringLiteral("月报"));
    TFManNotes* notes = openNotes();
    QTemporaryDir dir;
    ScriptedFileDialogs dialogs(dir.path());
    // The scripted answer has no extension, only the filter for xlsx, while the file is read below
    // as 记事.xlsx. The export therefore has to add the extension itself.
    dialogs.queueFile(dir.filePath(QStringLiteral("记事")), QStringLiteral("Excel文件 (*.xlsx)"));
    m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("导出完成"));
    action(notes, "N_Export")->trigger();
    QString error;
    // Reads the workbook with openpyxl, independently of the code that wrote it. The path goes in
    // on standard input and the rows come back as JSON. A cell holding a real date would make
    // json.dumps fail, so the dates have to be text.
    const QByteArray out = Peers::python(QStringLiteral("import json,sys,openpyxl\n"
                                                        "ws=openpyxl.load_workbook(sys.stdin.read().strip()).active\n"
                                                        "print(json.dumps([[c for c in r] for r in "
                                                        "ws.iter_rows(values_only=True)]))"),
        dir.filePath(QStringLiteral("记事.xlsx")).toUtf8(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    // One heading row and two notes. The note of 2 September comes before that of 1 September, so
    // row 1 is 月报 and row 2 carries the text of the other.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].toArray()[0].toString(), QStringLiteral("记事日期"));
    QCOMPARE(rows[1].toArray()[1].toString(), QStringLiteral("月报"));
    QCOMPARE(rows[2].toArray()[2].toString(), QStringLiteral("本周三单"));
}

void NotebookTest::openedFromTheHomePage()
{
    // The notebook command has to be registered before the main window can run it; cleanup clears
    // the commands again for the next test.
    FollowupTools::install();
    QVERIFY(TFMainFrm::hasCommand(MainCommand::Notebook));
    FMainFrm = new TFMainFrm;
    QString title;
    // The title is read while the window is open, since it may be gone once runCommand returns.
    // Without a window it stays empty and the last comparison fails.
    ModalDriver::whenModal<TFManNotes>([&](TFManNotes* notes) {
        title = notes->windowTitle();
        notes->close();
    });
    FMainFrm->runCommand(MainCommand::Notebook);
    QCOMPARE(title, QStringLiteral("记事本"));
}

void NotebookTest::windowsFontNamesStayAndDrawChinese_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("宋体") << QStringLiteral("宋体");
    QTest::newRow("黑体") << QStringLiteral("黑体");
    QTest::newRow("楷体") << QStringLiteral("楷体");
    QTest::newRow("微软雅黑") << QStringLiteral("微软雅黑");
}

void NotebookTest::windowsFontNamesStayAndDrawChinese()
{
    QFETCH(QString, stored);
    // As the program starts: the Windows names stand for CJK fonts installed here.
    FontNames::install();
    const int work = addFolder(QStringLiteral("工作"));
    const int note = addNote(work, QDate(2024, 9, 1), QStringLiteral("周报"));
    const QString file = AppInfo::appFile(Notebook::kSettingsFile);
    // The name has to be in the file before the editor is created, as that is where its font comes
    // from.
    IniFile(file).writeString(QStringLiteral("Default"), QStringLiteral("FontName"), stored);
    auto* editor = new TFEditNotesDes;
    QVERIFY(editor->EditState(QString::number(note)));
    editor->show();
    // The box shows the stored name, and the note is drawn in a font that has the Chinese characters.
    auto* box = child<QFontComboBox>(editor, "cbbFontName");
    QCOMPARE(box->currentText(), stored);
    // QFontInfo gives the font that is really used; font().family() would just repeat the
    // requested name and prove nothing about the drawing.
    const QString drawn = QFontInfo(child<QPlainTextEdit>(editor, "memNotes")->font()).family();
    QVERIFY2(QFontDatabase::writingSystems(drawn).contains(QFontDatabase::SimplifiedChinese), qPrintable(drawn));
    // DejaVu has no Chinese characters, so finding it here would mean that the stored name led to
    // no suitable font.
    QVERIFY2(!drawn.startsWith(QStringLiteral("DejaVu")), qPrintable(drawn));
    // A change of size writes the font back under the name it had.
    child<QComboBox>(editor, "cbbFontSize")->setCurrentText(QStringLiteral("14"));
    editor->close();
    // The name must come back as it was stored, such as 宋体, and not as the family it was drawn in,
    // or the setting would change with the machine.
    QCOMPARE(IniFile(file).readString(QStringLiteral("Default"), QStringLiteral("FontName")), stored);
}

// A class with Q_OBJECT that is defined in a source file needs its generated moc code included
// after it, as the next line does.
ORVANE_TEST_CLASS(NotebookTest)
#include "tst_notebook.moc"
