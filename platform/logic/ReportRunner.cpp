#include "platform/logic/ReportRunner.h"

#include "platform/logic/Database.h"
#include "platform/logic/WorkerJob.h"

#include <QAtomicInt>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>

#include <cstring>
#include <sqlite3.h>

namespace {

QAtomicInt g_runs;
QAtomicInt g_schemas;

} // namespace

/** What the window thread and the worker of one run share. */
struct ReportRunner::Shared
{
    QMutex mutex;
    sqlite3* handle = nullptr; // the worker's connection while its work runs
    bool stopped = false;
    std::function<void()> answer;
    QString error;
};

ReportRunner::ReportRunner(QObject* parent)
    : QObject(parent)
{ }

ReportRunner::~ReportRunner()
{
    stop();
}

void ReportRunner::run(const QSqlDatabase& like, Work work)
{
    stop();
    auto shared = std::make_shared<Shared>();
    m_shared = shared;
    const QString file = Db::fileOf(like);
    const QString name = QStringLiteral("report-%1").arg(g_runs.fetchAndAddRelaxed(1) + 1);
    m_job = std::make_unique<WorkerJob>([shared, file, name, work = std::move(work)](const WorkerJob::Progress&) {
        QString error;
        std::function<void()> answer;
        if (Db::open(name, file, Db::OpenMode::ReadOnly, &error)) {
            const QSqlDatabase db = Db::connection(name);
            bool go = false;
            {
                const QMutexLocker lock(&shared->mutex);
                go = !shared->stopped;
                shared->handle = go ? Db::handle(db) : nullptr;
            }
            if (go)
                answer = work(db);
            const QMutexLocker lock(&shared->mutex);
            shared->handle = nullptr;
        }
        Db::close(name);
        const QMutexLocker lock(&shared->mutex);
        shared->answer = std::move(answer);
        shared->error = error;
        return true;
    });
    connect(m_job.get(), &WorkerJob::finished, this, [this, shared] { finish(shared); });
    m_job->start();
}

void ReportRunner::stop()
{
    if (m_shared) {
        const QMutexLocker lock(&m_shared->mutex);
        m_shared->stopped = true;
        // SQLite stops the statement at its next step; the worker then ends at once.
        if (m_shared->handle)
            sqlite3_interrupt(m_shared->handle);
    }
    m_job.reset();
    m_shared.reset();
}

void ReportRunner::finish(const std::shared_ptr<Shared>& shared)
{
    if (shared != m_shared)
        return;
    std::function<void()> answer;
    QString error;
    {
        const QMutexLocker lock(&shared->mutex);
        answer = std::move(shared->answer);
        error = shared->error;
    }
    // The job's thread has ended; the job goes once its signal has returned.
    m_job.release()->deleteLater();
    m_shared.reset();
    if (answer)
        answer();
    else
        emit failed(error);
    emit done();
}

namespace ReportResult {

Counted countAndSum(const QSqlDatabase& db, const QString& select, const QVariantList& values,
    const QStringList& fields, bool withCount)
{
    Counted c;
    QString error;
    QSqlQuery q = Db::query(db, countAndSumSql(select, fields, withCount), values, &error);
    if (!error.isEmpty() || !q.next()) {
        c.error = error.isEmpty() ? Db::errorText(db, q.lastError()) : error;
        return c;
    }
    int i = 0;
    if (withCount)
        c.rows = q.value(i++).toInt();
    for (const QString& field : fields)
        c.totals.insert(field.toLower(), ExactSum::fromSql(q.value(i++)));
    return c;
}

QString countAndSumSql(const QString& select, const QStringList& fields, bool withCount)
{
    QStringList terms;
    if (withCount)
        terms << QStringLiteral("count(*)");
    for (const QString& field : fields)
        terms << ExactSum::sumSql(Db::quotedName(field));
    return QStringLiteral("SELECT ") + terms.join(QStringLiteral(", ")) + QStringLiteral(" FROM (") + select
        + QLatin1Char(')');
}

Answer make(const QSqlDatabase& db, const QString& select, const QVariantList& values, const QStringList& fields)
{
    Answer a;
    if (!fill(db, select, values, &a.counted.error))
        return a;
    a.counted = countAndSum(db, QStringLiteral("select * from temp.result"), {}, fields);
    if (a.counted.error.isEmpty())
        a.image = image(db, &a.counted.error);
    return a;
}

bool fill(const QSqlDatabase& db, const QString& select, const QVariantList& values, QString* error)
{
    // A temporary table lives with the connection, outside the database file (also on a read-only connection).
    return Db::exec(db, QStringLiteral("drop table if exists temp.result"), {}, error)
        && Db::exec(db, QStringLiteral("create temp table result as ") + select, values, error);
}

QByteArray image(const QSqlDatabase& db, QString* error)
{
    sqlite3* handle = Db::handle(db);
    sqlite3_int64 size = 0;
    unsigned char* data = handle ? sqlite3_serialize(handle, "temp", &size, 0) : nullptr;
    if (!data) {
        if (error)
            *error = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("数据库未连接。");
        return {};
    }
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    sqlite3_free(data);
    return bytes;
}

Attached::Attached(const QString& prefix)
    : m_prefix(prefix)
{ }

Attached::~Attached()
{
    detach();
}

namespace {

// Puts the rows of `image` on a connection as `schema`. The window's connection reads and writes a copy of its own (a
// read-only schema would refuse its write transactions); a worker reads the image's own bytes, which must outlive its
// connection.
bool attachImage(const QSqlDatabase& db, const QString& schema, const QByteArray& image, bool copy, QString* error)
{
    sqlite3* handle = Db::handle(db);
    if (!handle || image.isEmpty()) {
        if (error)
            *error = handle ? QStringLiteral("统计结果为空。") : QStringLiteral("数据库未连接。");
        return false;
    }
    if (!Db::exec(db, QStringLiteral("attach ':memory:' as %1").arg(schema), {}, error))
        return false;
    unsigned char* data = nullptr;
    unsigned flags = SQLITE_DESERIALIZE_READONLY;
    if (copy) {
        data = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(image.size())));
        if (data)
            std::memcpy(data, image.constData(), size_t(image.size()));
        flags = SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE;
    } else {
        // Read only, SQLite never writes to the bytes: workers may read them at the same time.
        data = reinterpret_cast<unsigned char*>(const_cast<char*>(image.constData()));
    }
    // SQLite frees a copy with the schema (and at once when it refuses it).
    const int rc = data
        ? sqlite3_deserialize(handle, schema.toUtf8().constData(), data, image.size(), image.size(), flags)
        : SQLITE_NOMEM;
    if (rc != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errstr(rc));
        Db::exec(db, QStringLiteral("detach %1").arg(schema));
        return false;
    }
    return true;
}

} // namespace

bool Attached::attach(const QSqlDatabase& db, const QByteArray& image, QString* error)
{
    detach();
    const QString schema = QStringLiteral("%1_%2").arg(m_prefix).arg(g_schemas.fetchAndAddRelaxed(1) + 1);
    if (!attachImage(db, schema, image, true, error))
        return false;
    m_schema = schema;
    m_db = db;
    m_image = image;
    return true;
}

void Attached::detach()
{
    if (m_schema.isEmpty())
        return;
    // A connection closed since (another database opened) took the rows with it.
    if (m_db.isOpen()) {
        QString error;
        if (!Db::exec(m_db, QStringLiteral("detach %1").arg(m_schema), {}, &error))
            qWarning("ReportResult: %s stays until the connection closes: %s", qPrintable(m_schema), qPrintable(error));
    }
    m_schema.clear();
    m_db = {};
    m_image = {};
}

std::function<void(const QSqlDatabase&)> Attached::workerSetUp() const
{
    if (m_schema.isEmpty())
        return {};
    // The worker's connection closes before its work (and these bytes with it) goes.
    return [schema = m_schema, image = m_image](
               const QSqlDatabase& db) { attachImage(db, schema, image, false, nullptr); };
}

QString Attached::table() const
{
    return m_schema + QStringLiteral(".result");
}

} // namespace ReportResult
