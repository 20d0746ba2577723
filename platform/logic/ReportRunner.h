#pragma once

#include "platform/logic/MoneyRule.h"

#include <QByteArray>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <type_traits>

class WorkerJob;

/**
 * Runs a report's statements on a thread of its own, with a read-only connection of its own to the database file, so
 * that the window stays answering however long they take. One run at a time: a new run, stop() or the end of the
 * runner interrupts the statement in hand and drops its answer.
 */
class ReportRunner : public QObject
{
    Q_OBJECT
public:
    /// Runs on the worker; the function it answers runs on the runner's thread, once, unless the run was dropped.
    using Work = std::function<std::function<void()>(const QSqlDatabase& db)>;

    explicit ReportRunner(QObject* parent = nullptr);
    ~ReportRunner() override;
    ReportRunner(const ReportRunner&) = delete;
    ReportRunner& operator=(const ReportRunner&) = delete;

    /// Starts `work` on a connection to the file of `like`, an open connection of the caller's thread.
    void run(const QSqlDatabase& like, Work work);
    /// `count(db)` runs on the worker; `apply(answer)` takes what it answered on the runner's thread.
    template <typename Count, typename Apply>
    void run(const QSqlDatabase& like, Count count, Apply apply)
    {
        using Answer = std::decay_t<std::invoke_result_t<Count&, const QSqlDatabase&>>;
        run(like, Work([count = std::move(count), apply = std::move(apply)](const QSqlDatabase& db) mutable {
            auto answer = std::make_shared<const Answer>(count(db));
            return std::function<void()>([apply, answer]() mutable { apply(*answer); });
        }));
    }
    /// Stops the run in hand; its answer never comes.
    void stop();
    bool isRunning() const { return m_job != nullptr; }

signals:
    /// The last run ended: its answer was applied, or failed() was told.
    void done();
    /// The worker could not open the database (the error as the user reads it); nothing was applied.
    void failed(const QString& error);

private:
    struct Shared;
    void finish(const std::shared_ptr<Shared>& shared);

    std::unique_ptr<WorkerJob> m_job;
    std::shared_ptr<Shared> m_shared;
};

/**
 * A report's rows made on the worker into a table of a database of their own and handed to the window thread as that
 * database's bytes: the window pages, sorts and sums them on its own connection without running the report again.
 */
namespace ReportResult {

/** What one statement over a select counted and summed. */
struct Counted
{
    int rows = -1; // -1: not counted
    FooterTotals totals; // by field in lower case
    QString error;
};
/// SELECT [count(*),] the exact sums of `fields` FROM (select), in one statement. A sum over a value it cannot
/// count says so (ExactSum::isCounted) and the rows are counted all the same.
Counted countAndSum(const QSqlDatabase& db, const QString& select, const QVariantList& values,
    const QStringList& fields, bool withCount = true);
/// The statement countAndSum runs.
QString countAndSumSql(const QString& select, const QStringList& fields, bool withCount = true);

/// On the worker: runs `select` into the temporary table "result" of the connection (replacing one made before).
bool fill(const QSqlDatabase& db, const QString& select, const QVariantList& values, QString* error = nullptr);
/// On the worker: the bytes of the connection's temporary tables, "result" among them; empty on failure.
QByteArray image(const QSqlDatabase& db, QString* error = nullptr);

/** A report's rows as the worker hands them over: their image, their number and the totals of its sum fields. */
struct Answer
{
    QByteArray image;
    Counted counted; // its error says why there are no rows
};
/// On the worker: `select` into an image, counted, with the exact totals of `fields` (fields of the select).
Answer make(const QSqlDatabase& db, const QString& select, const QVariantList& values, const QStringList& fields);

/** The rows of an image on a connection of the window thread, as the table "<schema>.result"; workers may see the same
 * rows under the same name. */
class Attached
{
public:
    explicit Attached(const QString& prefix);
    ~Attached();
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

    /// Puts the image's rows in place of those before; false with the error text.
    bool attach(const QSqlDatabase& db, const QByteArray& image, QString* error = nullptr);
    void detach();
    bool isAttached() const { return !m_schema.isEmpty(); }
    /// "<schema>.result", for selects over the rows.
    QString table() const;
    /// Sets up a worker's own connection (PagedQueryModel::setWorkerSetUp) to read the rows attached now as the same
    /// table, from the same bytes; nothing once detached.
    std::function<void(const QSqlDatabase&)> workerSetUp() const;

private:
    QString m_prefix;
    QString m_schema;
    QSqlDatabase m_db;
    QByteArray m_image; // what workers read the rows from
};

} // namespace ReportResult
