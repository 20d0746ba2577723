#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <optional>

/**
 * The member card's prepaid balance (`RemainMoney` of S_CustomInfo) and its log S_MONEYLOG2: every change of the
 * balance writes one log row in the same transaction, and is checked against the balance on file, never a window's
 * copy. Log rows are never changed or deleted.
 */
namespace MemberCard {

/// The card kind that carries a balance ("充值扣款").
QString prepaidKind();

inline constexpr int kTopUpFlag = 1;
inline constexpr int kDeductionFlag = 2;

/** A top-up: the amount paid in and a bonus, both in cents after SSWR. */
struct TopUp
{
    int customId = 0;
    double amount = 0;
    double bonus = 0;
    QString userName;
    QString remark;
};

enum class TopUpCheck {
    Ok,
    Zero, // the total is 0
    Negative, // the amount or the bonus is below 0
};
/// Checks the amounts as typed (each rounded to cents first).
TopUpCheck check(double amount, double bonus);

struct Result
{
    bool ok = false;
    QString error;
    double balance = 0; // the balance on file afterwards
};

/// Why the ledger cannot hold a top-up: the amount, the bonus, or the balance after it; empty when it can.
QString topUpRefusal(const QSqlDatabase& db, const TopUp& topUp, QString* error = nullptr);
/// Credits amount + bonus (refused as topUpRefusal says) in a transaction of its own: one log row (flag 1, "充值") and the balance together.
Result topUp(const QSqlDatabase& db, const TopUp& topUp, const QDateTime& now);

/// The customer's balance on file (0 when empty); nothing when the customer does not exist.
std::optional<double> balance(const QSqlDatabase& db, int customId, QString* error = nullptr);

/** The conditions of the card log query. */
struct LogFilter
{
    QDate begin; // invalid: no lower bound
    QDate end; // invalid: no upper bound
    int customId = 0; // 0: every member
};
struct Statement
{
    QString sql;
    QVariantList values;
};
/// The card log joined with its customers, for the log window (ordered by the caller).
Statement logSelect(const LogFilter& filter);

} // namespace MemberCard
