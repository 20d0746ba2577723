#include "platform/DataGrid.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/ReportRunner.h"
#include "tests/support/SqlTrace.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestMain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <set>

namespace {
const QString kConn = QStringLiteral("pagedkeys");
const QString kSelect = QStringLiteral("select id, name, money, city from t");
constexpr int kRows = 5000;

// The statements of a log that read rows past the first page by walking those before them.
QStringList offsetWalks(const StatementLog& log)
{
    static const QRegularExpression offset(
        QStringLiteral("\\bOFFSET\\s+(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    QStringList walks;
    for (const QString& s : log.statements) {
        const QRegularExpressionMatch m = offset.match(s);
        if (m.hasMatch() && m.captured(1).toInt() > 0)
            walks << s;
    }
    return walks;
}

// A worker's set-up that holds the worker back for a while, so that its keys are still to come.
std::function<void(const QSqlDatabase&)> slowWorker(int ms)
{
    return [ms](const QSqlDatabase&) { QThread::msleep(ms); };
}

/** Holds the workers back until the test lets them go (or ten seconds passed, so that a failing test still ends). */
class Gate
{
public:
    std::function<void(const QSqlDatabase&)> setUp() const
    {
        return [open = m_open](const QSqlDatabase&) {
            for (int i = 0; i < 1000 && !*open; ++i)
                QThread::msleep(10);
        };
    }
    void open() { *m_open = true; }

private:
    std::shared_ptr<std::atomic<bool>> m_open = std::make_shared<std::atomic<bool>>(false);
};
} // namespace

/** Pages of a big list read by the keys a worker reads in order, never by walking the rows on the window thread. */
class PagedKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void farPagesAreReadByTheirKeysNotByWalkingTheRows();
    void rowsWaitingForTheirKeysShowBlankThenFill();
    void keysOfAnEarlierQueryOrOrderAreDropped_data();
    void keysOfAnEarlierQueryOrOrderAreDropped();
    void exportsSumsSelectionAndFindReachEveryRowWhileKeysAreRead();
    void keysThatRepeatOrAWorkerThatCannotReadKeepOffsetPages();

private:
    QSqlDatabase db() const { return Db::connection(kConn); }
    // The ids of the rows in an order, as SQLite sorts them itself.
    QList<int> idsInOrder(const QString& orderBy) const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void PagedKeysTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(Db::open(kConn, m_dir->path() + QStringLiteral("/k.db"), Db::OpenMode::Create));
    QVERIFY(Db::exec(db(),
        QStringLiteral("create table t (id integer primary key, name varchar(40) collate nocase, money real, "
                       "city text)")));
    Db::Transaction tx(db());
    // Cities in an order of their own, so that the list's order is none of the table's.
    static const char* const cities[] = {"杭州", "宁波", "温州", "绍兴", "嘉兴", "湖州", "台州"};
    for (int i = 1; i <= kRows; ++i) {
        QVERIFY(Db::exec(db(), QStringLiteral("insert into t values (?, ?, ?, ?)"),
            {i, QStringLiteral("客户%1").arg((i * 7919) % 10007, 5, 10, QLatin1Char('0')), i * 0.5,
                QString::fromUtf8(cities[(i * 31) % 7])}));
    }
    QVERIFY(tx.commit());
}

void PagedKeysTest::cleanup()
{
    Db::close(kConn);
    m_dir.reset();
}

QList<int> PagedKeysTest::idsInOrder(const QString& orderBy) const
{
    QList<int> ids;
    QSqlQuery q = Db::query(db(), QStringLiteral("select id from t order by ") + orderBy);
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}

void PagedKeysTest::farPagesAreReadByTheirKeysNotByWalkingTheRows()
{
    PagedQueryModel model;
    model.setPageSize(50, 4);
    model.setDefaultOrder(QStringLiteral("city desc, name"));
    DataGrid grid;
    grid.setModel(&model);
    grid.resize(500, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    SqlTrace trace;
    StatementLog log(db());
    QVERIFY(model.setQuery(db(), kSelect, {}, QStringLiteral("id")));
    QCOMPARE(model.rowCount(), kRows);
    const QList<int> expected = idsInOrder(QStringLiteral("city desc, name, id"));
    const int nameColumn = model.columnOfField(QStringLiteral("name"));
    const QString lastName
        = Db::scalar(db(), QStringLiteral("select name from t where id = ?"), {expected.last()}).toString();

    // Scrolled to the end, the view fills its last rows.
    grid.view()->scrollToBottom();
    QTRY_COMPARE_WITH_TIMEOUT(model.data(model.index(kRows - 1, nameColumn)).toString(), lastName, 10000);
    // And every row the view or a command reads stands where SQLite's own order puts it.
    for (int row = 0; row < kRows; row += 37)
        QCOMPARE(model.value(row, QStringLiteral("id")).toInt(), expected[row]);
    QCOMPARE(model.value(kRows - 1, QStringLiteral("id")).toInt(), expected.last());

    // The window's connection never walked the rows before a page; the worker read the keys in order.
    QVERIFY2(offsetWalks(log).isEmpty(), qPrintable(offsetWalks(log).join(QLatin1Char('\n'))));
    QVERIFY(!log.containing(QStringLiteral(" IN (")).isEmpty());
    QCOMPARE(trace.statements(QStringLiteral("SELECT \"id\" FROM"), SqlTrace::Thread::Window), QStringList());
    QCOMPARE(trace.statements(QStringLiteral("SELECT \"id\" FROM"), SqlTrace::Thread::Other).size(), 1);
}

void PagedKeysTest::rowsWaitingForTheirKeysShowBlankThenFill()
{
    PagedQueryModel model;
    model.setPageSize(50, 4);
    Gate gate;
    model.setWorkerSetUp(gate.setUp());
    DataGrid grid;
    grid.setModel(&model);
    // The look of a row reads its values; rows still waiting for their keys are not asked about.
    std::set<int> looked;
    grid.setCellLook([&](int row, int, bool) {
        looked.insert(row);
        model.value(row, QStringLiteral("money"));
        return DataGrid::CellLook {};
    });
    grid.resize(500, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy keys(&model, &PagedQueryModel::keysRead);
    StatementLog log(db());
    QVERIFY(model.setQuery(db(), kSelect, {}, QStringLiteral("id")));
    QVERIFY(model.isReadingKeys());
    const int nameColumn = model.columnOfField(QStringLiteral("name"));
    // The first page is there at once.
    QCOMPARE(model.data(model.index(0, 0)).toInt(), 1);

    grid.view()->scrollToBottom();
    QCoreApplication::processEvents();
    grid.view()->viewport()->repaint();
    const int bottom = grid.view()->rowAt(grid.view()->viewport()->height() - 2);
    QCOMPARE(bottom, kRows - 1);
    // Blank for now: no text, no box, and nothing read for them.
    QVERIFY(model.isRowPending(bottom));
    QVERIFY(!model.data(model.index(bottom, nameColumn)).isValid());
    QVERIFY(!model.data(model.index(bottom, nameColumn), Qt::TextAlignmentRole).isValid());
    QVERIFY(looked.empty() || *looked.rbegin() < 50);
    QVERIFY2(offsetWalks(log).isEmpty(), qPrintable(offsetWalks(log).join(QLatin1Char('\n'))));

    // The keys come: the rows fill where the view shows them, with no reset (the current row stays).
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    grid.view()->setCurrentIndex(model.index(bottom - 3, nameColumn));
    gate.open();
    QVERIFY(keys.wait(10000));
    QVERIFY(!model.isReadingKeys());
    QVERIFY(!model.isRowPending(bottom));
    QTRY_VERIFY(looked.count(bottom));
    QCOMPARE(model.data(model.index(bottom, nameColumn)).toString(),
        Db::scalar(db(), QStringLiteral("select name from t where id = ?"), {kRows}).toString());
    QCOMPARE(reset.count(), 0);
    QCOMPARE(grid.view()->currentIndex().row(), bottom - 3);
    QVERIFY2(offsetWalks(log).isEmpty(), qPrintable(offsetWalks(log).join(QLatin1Char('\n'))));
}

void PagedKeysTest::keysOfAnEarlierQueryOrOrderAreDropped_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("firstId");
    QTest::addColumn<int>("lastId");
    QTest::addColumn<int>("keysRead");
    QTest::newRow("a query of one page") << QStringLiteral("query") << 30 << 1 << 30 << 0;
    QTest::newRow("rows deleted, read again") << QStringLiteral("refresh") << 2500 << 1 << 2500 << 1;
    QTest::newRow("another default order") << QStringLiteral("order") << kRows << kRows << 1 << 1;
    QTest::newRow("sorted by a column") << QStringLiteral("sort") << kRows << kRows << 1 << 1;
    QTest::newRow("cleared") << QStringLiteral("clear") << 0 << 0 << 0 << 0;
}

void PagedKeysTest::keysOfAnEarlierQueryOrOrderAreDropped()
{
    QFETCH(QString, change);
    QFETCH(int, rows);
    QFETCH(int, firstId);
    QFETCH(int, lastId);
    QFETCH(int, keysRead);
    PagedQueryModel model;
    model.setPageSize(50, 4);
    model.setPagesByKeys(true);
    model.setWorkerSetUp(slowWorker(300));
    model.setDefaultOrder(QStringLiteral("id"));
    QVERIFY(model.setQuery(db(), kSelect, {}, QStringLiteral("id")));
    QVERIFY(model.isReadingKeys());
    QSignalSpy keys(&model, &PagedQueryModel::keysRead);
    // While the worker reads the keys of the whole table in the order of the ids:
    if (change == QLatin1String("query")) {
        QVERIFY(model.setQuery(db(), kSelect + QStringLiteral(" where id <= 30"), {}, QStringLiteral("id")));
    } else if (change == QLatin1String("refresh")) {
        QVERIFY(Db::exec(db(), QStringLiteral("delete from t where id > 2500")));
        QVERIFY(model.refresh());
    } else if (change == QLatin1String("order")) {
        model.setDefaultOrder(QStringLiteral("id desc"));
    } else if (change == QLatin1String("sort")) {
        model.sortByField(QStringLiteral("id"), Qt::DescendingOrder);
    } else {
        model.clear();
    }
    // Long enough for the earlier keys to come, had they not been dropped.
    QTest::qWait(800);
    QTRY_VERIFY_WITH_TIMEOUT(!model.isReadingKeys(), 10000);
    QCOMPARE(keys.count(), keysRead);
    QCOMPARE(model.rowCount(), rows);
    if (rows == 0)
        return;
    QCOMPARE(model.data(model.index(0, 0)).toInt(), firstId);
    QCOMPARE(model.data(model.index(rows - 1, 0)).toInt(), lastId);
    QCOMPARE(model.data(model.index(rows / 2, 0)).toInt(), firstId < lastId ? rows / 2 + 1 : rows - rows / 2);
}

void PagedKeysTest::exportsSumsSelectionAndFindReachEveryRowWhileKeysAreRead()
{
    PagedQueryModel model;
    model.setPageSize(50, 4);
    Gate gate;
    model.setWorkerSetUp(gate.setUp());
    DataGrid grid;
    grid.setModel(&model);
    grid.setFooter(QStringLiteral("money"), DataGrid::FooterKind::Sum);
    grid.setFooter(QStringLiteral("id"), DataGrid::FooterKind::Count, QStringLiteral("记录数："));
    grid.resize(500, 400);
    grid.show();
    QVERIFY(model.setQuery(db(), kSelect, {}, QStringLiteral("id")));
    QVERIFY(model.isReadingKeys());
    // Every row counted and summed: 0.5 × (1 + … + 5000).
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("money"))), QStringLiteral("6251250.00"));
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("id"))), QStringLiteral("记录数：5000"));
    // A command reads any row at once, blank or not in the view.
    QCOMPARE(model.value(kRows - 1, QStringLiteral("id")).toInt(), kRows);
    QCOMPARE(model.findRow(QStringLiteral("id"), 4321), 4320);
    grid.view()->selectAll();
    const QList<int> selected = grid.selectedRows();
    QCOMPARE(selected.size(), kRows);
    QCOMPARE(model.value(selected.last(), QStringLiteral("id")).toInt(), kRows);
    // The export writes every row, read in one pass: Python's csv module finds each id once.
    const QString file = m_dir->path() + QStringLiteral("/all.csv");
    QVERIFY(grid.exportTo(file, DataGrid::ExportFormat::Csv));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import csv,sys\n"
                           "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
                           "ids=sorted(int(r[0]) for r in rows if r and r[0].isdigit())\n"
                           "print(len(ids), ids==list(range(1,len(ids)+1)))"),
            file});
    QVERIFY(python.waitForFinished(30000));
    const QStringList answer = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    QCOMPARE(answer.value(0), QString::number(kRows));
    QCOMPARE(answer.value(1), QStringLiteral("True"));
    QVERIFY(model.isReadingKeys());
    // The same once the keys are in.
    QSignalSpy keys(&model, &PagedQueryModel::keysRead);
    gate.open();
    QVERIFY(keys.wait(10000));
    QCOMPARE(model.findRow(QStringLiteral("id"), 4321), 4320);
    QCOMPARE(model.value(kRows - 1, QStringLiteral("id")).toInt(), kRows);
    QCOMPARE(grid.footerText(0, grid.columnOf(QStringLiteral("money"))), QStringLiteral("6251250.00"));
}

void PagedKeysTest::keysThatRepeatOrAWorkerThatCannotReadKeepOffsetPages()
{
    PagedQueryModel model;
    model.setPageSize(50, 4);
    model.setPagesByKeys(true);
    model.setDefaultOrder(QStringLiteral("city, id"));
    // A key column that names many rows: keys would show one row of a city over and over.
    QVERIFY(model.setQuery(db(), kSelect, {}, QStringLiteral("city")));
    QVERIFY(model.isReadingKeys());
    QTRY_VERIFY_WITH_TIMEOUT(!model.isReadingKeys(), 10000);
    const QList<int> expected = idsInOrder(QStringLiteral("city, id"));
    QCOMPARE(model.data(model.index(kRows - 1, 0)).toInt(), expected.last());
    QCOMPARE(model.data(model.index(2345, 0)).toInt(), expected[2345]);

    // A query over rows the worker cannot see (a table of the window's connection alone): not told, read as before.
    QVERIFY(Db::exec(db(), QStringLiteral("create temp table mine as select * from t")));
    QSignalSpy failed(&model, &PagedQueryModel::readFailed);
    model.setDefaultOrder({});
    QVERIFY(model.setQuery(db(), QStringLiteral("select id, name from temp.mine"), {}, QStringLiteral("id")));
    QTRY_VERIFY_WITH_TIMEOUT(!model.isReadingKeys(), 10000);
    QVERIFY(!model.isRowPending(kRows - 1));
    QCOMPARE(model.data(model.index(kRows - 1, 0)).toInt(), kRows);
    QCOMPARE(model.data(model.index(2345, 0)).toInt(), 2346);
    QCOMPARE(failed.count(), 0);
}

ORVANE_TEST_CLASS(PagedKeysTest)

#include "tst_pagedkeys.moc"
