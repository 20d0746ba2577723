#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

/**
 * Splitting large units into small ones: pairs of a large-unit and a small-unit goods item with the number of
 * small units in one large one (S_GOODSSPLITSETUP), and the split that moves stock between the two so that
 * large stock × units + small stock stays as it was. Each split is logged in S_GOODSSPLITLOG.
 */
namespace GoodsSplit {

/// The pairs whose two goods items both exist, with their numbers, names, sizes, units and stocks.
QString listSelect();

enum class PairFault { None, NoBig, NoSmall, Same, NotPositive };
/// The pair editor's checks in order; ids below 0 mean not chosen.
PairFault checkPair(int bigId, int smallId, double units);
QString pairFaultText(PairFault fault);
/// Stores a pair (units kept to two decimals).
bool addPair(const QSqlDatabase& db, int bigId, int smallId, double units, QString* error = nullptr);
bool removePair(const QSqlDatabase& db, int pairId, QString* error = nullptr);

/** A split as it will be written: the quantities leaving the large and reaching the small goods item. */
struct Plan
{
    double bigQuantity = 0;
    double smallQuantity = 0;
};

enum class PlanFault { None, NotNumber, NotPositive };
/// The quantity typed, rounded to the quantity decimals, and the small quantity computed from the rounded one;
/// refused when it is not a number or not above 0 after rounding. The stock is not asked: a large item may go
/// below zero (sold before it was entered, or the box opened was never taken in).
PlanFault plan(const QString& typed, double units, int decimals, Plan* out);
QString planFaultText(PlanFault fault, const QString& typed);

struct Pair
{
    int id = -1;
    int bigId = -1;
    int smallId = -1;
    double units = 0;
};
Pair readPair(const QSqlDatabase& db, int pairId);

/// Moves the stock of a planned split and logs it, in one transaction; refused (false, error set) when either goods
/// item is gone.
bool split(const QSqlDatabase& db, const Pair& pair, const Plan& plan, const QString& user, const QDateTime& when,
    QString* error = nullptr);

} // namespace GoodsSplit
