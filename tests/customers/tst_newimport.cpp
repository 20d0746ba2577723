/*
 * Runs the customer import window against workbooks made for the purpose and compares the messages
 * shown, the outcome and the rows of S_CustomInfo with what each sheet should give. A test usually
 * writes a workbook with writeXlsx() or BadWorkbooks, opens it in a TFNewImport, queues the
 * expected messages and then calls importClick(). The messages have to be queued before the call
 * that shows them, because the call runs through to its end. Each run gets a new CustomerFixture
 * and target directory from init(), and cleanup() fails the run if the messages were not the ones
 * queued. A sheet either imports completely, apart from repeats, or leaves the table as it was,
 * which is why the customer count is taken before and after. The late-click helpers reach the
 * progress window from inside a running SQL statement.
 */
#include "core/logic/UnitDM.h"
#include "customers/ComCell.h"
#include "customers/NewImport.h"
#include "customers/logic/CustomerImport.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Database.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/BadWorkbooks.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ProgressWatch.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestZone.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// The fixtures, triggers and checks go through this one connection. The SQL function and the temp
// trigger of the late-click test exist only on the connection that made them, so they take effect
// because the import writes over the same one.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// A workbook written by openpyxl: {"title", "rows", "merge": ["A2:A4"]}; in rows null is an empty cell,
// {"d": "yyyy-mm-dd"} a date cell, {"dt": "yyyy-mm-ddThh:mm:ss"} a date-time cell, {"n": "digits"} a whole number
// cell of those digits (as the spreadsheet stores it, a float).
bool writeXlsx(const QString& path, const QJsonArray& rows, const QStringList& merges = {})
{
    // The rows travel through a JSON file beside the workbook, so Chinese text, apostrophes and
    // line breaks need no quoting on a command line.
    const QString json = path + QStringLiteral(".json");
    QFile f(json);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(QJsonObject {{"rows", rows}, {"merge", QJsonArray::fromStringList(merges)}}).toJson());
    // Closed before the script starts: until then part of the text may still sit in the buffer and
    // Python would read a cut file.
    f.close();
    QProcess p;
    // With "-c" the script's own arguments begin at sys.argv[1], here the workbook to save, and
    // sys.argv[2] is the JSON file. A null row is appended as an empty list, which still uses up a
    // sheet row, so the rows after it keep their numbers. The merges come last, when the cells
    // they cover exist.
    p.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys,json,datetime,openpyxl\n"
                           "book=json.loads(open(sys.argv[2],encoding='utf-8').read())\n"
                           "wb=openpyxl.Workbook(); ws=wb.active; ws.title='客户'\n"
                           "def cell(v):\n"
                           "  if isinstance(v,dict) and 'd' in v: return datetime.date.fromisoformat(v['d'])\n"
                           "  if isinstance(v,dict) and 'dt' in v: return datetime.datetime.fromisoformat(v['dt'])\n"
                           "  if isinstance(v,dict) and 'n' in v: return float(v['n'])\n"
                           "  return v\n"
                           "for r in book['rows']:\n"
                           "  ws.append([] if r is None else [cell(v) for v in r])\n"
                           "for m in book['merge']: ws.merge_cells(m)\n"
                           "wb.save(sys.argv[1])\n"),
            path, json});
    // waitForFinished() is also false when Python could not be started or is still running after
    // two minutes, so these cases end here as well as an exception in the script, which gives a
    // nonzero exit code.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning("openpyxl failed: %s", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Takes QJsonValue items so that strings, numbers, null and the {"d"}, {"dt"} and {"n"} objects
// can stand side by side in one sheet row. A plain number becomes a number cell, a quoted one a
// text cell, and several tests depend on that difference.
QJsonArray row(std::initializer_list<QJsonValue> values)
{
    return QJsonArray(values);
}

// Inside a row this leaves the cell empty. In place of a whole row a JSON null leaves a blank
// sheet row.
const QJsonValue null = QJsonValue::Null;

// Gives a real date cell, because the script turns the "d" object into a datetime.date. A date
// passed as a plain string stays text and takes the import's text parsing instead.
QJsonObject date(const char* iso)
{
    return {{"d", QString::fromLatin1(iso)}};
}

// The parts are joined without a separator, so sourceFolder() has to end with one.
QString fixture(const QString& name)
{
    return AppFolder::sourceFolder() + QStringLiteral("tests/customers/fixtures/") + name;
}

// Counts the whole table, including customers a test put on file itself. Tests that add some first
// take their starting count after that.
int customers()
{
    return CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo"));
}

// The number is that of the mapped fields, not of the sheet's columns: a sheet of 8 columns with
// one left unmapped asks about 7. The directory is filled in last, so a percent sign in its name
// would not be taken for a place marker.
QString confirmText(int columns, const QString& directory)
{
    return QStringLiteral("确实要将Excel文件中的%1列导入到目录\"%2\"中去吗？").arg(columns).arg(directory);
}

// A click on the progress window's cancel button while the database writes, told by an SQL function that a trigger
// calls: the moment a user's click lands after the last look at the button.
struct LateClick
{
    // Also keeps the click to one: the trigger can fire for many rows, and the ones after the
    // first find this set.
    bool clicked = false;
    bool enabled = false; // the button took the click
};
// Global because SQLite calls a plain function and the registration passes no user data. The test
// resets it before each run, otherwise a click from the run before would suppress the new one.
LateClick g_lateClick;

// Runs inside the SQL statement that fired the trigger, on the thread executing it. It works on
// widgets, so the import has to write on the GUI thread for this to hold. With no progress window
// as the active modal one the cast gives null and nothing is clicked.
void clickCancelNow(sqlite3_context* context, int, sqlite3_value**)
{
    auto* progress = qobject_cast<TfrmShowProgress*>(QApplication::activeModalWidget());
    if (progress && !g_lateClick.clicked) {
        g_lateClick.clicked = true;
        // Read before the click, since handling the click may itself change the button's state.
        g_lateClick.enabled = progress->Bcancel->isEnabled();
        QTest::mouseClick(progress->Bcancel, Qt::LeftButton);
    }
    sqlite3_result_null(context);
}

// The driver's handle is a QVariant holding a sqlite3*, so its data() points at that pointer and
// is dereferenced once. The function takes no arguments, matching the call test_click_cancel() in
// the trigger, and has to be registered before the trigger first fires.
bool registerClickCancel()
{
    const QVariant handle = db().driver()->handle();
    sqlite3* h = *static_cast<sqlite3* const*>(handle.data());
    return sqlite3_create_function_v2(
               h, "test_click_cancel", 0, SQLITE_UTF8, nullptr, clickCancelNow, nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and, where a function has a _data
// partner, around each of its data rows. The database therefore starts afresh each time, while the
// temporary folder lives as long as the test object.
class NewImportTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void numbersAndDatesAreReadWithoutTheUsersLocale_data();
    void numbersAndDatesAreReadWithoutTheUsersLocale();
    void mapStartsFromTheDefaultsWithTheUsersFieldNames();
    void mapCursorGoesToTheTitleByMouseAndByKey_data();
    void mapCursorGoesToTheTitleByMouseAndByKey();
    void sheetFromLibreOfficeImportsWithMergedCompanyDatesAndDuplicates_data();
    void sheetFromLibreOfficeImportsWithMergedCompanyDatesAndDuplicates();
    void nameAndTelephoneRepeatsAreFoundInTheSheetAndOnFile();
    void mobileNumbersMatchWhateverWayTheyAreWritten();
    void aMobileIsStoredAsTheWholeNumberWithItsCarrier();
    void birthdaysOnDaysTheClocksSkippedAreImported();
    void faultsAreListedByTheSheetsOwnRowsAndNothingIsImported();
    void longNumbersStoredAsNumbersAreReportedNotImported();
    void aFailureInTheMiddleWritesNothingAndARetryDoesNotDouble();
    void cancelWritesNothingAndTheCommandsWaitMeanwhile();
    void cancelAfterTheLastRowIsTakenOrRefused_data();
    void cancelAfterTheLastRowIsTakenOrRefused();
    void mergedColumnsGoToTheMemo();
    void refusesBlankTitlesAndMissingChoices();
    void hostileSheetsAreRefusedSoonWithTheirCause_data();
    void hostileSheetsAreRefusedSoonWithTheirCause();
    void aLargeSheetIsReadUnderProgressAndACancelKeepsTheSheetBefore();
    void damagedWorkbooksAreSaidWithTheirName_data();
    void damagedWorkbooksAreSaidWithTheirName();
    void openedForADirectoryByTheCustomerManager();

private:
    TFNewImport* openWindow(const QString& path);
    // The folder is shared by the tests, so a name used twice, such as map.xlsx, is simply written
    // over. Each test writes its workbook before opening it.
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Owns the database, the folder and the scripted messages of the current run, so references
    // taken from messages() must not be used after cleanup() has reset it.
    std::unique_ptr<CustomerFixture> m_fx;
    QTemporaryDir m_dir;
    // Id of the directory made by init(), valid only for the current fixture.
    int m_target = 0;
};

// The directory's name 导入 is the one the tests pass to confirmText(), so renaming it here breaks
// the expected questions.
void NewImportTest::init()
{
    m_fx = std::make_unique<CustomerFixture>();
    m_target = CustomerFixture::addDirectory(QStringLiteral("导入"));
}

// The order matters. Objects waiting for deleteLater() go first, while the fixture still exists.
// The verdict and its text are then copied out, because reset() destroys the messages they come
// from.
void NewImportTest::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    // Checked last: QVERIFY2 returns from the function when it fails, and placed earlier it would
    // leave the old fixture standing.
    QVERIFY2(kept, qPrintable(problems));
}

// Gives an opened window aimed at the test directory, or null when the workbook was refused. The
// caller owns the window, normally through a QScopedPointer. Tests that expect a refusal, or a
// window without a directory, build theirs by hand instead.
TFNewImport* NewImportTest::openWindow(const QString& path)
{
    auto* window = new TFNewImport;
    // The caller's scoped pointer deletes the window, so closing it, as a finished import does,
    // must not delete it too.
    window->setFreeOnClose(false);
    if (!window->openWorkbook(path)) {
        delete window;
        return nullptr;
    }
    window->setTargetDirectory(m_target);
    return window;
}

// The number column counts only where isNumber is true; the 0.0 in the other rows is filler. Each
// text goes through both parsers, so a row also tells that the parser not meant for it refuses the
// text.
void NewImportTest::numbersAndDatesAreReadWithoutTheUsersLocale_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("date"); // empty: no date
    QTest::newRow("decimal point") << "12.5" << true << 12.5 << "";
    QTest::newRow("grouped") << "1,234.50" << true << 1234.5 << "";
    // German would read this as 1.5. Taking the comma as a misplaced group separator instead gives
    // no number at all, rather than 15 or 1.5.
    QTest::newRow("decimal comma is no number") << "1,5" << false << 0.0 << "";
    QTest::newRow("negative") << "-3" << true << -3.0 << "";
    QTest::newRow("letters") << "12a" << false << 0.0 << "";
    // Month and day may have one digit, and a date without a time gets midnight.
    QTest::newRow("dashes") << "2024-3-1" << false << 0.0 << "2024-03-01 00:00:00";
    QTest::newRow("slashes with time") << "2024/03/01 8:30" << false << 0.0 << "2024-03-01 08:30:00";
    QTest::newRow("with seconds") << "1999-12-31 23:59:58" << false << 0.0 << "1999-12-31 23:59:58";
    // As text the digits are a number and no date, although a number cell of that value in a date
    // column is read as a day number, as the name-and-telephone test shows.
    QTest::newRow("a number written is no date") << "45352" << true << 45352.0 << "";
    QTest::newRow("no such day") << "2024-2-30" << false << 0.0 << "";
    // Could mean 1 March or 3 January, so nothing is guessed.
    QTest::newRow("day first is refused") << "01/03/2024" << false << 0.0 << "";
    QTest::newRow("chinese date is refused") << "2024年3月1日" << false << 0.0 << "";
}

void NewImportTest::numbersAndDatesAreReadWithoutTheUsersLocale()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, number);
    QFETCH(QString, date);
    // A user whose own format writes "1.234,5" and "01.03.2024".
    const QLocale previous;
    // Replaces the default for the whole process, which any QLocale made without arguments would
    // pick up. A parser leaning on it would turn "12.5" and "1,234.50" into something else here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto n = CustomerImport::parseNumber(text);
    const auto d = CustomerImport::parseDate(text);
    // Restored before the first comparison: a failing QCOMPARE returns at once and would leave the
    // German format in force for the tests that follow.
    QLocale::setDefault(previous);
    QCOMPARE(n.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*n, number);
    // An empty expected text stands for a refused date, so the presence is compared first and the
    // value only if there is one.
    QCOMPARE(d.has_value(), !date.isEmpty());
    if (d)
        QCOMPARE(d->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), date);
}

// A field is paired at the start with the title that equals either its shown label or its column
// name: 公司名称 finds "CustomCompany", and 微信号 is found through the label the user gave MyField1. A
// field without such a title, here 备注, shows 空.
void NewImportTest::mapStartsFromTheDefaultsWithTheUsersFieldNames()
{
    // Has to be in the table before the window is opened, since the starting map is looked at
    // without any further reload.
    Db::exec(db(), QStringLiteral("update S_MyField set MyFieldShow = '微信号' where MyFieldName = 'MyField1'"));
    const QString path = file(QStringLiteral("map.xlsx"));
    QVERIFY(writeXlsx(
        path, {row({"姓名", "CustomCompany", "微信号", "手机号码"}), row({"甲", "公司", "wx1", "13800000001"})}));
    QScopedPointer<TFNewImport> window(openWindow(path));
    QVERIFY(window);
    QCOMPARE(window->mappedTitle(QStringLiteral("姓名")), QStringLiteral("姓名"));
    QCOMPARE(window->mappedTitle(QStringLiteral("公司名称")), QStringLiteral("CustomCompany"));
    QCOMPARE(window->mappedTitle(QStringLiteral("微信号")), QStringLiteral("微信号"));
    QCOMPARE(window->mappedTitle(QStringLiteral("备注")), QStringLiteral("空"));
    const QVector<CustomerImport::Field> fields = CustomerImport::fields(db());
    // The checks below go by position, so a field added or moved in the list shows up here: 1 is
    // the name and 44, the last of 45, is 昵称.
    QCOMPARE(fields.size(), 45);
    QCOMPARE(fields[1].column, QStringLiteral("CustomName"));
    QCOMPARE(fields[1].maxLength, 40); // the column's declared size
    QCOMPARE(fields[0].maxLength, 250);
    QCOMPARE(fields[44].label, QStringLiteral("昵称"));
    // A changed map is not kept: the next window starts from the defaults.
    QVERIFY(window->setMappedTitle(QStringLiteral("备注"), QStringLiteral("姓名")));
    // The first window is gone before the second opens, so a map that survived would have had to
    // be stored somewhere outside the window.
    window.reset();
    QScopedPointer<TFNewImport> again(openWindow(path));
    QCOMPARE(again->mappedTitle(QStringLiteral("备注")), QStringLiteral("空"));
}

// Each row starts in the title column at fromRow and names the row the cursor must end on. Left
// and Home would leave the column, so they stay in their row; Tab and Down go one row on; a click
// takes the row clicked.
void NewImportTest::mapCursorGoesToTheTitleByMouseAndByKey_data()
{
    QTest::addColumn<int>("key"); // 0: a click on the row's first column
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<int>("toRow");
    QTest::newRow("click") << 0 << 2 << 5;
    QTest::newRow("Left") << int(Qt::Key_Left) << 2 << 2;
    QTest::newRow("Home") << int(Qt::Key_Home) << 3 << 3;
    QTest::newRow("Tab to the next row") << int(Qt::Key_Tab) << 2 << 3;
    QTest::newRow("Down") << int(Qt::Key_Down) << 2 << 3;
}

// Titles are the one thing to choose in the map, so the cursor has to come back to their column
// however the user moves. The test sends one mouse or key event and then waits for the column and
// checks the row.
void NewImportTest::mapCursorGoesToTheTitleByMouseAndByKey()
{
    QFETCH(int, key);
    QFETCH(int, fromRow);
    QFETCH(int, toRow);
    const QString path = file(QStringLiteral("map.xlsx"));
    QVERIFY(writeXlsx(path, {row({"姓名", "手机号码"}), row({"甲", "13900001111"})}));
    QScopedPointer<TFNewImport> window(openWindow(path));
    window->show();
    // Mouse positions and focus mean something only once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    auto* map = window->findChild<QTableView*>(QStringLiteral("DBGridEh2"));
    const int titleColumn = map->model()->columnCount() - 2; // the sheet's titles, before the hidden column name
    map->setFocus();
    map->setCurrentIndex(map->model()->index(fromRow, titleColumn));
    QTRY_COMPARE(map->currentIndex().column(), titleColumn);
    // The title's list opens by itself; the user closes it before going on.
    if (QWidget* list = QApplication::activePopupWidget())
        list->close();
    if (key == 0) {
        // visualRect() gives viewport coordinates, so the click goes to the viewport and not to
        // the view around it.
        const QRect cell = map->visualRect(map->model()->index(toRow, 0));
        QTest::mouseClick(map->viewport(), Qt::LeftButton, {}, cell.center());
    } else {
        QTest::keyClick(map, Qt::Key(key));
    }
    // Retried while events are processed, since the cursor may be put back only after the key or
    // click has been handled. The row is compared once the column has settled.
    QTRY_COMPARE(map->currentIndex().column(), titleColumn);
    QCOMPARE(map->currentIndex().row(), toRow);
    window->close();
}

// An empty path tells the test to write the sheet itself. The two saved fixtures hold the same
// customers, so one set of expectations serves xls and xlsx.
void NewImportTest::sheetFromLibreOfficeImportsWithMergedCompanyDatesAndDuplicates_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("idTypedAsNumber"); // the last row's identity number is a number cell: left unmapped
    QTest::newRow("xlsx saved by LibreOffice") << fixture(QStringLiteral("customers-lo.xlsx")) << true;
    QTest::newRow("xls saved by LibreOffice") << fixture(QStringLiteral("customers.xls")) << true;
    QTest::newRow("xlsx written by openpyxl") << QString() << false;
}

// Of the five customers three are imported: 王明, O'Neil and 钱七. 李四 is on file under the same mobile
// number and 赵六 repeats 王明's number within the sheet, so each falls under a different count. In
// the sheet written here the blank row between them is not counted as read.
void NewImportTest::sheetFromLibreOfficeImportsWithMergedCompanyDatesAndDuplicates()
{
    QFETCH(QString, path);
    QFETCH(bool, idTypedAsNumber);
    if (path.isEmpty()) {
        path = file(QStringLiteral("openpyxl.xlsx"));
        // The company stands only in A2 and the merge A2:A4 carries it to O'Neil and 李四. The
        // columns mix cell kinds on purpose: mobile numbers as numbers and as text, birthdays as a
        // date cell, as text and as a date-time cell.
        QVERIFY(writeXlsx(path,
            {row({"公司名称", "姓名", "手机号码", "联系电话", "客户生日", "身份证号码", "费用", "备注"}),
                row({"宏达商贸", "王明", 13800138000.0, "0571-87654321", date("1980-05-17"), "110101198005170011", 12.5,
                    "老客户"}),
                row({null, "O'Neil", "13900001111", null, "1990/2/3", null, null, null}),
                row({null, "李四", 13700001234.0, null, null, null, "3", null}), QJsonValue(QJsonValue::Null),
                row({"永盛五金", "赵六", "13800138000", null, QJsonObject {{"dt", "1975-01-02T00:00:00"}}, null, null,
                    "与王明同号"}),
                row({"永盛五金", "钱七", null, "87654321", null, null, null, null})},
            {QStringLiteral("A2:A4")}));
    }
    // On file already: 李四's mobile number, written otherwise.
    const int old = CustomerFixture::addCustomer(
        QStringLiteral("李老四"), m_target, {{QStringLiteral("mobileNo"), QStringLiteral("+86 137-0000-1234")}});
    // Taken after 李老四 was added, so the difference at the end is the import's alone.
    const int before = customers();
    QScopedPointer<TFNewImport> window(openWindow(path));
    QVERIFY(window);
    ScriptedMessages& m = m_fx->messages();
    if (idTypedAsNumber) {
        // A long identity number in a number cell would stop the import, as a later test shows.
        // Leaving the field unmapped lets the sheet through, at the price of one more question,
        // asked first, because 7 of 8 columns are used.
        QVERIFY(window->setMappedTitle(QStringLiteral("身份证号码"), QStringLiteral("空")));
        m.expect(MsgIcon::Question, QStringLiteral("Excel文件共8列，而您选择与系统对\r\n\r\n应的字段是7个，继续吗？"),
            mrYes);
    }
    m.expect(MsgIcon::Question, confirmText(idTypedAsNumber ? 7 : 8, QStringLiteral("导入")), mrYes);
    m.expectPrefix(MsgIcon::Information,
        QStringLiteral("Excel文件共有记录5条。\r\n\r\n导入的有效记录3条。\r\n\r\n未导入的重复记录1条。\r\n\r\n"
                       "Excel文件中手机号码重复的记录1条，未导入。\r\n\r\n用时"));
    QVERIFY(window->importClick());
    VERIFY_MESSAGES(m);
    const CustomerImport::Outcome& o = window->lastOutcome();
    QCOMPARE(o.read, 5);
    // Each row read ends in exactly one of the four counts, so 3 + 1 + 1 + 0 has to give the 5
    // read.
    QCOMPARE(o.imported + o.repeated + o.repeatedInSheet + o.emptyRows, o.read);
    QCOMPARE(customers(), before + o.imported);
    QCOMPARE(window->modalResult(), int(mrOk));

    // The customer already on file is left out by id. Ordering by CustomId gives the imported ones
    // in the order of the sheet, which the checks below step through.
    QSqlQuery q = Db::query(db(),
        QStringLiteral(
            "select CustomName, CustomCompany, mobileNo, ContactTel, CustomBirth, PersonId, fee, CustomMemo, "
            "nodeId, NAMEPY, COMPANYPY, MobileType from S_CustomInfo where CustomId <> ? order by CustomId"),
        {old});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("王明"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("宏达商贸"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("13800138000")); // a number cell, all its digits
    QCOMPARE(q.value(3).toString(), QStringLiteral("0571-87654321"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("1980-05-17 00:00:00"));
    QCOMPARE(q.value(5).toString(), idTypedAsNumber ? QString() : QStringLiteral("110101198005170011"));
    QCOMPARE(q.value(6).toDouble(), 12.5);
    QCOMPARE(q.value(7).toString(), QStringLiteral("老客户"));
    QCOMPARE(q.value(8).toInt(), m_target);
    // The two search columns hold the initials of the pinyin, so 王明 gives WM and 宏达商贸 gives HDSM.
    QCOMPARE(q.value(9).toString(), QStringLiteral("WM"));
    QCOMPARE(q.value(10).toString(), QStringLiteral("HDSM"));
    QVERIFY(!q.value(11).toString().isEmpty()); // the carrier of the mobile number
    QVERIFY(q.next());
    // The merged company reaches every row under it; the name with an apostrophe is bound like any other.
    QCOMPARE(q.value(0).toString(), QStringLiteral("O'Neil"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("宏达商贸"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("1990-02-03 00:00:00"));
    // An empty fee cell stays NULL and does not become 0.
    QVERIFY(q.value(6).isNull());
    QVERIFY(q.next());
    // 李四 was on file (same mobile written otherwise), 赵六 repeats 王明's mobile in the sheet.
    QCOMPARE(q.value(0).toString(), QStringLiteral("钱七"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("永盛五金"));
    QVERIFY(!q.next());
}

// With the name-and-telephone check on, a row is a repeat only if both agree, and punctuation in
// the number does not count: (0571)87654321 on file meets 0571-87654321. The first 张三 and the
// second 王五 are left out; 王五 with 88880001 and 张三 with another number come in, which makes 3
// imported and 2 repeated.
void NewImportTest::nameAndTelephoneRepeatsAreFoundInTheSheetAndOnFile()
{
    CustomerFixture::addCustomer(
        QStringLiteral("张三"), m_target, {{QStringLiteral("ContactTel"), QStringLiteral("(0571)87654321")}});
    const QString path = file(QStringLiteral("nametel.xlsx"));
    QVERIFY(writeXlsx(path,
        {row({"姓名", "联系电话", "手机号码", "登记日期"}), row({"张三", "0571-87654321", null, null}), // on file
            row({"王五", "88880000", null, 45352.5}), row({"王五", "88880000", null, null}), // twice in the sheet
            row({"王五", "88880001", null, null}), row({"张三", "0571-80000000", null, null})}));
    QScopedPointer<TFNewImport> window(openWindow(path));
    // Switching the mobile check off brings the extra question queued first below.
    window->findChild<QCheckBox*>(QStringLiteral("chkMobileNo"))->setChecked(false);
    window->findChild<QCheckBox*>(QStringLiteral("chkNameAndTel"))->setChecked(true);
    const int before = customers();
    ScriptedMessages& m = m_fx->messages();
    m.expectPrefix(MsgIcon::Question, QStringLiteral("您没有选择手机号码重复的记录不导入"), mrYes);
    m.expect(MsgIcon::Question, confirmText(4, QStringLiteral("导入")), mrYes);
    m.expectPrefix(MsgIcon::Information,
        QStringLiteral("Excel文件共有记录5条。\r\n\r\n导入的有效记录3条。\r\n\r\n未导入的重复记录2条。"));
    QVERIFY(window->importClick());
    QCOMPARE(customers(), before + 3);
    // Two of the three 王五 rows remain: the one with 88880000 and the one with 88880001.
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where CustomName = '王五'")), 2);
    // A number cell in a date column is the spreadsheet's day number.
    QCOMPARE(
        Db::scalar(db(), QStringLiteral("select curDate from S_CustomInfo where ContactTel = '88880000'")).toString(),
        QStringLiteral("2024-03-01 12:00:00"));
}

// 甲 meets the number on file. 乙 repeats 甲 within the sheet, even though 甲 itself was not imported,
// and 丁 repeats 丙 and 己 repeats 戊. That gives 1 on file, 3 in the sheet and 3 imported. The
// prefixes +86, 86 and 0, blanks and dashes make no difference, while a text without a number, 无,
// is compared as it is.
void NewImportTest::mobileNumbersMatchWhateverWayTheyAreWritten()
{
    CustomerFixture::addCustomer(
        QStringLiteral("老客户"), m_target, {{QStringLiteral("mobileNo"), QStringLiteral("139 0000 1111")}});
    // A customer whose telephone field holds the number is no repeat of a mobile number.
    CustomerFixture::addCustomer(
        QStringLiteral("座机"), m_target, {{QStringLiteral("ContactTel"), QStringLiteral("13900002222")}});
    const QString path = file(QStringLiteral("mobiles.xlsx"));
    QVERIFY(writeXlsx(path,
        {row({"姓名", "手机号码"}), row({"甲", "+8613900001111"}), row({"乙", "013900001111"}),
            row({"丙", "13900002222"}), row({"丁", "86 139-0000-2222"}), row({"戊", "无"}), row({"己", "无"}),
            row({"庚", "12345"})}));
    QScopedPointer<TFNewImport> window(openWindow(path));
    ScriptedMessages& m = m_fx->messages();
    m.expect(MsgIcon::Question, confirmText(2, QStringLiteral("导入")), mrYes);
    m.expectPrefix(MsgIcon::Information,
        QStringLiteral("Excel文件共有记录7条。\r\n\r\n导入的有效记录3条。\r\n\r\n"
                       "未导入的重复记录1条。\r\n\r\nExcel文件中手机号码重复的记录3条"));
    QVERIFY(window->importClick());
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select CustomName from S_CustomInfo where CustomName in ('甲','乙','丙','丁','戊','己','庚') "
                       "order by CustomId"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    // 丙 is here because the customer 座机 holds the same number only as a telephone, and 庚 because a
    // short number is no reason to refuse a row.
    QCOMPARE(names, (QStringList {"丙", "戊", "庚"}));
}

// The carrier follows from the number's first digits: 139 gives 移动, 130 gives 联通, 133 gives 电信,
// and 12345 gives 未知. For 丁 and 戊 the text is kept unchanged, and the carrier is still found from
// the number it starts with.
void NewImportTest::aMobileIsStoredAsTheWholeNumberWithItsCarrier()
{
    const QString path = file(QStringLiteral("whole.xlsx"));
    QVERIFY(writeXlsx(path,
        {row({"姓名", "手机号码"}), row({"甲", "+86 139 0000 4444"}), row({"乙", "(86) 130-0000-4445"}),
            row({"丙", "13300004446"}), row({"丁", "13900004447 13900004448"}), row({"戊", "13900004449（白天）"}),
            row({"己", "12345"})}));
    QScopedPointer<TFNewImport> window(openWindow(path));
    ScriptedMessages& m = m_fx->messages();
    m.expect(MsgIcon::Question, confirmText(2, QStringLiteral("导入")), mrYes);
    m.expectPrefix(MsgIcon::Information, QStringLiteral("Excel文件共有记录6条。\r\n\r\n导入的有效记录6条。"));
    QVERIFY(window->importClick());
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select CustomName, mobileNo, MobileType from S_CustomInfo where CustomName in "
                       "('甲','乙','丙','丁','戊','己') order by CustomId"));
    QStringList stored;
    while (q.next())
        stored << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ')
                + q.value(2).toString();
    // One number written with blanks, dashes or the country code is the number; other texts stay as written.
    QCOMPARE(stored,
        (QStringList {"甲 13900004444 移动", "乙 13000004445 联通", "丙 13300004446 电信",
            "丁 13900004447 13900004448 移动", "戊 13900004449（白天） 移动", "己 12345 未知"}));
}

// A date kept as local time cannot hold midnight of a day whose clocks jumped over it: it would
// come out invalid or an hour off. The dates have to be stored just as the sheet has them,
// whatever the time zone did that day.
void NewImportTest::birthdaysOnDaysTheClocksSkippedAreImported()
{
    // Lives to the end of the function, so the sheet is read, imported and queried under the same
    // zone.
    const TestZone china("Asia/Shanghai");
    // China's clocks skipped 1940-6-1 0:00-0:59 and 1986-5-4 2:00-2:59: a date cell, a date-time cell and a text.
    const QString path = file(QStringLiteral("births.xlsx"));
    QVERIFY(writeXlsx(path,
        {row({"姓名", "手机号码", "客户生日"}), row({"甲", "13900005551", date("1940-06-01")}),
            row({"乙", "13900005552", QJsonObject {{"dt", "1986-05-04T12:00:00"}}}),
            row({"丙", "13900005553", "1948-5-1"}), row({"丁", "13900005554", date("1986-05-04")})}));
    QScopedPointer<TFNewImport> window(openWindow(path));
    QVERIFY(window);
    ScriptedMessages& m = m_fx->messages();
    m.expect(MsgIcon::Question, confirmText(3, QStringLiteral("导入")), mrYes);
    m.expectPrefix(MsgIcon::Information, QStringLiteral("Excel文件共有记录4条。\r\n\r\n导入的有效记录4条。"));
    QVERIFY(window->importClick());
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select CustomName, CustomBirth from S_CustomInfo where CustomName in ('甲','乙','丙','丁') "
                       "order by CustomId"));
    QStringList stored;
    while (q.next())
        stored << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
    // Compared as stored text, so a shift of even one hour would show.
    QCOMPARE(stored,
        (QStringList {
            "甲 1940-06-01 00:00:00", "乙 1986-05-04 12:00:00", "丙 1948-05-01 00:00:00", "丁 1986-05-04 00:00:00"}));
}

// The first customer has no fault, yet it is not imported either: one faulty row stops the whole
// sheet. The faults are written to ErrorInfo.txt under the row numbers that the user sees in the
// spreadsheet.
void NewImportTest::faultsAreListedByTheSheetsOwnRowsAndNothingIsImported()
{
    const QString path = file(QStringLiteral("faults.xlsx"));
    // One character more than the 40 that CustomName takes.
    const QString longName = QString(41, QChar(0x5f20));
    QVERIFY(writeXlsx(path,
        {row({"姓名", "费用", "客户生日", "登记日期"}), row({"好", 1, date("2024-01-02"), "0000-00-00"}),
            QJsonValue(QJsonValue::Null), // row 3 is blank: the sheet's numbering goes on
            row({longName, "12345678a", "2024-13-01", null}), row({"好二", 123456789, null, null}),
            row({null, null, null, null})}));
    const int before = customers();
    // Records the documents the import opens for the user, which is how the error file's path is
    // checked below.
    ScriptedFileDialogs dialogs;
    QScopedPointer<TFNewImport> window(openWindow(path));
    window->findChild<QCheckBox*>(QStringLiteral("chkMobileNo"))->setChecked(false);
    ScriptedMessages& m = m_fx->messages();
    m.expectPrefix(MsgIcon::Question, QStringLiteral("您没有选择手机号码重复的记录不导入"), mrYes);
    m.expect(MsgIcon::Question, confirmText(4, QStringLiteral("导入")), mrYes);
    m.expect(MsgIcon::Warning, QStringLiteral("EXCEL数据有错误！请检查。"));
    QVERIFY(!window->importClick());
    QCOMPARE(customers(), before);
    const QString errorFile = m_fx->folder().file(QStringLiteral("ErrorInfo.txt"));
    QCOMPARE(dialogs.openedDocuments, QStringList {errorFile});
    QFile f(errorFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Row 4: the last field's fault first; a number of nine characters that is no number has two faults.
    QVERIFY2(text.contains(QStringLiteral(
                               "第4行：\r\n客户生日日期格式错误:2024-13-01\r\n费用不是数字:12345678a\r\n费用数字太大了:"
                               "12345678a\r\n姓名超过长度：")
                 + longName),
        qPrintable(text));
    // Nine digits are a proper number here, so only the size is reported, unlike "12345678a" in
    // row 4, which gets both faults.
    QVERIFY2(text.contains(QStringLiteral("第5行：\r\n费用数字太大了:123456789\r\n")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("第2行")), qPrintable(text)); // "0000" dates are no dates, and no fault
    QVERIFY(!window->lastOutcome().ok);
}

// A spreadsheet number keeps 15 significant digits, so an 18-digit identity number typed as a
// number has already lost its end. Importing it would store a wrong number without a word. The
// same digits as text, in row 2, are accepted.
void NewImportTest::longNumbersStoredAsNumbersAreReportedNotImported()
{
    const QString path = file(QStringLiteral("idnumber.xlsx"));
    // The "n" object makes the script write float("110101199001011234"), while the quoted string
    // in the row above stays text.
    QVERIFY(writeXlsx(path,
        {row({"姓名", "身份证号码", "手机号码"}), row({"甲", "110101199001011234", "13800000001"}),
            row({"乙", QJsonObject {{"n", "110101199001011234"}}, "13800000002"})}));
    ScriptedFileDialogs dialogs;
    QScopedPointer<TFNewImport> window(openWindow(path));
    const int before = customers();
    ScriptedMessages& m = m_fx->messages();
    m.expect(MsgIcon::Question, confirmText(3, QStringLiteral("导入")), mrYes);
    m.expect(MsgIcon::Warning, QStringLiteral("EXCEL数据有错误！请检查。"));
    QVERIFY(!window->importClick());
    QCOMPARE(customers(), before);
    QFile f(m_fx->folder().file(QStringLiteral("ErrorInfo.txt")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The report has to begin with row 3, which also shows that the text cell in row 2 caused no
    // fault.
    QVERIFY2(text.startsWith(
                 QStringLiteral("第3行：\r\n身份证号码的数字超过15位，Excel只保存了前15位：1.10101199001011E+17。")),
        qPrintable(text));
}

// The rows are written as a unit. When the database refuses the 200th, the 199 before it must not
// remain, or a second try would meet them as repeats and count wrongly.
void NewImportTest::aFailureInTheMiddleWritesNothingAndARetryDoesNotDouble()
{
    QJsonArray rows {row({"姓名", "手机号码"})};
    // The counter is padded to four digits after seven fixed ones, so row 1 gets 13800000001. Each
    // number has eleven digits and occurs once, which keeps the repeat check out of the result.
    for (int i = 1; i <= 250; ++i)
        rows << row({QStringLiteral("客户%1").arg(i), QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0'))});
    const QString path = file(QStringLiteral("middle.xlsx"));
    QVERIFY(writeXlsx(path, rows));
    // The database refuses the 200th customer.
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger T_Refuse before insert on S_CustomInfo when new.CustomName = '客户200' "
                       "begin select raise(abort, 'refused'); end")));
    const int before = customers();
    QScopedPointer<TFNewImport> window(openWindow(path));
    ScriptedMessages& m = m_fx->messages();
    m.expect(MsgIcon::Question, confirmText(2, QStringLiteral("导入")), mrYes);
    m.expectPrefix(MsgIcon::Warning, QStringLiteral("保存出错！\r\n"));
    QVERIFY(!window->importClick());
    QCOMPARE(customers(), before);
    // Still 0: a failed import sets no result, so the window is not closed and the user can try
    // again.
    QCOMPARE(window->modalResult(), 0);
    // The window stays open and the same sheet imports once.
    QVERIFY(Db::exec(db(), QStringLiteral("drop trigger T_Refuse")));
    m.expect(MsgIcon::Question, confirmText(2, QStringLiteral("导入")), mrYes);
    m.expectPrefix(MsgIcon::Information, QStringLiteral("Excel文件共有记录250条。\r\n\r\n导入的有效记录250条。"));
    QVERIFY(window->importClick());
    QCOMPARE(customers(), before + 250);
    // Again: every row is on file now.
    QScopedPointer<TFNewImport> second(openWindow(path));
    m.expect(MsgIcon::Question, confirmText(2, QStringLiteral("导入")), mrYes);
    m.expectPrefix(MsgIcon::Information,
        QStringLiteral("Excel文件共有记录250条。\r\n\r\n导入的有效记录0条。\r\n\r\n"
                       "未导入的重复记录250条。"));
    // An import with nothing new still counts as done: it returns true with 0 imported and 250
    // repeated.
    QVERIFY(second->importClick());
    QCOMPARE(customers(), before + 250);
}

// Shows two things at once: a cancel midway leaves no customer behind, and the start and close
// buttons are disabled for as long as the import runs, so that neither can be pressed while it
// lets events through.
void NewImportTest::cancelWritesNothingAndTheCommandsWaitMeanwhile()
{
    QJsonArray rows {row({"姓名", "手机号码"})};
    for (int i = 1; i <= 600; ++i)
        rows << row({QStringLiteral("客户%1").arg(i), QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'))});
    const QString path = file(QStringLiteral("cancel.xlsx"));
    QVERIFY(writeXlsx(path, rows));
    const int before = customers();
    QScopedPointer<TFNewImport> window(openWindow(path));
    auto* start = window->findChild<QPushButton*>(QStringLiteral("btnBeginImport"));
    auto* close = window->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    bool sawDisabled = false;
    QTimer look;
    // With an interval of 0 the timer fires whenever the event loop has nothing else to do. It can
    // run during importClick() only because the import processes events, and it notes the moment
    // when the import is running and both buttons are off.
    connect(&look, &QTimer::timeout, this, [&] {
        if (window->isImporting() && !start->isEnabled() && !close->isEnabled())
            sawDisabled = true;
    });
    look.start(0);
    // 300 is half of the 600 rows, so the cancel comes when a good part of the sheet has been gone
    // through.
    ProgressWatch watch(300);
    ScriptedMessages& m = m_fx->messages();
    m.expect(MsgIcon::Question, confirmText(2, QStringLiteral("导入")), mrYes);
    m.expect(MsgIcon::Information, QStringLiteral("导入已取消，没有导入任何记录。"));
    QVERIFY(!window->importClick());
    look.stop();
    QVERIFY(watch.cancelled);
    QVERIFY(watch.cancelEnabled);
    QVERIFY(sawDisabled);
    // The commands have to come back after a cancel, or the window could be neither used nor
    // closed with them.
    QVERIFY(start->isEnabled());
    QCOMPARE(customers(), before);
    // The outcome names the cancel as such, apart from a refusal for faults or a database error.
    QVERIFY(window->lastOutcome().cancelled);
}

// The two rows stand on either side of the last moment at which a cancel is accepted.
void NewImportTest::cancelAfterTheLastRowIsTakenOrRefused_data()
{
    QTest::addColumn<bool>("whileWriting");
    QTest::newRow("clicked when the bar is full") << false;
    QTest::newRow("clicked while the rows are committed") << true;
}

// A click either cancels the whole import or is not accepted by the button. What must not happen
// is a button that takes the click while the rows are stored anyway.
void NewImportTest::cancelAfterTheLastRowIsTakenOrRefused()
{
    QFETCH(bool, whileWriting);
    // 650 rows: the last look every hundred rows comes at 600.
    constexpr int kRows = 650;
    QJsonArray rows {row({"姓名", "手机号码"})};
    for (int i = 1; i <= kRows; ++i)
        rows << row({QStringLiteral("客户%1").arg(i), QStringLiteral("1370000%1").arg(i, 4, 10, QLatin1Char('0'))});
    const QString path = file(QStringLiteral("late.xlsx"));
    QVERIFY(writeXlsx(path, rows));
    const int before = customers();
    QScopedPointer<TFNewImport> window(openWindow(path));
    ScriptedMessages& m = m_fx->messages();
    m.expect(MsgIcon::Question, confirmText(2, QStringLiteral("导入")), mrYes);
    g_lateClick = {};
    // Held in a pointer because only one of the two cases needs a watch, and it has to outlive the
    // branch that makes it and last through importClick().
    std::unique_ptr<ProgressWatch> watch;
    if (whileWriting) {
        QVERIFY(registerClickCancel());
        // The click depends on the import updating S_CustomInfo late in its writing; if it stopped
        // doing so, the check of g_lateClick.clicked below would fail. As a temp trigger it
        // belongs to the connection and is not written to the database file.
        QVERIFY(Db::exec(db(),
            QStringLiteral("create temp trigger T_LateClick after update on S_CustomInfo "
                           "begin select test_click_cancel(); end")));
    } else {
        // Given the full row count, the watch clicks when the bar has reached its end.
        watch = std::make_unique<ProgressWatch>(kRows);
    }
    // A failing check returns early, and the guard drops the trigger even then, so later updates
    // do not call the click function. "if exists" covers the case in which none was made.
    const auto dropTrigger
        = qScopeGuard([] { Db::exec(db(), QStringLiteral("drop trigger if exists temp.T_LateClick")); });
    if (whileWriting) {
        // Past the last chance the button is disabled: the click is not taken and the import ends.
        m.expectPrefix(
            MsgIcon::Information, QStringLiteral("Excel文件共有记录%1条。\r\n\r\n导入的有效记录%1条。").arg(kRows));
        QVERIFY(window->importClick());
        // Both are needed: without a click having been tried, a disabled button would prove
        // nothing.
        QVERIFY(g_lateClick.clicked);
        QVERIFY(!g_lateClick.enabled);
        QCOMPARE(customers(), before + kRows);
    } else {
        // A click the button takes after the last row still cancels everything.
        m.expect(MsgIcon::Information, QStringLiteral("导入已取消，没有导入任何记录。"));
        QVERIFY(!window->importClick());
        QVERIFY(watch->cancelled);
        QVERIFY(watch->cancelEnabled);
        QCOMPARE(customers(), before);
    }
    VERIFY_MESSAGES(m);
}

// Follows the user's way: choose the columns in the TFComCell dialog, hand its target and titles
// to the window, merge, then import. The merged text goes to the memo unless the user maps it
// elsewhere.
void NewImportTest::mergedColumnsGoToTheMemo()
{
    const QString path = file(QStringLiteral("merge.xlsx"));
    QVERIFY(writeXlsx(path, {row({"姓名", "爱好", "来源", "手机号码"}), row({"甲", "钓鱼", "展会", "13800000011"})}));
    QScopedPointer<TFNewImport> window(openWindow(path));
    ScriptedMessages& m = m_fx->messages();
    // The dialog: the target must be one of the checked columns.
    TFComCell dialog({QStringLiteral("姓名"), QStringLiteral("爱好"), QStringLiteral("来源")});
    dialog.setChecked(QStringLiteral("爱好"), true);
    // 来源 is not checked yet, so it is refused as a target. With one column checked and no target
    // the dialog's OK is refused as well.
    QVERIFY(!dialog.setTarget(QStringLiteral("来源")));
    m.expect(MsgIcon::Warning, QStringLiteral("请选择要合并的单元格。"));
    QVERIFY(!dialog.okClick());
    dialog.setChecked(QStringLiteral("来源"), true);
    QVERIFY(dialog.setTarget(QStringLiteral("来源")));
    QVERIFY(dialog.okClick());
    QCOMPARE(dialog.checkedTitles(), (QStringList {"爱好", "来源"}));

    // mergeColumns() gets only the titles to join, so the window has to know the target first.
    window->setNewCell(dialog.target());
    m.expect(MsgIcon::Question, QStringLiteral("确实要将单元格:爱好,来源\r\n\r\n合并到：来源 中去吗？"), mrYes);
    m.expect(MsgIcon::Information, QStringLiteral("合并完成。\r\n\r\n合并后的单元格来源默认导入到备注字段中。"));
    QVERIFY(window->mergeColumns(dialog.checkedTitles()));
    QCOMPARE(window->mappedTitle(QStringLiteral("备注")), QStringLiteral("来源"));
    // Of the 4 columns 爱好 is no longer mapped, as its text is now part of 来源. That leaves 3 fields
    // and brings the question about unused columns.
    m.expectPrefix(MsgIcon::Question, QStringLiteral("Excel文件共4列"), mrYes);
    m.expect(MsgIcon::Question, confirmText(3, QStringLiteral("导入")), mrYes);
    m.expectPrefix(MsgIcon::Information, QStringLiteral("Excel文件共有记录1条。"));
    QVERIFY(window->importClick());
    // Each part keeps its column title in front and takes a line of its own, so the memo still
    // tells where a text came from.
    QCOMPARE(Db::scalar(db(), QStringLiteral("select CustomMemo from S_CustomInfo where CustomName = '甲'")).toString(),
        QStringLiteral("爱好:钓鱼\r\n来源:展会"));
}

// Goes through the refusals in the order the window checks them: no workbook, no directory, no
// mobile column although the mobile check is on, and no usable map. One condition is put right at
// a time, so each click gets as far as the next refusal.
void NewImportTest::refusesBlankTitlesAndMissingChoices()
{
    ScriptedMessages& m = m_fx->messages();
    const QString blank = file(QStringLiteral("blank.xlsx"));
    QVERIFY(
        writeXlsx(blank, {row({"姓名", null, "电话", null, "手机号码"}), row({"甲", "x", "1", "y", "13800000001"})}));
    auto* window = new TFNewImport;
    QScopedPointer<TFNewImport> guard(window);
    window->setFreeOnClose(false);
    m.expect(MsgIcon::Warning, QStringLiteral("请选择要导入的Excel文件！"));
    QVERIFY(!window->importClick());
    // The columns are counted from 1, so the gaps after 姓名 and 电话 are 2 and 4.
    m.expect(MsgIcon::None,
        QStringLiteral("存在空标题：2 4 \r\n请检查您的Excel文件，或者将列选中复制到一新建的Excel文件。"));
    QVERIFY(!window->openWorkbook(blank));

    const QString path = file(QStringLiteral("choices.xlsx"));
    QVERIFY(writeXlsx(path, {row({"姓名", "电话"}), row({"甲", "1"})}));
    // The window that has just refused a sheet must accept a good one.
    QVERIFY(window->openWorkbook(path));
    m.expect(MsgIcon::None, QStringLiteral("请选择要导入的目录！"));
    QVERIFY(!window->importClick());
    window->setTargetDirectory(m_target);
    // The mobile check is on from the start, and this sheet has no column for the mobile number.
    m.expectPrefix(MsgIcon::Warning, QStringLiteral("您选择了手机号码重复的记录不导入，但\r\n"));
    QVERIFY(!window->importClick());
    window->findChild<QCheckBox*>(QStringLiteral("chkMobileNo"))->setChecked(false);
    QVERIFY(window->setMappedTitle(QStringLiteral("姓名"), QStringLiteral("空")));
    m.expectPrefix(MsgIcon::Question, QStringLiteral("您没有选择手机号码重复的记录不导入"), mrYes);
    m.expect(MsgIcon::Warning, QStringLiteral("请选择Excel标题与系统字段的对应关系！"));
    QVERIFY(!window->importClick());
    QCOMPARE(m.shown().last().caption, QStringLiteral("警告"));
    QCOMPARE(customers(), 0);
}

// Each kind is a workbook meant to cost much time or memory, or to break the message. The expected
// cause is the part of the message after the file name.
void NewImportTest::hostileSheetsAreRefusedSoonWithTheirCause_data()
{
    QTest::addColumn<QString>("kind"); // of bad_workbooks.py
    QTest::addColumn<QString>("cause"); // the refusal's cause; empty for the blank titles' message
    QTest::addColumn<bool>("atOpen"); // refused when the workbook is opened ("Error code:009" first)
    // The message listed "2 3 4 … 16383" and grew taller than the screen.
    QTest::newRow("titles out to XFD") << "xfd-titles" << "" << false;
    // 1,000,000 ranges took 9 s, 5,000,000 past 150 s, before the preview.
    QTest::newRow("100,001 merged ranges")
        << "merged-flood" << "工作表中合并的单元格超过100000处，不能导入。请取消合并单元格后再导入。" << false;
    QTest::newRow("a row past the grid") << "far-row" << "工作表的行号“1048577”超出了Excel的范围（1至1048576行）。"
                                         << false;
    // Found at that row by the walk for merged cells, not after the rest of the sheet (here broken) was walked.
    QTest::newRow("a row past the grid after 2,000 rows")
        << "far-row-then-broken" << "工作表的行号“1048577”超出了Excel的范围（1至1048576行）。" << false;
    QTest::newRow("129 MB of shared strings")
        << "shared-flood" << "文件中的“xl/sharedStrings.xml”解压后超过128 MB，不是正常的Excel文件。" << true;
    QTest::newRow("a shared string nested a million deep")
        << "deep-shared-string" << "文件中的“xl/sharedStrings.xml”嵌套超过64层，不是正常的Excel文件。" << true;
}

// The same window steps as for any sheet, but with a time limit: a refusal counts only if it comes
// before the costly part is worked through.
void NewImportTest::hostileSheetsAreRefusedSoonWithTheirCause()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    QFETCH(bool, atOpen);
    ScriptedMessages& m = m_fx->messages();
    const QString path = file(kind + QStringLiteral(".xlsx"));
    QVERIFY(BadWorkbooks::write(kind, path));
    auto* window = new TFNewImport;
    QScopedPointer<TFNewImport> guard(window);
    window->setFreeOnClose(false);
    // The titles stand in the first and the last of the 16384 columns, so 16382 are blank. The
    // message names the first eleven, 2 to 12, then the last and the total, and so keeps its size.
    if (cause.isEmpty()) {
        m.expect(MsgIcon::None,
            QStringLiteral("存在空标题：2 3 4 5 6 7 8 9 10 11 12 … 16383 （共16382个）\r\n"
                           "请检查您的Excel文件，或者将列选中复制到一新建的Excel文件。"));
    } else {
        if (atOpen)
            m.expect(MsgIcon::None, QStringLiteral("Error code:009"));
        m.expect(MsgIcon::Warning, QStringLiteral("无法读取文件：") + QDir::toNativeSeparators(path) + QLatin1Char('\n') + cause);
    }
    // Started after the workbook was written, so only the opening is measured.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!window->openWorkbook(path));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    VERIFY_MESSAGES(m);
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("共0条记录"));
    // Nothing of the refused sheet stays on show.
    QCOMPARE(window->findChild<QTableView*>(QStringLiteral("DBGE_list"))->model()->rowCount(), 0);
    QCOMPARE(customers(), 0);
}

// Reading a new file must not touch what is on show until it has succeeded. After the cancel the
// file box, count, preview, sheet name and map all have to be those of the small sheet.
void NewImportTest::aLargeSheetIsReadUnderProgressAndACancelKeepsTheSheetBefore()
{
    const QString small = file(QStringLiteral("small.xlsx"));
    QVERIFY(writeXlsx(small, {row({"姓名", "手机号码"}), row({"甲", "13800000001"})}));
    const QString large = file(QStringLiteral("large.xlsx"));
    QVERIFY(BadWorkbooks::write(QStringLiteral("rows-300000"), large));
    ScriptedFileDialogs dialogs;
    auto* window = new TFNewImport;
    QScopedPointer<TFNewImport> guard(window);
    window->setFreeOnClose(false);
    auto* choose = window->findChild<QPushButton*>(QStringLiteral("SB_Excel"));
    auto* count = window->findChild<QLabel*>(QStringLiteral("lblCount"));
    auto* fileBox = window->findChild<QLineEdit*>(QStringLiteral("edtFile"));
    auto* sheets = window->findChild<QComboBox*>(QStringLiteral("cbbSheetName"));
    // The model is fetched once and read again after the cancel, so the window has to keep the
    // same model object.
    const QAbstractItemModel* preview = window->findChild<QTableView*>(QStringLiteral("DBGE_list"))->model();
    // The answer of the file dialog is queued before the click, because the click returns only
    // when the file has been read.
    dialogs.queueFile(small);
    choose->click();
    QCOMPARE(count->text(), QStringLiteral("共1条记录"));

    // The progress window comes up while the window thread goes on (the watch runs on it); its cancel stops the read.
    {
        // 0 asks for the cancel as soon as the progress window is there, before any row needs to
        // have been counted.
        ProgressWatch watch(0);
        dialogs.queueFile(large);
        choose->click();
        QVERIFY(watch.cancelled);
        QVERIFY(watch.cancelEnabled);
        QCOMPARE(watch.title, QStringLiteral("正在读取Excel文件，请稍候......"));
    }
    QCOMPARE(fileBox->text(), QDir::toNativeSeparators(small));
    QCOMPARE(count->text(), QStringLiteral("共1条记录"));
    QCOMPARE(preview->rowCount(), 1);
    QCOMPARE(preview->index(0, 0).data().toString(), QStringLiteral("甲"));
    QCOMPARE(sheets->currentText(), QStringLiteral("客户"));
    QCOMPARE(window->mappedTitle(QStringLiteral("手机号码")), QStringLiteral("手机号码"));
    VERIFY_MESSAGES(m_fx->messages());
}

// The same content is used under two names: the advice differs with the extension, as a file
// called .xls that is no workbook needs another explanation than an irregular .xlsx.
void NewImportTest::damagedWorkbooksAreSaidWithTheirName_data()
{
    QTest::addColumn<QString>("kind"); // of bad_workbooks.py
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message"); // followed by the file
    QTest::newRow("an xls whose sheets cannot be listed")
        << "xls-no-sheets" << "损坏.xls" << "Error code:008"
        << "该Excel文件太简化，请打开后另存为2003格式。\r\n或者在系统中重新导出。";
    QTest::newRow("an xlsx of LZMA-packed parts") << "lzma-parts" << "客户.xlsx" << "Error code:009"
                                                  << "该文件不规范，请打开后另存为2003格式。";
    QTest::newRow("the same named .xls") << "lzma-parts" << "客户.xls" << "Error code:009"
                                         << "该文件不是Excel文件格式，请打开后另存为2003格式。";
}

// Opens the file through the button, as a user would, and expects the code first and then the
// advice with the full path.
void NewImportTest::damagedWorkbooksAreSaidWithTheirName()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(QString, message);
    const QString path = file(name);
    QVERIFY(BadWorkbooks::write(kind, path));
    ScriptedFileDialogs dialogs;
    auto* window = new TFNewImport;
    QScopedPointer<TFNewImport> guard(window);
    window->setFreeOnClose(false);
    ScriptedMessages& m = m_fx->messages();
    m.expect(MsgIcon::None, code);
    m.expect(MsgIcon::Warning, message + QStringLiteral("\r\n文件：") + QDir::toNativeSeparators(path));
    dialogs.queueFile(path);
    window->findChild<QPushButton*>(QStringLiteral("SB_Excel"))->click();
    VERIFY_MESSAGES(m);
    // With no sheet to choose from the list is disabled, and the import answers as if no file had
    // been picked.
    QVERIFY(!window->findChild<QComboBox*>(QStringLiteral("cbbSheetName"))->isEnabled());
    m.expect(MsgIcon::Warning, QStringLiteral("请选择要导入的Excel文件！"));
    QVERIFY(!window->importClick());
}

// Uses a directory other than the one from init(), so the id seen in the window can only have come
// from the call.
void NewImportTest::openedForADirectoryByTheCustomerManager()
{
    const int other = CustomerFixture::addDirectory(QStringLiteral("其他"));
    // Stays -1 if the window never comes up, which the last comparison would then report.
    int shown = -1;
    // Has to be arranged before importInto(), which does not return until the window is closed.
    // The captured locals are still alive when this runs, for the same reason.
    ModalDriver::whenModal<TFNewImport>([&](TFNewImport* window) {
        shown = window->targetDirectory();
        window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    });
    QCOMPARE(TFNewImport::importInto(nullptr, other), int(mrCancel));
    // Without this check a window that never appeared could be mistaken for one that was
    // cancelled.
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(shown, other);
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file, and
// it has to come after the class.
ORVANE_TEST_CLASS(NewImportTest)
#include "tst_newimport.moc"
