/*
 * Drives the customer list window through its buttons, menu actions and public slots, and checks
 * what reaches the grid, the directory tree, the labels, the database and the files written. init
 * builds four customers in three directories anew for each test, and openList shows the window and
 * waits for the counts taken on workers, so most checks start from settled numbers. Modal runs are
 * steered from outside: a ModalDriver callback or a zero timer is armed before the blocking call.
 * Messages are queued in advance on the fixture and verified in cleanup. The last tests watch the
 * SQL on the window's own connection, to hold the list to reading little and reading it once.
 */
#include "core/DefaultCol.h"
#include "core/ExpExcelType.h"
#include "core/MainUnit.h"
#include "core/ShowHideCol.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/ManPerson.h"
#include "customers/SaveAsNode.h"
#include "customers/SearchPerson.h"
#include "customers/logic/CustomerBook.h"
#include "messaging/ManSmsLib.h"
#include "messaging/SendOneSMS.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/TextCodec.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTableView>
#include <QXmlStreamReader>
#include <QtTest>

#include <sqlite3.h>

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Keeps the order of the model, unsorted, because several tests check the sort order or the order
// the customers were added in.
QStringList listedNames(TFSearchPerson* list)
{
    QStringList names;
    PagedQueryModel* model = list->ADOQry_person();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->value(row, QStringLiteral("CustomName")).toString();
    return names;
}

// The scroll comes first: visualItemRect gives viewport coordinates, and an item scrolled out of
// view would be clicked outside the viewport. A missing node fails the test, but QVERIFY leaves
// only this helper, so the caller's next lines still run.
void clickNode(DbTreeView* tree, int id)
{
    QTreeWidgetItem* item = tree->itemOf(id);
    QVERIFY(item);
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

/// Waits for the counts the list takes on workers (its directories', its coloured customers').
void marksCounted(TFSearchPerson* list)
{
    // Allows 20 seconds and only warns when they run out; the comparison of the counts that
    // follows is what fails the test.
    if (!QTest::qWaitFor([list] { return !list->isCountingMarks(); }, 20000))
        qWarning("the list's counts never came");
}

// A missing node gives an empty text, so the caller's comparison fails instead of a null pointer
// being followed.
QString nodeText(DbTreeView* tree, int id)
{
    return tree->itemOf(id) ? tree->itemOf(id)->text(0) : QString();
}

// The list of rows must not be empty, because its first entry becomes the current row. The current
// row is set before the loop, and each select call adds its row to the selection without clearing,
// so all the given rows end up selected together. Column 1 is only a handle: the Rows flag widens
// it to the whole row.
void selectRows(TFSearchPerson* list, const QList<int>& rows)
{
    QItemSelectionModel* selection = list->grid()->view()->selectionModel();
    selection->clearSelection();
    list->grid()->setCurrentRow(rows.first());
    for (int row : rows)
        selection->select(
            list->ADOQry_person()->index(row, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

/** The statements a connection runs while it lives, with their values written in. */
class StatementLog
{
public:
    // Qt's SQLite driver hands out its sqlite3 pointer inside a QVariant, so data() points at that
    // pointer and needs one more dereference. The connection must be open, and must stay open as
    // long as the log lives, since the destructor uses the handle again.
    explicit StatementLog(const QSqlDatabase& db)
        : m_handle(*static_cast<sqlite3* const*>(db.driver()->handle().data()))
    {
        // Registers this object's address as the callback's context. A connection holds one trace
        // callback at a time, so a second log on the same connection would silence the first.
        sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT, &StatementLog::traced, this);
    }
    // An empty mask with a null callback ends the tracing. Without it the next statement on the
    // connection would write into a destroyed object.
    ~StatementLog() { sqlite3_trace_v2(m_handle, 0, nullptr, nullptr); }
    // Not copyable: the callback knows the address of one object, and the destructor of a copy
    // would switch off the tracing of the original.
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    QStringList statements;

private:
    // For a statement event SQLite passes the prepared statement as the third argument. The
    // expanded text has the bound values in place of the question marks, which lets tests look for
    // a searched name or an offset. SQLite allocates that text, so it goes back through
    // sqlite3_free after QString has copied it.
    static int traced(unsigned, void* self, void* statement, void*)
    {
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        static_cast<StatementLog*>(self)->statements << QString::fromUtf8(sql);
        sqlite3_free(sql);
        return 0;
    }
    // Borrowed from the Qt connection and not closed here.
    sqlite3* m_handle;
};

// The lines of SQLite's plan of a statement.
QStringList planOf(const QString& sql)
{
    QStringList lines;
    // Column 3 of EXPLAIN QUERY PLAN is the readable detail, such as which index a step uses. A
    // statement that fails to prepare gives no lines, so callers should check for an empty list.
    QSqlQuery q = Db::query(db(), QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    while (q.next())
        lines << q.value(3).toString();
    return lines;
}

// Reads the workbook with openpyxl, so the export is not judged by the program's own code. It
// needs /usr/bin/python3 with that module. The path goes in as an argument and not into the script
// text, so no quoting is needed. The result is one array per row, the titles first. If Python
// fails, or a cell holds a value JSON cannot express, such as a date, nothing is printed and the
// array is empty.
QJsonArray readXlsx(const QString& file)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import json,sys,openpyxl\n"
                           "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                           "print(json.dumps([[c for c in r] for r in ws.iter_rows(values_only=True)]))"),
            file});
    python.waitForFinished(30000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

} // namespace

/** Openers that use the list as their customer picker. */
class TFRetailSetup : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Owner for the waybill test. It adds nothing to QWidget; the test registers its picker under this
// class's name.
class TFPrintExpress : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Covers listing and searching, handing a customer to the window that opened the list, deleting
// and moving, the exports and print, rights, and the cost of the queries. Test slots run in the
// order declared here, but none needs another to have run: each one starts from the book that init
// builds.
class SearchPersonTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensTheWholeBookWithDirectoryCountsAndLabels();
    void directoryClickListsTheSubtreeAndOwnTokens();
    void findUsesTheInputsAndClearKeepsTwo();
    void enterSearchesOnce();
    void searchInputsTakeNoControlsAndNoEndlessText();
    void menuFiltersExtendTheLastListQuery();
    void rowColoursFollowContactExpiryAndTrace();
    void pickerHandsTheChosenCustomerToItsOpener();
    void numberPickerHandsTheMobileAndDisablesGroupMessages();
    void withoutAKnownOpenerADoubleClickOpensNoPicker();
    void deleteKeepsCustomersWithSalesAndTheCountsRight();
    void deleteOfManyIsOneTransaction_data();
    void deleteOfManyIsOneTransaction();
    void moveKeepsTheCountsRight();
    void groupMessageStagesRowsAndReportsSkipped();
    void exportToXlsxGivesTheGridsRowsAndColumns();
    void exportsAskBeforeReplacingTheFinalName_data();
    void exportsAskBeforeReplacingTheFinalName();
    void printShowsTheGridsColumnsWithTitlesAcrossPages();
    void numbersFileListsEveryMobile();
    void daysBoxStoresTheDaysAndRefusesEmpty();
    void hideColumnsFollowsTheDialog();
    void defaultSortAndLayoutAreKept();
    void denyFlagsHideCommandsAndPhoneColumns();
    void envelopeQueuesRowsAndReportsOk();
    void addNeedsADirectory();
    void addWithoutAnyDirectoryAsksForOne();
    void defaultSortOfNoColumnsGoesBackToTheDatabaseOrder();
    void waybillOpenerTakesTheRecipientOnADoubleClick();
    void phoneUploadWritesTheSelectionAndCountsTheSkipped();
    void editFromAnIncomingCallRecordsTheCall_data();
    void editFromAnIncomingCallRecordsTheCall();
    void commandsWithoutWindowsAreShownDisabled();
    void groupSendFollowsTheBookFlagWhenShown();
    void eachOpeningReportsCancelUntilItsEnvelopeCommand();
    void labelCountsReadIndexesOnly();
    void countsOfTheTreeAndLabelsComeFromWorkers();
    void aSearchReadsTheBookOnce();
    void aDamagedPageOfCustomersIsTold();
    void aSearchScrolledToItsEndReadsPagesByTheirKeys();

private:
    TFSearchPerson* openList(QWidget* owner = nullptr);

    // Owns the test's folder, its database and the queue of expected messages; replaced for every
    // test.
    std::unique_ptr<CustomerFixture> m_fx;
    // Ids taken from the database when init adds the rows, so tests should use these members and
    // not fixed numbers. m_a1 lies below m_a; m_b stands beside m_a.
    int m_a = 0, m_a1 = 0, m_b = 0;
    int m_zhang = 0, m_li = 0, m_wang = 0, m_zhao = 0;
};

void SearchPersonTest::init()
{
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    // Dropped before the new one is made. A plain assignment would build the new fixture while the
    // old one still existed.
    m_fx.reset();
    m_fx = std::make_unique<CustomerFixture>();
    // Both flags are static and outlive a list window, so a value set by an earlier test would
    // carry over into this one.
    TFSearchPerson::setBookFlag(false);
    TFSearchPerson::setPrintCover(false);
    m_a = CustomerFixture::addDirectory(QStringLiteral("A区客户"));
    m_a1 = CustomerFixture::addDirectory(QStringLiteral("A区金卡"), m_a);
    m_b = CustomerFixture::addDirectory(QStringLiteral("B区客户"));
    using M = QVariantMap;
    // Many expected numbers rest on these four. On 2024-06-01 张三 was last contacted 92 days ago
    // and 李四 two days ago. 李四 and 王五 are past their endDate, and 王五 was also traced today and has
    // no mobile number. They get their rows in this order, so 张三 is row 0 and 赵六 row 3 while no
    // sort is set.
    m_zhang = CustomerFixture::addCustomer(QStringLiteral("张三"), m_a,
        M {{"mobileNo", "13800001111"}, {"CustomCompany", "杭州阿里巴巴"}, {"AlarmDate", "2024-03-01 00:00:00"},
            {"CompanyAddress", "文一路"}, {"NowPoint", 8}});
    m_li = CustomerFixture::addCustomer(QStringLiteral("李四"), m_a1,
        M {{"mobileNo", "13900002222"}, {"endDate", "2024-05-01 00:00:00"}, {"AlarmDate", "2024-05-30 00:00:00"}});
    m_wang = CustomerFixture::addCustomer(QStringLiteral("王五"), m_b,
        M {{"ContactEmail", "ww@example.com"}, {"LastTraceDate", "2024-06-01 09:00:00"},
            {"endDate", "2024-01-01 00:00:00"}});
    // MyDbField3 holds further directories as quoted ids, each followed by a comma. 赵六 lives in B
    // and is also entered under A and under B itself, which tests counting him once in his own
    // directory.
    m_zhao = CustomerFixture::addCustomer(QStringLiteral("赵六"), m_b,
        M {{"mobileNo", "13700003333"}, {"MyDbField3", QStringLiteral("\"%1\",\"%2\",").arg(m_a).arg(m_b)}});
    CustomerQueries::directoryCounts(db());
    // The 60 days that edtDays shows and that decide which customers count as not contacted.
    Db::exec(db(), QStringLiteral("update s_comSetup set userDefField1 = '60'"));
}

void SearchPersonTest::cleanup()
{
    const bool timedOut = ModalDriver::timedOut();
    // Windows freed on close go before the database; the folder goes before any check, so that a failed check leaves no
    // data module behind for the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    // What tests set through setWindow, registerPicker and setCommand is not tied to a list
    // window. The test of the disabled commands relies on starting with none of it in place.
    TFSearchPerson::clearWindows();
    TFMainFrm::clearCommands();
    m_fx.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!timedOut);
}

// Waits for the counts as well, so tree and label texts can be compared at once. The caller gets a
// plain pointer: tests that only look put it into a QScopedPointer, while those that close the
// list or run it modally leave the freeing to the list and, where it matters, follow it with a
// QPointer.
TFSearchPerson* SearchPersonTest::openList(QWidget* owner)
{
    auto* list = new TFSearchPerson(owner);
    list->show();
    if (!QTest::qWaitForWindowExposed(list))
        qWarning("list not exposed");
    marksCounted(list);
    return list;
}

void SearchPersonTest::opensTheWholeBookWithDirectoryCountsAndLabels()
{
    // Opened by hand and not through openList, because the size has to be taken between show() and
    // the arrival of the counts.
    QScopedPointer<TFSearchPerson> list(new TFSearchPerson(nullptr));
    list->show();
    const QSize shown = list->size();
    QVERIFY(QTest::qWaitForWindowExposed(list.data()));
    marksCounted(list.data());
    // The counts told later had their room: the window kept the size it came on screen with.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(list->size(), shown);
    QCOMPARE(FSearchPerson.data(), list.data());
    QCOMPARE(listedNames(list.data()), (QStringList {"张三", "李四", "王五", "赵六"}));
    QCOMPARE(list->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("4"));
    // Totals include sub-directories; further directories do not count here.
    QCOMPARE(nodeText(list->tree(), m_a), QStringLiteral("A区客户(2)"));
    QCOMPARE(nodeText(list->tree(), m_a1), QStringLiteral("A区金卡(1)"));
    QCOMPARE(nodeText(list->tree(), m_b), QStringLiteral("B区客户(2)"));
    // Only 张三, at 92 days, is past the 60. The expired label below counts 李四 and 王五, the latter
    // although he was traced today.
    QCOMPARE(list->findChild<QLabel*>(QStringLiteral("lblDays"))->text(), QStringLiteral("天没联系的客户(1)"));
    QCOMPARE(
        list->findChild<QLabel*>(QStringLiteral("lblExpired"))->text(), QStringLiteral("蓝色标示为已经过期的客户(2)"));
    QCOMPARE(list->findChild<QLineEdit*>(QStringLiteral("edtDays"))->text(), QStringLiteral("60"));
    // The grid shows the design columns only, with the row number first.
    QCOMPARE(list->grid()->columnTitle(list->grid()->visibleColumns().first()), QStringLiteral("序号"));
    QVERIFY(list->grid()->view()->isColumnHidden(list->grid()->columnOf(QStringLiteral("CustomId"))));
    // The 55 include the row number. Other tests build on this figure: hiding one column leaves 54
    // titles to export, and the hide dialog offers 54 because it leaves the row number out.
    QCOMPARE(list->grid()->visibleColumns().size(), 55);
    QCOMPARE(list->getColNamebyCap(QStringLiteral("手机号码")), QStringLiteral("mobileNo"));
    QVERIFY(list->getColNamebyCap(QStringLiteral("没有这列")).isEmpty());
    // "统计全目录" counts the further directories as well.
    list->countAllClick();
    // 赵六 is now added to A through his further directories, taking it from 2 to 3. B stays at 2:
    // he lives there and is also entered there, but counts once.
    QCOMPARE(nodeText(list->tree(), m_a), QStringLiteral("A区客户(3)"));
    QCOMPARE(nodeText(list->tree(), m_b), QStringLiteral("B区客户(2)"));
}

// A directory lists its own customers, those of its sub-directories and those entered under it as
// a further directory. For A that is 张三, 李四 from the directory below, and 赵六 who lives in B.
void SearchPersonTest::directoryClickListsTheSubtreeAndOwnTokens()
{
    QScopedPointer<TFSearchPerson> list(openList());
    clickNode(list->tree(), m_a);
    QCOMPARE(TFSearchPerson::selectedDirectoryId(), m_a);
    QCOMPARE(listedNames(list.data()), (QStringList {"张三", "李四", "赵六"}));
    clickNode(list->tree(), m_a1);
    QCOMPARE(listedNames(list.data()), QStringList {"李四"});
    // A search covers the whole book and leaves the selected directory alone.
    auto* name = list->findChild<QLineEdit*>(QStringLiteral("E_name"));
    name->insert(QStringLiteral("赵")); // typed through the input method
    list->findChild<QPushButton*>(QStringLiteral("BB_find"))->click();
    // 赵六 is not in the selected directory, so finding him shows that the search ignores the
    // selection, while the id below shows that the selection itself is kept.
    QCOMPARE(listedNames(list.data()), QStringList {"赵六"});
    QCOMPARE(TFSearchPerson::selectedDirectoryId(), m_a1);
}

// The inputs narrow together: 0000 is part of all three mobile numbers, and the address then
// leaves only 张三. The clear button empties the number but keeps the address, so the test has to
// empty the address by hand before it searches by initials, or 李四 would not be found.
void SearchPersonTest::findUsesTheInputsAndClearKeepsTwo()
{
    QScopedPointer<TFSearchPerson> list(openList());
    auto* num = list->findChild<QLineEdit*>(QStringLiteral("E_num"));
    auto* address = list->findChild<QLineEdit*>(QStringLiteral("E_companyAddress"));
    QTest::keyClicks(num, QStringLiteral("0000"));
    list->findChild<QPushButton*>(QStringLiteral("BB_find"))->click();
    QCOMPARE(listedNames(list.data()), (QStringList {"张三", "李四", "赵六"}));
    address->insert(QStringLiteral("文一"));
    QTest::keyClick(address, Qt::Key_Return);
    QCOMPARE(listedNames(list.data()), QStringList {"张三"});
    QCOMPARE(list->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("1"));
    // Initials of the name.
    list->findChild<QPushButton*>(QStringLiteral("BB_clear"))->click();
    QVERIFY(num->text().isEmpty());
    QCOMPARE(address->text(), QStringLiteral("文一"));
    address->clear();
    QTest::keyClicks(list->findChild<QLineEdit*>(QStringLiteral("E_name")), QStringLiteral("ls"));
    list->findChild<QPushButton*>(QStringLiteral("BB_find"))->click();
    QCOMPARE(listedNames(list.data()), QStringList {"李四"});
    // The hostile text is a name like any other.
    list->findChild<QPushButton*>(QStringLiteral("BB_clear"))->click();
    // Placed into the SQL text unescaped, this would close the quote and make the condition true
    // for everyone. As plain text it matches nobody, so the list must come back empty.
    QTest::keyClicks(list->findChild<QLineEdit*>(QStringLiteral("E_name")), QStringLiteral("%' or '1'='1"));
    list->findChild<QPushButton*>(QStringLiteral("BB_find"))->click();
    QVERIFY(listedNames(list.data()).isEmpty());
}

// Return could reach both the input's own handler and a default button, and so search twice. The
// number of model resets per search is measured with a click on the button first and not fixed, so
// the test holds however many resets one search takes.
void SearchPersonTest::enterSearchesOnce()
{
    QScopedPointer<TFSearchPerson> list(openList());
    QVERIFY(QTest::qWaitForWindowActive(list.data()));
    auto* name = list->findChild<QLineEdit*>(QStringLiteral("E_name"));
    name->setFocus();
    name->insert(QStringLiteral("张"));
    QSignalSpy resets(list->ADOQry_person(), &QAbstractItemModel::modelReset);
    list->findChild<QPushButton*>(QStringLiteral("BB_find"))->click();
    const qsizetype byButton = resets.size();
    QVERIFY(byButton > 0);
    resets.clear();
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(resets.size(), byButton);
    QCOMPARE(listedNames(list.data()), QStringList {"张三"});
}

void SearchPersonTest::searchInputsTakeNoControlsAndNoEndlessText()
{
    QScopedPointer<TFSearchPerson> list(openList());
    auto* name = list->findChild<QLineEdit*>(QStringLiteral("E_name"));
    // A NUL pasted into the box would cut the pattern and find everyone.
    QGuiApplication::clipboard()->setText(QStringLiteral("张\u0000x\n"));
    name->paste();
    // Both the NUL and the line break are dropped and the rest is kept. The search then looks for
    // 张x, a name nobody has; a pattern cut at the NUL would have found 张三.
    QCOMPARE(name->text(), QStringLiteral("张x"));
    list->findChild<QPushButton*>(QStringLiteral("BB_find"))->click();
    QVERIFY(listedNames(list.data()).isEmpty());
    // A text too long for any column, pasted whole, stays inside what a LIKE pattern may hold.
    auto* remark = list->findChild<QLineEdit*>(QStringLiteral("E_Remark"));
    // Each of the 60000 characters takes three bytes in UTF-8, 180000 in all, while SQLite by
    // default refuses a LIKE pattern above 50000 bytes. The box has to shorten the text on its
    // own.
    QGuiApplication::clipboard()->setText(QString(60000, QChar(0x5907)));
    remark->paste();
    QVERIFY(remark->text().toUtf8().size() < 50000);
    name->clear();
    list->findChild<QPushButton*>(QStringLiteral("BB_find"))->click();
    QVERIFY(listedNames(list.data()).isEmpty());
    // Holds each search input to the same limit, found by its name prefix so that new inputs are
    // covered too. One UTF-16 unit needs at most three bytes of UTF-8, hence the factor: a
    // maxLength of up to 16666 passes. edtDays is left out, as it holds the number of days.
    for (QLineEdit* input : list->findChildren<QLineEdit*>(QRegularExpression(QStringLiteral("^(E_|edt)")))) {
        if (input->objectName() != QLatin1String("edtDays"))
            QVERIFY2(input->maxLength() * 3 < 50000, qPrintable(input->objectName()));
    }
}

void SearchPersonTest::menuFiltersExtendTheLastListQuery()
{
    QScopedPointer<TFSearchPerson> list(openList());
    clickNode(list->tree(), m_b);
    QCOMPARE(listedNames(list.data()), (QStringList {"王五", "赵六"}));
    list->onlyMobileClick();
    QCOMPARE(listedNames(list.data()), QStringList {"赵六"});
    // The blue label lists the expired customers of the whole book; a menu filter then works on the last directory.
    list->blueLabelClick();
    QCOMPARE(listedNames(list.data()), (QStringList {"李四", "王五"}));
    list->onlyEmailClick();
    QCOMPARE(listedNames(list.data()), QStringList {"王五"});
    list->greenLabelClick();
    QCOMPARE(listedNames(list.data()), QStringList {"张三"});
    // This step shows which query the filter extends. 张三 is the only customer in green, and he is
    // on screen after the green label, but he is not in B, the directory clicked last; so the
    // result is empty.
    list->onlyGreenClick();
    QVERIFY(listedNames(list.data()).isEmpty());
}

// Checks which rule wins for each customer. cellLook takes row, column and whether the row is
// selected; a colour that is not valid means the grid's normal one. 王五 is both expired and traced
// today, and the trace colour wins.
void SearchPersonTest::rowColoursFollowContactExpiryAndTrace()
{
    QScopedPointer<TFSearchPerson> list(openList());
    DataGrid* grid = list->grid();
    const int nameColumn = grid->columnOf(QStringLiteral("CustomName"));
    const QPalette& pal = grid->view()->palette();
    QCOMPARE(grid->cellLook(0, nameColumn, false).foreground, QColor(Qt::darkGreen)); // 张三: 92 days
    QCOMPARE(grid->cellLook(0, nameColumn, true).foreground, pal.color(QPalette::Window));
    QCOMPARE(grid->cellLook(1, nameColumn, false).foreground, QColor(Qt::blue)); // 李四: expired
    QCOMPARE(grid->cellLook(2, nameColumn, false).foreground, QColor(0x80, 0, 0)); // 王五: traced today, expired too
    QVERIFY(!grid->cellLook(3, nameColumn, false).foreground.isValid());
    QCOMPARE(grid->cellLook(3, 0, false).background, pal.color(QPalette::Button));
    // The further directories show as names.
    QCOMPARE(list->ADOQry_person()->displayText(3, grid->columnOf(QStringLiteral("MyDbField3"))),
        QStringLiteral("A区客户/B区客户"));
    // N = 0 turns the green off.
    auto* days = list->findChild<QLineEdit*>(QStringLiteral("edtDays"));
    // Selecting the text first makes the typed 0 replace the 60 and not follow it. The colours
    // must change at once, without a new query, and the green label then lists all four customers.
    days->selectAll();
    QTest::keyClicks(days, QStringLiteral("0"));
    QVERIFY(!grid->cellLook(0, nameColumn, false).foreground.isValid());
    list->greenLabelClick();
    QCOMPARE(listedNames(list.data()).size(), 4);
}

// A list opened with an owner serves as that owner's picker: a double click passes the customer to
// the callback registered under the owner's class name and closes the list. The modal result stays
// mrCancel all the same, so an opener must not read success from it; the callback is the sign of a
// choice.
void SearchPersonTest::pickerHandsTheChosenCustomerToItsOpener()
{
    PickedCustomer handed;
    int calls = 0;
    TFSearchPerson::registerPicker(QStringLiteral("TFRetailSetup"), [&](const PickedCustomer& c) {
        handed = c;
        ++calls;
    });
    TFRetailSetup opener;
    // Created with new because the list frees itself after the modal run, which the QPointer below
    // confirms.
    auto* list = new TFSearchPerson(&opener);
    QPointer<TFSearchPerson> guard(list);
    list->MyLocateRec(QString::number(m_wang));
    QCOMPARE(list->grid()->currentRow(), 2);
    QCOMPARE(list->grid()->selectedRows(), QList<int> {2});
    // ShowModal blocks, so the clicks are queued beforehand and run inside its event loop. Having
    // the list as the timer's context drops the call if the list is gone by then.
    QTimer::singleShot(0, list, [list] {
        QVERIFY(QTest::qWaitForWindowExposed(list));
        QTableView* view = list->grid()->view();
        const QRect cell = view->visualRect(list->ADOQry_person()->index(2, list->grid()->columnOf("CustomName")));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        // A single simulated click does not produce the double click signal, so the test emits it
        // for the cell just clicked.
        emit view->doubleClicked(view->indexAt(cell.center()));
        if (list->isVisible())
            list->close(); // the handover failed; the checks below say so
    });
    QCOMPARE(list->ShowModal(), int(mrCancel));
    QCOMPARE(calls, 1);
    QCOMPARE(handed.customId, m_wang);
    QCOMPARE(handed.customName, QStringLiteral("王五"));
    QTRY_VERIFY(!guard);
}

void SearchPersonTest::numberPickerHandsTheMobileAndDisablesGroupMessages()
{
    QString mobile;
    // Registered in capitals, although the class is spelled TFSendOneSms: the picker must be found
    // whatever the case of the letters.
    TFSearchPerson::registerPicker(
        QStringLiteral("TFSENDONESMS"), [&](const PickedCustomer& c) { mobile = c.mobileNo; });
    TFSearchPerson::setBookFlag(true);
    TFSendOneSms opener;
    auto* list = new TFSearchPerson(&opener);
    QVERIFY(!list->findChild<QPushButton*>(QStringLiteral("BB_GroupSms"))->isEnabled());
    // The menu is reached as the parent of one of its actions. Emitting aboutToShow runs the code
    // that enables the entries without opening the menu, which would block the test.
    auto* menu = qobject_cast<QMenu*>(list->findChild<QAction*>(QStringLiteral("N_GroupSms"))->parent());
    QVERIFY(menu);
    emit menu->aboutToShow();
    QVERIFY(!list->findChild<QAction*>(QStringLiteral("N_GroupSms"))->isEnabled());
    QVERIFY(list->findChild<QAction*>(QStringLiteral("N_Move"))->isEnabled());
    list->MyLocateRec(QString::number(m_li));
    QTimer::singleShot(0, list, [list] {
        list->rowDoubleClick();
        if (list->isVisible())
            list->close();
    });
    list->ShowModal();
    QCOMPARE(mobile, QStringLiteral("13900002222"));
    TFSearchPerson::setBookFlag(false);
}

// A picker is registered, but the list has no owner, so a double click must not call it. The
// customer card opens instead; rowDoubleClick returns once the callback has closed it, and the
// list must still be there.
void SearchPersonTest::withoutAKnownOpenerADoubleClickOpensNoPicker()
{
    int calls = 0;
    TFSearchPerson::registerPicker(QStringLiteral("TFRETAILSETUP"), [&](const PickedCustomer&) { ++calls; });
    QScopedPointer<TFSearchPerson> list(openList());
    list->grid()->setCurrentRow(0);
    // The double click opens the customer card instead, owned by the application.
    const int id = list->grid()->pagedModel()->value(0, QStringLiteral("CustomId")).toInt();
    int opened = -1;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        opened = card->currentCustomId();
        QCOMPARE(card->windowTitle(), QStringLiteral("编辑客户资料"));
        QCOMPARE(card->parentWidget(), nullptr);
        QCOMPARE(FEditPerson.data(), card);
        QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("BB_Close")), Qt::LeftButton);
    });
    list->rowDoubleClick();
    QCOMPARE(calls, 0);
    QCOMPARE(opened, id);
    QVERIFY(list->isVisible());
}

void SearchPersonTest::deleteKeepsCustomersWithSalesAndTheCountsRight()
{
    // A sale keeps 李四 from being deleted. The message must name him and count the other two, 张三
    // and 王五, as deleted.
    Db::exec(db(), QStringLiteral("insert into S_SaleMaster (SaleNo, CustomID) values ('202406010001', ?)"), {m_li});
    QScopedPointer<TFSearchPerson> list(openList());
    selectRows(list.data(), {0, 1, 2});
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), mrYes)
        .expect(
            MsgIcon::Warning, QStringLiteral("已删除 2 个客户。\n\r\n\r1 个客户有销售记录，不能删除，已保留：李四"));
    list->deleteClick();
    QCOMPARE(listedNames(list.data()), (QStringList {"李四", "赵六"}));
    QCOMPARE(list->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("2"));
    // The directories are counted again on workers after the delete, so the numbers are compared
    // only once that has finished.
    marksCounted(list.data());
    QCOMPARE(nodeText(list->tree(), m_a), QStringLiteral("A区客户(1)"));
    QCOMPARE(nodeText(list->tree(), m_b), QStringLiteral("B区客户(1)"));
    QVERIFY(DM_ADOConn->GetCustomChange());
    // "清空" over a directory; the answer No keeps everything.
    clickNode(list->tree(), m_b);
    m_fx->messages().expect(
        MsgIcon::Question, QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！"), mrNo);
    // Clearing works on all listed rows and asks first. After the answer No the directory must
    // still list 赵六.
    list->clearAllClick();
    QCOMPARE(listedNames(list.data()), QStringList {"赵六"});
}

void SearchPersonTest::deleteOfManyIsOneTransaction_data()
{
    QTest::addColumn<QString>("stop"); // what ends the delete early, if anything
    QTest::newRow("all deleted") << "";
    QTest::newRow("a customer that cannot go") << "failure";
    QTest::newRow("cancelled halfway") << "cancel";
}

// Deletes a whole directory of 150 customers and ends it in one of three ways. Without a stop 148
// go and the two with sales stay. With a failure or a cancel all 150 must still be there, so the
// deletes made before the stop have to be undone with the rest.
void SearchPersonTest::deleteOfManyIsOneTransaction()
{
    QFETCH(QString, stop);
    const int dir = CustomerFixture::addDirectory(QStringLiteral("展会名单"));
    // The number is padded to three digits, so the names can be picked out exactly and sort as
    // text in the order they were added.
    for (int i = 1; i <= 150; ++i)
        CustomerFixture::addCustomer(QStringLiteral("展会客户%1").arg(i, 3, 10, QLatin1Char('0')), dir);
    // Two of them bought something: they stay in every case.
    const QString sold
        = QStringLiteral("select CustomId from S_CustomInfo where CustomName in ('展会客户007', '展会客户140')");
    QVERIFY(Db::exec(db(),
        QStringLiteral("insert into S_SaleMaster (SaleNo, CustomID) select 'S' || CustomId, CustomId from S_CustomInfo "
                       "where CustomId in (%1)")
            .arg(sold)));
    const auto inDirectory = [dir] {
        return CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where NodeId = ?"), {dir});
    };
    // Cleared here so that the check at the end tells whether this delete alone marked the
    // customers as changed.
    DM_ADOConn->SetCustomChange(false);
    QScopedPointer<TFSearchPerson> list(openList());
    clickNode(list->tree(), dir);
    const QString ask = QStringLiteral("确定要删除所选记录吗？\n\r\n\r删除后将不可恢复！");
    m_fx->messages().expect(MsgIcon::Question, ask, mrYes);
    bool progressShown = false;
    QTimer watch;
    if (stop == QLatin1String("failure")) {
        // The trigger makes the database refuse one customer late in the list, at 120 of 150. By
        // then others have been deleted inside the transaction, and this is what puts the undoing
        // to the test.
        QVERIFY(Db::exec(db(),
            QStringLiteral("create trigger refuse before delete on S_CustomInfo when old.CustomName = '展会客户120' "
                           "begin select raise(abort, '磁盘已满'); end")));
        // Only the start of the message is fixed; what follows it is not checked.
        m_fx->messages().expectPrefix(MsgIcon::Error, QStringLiteral("无法删除客户资料，没有删除任何客户。"));
    } else if (stop == QLatin1String("cancel")) {
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("删除已取消，没有删除任何客户。"));
    } else {
        m_fx->messages().expect(MsgIcon::Warning,
            QStringLiteral(
                "已删除 148 个客户。\n\r\n\r2 个客户有销售记录，不能删除，已保留：展会客户007、展会客户140"));
    }
    // The progress window comes up for this many; "取消" is pressed once half of them are done.
    connect(&watch, &QTimer::timeout, this, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<TfrmShowProgress*>(w);
            if (!progress || !progress->isVisible())
                continue;
            progressShown = true;
            if (stop == QLatin1String("cancel") && progress->PB_status->value() >= 75)
                progress->Bcancel->click();
        }
    });
    // With an interval of zero the timer fires whenever the delete lets events through. The delete
    // runs on this same thread, so seeing the progress window here also shows that the window
    // stays responsive.
    watch.start(0);
    list->clearAllClick();
    watch.stop();
    QVERIFY(progressShown);
    VERIFY_MESSAGES(m_fx->messages());
    if (stop.isEmpty()) {
        QCOMPARE(inDirectory(), 2);
        QCOMPARE(listedNames(list.data()), (QStringList {"展会客户007", "展会客户140"}));
        marksCounted(list.data());
        QCOMPARE(nodeText(list->tree(), dir), QStringLiteral("展会名单(2)"));
        QVERIFY(DM_ADOConn->GetCustomChange());
    } else {
        // Nothing of the selection went: not the customers before the stop either.
        QCOMPARE(inDirectory(), 150);
        QCOMPARE(list->ADOQry_person()->rowCount(), 150);
        QVERIFY(!DM_ADOConn->GetCustomChange());
    }
}

// 张三 from A and 王五 from B go to A1. A1 then holds three customers with 李四; A also shows 3, since
// its total includes A1; and B keeps only 赵六. The selection must be empty afterwards, so that a
// second command does not act on rows that moved.
void SearchPersonTest::moveKeepsTheCountsRight()
{
    QScopedPointer<TFSearchPerson> list(openList());
    selectRows(list.data(), {0, 2});
    ModalDriver::whenModal<TFSaveAsNode>([this](TFSaveAsNode* dialog) {
        dialog->tree()->setCurrentId(m_a1);
        dialog->findChild<QPushButton*>(QStringLiteral("BB_Move"))->click();
    });
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("确定要将所选记录移动到 A区金卡 吗？"), mrYes);
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("操作完成。\n\r\n\r共移动了2条记录。"));
    list->moveClick();
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where NodeId = ?"), {m_a1}), 3);
    marksCounted(list.data());
    QCOMPARE(nodeText(list->tree(), m_a), QStringLiteral("A区客户(3)"));
    QCOMPARE(nodeText(list->tree(), m_a1), QStringLiteral("A区金卡(3)"));
    QCOMPARE(nodeText(list->tree(), m_b), QStringLiteral("B区客户(1)"));
    QVERIFY(list->grid()->selectedRows().isEmpty());
    // Cancel moves nothing.
    selectRows(list.data(), {3});
    // No message is queued for this run: a question or a report after cancelling would fail the
    // check in cleanup.
    ModalDriver::whenModal<TFSaveAsNode>(
        [](TFSaveAsNode* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("BB_Exit"))->click(); });
    list->moveClick();
    QCOMPARE(nodeText(list->tree(), m_b), QStringLiteral("B区客户(1)"));
}

void SearchPersonTest::groupMessageStagesRowsAndReportsSkipped()
{
    QList<TFSearchPerson*> opened;
    // Set before the list opens; without a group-send window the button stays disabled and the
    // click would do nothing.
    TFSearchPerson::setWindow(TFSearchPerson::ListWindow::GroupSend, [&](TFSearchPerson* list) { opened << list; });
    QScopedPointer<TFSearchPerson> list(openList());
    // 张三, 王五 and 赵六. 王五 has no mobile number, which accounts for the one skipped row in the
    // message.
    selectRows(list.data(), {0, 2, 3});
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("所选记录中有1条手机号码为空的记录没有添加。"));
    list->findChild<QPushButton*>(QStringLiteral("BB_GroupSms"))->click();
    // The group-send window opens after the rows are staged, owned by the list.
    QCOMPARE(opened, QList<TFSearchPerson*> {list.data()});
    // Sorted by number, so 赵六 comes before 张三. The 8 points of 张三 are staged as text with two
    // decimals, 8.00.
    QSqlQuery q = Db::query(db(), QStringLiteral("select mobileNo, nodeName, StrDef2 from Temp_Ready_sms order by 1"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("13700003333"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("B区客户"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("13800001111"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("8.00"));
    QVERIFY(!q.next());
    // An empty list has nothing to send.
    Db::exec(db(), QStringLiteral("delete from S_CustomInfo"));
    list->findChild<QPushButton*>(QStringLiteral("BB_find"))->click();
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("没有客户记录。"));
    list->findChild<QPushButton*>(QStringLiteral("BB_GroupSms"))->click();
}

void SearchPersonTest::printShowsTheGridsColumnsWithTitlesAcrossPages()
{
    // Fills a column near the start and one far to the right, so that a band of columns missing
    // from the print shows up as a missing text.
    Db::exec(db(), QStringLiteral("update S_CustomInfo set CustomSex = '男', MyField9 = '第九字段'"));
    QScopedPointer<TFSearchPerson> list(openList());
    list->grid()->setColumnHidden(QStringLiteral("CustomMemo"), true);
    // Columns print as wide as the grid shows them: the user widened the e-mail column.
    QTableView* view = list->grid()->view();
    view->setColumnWidth(list->grid()->columnOf(QStringLiteral("ContactEmail")), 260);
    ScriptedFileDialogs dialogs(m_fx->folder().path());
    list->findChild<QPushButton*>(QStringLiteral("BB_Print"))->click();
    QCOMPARE(dialogs.previewTitles, QStringList {QStringLiteral("查询客户信息")});
    const QString pdf = dialogs.previewFiles.value(0);
    // Too wide for one page: landscape pages, the columns in bands side by side, each band with its titles.
    QVERIFY(PdfTools::landscape(pdf));
    const int pages = PdfTools::pages(pdf);
    QVERIFY(pages > 1);
    const QString text = PdfTools::text(pdf);
    // Collects everything that is missing before failing, so one run names all the absent titles
    // and values.
    QStringList missing;
    for (const QString& title : {QStringLiteral("所属目录"), QStringLiteral("姓名"), QStringLiteral("性别"),
             QStringLiteral("公司名称"), QStringLiteral("手机号码"), QStringLiteral("自定义字段9"),
             QStringLiteral("最后短信日期"), QStringLiteral("其它目录")}) {
        if (!text.contains(title))
            missing << title;
    }
    for (const QString& value : {QStringLiteral("杭州阿里巴巴"), QStringLiteral("13800001111"), QStringLiteral("男"),
             QStringLiteral("第九字段"), QStringLiteral("ww@example.com")}) {
        if (!text.contains(value))
            missing << value;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    // A hidden column is not printed; every band starts with the row numbers.
    QVERIFY(!text.contains(QStringLiteral("备注")));
    for (int page = 1; page <= pages; ++page)
        QVERIFY2(PdfTools::text(pdf, page).contains(QStringLiteral("序号")), qPrintable(QString::number(page)));
}

void SearchPersonTest::exportToXlsxGivesTheGridsRowsAndColumns()
{
    QScopedPointer<TFSearchPerson> list(openList());
    list->grid()->setColumnHidden(QStringLiteral("CustomMemo"), true);
    ScriptedFileDialogs dialogs;
    // Given without an extension; the file is read below as .xlsx, so the export has to add it.
    const QString file = m_fx->folder().path() + QStringLiteral("customers");
    dialogs.queueFile(file, QStringLiteral("Excel文件(*.xlsx)"));
    ModalDriver::whenModal<TFExpExcelType>([](TFExpExcelType* dialog) {
        QVERIFY(dialog->rbFast()->isChecked());
        dialog->findChild<QPushButton*>(QStringLiteral("BB_OK"))->click();
    });
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("导出完成"));
    list->exportClick();
    QCOMPARE(dialogs.captions, QStringList {QStringLiteral("导出文件")});
    const QJsonArray rows = readXlsx(file + QStringLiteral(".xlsx"));
    // One row of titles and four customers. The 54 titles are the 55 visible columns without the
    // hidden remark.
    QCOMPARE(rows.size(), 1 + 4);
    const QJsonArray titles = rows[0].toArray();
    QCOMPARE(titles.size(), 54);
    QCOMPARE(titles[0].toString(), QStringLiteral("序号"));
    QCOMPARE(titles[5].toString(), QStringLiteral("姓名"));
    QVERIFY(!titles.toVariantList().contains(QStringLiteral("备注")));
    QCOMPARE(rows[1].toArray()[5].toString(), QStringLiteral("张三"));
    QCOMPARE(rows[1].toArray()[14].toString(), QStringLiteral("13800001111"));
    QCOMPARE(rows[4].toArray()[1].toString(), QStringLiteral("B区客户"));
    // The further directories must be exported as names, the way the grid shows them, and not as
    // the stored ids.
    QCOMPARE(rows[4].toArray().last().toString(), QStringLiteral("A区客户/B区客户"));
    // Cancelling the type dialog writes nothing.
    dialogs.queueFile(m_fx->folder().path() + QStringLiteral("other.xlsx"), QStringLiteral("Excel文件(*.xlsx)"));
    ModalDriver::whenModal<TFExpExcelType>(
        [](TFExpExcelType* dialog) { dialog->findChild<QPushButton*>(QStringLiteral("BB_Cancel"))->click(); });
    list->exportClick();
    QVERIFY(!QFile::exists(m_fx->folder().path() + QStringLiteral("other.xlsx")));
}

// The extension is the one the export adds to the typed name, and the answer is what the overwrite
// question gets. Only the numbers file is also run with Yes, as its content is short enough to
// compare in full.
void SearchPersonTest::exportsAskBeforeReplacingTheFinalName_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("answer");
    QTest::newRow("客户列表 导出") << "list"
                                   << "xlsx" << int(mrNo);
    QTest::newRow("客户列表 导出手机号码") << "numbers"
                                           << "txt" << int(mrNo);
    QTest::newRow("客户列表 导出手机号码, Yes") << "numbers"
                                                << "txt" << int(mrYes);
    QTest::newRow("客户管理 导出") << "manager"
                                   << "xlsx" << int(mrNo);
    QTest::newRow("短信库 导出 (the grid's export)") << "library"
                                                     << "txt" << int(mrNo);
}

// The name typed does not exist, but the name with its extension does. The question has to be
// about that final name, or a file would be replaced without asking.
void SearchPersonTest::exportsAskBeforeReplacingTheFinalName()
{
    QFETCH(QString, window);
    QFETCH(QString, extension);
    QFETCH(int, answer);
    // The name typed has no extension; the file it becomes exists.
    const QString typed = m_fx->folder().path() + QStringLiteral("existing");
    const QString final = typed + QLatin1Char('.') + extension;
    {
        // Kept in a scope of its own so that the file is flushed and closed before the export
        // looks at it.
        QFile old(final);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(typed,
        extension == QLatin1String("txt") ? QStringLiteral("文本文件(*.txt)") : QStringLiteral("Excel文件(*.xlsx)"));
    // With No nothing more is queued, neither a report of success nor an answer to the Excel type
    // dialog, so the question has to come first and end the export.
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("该文件已经存在，覆盖吗？"), answer);
    if (answer == mrYes)
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成"));
    if (window == QLatin1String("list") || window == QLatin1String("numbers")) {
        QScopedPointer<TFSearchPerson> list(openList());
        if (window == QLatin1String("list"))
            list->exportClick();
        else
            list->exportMobileClick();
    } else if (window == QLatin1String("manager")) {
        QScopedPointer<TFManPerson> manager(new TFManPerson(nullptr));
        manager->show();
        manager->findChild<QPushButton*>(QStringLiteral("BB_Export"))->click();
    } else {
        QScopedPointer<TFManSmsLib> library(new TFManSmsLib);
        library->show();
        library->findChild<QPushButton*>(QStringLiteral("BB_Export"))->click();
    }
    VERIFY_MESSAGES(m_fx->messages());
    QCOMPARE(m_fx->messages().shown().first().caption, QStringLiteral("警告"));
    QFile file(final);
    QVERIFY(file.open(QIODevice::ReadOnly));
    if (answer == mrNo)
        QCOMPARE(file.readAll(), QByteArray("old"));
    else
        QCOMPARE(file.readAll(), QByteArray("13800001111\r\n13900002222\r\n13700003333\r\n"));
}

void SearchPersonTest::numbersFileListsEveryMobile()
{
    QScopedPointer<TFSearchPerson> list(openList());
    // Selects one row to show that the selection does not matter: the file must hold the numbers
    // of all listed customers. 王五 has none and leaves no blank line. Afterwards the current row is
    // expected to be the first, not the one selected here.
    selectRows(list.data(), {1});
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(m_fx->folder().path() + QStringLiteral("numbers"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成"));
    list->exportMobileClick();
    QFile file(m_fx->folder().path() + QStringLiteral("numbers.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("13800001111\r\n13900002222\r\n13700003333\r\n"));
    QCOMPARE(list->grid()->currentRow(), 0);
}

void SearchPersonTest::daysBoxStoresTheDaysAndRefusesEmpty()
{
    QScopedPointer<TFSearchPerson> list(openList());
    auto* days = list->findChild<QLineEdit*>(QStringLiteral("edtDays"));
    days->selectAll();
    // Replaces the selected 60. The new value must be in the database at once, without leaving the
    // box, and the labels are then counted again on a worker.
    QTest::keyClicks(days, QStringLiteral("1"));
    QCOMPARE(CustomerBook::daysWithoutContact(db()), 1);
    marksCounted(list.data());
    // 李四 was contacted two days ago: more than one day.
    QCOMPARE(list->findChild<QLabel*>(QStringLiteral("lblDays"))->text(), QStringLiteral("天没联系的客户(2)"));
    QTest::keyClicks(days, QStringLiteral("x"));
    QCOMPARE(days->text(), QStringLiteral("1"));
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请填写数值。"));
    // Takes out the last digit, so the box is empty. That brings the warning, and with no number
    // to compare against, the green of 张三 must go.
    QTest::keyClick(days, Qt::Key_Backspace);
    QVERIFY(!list->grid()->cellLook(0, 1, false).foreground.isValid());
}

void SearchPersonTest::hideColumnsFollowsTheDialog()
{
    QScopedPointer<TFSearchPerson> list(openList());
    const int memo = list->grid()->columnOf(QStringLiteral("CustomMemo"));
    ModalDriver::whenModal<TFShowHideCol>([](TFShowHideCol* dialog) {
        QListWidget* titles = dialog->CLB_Title();
        // All visible columns but the row number, which cannot be hidden here; the first one
        // offered is therefore 所属目录.
        QCOMPARE(titles->count(), 54);
        QCOMPARE(titles->item(0)->text(), QStringLiteral("所属目录"));
        titles->findItems(QStringLiteral("备注"), Qt::MatchExactly).first()->setCheckState(Qt::Checked);
        dialog->findChild<QPushButton*>(QStringLiteral("BB_OK"))->click();
    });
    list->hideColumnsClick();
    QVERIFY(list->grid()->view()->isColumnHidden(memo));
    // A ticked title means a hidden column, so the dialog must come up again with the earlier
    // choice ticked. Clearing all the ticks shows the column again.
    ModalDriver::whenModal<TFShowHideCol>([](TFShowHideCol* dialog) {
        QCOMPARE(dialog->tickedTitles(), QStringList {QStringLiteral("备注")});
        dialog->findChild<QPushButton*>(QStringLiteral("btnNone"))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("BB_OK"))->click();
    });
    list->hideColumnsClick();
    QVERIFY(!list->grid()->view()->isColumnHidden(memo));
    // Showing and hiding columns is no layout change to save: closing asks nothing.
    list->close();
    QVERIFY(list->isHidden());
}

void SearchPersonTest::defaultSortAndLayoutAreKept()
{
    // The sort is kept in a file that setMyCustomsort reads, so the entries are written before
    // that call and the call comes before the list opens. SORTTYPE 1 is expected to sort
    // downwards: 139, 138, 137, and then 王五 without a number.
    IniFile sort(DM_ADOConn->getApplicationPath() + QStringLiteral("defaultsort.ini"));
    sort.writeString(QStringLiteral("SORT1"), QStringLiteral("FIELDNAME"), QStringLiteral("mobileNo"));
    sort.writeInteger(QStringLiteral("SORT1"), QStringLiteral("SORTTYPE"), 1);
    DM_ADOConn->setMyCustomsort();
    auto* list = openList();
    QPointer<TFSearchPerson> guard(list);
    QCOMPARE(listedNames(list), (QStringList {"李四", "张三", "赵六", "王五"}));
    const int name = list->grid()->columnOf(QStringLiteral("CustomName"));
    // Any width other than the one on opening counts as a layout change. The unusual 211 makes it
    // plain that the second list took its width from the saved layout and not from a default.
    list->grid()->view()->horizontalHeader()->resizeSection(name, 211);
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("客户列表布局已经改变，保存当前布局吗？"), mrYes);
    list->close();
    // Waits until the first list is really gone before the second is opened, so the two do not
    // overlap.
    QTRY_VERIFY(!guard);
    QScopedPointer<TFSearchPerson> again(openList());
    QCOMPARE(again->grid()->view()->columnWidth(name), 211);
    // No layout change, no question.
    again->close();
}

void SearchPersonTest::denyFlagsHideCommandsAndPhoneColumns()
{
    // In these columns a 1 takes a right away. The rights are loaded before the list opens, and
    // the checks below look at the window as it comes up.
    Db::exec(db(), QStringLiteral("insert into S_User (user_name, L1, L3, L14) values ('店员', 1, 1, 1)"));
    QVERIFY(DM_ADOConn->setRightByUserID(
        Db::scalar(db(), QStringLiteral("select user_Id from S_User where user_name = '店员'")).toString()));
    QScopedPointer<TFSearchPerson> list(openList());
    QVERIFY(!list->findChild<QAction*>(QStringLiteral("N_Delete"))->isVisible());
    QVERIFY(!list->findChild<QAction*>(QStringLiteral("N_Clear"))->isVisible());
    QVERIFY(!list->findChild<QPushButton*>(QStringLiteral("BB_Export"))->isEnabled());
    QVERIFY(!list->findChild<QPushButton*>(QStringLiteral("BB_Print"))->isEnabled());
    QVERIFY(!list->findChild<QAction*>(QStringLiteral("N_HideCol"))->isEnabled());
    // The numbers file is guarded by the same flag as the phone columns.
    QVERIFY(!list->findChild<QAction*>(QStringLiteral("N_ExportMobile"))->isEnabled());
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(m_fx->folder().path() + QStringLiteral("numbers.txt"), QStringLiteral("文本文件(*.txt)"));
    // Calls the command directly, past its disabled menu entry, so the command itself has to
    // refuse. A file name is queued so that an export which went ahead would really write the file
    // and be noticed.
    list->exportMobileClick();
    QVERIFY(!QFile::exists(m_fx->folder().path() + QStringLiteral("numbers.txt")));
    QVERIFY(list->grid()->view()->isColumnHidden(list->grid()->columnOf(QStringLiteral("mobileNo"))));
    QVERIFY(list->grid()->view()->isColumnHidden(list->grid()->columnOf(QStringLiteral("ContactTel"))));
    // The rights belong to the data module and not to the list, so the test gives them back before
    // it ends.
    DM_ADOConn->clearRights();
}

void SearchPersonTest::envelopeQueuesRowsAndReportsOk()
{
    // With no command for the envelopes the button is disabled and the queued click would leave
    // ShowModal waiting.
    TFMainFrm::setCommand(MainCommand::Envelopes, [] {});
    auto* list = openList();
    selectRows(list, {1, 3});
    QTimer::singleShot(0, list, [list] { list->findChild<QPushButton*>(QStringLiteral("BB_PrintCover"))->click(); });
    // Unlike picking a customer, the envelope command ends the modal run with mrOk. The rows at 1
    // and 3, 李四 and 赵六, must then be in the print queue.
    QCOMPARE(list->ShowModal(), int(mrOk));
    QCOMPARE(CustomerFixture::count(
                 QStringLiteral("select count(*) from S_PrintCoverTemp where customId in (?, ?)"), {m_li, m_zhao}),
        2);
}

void SearchPersonTest::addNeedsADirectory()
{
    QScopedPointer<TFSearchPerson> list(openList());
    clickNode(list->tree(), m_b);
    // The customer card starts a customer in the directory; on OK the list stands on him.
    int added = -1;
    // The whole life of the card runs inside this callback, since addClick does not return until
    // the card is closed. The saved message is queued just before the click that brings it, and
    // the new id is read afterwards, as it exists only once the customer is stored.
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        QCOMPARE(card->windowTitle(), QStringLiteral("新增客户资料"));
        QCOMPARE(card->mode(), QStringLiteral("ADD"));
        QCOMPARE(card->findChild<QLineEdit*>(QStringLiteral("E_className"))->text(), QStringLiteral("B区客户"));
        QCOMPARE(FEditPerson.data(), card);
        card->setFieldValue(QStringLiteral("CustomName"), QStringLiteral("孙七"));
        m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("BB_SaveClose")), Qt::LeftButton);
        added = card->currentCustomId();
    });
    QCOMPARE(nodeText(list->tree(), m_b), QStringLiteral("B区客户(2)"));
    list->addClick();
    QCOMPARE(TFSearchPerson::selectedDirectoryId(), m_b);
    QVERIFY(added > 0);
    // The directory counts follow.
    marksCounted(list.data());
    QCOMPARE(nodeText(list->tree(), m_b), QStringLiteral("B区客户(3)"));
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select nodeId from S_CustomInfo where CustomId = ?"), {added}), m_b);
    QVERIFY(listedNames(list.data()).contains(QStringLiteral("孙七")));
    // The list must stand on the new customer, not merely contain him.
    QCOMPARE(list->grid()->pagedModel()->value(list->grid()->currentRow(), QStringLiteral("CustomId")).toInt(), added);
}

void SearchPersonTest::addWithoutAnyDirectoryAsksForOne()
{
    // A book without directories has nowhere to add a customer.
    Db::exec(db(), QStringLiteral("delete from S_ClassType"));
    QScopedPointer<TFSearchPerson> list(openList());
    // With no directory there is no current node, and both the tree and the list report this as
    // -1.
    QCOMPARE(list->tree()->currentId(), -1);
    QCOMPARE(TFSearchPerson::selectedDirectoryId(), -1);
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请选择目录。"));
    list->addClick();
}

void SearchPersonTest::defaultSortOfNoColumnsGoesBackToTheDatabaseOrder()
{
    IniFile sort(DM_ADOConn->getApplicationPath() + QStringLiteral("defaultsort.ini"));
    // FIELDHZ is the title the dialog shows for the sort, FIELDNAME the field the query uses; this
    // test needs both, because it checks the dialog's text as well as the order of the rows.
    sort.writeString(QStringLiteral("SORT1"), QStringLiteral("FIELDHZ"), QStringLiteral("手机号码"));
    sort.writeString(QStringLiteral("SORT1"), QStringLiteral("FIELDNAME"), QStringLiteral("mobileNo"));
    sort.writeInteger(QStringLiteral("SORT1"), QStringLiteral("SORTTYPE"), 1);
    DM_ADOConn->setMyCustomsort();
    QScopedPointer<TFSearchPerson> list(openList());
    QCOMPARE(listedNames(list.data()), (QStringList {"李四", "张三", "赵六", "王五"}));
    // "无" in both lists: the rows return to the order they were added in, without reopening the list.
    ModalDriver::whenModal<TFDefaultCol>([](TFDefaultCol* dialog) {
        QCOMPARE(dialog->CB_Sort1()->currentText(), QStringLiteral("手机号码"));
        // Index 0 is the entry 无, no sort. Both boxes are set to it, so that a second key does not
        // remain as the only sort.
        dialog->CB_Sort1()->setCurrentIndex(0);
        dialog->CB_Sort2()->setCurrentIndex(0);
        QCOMPARE(dialog->CB_Sort1()->currentText(), QStringLiteral("无"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BB_Save")), Qt::LeftButton);
    });
    list->findChild<QAction*>(QStringLiteral("N_DefaultSort"))->trigger();
    // An empty field name stands for no sort. The rows must then come back in the order they were
    // added, while the list stays open.
    QCOMPARE(DM_ADOConn->getSortFieldName1(), QString());
    QCOMPARE(listedNames(list.data()), (QStringList {"张三", "李四", "王五", "赵六"}));
    QCOMPARE(list->grid()->currentRow(), 0);
    // A directory click keeps the database order too.
    clickNode(list->tree(), m_b);
    QCOMPARE(listedNames(list.data()), (QStringList {"王五", "赵六"}));
}

// Runs the same double click twice, first with no picker registered for the opener and then with
// one. Both times the list must close and be freed and no customer card may open; only the second
// time is the customer handed over, with address, city and telephone for the waybill.
void SearchPersonTest::waybillOpenerTakesTheRecipientOnADoubleClick()
{
    Db::exec(db(),
        QStringLiteral("update S_CustomInfo set CustomCity = '杭州', CustomProvince = '浙江', "
                       "ContactTel = '0571-88886666' where CustomId = ?"),
        {m_zhang});
    TFPrintExpress opener;
    // Double-clicks a customer in a list that the waybill window opened; tells whether a customer card came up,
    // whether the list closed by itself and whether it was freed.
    const auto doubleClick = [&opener](int customId) -> std::tuple<bool, bool, bool> {
        auto* list = new TFSearchPerson(&opener);
        QPointer<TFSearchPerson> guard(list);
        list->MyLocateRec(QString::number(customId));
        const int row = list->grid()->currentRow();
        bool cardOpened = false;
        bool closedItself = false;
        // The inner timer is started before the double click on purpose: a customer card run
        // modally would block inside the emit, and only a timer already running could still fire
        // in the card's own event loop and close it.
        QTimer::singleShot(0, list, [list, row, &cardOpened, &closedItself] {
            QVERIFY(QTest::qWaitForWindowExposed(list));
            // A customer card opened instead would block here; close it so the failure shows.
            QTimer::singleShot(500, list, [&cardOpened] {
                if (auto* card = qobject_cast<TFEditPerson*>(QApplication::activeModalWidget())) {
                    cardOpened = true;
                    card->close();
                }
            });
            QTableView* view = list->grid()->view();
            const QRect cell
                = view->visualRect(list->ADOQry_person()->index(row, list->grid()->columnOf("CustomName")));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            emit view->doubleClicked(view->indexAt(cell.center()));
            // Taken before the fallback close below, so that it tells whether the list closed
            // because of the double click.
            closedItself = !list->isVisible();
            if (list->isVisible())
                list->close();
        });
        list->ShowModal();
        const bool freed = QTest::qWaitFor([&guard] { return guard.isNull(); });
        return {cardOpened, closedItself, freed};
    };
    // Before the waybill window takes recipients, the list still closes and opens no customer card.
    QCOMPARE(doubleClick(m_zhang), std::tuple(false, true, true));

    PickedCustomer handed;
    int calls = 0;
    TFSearchPerson::registerPicker(QStringLiteral("TFPrintExpress"), [&](const PickedCustomer& c) {
        handed = c;
        ++calls;
    });
    QCOMPARE(doubleClick(m_zhang), std::tuple(false, true, true));
    QCOMPARE(calls, 1);
    QCOMPARE(handed.customId, m_zhang);
    QCOMPARE(handed.customName, QStringLiteral("张三"));
    QCOMPARE(handed.customCity, QStringLiteral("杭州"));
    QCOMPARE(handed.customProvince, QStringLiteral("浙江"));
    QCOMPARE(handed.companyAddress, QStringLiteral("文一路"));
    QCOMPARE(handed.customCompany, QStringLiteral("杭州阿里巴巴"));
    QCOMPARE(handed.contactTel, QStringLiteral("0571-88886666"));
    QCOMPARE(handed.mobileNo, QStringLiteral("13800001111"));
}

void SearchPersonTest::phoneUploadWritesTheSelectionAndCountsTheSkipped()
{
    const QString file = DM_ADOConn->getApplicationPath() + QStringLiteral("upnookpbxml.xml");
    // The upload window reads the file once it is written.
    bool written = false;
    // The callback stands for the moment the upload window opens. It looks for the file right
    // then, which holds the list to writing the file first and opening the window second.
    TFSearchPerson::setWindow(
        TFSearchPerson::ListWindow::PhoneUpload, [&](TFSearchPerson*) { written = QFile::exists(file); });
    QScopedPointer<TFSearchPerson> list(openList());
    QAction* upload = list->findChild<QAction*>(QStringLiteral("N_UploadWifi"));
    QVERIFY(upload);
    // 王五 has neither phone nor mobile.
    selectRows(list.data(), {2, 3});
    m_fx->messages().expect(MsgIcon::None, QStringLiteral("有1条姓名为空或者电话、手机为空的记录，已被忽略。"));
    upload->trigger();
    QVERIFY(written);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // The file is in GB18030 and is decoded before parsing, so the reader gets text and does not
    // have to deal with the encoding.
    QXmlStreamReader xml(TextCodec::fromGb18030(in.readAll()));
    in.close();
    QStringList uploaded;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("ROW"))
            uploaded << xml.attributes().value(QLatin1String("customname")).toString() + QLatin1Char('/')
                    + xml.attributes().value(QLatin1String("mobileno")).toString();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(uploaded, QStringList {"赵六/13700003333"});
    // Nothing selected: the current row goes.
    list->grid()->view()->clearSelection();
    // Setting the current row can select it as well, so the selection is cleared once more
    // afterwards. That leaves a current row without any selection, the case meant here.
    list->grid()->setCurrentRow(1);
    list->grid()->view()->clearSelection();
    upload->trigger();
    QVERIFY(in.open(QIODevice::ReadOnly));
    QVERIFY(TextCodec::fromGb18030(in.readAll()).contains(QStringLiteral("customname=\"李四\"")));
    in.close();
    // An empty list writes nothing.
    QVERIFY(QFile::remove(file));
    list->findChild<QLineEdit*>(QStringLiteral("E_name"))->setText(QStringLiteral("无此人"));
    list->findClick();
    QCOMPARE(list->ADOQry_person()->rowCount(), 0);
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("没有客户记录。"));
    upload->trigger();
    QVERIFY(!QFile::exists(file));
}

// callRows is the number of call records expected for the customer. Both rows expect one, whether
// or not recording is switched on.
void SearchPersonTest::editFromAnIncomingCallRecordsTheCall_data()
{
    QTest::addColumn<QString>("autoRecording");
    QTest::addColumn<int>("callRows");
    QTest::newRow("without recording") << "否" << 1;
    // Without the phone link's recorder the list writes the row itself (the recorder is tested with the outbox).
    QTest::newRow("auto-recording, no recorder there") << "是" << 1;
}

// Editing a customer while call values are set must write one call record for him and open the
// card beside the other windows and not as a modal dialog. The earlier call of 张三 makes the main
// window's label start at 1, so it has to rise to 2.
void SearchPersonTest::editFromAnIncomingCallRecordsTheCall()
{
    QFETCH(QString, autoRecording);
    QFETCH(int, callRows);
    Db::exec(db(),
        QStringLiteral("insert into S_TelRecord (CustomId, userDefField1, userDefField2, userDefField10) "
                       "values (?, '13800001111', '手机来电', '2024-06-01 08:00:00')"),
        {m_zhang});
    // The list's code reaches the main window through this global, so it is set before the list
    // opens. The QScopedPointer keeps the ownership and deletes the window at the end.
    FMainFrm = new TFMainFrm;
    QScopedPointer<TFMainFrm> main(FMainFrm.data());
    auto* todayCalls = main->findChild<QLabel*>(QStringLiteral("lblTodayTel"));
    QVERIFY(todayCalls);
    QCOMPARE(todayCalls->text(), QStringLiteral("今日来电(1)"));

    QScopedPointer<TFSearchPerson> list(openList());
    // The pop-up hands the call over once the list is open; opening clears the kind and recording values.
    TFSearchPerson::setRecValue(QStringLiteral("13912345678"), QStringLiteral("手机来电"), autoRecording);
    list->MyLocateRec(QString::number(m_li));
    // Moved on after the list is open, so the time stored in the record can only be that of the
    // edit: 10:05:30 and not 10:00.
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(10, 5, 30)));
    list->findChild<QAction*>(QStringLiteral("N_Edit"))->trigger();

    // The card is up without a modal run, on top of other windows.
    QPointer<TFEditPerson> card = FEditPerson.data();
    QVERIFY(card);
    QVERIFY(card->isVisible());
    QVERIFY(!card->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(card->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(card->parentWidget(), nullptr);
    QCOMPARE(card->currentCustomId(), m_li);
    QCOMPARE(card->windowTitle(), QStringLiteral("编辑客户资料"));

    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_TelRecord where CustomId = ?"), {m_li}),
        callRows);
    QCOMPARE(todayCalls->text(), QStringLiteral("今日来电(%1)").arg(1 + callRows));
    if (callRows > 0) {
        QSqlQuery q = Db::query(db(),
            QStringLiteral("select userDefField1, userDefField2, userDefField3, userDefField4, userDefField5, "
                           "userDefField10, FileName from S_TelRecord where CustomId = ?"),
            {m_li});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("13912345678"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("手机来电"));
        // Three fields have to be empty texts and not NULL, while FileName has to be NULL, so code
        // that tells the two apart finds what it expects.
        for (int i = 2; i <= 4; ++i) {
            QVERIFY(!q.value(i).isNull());
            QCOMPARE(q.value(i).toString(), QString());
        }
        QCOMPARE(q.value(5).toString(), QStringLiteral("2024-06-01 10:05:30"));
        QVERIFY(q.value(6).isNull());
    }
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("BB_Close")), Qt::LeftButton);
    // The card frees itself when closed. Waiting for this keeps it from outliving the list and the
    // main window, which go at the end of the test.
    QTRY_VERIFY(!card);
    FMainFrm = nullptr;
}

// Commands whose window has not been set are shown disabled with a tooltip, not hidden. The test
// first checks that state and then sets windows while the list is open, which must enable exactly
// the commands that belong to them: uploading stays off because its window is still not set.
void SearchPersonTest::commandsWithoutWindowsAreShownDisabled()
{
    QScopedPointer<TFSearchPerson> list(openList());
    list->grid()->setCurrentRow(0);
    auto* menu = qobject_cast<QMenu*>(list->findChild<QAction*>(QStringLiteral("N_Dial"))->parent());
    emit menu->aboutToShow();
    for (const char* name : {"N_GroupSms", "N_PrintExpress", "N_UploadWifi", "N_Dial"}) {
        QAction* a = list->findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY2(!a->isEnabled(), name);
        QCOMPARE(a->toolTip(), QStringLiteral("尚未提供"));
    }
    for (const char* name : {"BB_PrintCover", "BB_GroupSms", "SB_SearchField"}) {
        QPushButton* b = list->findChild<QPushButton*>(QString::fromLatin1(name));
        QVERIFY2(!b->isEnabled(), name);
        QCOMPARE(b->toolTip(), QStringLiteral("尚未提供"));
    }
    QVERIFY(menu->toolTipsVisible());
    // F1 dials nothing and says nothing while the dialing window is not there.
    QTest::keyClick(list->grid()->view(), Qt::Key_F1);
    QVERIFY(list->findChild<QAction*>(QStringLiteral("N_Move"))->isEnabled());

    // The windows arrive: their commands come on, F1 included.
    int dialled = 0;
    TFSearchPerson::setWindow(TFSearchPerson::ListWindow::Dial, [&](TFSearchPerson*) { ++dialled; });
    TFSearchPerson::setWindow(TFSearchPerson::ListWindow::GroupSend, [](TFSearchPerson*) {});
    TFMainFrm::setCommand(MainCommand::Envelopes, [] {});
    emit menu->aboutToShow();
    for (const char* name : {"N_GroupSms", "N_Dial"}) {
        QVERIFY2(list->findChild<QAction*>(QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(list->findChild<QAction*>(QString::fromLatin1(name))->toolTip() != QStringLiteral("尚未提供"));
    }
    for (const char* name : {"BB_PrintCover", "BB_GroupSms"})
        QVERIFY2(list->findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled(), name);
    QVERIFY(!list->findChild<QAction*>(QStringLiteral("N_UploadWifi"))->isEnabled());
    list->grid()->view()->setFocus();
    QTest::keyClick(list->grid()->view(), Qt::Key_F1);
    // One call in all, from the second press of F1.
    QCOMPARE(dialled, 1);
}

// Sets the flag between creating and showing, once to true and once to false. The button must
// follow the value at the time of show(); a list that read the flag in its constructor would get
// both cases the wrong way round.
void SearchPersonTest::groupSendFollowsTheBookFlagWhenShown()
{
    TFSearchPerson::setWindow(TFSearchPerson::ListWindow::GroupSend, [](TFSearchPerson*) {});
    // The number picker sets the book flag after creating its list, before showing it.
    TFSendOneSms opener;
    auto* picker = new TFSearchPerson(&opener);
    TFSearchPerson::setBookFlag(true);
    picker->show();
    QVERIFY(!picker->findChild<QPushButton*>(QStringLiteral("BB_GroupSms"))->isEnabled());
    delete picker;
    // The main window clears it again for its own list.
    auto* list = new TFSearchPerson;
    TFSearchPerson::setBookFlag(false);
    list->show();
    QVERIFY(list->findChild<QPushButton*>(QStringLiteral("BB_GroupSms"))->isEnabled());
    delete list;
}

// The result belongs to one opening. The first list ends with mrOk through its envelope command,
// and the second, closed plainly, must not inherit it.
void SearchPersonTest::eachOpeningReportsCancelUntilItsEnvelopeCommand()
{
    TFMainFrm::setCommand(MainCommand::Envelopes, [] {});
    auto* first = openList();
    first->grid()->setCurrentRow(0);
    QTimer::singleShot(0, first, [first] { first->findChild<QPushButton*>(QStringLiteral("BB_PrintCover"))->click(); });
    QCOMPARE(first->ShowModal(), int(mrOk));
    // The next list closed without envelopes reports Cancel.
    auto* second = openList();
    QTimer::singleShot(0, second, [second] { second->close(); });
    QCOMPARE(second->ShowModal(), int(mrCancel));
}

void SearchPersonTest::labelCountsReadIndexesOnly()
{
    // The statements the labels' worker runs.
    const QDate today = Clock::today();
    QStringList counts;
    for (const SqlCondition& c : {CustomerQueries::notContactedFor(60, today), CustomerQueries::expired(today)}) {
        // Builds the count from the list's own conditions. The values are written in from left to
        // right, one for each question mark, so the plan is made for a complete statement. The 60
        // days match what init stores.
        QString sql = QStringLiteral("select count(*) from S_CustomInfo where 1 = 1") + c.sql;
        for (const QVariant& v : c.values)
            sql.replace(sql.indexOf(QLatin1Char('?')), 1, QLatin1Char('\'') + v.toString() + QLatin1Char('\''));
        counts << sql;
    }
    for (const QString& sql : std::as_const(counts)) {
        const QStringList plan = planOf(sql);
        // Each step of the plan has to use a covering index, which means the count never touches
        // the table itself. The emptiness check is needed because all_of is true for an empty
        // list, and a statement that failed would otherwise pass.
        QVERIFY2(!plan.isEmpty()
                && std::all_of(plan.cbegin(), plan.cend(),
                    [](const QString& line) { return line.contains(QLatin1String("COVERING INDEX")); }),
            qPrintable(sql + QStringLiteral(": ") + plan.join(QStringLiteral("; "))));
    }
}

void SearchPersonTest::countsOfTheTreeAndLabelsComeFromWorkers()
{
    // Attached before the list exists, so it records everything the window's connection runs from
    // the first moment. openList is not used, as it would wait for the very counts that must still
    // be under way here.
    StatementLog log(db());
    QScopedPointer<TFSearchPerson> list(new TFSearchPerson);
    list->show();
    // Open, listing the book, while the counts are taken elsewhere: the window's connection neither groups the
    // customers by directory nor counts those not contacted or expired.
    QVERIFY(list->isCountingMarks());
    QCOMPARE(listedNames(list.data()), (QStringList {"张三", "李四", "王五", "赵六"}));
    // Both checks ignore the case of the SQL keywords. The second one lets other counts pass, such
    // as the number of rows listed, and objects only to those on the contact or expiry dates.
    for (const QString& sql : std::as_const(log.statements)) {
        QVERIFY2(!sql.contains(QLatin1String("group by NodeId"), Qt::CaseInsensitive), qPrintable(sql));
        QVERIFY2(!(sql.contains(QLatin1String("count("), Qt::CaseInsensitive)
                     && (sql.contains(QLatin1String("AlarmDate")) || sql.contains(QLatin1String("endDate")))),
            qPrintable(sql));
    }
    QVERIFY(QTest::qWaitFor([&list] { return !list->isCountingMarks(); }, 20000));
    QCOMPARE(nodeText(list->tree(), m_a), QStringLiteral("A区客户(2)"));
    QCOMPARE(list->findChild<QLabel*>(QStringLiteral("lblDays"))->text(), QStringLiteral("天没联系的客户(1)"));
    QCOMPARE(
        list->findChild<QLabel*>(QStringLiteral("lblExpired"))->text(), QStringLiteral("蓝色标示为已经过期的客户(2)"));
}

void SearchPersonTest::aSearchReadsTheBookOnce()
{
    QScopedPointer<TFSearchPerson> list(openList());
    list->findChild<QLineEdit*>(QStringLiteral("E_name"))->insert(QStringLiteral("张"));
    // Started after the name is typed and the list has settled, so the statements of opening are
    // not in it.
    StatementLog log(db());
    list->findChild<QPushButton*>(QStringLiteral("BB_find"))->click();
    // Forces the visible rows to be fetched now, while the log is listening, and not at some later
    // paint.
    list->grid()->view()->viewport()->repaint();
    QCOMPARE(listedNames(list.data()), QStringList {"张三"});
    QCOMPARE(list->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("1"));
    // The name is looked for once; the count and the rows then read the customers found by their keys.
    QStringList searching;
    for (const QString& sql : std::as_const(log.statements)) {
        // The log holds the values written in, so the pattern itself marks the statements that
        // search by name.
        if (sql.contains(QStringLiteral("'%张%'")))
            searching << sql;
    }
    QVERIFY2(searching.size() == 1, qPrintable(searching.join('\n')));
    // Scrolling and sorting read the kept customers, never the name again.
    list->ADOQry_person()->sortByField(QStringLiteral("CustomName"), Qt::DescendingOrder);
    QCOMPARE(listedNames(list.data()), QStringList {"张三"});
    const auto again = std::count_if(log.statements.cbegin(), log.statements.cend(),
        [](const QString& sql) { return sql.contains(QStringLiteral("'%张%'")); });
    QCOMPARE(again, 1);
}

void SearchPersonTest::aDamagedPageOfCustomersIsTold()
{
    // The 150 characters of remark take 450 bytes each time, which spreads the customers over many
    // pages of the file, so a single damaged page hits only a few of them.
    for (int i = 0; i < 1500; ++i)
        CustomerFixture::addCustomer(QStringLiteral("客户%1").arg(i), m_b,
            QVariantMap {{QStringLiteral("CustomMemo"), QString(150, QChar(0x5907))}});
    // The file gets damaged while the program is away; the start's check of a large file reads only the edges.
    const QString mdb = m_fx->folder().file(QStringLiteral("DudizURE.mdb"));
    // The connection is closed before the file is changed, so that no page kept in its cache hides
    // the damage, and is opened again under the same name for the list.
    Db::close(TDM_ADOConn::kConnectionName);
    const QList<int> leaves = DamagedFile::pagesOf(mdb, QStringLiteral("S_CustomInfo"));
    QVERIFY(leaves.size() > 10);
    // The middle page of the table, far from both the start and the end of the file's customers.
    QVERIFY(DamagedFile::overwritePage(mdb, leaves.at(leaves.size() / 2)));
    QVERIFY(Db::open(TDM_ADOConn::kConnectionName, mdb, Db::OpenMode::ReadWrite));

    QScopedPointer<TFSearchPerson> list(openList());
    PagedQueryModel* model = list->ADOQry_person();
    // The 1500 added here and the four from init: the count must still succeed in spite of the
    // damage.
    QCOMPARE(model->rowCount(), 1504);
    m_fx->messages().expect(
        MsgIcon::Error, QStringLiteral("读取数据出错：数据库文件 %1 已损坏").arg(QDir::toNativeSeparators(mdb)));
    // Scrolling through the list reaches the damaged rows: the user hears of it once.
    for (int row = 0; row < model->rowCount(); row += 100) {
        list->grid()->view()->scrollTo(model->index(row, 1));
        // Painting is what makes the grid ask for the rows just scrolled to; without it the loop
        // might read none of them.
        list->grid()->view()->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    // Nothing left to expect and one message shown in all: the error came, and it did not come
    // again for later rows.
    QCOMPARE(m_fx->messages().pending(), 0);
    QCOMPARE(m_fx->messages().shown().size(), 1);
}

void SearchPersonTest::aSearchScrolledToItsEndReadsPagesByTheirKeys()
{
    // 300 customers found by a search: six pages of the list.
    {
        // One transaction around all the inserts spares a commit for each customer. It must be
        // committed before the list opens.
        Db::Transaction tx(db());
        // Since 7 and 300 have no common factor, (i * 7) % 300 meets each number from 0 to 299
        // once but out of order: 0, 7, 14 and so on, with 1 coming at i = 43. Names and keys
        // therefore run in different orders.
        for (int i = 0; i < 300; ++i)
            CustomerFixture::addCustomer(QStringLiteral("买家%1").arg((i * 7) % 300, 3, 10, QLatin1Char('0')), m_b);
        QVERIFY(tx.commit());
    }
    QScopedPointer<TFSearchPerson> list(openList());
    list->findChild<QLineEdit*>(QStringLiteral("E_name"))->insert(QStringLiteral("买家"));
    StatementLog log(db());
    list->findChild<QPushButton*>(QStringLiteral("BB_find"))->click();
    PagedQueryModel* model = list->ADOQry_person();
    QCOMPARE(model->rowCount(), 300);
    const int name = model->columnOfField(QStringLiteral("CustomName"));
    QTableView* view = list->grid()->view();
    // At the end of the list its last rows fill, read by the keys of the customers found.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    // The last page may arrive after the scroll, so the test waits up to ten seconds for a real
    // name in row 299.
    QTRY_VERIFY_WITH_TIMEOUT(model->data(model->index(299, name)).toString().startsWith(QStringLiteral("买家")), 10000);
    QStringList names = listedNames(list.data());
    QCOMPARE(names.size(), 300);
    names.sort();
    // A page read twice, or one skipped, would show here as fewer than 300 different names.
    names.removeDuplicates();
    QCOMPARE(names.size(), 300);
    QCOMPARE(names.last(), QStringLiteral("买家299"));
    // The window thread never walked the customers found to reach a page.
    static const QRegularExpression offset(
        QStringLiteral("\\bOFFSET\\s+[1-9]"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& sql : std::as_const(log.statements))
        QVERIFY2(!offset.match(sql).hasMatch(), qPrintable(sql));
}

// The include below is needed because the classes with Q_OBJECT are declared in this source and
// not in a header.
ORVANE_TEST_CLASS(SearchPersonTest)
#include "tst_searchperson.moc"
