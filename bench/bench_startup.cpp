// Opening the large database at start: the data module's set-up (open, checks, version, run mark, settings) against
// the sqlite3 library opening the same file, reading its schema and closing it, in this process.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"
#include "platform/logic/DatabaseFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <sqlite3.h>

int main(int argc, char** argv)
{
    Bench::quietQt();
    QCoreApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    const QString count = QStringLiteral("select count(*) from sqlite_master");

    std::unique_ptr<TDM_ADOConn> module;
    const auto start = [&] { module = Bench::openDataModule(); };
    const auto stop = [&] {
        DM_ADOConn = nullptr;
        module.reset();
    };

    const QByteArray file = QFile::encodeName(folder.database());
    const QByteArray sql = count.toUtf8();
    const auto plainOpen = [&] {
        sqlite3* db = nullptr;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK
            || sqlite3_step(statement) != SQLITE_ROW)
            Bench::fail(QStringLiteral("sqlite3 library: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
        sqlite3_finalize(statement);
        sqlite3_close(db);
    };

    // The first start on a database that no start has opened yet (as made, restored or copied in).
    const int firstRuns = Bench::runs(5);
    const Bench::Figures first = Bench::measure(firstRuns, start, [&] {
        stop();
        folder.freshDatabase();
    });
    stop();
    const Bench::Figures firstPlain = Bench::measure(firstRuns, plainOpen, [&] { folder.freshDatabase(); });
    Bench::report(QStringLiteral("startup.first"), QStringLiteral("DataModuleCreate on a fresh copy"), first,
        QStringLiteral("sqlite3 library open + '%1' + close on a fresh copy, in process").arg(count), firstPlain);

    // Every later start: the database was opened before.
    folder.freshDatabase();
    start();
    stop();
    const int runs = Bench::runs(20);
    const Bench::Figures again = Bench::measure(runs, start, stop);
    stop();
    Bench::report(QStringLiteral("startup.again"), QStringLiteral("DataModuleCreate"), again,
        QStringLiteral("sqlite3 library open + '%1' + close in process").arg(count), Bench::measure(runs, plainOpen));

    // The start's check of the file against SQLite's quick_check, warm and with the file out of the cache.
    const QString checked = folder.database();
    const auto timeCheck = [&](bool cold, const std::function<void(const QSqlDatabase&)>& check) {
        return Bench::measure(
            Bench::runs(3),
            [&] {
                if (!Db::open(QStringLiteral("check"), checked, Db::OpenMode::Checking))
                    Bench::fail(QStringLiteral("cannot open %1").arg(checked));
                check(Db::connection(QStringLiteral("check")));
                Db::close(QStringLiteral("check"));
            },
            [&] {
                if (cold)
                    Bench::evict(checked);
            });
    };
    const auto edges = [&](const QSqlDatabase& db) {
        QString problem;
        if (!DbFile::check(db, checked, &problem, 0))
            Bench::fail(problem);
    };
    const auto quick = [&](const QSqlDatabase& db) {
        if (Db::scalar(db, QStringLiteral("PRAGMA quick_check")).toString() != QLatin1String("ok"))
            Bench::fail(QStringLiteral("quick_check failed"));
    };
    for (const bool cold : {false, true}) {
        const QString state = cold ? QStringLiteral("file evicted from the cache") : QStringLiteral("warm");
        Bench::report(cold ? QStringLiteral("startup.check.cold") : QStringLiteral("startup.check.warm"),
            QStringLiteral("the start's check of a %1 MB file (root to first and last entry of every table and "
                           "index), %2")
                .arg(QFileInfo(checked).size() / 1000000)
                .arg(state),
            timeCheck(cold, edges), QStringLiteral("PRAGMA quick_check, %1").arg(state), timeCheck(cold, quick));
    }
    return 0;
}
