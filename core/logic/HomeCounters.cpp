/*
 * Counts records for a day, its week and its month, as well as overall totals and a day's calls.
 * The SQL is built as statements with bound values, apart from running them, and each count
 * function runs its set in order and gives up at the first failure. TotalsCounter does the totals
 * on a worker thread with a read-only connection of its own and hands the result back to its own
 * thread through the event loop. Requests that arrive during a count are merged into one further
 * count.
 */
#include "core/logic/HomeCounters.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlQuery>
#include <QThread>

namespace HomeCounters {

Periods Periods::of(const QDate& day)
{
    Periods p;
    p.today = day;
    // Qt numbers Monday 1 to Sunday 7, so weeks start on Monday: for a Wednesday the 15th, 1 - 3 =
    // -2 days leads to the 13th, and the week ends on the 19th.
    p.weekFirst = day.addDays(1 - day.dayOfWeek());
    p.weekLast = p.weekFirst.addDays(6);
    p.monthFirst = QDate(day.year(), day.month(), 1);
    // Going to the next month's first day and one day back gives the right length for every month,
    // leap years and December included.
    p.monthLast = p.monthFirst.addMonths(1).addDays(-1);
    return p;
}

namespace {

// Dates are text "yyyy-MM-dd HH:mm:ss": a day range is [first 00:00:00, day after last 00:00:00).
Statement rangeStatement(const QString& sql, const QDate& first, const QDate& last)
{
    // The upper bound is exclusive, hence the extra day; with first equal to last the range covers
    // that one day in full.
    return {sql, {DbDates::bind(first), DbDates::bind(last.addDays(1))}};
}

// Each query takes exactly two values, lower bound first, in the order rangeStatement binds them.
QString periodSql(Group group)
{
    switch (group) {
    case Group::Customers:
        return QStringLiteral("select count(*) from S_CustomInfo where curDate >= ? and curDate < ?");
    case Group::History:
        // Special reminders and memos are kept in the same table but are no contact records.
        // Records of deleted customers are left out, as the contact-history search leaves them out.
        return QStringLiteral("select count(*) from S_CustomHistory where recTime >= ? and recTime < ?"
                              " and recNo <> 'notice' and recNo <> 'remark' and exists (select 1 from S_CustomInfo"
                              " where S_CustomInfo.CustomId = S_CustomHistory.CustomId)");
    case Group::Sales:
        return QStringLiteral("select count(*) from S_SaleMaster where SaleDate >= ? and SaleDate < ?");
    case Group::Messages:
        // Only messages that went out: a failed one stays in the log with isOk '否'.
        return QStringLiteral("select count(*) from S_SmsLog where isOk = '是' and CurTime >= ? and CurTime < ?");
    }
    return {};
}

std::optional<int> count(const QSqlDatabase& db, const Statement& s, QString* error)
{
    QString why;
    QSqlQuery q = Db::query(db, s.sql, s.values, &why);
    // An empty result means that the count failed, which callers must keep apart from a count of
    // 0. The fixed text stands in when the query gives no reason of its own.
    if (!q.isActive() || !q.next()) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("数据库未连接。") : why;
        return std::nullopt;
    }
    return q.value(0).toInt();
}

} // namespace

// The order today, week, month is what countPeriods relies on when it fills PeriodCounts by
// position.
std::array<Statement, 3> periodStatements(Group group, const Periods& periods)
{
    const QString sql = periodSql(group);
    return {rangeStatement(sql, periods.today, periods.today), rangeStatement(sql, periods.weekFirst, periods.weekLast),
        rangeStatement(sql, periods.monthFirst, periods.monthLast)};
}

// The order must match the fields of Totals, which countTotals fills by position. The history
// total takes every row of its table, including the reminders and memos that the period query
// leaves out.
std::array<Statement, 4> totalStatements()
{
    return {Statement {QStringLiteral("select count(*) from S_CustomInfo"), {}},
        Statement {QStringLiteral("select count(*) from S_CustomHistory"), {}},
        Statement {QStringLiteral("select count(*) from S_SaleMaster"), {}},
        Statement {QStringLiteral("select count(*) from S_SmsLog where isOk = '是'"), {}}};
}

// Incoming calls come first and outgoing second, as countCalls reads them. Outgoing calls are
// matched by two exact names, so a call of another kind is in neither count.
std::array<Statement, 2> callStatements(const QDate& day)
{
    // Every call kind whose name holds "来电" is an incoming call.
    return {rangeStatement(QStringLiteral("select count(*) from S_TelRecord where userDefField2 like '%来电%'"
                                          " and userDefField10 >= ? and userDefField10 < ?"),
                day, day),
        rangeStatement(QStringLiteral("select count(*) from S_TelRecord where userDefField2 in ('手机去电', '座机去电')"
                                      " and userDefField10 >= ? and userDefField10 < ?"),
            day, day)};
}

// All three counts or none: one failed query discards those already made.
std::optional<PeriodCounts> countPeriods(const QSqlDatabase& db, Group group, const Periods& periods, QString* error)
{
    const auto statements = periodStatements(group, periods);
    std::array<int, 3> n {};
    for (size_t i = 0; i < statements.size(); ++i) {
        const auto c = count(db, statements[i], error);
        if (!c)
            return std::nullopt;
        n[i] = *c;
    }
    return PeriodCounts {n[0], n[1], n[2]};
}

std::optional<Totals> countTotals(const QSqlDatabase& db, QString* error)
{
    const auto statements = totalStatements();
    std::array<int, 4> n {};
    for (size_t i = 0; i < statements.size(); ++i) {
        const auto c = count(db, statements[i], error);
        if (!c)
            return std::nullopt;
        n[i] = *c;
    }
    return Totals {n[0], n[1], n[2], n[3]};
}

std::optional<CallCounts> countCalls(const QSqlDatabase& db, const QDate& day, QString* error)
{
    const auto statements = callStatements(day);
    const auto in = count(db, statements[0], error);
    if (!in)
        return std::nullopt;
    const auto out = count(db, statements[1], error);
    if (!out)
        return std::nullopt;
    return CallCounts {*in, *out};
}

std::array<RewardMark, kRewardSlots> rewardStrip(int monthSales)
{
    std::array<RewardMark, kRewardSlots> strip {};
    strip.fill(RewardMark::None);
    if (monthSales <= 0)
        return strip;
    // Five sales make a diamond and each one left over a coin: 13 sales give 2 diamonds and 3
    // coins, given enough slots. Diamonds take their slots first and coins only what remains, so
    // the loops below cannot run past the strip.
    const int diamonds = std::min(monthSales / 5, kRewardSlots);
    const int coins = std::min(monthSales % 5, kRewardSlots - diamonds);
    for (int i = 0; i < diamonds; ++i)
        strip[i] = RewardMark::Diamond;
    for (int i = diamonds; i < diamonds + coins; ++i)
        strip[i] = RewardMark::Coin;
    return strip;
}

TotalsCounter::TotalsCounter(QObject* parent)
    : QObject(parent)
{ }

// The worker uses this object for its connection name and for posting the result, so the object
// must outlive it. Destruction can therefore block until a running count ends.
TotalsCounter::~TotalsCounter()
{
    if (m_thread)
        m_thread->wait();
}

void TotalsCounter::request(const QString& databaseFile)
{
    // The newest file is noted even while a count runs; the repeat started by finish() then uses
    // it.
    m_file = databaseFile;
    if (m_thread) {
        m_again = true;
        return;
    }
    start();
}

void TotalsCounter::start()
{
    m_again = false;
    // The file name is copied into the worker, since request() may change m_file meanwhile.
    m_thread.reset(QThread::create([this, file = m_file] {
        // One name per counter: two windows' counters never share a connection.
        const QString name = QStringLiteral("home-totals-%1").arg(quintptr(this), 0, 16);
        QString error;
        std::optional<Totals> totals;
        if (Db::open(name, file, Db::OpenMode::ReadOnly, &error))
            totals = countTotals(Db::connection(name), &error);
        // Closed on the thread that opened it, and before the result is posted, so the name is
        // free again when finish() starts another count.
        Db::close(name);
        QMetaObject::invokeMethod(
            this, [this, totals, error] { finish(totals, error); }, Qt::QueuedConnection);
    }));
    m_thread->setObjectName(QStringLiteral("home-totals"));
    m_thread->start();
}

void TotalsCounter::finish(const std::optional<Totals>& totals, const QString& error)
{
    // The result is posted from inside the worker, which may still be winding down; a QThread must
    // not be destroyed while it runs.
    m_thread->wait();
    m_thread.reset();
    // A write since the request may be missing from these counts: only the last count is shown.
    if (m_again)
        return start();
    if (totals)
        emit counted(*totals);
    else
        emit failed(error);
}

} // namespace HomeCounters
