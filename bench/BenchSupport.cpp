#include "bench/BenchSupport.h"

#include "core/logic/UnitDM.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Database.h"
#include "platform/logic/LocalZone.h"
#include "platform/logic/MessageService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Bench {

namespace {

Figures summarize(std::vector<double> ms)
{
    Figures f;
    f.runs = int(ms.size());
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.minMs = ms.front();
    const size_t mid = ms.size() / 2;
    f.medianMs = ms.size() % 2 ? ms[mid] : (ms[mid - 1] + ms[mid]) / 2;
    return f;
}

/** A message box during a benchmark is a failure: say it and stop. */
class FailingMessages : public MessageService
{
public:
    int show(const QString& caption, const QString& text, MsgIcon, MsgButtons) override
    {
        fail(QStringLiteral("message box \"%1\": %2").arg(caption, text));
    }
};

} // namespace

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 + usage.ru_stime.tv_sec * 1000.0
        + usage.ru_stime.tv_usec / 1000.0;
}

void fail(const QString& message)
{
    QTextStream(stderr) << "benchmark failed: " << message << Qt::endl;
    std::exit(1);
}

QString largeDatabase(int argc, char** argv)
{
    if (argc < 2 || !QFileInfo::exists(QString::fromLocal8Bit(argv[1])))
        fail(
            QStringLiteral("usage: %1 <large database> (scripts/bench makes it)").arg(QString::fromLocal8Bit(argv[0])));
    return QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
}

QDate databaseToday()
{
    const QDate day = QDate::fromString(qEnvironmentVariable("BENCH_TODAY"), Qt::ISODate);
    return day.isValid() ? day : QDate::currentDate();
}

int runs(int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("BENCH_RUNS", &ok);
    return ok && n > 0 ? n : fallback;
}

Figures measure(int runs, const std::function<void()>& work, const std::function<void()>& prepare)
{
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        timer.start();
        work();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return summarize(ms);
}

QString shellStatement(QString sql, const QVariantList& values)
{
    int at = 0;
    for (const QVariant& v : values) {
        at = int(sql.indexOf(QLatin1Char('?'), at));
        if (at < 0)
            fail(QStringLiteral("more values than places in: %1").arg(sql));
        const QString text = v.typeId() == QMetaType::QString
            ? QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'')
            : v.toString();
        sql.replace(at, 1, text);
        at += int(text.size());
    }
    return sql.replace(QStringLiteral("sswr("), QStringLiteral("round("));
}

Figures measureShell(int runs, const std::function<QString()>& file, const QString& sql)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<double> ms;
    QElapsedTimer timer;
    // The shell knows none of the program's functions: SQLite's own sum() stands in for its exact sums.
    const QByteArray query = QString(sql).replace(QStringLiteral("exactsum("), QStringLiteral("sum(")).toUtf8();
    for (int i = 0; i < runs; ++i) {
        const QByteArray path = QFile::encodeName(file());
        char* const args[] = {const_cast<char*>("sqlite3"), const_cast<char*>(path.constData()),
            const_cast<char*>(query.constData()), nullptr};
        timer.start();
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, args, environ) != 0)
            fail(QStringLiteral("cannot start the sqlite3 shell"));
        int status = 0;
        waitpid(pid, &status, 0);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail(QStringLiteral("the sqlite3 shell failed on: %1").arg(sql));
    }
    posix_spawn_file_actions_destroy(&actions);
    return summarize(ms);
}

void evict(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    if (fd < 0)
        fail(QStringLiteral("cannot open %1").arg(file));
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void quietQt()
{
    static QtMessageHandler next = nullptr;
    next = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type != QtWarningMsg && next)
            next(type, context, message);
    });
}

PlainConnection::PlainConnection(const QString& file)
{
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(QStringLiteral("sqlite3 library cannot open %1: %2").arg(file, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

PlainConnection::~PlainConnection()
{
    sqlite3_close(m_db);
}

void PlainConnection::addProgramFunctions()
{
    if (!Db::registerJetFunctions(m_db))
        fail(QStringLiteral("the program's SQL functions could not be registered"));
}

void PlainConnection::run(const QString& sql, const QStringList& values)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK)
        fail(QStringLiteral("sqlite3 library: %1 in %2").arg(QString::fromUtf8(sqlite3_errmsg(m_db)), sql));
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray value = values.at(i).toUtf8();
        sqlite3_bind_text(statement, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) { }
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE)
        fail(QStringLiteral("sqlite3 library: %1 in %2").arg(QString::fromUtf8(sqlite3_errmsg(m_db)), sql));
}

void report(const QString& measure, const QString& ours, const Figures& oursFigures, const QString& reference,
    const Figures& referenceFigures)
{
    const double ratio = referenceFigures.medianMs > 0 ? oursFigures.medianMs / referenceFigures.medianMs : 0;
    QTextStream(stdout) << QStringLiteral("%1: %2 %3 ms (min %4, %5 runs) | reference %6 %7 ms (min %8) | ratio %9")
                               .arg(measure, ours)
                               .arg(oursFigures.medianMs, 0, 'f', 2)
                               .arg(oursFigures.minMs, 0, 'f', 2)
                               .arg(oursFigures.runs)
                               .arg(reference)
                               .arg(referenceFigures.medianMs, 0, 'f', 2)
                               .arg(referenceFigures.minMs, 0, 'f', 2)
                               .arg(ratio, 0, 'f', 2)
                        << Qt::endl;
}

AppFolder::AppFolder(const QString& largeDatabase)
    : m_source(largeDatabase)
    , m_dir(QFileInfo(largeDatabase).absolutePath() + QStringLiteral("/run-XXXXXX"))
{
    if (!m_dir.isValid())
        fail(QStringLiteral("cannot make a folder beside %1").arg(largeDatabase));
    QDir().mkpath(path());
    QDir().mkpath(m_dir.filePath(QStringLiteral("config")));
    // The shipped files of the application folder (not the program, not the empty database).
    const QDir shipped(QStringLiteral(ORVANE_APP_DIR));
    for (const QFileInfo& file : shipped.entryInfoList(QDir::Files)) {
        if (file.isExecutable() || file.suffix() == QLatin1String("a") || file.suffix() == QLatin1String("cmake")
            || file.completeBaseName() == QLatin1String("DudizURE"))
            continue;
        if (!QFile::copy(file.filePath(), path() + file.fileName()))
            fail(QStringLiteral("cannot copy %1").arg(file.filePath()));
    }
    // The local time zone as the program's start reads it.
    LocalZone::readSystemZoneOnce();
    // Registry values of the runs stay in the folder, away from the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    AppInfo::setApplicationPath(path());
    static FailingMessages messages;
    MessageService::install(&messages);
}

AppFolder::~AppFolder()
{
    QDir::setCurrent(QDir::tempPath());
}

QString AppFolder::path() const
{
    return m_dir.filePath(QStringLiteral("app")) + QLatin1Char('/');
}

QString AppFolder::database() const
{
    return path() + QStringLiteral("DudizURE.mdb");
}

void AppFolder::freshDatabase()
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(database() + QLatin1String(suffix));
    if (!QFile::copy(m_source, database()))
        fail(QStringLiteral("cannot copy %1").arg(m_source));
    QFile copy(database());
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // On disk before the clock runs: a start that syncs must not pay for writing the copy.
    if (!copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
        fail(QStringLiteral("cannot sync %1").arg(database()));
}

std::unique_ptr<TDM_ADOConn> openDataModule()
{
    DM_ADOConn = nullptr;
    auto module = std::make_unique<TDM_ADOConn>();
    DM_ADOConn = module.get();
    if (!module->DataModuleCreate())
        fail(QStringLiteral("the data module did not open the database"));
    return module;
}

} // namespace Bench
