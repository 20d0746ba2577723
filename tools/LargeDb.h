#pragma once

#include <QDate>
#include <QString>

#include <functional>

/**
 * Makes the database of a busy shop through the program's own schema: customers in a directory tree with the
 * top-ups of their member cards, contact records with their reminders, goods, sales with lines, receipts and fees,
 * expenses and other income, providers and purchases with lines and payments (the goods' stock, cost and last
 * purchase price follow their sales and purchases), sent messages and calls.
 * The same options make the same file, byte for byte.
 */
namespace LargeDb {

/// Raised whenever the same options would make different rows (cached databases are keyed by it).
inline constexpr int kVersion = 4;

struct Options
{
    quint64 seed = 1;
    /// 1.0 makes 100,000 customers and 1,000,000 sale lines; the directory tree and the goods keep their size.
    double scale = 1.0;
    /// The last day with activity; an invalid date means today.
    QDate today;
    /// How many years of activity lead up to today.
    int years = 6;
    /// How many goods the shop keeps (the goods library's benchmarks ask for 50,000).
    int goods = 2000;
};

struct Counts
{
    int customers = 0;
    int contacts = 0;
    int sales = 0;
    int saleLines = 0;
    int sentMessages = 0;
    int calls = 0;
    int providers = 0;
    int purchases = 0;
    int purchaseLines = 0;
};

/// The row counts that a scale asks for.
Counts countsFor(double scale);

using Progress = std::function<void(const QString& line)>;

/// Copies the empty database to the output (replacing it) and fills it. The output appears only when complete.
bool generate(const QString& emptyDatabase, const QString& output, const Options& options,
    const Progress& progress = {}, QString* error = nullptr);

} // namespace LargeDb
