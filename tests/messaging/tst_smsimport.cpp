/*
 * Writes workbooks with Python at run time, puts them through the import window TFSmsImport and
 * checks the messages it raises, its return values and the texts left in S_Sms. The usual path is
 * writeWorkbook, window(), openWorkbook, a choice of category, the expected messages queued on
 * m_book, then importClick. Messages have to be queued before the action that raises them, and
 * VERIFY_MESSAGES closes the account afterwards. init gives every run a new fixture, folder and
 * category, so no test sees what another stored.
 */
#include "messaging/SmsImport.h"
#include "messaging/logic/SmsLibrary.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Database.h"
#include "tests/messaging/ComposeFixture.h"
#include "tests/support/BadWorkbooks.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A workbook written by another program from rows of values (null: an empty cell): python3-xlwt for ".xls",
// openpyxl for ".xlsx".
bool writeWorkbook(const QString& path, const QJsonArray& rows)
{
    // The rows travel in a JSON file beside the workbook ("templates.xls.json"), which keeps null
    // apart from an empty text and is read back explicitly as UTF-8.
    const QString json = path + QStringLiteral(".json");
    QFile f(json);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(rows).toJson());
    // Closing flushes the buffer; Python, started below, could otherwise read a cut-off file.
    f.close();
    // The file's ending picks the library. xlwt addresses cells by row and column, so a null is
    // simply never written; openpyxl's append takes None as an empty cell.
    const QString script = path.endsWith(QLatin1String(".xls"))
        ? QStringLiteral("import sys,json,xlwt\n"
                         "wb=xlwt.Workbook(encoding='utf-8'); ws=wb.add_sheet('Sheet1')\n"
                         "for r,row in enumerate(json.load(open(sys.argv[2],encoding='utf-8'))):\n"
                         "  for c,v in enumerate(row):\n"
                         "    if v is not None: ws.write(r,c,v)\n"
                         "wb.save(sys.argv[1])\n")
        : QStringLiteral("import sys,json,openpyxl\n"
                         "wb=openpyxl.Workbook(); ws=wb.active\n"
                         "for row in json.load(open(sys.argv[2],encoding='utf-8')): ws.append(row)\n"
                         "wb.save(sys.argv[1])\n");
    QProcess p;
    // What follows the script becomes sys.argv[1], the workbook to save, and sys.argv[2], the JSON
    // to read.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path, json});
    // waitForFinished also returns false when the interpreter cannot be started; an uncaught
    // Python exception, such as a missing module, shows as a non-zero exit code.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("python failed: %s", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Reads the stored texts by SmsId, so comparing with several texts also checks the order in which
// they were stored.
QStringList templates()
{
    QStringList texts;
    QSqlQuery q = Db::query(ComposeFixture::db(), QStringLiteral("select smsContent from S_Sms order by SmsId"));
    while (q.next())
        texts << q.value(0).toString();
    return texts;
}

} // namespace

/** The message library's import from workbooks written by python3-xlwt and openpyxl. */
class SmsImportTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void xlsTextsGoIntoTheCategory();
    void tooLongTextImportsNothingAndListsTheRow();
    void lengthCountsCharacters_data();
    void lengthCountsCharacters();
    void xlsxColumnIsChosenWhenTheTitleDiffers();
    void refusals();
    void damagedWorkbooksAreRefusedNamingTheFile_data();
    void damagedWorkbooksAreRefusedNamingTheFile();

private:
    TFSmsImport* window();

    // Declared ahead of m_window: members are destroyed in reverse, so here too the window goes
    // before the fixture, as in cleanup().
    std::unique_ptr<ComposeFixture> m_book;
    // Not reset in cleanup(); the next init() replaces it, which deletes the old folder and its
    // workbooks.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TFSmsImport> m_window;
    // Id of "节日", the one category init() adds, which is why tests may also pick it as entry 0 of
    // the category box.
    int m_category = -1;
};

// Qt Test runs this before each test function and before each data row. The fixture comes first
// because addCategory writes into its database.
void SmsImportTest::init()
{
    m_book = std::make_unique<ComposeFixture>();
    m_dir = std::make_unique<QTemporaryDir>();
    SmsLibrary::addCategory(ComposeFixture::db(), QStringLiteral("节日"), &m_category);
}

// Runs after failed tests too. The window is destroyed while the fixture still exists.
void SmsImportTest::cleanup()
{
    m_window.reset();
    m_book.reset();
}

// Opens a new window owned by m_window. It must not delete itself on closing, or the unique_ptr
// would delete it a second time. The returned pointer is borrowed and ends with the next call or
// with cleanup().
TFSmsImport* SmsImportTest::window()
{
    m_window = std::make_unique<TFSmsImport>();
    m_window->setFreeOnClose(false);
    return m_window.get();
}

void SmsImportTest::xlsTextsGoIntoTheCategory()
{
    // Exactly 200 characters, the longest text taken; the next test uses 201.
    const QString longest(200, QChar(0x798F));
    const QString path = m_dir->filePath(QStringLiteral("templates.xls"));
    QVERIFY(writeWorkbook(path,
        {QJsonArray {QStringLiteral("短信内容"), QStringLiteral("备注")}, QJsonArray {longest, QStringLiteral("长")},
            QJsonArray {QStringLiteral("  节日快乐  "), QJsonValue::Null},
            QJsonArray {QJsonValue::Null, QStringLiteral("只有备注")},
            QJsonArray {QStringLiteral("生日快乐，O'Brien"), QStringLiteral("y")}}));
    TFSmsImport* w = window();
    QVERIFY(w->openWorkbook(path));
    // Four rows below the title, the one with only a remark included; the import later splits them
    // into 3 records and 1 deleted empty one.
    QCOMPARE(w->rowCount(), 4);
    // The title equals the field's name, so the column is chosen without the user.
    QCOMPARE(w->columnBox()->currentText(), QStringLiteral("短信内容"));
    w->categoryBox()->setCurrentIndex(w->categoryBox()->findData(m_category));
    // The first question comes up because the workbook has two columns and only one is matched;
    // the workbooks with one column in the other tests go straight to the second question.
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("Excel文件共2列，而您选择与系统对\r\n\r\n应的字段是1个，继续吗？"), mrYes)
        .expect(MsgIcon::Question, QStringLiteral("确实要将Excel文件中的1列导入到目录\"节日\"中去吗？"), mrYes)
        .expect(MsgIcon::Information,
            QStringLiteral("Excel文件共有记录3条。\r\n\r\n导入的有效记录3条。\r\n\r\n删除的空记录1条。"));
    QVERIFY(w->importClick());
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(m_book->messages().shown().last().caption, QStringLiteral("保存完成"));
    // The blanks around "节日快乐" are cut, the apostrophe is stored as it is, and the order of the
    // workbook is kept.
    QCOMPARE(templates(), (QStringList {longest, QStringLiteral("节日快乐"), QStringLiteral("生日快乐，O'Brien")}));
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from S_Sms where ClassId = ?"), {m_category}), 3);
    QCOMPARE(w->modalResult(), int(mrOk));
}

void SmsImportTest::tooLongTextImportsNothingAndListsTheRow()
{
    const QString tooLong(201, QChar(0x798F));
    const QString path = m_dir->filePath(QStringLiteral("toolong.xls"));
    QVERIFY(writeWorkbook(path,
        {QJsonArray {QStringLiteral("短信内容")}, QJsonArray {QStringLiteral("好的一条")}, QJsonArray {tooLong}}));
    // Has to exist before importClick, since it records the document the window opens instead of
    // letting it reach the desktop.
    ScriptedFileDialogs dialogs(m_dir->path());
    TFSmsImport* w = window();
    QVERIFY(w->openWorkbook(path));
    w->categoryBox()->setCurrentIndex(0);
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("确实要将Excel文件中的1列导入到目录\"节日\"中去吗？"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("EXCEL数据有错误！请检查。"));
    QVERIFY(!w->importClick());
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(m_book->messages().shown().last().caption, QStringLiteral("警告"));
    // The sound text in row 2 is left out as well: one bad row stops the whole import.
    QCOMPARE(templates(), QStringList());
    const QString errors = AppInfo::appFile(QStringLiteral("ErrorInfo.txt"));
    QCOMPARE(dialogs.openedDocuments, QStringList {errors});
    QFile file(errors);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Rows are counted as in the sheet, with the title as row 1, so the second data row is
    // reported as row 3.
    QCOMPARE(QString::fromUtf8(file.readAll()),
        QStringLiteral("第3行：\r\n短信内容超过长度：") + tooLong + QStringLiteral("\r\n"));
}

// The emoji takes two QChars but counts as one character. 199 characters and an emoji are 201
// QChars yet 200 characters, and 200 emoji are 400 QChars; both are taken. 200 characters and an
// emoji make 201 and are refused. Both file formats get the three cases, as each is read from a
// different kind of file.
void SmsImportTest::lengthCountsCharacters_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    const QString emoji = QStringLiteral("🎉");
    for (const char* file : {"emoji.xlsx", "emoji.xls"}) {
        QTest::addRow("%s: 199 and an emoji", file) << file << QString(199, QChar(0x798F)) + emoji << true;
        QTest::addRow("%s: 200 emoji", file) << file << emoji.repeated(200) << true;
        QTest::addRow("%s: 200 and an emoji", file) << file << QString(200, QChar(0x798F)) + emoji << false;
    }
}

void SmsImportTest::lengthCountsCharacters()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(bool, taken);
    const QString path = m_dir->filePath(file);
    QVERIFY(writeWorkbook(path, {QJsonArray {QStringLiteral("短信内容")}, QJsonArray {text}}));
    ScriptedFileDialogs dialogs(m_dir->path());
    TFSmsImport* w = window();
    QVERIFY(w->openWorkbook(path));
    w->categoryBox()->setCurrentIndex(0);
    m_book->messages().expect(
        MsgIcon::Question, QStringLiteral("确实要将Excel文件中的1列导入到目录\"节日\"中去吗？"), mrYes);
    // The question before the import is asked either way; the length is only reported after it is
    // answered.
    if (taken)
        m_book->messages().expect(
            MsgIcon::Information, QStringLiteral("Excel文件共有记录1条。\r\n\r\n导入的有效记录1条。"));
    else
        m_book->messages().expect(MsgIcon::Warning, QStringLiteral("EXCEL数据有错误！请检查。"));
    QCOMPARE(w->importClick(), taken);
    VERIFY_MESSAGES(m_book->messages());
    // Comparing the whole text also shows that no surrogate pair was split or replaced on the way
    // into the database.
    QCOMPARE(templates(), taken ? QStringList {text} : QStringList());
}

void SmsImportTest::xlsxColumnIsChosenWhenTheTitleDiffers()
{
    const QString path = m_dir->filePath(QStringLiteral("other.xlsx"));
    QVERIFY(writeWorkbook(path, {QJsonArray {QStringLiteral("内容")}, QJsonArray {QStringLiteral("新品上市")},
                                    QJsonArray {QStringLiteral("清仓特卖")}}));
    TFSmsImport* w = window();
    QVERIFY(w->openWorkbook(path));
    // "内容" is not the expected title, so the box stays on its entry for no column.
    QCOMPARE(w->columnBox()->currentText(), QStringLiteral("空"));
    w->categoryBox()->setCurrentIndex(0);
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("Excel文件必须有短信内容列。"));
    QVERIFY(!w->importClick());
    // Entry 1 is the workbook's only column. The same window can go on after the refusal without
    // opening the file again.
    w->columnBox()->setCurrentIndex(1);
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("确实要将Excel文件中的1列导入到目录\"节日\"中去吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("Excel文件共有记录2条。\r\n\r\n导入的有效记录2条。"));
    QVERIFY(w->importClick());
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(templates(), (QStringList {QStringLiteral("新品上市"), QStringLiteral("清仓特卖")}));
}

// One window meets the refusals in turn, and each must leave it usable for the next: no file, a
// file that is no workbook, no category, and a workbook without data.
void SmsImportTest::refusals()
{
    TFSmsImport* w = window();
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("请选择要导入的Excel文件！"));
    QVERIFY(!w->importClick());
    const QString text = m_dir->filePath(QStringLiteral("numbers.xls"));
    // Plain text under an ".xls" name: the content decides, not the ending.
    QFile plain(text);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("13912345678\n");
    plain.close();
    m_book->messages()
        .expect(MsgIcon::None, QStringLiteral("Error code:009"))
        .expect(MsgIcon::Warning, QStringLiteral("该文件不是Excel文件！\r\n文件：") + QDir::toNativeSeparators(text));
    QVERIFY(!w->openWorkbook(text));
    const QString path = m_dir->filePath(QStringLiteral("ok.xlsx"));
    QVERIFY(writeWorkbook(path, {QJsonArray {QStringLiteral("短信内容")}, QJsonArray {QStringLiteral("一条")}}));
    QVERIFY(w->openWorkbook(path));
    // No category is chosen by itself after opening, so the tests that import have to set the box.
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("请选择要导入的目录！"));
    QVERIFY(!w->importClick());
    // Only a title row: no data.
    const QString empty = m_dir->filePath(QStringLiteral("empty.xlsx"));
    // Built with append because braces around a single QJsonArray may copy that array instead of
    // nesting it; Python would then get a bare text where it expects a row.
    QJsonArray titleOnly;
    titleOnly.append(QJsonArray {QStringLiteral("短信内容")});
    QVERIFY(writeWorkbook(empty, titleOnly));
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("该Excel文件没有数据。"));
    QVERIFY(!w->openWorkbook(empty));
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(templates(), QStringList());
}

void SmsImportTest::damagedWorkbooksAreRefusedNamingTheFile_data()
{
    QTest::addColumn<QString>("kind"); // of bad_workbooks.py, or "freexl-fault"
    QTest::addColumn<bool>("whenOpened"); // refused when its sheets are listed, else when its first sheet is read
    QTest::addColumn<QString>("cause");
    QTest::newRow("an xls freexl faults on") << "freexl-fault" << true << "文件已损坏，读取时出错。";
    QTest::newRow("64 MB of blanks") << "blank-bomb" << false
                                     << "文件中的“xl/worksheets/sheet1.xml”有一段内容超过1 MB，不是正常的Excel文件。";
    QTest::newRow("seven column letters")
        << "far-column" << false << "单元格位置“AAAAAAA2”超出了Excel的范围（A至XFD列）。";
}

void SmsImportTest::damagedWorkbooksAreRefusedNamingTheFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, whenOpened);
    QFETCH(QString, cause);
    QString file = m_dir->filePath(kind + QStringLiteral(".xlsx"));
    if (kind == QLatin1String("freexl-fault")) {
        file = m_dir->filePath(QStringLiteral("模板.xls"));
        // QFile::copy does not overwrite, which holds here because the folder is new for each data
        // row. The Chinese name must come back unharmed in the message.
        QVERIFY(QFile::copy(BadWorkbooks::freexlFault(), file));
    } else {
        QVERIFY(BadWorkbooks::write(kind, file));
    }
    TFSmsImport* w = window();
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(file);
    // Only a failure while the sheets are listed is preceded by the message with the code.
    if (whenOpened)
        m_book->messages().expect(MsgIcon::None, QStringLiteral("Error code:009"));
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("无法读取文件：") + file + QStringLiteral("\n") + cause);
    w->findChild<QPushButton*>(QStringLiteral("SB_Excel"))->click();
    VERIFY_MESSAGES(m_book->messages());
    // The path stays visible in the box although nothing was loaded, so the import below must
    // still answer that no file is chosen.
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("edtFile"))->text(), file);
    QCOMPARE(w->rowCount(), 0);
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("请选择要导入的Excel文件！"));
    w->findChild<QPushButton*>(QStringLiteral("btnBeginImport"))->click();
    VERIFY_MESSAGES(m_book->messages());
    // The window goes on with a sound workbook.
    const QString sound = m_dir->filePath(QStringLiteral("ok.xls"));
    QVERIFY(writeWorkbook(sound, {QJsonArray {QStringLiteral("短信内容")}, QJsonArray {QStringLiteral("一条")}}));
    dialogs.queueFile(sound);
    w->findChild<QPushButton*>(QStringLiteral("SB_Excel"))->click();
    QCOMPARE(w->rowCount(), 1);
    // Opening a workbook stores nothing by itself.
    QCOMPARE(templates(), QStringList());
}

ORVANE_TEST_CLASS(SmsImportTest)
#include "tst_smsimport.moc"
