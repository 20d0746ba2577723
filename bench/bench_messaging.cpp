// The message windows on the large database: the sent log's first screen and a content search, the group
// send's candidate list with the sent-log exclusion as a bound time (against the DateDiff form it replaces),
// 10,000 customers staged and queued, and clearing the whole sent log. Each with a plain reference, and the
// query plans of the statements.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "messaging/LogQry.h"
#include "messaging/logic/GroupSendQueries.h"
#include "messaging/logic/SmsCompose.h"
#include "messaging/logic/SmsLogQueries.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTextStream>

#include <memory>

namespace {

// Each call asks the data module for its connection, so openDataModule must have run before the
// first use.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// The plan SQLite chooses, one line per step.
void printPlan(const QString& name, const QString& sql, const QVariantList& values)
{
    // The text goes in front of the statement and the same values are bound, so SQLite plans the
    // very statement that was measured but does not execute it. Even the delete at the end of main
    // can be passed here and removes no rows.
    QString error;
    QSqlQuery q = Db::query(db(), QStringLiteral("EXPLAIN QUERY PLAN ") + sql, values, &error);
    if (!error.isEmpty())
        Bench::fail(error);
    QTextStream out(stdout);
    out << "plan " << name << ":" << Qt::endl;
    // EXPLAIN QUERY PLAN returns id, parent, an unused column and detail. Column 3 is the readable
    // step, such as a SCAN or a SEARCH with its index.
    while (q.next())
        out << "    " << q.value(3).toString() << Qt::endl;
}

// The rows of the first screen, as the grid paints them.
void showFirstScreen(DataGrid* grid)
{
    // Asking for the cells makes the model fetch and format what a paint would need; the values
    // are dropped. At most 30 rows are read, fewer when the list is shorter, and hidden columns
    // are left out.
    QAbstractItemModel* model = grid->model();
    const int rows = qMin(model->rowCount(), 30);
    for (int row = 0; row < rows; ++row) {
        for (int column : grid->visibleColumns())
            model->data(model->index(row, column));
    }
    // Events still pending from show() or the query are handled here, so their cost falls inside
    // the measured run.
    QApplication::processEvents();
}

// The values as text for the plain connection.
QStringList texts(const QVariantList& values)
{
    QStringList list;
    for (const QVariant& v : values)
        list << v.toString();
    return list;
}

// The statements a paged list runs for its first screen: the count and the first page.
void runListed(Bench::PlainConnection& plain, const SmsSql& q, const QString& order)
{
    // The statement becomes a subquery, so its conditions and placeholders stay as they are and
    // the same values serve both the count and the page.
    plain.run(QStringLiteral("SELECT count(*) FROM (") + q.sql + QLatin1Char(')'), texts(q.values));
    plain.run(q.sql + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT 200 OFFSET 0"), texts(q.values));
}

// A copy of the large database with its own connection, for the measures that destroy rows.
class Copy
{
public:
    // All copies of one source share one path. QFile::copy refuses to overwrite, so anything left
    // at that path is removed first.
    explicit Copy(const QString& source)
        : m_path(source + QStringLiteral(".copy"))
    {
        remove();
        if (!QFile::copy(source, m_path))
            Bench::fail(QStringLiteral("cannot copy %1").arg(source));
        // QFile::copy also carries over the permissions, so a read-only source would give a copy
        // that cannot be opened for writing.
        QFile(m_path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // The connection is closed before its files are deleted. Handles returned by open() should be
    // gone by then, as Qt expects none in use when a connection is removed.
    ~Copy()
    {
        Db::close(QStringLiteral("copy"));
        remove();
    }
    // The connection name is fixed, so only one copy can be open at a time.
    QSqlDatabase open()
    {
        QString error;
        if (!Db::open(QStringLiteral("copy"), m_path, Db::OpenMode::ReadWrite, &error))
            Bench::fail(error);
        return Db::connection(QStringLiteral("copy"));
    }
    QString path() const { return m_path; }

private:
    void remove()
    {
        // SQLite keeps its write-ahead log and shared memory beside the database. An old log next
        // to a new copy of the file would not belong to it, so the three go together.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(m_path + QLatin1String(suffix));
    }
    QString m_path;
};

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when QApplication is constructed, so this has to come first. With
    // "offscreen" the windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    const QString large = Bench::largeDatabase(argc, argv);
    Bench::AppFolder folder(large);
    folder.freshDatabase();
    const auto module = Bench::openDataModule();
    // "Now" is noon on the database's own day, so a filter that counts back from the current time
    // selects the same rows whenever the benchmark runs.
    Clock::setFixed(QDateTime(Bench::databaseToday(), QTime(12, 0)));
    const int runs = Bench::runs(15);
    Bench::PlainConnection plain(folder.database());
    // Counted before any measure, to set the number of deleted rows against at the end.
    const int logRows = Db::scalar(db(), QStringLiteral("select count(*) from S_SmsLog")).toInt();

    // --- The sent log opens: every row, newest first, paged.
    std::unique_ptr<TFLogQry> log;
    // The second callable has to run before each run and not after the last one: log is still used
    // for the row count below and for the search. It closes the previous window, so each run
    // builds a new one.
    const Bench::Figures open = Bench::measure(
        runs,
        [&] {
            log = std::make_unique<TFLogQry>();
            log->show();
            showFirstScreen(log->grid());
        },
        [&] { log.reset(); });
    const SmsSql all = SmsLogQueries::sentSelect({});
    // LogId orders rows that share a CurTime, so the page boundary is the same on each run.
    const QString newestFirst = QStringLiteral("CurTime DESC, \"LogId\"");
    Bench::report(QStringLiteral("sentlog.open"),
        QStringLiteral("TFLogQry created and shown, first screen of %1 rows").arg(log->model()->rowCount()), open,
        QStringLiteral("sqlite3 library: count(*) and the first page"),
        Bench::measure(runs, [&] { runListed(plain, all, newestFirst); }));
    printPlan(QStringLiteral("sentlog.open count"), QStringLiteral("SELECT count(*) FROM (") + all.sql + QLatin1Char(')'),
        all.values);
    printPlan(QStringLiteral("sentlog.open page"),
        all.sql + QStringLiteral(" ORDER BY ") + newestFirst + QStringLiteral(" LIMIT 200 OFFSET 0"), all.values);

    // --- A content search: two characters from the middle of a logged text.
    const QString sample
        = Db::scalar(db(), QStringLiteral("select SmsInfo from S_SmsLog where rowid = (select max(rowid) / 2 from "
                                          "S_SmsLog)"))
              .toString();
    // For a text of 30 characters this takes the two at positions 15 and 16, counted from 0.
    const QString word = sample.mid(sample.size() / 2, 2);
    // The field is found by its object name in the window left open by the last run above.
    auto* content = log->findChild<QLineEdit*>(QStringLiteral("E_content"));
    const Bench::Figures search = Bench::measure(
        runs,
        [&] {
            content->setText(word);
            log->queryClick();
            showFirstScreen(log->grid());
        },
        [&] {
            // The full list is put back before each search, so no run starts from a list that is
            // already filtered.
            content->clear();
            log->queryClick();
        });
    SmsLogQueries::SentFilter byContent;
    byContent.content = word;
    const SmsSql found = SmsLogQueries::sentSelect(byContent);
    Bench::report(QStringLiteral("sentlog.search"),
        QStringLiteral("content contains \"%1\": %2 rows, first screen").arg(word).arg(log->model()->rowCount()),
        search, QStringLiteral("sqlite3 library: count(*) and the first page"),
        Bench::measure(runs, [&] { runListed(plain, found, newestFirst); }));
    printPlan(QStringLiteral("sentlog.search page"),
        found.sql + QStringLiteral(" ORDER BY ") + newestFirst + QStringLiteral(" LIMIT 200 OFFSET 0"), found.values);
    log.reset();

    // --- The group send's candidates: the sent-log exclusion as a bound time, against DateDiff on every row.
    GroupSendQueries::CandidateFilter everybody;
    // The filter takes the fixed clock, and 24 * 30 gives a span of 720 hours.
    everybody.now = Clock::now();
    everybody.hours = 24 * 30;
    const SmsSql candidates = GroupSendQueries::candidates(everybody);
    PagedQueryModel candidateModel;
    const Bench::Figures bound = Bench::measure(runs, [&] {
        // As with the grid, the work is the count plus the values of at most 30 rows. The model
        // lives across runs, so each setQuery replaces the previous list.
        candidateModel.setQuery(db(), candidates.sql, candidates.values, QStringLiteral("CustomId"));
        for (int row = 0; row < qMin(30, candidateModel.rowCount()); ++row)
            candidateModel.value(row, QStringLiteral("CustomName"));
    });
    QString dateDiff = candidates.sql;
    // The placeholder keeps its position but changes its meaning, from an earliest time to a
    // number of minutes: 720 hours become 43200. The statement has to run on the program's own
    // connection, since SQLite itself has no DateDiff.
    dateDiff.replace(QStringLiteral("S_SmsLog.CurTime >= ?"), QStringLiteral("DateDiff('n', S_SmsLog.CurTime, now()) <= ?"));
    const QVariantList dateDiffValues = {everybody.hours * 60};
    PagedQueryModel jetModel;
    const Bench::Figures jet = Bench::measure(std::min(runs, 5), [&] {
        jetModel.setQuery(db(), dateDiff, dateDiffValues, QStringLiteral("CustomId"));
        for (int row = 0; row < qMin(30, jetModel.rowCount()); ++row)
            jetModel.value(row, QStringLiteral("CustomName"));
    });
    // The two forms must list the same number of customers, otherwise the timings would compare
    // different work. This also catches a replace that found nothing to replace.
    if (jetModel.rowCount() != candidateModel.rowCount())
        Bench::fail(QStringLiteral("the bound time lists %1 candidates, DateDiff %2")
                        .arg(candidateModel.rowCount())
                        .arg(jetModel.rowCount()));
    Bench::report(QStringLiteral("groupsend.candidates"),
        QStringLiteral("candidate list, not sent to within %1 hours: %2 customers, count and first screen")
            .arg(everybody.hours)
            .arg(candidateModel.rowCount()),
        bound, QStringLiteral("the same list with DateDiff('n', CurTime, now()) <= h*60"), jet);
    printPlan(QStringLiteral("groupsend.candidates (bound time)"), candidates.sql, candidates.values);
    printPlan(QStringLiteral("groupsend.candidates (DateDiff)"), dateDiff, dateDiffValues);

    // --- 10,000 customers staged and queued with a personal text.
    QList<int> ten;
    {
        // The candidate statement is wrapped so that ordering and limit apply to its result, which
        // gives the same customers on each run. With fewer than 10,000 candidates the list is
        // simply shorter. The query ends with this block, before the writes start.
        QSqlQuery q = Db::query(db(), QStringLiteral("select CustomId from (") + candidates.sql
                + QStringLiteral(") order by CustomId limit 10000"),
            candidates.values);
        while (q.next())
            ten << q.value(0).toInt();
    }
    // Staged customers and queued messages are both removed, so a run never adds to what the one
    // before it left.
    const auto emptyQueue = [&] {
        Db::exec(db(), QStringLiteral("delete from Ready_sms"));
        GroupSendQueries::clearStaging(db());
    };
    int queued = 0;
    const QString text = QStringLiteral("?%?您好，本店周年庆全场八折，您的积分[积分]可抵现金，欢迎光临！");
    const Bench::Figures groupSend = Bench::measure(
        runs,
        [&] {
            // Staging has to come first, because queueStaged works on the staged customers and not
            // on a list passed to it. A count that differs from the list means some customers were
            // not staged.
            if (GroupSendQueries::stageCustomers(db(), ten) != ten.size())
                Bench::fail(QStringLiteral("staging failed"));
            const auto saved = GroupSendQueries::queueStaged(db(), text, SmsCompose::SurnameMissMister, true);
            if (!saved.ok)
                Bench::fail(saved.error + saved.firstBadNumber);
            queued = saved.queued;
        },
        emptyQueue);
    // json_each turns one bound JSON array into rows, so a single parameter carries all the ids.
    // The text is inserted unchanged, which leaves the cost of personalising out of the reference.
    const QString bareCopy = QStringLiteral(
        "insert into Ready_sms (SmsInfo, MobileNo, NodeName, CustomName, MobileType, WhoSend) select ?, "
        "S_CustomInfo.mobileNo, S_ClassType.NodeName, S_CustomInfo.CustomName, S_CustomInfo.MobileType, '默认' from "
        "S_CustomInfo join S_ClassType on S_CustomInfo.NodeId = S_ClassType.ClassId where S_CustomInfo.CustomId in "
        "(select value from json_each(?))");
    const QString idArray = SmsSqlText::idArray(ten);
    const Bench::Figures bare = Bench::measure(
        runs, [&] { plain.run(bareCopy, {text, idArray}); }, [&] { plain.run(QStringLiteral("delete from Ready_sms")); });
    // The last measured run leaves its rows in the queue, so it is emptied once more.
    emptyQueue();
    Bench::report(QStringLiteral("groupsend.queue"),
        QStringLiteral("%1 customers staged, personalised and queued in one transaction").arg(queued), groupSend,
        QStringLiteral("sqlite3 library: one insert-select of the same customers, no personal text"), bare);

    // --- Clearing the whole sent log, and a listed part of it (a condition: row by row), on copies.
    const int clearRuns = std::min(runs, 5);
    const auto clearOnCopy = [&](const SmsLogQueries::SentFilter& filter, int* deleted) {
        // The order of these two matters: locals are destroyed in reverse, so the connection
        // handle goes before the copy closes the connection and deletes the file.
        std::unique_ptr<Copy> copy;
        QSqlDatabase connection;
        return Bench::measure(
            clearRuns,
            [&] {
                QString error;
                *deleted = SmsLogQueries::clearSent(connection, filter, &error);
                // A negative result means failure, with the reason in error; 0 is a valid count.
                if (*deleted < 0)
                    Bench::fail(error);
            },
            [&] {
                // The handle is released first, then the old copy is destroyed, then the new one
                // is made. Assigning the new copy directly would let the old one's destructor
                // delete the new file, since both have the same path.
                connection = QSqlDatabase();
                copy.reset();
                copy = std::make_unique<Copy>(folder.database());
                connection = copy->open();
            });
    };
    int deleted = 0;
    // The empty filter stands for the whole log. The count goes into deleted and must be reported
    // before the next clearOnCopy call overwrites it.
    const Bench::Figures clearAll = clearOnCopy({}, &deleted);
    std::unique_ptr<Copy> shellCopy;
    // Gives each shell run an undeleted database. The shell opens the file itself, so open() is
    // not called here; the reset comes first for the same reason as above.
    const auto freshCopy = [&] {
        shellCopy.reset();
        shellCopy = std::make_unique<Copy>(folder.database());
        return shellCopy->path();
    };
    Bench::report(QStringLiteral("sentlog.clear"),
        QStringLiteral("clear all: %1 of %2 rows deleted in one statement").arg(deleted).arg(logRows), clearAll,
        QStringLiteral("sqlite3 shell: delete from S_SmsLog"),
        Bench::measureShell(clearRuns, freshCopy, QStringLiteral("delete from S_SmsLog")));
    SmsLogQueries::SentFilter allDays;
    // A begin this early makes the statement carry a date condition while still reaching back over
    // very old rows.
    allDays.begin = QDate(1900, 1, 1);
    allDays.end = Bench::databaseToday();
    const Bench::Figures clearListed = clearOnCopy(allDays, &deleted);
    // Only the bound values of this select are used. They fill the two placeholders of the delete
    // below, so the begin must come before the end.
    const SmsSql listedDelete = SmsLogQueries::sentSelect(allDays);
    Bench::report(QStringLiteral("sentlog.clear.listed"),
        QStringLiteral("clear the rows listed by a date range: %1 rows deleted in one statement").arg(deleted),
        clearListed, QStringLiteral("sqlite3 shell: the same delete"),
        Bench::measureShell(clearRuns, freshCopy,
            QStringLiteral("delete from S_SmsLog where CurTime >= '1900-01-01 00:00:00' and CurTime <= '%1 23:59:59'")
                .arg(allDays.end.toString(Qt::ISODate))));
    printPlan(QStringLiteral("sentlog.clear.listed"),
        QStringLiteral("delete from S_SmsLog where CurTime >= ? and CurTime <= ?"), listedDelete.values);
    shellCopy.reset();
    return 0;
}
