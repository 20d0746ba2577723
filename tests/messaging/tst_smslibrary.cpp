/*
 * Tests the windows that keep message categories and templates against a database the fixture
 * makes for each test. category() and addTemplate() store the starting rows through SmsLibrary,
 * the windows are then driven through their click methods and child widgets, and the results are
 * read from the grid, the tree or by SQL. Messages are queued on m_book before the click that
 * raises them. Where a click opens a modal editor, its handler has to be registered first, because
 * the click does not return until the editor is closed.
 */
#include "messaging/EditSMSType.h"
#include "messaging/EditSmsLib.h"
#include "messaging/ManSMSType.h"
#include "messaging/ManSmsLib.h"
#include "messaging/logic/SmsLibrary.h"
#include "platform/DataGrid.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/messaging/ComposeFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

/** The message library: categories kept by id with unique names, templates, the picker and the export. */
class SmsLibraryTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void categoryNamesAreUniqueRegardlessOfCaseAndBlanks();
    void categoryEditorAsksWhenTheNameIsLeft();
    void treeListsEachCategorysTemplates();
    void renamedCategoryStaysSelected();
    void categoryWithTemplatesIsKeptFromTreeAndList();
    void emptyCategoryIsDeletedFromTheTree();
    void templateEditorNeedsACategory();
    void newTemplateNeedsACategoryNode();
    void selectedTemplatesAreDeletedAfterTheQuestion();
    void pickerHandsOverTheTemplateUnderTheCursor();
    void exportIsAWorkbookThatOpenpyxlReads();

private:
    int category(const QString& name);
    int addTemplate(int category, const QString& text);
    QStringList listed(TFManSmsLib& library) const;

    // Holds the database the windows and SmsLibrary work on; made anew by init() for each test.
    std::unique_ptr<ComposeFixture> m_book;
};

void SmsLibraryTest::init()
{
    m_book = std::make_unique<ComposeFixture>();
}

void SmsLibraryTest::cleanup()
{
    m_book.reset();
}

// Adds a category and returns its id. A refusal ends the whole run through qFatal, since tests
// going on with the id -1 would fail in misleading places.
int SmsLibraryTest::category(const QString& name)
{
    int id = -1;
    if (SmsLibrary::addCategory(ComposeFixture::db(), name, &id) != SmsLibrary::NameResult::Saved)
        qFatal("category not added");
    return id;
}

// The id 0 asks for a new row, so repeated calls add templates and do not overwrite one. Returns
// what saveTemplate gives back.
int SmsLibraryTest::addTemplate(int category, const QString& text)
{
    return SmsLibrary::saveTemplate(ComposeFixture::db(), {0, category, text});
}

// Returns the texts now in the grid, after whatever filter the tree has set. They are sorted by
// code unit, so callers must write their expected lists in that order: "中秋快乐" (U+4E2D) comes
// before "国庆快乐" (U+56FD).
QStringList SmsLibraryTest::listed(TFManSmsLib& library) const
{
    QStringList texts;
    auto* model = library.grid()->pagedModel();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->value(row, QStringLiteral("smsContent")).toString();
    texts.sort();
    return texts;
}

// Takes one editor through three refused names and two saves, then a second editor through a
// rename. A refused save leaves the editor open for the next name.
void SmsLibraryTest::categoryNamesAreUniqueRegardlessOfCaseAndBlanks()
{
    const int vip = category(QStringLiteral("VIP"));
    category(QStringLiteral("O'Brien的客户"));
    TFEditSMSType editor;
    // The windows in these tests live on the stack, so they must not delete themselves when
    // closed.
    editor.setFreeOnClose(false);
    editor.appendClick();
    auto* name = child<QLineEdit>(&editor, "E_ClassName");
    // Equal to the stored "VIP" once the blanks are cut and case is ignored.
    name->setText(QStringLiteral(" vip "));
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("该类别名称已存在。"));
    QVERIFY(!editor.saveClick());
    name->setText(QStringLiteral("o'brien的客户"));
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("该类别名称已存在。"));
    QVERIFY(!editor.saveClick());
    // Nothing but blanks counts as no name and gets its own message, not the one about duplicates.
    name->setText(QStringLiteral("  "));
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("请填写类别名称。"));
    QVERIFY(!editor.saveClick());
    name->setText(QStringLiteral(" 节日 "));
    m_book->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor.saveClick());
    QCOMPARE(editor.mode(), QStringLiteral("EDIT"));
    // Saved again in mode EDIT: the same row, not a second one.
    m_book->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor.saveClick());
    // The query compares with the bare name, so the count of 1 also shows that " 节日 " was stored
    // without its blanks.
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from S_SmsClass where ClassName = '节日'")), 1);
    VERIFY_MESSAGES(m_book->messages());
    // Closing hands back the flag of the saves.
    child<QPushButton>(&editor, "BB_Close")->click();
    QCOMPARE(editor.modalResult(), int(mrOk));

    // A rename onto another category's name is refused; its own name is fine.
    TFEditSMSType rename;
    rename.setFreeOnClose(false);
    // Loads the category by its id, given as text. Adding is not offered in this mode, hence the
    // hidden button.
    QVERIFY(rename.EditState(QString::number(vip)));
    QVERIFY(child<QPushButton>(&rename, "BB_Append")->isHidden());
    child<QLineEdit>(&rename, "E_ClassName")->setText(QStringLiteral("节日"));
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("该类别名称已存在。"));
    QVERIFY(!rename.saveClick());
    // The check for duplicates has to leave out the row being edited, or no category could be
    // saved under its present name.
    child<QLineEdit>(&rename, "E_ClassName")->setText(QStringLiteral("VIP"));
    m_book->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(rename.saveClick());
    VERIFY_MESSAGES(m_book->messages());
    // VIP, O'Brien的客户 and 节日: the refused names left no rows behind.
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from S_SmsClass")), 3);
}

void SmsLibraryTest::categoryEditorAsksWhenTheNameIsLeft()
{
    category(QStringLiteral("节日"));
    TFEditSMSType editor;
    editor.setFreeOnClose(false);
    editor.show();
    // Leaving a field is a matter of keyboard focus, so the window must really be on screen before
    // keys are sent.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.appendClick();
    auto* name = child<QLineEdit>(&editor, "E_ClassName");
    name->setFocus();
    typeText(name, QStringLiteral("节日"));
    // Enter moves to the next field: the name box is left and the name checked.
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("该类别名称已存在。"));
    // The expectation is queued above because the key press itself raises the message, with no
    // save involved.
    QTest::keyClick(name, Qt::Key_Return);
    VERIFY_MESSAGES(m_book->messages());
    editor.hide();
}

void SmsLibraryTest::treeListsEachCategorysTemplates()
{
    const int a = category(QStringLiteral("促销"));
    const int b = category(QStringLiteral("节日"));
    addTemplate(a, QStringLiteral("全场八折"));
    addTemplate(b, QStringLiteral("中秋快乐"));
    addTemplate(b, QStringLiteral("国庆快乐"));
    TFManSmsLib library;
    library.setFreeOnClose(false);
    QTreeWidget* tree = library.tree();
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("所有短信类别"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    // The library opens on the root node, which lists the templates of both categories.
    QCOMPARE(listed(library).size(), 3);
    // Setting the current item is enough to filter the grid: the list shrinks from 3 templates to
    // the 2 of this category, and the count label follows.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    QCOMPARE(library.categoryId(), b);
    QCOMPARE(listed(library), (QStringList {QStringLiteral("中秋快乐"), QStringLiteral("国庆快乐")}));
    QCOMPARE(child<QLabel>(&library, "lblCount")->text(), QStringLiteral("记录数：2"));
}

void SmsLibraryTest::renamedCategoryStaysSelected()
{
    const int a = category(QStringLiteral("促销"));
    category(QStringLiteral("节日"));
    addTemplate(a, QStringLiteral("全场八折"));
    TFManSmsLib library;
    library.setFreeOnClose(false);
    library.selectCategory(a);
    // Registered before editCategoryClick, which blocks in the editor's own event loop. The
    // handler must close the editor, or the click would not return.
    ModalDriver::whenModal<TFEditSMSType>([](TFEditSMSType* editor) {
        child<QLineEdit>(editor, "E_ClassName")->setText(QStringLiteral("优惠活动"));
        editor->saveClick();
        child<QPushButton>(editor, "BB_Close")->click();
    });
    m_book->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    library.editCategoryClick();
    QVERIFY(!ModalDriver::timedOut());
    VERIFY_MESSAGES(m_book->messages());
    // The selection is found again by id, as the old name no longer exists after the rename.
    QCOMPARE(library.categoryId(), a);
    QCOMPARE(library.tree()->currentItem()->text(0), QStringLiteral("优惠活动"));
    QCOMPARE(listed(library), QStringList {QStringLiteral("全场八折")});
}

void SmsLibraryTest::categoryWithTemplatesIsKeptFromTreeAndList()
{
    const int a = category(QStringLiteral("促销"));
    // Two categories of one name (an older book): the tree acts on the one chosen, by its id.
    QVERIFY(Db::exec(ComposeFixture::db(), QStringLiteral("insert into S_SmsClass (ClassName) values ('促销')")));
    addTemplate(a, QStringLiteral("全场八折"));
    TFManSmsLib library;
    library.setFreeOnClose(false);
    library.selectCategory(a);
    // The question comes before the check for templates, so even a category that cannot be deleted
    // is asked about first.
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除类别：促销　吗？"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("该短信类别下已经录入短信，不能删除！"));
    library.deleteCategoryClick();
    VERIFY_MESSAGES(m_book->messages());

    TFManSMSType list;
    list.setFreeOnClose(false);
    // The row is looked up by ClassId; with two categories called "促销" the name would not tell
    // them apart.
    list.grid()->setCurrentRow(list.grid()->pagedModel()->findRow(QStringLiteral("ClassId"), a));
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("该短信类别下已经录入短信，不能删除！"));
    list.deleteClick();
    VERIFY_MESSAGES(m_book->messages());
    // Neither of the two was deleted, not even the empty one of the same name.
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from S_SmsClass")), 2);
    child<QPushButton>(&list, "BB_Close")->click();
    // Nothing was changed, so the list closes with mrCancel; the category editor above closes with
    // mrOk after its saves.
    QCOMPARE(list.modalResult(), int(mrCancel));
}

void SmsLibraryTest::emptyCategoryIsDeletedFromTheTree()
{
    const int a = category(QStringLiteral("促销"));
    // Begins with the name of the category that holds a template. A deletion or check that matched
    // names loosely would hit the wrong one.
    const int b = category(QStringLiteral("促销活动"));
    addTemplate(a, QStringLiteral("全场八折"));
    TFManSmsLib library;
    library.setFreeOnClose(false);
    library.selectCategory(b);
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除类别：促销活动　吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("删除完成。"));
    library.deleteCategoryClick();
    VERIFY_MESSAGES(m_book->messages());
    // After the deletion no category is selected, and the tree keeps only the other one.
    QCOMPARE(library.categoryId(), -1);
    QCOMPARE(library.tree()->topLevelItem(0)->childCount(), 1);
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from S_SmsClass where ClassId = ?"), {a}), 1);
}

void SmsLibraryTest::templateEditorNeedsACategory()
{
    const int a = category(QStringLiteral("促销"));
    TFEditSmsLib editor;
    editor.setFreeOnClose(false);
    editor.appendClick();
    child<QPlainTextEdit>(&editor, "M_SmsContent")->setPlainText(QStringLiteral("全场八折"));
    // A text with Chinese characters is counted against 70. "Sale 20% off" below, plain Latin, has
    // 12 characters counted against 160.
    QCOMPARE(child<QLabel>(&editor, "lblNum")->text(), QStringLiteral("(中文：4/70)"));
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("请选择短信类别！"));
    QVERIFY(!editor.saveClick());
    // Presets the category for the templates started afterwards, so appendClick has to follow it;
    // the first save failed for want of one.
    editor.setTypeid(a);
    editor.appendClick();
    child<QPlainTextEdit>(&editor, "M_SmsContent")->setPlainText(QStringLiteral("Sale 20% off"));
    QCOMPARE(child<QLabel>(&editor, "lblNum")->text(), QStringLiteral("(英文：12/160)"));
    m_book->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QVERIFY(editor.saveClick());
    VERIFY_MESSAGES(m_book->messages());
    const auto stored = SmsLibrary::templateOf(ComposeFixture::db(), editor.templateId());
    // Must hold before stored is dereferenced below. Reading from the database shows what was
    // saved, not what the editor displays.
    QVERIFY(stored);
    QCOMPARE(stored->categoryId, a);
    QCOMPARE(stored->content, QStringLiteral("Sale 20% off"));

    TFEditSmsLib again;
    again.setFreeOnClose(false);
    QVERIFY(again.EditState(QString::number(stored->id)));
    // For an existing template the button is greyed out, whereas the category editor hides it.
    QVERIFY(!child<QPushButton>(&again, "BB_Append")->isEnabled());
    QCOMPARE(child<QComboBox>(&again, "cbbClass")->currentText(), QStringLiteral("促销"));
}

// The tree opens on the root node, which stands for no single category, so there is nowhere to put
// a new template.
void SmsLibraryTest::newTemplateNeedsACategoryNode()
{
    category(QStringLiteral("促销"));
    TFManSmsLib library;
    library.setFreeOnClose(false);
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("请先选择短信类别！"));
    library.appendClick();
    VERIFY_MESSAGES(m_book->messages());
}

void SmsLibraryTest::selectedTemplatesAreDeletedAfterTheQuestion()
{
    const int a = category(QStringLiteral("促销"));
    for (const char* text : {"一", "二", "三"})
        addTemplate(a, QString::fromUtf8(text));
    TFManSmsLib library;
    library.setFreeOnClose(false);
    QTableView* view = library.grid()->view();
    view->selectRow(0);
    // Adds the third row to the first. Whichever way the list is sorted, "二" lies in the middle
    // and is the one left over.
    view->selectionModel()->select(view->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_book->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrNo);
    library.deleteClick();
    QCOMPARE(listed(library).size(), 3);
    m_book->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？"), mrYes);
    // The same selection is used again: answering no must leave both the rows and the selection
    // alone.
    library.deleteClick();
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(listed(library), QStringList {QStringLiteral("二")});
}

void SmsLibraryTest::pickerHandsOverTheTemplateUnderTheCursor()
{
    // Parent of both library windows, which serve here to pick a template for it.
    QWidget opener;
    {
        TFManSmsLib empty(&opener);
        empty.setFreeOnClose(false);
        QCOMPARE(empty.GetSmsContent(), QString());
        // With no row under the cursor a double click must not accept the window, so the result
        // stays 0.
        empty.rowDoubleClick();
        QCOMPARE(empty.modalResult(), 0);
    }
    addTemplate(category(QStringLiteral("促销")), QStringLiteral("全场八折"));
    TFManSmsLib picker(&opener);
    picker.setFreeOnClose(false);
    picker.grid()->setCurrentRow(0);
    picker.rowDoubleClick();
    // The double click accepts the window, and the caller then fetches the text with
    // GetSmsContent.
    QCOMPARE(picker.modalResult(), int(mrOk));
    QCOMPARE(picker.GetSmsContent(), QStringLiteral("全场八折"));
}

void SmsLibraryTest::exportIsAWorkbookThatOpenpyxlReads()
{
    const int a = category(QStringLiteral("促销"));
    addTemplate(a, QStringLiteral("全场八折"));
    addTemplate(a, QStringLiteral("买一送一 50%"));
    QTemporaryDir dir;
    ScriptedFileDialogs dialogs(dir.path());
    const QString file = dir.filePath(QStringLiteral("短信库"));
    // The name is queued without an ending; the export adds ".xlsx" from the chosen filter, and
    // Python opens it under that full name.
    dialogs.queueFile(file, QStringLiteral("Excel文件(*.xlsx)"));
    TFManSmsLib library;
    library.setFreeOnClose(false);
    m_book->messages().expect(MsgIcon::Information, QStringLiteral("导出完成"));
    library.exportClick();
    VERIFY_MESSAGES(m_book->messages());
    QProcess python;
    // Reading the result with openpyxl checks the workbook independently of the program's own
    // reader. Only the first column is printed, with the rows joined by "|", so the templates must
    // not contain that character.
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import openpyxl,sys\n"
                           "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                           "print('|'.join(str(r[0]) for r in ws.iter_rows(values_only=True)))"),
            file + QStringLiteral(".xlsx")});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    QStringList cells = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(QLatin1Char('|'));
    // The title row is taken off first so that sorting the templates cannot move it in among them.
    QCOMPARE(cells.takeFirst(), QStringLiteral("短信内容"));
    cells.sort();
    QCOMPARE(cells, (QStringList {QStringLiteral("买一送一 50%"), QStringLiteral("全场八折")}));
}

ORVANE_TEST_CLASS(SmsLibraryTest)
#include "tst_smslibrary.moc"
