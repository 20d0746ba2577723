/*
 * Drives a paged SQL model and the grid that shows it against a SQLite database of 5000 known
 * rows, and checks what comes out: cell values, column widths, footer totals, exported files,
 * printed pages and the SQL statements run. Qt Test calls init() and cleanup() around each test
 * row, so tests share the table's contents but no changes to it. Most expected figures follow from
 * the fill rule in init(), where money is half the id, so a change there breaks sums and sort
 * results far below. Dialogs, messages and progress windows are answered by scripted helpers,
 * which have to exist before the call that opens them.
 */
#include "platform/ColumnFit.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/support/GridText.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ProgressWatch.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// The one connection name that init() opens, db() looks up and cleanup() closes. Statement logs
// are attached to this connection too, so work done on another connection does not show up in
// them.
const QString kConn = QStringLiteral("grid");

// Reads a file back with an independent reader: openpyxl for xlsx, Python's csv module for CSV.
QJsonArray readBack(const QString& file, const QString& kind)
{
    // The scripts print JSON so that types survive: openpyxl gives numbers for numeric cells and
    // strings for text cells. For CSV, utf-8-sig drops a leading byte order mark that would
    // otherwise stick to the first title, and newline='' leaves line breaks inside quoted fields
    // to the csv module.
    const QString script = kind == QLatin1String("xlsx")
        ? QStringLiteral("import json,sys,openpyxl\n"
                         "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                         "print(json.dumps([[c for c in r] for r in ws.iter_rows(values_only=True)]))")
        : QStringLiteral("import json,sys,csv\n"
                         "f=open(sys.argv[1],encoding='utf-8-sig',newline='')\n"
                         "print(json.dumps([r for r in csv.reader(f)]))");
    QProcess python;
    // The script goes in through -c and the file path as sys.argv[1], each as its own argument, so
    // no shell quoting is involved. The xlsx branch needs openpyxl installed for this interpreter.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    python.waitForFinished(30000);
    // json.dumps escapes characters beyond ASCII by default, so Chinese text does not depend on
    // the locale of the child process. If Python is missing, fails or prints nothing, parsing
    // yields an empty array, and the callers notice it in their row count checks.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}
// The text of a PDF as an independent reader (poppler's pdftotext) extracts it.
} // namespace

// Each private slot is a test, except init() and cleanup(), which run around each one, and the
// slots ending in _data, which fill the table of rows for the test of the same name. A test with
// such a table runs once per row, each time with a newly filled database.
class DataGridTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void modelPagesThroughManyRowsWithFlatMemory();
    void modelSortsInSqlAndRefusesUnknownFields();
    void modelBindsFilterValuesAndAggregates();
    void modelPassesTheItemModelTester();
    void layoutIsSavedAndRestored();
    void footerSumsTheWholeQuery();
    void columnsFitAsTheViewMeasuresTheRowsSampled();
    void columnsFitWhenTheGridShowsAndGivenWidthsStay();
    void rowsWhoseTextsComeLaterAreFittedWhenTheyCome();
    void titlesWithABandShowInTwoRows();
    void activationRepaintsListsOnlyWhenTheyLookDifferent_data();
    void activationRepaintsListsOnlyWhenTheyLookDifferent();
    void footerSumsComeOnceAQueryInOneStatement();
    void moneyCellsAndTotalsFollowTheMoneyRule_data();
    void moneyCellsAndTotalsFollowTheMoneyRule();
    void footerTotalsHandedOverHoldUntilTheModelResets();
    void modelCountedApartFillsLaterAndDropsLateAnswers();
    void modelCountsFromALighterSelectForOneQuery();
    void bigListsAreSortedOnAWorkerAndReadByTheirKeys();
    void rowsToActOnAreSelectedOrCurrent();
    void exportToXlsxReadsBackWithOpenpyxl();
    void exportToCsvKeepsCommasQuotesAndChinese();
    void exportWithDialogAddsTheExtensionAndSaysDone();
    void exportedTextNeverStartsAFormula_data();
    void exportedTextNeverStartsAFormula();
    void cancelledExportLeavesNoFile();
    void longCellIsCutToWhatAWorkbookHolds_data();
    void longCellIsCutToWhatAWorkbookHolds();
    void printPreviewRendersAllRows();
    void printLaysOutEveryRowOrStopsOnCancel_data();
    void printLaysOutEveryRowOrStopsOnCancel();

private:
    // Looks the connection up by name on each call instead of keeping a QSqlDatabase member, since
    // a handle still held when cleanup() closes the connection would keep it in use.
    QSqlDatabase db() const { return Db::connection(kConn); }
    // Held by pointer so that init() can make a new directory for each test and cleanup() can
    // delete it, with the database and any exported files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Fills table t with ids 1 to 5000. Names are padded to four digits, so text order equals id
// order; money is id * 0.5; odd ids get 杭州 and even ids 宁波. Row 7, for example, is 客户0007, 3.5,
// 杭州.
void DataGridTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(Db::open(kConn, m_dir->path() + QStringLiteral("/g.db"), Db::OpenMode::Create));
    QVERIFY(Db::exec(db(),
        QStringLiteral("create table t (id integer primary key, name varchar(40) collate nocase, "
                       "money real, city text)")));
    // One transaction around the 5000 inserts, since SQLite would otherwise commit after each of
    // them and make the setup of each test slow.
    Db::Transaction tx(db());
    for (int i = 1; i <= 5000; ++i) {
        Db::exec(db(), QStringLiteral("insert into t values (?, ?, ?, ?)"),
            {i, QStringLiteral("客户%1").arg(i, 4, 10, QLatin1Char('0')), i * 0.5,
                i % 2 ? QStringLiteral("杭州") : QStringLiteral("宁波")});
    }
    QVERIFY(tx.commit());
}

// The connection is closed before the directory goes, because the database file lies inside it and
// an open file can keep a directory from being removed on some platforms.
void DataGridTest::cleanup()
{
    Db::close(kConn);
    m_dir.reset();
}

// Walks 5000 rows with pages of 50 and room for 4 of them, so at most 200 rows may be held at a
// time. Rows count from 0 and ids from 1, which is why row 4320 holds id 4321.
void DataGridTest::modelPagesThroughManyRowsWithFlatMemory()
{
    PagedQueryModel model;
    model.setPageSize(50, 4);
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name, money from t"), {}, QStringLiteral("id")));
    QCOMPARE(model.rowCount(), 5000);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.value(4320, QStringLiteral("id")).toInt(), 4321);
    // A step of 7 lands in each page of 50 several times and crosses all 100 pages, so the bound
    // on cached pages is checked while old pages have to be dropped again and again.
    for (int row = 0; row < model.rowCount(); row += 7) {
        QCOMPARE(model.data(model.index(row, 0)).toInt(), row + 1);
        QVERIFY(model.cachedPages() <= 4);
    }
    // The number column is put in front and moves the query's fields one to the right: column 0
    // now shows the row's position counted from 1, so row 9 reads 10. Lookups by field name are
    // not affected by the shift.
    model.setRowNumberColumn(QStringLiteral("序号"));
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.data(model.index(9, 0)).toString(), QStringLiteral("10"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
    QCOMPARE(model.findRow(QStringLiteral("name"), QStringLiteral("客户0777")), 776);
}

// The sort is done by the database, so it holds over the whole result and not just over loaded
// pages. The field name ends up in SQL text, so a name that is not one of the query's fields must
// leave the sort as it was.
void DataGridTest::modelSortsInSqlAndRefusesUnknownFields()
{
    PagedQueryModel model;
    model.setPageSize(100);
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name, city from t"), {}, QStringLiteral("id")));
    model.sortByField(QStringLiteral("name"), Qt::DescendingOrder);
    QCOMPARE(model.value(0, QStringLiteral("name")).toString(), QStringLiteral("客户5000"));
    // Equal cities keep the key order, so pages never repeat or skip rows.
    model.sortByField(QStringLiteral("city"), Qt::AscendingOrder);
    // 宁波 sorts before 杭州 by code point, so the 2500 even ids come first, in key order: row 0 is id
    // 2 and row 2499 is id 5000. The odd ids follow, starting with id 1 at row 2500.
    QCOMPARE(model.value(0, QStringLiteral("city")).toString(), QStringLiteral("宁波"));
    QCOMPARE(model.value(0, QStringLiteral("id")).toInt(), 2);
    QCOMPARE(model.value(2499, QStringLiteral("id")).toInt(), 5000);
    QCOMPARE(model.value(2500, QStringLiteral("id")).toInt(), 1);
    model.sortByField(QStringLiteral("name; drop table t"), Qt::AscendingOrder);
    // The refused name changes nothing: the earlier sort by city stays in force and the table is
    // still there.
    QCOMPARE(model.sortField(), QStringLiteral("city"));
    QVERIFY(Db::tableExists(db(), QStringLiteral("t")));
}

// Filter values are bound, so quotes and percent signs inside them are matched as plain text apart
// from what LIKE itself reads. The name of an aggregate cannot be bound, so an unknown one gives
// an invalid QVariant instead of reaching the database.
void DataGridTest::modelBindsFilterValuesAndAggregates()
{
    PagedQueryModel model;
    const QString hostile = QStringLiteral("%' or '1'='1");
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, money from t where name like ?"), {hostile}));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.setQuery(
        db(), QStringLiteral("select id, money from t where city = ? and id <= ?"), {QStringLiteral("杭州"), 10}));
    // Odd ids up to 10 are 1, 3, 5, 7 and 9. They add up to 25, and half of that is the 12.5
    // expected as the sum of money.
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.aggregate(QStringLiteral("sum"), QStringLiteral("money")).toDouble(), 12.5);
    QVERIFY(!model.aggregate(QStringLiteral("sum(id)) from t; --"), QStringLiteral("money")).isValid());
    // The spy is attached just before the failing query, so its count covers that one alone. A
    // query that fails returns false, emits queryFailed once and leaves the model empty instead of
    // showing the five rows of the query before.
    QSignalSpy failed(&model, &PagedQueryModel::queryFailed);
    QVERIFY(!model.setQuery(db(), QStringLiteral("select nosuch from t")));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(model.rowCount(), 0);
}

// The tester is connected before the first query, so it sees the reset, the added number column,
// the sort and the refresh as they happen. It reports signals and answers that break the rules of
// Qt's item models as failures of this test.
void DataGridTest::modelPassesTheItemModelTester()
{
    PagedQueryModel model;
    model.setPageSize(64, 2);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name from t"), {}, QStringLiteral("id")));
    model.setRowNumberColumn(QStringLiteral("序号"));
    // With the number column at 0 and id at 1, column 2 is name. The sort has to translate view
    // columns back to query fields.
    model.sort(2, Qt::DescendingOrder);
    QVERIFY(model.refresh());
}

// Changes order, width, visibility and sort in one grid, saves them to an ini file, and restores
// them into a second grid over a second model. What has to match is the field name, since the two
// queries do not list their fields in the same order.
void DataGridTest::layoutIsSavedAndRestored()
{
    PagedQueryModel model;
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name, money, city from t"), {}, QStringLiteral("id")));
    const QString ini = m_dir->path() + QStringLiteral("/GLTest.ini");
    {
        DataGrid grid;
        grid.setModel(&model);
        grid.show();
        QHeaderView* header = grid.view()->horizontalHeader();
        // Sections are addressed by two numbers: 3 is the model column of city, and visualIndex
        // turns it into its place on screen, which moveSection expects. The resize in the next
        // line takes the model column again, here name.
        header->moveSection(header->visualIndex(3), 0); // city first
        header->resizeSection(1, 173);
        grid.setColumnHidden(QStringLiteral("money"), true);
        grid.view()->sortByColumn(1, Qt::DescendingOrder);
        // The grid has to notice that its layout differs from the one it started with. After a
        // restore the same question is answered with no, because the restored layout then counts
        // as the starting point.
        QVERIFY(grid.isLayoutChanged());
        QVERIFY(grid.saveLayout(ini, QStringLiteral("Sec_test")));
    }
    PagedQueryModel fresh;
    // The stored layout names a column the new query lacks; the others still come back.
    QVERIFY(fresh.setQuery(db(), QStringLiteral("select id, name, city, money from t"), {}, QStringLiteral("id")));
    // In this second query city is column 2 and money column 3, the reverse of the first one. A
    // layout stored by column number would hide city and move money to the front.
    DataGrid grid;
    grid.setModel(&fresh);
    QVERIFY(grid.restoreLayout(ini, QStringLiteral("Sec_test")));
    QCOMPARE(grid.columnKey(grid.visibleColumns().first()), QStringLiteral("city"));
    QCOMPARE(grid.view()->columnWidth(grid.columnOf(QStringLiteral("name"))), 173);
    QVERIFY(grid.view()->isColumnHidden(grid.columnOf(QStringLiteral("money"))));
    // The sort is restored into the model and not just drawn in the header, so the first row is
    // the highest name, 客户5000.
    QCOMPARE(fresh.sortField(), QStringLiteral("name"));
    QCOMPARE(fresh.value(0, QStringLiteral("name")).toString(), QStringLiteral("客户5000"));
    QVERIFY(!grid.isLayoutChanged());
    // A section that was never saved makes restoreLayout return false, which lets a caller tell a
    // missing layout from a restored one.
    QVERIFY(!grid.restoreLayout(ini, QStringLiteral("Sec_other")));
}

namespace {
// Counts the paint events of the widget it is installed on. Item views draw their rows on the
// viewport, so it has to be installed there and not on the view itself.
class PaintCount : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints as usual and the count
        // does not alter what is measured.
        return false;
    }
};
} // namespace

// The first row gives active and inactive selections the same colour, so a repaint would show
// nothing new. The second makes them differ, so the repaint is needed.
void DataGridTest::activationRepaintsListsOnlyWhenTheyLookDifferent_data()
{
    QTest::addColumn<bool>("inactiveLooksOther");
    QTest::newRow("same look") << false;
    QTest::newRow("inactive selection greyed") << true;
}

void DataGridTest::activationRepaintsListsOnlyWhenTheyLookDifferent()
{
    // A window coming up is handed the focus right after its first paint: its lists must not paint all over again
    // for a look that does not change.
    QFETCH(bool, inactiveLooksOther);
    PagedQueryModel model;
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name, money, city from t")));
    QWidget window;
    QPalette palette = window.palette();
    // The palette is set explicitly for both cases, since the platform's own palette may already
    // give inactive selections another colour.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    if (inactiveLooksOther)
        palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(Qt::lightGray));
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new DataGrid(&window);
    grid->setModel(&model);
    auto* tree = new DbTreeView(&window);
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList {QStringLiteral("全部客户")}));
    layout->addWidget(tree);
    layout->addWidget(grid);
    window.resize(600, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Delivers the paints still waiting from showing the window before the counters are installed,
    // so that these are not counted as paints caused by activation.
    QCoreApplication::processEvents();
    PaintCount gridPaints;
    PaintCount treePaints;
    grid->view()->viewport()->installEventFilter(&gridPaints);
    tree->viewport()->installEventFilter(&treePaints);
    // The events are sent straight to the viewports, so the outcome does not depend on whether the
    // window system really gives this window the focus. Each type gets a separate event for each
    // widget, followed by a round of event processing in which a requested repaint would arrive.
    for (const QEvent::Type type : {QEvent::WindowActivate, QEvent::WindowDeactivate}) {
        // As the application tells every widget of the window.
        QEvent toGrid(type);
        QApplication::sendEvent(grid->view()->viewport(), &toGrid);
        QEvent toTree(type);
        QApplication::sendEvent(tree->viewport(), &toTree);
        QCoreApplication::processEvents();
    }
    QCOMPARE(gridPaints.paints > 0, inactiveLooksOther);
    QCOMPARE(treePaints.paints > 0, inactiveLooksOther);
    // Other updates still paint.
    grid->view()->viewport()->update();
    // update() just schedules a paint, so events have to be processed before counting. In the case
    // with equal looks the count was zero until here, which shows that holding back the repaint on
    // activation does not hold back others.
    QCoreApplication::processEvents();
    QVERIFY(gridPaints.paints > 0);
}

// With pages of 10 rows, a sum over loaded rows alone would be too small. Ids 1 to 100 add up to
// 5050, so money gives 2525.00; for ids 1 and 2 it gives 1.50. Text and count footers are checked
// next to it, the count with its label in front.
void DataGridTest::footerSumsTheWholeQuery()
{
    PagedQueryModel model;
    model.setPageSize(10);
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name, money from t where id <= ?"), {100}));
    DataGrid grid;
    grid.setModel(&model);
    grid.setFooter(QStringLiteral("name"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    grid.setFooter(QStringLiteral("money"), DataGrid::FooterKind::Sum);
    grid.setFooter(QStringLiteral("id"), DataGrid::FooterKind::Count, QStringLiteral("记录数："));
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("money"))), QStringLiteral("2525.00"));
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("name"))), QStringLiteral("合计"));
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("id"))), QStringLiteral("记录数：100"));
    // A new query refreshes the footer.
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name, money from t where id <= ?"), {2}));
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("money"))), QStringLiteral("1.50"));
}

// Takes Qt's own column measurement as the reference and demands the same widths from the fit. It
// runs on the paged model and on a standard item model, so the fit may not rely on features of
// either one.
void DataGridTest::columnsFitAsTheViewMeasuresTheRowsSampled()
{
    // Texts of many lengths, repeated ones, a money column, a check column, a two-line text, and a name far longer
    // than the rest past the rows a fit samples.
    QVERIFY(Db::exec(db(), QStringLiteral("update t set name = '王' || substr('一二三四五六七八九十', 1, id % 10), "
                                          "city = case when id % 7 = 0 then 'Hangzhou' else city end where id <= 400")));
    // These two single rows are written after the update over ids up to 400, which would otherwise
    // overwrite them. Row 120 puts a two-line text among the sampled rows; row 350 puts the long
    // name beyond them.
    QVERIFY(Db::exec(db(), QStringLiteral("update t set city = '第一行' || char(10) || '第二行更长一些的文字' where id = 120")));
    QVERIFY(Db::exec(db(), QStringLiteral("update t set name = 'WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW' where id = 350")));
    PagedQueryModel model;
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name, money, city, id % 2 as paid from t where id <= 400")));
    model.setFormat(QStringLiteral("money"), PagedQueryModel::Format::Money);
    model.setCheckColumn(QStringLiteral("paid"), [](const QVariant& v) { return v.toInt() == 1; });
    model.setTitle(QStringLiteral("paid"), QStringLiteral("已付款的"));

    // A small model whose one bold, large row is the widest of its column though its text is the shortest.
    QStandardItemModel plain(3, 2);
    plain.setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("备注")});
    plain.setItem(0, 0, new QStandardItem(QStringLiteral("短")));
    plain.setItem(1, 0, new QStandardItem(QStringLiteral("长一点的名字")));
    // A shortcut that measures just the longest text in one font would miss this row: two
    // characters in bold 40 point are wider than the six characters above them in the default
    // font.
    auto* big = new QStandardItem(QStringLiteral("大字"));
    QFont font;
    font.setPointSize(40);
    font.setBold(true);
    big->setFont(font);
    plain.setItem(2, 0, big);
    plain.setItem(0, 1, new QStandardItem(QString()));

    // Both pointers are cast to the base class because a braced list in a range for needs one
    // common element type.
    for (QAbstractItemModel* m : {static_cast<QAbstractItemModel*>(&model), static_cast<QAbstractItemModel*>(&plain)}) {
        DataGrid grid;
        grid.resize(900, 400);
        grid.setModel(m);
        QTableView* view = grid.view();
        QHeaderView* header = view->horizontalHeader();
        // The view's own measure over the same rows (the first kRowsMeasured of a window not shown yet).
        header->setResizeContentsPrecision(ColumnFit::kRowsMeasured);
        QMap<int, int> expected;
        for (int column : grid.visibleColumns()) {
            view->resizeColumnToContents(column);
            // The expected width has to hold the title as well as the cells, so the larger of the
            // two measures is taken.
            expected[column] = std::max(header->sectionSizeHint(column), view->columnWidth(column));
            // Each column is squeezed to 10 pixels once its width is noted. Without that, a fit
            // that did nothing would still find the expected widths in place.
            view->setColumnWidth(column, 10);
        }
        ColumnFit::fitToContents(&grid, 10000);
        for (int column : grid.visibleColumns())
            QCOMPARE(view->columnWidth(column), expected.value(column));
        // The long name past the sample does not widen its column; the widest column is held to the bound.
        if (m == &model) {
            const int name = grid.columnOf(QStringLiteral("name"));
            QVERIFY(view->columnWidth(name) < view->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWWWWWWWWW")));
            QVERIFY(view->columnWidth(grid.columnOf(QStringLiteral("city")))
                > view->fontMetrics().horizontalAdvance(QStringLiteral("第二行更长一些的文字")));
            // The second argument is the greatest width a column may get. With 10000 it did not
            // matter above; with 60 it cuts the city column, whose two-line text needs more than
            // that.
            ColumnFit::fitToContents(&grid, 60);
            QCOMPARE(view->columnWidth(grid.columnOf(QStringLiteral("city"))), 60);
        } else {
            QVERIFY(view->columnWidth(0) > QFontMetrics(font).horizontalAdvance(QStringLiteral("大字")));
        }
    }
}

// Follows a grid through its life: the first fit on showing, a width set by hand, a query with
// longer texts, and a restored layout. The order of precedence is that widths set by the user or
// read from a layout stay, and the remaining columns are fitted.
void DataGridTest::columnsFitWhenTheGridShowsAndGivenWidthsStay()
{
    // Names of ten characters, a date with its time under a short title, a long title over short numbers; far past
    // the first screen a name that the fit does not read.
    QVERIFY(Db::exec(db(),
        QStringLiteral("update t set name = '洁雅较大婴儿纸尿裤' || (id % 10), "
                       "city = '2026-12-14 10:15:30' where id <= 300")));
    QVERIFY(Db::exec(db(), QStringLiteral("update t set name = 'WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW' where id = 290")));
    const QString select = QStringLiteral("select id, name, city, money from t where id <= ?");
    PagedQueryModel model;
    // Titles and formats are given by field name before the query has run, so the model has to
    // keep them until the fields are known.
    model.setTitle(QStringLiteral("id"), QStringLiteral("编号很长的一个标题"));
    model.setTitle(QStringLiteral("city"), QStringLiteral("时间"));
    model.setFormat(QStringLiteral("money"), PagedQueryModel::Format::Money);
    QVERIFY(model.setQuery(db(), select, {300}, QStringLiteral("id")));
    DataGrid grid;
    grid.resize(900, 400);
    grid.setModel(&model);
    grid.setFooter(QStringLiteral("money"), DataGrid::FooterKind::Sum);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Asks the helper for texts drawn cut off within the first kScreenRowsLeast rows. The list is
    // empty when the fit is right, and otherwise its entries are joined into the failure message.
    QStringList cut = GridText::cutShortAnywhere(&grid, ColumnFit::kScreenRowsLeast);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    QTableView* view = grid.view();
    QVERIFY(view->columnWidth(grid.columnOf(QStringLiteral("name")))
        < view->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW")));
    // The short numbers under the long title do not keep the default width.
    QCOMPARE(view->columnWidth(grid.columnOf(QStringLiteral("id"))),
        view->horizontalHeader()->sectionSizeHint(grid.columnOf(QStringLiteral("id"))));

    // The user narrows the names; the next query's longer texts widen the other columns, never his.
    const int name = grid.columnOf(QStringLiteral("name"));
    // Resizing the header section stands for the user dragging it. The grid treats it as a change
    // of layout, and from then on the column keeps its 60 pixels, although the update below makes
    // the names longer too.
    view->horizontalHeader()->resizeSection(name, 60);
    QVERIFY(grid.isLayoutChanged());
    QVERIFY(Db::exec(db(),
        QStringLiteral("update t set name = name || '加长', city = city || ' 星期一', "
                       "money = 123456789.5 where id <= 300")));
    QVERIFY(model.setQuery(db(), select, {300}, QStringLiteral("id")));
    // Polled because the new fit may come after setQuery has returned, once the event loop runs. A
    // plain check here could look at the old widths.
    QTRY_VERIFY(GridText::cutShort(&grid, QStringLiteral("city")).isEmpty());
    QTRY_VERIFY(GridText::cutShort(&grid, QStringLiteral("money")).isEmpty());
    QCOMPARE(view->columnWidth(name), 60);

    // A saved layout's widths win over the fit; a column it does not name is fitted.
    const QString ini = m_dir->path() + QStringLiteral("/Fit.ini");
    QVERIFY(grid.saveLayout(ini, QStringLiteral("Sec")));
    // Columns and Widths are parallel lists: id gets 50, name 60 and money 70. Rewriting them by
    // hand leaves city out, which gives the case of a column the layout does not know.
    IniFile(ini).writeString(QStringLiteral("Sec"), QStringLiteral("Columns"), QStringLiteral("id,name,money"));
    IniFile(ini).writeString(QStringLiteral("Sec"), QStringLiteral("Widths"), QStringLiteral("50,60,70"));
    DataGrid again;
    again.resize(900, 400);
    again.setModel(&model);
    // The layout is restored before the grid is shown, so the fit on showing comes after it and
    // must leave the three named columns alone. Fitting city does not count as a change of layout.
    QVERIFY(again.restoreLayout(ini, QStringLiteral("Sec")));
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.view()->columnWidth(again.columnOf(QStringLiteral("id"))), 50);
    QCOMPARE(again.view()->columnWidth(again.columnOf(QStringLiteral("name"))), 60);
    QCOMPARE(again.view()->columnWidth(again.columnOf(QStringLiteral("money"))), 70);
    QVERIFY(GridText::cutShort(&again, QStringLiteral("city")).isEmpty());
    QVERIFY(!again.isLayoutChanged());
}

// Rows arrive empty and get their texts through data changes, with no new rows and no reset to
// announce them. A fit tied just to inserted rows would measure blanks and leave the later texts
// cut off.
void DataGridTest::rowsWhoseTextsComeLaterAreFittedWhenTheyCome()
{
    // The rows are there before their texts, as a page read on a worker is.
    QStandardItemModel rows(0, 2);
    rows.setHorizontalHeaderLabels({QStringLiteral("号码类型"), QStringLiteral("发送时间")});
    DataGrid grid;
    grid.resize(600, 300);
    grid.setModel(&rows);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QStringList cut = GridText::cutShortAnywhere(&grid);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    rows.appendRow({new QStandardItem, new QStandardItem});
    rows.appendRow({new QStandardItem, new QStandardItem});
    // Gives the grid the chance to fit the two blank rows first. Setting the texts at once could
    // let a single fit see them already filled in and hide the case under test.
    QCoreApplication::processEvents();
    rows.item(0, 0)->setText(QStringLiteral("移动手机号码"));
    rows.item(1, 1)->setText(QStringLiteral("2026-12-14 10:15:30 星期一"));
    // The measurement is assigned inside the condition, so each retry takes a fresh one, and the
    // message lists what was still cut at the last attempt.
    QTRY_VERIFY2((cut = GridText::cutShortAnywhere(&grid)).isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
}

// A title of the form band|name is split at the bar. Neighbouring columns with the same band share
// it in an upper row, with their own names below. Titles without a bar can stand in the same
// header.
void DataGridTest::titlesWithABandShowInTwoRows()
{
    QStandardItemModel pairs(1, 5);
    pairs.setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("大件商品|货号"),
        QStringLiteral("大件商品|单位"), QStringLiteral("小件商品|目前库存"), QStringLiteral("数量")});
    const QStringList texts {QStringLiteral("1"), QStringLiteral("P1"), QStringLiteral("盒"), QStringLiteral("2.00"),
        QStringLiteral("10.00")};
    for (int c = 0; c < texts.size(); ++c)
        pairs.setItem(0, c, new QStandardItem(texts[c]));
    QStandardItemModel plain(1, 1);
    plain.setHorizontalHeaderLabels({QStringLiteral("数量")});
    // A grid with a plain title serves as the measure of a one-row header, so the test does not
    // depend on the font or style of the machine.
    DataGrid oneRow;
    oneRow.setModel(&plain);
    DataGrid grid;
    grid.resize(800, 300);
    grid.setModel(&pairs);
    grid.show();
    oneRow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QHeaderView* header = grid.view()->horizontalHeader();
    // Two rows of titles: the band over the names.
    const int rowHeight = oneRow.view()->horizontalHeader()->height();
    // The 4 pixels allow for margins and frames that are not doubled when the header holds two
    // rows.
    QVERIFY2(header->height() >= 2 * rowHeight - 4,
        qPrintable(QStringLiteral("%1 against one row's %2").arg(header->height()).arg(rowHeight)));
    // Each column as wide as its own name, not as band and name on one line; the band's columns together as wide as
    // the band, which a single column need not be.
    const QFontMetrics metrics(header->font());
    // Reads the width when called and not when defined, so each check sees the current layout.
    const auto width = [&](int column) { return grid.view()->columnWidth(column); };
    QVERIFY(width(1) < metrics.horizontalAdvance(QStringLiteral("大件商品|货号")));
    QVERIFY(width(1) + width(2) > metrics.horizontalAdvance(QStringLiteral("大件商品")));
    // This band has a single column under it, so that column alone has to be wide enough for the
    // band as well as for its name. Columns 1 and 2 share theirs and need the width just together.
    QVERIFY(width(3) > metrics.horizontalAdvance(QStringLiteral("小件商品")));
    QVERIFY(width(3) > metrics.horizontalAdvance(QStringLiteral("目前库存")));
    const QStringList cut = GridText::cutShortAnywhere(&grid);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
}

// Counts the SQL behind the footers. The point is cost: a sum reads the whole query result, so it
// may run once per query, together with the row count, and not once per column, repaint or sort.
void DataGridTest::footerSumsComeOnceAQueryInOneStatement()
{
    PagedQueryModel model;
    DataGrid grid;
    grid.setModel(&model);
    // Footers set before the first query: each query counts its rows and sums both columns in one statement.
    grid.setFooter(QStringLiteral("name"), DataGrid::FooterKind::Text, QStringLiteral("合计"));
    grid.setFooter(QStringLiteral("money"), DataGrid::FooterKind::Sum);
    grid.setFooter(QStringLiteral("id"), DataGrid::FooterKind::Sum, {}, 0);
    grid.show();
    // Records the statements run on the test's connection from here on. It is attached after the
    // table was filled, so the setup is not in it.
    StatementLog log(db());
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name, money from t where id <= ?"), {100}));
    // Two refreshes in a row must be answered from the sums already known. The second footer asks
    // for 0 decimals, hence 5050 for the ids next to 2525.00 for money.
    grid.refreshFooter();
    grid.refreshFooter();
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("money"))), QStringLiteral("2525.00"));
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("id"))), QStringLiteral("5050"));
    QApplication::processEvents(); // painted
    const QStringList sums = log.containing(QStringLiteral("sum("));
    QCOMPARE(sums.size(), 1);
    // Finding count(*) inside the sum statement proves that both travel together, and the next
    // check that no separate count was run besides it.
    QVERIFY2(sums.first().contains(QStringLiteral("count(*)")), qPrintable(sums.first()));
    QCOMPARE(log.containing(QStringLiteral("count(*)")).size(), 1);
    // Sorting and repainting keep them.
    model.sortByField(QStringLiteral("money"), Qt::DescendingOrder);
    grid.refreshFooter();
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("money"))), QStringLiteral("2525.00"));
    // Sorting changes the order of the rows but not their total, so the number of sum statements
    // stays at one.
    QCOMPARE(log.containing(QStringLiteral("sum(")).size(), 1);
    // A refresh is a new query: one statement again.
    QVERIFY(model.refresh());
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("money"))), QStringLiteral("2525.00"));
    QCOMPARE(log.containing(QStringLiteral("sum(")).size(), 2);

    // Footers set after a query that knew its count: every missing sum in one statement, when first read.
    PagedQueryModel later;
    // The last argument hands the row count over, so the model does not count. That leaves no
    // counting statement for the sums to join, and they need one of their own.
    QVERIFY(later.setQuery(db(), QStringLiteral("select id, name, money from t where id <= ?"), {10}, {}, 10));
    DataGrid other;
    other.setModel(&later);
    other.setFooter(QStringLiteral("money"), DataGrid::FooterKind::Sum);
    other.setFooter(QStringLiteral("id"), DataGrid::FooterKind::Sum, {}, 0);
    other.refreshFooter();
    // Cleared after refreshFooter(), so the one sum statement found below must have been run by
    // reading the footer text. Both sums come with the first read: 55 for ids 1 to 10, and half of
    // it, 27.50, for money.
    log.statements.clear();
    QCOMPARE(other.footerText(0, other.columnOf(QStringLiteral("money"))), QStringLiteral("27.50"));
    QCOMPARE(other.footerText(0, other.columnOf(QStringLiteral("id"))), QStringLiteral("55"));
    QCOMPARE(log.containing(QStringLiteral("sum(")).size(), 1);
    QCOMPARE(log.containing(QStringLiteral("count(*)")).size(), 0);
}

// Rows of amounts, the cell texts expected for the first of them, and the total. The list of cells
// may be shorter than the amounts or empty when the total is the point; the test checks as many
// cells as are listed.
void DataGridTest::moneyCellsAndTotalsFollowTheMoneyRule_data()
{
    QTest::addColumn<QList<double>>("amounts");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("total");
    // Exact halves of a cent go away from zero, in a cell and in a total, whatever the order of the rows.
    QTest::newRow("110.675") << QList<double> {110.675} << QStringList {"110.68"} << QStringLiteral("110.68");
    QTest::newRow("3.695") << QList<double> {3.695} << QStringList {"3.70"} << QStringLiteral("3.70");
    // The amount is computed here instead of written as 405.225, because the sum of two doubles
    // can differ from the literal in its last bits. Both have to round as the same exact half.
    QTest::newRow("405.225 as 405.2 + 0.025")
        << QList<double> {405.2 + 0.025} << QStringList {"405.23"} << QStringLiteral("405.23");
    QTest::newRow("-3.695") << QList<double> {-3.695} << QStringList {"-3.70"} << QStringLiteral("-3.70");
    // The six parts add up to exactly 614938.575, a half that goes up to .58. Added as doubles the
    // result lands just beside it, on a side that depends on the order, so the rows below give the
    // same parts in two orders and the sum as one amount.
    const QList<double> parts = {196236.873, 52320.388, 19266.492, 72997.728, 265688.511, 8428.583};
    // These rows add up above the half in this order and below it sorted, as doubles.
    QTest::newRow("614938.575 summed one way")
        << parts << QStringList {"196236.87", "52320.39", "19266.49"} << QStringLiteral("614938.58");
    QList<double> sorted = parts;
    std::sort(sorted.begin(), sorted.end());
    QTest::newRow("614938.575 summed the other way") << sorted << QStringList() << QStringLiteral("614938.58");
    QTest::newRow("614938.575 in one row")
        << QList<double> {614938.575} << QStringList() << QStringLiteral("614938.58");
    // An amount that rounds to nothing is shown without a minus sign.
    QTest::newRow("-0.001") << QList<double> {-0.001} << QStringList {"0.00"} << QStringLiteral("0.00");
    // Totals beyond 64 bits of millionths (9.2 million million) are counted all the same.
    QTest::newRow("two lines of 50,000,000,000 × 100")
        << QList<double> {5e12, 5e12} << QStringList {"5000000000000.00"} << QStringLiteral("10000000000000.00");
    // The total is 27 million million, or 2.7e19 in millionths, while a signed 64-bit integer ends
    // near 9.2e18. Each single amount still fits, with 9e18, so just the running total has to be
    // wider.
    QTest::newRow("three of 9,000,000,000,000.01")
        << QList<double> {9000000000000.01, 9000000000000.01, 9000000000000.01} << QStringList()
        << QStringLiteral("27000000000000.03");
    // Besides the sign, this row shows that a single cent is not lost next to amounts of that
    // size: -10000000000000 plus 0.01.
    QTest::newRow("the same below 0")
        << QList<double> {-5e12, -5e12, 0.01} << QStringList {"-5000000000000.00"}
        << QStringLiteral("-9999999999999.99");
    // A value whose millionths no 64 bits hold cannot be counted: the total says so, never a figure.
    QTest::newRow("a line of 99999999999999999999")
        << QList<double> {13.6, 99999999999999999999.0} << QStringList {"13.60", "100000000000000000000.00"}
        << ExactSum::uncountedText();
    // The nearest double to this literal is 1e20, which is why the cell shows a 1 with twenty
    // zeros. In millionths that is 1e26, so one such row makes the whole total uncountable,
    // whatever stands in the others and whichever comes first.
    QTest::newRow("a line of -99999999999999999999")
        << QList<double> {-99999999999999999999.0, 13.6} << QStringList {"-100000000000000000000.00"}
        << ExactSum::uncountedText();
}

// Sends the same amounts down separate paths, the SQL query with its footer and a standard item
// model summed row by row, and demands the same total from both. For a single amount with a listed
// cell text, the stand-alone formatter has to agree as well.
void DataGridTest::moneyCellsAndTotalsFollowTheMoneyRule()
{
    QFETCH(QList<double>, amounts);
    QFETCH(QStringList, cells);
    QFETCH(QString, total);
    QVERIFY(Db::exec(db(), QStringLiteral("create table m (k integer primary key, amount real)")));
    for (double a : amounts)
        QVERIFY(Db::exec(db(), QStringLiteral("insert into m (amount) values (?)"), {a}));
    PagedQueryModel model;
    // Format and footer are set before the query, so they must take hold when the fields appear.
    model.setFormat(QStringLiteral("amount"), PagedQueryModel::Format::Money);
    DataGrid grid;
    grid.setModel(&model);
    grid.setFooter(QStringLiteral("amount"), DataGrid::FooterKind::Sum);
    QVERIFY(model.setQuery(db(), QStringLiteral("select k, amount from m"), {}, QStringLiteral("k")));
    for (int row = 0; row < cells.size(); ++row)
        QCOMPARE(model.displayText(row, model.columnOfField(QStringLiteral("amount"))), cells[row]);
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("amount"))), total);
    // The same rows in a model of another kind: summed from its rows, to the same figure.
    QStandardItemModel items(0, 1);
    items.setHorizontalHeaderLabels({QStringLiteral("金额")});
    for (double a : amounts) {
        auto* item = new QStandardItem;
        // Stored as a number and not as text, so the sum starts from the same double the database
        // column holds.
        item->setData(a, Qt::EditRole);
        items.appendRow(item);
    }
    DataGrid plain;
    plain.setModel(&items);
    // A standard item model has no field names, so the header title serves as the column's key.
    plain.setFooter(QStringLiteral("金额"), DataGrid::FooterKind::Sum);
    QCOMPARE(plain.footerText(0, 0), total);
    // And through the one formatter of a single amount.
    if (amounts.size() == 1)
        QCOMPARE(MoneyRule::text(amounts.first()), cells.value(0, MoneyRule::text(amounts.first())));
}

// A total supplied from outside replaces the grid's own sum until the model is reset. It has to
// win although it differs from the visible rows, because the caller may have summed a larger
// result than the grid can see.
void DataGridTest::footerTotalsHandedOverHoldUntilTheModelResets()
{
    QStandardItemModel items(0, 2);
    items.setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("金额")});
    for (int i = 0; i < 3; ++i)
        items.appendRow({new QStandardItem(QStringLiteral("x")), new QStandardItem(QStringLiteral("1.5"))});
    DataGrid grid;
    grid.setModel(&items);
    grid.setFooter(QStringLiteral("金额"), DataGrid::FooterKind::Sum);
    // The amounts are texts here, so the grid has to read them as numbers first: three times 1.5
    // gives 4.50.
    QCOMPARE(grid.footerText(0, 1), QStringLiteral("4.50"));
    // A worker summed every row of its result, exactly; the grid shows its figure as it stands.
    grid.setFooterTotals({{QStringLiteral("金额"), ExactSum::fromUnits(614938575000)}});
    // ExactSum counts in millionths, so 614938575000 units are 614938.575, and the half cent goes
    // up to .58.
    QCOMPARE(grid.footerText(0, 1), QStringLiteral("614938.58"));
    // A reset of the model drops it: the new rows are summed.
    items.clear();
    // clear() removes the header titles together with the rows. They are set again because the
    // footer finds its column by the title.
    items.setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("金额")});
    items.appendRow({new QStandardItem(QStringLiteral("y")), new QStandardItem(QStringLiteral("2.25"))});
    QCOMPARE(grid.footerText(0, 1), QStringLiteral("2.25"));
}

// The count and the sum are worked out on a worker with another connection, while the model
// already knows its fields. A caller can build its columns at once but has to treat the rows as
// unknown until counted() arrives.
void DataGridTest::modelCountedApartFillsLaterAndDropsLateAnswers()
{
    PagedQueryModel model;
    DataGrid grid;
    grid.setModel(&model);
    grid.setFooter(QStringLiteral("money"), DataGrid::FooterKind::Sum);
    QSignalSpy counted(&model, &PagedQueryModel::counted);
    StatementLog log(db());
    QVERIFY(model.setQueryCountedApart(
        db(), QStringLiteral("select id, name, money from t where id <= ?"), {100}, QStringLiteral("id")));
    // The fields at once, no rows and a blank sum until the worker answers.
    QCOMPARE(model.columnCount(), 3);
    QVERIFY(model.isCounting());
    QCOMPARE(model.rowCount(), 0);
    // The sum is an empty text while counting, and not 0.00, which would read as a real total.
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("money"))), QString());
    // Waiting on the spy runs the event loop, through which the worker's answer reaches the model.
    QVERIFY(counted.wait(10000));
    QVERIFY(!model.isCounting());
    QCOMPARE(model.rowCount(), 100);
    QCOMPARE(model.value(99, QStringLiteral("id")).toInt(), 100);
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("money"))), QStringLiteral("2525.00"));
    // Counted and summed apart: nothing of it on the window's connection.
    QVERIFY(log.containing(QStringLiteral("count(*)")).isEmpty());
    QVERIFY(log.containing(QStringLiteral("sum(")).isEmpty());

    // A newer query before the answer: the late answer is dropped.
    QVERIFY(model.setQueryCountedApart(
        db(), QStringLiteral("select id, name, money from t where id <= ?"), {4000}, QStringLiteral("id")));
    // Runs before control returns to the event loop, so the answer for 4000 rows cannot have been
    // taken in yet. It belongs to a query that has been replaced and must not overwrite the 2 rows
    // of this one.
    QVERIFY(
        model.setQuery(db(), QStringLiteral("select id, name, money from t where id <= ?"), {2}, QStringLiteral("id")));
    // Gives the late answer time to arrive before the checks. The spy still stands at the one
    // signal of the first query, and the total is that of ids 1 and 2.
    QTest::qWait(300);
    QCOMPARE(counted.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("money"))), QStringLiteral("1.50"));
}

// A query with joins can be costly to count. setCountSelect gives a simpler select with its own
// bound values, which stands in for the count and the sums while the rows still come from the full
// query. The caller has to make sure that both yield the same rows.
void DataGridTest::modelCountsFromALighterSelectForOneQuery()
{
    PagedQueryModel model;
    DataGrid grid;
    grid.setModel(&model);
    grid.setFooter(QStringLiteral("money"), DataGrid::FooterKind::Sum);
    const auto footer = [&] { return grid.footerText(0, grid.columnOf(QStringLiteral("money"))); };
    StatementLog log(db());
    // The same rows without the join: the count and the sum come from it.
    model.setCountSelect(QStringLiteral("select money from t where id <= ?"), {100});
    // The join goes through the primary key, so each row of t finds at most one partner, and the
    // left join keeps those without one. The full query therefore has as many rows as the lighter
    // select.
    QVERIFY(model.setQuery(db(),
        QStringLiteral("select t.id, t.name, t.money, u.name as next from t left join t u on u.id = t.id + 1 "
                       "where t.id <= ?"),
        {100}, QStringLiteral("id")));
    QCOMPARE(model.rowCount(), 100);
    QCOMPARE(footer(), QStringLiteral("2525.00"));
    // The field next exists in the joined query alone. Row 0 shows the name of id 2, which is also
    // the name in row 1, so the rows were read from the full select.
    QCOMPARE(model.value(0, QStringLiteral("next")).toString(), model.value(1, QStringLiteral("name")).toString());
    QStringList counts = log.containing(QStringLiteral("count(*)"));
    QCOMPARE(counts.size(), 1);
    QVERIFY2(!counts[0].contains(QStringLiteral("join")), qPrintable(counts[0]));
    // For that query only: the next one counts itself.
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name, money from t where id <= ?"), {2}, QStringLiteral("id")));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(footer(), QStringLiteral("1.50"));
    counts = log.containing(QStringLiteral("count(*)"));
    QCOMPARE(counts.size(), 2);
    // The lighter select names just money. Finding name in the second count shows that it was
    // built from the new query and that the earlier count select was used up.
    QVERIFY2(counts[1].contains(QStringLiteral("name")), qPrintable(counts[1]));
    // A worker counting apart takes it as well.
    QSignalSpy counted(&model, &PagedQueryModel::counted);
    // Set anew because it holds for one query. Its bound value has to fit the query that follows,
    // here 10 in both.
    model.setCountSelect(QStringLiteral("select money from t where id <= ?"), {10});
    QVERIFY(model.setQueryCountedApart(db(),
        QStringLiteral("select t.id, t.name, t.money, u.name as next from t left join t u on u.id = t.id + 1 "
                       "where t.id <= ?"),
        {10}, QStringLiteral("id")));
    QVERIFY(counted.wait(10000));
    QCOMPARE(model.rowCount(), 10);
    QCOMPARE(footer(), QStringLiteral("27.50"));
}

// From a set size on, a sort is done by a worker that delivers the keys in order, and the model
// then reads each page by the keys of its rows. The window stays responsive, at the price of a
// moment with blank rows that callers must expect.
void DataGridTest::bigListsAreSortedOnAWorkerAndReadByTheirKeys()
{
    PagedQueryModel model;
    model.setPageSize(50, 4);
    // Lists of 1000 rows or more go to the worker. The 4000 rows used here lie above that bound
    // and the 10 rows at the end below it.
    model.setSortApartFrom(1000);
    DataGrid grid;
    grid.setModel(&model);
    const QString select = QStringLiteral("select id, name, city, money from t where id <= ?");
    QVERIFY(model.setQuery(db(), select, {4000}, QStringLiteral("id")));
    QSignalSpy sorting(&model, &PagedQueryModel::sortingChanged);
    std::vector<int> ids;
    {
        // Lives in a block of its own so that it covers the sort and the reading of the pages, and
        // is gone before the reference query with its own order by runs.
        StatementLog log(db());
        model.sortByField(QStringLiteral("city"), Qt::DescendingOrder);
        // At once: blank rows while the worker sorts, and a line over them that says so.
        QVERIFY(model.isSorting());
        QVERIFY(!model.value(0, QStringLiteral("id")).isValid());
        QVERIFY(!model.data(model.index(0, 0)).isValid());
        QVERIFY(grid.isCounting());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isSorting(), 10000);
        QVERIFY(!grid.isCounting());
        // One signal when the sort began and one when it ended.
        QCOMPARE(sorting.count(), 2);
        QCOMPARE(model.rowCount(), 4000);
        for (int row = 0; row < model.rowCount(); ++row)
            ids.push_back(model.value(row, QStringLiteral("id")).toInt());
        // Checked after all 4000 rows were read, 80 pages of 50, so having the sorted keys does
        // not mean that the rows pile up in memory.
        QVERIFY(model.cachedPages() <= 4);
        // The window's connection read pages by their keys and never sorted the rows itself.
        QVERIFY2(log.containing(QStringLiteral("order by")).isEmpty(),
            qPrintable(log.containing(QStringLiteral("order by")).join(QLatin1Char('\n'))));
        QVERIFY(!log.containing(QStringLiteral(" in (")).isEmpty());
    }
    // The reference is the order the database gives itself, with id deciding among equal cities,
    // so the worker's sort has to break ties by the key too.
    std::vector<int> expected;
    QSqlQuery q = Db::query(db(), QStringLiteral("select id from t where id <= 4000 order by city desc, id"));
    while (q.next())
        expected.push_back(q.value(0).toInt());
    QVERIFY(ids == expected);
    QCOMPARE(model.value(0, QStringLiteral("city")).toString(), QStringLiteral("杭州"));
    // Descending by city puts the 2000 odd ids first, so the lowest even id follows at row 2000.
    QCOMPARE(model.findRow(QStringLiteral("id"), 2), 2000);

    // Keys that are texts (a sales list's numbers) page the same way.
    QVERIFY(model.setQuery(db(), select, {4000}, QStringLiteral("name")));
    // Money grows with the id, so descending order starts at 客户4000. Row 1234 holds id 2766 and
    // 客户3990 stands at row 10.
    model.sortByField(QStringLiteral("money"), Qt::DescendingOrder);
    QTRY_VERIFY_WITH_TIMEOUT(!model.isSorting(), 10000);
    QCOMPARE(model.value(0, QStringLiteral("name")).toString(), QStringLiteral("客户4000"));
    QCOMPARE(model.value(3999, QStringLiteral("name")).toString(), QStringLiteral("客户0001"));
    QCOMPARE(model.value(1234, QStringLiteral("id")).toInt(), 4000 - 1234);
    QCOMPARE(model.findRow(QStringLiteral("name"), QStringLiteral("客户3990")), 10);

    // Another query before the sorted keys come: they are dropped, and a small list sorts in SQL at once.
    model.sortByField(QStringLiteral("name"), Qt::DescendingOrder);
    QVERIFY(model.isSorting());
    QVERIFY(model.setQuery(db(), select, {10}, QStringLiteral("id")));
    // The new query ends the sort at once and does not wait for the worker. The chosen order
    // itself carries over, so ids 1 to 10 show with 10 first, sorted by the database because the
    // list is short.
    QVERIFY(!model.isSorting());
    QVERIFY(!grid.isCounting());
    QCOMPARE(model.value(0, QStringLiteral("id")).toInt(), 10);
    // Leaves time for the dropped keys to arrive. If they were still taken in, the rows would be
    // those of the 4000-row list.
    QTest::qWait(300);
    QCOMPARE(model.rowCount(), 10);
    QCOMPARE(model.value(9, QStringLiteral("id")).toInt(), 1);
}

// Defines which rows a command applies to: the selected ones together with the current one, in row
// order. A user who just opened a list can thus act on its first row without selecting it.
void DataGridTest::rowsToActOnAreSelectedOrCurrent()
{
    PagedQueryModel model;
    QVERIFY(model.setQuery(db(), QStringLiteral("select id from t where id <= 20"), {}, QStringLiteral("id")));
    DataGrid grid;
    grid.setModel(&model);
    grid.show();
    // The list opens on its first row, current and not selected.
    QVERIFY(grid.selectedRows().isEmpty());
    QCOMPARE(grid.rowsToActOn(), QList<int>({0}));
    grid.setCurrentRow(4);
    QCOMPARE(grid.rowsToActOn(), QList<int>({4}));
    QItemSelectionModel* selection = grid.view()->selectionModel();
    // Row 7 is selected before row 2, and row 4 is current from before. The answer is 2, 4, 7, so
    // the order of clicking does not matter.
    selection->select(model.index(7, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(grid.rowsToActOn(), QList<int>({2, 4, 7}));
    grid.selectAllRows();
    QCOMPARE(grid.selectedRows().size(), 20);
    // Read anew, and read into from nothing, it is on its first row again; an empty list has none.
    QVERIFY(model.setQuery(db(), QStringLiteral("select id from t where id > ?"), {10}, QStringLiteral("id")));
    // A new query drops the selection of all 20 rows and puts the current row back to the first.
    // Without that, a command could hit rows the user picked in another list.
    QCOMPARE(grid.rowsToActOn(), QList<int>({0}));
    QVERIFY(model.setQuery(db(), QStringLiteral("select id from t where id < ?"), {0}, QStringLiteral("id")));
    // An empty list has current row -1, and rowsToActOn() is empty instead of holding that -1, so
    // callers can loop over it without a check.
    QCOMPARE(grid.currentRow(), -1);
    QVERIFY(grid.rowsToActOn().isEmpty());
    QStandardItemModel filled;
    // The model is empty when it is set, and its rows are added later. The first row has to become
    // current on insertion too, not just on a reset.
    grid.setModel(&filled);
    QVERIFY(grid.rowsToActOn().isEmpty());
    filled.appendRow(new QStandardItem(QStringLiteral("甲")));
    filled.appendRow(new QStandardItem(QStringLiteral("乙")));
    QCOMPARE(grid.rowsToActOn(), QList<int>({0}));
}

// Exports 30 rows through a cache of two pages of 7, so the export has to page through the query.
// Titles, the number column and the footer are written, and the hidden city column is left out.
void DataGridTest::exportToXlsxReadsBackWithOpenpyxl()
{
    PagedQueryModel model;
    model.setPageSize(7, 2);
    QVERIFY(model.setQuery(
        db(), QStringLiteral("select id, name, money, city from t where id <= 30"), {}, QStringLiteral("id")));
    model.setRowNumberColumn(QStringLiteral("序号"));
    model.setTitle(QStringLiteral("name"), QStringLiteral("姓名"));
    model.setFormat(QStringLiteral("money"), PagedQueryModel::Format::Number, 2);
    DataGrid grid;
    grid.setModel(&model);
    grid.setColumnHidden(QStringLiteral("city"), true);
    grid.setFooter(QStringLiteral("money"), DataGrid::FooterKind::Sum);
    const QString file = m_dir->path() + QStringLiteral("/out.xlsx");
    QString error;
    QVERIFY2(grid.exportTo(file, DataGrid::ExportFormat::Xlsx, &error), qPrintable(error));
    const QJsonArray rows = readBack(file, QStringLiteral("xlsx"));
    // One row of titles, 30 rows of data and one footer row, so index 30 is the last record and
    // index 31 the footer.
    QCOMPARE(rows.size(), 1 + 30 + 1);
    QCOMPARE(rows[0].toArray().toVariantList(),
        QVariantList({QStringLiteral("序号"), QStringLiteral("id"), QStringLiteral("姓名"), QStringLiteral("money")}));
    const QJsonArray row30 = rows[30].toArray();
    QCOMPARE(row30[0].toDouble(), 30.0);
    QCOMPARE(row30[2].toString(), QStringLiteral("客户0030"));
    QCOMPARE(row30[3].toDouble(), 15.0);
    QCOMPARE(rows[31].toArray()[3].toString(), QStringLiteral("232.50"));
}

// One name holds a comma, quotes and a line break, all of which force quoting in CSV. If the line
// break were not quoted, the reader would find more than the 4 rows of title and data.
void DataGridTest::exportToCsvKeepsCommasQuotesAndChinese()
{
    QVERIFY(
        Db::exec(db(), QStringLiteral("update t set name = ? where id = 1"), {QStringLiteral("王\"小,二\"\n第二行")}));
    PagedQueryModel model;
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name from t where id <= 3"), {}, QStringLiteral("id")));
    DataGrid grid;
    grid.setModel(&model);
    const QString file = m_dir->path() + QStringLiteral("/out.csv");
    QVERIFY(grid.exportTo(file, DataGrid::ExportFormat::Csv));
    const QJsonArray rows = readBack(file, QStringLiteral("csv"));
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[1].toArray()[1].toString(), QStringLiteral("王\"小,二\"\n第二行"));
    QCOMPARE(rows[3].toArray()[1].toString(), QStringLiteral("客户0003"));
}

// A text that a spreadsheet would take for a formula gets an apostrophe in front. That concerns
// texts starting with =, +, -, @, a tab or a carriage return, unless they are plain numbers or a
// lone dash. In the tab-separated file, tabs and carriage returns inside a cell become spaces as
// well, since they would break its columns and lines.
void DataGridTest::exportedTextNeverStartsAFormula_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("csv"); // as Python's csv module reads it back
    QTest::addColumn<QString>("text"); // the cell of the tab-separated file
    // An imported value a spreadsheet ran when it opened the export.
    QTest::newRow("a command") << "=cmd|' /C calc'!A0"
                               << "'=cmd|' /C calc'!A0"
                               << "'=cmd|' /C calc'!A0";
    QTest::newRow("plus") << "+1+cmd|' /C calc'!A0"
                          << "'+1+cmd|' /C calc'!A0"
                          << "'+1+cmd|' /C calc'!A0";
    QTest::newRow("minus") << "-2+3"
                           << "'-2+3"
                           << "'-2+3";
    QTest::newRow("at") << "@SUM(A1:A9)"
                        << "'@SUM(A1:A9)"
                        << "'@SUM(A1:A9)";
    QTest::newRow("tab") << "\t=1+1"
                         << "'\t=1+1"
                         << "' =1+1";
    QTest::newRow("carriage return") << "\r=1+1"
                                     << "'\r=1+1"
                                     << "' =1+1";
    // Numbers stay numbers, a dash stays a dash, other texts as they are.
    QTest::newRow("negative amount") << "-12.50"
                                     << "-12.50"
                                     << "-12.50";
    // A leading plus is kept without an apostrophe when the rest is a number, so phone numbers are
    // exported unchanged.
    QTest::newRow("international number") << "+8613900001111"
                                          << "+8613900001111"
                                          << "+8613900001111";
    QTest::newRow("a dash") << "-"
                            << "-"
                            << "-";
    QTest::newRow("text") << "王小二=老王"
                          << "王小二=老王"
                          << "王小二=老王";
}

// Writes the value into the first record and exports it twice, since the two formats treat tabs
// and carriage returns inside a cell differently.
void DataGridTest::exportedTextNeverStartsAFormula()
{
    QFETCH(QString, value);
    QFETCH(QString, csv);
    QFETCH(QString, text);
    QVERIFY(Db::exec(db(), QStringLiteral("update t set name = ? where id = 1"), {value}));
    PagedQueryModel model;
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name from t where id <= 2"), {}, QStringLiteral("id")));
    DataGrid grid;
    grid.setModel(&model);
    const QString csvFile = m_dir->path() + QStringLiteral("/formula.csv");
    QVERIFY(grid.exportTo(csvFile, DataGrid::ExportFormat::Csv));
    const QJsonArray rows = readBack(csvFile, QStringLiteral("csv"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1].toArray()[1].toString(), csv);
    const QString textFile = m_dir->path() + QStringLiteral("/formula.txt");
    QVERIFY(grid.exportTo(textFile, DataGrid::ExportFormat::Text));
    QFile f(textFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.value(1).split(QLatin1Char('\t')).value(1), text);
}

// The chosen path has no extension, so it comes from the filter picked in the dialog: list with
// the text filter becomes list.txt. The returned path is the one really written, and the caller
// should use it instead of the one typed.
void DataGridTest::exportWithDialogAddsTheExtensionAndSaysDone()
{
    PagedQueryModel model;
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name from t where id <= 3")));
    DataGrid grid;
    grid.setModel(&model);
    ScriptedFileDialogs dialogs;
    ScriptedMessages messages;
    // The expected message is announced before the export, because it opens while
    // exportWithDialog() is still running.
    messages.expect(MsgIcon::Information, QStringLiteral("导出完成"));
    dialogs.queueFile(m_dir->path() + QStringLiteral("/list"), QStringLiteral("文本文件(*.txt)"));
    const QString written = grid.exportWithDialog(QStringLiteral("Excel文件(*.xlsx)|*.xlsx|文本文件(*.txt)|*.txt"));
    VERIFY_MESSAGES(messages);
    QCOMPARE(written, m_dir->path() + QStringLiteral("/list.txt"));
    QCOMPARE(dialogs.captions, QStringList({QStringLiteral("导出文件")}));
    QFile f(written);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines[0], QStringLiteral("id\tname"));
    QCOMPARE(lines[3], QStringLiteral("3\t客户0003"));
    // Cancelling the dialog writes nothing and says nothing.
    QVERIFY(grid.exportWithDialog(QStringLiteral("文本文件(*.txt)|*.txt")).isEmpty());
    // No further file was queued, so the second dialog counts as cancelled. The export returns an
    // empty path, and no message beyond the one announced may have appeared.
    VERIFY_MESSAGES(messages);
}

// Stopping an export must leave neither the target file nor the .part file beside it. The caller
// gets false and a text that names the cancellation, which sets it apart from a write error.
void DataGridTest::cancelledExportLeavesNoFile()
{
    PagedQueryModel model;
    QVERIFY(model.setQuery(db(), QStringLiteral("select * from t")));
    DataGrid grid;
    grid.setModel(&model);
    grid.show();
    const QString file = m_dir->path() + QStringLiteral("/big.csv");
    QTimer cancel;
    // exportTo() blocks until it is finished, so the cancel has to come from inside it. The timer
    // fires whenever the export lets events through, and does nothing until the progress dialog
    // exists as a child of the grid.
    QObject::connect(&cancel, &QTimer::timeout, &grid, [&grid] {
        if (auto* progress = grid.findChild<QProgressDialog*>())
            progress->cancel();
    });
    cancel.start(0);
    QString error;
    QVERIFY(!grid.exportTo(file, DataGrid::ExportFormat::Csv, &error));
    QCOMPARE(error, QStringLiteral("导出已取消。"));
    QVERIFY(!QFile::exists(file));
    QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
}

// Covers both sides of the limit: a text of exactly the greatest length stays whole, and one
// character more makes it lose its end to the mark.
void DataGridTest::longCellIsCutToWhatAWorkbookHolds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QString>("kept"); // the text before the mark
    const int max = DataGrid::kMaxCellLength;
    // The mark counts towards the limit, so a cut text keeps this many units of its own. Lengths
    // are QString sizes in UTF-16 units, which is why a Chinese character counts as one, as the
    // next rows show.
    const int room = max - int(DataGrid::cutMark().size());
    QTest::newRow("short") << QStringLiteral("abc") << false << QStringLiteral("abc");
    QTest::newRow("exactly full") << QString(max, QLatin1Char('a')) << false << QString(max, QLatin1Char('a'));
    QTest::newRow("one over") << QString(max + 1, QChar(0x4E2D)) << true << QString(room, QChar(0x4E2D));
    // A character outside the basic plane that would be split at the cut goes whole.
    const QString pair = QString::fromUcs4(U"\U0002000B");
    // The character takes two units, at positions room - 1 and room, so a cut after room units
    // would leave half of it. It is dropped whole, and the result is one unit shorter than the
    // limit allows.
    const QString text = QString(room - 1, QLatin1Char('x')) + pair + QString(100, QLatin1Char('y'));
    QTest::newRow("no half character") << text << true << QString(room - 1, QLatin1Char('x'));
}

void DataGridTest::longCellIsCutToWhatAWorkbookHolds()
{
    QFETCH(QString, text);
    QFETCH(bool, cut);
    QFETCH(QString, kept);
    // Starts as the opposite of the expected answer, so fitCell() has to set it in both cases. A
    // flag written just when the text is cut would fail on the short texts.
    bool wasCut = !cut;
    const QString fitted = DataGrid::fitCell(text, &wasCut);
    QCOMPARE(wasCut, cut);
    QVERIFY(fitted.size() <= DataGrid::kMaxCellLength);
    QCOMPARE(fitted, cut ? kept + DataGrid::cutMark() : kept);
}

// The title is plain text and must be escaped in the HTML, or its angle brackets would be read as
// a tag. The last of the 60 names shows that the table does not stop at the first page of the
// model.
void DataGridTest::printPreviewRendersAllRows()
{
    PagedQueryModel model;
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name from t where id <= 60")));
    DataGrid grid;
    grid.setModel(&model);
    const QString html = grid.toHtml(QStringLiteral("客户<列表>"));
    QVERIFY(html.contains(QStringLiteral("客户&lt;列表&gt;")));
    QVERIFY(html.contains(QStringLiteral("<td>客户0060</td>")));
    ScriptedFileDialogs dialogs(m_dir->path());
    grid.printPreview(QStringLiteral("客户列表"));
    QCOMPARE(dialogs.previewTitles, QStringList({QStringLiteral("客户列表")}));
    // The size is a rough sign that the preview produced real content and not an empty file.
    QVERIFY(QFileInfo(dialogs.previewFiles.first()).size() > 1000);
}

// A cancelAt of -1 lets the work run to its end; another value is the row at which the progress
// window is cancelled.
void DataGridTest::printLaysOutEveryRowOrStopsOnCancel_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("to the end") << -1;
    QTest::newRow("cancelled at row 1000") << 1000;
}

// Prints 3000 rows, first straight to a PDF file and then through the preview, either to the end
// or stopped on the way. The PDF text is read back, so the check covers what lies on the pages and
// not just what the grid reports.
void DataGridTest::printLaysOutEveryRowOrStopsOnCancel()
{
    QFETCH(int, cancelAt);
    const bool complete = cancelAt < 0;
    PagedQueryModel model;
    model.setPageSize(100, 2);
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name, city from t where id <= 3000")));
    DataGrid grid;
    grid.setModel(&model);
    grid.show();
    // The four digits are padded as in init(), so looking for id 1 searches for 客户0001 and cannot
    // match a longer number such as 1000.
    const auto holdsRow = [](const QString& text, int id) {
        return text.contains(QStringLiteral("客户%1").arg(id, 4, 10, QLatin1Char('0')));
    };

    // The typed entry point, straight to a PDF file.
    const QString direct = m_dir->path() + QStringLiteral("/direct.pdf");
    {
        // Created before print(), which shows its progress window and does not return until the
        // work is over. The block ends the watch so that the preview below gets one of its own.
        ProgressWatch watch(cancelAt);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(direct);
        // print() reports whether it got to the end, so a cancelled run has to return false.
        QCOMPARE(grid.print(&printer, QStringLiteral("客户列表")), complete);
        QCOMPARE(watch.title, QStringLiteral("正在准备打印，请稍候..."));
        // Captioned with its work, not the program's name.
        QCOMPARE(watch.caption, QStringLiteral("正在准备打印"));
        QCOMPARE(watch.maximum, 3000);
        QVERIFY(watch.cancelEnabled);
        QCOMPARE(watch.cancelled, !complete);
    }
    // The progress window may be deleted or kept hidden for the next use, and either is accepted.
    // It must not stay on screen.
    QVERIFY(!grid.findChild<TfrmShowProgress*>() || !grid.findChild<TfrmShowProgress*>()->isVisible());
    const QString text = PdfTools::text(direct);
    QVERIFY(text.contains(QStringLiteral("客户列表")));
    // Holds for a cancelled print too: what was laid out before the stop is still in the file.
    QVERIFY(holdsRow(text, 1));
    if (complete) {
        // Collects the missing ids before failing, so the message tells a single lost row at a
        // page break from a layout that ended early.
        QList<int> missing;
        for (int id = 1; id <= 3000; ++id) {
            if (!holdsRow(text, id))
                missing << id;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1 rows missing").arg(missing.size())));
        QVERIFY(PdfTools::pages(direct) > 10);
    } else {
        // The stop came at row 1000, and 1100 leaves some room for rows already under way. Row
        // 3000 shows that the layout did not run on to the end.
        QVERIFY(!holdsRow(text, 1100));
        QVERIFY(!holdsRow(text, 3000));
    }

    // The preview: a stopped layout shows nothing.
    ScriptedFileDialogs dialogs(m_dir->path());
    ProgressWatch watch(cancelAt);
    grid.printPreview(QStringLiteral("客户列表"));
    // The title is recorded in both cases, so the preview is opened before the layout runs. A
    // cancelled one ends up among the abandoned previews, with no file made.
    QCOMPARE(dialogs.previewTitles, QStringList {QStringLiteral("客户列表")});
    if (complete) {
        QCOMPARE(dialogs.previewFiles.size(), 1);
        QVERIFY(dialogs.abandonedPreviews.isEmpty());
        const QString previewText = PdfTools::text(dialogs.previewFiles.first());
        QVERIFY(holdsRow(previewText, 1));
        QVERIFY(holdsRow(previewText, 3000));
    } else {
        QVERIFY(dialogs.previewFiles.isEmpty());
        QCOMPARE(dialogs.abandonedPreviews, QStringList {QStringLiteral("客户列表")});
    }
}

ORVANE_TEST_CLASS(DataGridTest)
#include "tst_datagrid.moc"
