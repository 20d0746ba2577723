// Opening the large database at start: the data module's set-up against the sqlite3 shell opening the same file.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"

#include <QCoreApplication>
#include <QFile>

#include <memory>
#include <sqlite3.h>

int main(int argc, char** argv)
{
    Bench::quietQt();
    QCoreApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    const QString count = QStringLiteral("select count(*) from sqlite_master");

    std::unique_ptr<TDM_ADOConn> module;
    const auto start = [&] {
        module = std::make_unique<TDM_ADOConn>();
        DM_ADOConn = module.get();
        if (!module->DataModuleCreate())
            Bench::fail(QStringLiteral("the data module did not open the database"));
    };
    const auto stop = [&] {
        DM_ADOConn = nullptr;
        module.reset();
    };

    // The first start on a database that no start has opened yet (as made, restored or copied in).
    const int firstRuns = Bench::runs(5);
    const Bench::Figures first = Bench::measure(firstRuns, start, [&] {
        stop();
        folder.freshDatabase();
    });
    stop();
    const Bench::Figures firstShell = Bench::measureShell(
        firstRuns,
        [&] {
            folder.freshDatabase();
            return folder.database();
        },
        count);
    Bench::report(QStringLiteral("startup.first"), QStringLiteral("DataModuleCreate on a fresh copy"), first,
        QStringLiteral("sqlite3 shell '%1' on a fresh copy").arg(count), firstShell);

    // Every later start: the database was opened before.
    folder.freshDatabase();
    start();
    stop();
    const int runs = Bench::runs(20);
    const Bench::Figures again = Bench::measure(runs, start, stop);
    stop();
    const Bench::Figures againShell = Bench::measureShell(
        runs, [&] { return folder.database(); }, count);
    Bench::report(QStringLiteral("startup.again"), QStringLiteral("DataModuleCreate"), again,
        QStringLiteral("sqlite3 shell '%1'").arg(count), againShell);

    const QByteArray file = QFile::encodeName(folder.database());
    const QByteArray sql = count.toUtf8();
    const Bench::Figures library = Bench::measure(runs, [&] {
        sqlite3* db = nullptr;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK
            || sqlite3_step(statement) != SQLITE_ROW)
            Bench::fail(QStringLiteral("sqlite3 library: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
        sqlite3_finalize(statement);
        sqlite3_close(db);
    });
    Bench::report(QStringLiteral("startup.again.inprocess"), QStringLiteral("DataModuleCreate"), again,
        QStringLiteral("sqlite3 library open + '%1' + close in process").arg(count), library);
    return 0;
}
