/*
 * Credits prepaid balances, reads them back and builds the query for the card log. topUp is the
 * one writer here: it checks the amounts, then within one transaction tests the limit, updates the
 * balance, inserts the log row and reads the new balance. Any failure returns before the commit
 * with the reason in Result::error, and ok becomes true only after the commit.
 */
#include "shop/logic/MemberCard.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "shop/logic/LedgerLimit.h"

namespace MemberCard {

QString prepaidKind()
{
    return QStringLiteral("充值扣款");
}

TopUpCheck check(double amount, double bonus)
{
    const double a = SSWR(amount);
    const double b = SSWR(bonus);
    if (a < 0 || b < 0)
        return TopUpCheck::Negative;
    // A bonus without a payment is accepted: 0 and 50 give Ok, while 0.001 and 0 round to 0 and
    // give Zero.
    if (SSWR(a + b) == 0)
        return TopUpCheck::Zero;
    return TopUpCheck::Ok;
}

std::optional<double> balance(const QSqlDatabase& db, int customId, QString* error)
{
    QSqlQuery q = Db::query(
        db, QStringLiteral("select coalesce(RemainMoney, 0) from S_CustomInfo where CustomId = ?"), {customId}, error);
    // A failed query and a missing customer both return nothing; only the error text tells them
    // apart.
    if (!q.next())
        return std::nullopt;
    return q.value(0).toDouble();
}

QString topUpRefusal(const QSqlDatabase& db, const TopUp& t, QString* error)
{
    for (const QString& why : {LedgerLimit::refusal(QStringLiteral("充值金额"), SSWR(t.amount)),
             LedgerLimit::refusal(QStringLiteral("赠送金额"), SSWR(t.bonus))}) {
        if (!why.isEmpty())
            return why;
    }
    // A missing customer counts as 0 here and is caught later in topUp, when the update touches no
    // row.
    const double before = balance(db, t.customId, error).value_or(0);
    return LedgerLimit::resultRefusal(QStringLiteral("充值后的余额"), SSWR(before + SSWR(t.amount) + SSWR(t.bonus)));
}

Result topUp(const QSqlDatabase& db, const TopUp& t, const QDateTime& now)
{
    Result result;
    if (check(t.amount, t.bonus) != TopUpCheck::Ok) {
        result.error = QStringLiteral("充值金额不正确。");
        return result;
    }
    // The update below calls sswr inside SQL, so the function has to be registered on this
    // connection first.
    if (!registerMoneyFunctions(db)) {
        result.error = QStringLiteral("数据库未连接。");
        return result;
    }
    const double amount = SSWR(t.amount);
    const double bonus = SSWR(t.bonus);
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        result.error = transaction.error();
        return result;
    }
    // Two kinds of failure end here: the limit's message is returned, while a database error from
    // reading the balance goes directly into result.error. Running inside the transaction, the
    // check and the update belong to the same unit.
    if (const QString beyond = topUpRefusal(db, t, &result.error); !beyond.isEmpty())
        result.error = beyond;
    if (!result.error.isEmpty())
        return result;
    // The sum is made in SQL from the stored value, not from a balance read earlier. A null
    // balance counts as 0: null plus 100 and a bonus of 10 becomes 110.
    QSqlQuery update = Db::query(db,
        QStringLiteral("update S_CustomInfo set RemainMoney = sswr(coalesce(RemainMoney, 0) + ?) where CustomId = ?"),
        {SSWR(amount + bonus), t.customId}, &result.error);
    if (!result.error.isEmpty())
        return result;
    // No row matched means the customer is gone; returning here keeps a log row from being written
    // for it.
    if (update.numRowsAffected() != 1) {
        result.error = QStringLiteral("该客户已不存在。");
        return result;
    }
    if (!Db::exec(db,
            QStringLiteral("insert into S_MONEYLOG2 (LOGTIME, LOGFLAG, CUSTOMID, USERNAME, CHARGETYPE, CHARGEMONEY, "
                           "CHARGEBONUS, REMARK) values (?, ?, ?, ?, ?, ?, ?, ?)"),
            {DbDates::bind(now), kTopUpFlag, t.customId, t.userName, QStringLiteral("充值"), amount, bonus, t.remark},
            &result.error))
        return result;
    // Read before the commit, so the balance reported is the one this top-up produced.
    const std::optional<double> after = balance(db, t.customId, &result.error);
    if (!after)
        return result;
    if (!transaction.commit()) {
        result.error = transaction.error();
        return result;
    }
    result.ok = true;
    result.balance = *after;
    return result;
}

Statement logSelect(const LogFilter& filter)
{
    Statement s;
    // The constant condition lets each filter append its own "and". Values are added in the same
    // order as their placeholders.
    s.sql = QStringLiteral(
        "select CHARGETYPE, LOGTIME, CUSTOMNO, "
        "case when S_CUSTOMINFO.CUSTOMID is null then '(无)' else CUSTOMNAME end as CUSTOMNAME, "
        "CHARGEMONEY, CHARGEBONUS, REMARK, SALENO, SALEMONEY, "
        "CUSTOMSEX, MOBILENO, CONTACTTEL, USERNAME, S_MONEYLOG2.MONEYLOGID "
        // The log of a customer deleted since stays listed.
        "from S_MONEYLOG2 left join S_CUSTOMINFO on S_CUSTOMINFO.CUSTOMID = S_MONEYLOG2.CUSTOMID where 1");
    if (filter.begin.isValid()) {
        s.sql += QStringLiteral(" and S_MONEYLOG2.LOGTIME >= ?");
        s.values << DbDates::bind(filter.begin);
    }
    if (filter.end.isValid()) {
        s.sql += QStringLiteral(" and S_MONEYLOG2.LOGTIME <= ?");
        // The end day is included up to its last second; a bare date would leave out entries made
        // during that day.
        s.values << DbDates::bind(QDateTime(filter.end, QTime(23, 59, 59)));
    }
    if (filter.customId != 0) {
        s.sql += QStringLiteral(" and S_MONEYLOG2.CUSTOMID = ?");
        s.values << filter.customId;
    }
    return s;
}

} // namespace MemberCard
