#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <array>
#include <optional>

/**
 * The counters of the home page: new customers, contact records, sales and sent messages of today,
 * this week and this month, the totals, today's calls, and the monthly reward strip.
 */
namespace HomeCounters {

/** The periods counted for one day: the day, its week from Monday to Sunday, its calendar month. */
struct Periods
{
    QDate today;
    QDate weekFirst;
    QDate weekLast;
    QDate monthFirst;
    QDate monthLast;

    static Periods of(const QDate& day);
};

enum class Group { Customers, History, Sales, Messages };

struct PeriodCounts
{
    int today = 0;
    int week = 0;
    int month = 0;
};

struct Totals
{
    int customers = 0;
    int history = 0;
    int sales = 0;
    int messages = 0;
};

struct CallCounts
{
    int incoming = 0;
    int outgoing = 0;
};

/** One counting statement and its bound values. */
struct Statement
{
    QString sql;
    QVariantList values;
};

/// Today's, the week's and the month's statement of a group; each period is a range [first day, day after last).
std::array<Statement, 3> periodStatements(Group group, const Periods& periods);
/// Customers, history rows (reminders and memos included), sales and messages sent.
std::array<Statement, 4> totalStatements();
/// Incoming and outgoing calls of a day.
std::array<Statement, 2> callStatements(const QDate& day);

/// Nothing, with the database's error text in `error`, when a statement fails.
std::optional<PeriodCounts> countPeriods(
    const QSqlDatabase& db, Group group, const Periods& periods, QString* error = nullptr);
std::optional<Totals> countTotals(const QSqlDatabase& db, QString* error = nullptr);
std::optional<CallCounts> countCalls(const QSqlDatabase& db, const QDate& day, QString* error = nullptr);

enum class RewardMark { None, Diamond, Coin };
constexpr int kRewardSlots = 18;

/// The reward strip for the month's sales: a diamond for every five, then a coin for each one left over.
std::array<RewardMark, kRewardSlots> rewardStrip(int monthSales);

} // namespace HomeCounters
