// Upgrading a 3.5 database with a sales history: the large database taken back to 3.5 (150,000 sales with their
// 1,000,000 lines, and the same with every second sale), upgraded to 4.1 by the data module at start, against
// rewriting the whole file once in process (VACUUM INTO) on the same machine.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"
#include "tests/support/OldDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <memory>

namespace {

// The 3.5 copy of the large database, made once beside it; `keepEvery` 2 keeps every second sale.
QString oldDatabase(const QString& large, int keepEvery)
{
    const QString file = large.chopped(4)
        + (keepEvery == 1 ? QStringLiteral("-v3.5.mdb") : QStringLiteral("-v3.5-every%1.mdb").arg(keepEvery));
    if (QFileInfo::exists(file))
        return file;
    const QString partial = file + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(large, partial))
        Bench::fail(QStringLiteral("cannot copy %1").arg(large));
    QFile(partial).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString error;
    if (keepEvery > 1) {
        OldDatabase::Side side(partial);
        const QString drop = QStringLiteral("DELETE FROM S_SaleSlave WHERE SaleNo IN (SELECT SaleNo FROM S_SaleMaster "
                                            "WHERE SaleMasterID % %1 <> 0); DELETE FROM S_SaleMaster WHERE "
                                            "SaleMasterID % %1 <> 0; DELETE FROM S_RECIEVELIST WHERE SaleNo NOT IN "
                                            "(SELECT SaleNo FROM S_SaleMaster);")
                                 .arg(keepEvery);
        if (!side.run(drop))
            Bench::fail(side.error());
    }
    if (!OldDatabase::downgrade(partial, QStringLiteral("3.5"), {}, &error))
        Bench::fail(QStringLiteral("cannot take the database back to 3.5: %1").arg(error));
    {
        // The file as a closed program left it: one file, the receipts that 3.9 makes not there yet.
        OldDatabase::Side side(partial);
        if (!side.run(QStringLiteral("VACUUM; PRAGMA journal_mode=DELETE;")))
            Bench::fail(side.error());
    }
    if (!QFile::rename(partial, file))
        Bench::fail(QStringLiteral("cannot write %1").arg(file));
    return file;
}

int countOf(const QString& file, const QString& sql)
{
    OldDatabase::Side side(file, Db::OpenMode::ReadOnly);
    return Db::scalar(side.db(), sql).toInt();
}

} // namespace

int main(int argc, char** argv)
{
    Bench::quietQt();
    QCoreApplication app(argc, argv);
    const QString large = Bench::largeDatabase(argc, argv);
    const int runs = Bench::runs(3);
    for (const int keepEvery : {1, 2}) {
        const QString old = oldDatabase(large, keepEvery);
        const int sales = countOf(old, QStringLiteral("select count(*) from S_SaleMaster"));
        const int lines = countOf(old, QStringLiteral("select count(*) from S_SaleSlave"));
        Bench::AppFolder folder(old);
        std::unique_ptr<TDM_ADOConn> module;
        QString version;
        const Bench::Figures upgrade = Bench::measure(
            runs,
            [&] {
                module = Bench::openDataModule();
                version = module->readDbVersion();
            },
            [&] {
                DM_ADOConn = nullptr;
                module.reset();
                folder.freshDatabase();
            });
        DM_ADOConn = nullptr;
        module.reset();
        if (version != QLatin1String("4.1"))
            Bench::fail(QStringLiteral("the upgrade ended at %1").arg(version));

        // The reference: the same file written out once, whole, by the sqlite3 library in this process.
        const QString copy = folder.path() + QStringLiteral("vacuum.mdb");
        const Bench::Figures rewrite = Bench::measure(
            runs,
            [&] {
                Bench::PlainConnection plain(folder.database());
                plain.run(QStringLiteral("VACUUM INTO ?"), {copy});
            },
            [&] {
                QFile::remove(copy);
                folder.freshDatabase();
            });
        QFile::remove(copy);
        Bench::report(QStringLiteral("upgrade.3.5"),
            QStringLiteral("DataModuleCreate from 3.5 to 4.1, %1 sales with %2 lines (%3 ms per 1,000 sales)")
                .arg(sales)
                .arg(lines)
                .arg(upgrade.medianMs * 1000 / qMax(1, sales), 0, 'f', 1),
            upgrade, QStringLiteral("VACUUM INTO a new file in process (the whole file rewritten once)"), rewrite);
    }
    return 0;
}
