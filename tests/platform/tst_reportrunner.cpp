#include "platform/DataGrid.h"
#include "platform/GridReport.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/ReportRunner.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

const QString kConn = QStringLiteral("reports");

// Long enough never to end by itself within a test: only an interrupt ends it.
const QString kEndless = QStringLiteral(
    "with recursive c(x) as (select 1 union all select x + 1 from c where x < 4000000000) select count(*) from c");

/** What a worker saw, for the test to read once the worker is gone. */
struct Seen
{
    std::atomic<bool> started {false};
    std::atomic<bool> interrupted {false};
    std::atomic<bool> otherThread {false};
    std::atomic<int> applied {0};
};

} // namespace

/** The shared piece that counts a report on a worker and fills a grid with its answer. */
class ReportRunnerTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void aReportCountsOnAWorkerAndFillsTheGrid();
    void aNewRunInterruptsTheOneBeforeAndDropsItsAnswer();
    void closingTheWindowStopsTheRun();
    void aFileTheWorkerCannotOpenIsTold();
    void resultRowsMoveToTheWindowConnectionAsAnImage();
    void attachedRowsAreSeenByAWorkerUnderTheSameName();

private:
    QSqlDatabase db() const { return Db::connection(kConn); }
    // A report that records what happened and answers the number of rows of t.
    static auto counting(const std::shared_ptr<Seen>& seen, const QString& sql)
    {
        return [seen, sql](const QSqlDatabase& worker) {
            seen->otherThread = QThread::currentThread() != qApp->thread();
            seen->started = true;
            QString error;
            const QVariant n = Db::scalar(worker, sql, {}, &error);
            // The endless statement ends only when interrupted, without an answer.
            seen->interrupted = !n.isValid() && !error.isEmpty();
            return n.isValid() ? n.toInt() : -1;
        };
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void ReportRunnerTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(Db::open(kConn, m_dir->path() + QStringLiteral("/r.db"), Db::OpenMode::Create));
    QVERIFY(Db::exec(db(), QStringLiteral("create table t (id integer primary key, name text collate nocase, money)")));
    Db::Transaction tx(db());
    for (int i = 1; i <= 300; ++i)
        QVERIFY(Db::exec(
            db(), QStringLiteral("insert into t values (?, ?, ?)"), {i, QStringLiteral("n%1").arg(i % 7), i * 0.25}));
    QVERIFY(tx.commit());
}

void ReportRunnerTest::cleanup()
{
    Db::close(kConn);
    m_dir.reset();
}

void ReportRunnerTest::aReportCountsOnAWorkerAndFillsTheGrid()
{
    DataGrid grid;
    auto* report = new GridReport(&grid, QStringLiteral("正在统计，请稍候……"));
    QSignalSpy filled(report, &GridReport::filled);
    auto seen = std::make_shared<Seen>();
    int answer = 0;
    report->run(db(), counting(seen, QStringLiteral("select count(*) from t")), [&](int n) {
        // The grid still says it counts while it is being filled.
        QVERIFY(grid.isCounting());
        answer = n;
        ++seen->applied;
    });
    // Until the answer comes the grid says so, in words and with the busy cursor.
    QVERIFY(report->isCounting());
    QVERIFY(grid.isCounting());
    QCOMPARE(grid.cursor().shape(), Qt::BusyCursor);
    QCOMPARE(grid.findChild<QLabel*>(QStringLiteral("countingLine"))->text(), QStringLiteral("正在统计，请稍候……"));
    QVERIFY(filled.wait(10000));
    QCOMPARE(answer, 300);
    QCOMPARE(seen->applied.load(), 1);
    QVERIFY(seen->otherThread);
    QVERIFY(!report->isCounting());
    QVERIFY(!grid.isCounting());
    QCOMPARE(grid.cursor().shape(), Qt::ArrowCursor);
    // The worker's connection is gone with it.
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList {kConn});
}

void ReportRunnerTest::aNewRunInterruptsTheOneBeforeAndDropsItsAnswer()
{
    ReportRunner runner;
    QSignalSpy done(&runner, &ReportRunner::done);
    auto slow = std::make_shared<Seen>();
    runner.run(db(), counting(slow, kEndless), [slow](int) { ++slow->applied; });
    QTRY_VERIFY(slow->started);
    auto fast = std::make_shared<Seen>();
    int answer = 0;
    runner.run(db(), counting(fast, QStringLiteral("select count(*) from t where id <= 10")), [&](int n) {
        answer = n;
        ++fast->applied;
    });
    // The first statement was interrupted before the second run began.
    QVERIFY(slow->interrupted);
    QVERIFY(done.wait(10000));
    QCOMPARE(answer, 10);
    QCOMPARE(fast->applied.load(), 1);
    QCOMPARE(done.count(), 1);
    // Its answer never comes, however long one waits for it.
    QTest::qWait(50);
    QCOMPARE(slow->applied.load(), 0);

    // stop() alone: nothing is applied and nothing is told.
    auto stopped = std::make_shared<Seen>();
    runner.run(db(), counting(stopped, kEndless), [stopped](int) { ++stopped->applied; });
    QTRY_VERIFY(stopped->started);
    runner.stop();
    QVERIFY(stopped->interrupted);
    QVERIFY(!runner.isRunning());
    QTest::qWait(50);
    QCOMPARE(stopped->applied.load(), 0);
    QCOMPARE(done.count(), 1);
}

void ReportRunnerTest::closingTheWindowStopsTheRun()
{
    auto* grid = new DataGrid;
    auto* report = new GridReport(grid);
    auto seen = std::make_shared<Seen>();
    report->run(db(), counting(seen, kEndless), [seen](int) { ++seen->applied; });
    QTRY_VERIFY(seen->started);
    delete grid;
    QVERIFY(seen->interrupted);
    QTest::qWait(50);
    QCOMPARE(seen->applied.load(), 0);
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList {kConn});
}

void ReportRunnerTest::aFileTheWorkerCannotOpenIsTold()
{
    ScriptedMessages messages;
    messages.expectPrefix(MsgIcon::Error, QStringLiteral("文件不存在"));
    DataGrid grid;
    auto* report = new GridReport(&grid);
    QSignalSpy filled(report, &GridReport::filled);
    auto seen = std::make_shared<Seen>();
    QVERIFY(QFile::rename(m_dir->path() + QStringLiteral("/r.db"), m_dir->path() + QStringLiteral("/moved.db")));
    report->run(db(), counting(seen, QStringLiteral("select 1")), [seen](int) { ++seen->applied; });
    QVERIFY(filled.wait(10000));
    QVERIFY(!seen->started);
    QCOMPARE(seen->applied.load(), 0);
    QVERIFY(!grid.isCounting());
    VERIFY_MESSAGES(messages);
}

void ReportRunnerTest::resultRowsMoveToTheWindowConnectionAsAnImage()
{
    // Made on the worker's read-only connection, grouped as the column compares.
    ReportRunner runner;
    QSignalSpy done(&runner, &ReportRunner::done);
    QByteArray image;
    QString workerError;
    runner.run(
        db(),
        [](const QSqlDatabase& worker) {
            QString error;
            QByteArray bytes;
            if (ReportResult::fill(worker,
                    QStringLiteral("select name, count(*) as n, sum(money) as money from t where id > ? group by name"),
                    {20}, &error))
                bytes = ReportResult::image(worker, &error);
            return std::pair {bytes, error};
        },
        [&](const std::pair<QByteArray, QString>& answer) {
            image = answer.first;
            workerError = answer.second;
        });
    QVERIFY(done.wait(10000));
    QVERIFY2(workerError.isEmpty(), qPrintable(workerError));
    QVERIFY(!image.isEmpty());

    ReportResult::Attached rows(QStringLiteral("stat_test"));
    QString error;
    QVERIFY2(rows.attach(db(), image, &error), qPrintable(error));
    PagedQueryModel model;
    QVERIFY(model.setQuery(db(), QStringLiteral("select * from ") + rows.table(), {}, QStringLiteral("name")));
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(Db::scalar(db(), QStringLiteral("select sum(n) from ") + rows.table()).toInt(), 280);
    // The window's connection writes as before, the rows beside it.
    {
        Db::Transaction tx(db());
        QVERIFY(tx.isActive());
        QVERIFY(Db::exec(db(), QStringLiteral("insert into t (name, money) values ('new', 1)")));
        QVERIFY(tx.commit());
    }
    // A second image replaces the first, whose rows are gone with it.
    const QString first = rows.table();
    QVERIFY(rows.attach(db(), image, &error));
    QVERIFY(rows.table() != first);
    QString gone;
    Db::scalar(db(), QStringLiteral("select count(*) from ") + first, {}, &gone);
    QVERIFY(!gone.isEmpty());
    model.clear();
    rows.detach();
    QVERIFY(!rows.isAttached());
    // Nothing of the images stays on the connection.
    QSqlQuery list = Db::query(db(), QStringLiteral("pragma database_list"));
    while (list.next())
        QVERIFY2(!list.value(1).toString().startsWith(QStringLiteral("stat_test")), qPrintable(list.value(1).toString()));
}

void ReportRunnerTest::attachedRowsAreSeenByAWorkerUnderTheSameName()
{
    // The image of a worker's rows (made here on a connection of the test's own).
    QVERIFY(Db::open(QStringLiteral("maker"), m_dir->path() + QStringLiteral("/r.db"), Db::OpenMode::ReadOnly));
    QByteArray image;
    {
        const QSqlDatabase maker = Db::connection(QStringLiteral("maker"));
        QString error;
        QVERIFY2(ReportResult::fill(maker, QStringLiteral("select id, name, money from t where id <= 300"), {}, &error),
            qPrintable(error));
        image = ReportResult::image(maker, &error);
        QVERIFY2(!image.isEmpty(), qPrintable(error));
    }
    Db::close(QStringLiteral("maker"));
    ReportResult::Attached rows(QStringLiteral("seen_test"));
    QVERIFY(!rows.workerSetUp());
    QString error;
    QVERIFY2(rows.attach(db(), image, &error), qPrintable(error));

    // A worker set up so reads the same rows by the window's name for them, while the window's connection writes.
    const QString table = rows.table();
    const auto read = [&](const std::function<void(const QSqlDatabase&)>& setUp) {
        ReportRunner runner;
        QSignalSpy done(&runner, &ReportRunner::done);
        QString seen;
        runner.run(
            db(),
            [setUp, table](const QSqlDatabase& worker) {
                if (setUp)
                    setUp(worker);
                QString problem;
                QSqlQuery q
                    = Db::query(worker, QStringLiteral("select count(*), sum(money) from ") + table, {}, &problem);
                return problem.isEmpty() && q.next() ? q.value(0).toString() + QLatin1Char('/') + q.value(1).toString()
                                                     : problem;
            },
            [&](const QString& answer) { seen = answer; });
        bool wrote = false;
        {
            Db::Transaction tx(db());
            wrote = tx.isActive() && Db::exec(db(), QStringLiteral("update t set money = money + 1 where id = 1"))
                && tx.commit();
        }
        if (!done.wait(10000))
            seen = QStringLiteral("no answer");
        return wrote ? seen : QStringLiteral("the window's connection could not write");
    };
    QCOMPARE(read(rows.workerSetUp()), QStringLiteral("300/11287.5"));
    // Without it the worker sees no such rows.
    const QString without = read({});
    QVERIFY2(without.contains(table) && !without.startsWith(QStringLiteral("300/")), qPrintable(without));
    // The image's bytes stay with the worker's set-up after the window let the rows go.
    const auto kept = rows.workerSetUp();
    rows.detach();
    image = QByteArray();
    QVERIFY(!rows.workerSetUp());
    QCOMPARE(read(kept), QStringLiteral("300/11287.5"));
}

ORVANE_TEST_CLASS(ReportRunnerTest)

#include "tst_reportrunner.moc"
