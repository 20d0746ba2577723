#pragma once

#include <QString>
#include <QStringList>

/**
 * Kills a process that saves sales (sale_kill_worker) with SIGKILL at random moments and starts it again until
 * it has saved the number asked for, then checks the file: integrity and every ledger invariant. The sales go to
 * customers and goods items the run adds first, so that their counters can be checked too.
 */
namespace SaleKillDriver {

struct Result
{
    int saves = 0; // sales on file from the run
    int reported = 0; // sales the worker reported committed (each must be on file)
    int kills = 0;
    QString integrity;
    QStringList violations;
    qint64 milliseconds = 0;
};

/// Each round the worker commits 0 to 3 sales and is killed up to `maxWaitUs` microseconds later.
Result run(const QString& workerProgram, const QString& databaseFile, int saves, quint32 seed, int maxWaitUs);

/// The same for purchases (buy_kill_worker): saves, payments and line deletes of purchases from providers the
/// run adds, then the purchases' and the goods' invariants.
Result runPurchases(const QString& workerProgram, const QString& databaseFile, int saves, quint32 seed, int maxWaitUs);

} // namespace SaleKillDriver
