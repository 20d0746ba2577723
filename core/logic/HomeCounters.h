#pragma once

#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <array>
#include <memory>
#include <optional>

class QThread;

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

/** What the counting thread counts: the totals and the contact records of the day's periods. */
struct Background
{
    Totals totals;
    PeriodCounts history;
};

/**
 * Counts the totals and the contact records of the periods on a thread with a connection of its own: the totals
 * scan whole tables, and the contact records look each record's customer up, which on a busy shop's book takes long
 * enough to hold up the window. Requests made while a count runs are answered by one more count.
 */
class TotalsCounter : public QObject
{
    Q_OBJECT
public:
    explicit TotalsCounter(QObject* parent = nullptr);
    ~TotalsCounter() override;
    TotalsCounter(const TotalsCounter&) = delete;
    TotalsCounter& operator=(const TotalsCounter&) = delete;

    /// Counts the totals and the contact records of these periods in a database file (again).
    void request(const QString& databaseFile, const Periods& periods);
    bool isCounting() const { return m_thread != nullptr || m_starting; }

signals:
    void counted(const HomeCounters::Background& counts);
    void failed(const QString& error);

private:
    void start();
    void finish(const std::optional<Background>& counts, const QString& error);

    std::unique_ptr<QThread> m_thread;
    QString m_file;
    Periods m_periods;
    bool m_starting = false;
    bool m_again = false;
};

} // namespace HomeCounters
