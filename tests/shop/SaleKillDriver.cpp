/*
 * Seeds a database file with goods and with customers or providers, then starts a worker process
 * on it again and again and kills it, and at the end audits what the file holds. The two entry
 * points differ in their tables and checks and share killLoop, which gets their seeded ids as
 * worker arguments and a count query as its stop condition. A Result is filled along the way, and
 * a failed step adds a violation and returns early. The driver and the worker take turns on the
 * file: the driver's connection is closed before a worker starts and reopened once the worker is
 * gone.
 */
#include "tests/shop/SaleKillDriver.h"

#include "platform/logic/Database.h"
#include "tests/shop/LedgerCheck.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

namespace SaleKillDriver {

namespace {

const QString kConnection = QStringLiteral("kill-driver");

// Gives "3,4,5" for the ids 3, 4 and 5. The same text serves inside an SQL "in (...)" list and as
// a worker argument, which the worker splits at the commas again.
QString joined(const QList<int>& ids)
{
    QStringList texts;
    for (int id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char(','));
}

// Starts the worker with `arguments` (after the database, the count and the seed) and kills it at random moments
// until `countSql` counts `saves` rows; the numbers it reported go to `reported`.
bool killLoop(const QString& workerProgram, const QString& databaseFile, int saves, quint32 seed, int maxWaitUs,
    const QString& countSql, const QStringList& arguments, Result& result, QSet<QString>& reported)
{
    // The seed fixes the worker seeds, the number of lines waited for and the pauses. How far a
    // worker gets in a pause still depends on the machine, so a run does not repeat exactly.
    QRandomGenerator rng(seed);
    // A worker killed before its first commit adds nothing, so there are more rounds than saves;
    // four per save keeps the loop finite. With 50 saves asked for it stops after 200 rounds at
    // the latest.
    for (int round = 0; round < saves * 4; ++round) {
        // Opening the file here is part of the test, as from the second round on it may have been
        // left in the middle of a write.
        if (!Db::open(kConnection, databaseFile, Db::OpenMode::ReadWrite)) {
            result.violations << QStringLiteral("the file did not open after a kill");
            return false;
        }
        // Progress is read from the file and not from the worker's output: a worker can die after
        // the commit and before it prints the number.
        result.saves = Db::scalar(Db::connection(kConnection), countSql).toInt();
        Db::close(kConnection);
        if (result.saves >= saves)
            break;
        QProcess worker;
        // The worker is asked just for the rest: with 20 wanted and 13 on file it gets 7. A new
        // seed each round keeps it from repeating the sequence of the round before.
        worker.start(workerProgram,
            QStringList {databaseFile, QString::number(saves - result.saves), QString::number(rng.generate())}
                + arguments);
        if (!worker.waitForStarted()) {
            result.violations << worker.errorString();
            return false;
        }
        // Let it commit a few saves, then kill it at a random moment of the next ones.
        const int before = int(rng.bounded(4));
        QByteArray output;
        // With `before` at 0 the loop is skipped, so the kill can also hit the worker while it
        // starts. The state is tested too, because a worker that has ended would never print the
        // missing lines.
        while (output.count('\n') < before && worker.state() == QProcess::Running)
            if (worker.waitForReadyRead(5000))
                output += worker.readAllStandardOutput();
        QThread::usleep(rng.bounded(quint32(maxWaitUs)));
        // A worker that Qt already knows to have ended by itself is not counted as a kill.
        if (worker.state() == QProcess::Running) {
            worker.kill();
            ++result.kills;
        }
        // Waits without a time limit: the process has to be gone before its last output is
        // complete and before the next round opens the file.
        worker.waitForFinished(-1);
        // Numbers printed after the last read are still in the pipe. Without this read they would
        // be missing from `reported`, and their sales would go unchecked.
        output += worker.readAllStandardOutput();
        for (const QByteArray& line : output.split('\n'))
            if (!line.trimmed().isEmpty())
                reported.insert(QString::fromLatin1(line.trimmed()));
        // A killed process ends as CrashExit and passes. A normal exit with a code other than 0
        // means the worker refused its arguments or a save failed, which ends the whole run.
        if (worker.exitStatus() == QProcess::NormalExit && worker.exitCode() != 0) {
            result.violations << QStringLiteral("the worker failed: ")
                    + QString::fromLocal8Bit(worker.readAllStandardError());
            return false;
        }
    }
    result.reported = int(reported.size());
    return true;
}

} // namespace

// Adds eight goods items with a stock of 1000 and four customers, lets killLoop fill the file with
// their sales, then compares the file with that starting point. The time measured covers all three
// steps.
Result run(const QString& workerProgram, const QString& databaseFile, int saves, quint32 seed, int maxWaitUs)
{
    Result result;
    QElapsedTimer clock;
    clock.start();
    QList<int> goods;
    QList<int> customers;
    QMap<int, double> startStock;
    {
        // The block makes the database handle and the queries go out of scope before the
        // connection is closed below.
        QString error;
        if (!Db::open(kConnection, databaseFile, Db::OpenMode::ReadWrite, &error)) {
            result.violations << error;
            return result;
        }
        QSqlDatabase db = Db::connection(kConnection);
        Db::exec(db, QStringLiteral("insert into S_GoodsType (TypeName, PARENTID) values ('断电测试', 0)"), {}, &error);
        // The highest id is the type just inserted, since nothing else writes to the file at this
        // point.
        const QVariant type = Db::scalar(db, QStringLiteral("select max(GoodsTypeId) from S_GoodsType"));
        // The first failed insert stops the loop through `error`. Ids collected up to then do no
        // harm, as the run returns before a worker starts.
        for (int i = 0; i < 8 && error.isEmpty(); ++i) {
            QSqlQuery q = Db::query(db,
                QStringLiteral("insert into S_GoodsLib (GoodsTypeId, GoodsName, GoodsNo, GoodsStock, SaleAmount, "
                               "GoodsPrice) values (?, ?, ?, 1000, 0, 10)"),
                {type, QStringLiteral("断电测试商品%1").arg(i), QStringLiteral("KILL%1").arg(i)}, &error);
            goods << q.lastInsertId().toInt();
            // Kept as the opening stock, against which the stock left after the run is checked.
            startStock.insert(goods.last(), 1000);
        }
        for (int i = 0; i < 4 && error.isEmpty(); ++i) {
            QSqlQuery q = Db::query(db,
                QStringLiteral("insert into S_CustomInfo (CustomName, NowPoint, TotalPoint, RemainMoney) "
                               "values (?, 0, 0, 0)"),
                {QStringLiteral("断电测试客户%1").arg(i)}, &error);
            customers << q.lastInsertId().toInt();
        }
        if (!error.isEmpty())
            result.violations << error;
    }
    Db::close(kConnection);
    if (!result.violations.isEmpty())
        return result;
    // Counts by the run's own customers, so sales that were in the file before do not count
    // towards `saves`.
    const QString countSql
        = QStringLiteral("select count(*) from S_SaleMaster where CustomID in (%1)").arg(joined(customers));
    QSet<QString> reported;
    if (!killLoop(workerProgram, databaseFile, saves, seed, maxWaitUs, countSql, {joined(goods), joined(customers)},
            result, reported))
        return result;
    if (!Db::open(kConnection, databaseFile, Db::OpenMode::ReadWrite)) {
        result.violations << QStringLiteral("the file did not open at the end");
        return result;
    }
    {
        QSqlDatabase db = Db::connection(kConnection);
        result.integrity = LedgerCheck::integrity(db);
        result.violations << LedgerCheck::sales(db, 1000000) << LedgerCheck::goods(db, startStock)
                          << LedgerCheck::customers(db, customers);
        // Each reported number must be on file exactly once. The reverse is not asked for, since a
        // sale may be committed and its worker killed before the number is printed.
        for (const QString& saleNo : std::as_const(reported)) {
            if (Db::scalar(db, QStringLiteral("select count(*) from S_SaleMaster where SaleNo = ?"), {saleNo}).toInt()
                != 1)
                result.violations << QStringLiteral("reported but not on file: ") + saleNo;
        }
    }
    Db::close(kConnection);
    result.milliseconds = clock.elapsed();
    return result;
}

// Follows the same steps as run, with three providers in place of the customers and a purchase
// price on the goods. Progress is counted in S_BuyMaster by those providers, and the audit covers
// purchases and goods.
Result runPurchases(const QString& workerProgram, const QString& databaseFile, int saves, quint32 seed, int maxWaitUs)
{
    Result result;
    QElapsedTimer clock;
    clock.start();
    QList<int> goods;
    QList<int> providers;
    QMap<int, double> startStock;
    {
        QString error;
        if (!Db::open(kConnection, databaseFile, Db::OpenMode::ReadWrite, &error)) {
            result.violations << error;
            return result;
        }
        QSqlDatabase db = Db::connection(kConnection);
        Db::exec(db, QStringLiteral("insert into S_GoodsType (TypeName, PARENTID) values ('断电测试', 0)"), {}, &error);
        const QVariant type = Db::scalar(db, QStringLiteral("select max(GoodsTypeId) from S_GoodsType"));
        for (int i = 0; i < 8 && error.isEmpty(); ++i) {
            QSqlQuery q = Db::query(db,
                QStringLiteral("insert into S_GoodsLib (GoodsTypeId, GoodsName, GoodsNo, GoodsStock, SaleAmount, "
                               "GoodsPrice, BuyNowPrice) values (?, ?, ?, 1000, 0, 10, 5)"),
                {type, QStringLiteral("断电进货%1").arg(i), QStringLiteral("BUYKILL%1").arg(i)}, &error);
            goods << q.lastInsertId().toInt();
            startStock.insert(goods.last(), 1000);
        }
        for (int i = 0; i < 3 && error.isEmpty(); ++i) {
            QSqlQuery q = Db::query(db, QStringLiteral("insert into S_GoodsProvider (GProviderName) values (?)"),
                {QStringLiteral("断电测试供应商%1").arg(i)}, &error);
            providers << q.lastInsertId().toInt();
        }
        if (!error.isEmpty())
            result.violations << error;
    }
    Db::close(kConnection);
    if (!result.violations.isEmpty())
        return result;
    const QString countSql
        = QStringLiteral("select count(*) from S_BuyMaster where GProviderID in (%1)").arg(joined(providers));
    QSet<QString> reported;
    if (!killLoop(workerProgram, databaseFile, saves, seed, maxWaitUs, countSql, {joined(goods), joined(providers)},
            result, reported))
        return result;
    if (!Db::open(kConnection, databaseFile, Db::OpenMode::ReadWrite)) {
        result.violations << QStringLiteral("the file did not open at the end");
        return result;
    }
    {
        QSqlDatabase db = Db::connection(kConnection);
        result.integrity = LedgerCheck::integrity(db);
        result.violations << LedgerCheck::purchases(db, 1000000) << LedgerCheck::goods(db, startStock);
        for (const QString& buyNo : std::as_const(reported)) {
            // As with sales, a number printed by the worker stands for a committed purchase and
            // must be found exactly once.
            if (Db::scalar(db, QStringLiteral("select count(*) from S_BuyMaster where BuyNo = ?"), {buyNo}).toInt()
                != 1)
                result.violations << QStringLiteral("reported but not on file: ") + buyNo;
        }
    }
    Db::close(kConnection);
    result.milliseconds = clock.elapsed();
    return result;
}

} // namespace SaleKillDriver
