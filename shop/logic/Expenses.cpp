/*
 * Stores expenses, the expense items offered for them and other incomes, and builds the SQL behind
 * their lists. An expense may name a sale; saving or removing it then also recomputes that sale
 * within the same transaction, so the fee row and the sale's figures change together. Items and
 * incomes touch no sale and are written by single statements. The save functions return the row's
 * id, or 0 with the reason, and take an id of 0 as a new row. List statements come without an
 * order, which separate functions supply.
 */
#include "shop/logic/Expenses.h"

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/MoneyRule.h"
#include "shop/logic/LedgerLimit.h"
#include "shop/logic/ShopLedger.h"
#include "shop/logic/ShopSql.h"

namespace Expenses {

namespace {

// Recomputes the fees of each sale named that still exists, inside the caller's transaction.
bool recomputeSales(const QSqlDatabase& db, const QStringList& saleNumbers, const QDateTime& now, QString* error)
{
    // Callers pass a list that may hold blank numbers, from expenses that belong to no sale; these
    // are skipped.
    for (const QString& saleNo : saleNumbers) {
        if (saleNo.trimmed().isEmpty())
            continue;
        QString failure;
        const QVariant exists
            = Db::scalar(db, QStringLiteral("select 1 from S_SaleMaster where SaleNo = ?"), {saleNo}, &failure);
        // A null result can mean a failed read as well as a missing sale, so the failure is tested
        // first. The error pointer is written without a check here: callers must pass a real one.
        if (!failure.isEmpty()) {
            *error = failure;
            return false;
        }
        // A sale that no longer exists is passed over without an error, so its leftover fees can
        // still be edited or removed.
        if (!exists.isNull() && !ShopLedger::recomputeSale(db, saleNo, ShopLedger::PaidDate::Keep, now, error))
            return false;
    }
    return true;
}

QString blankToNull(const QString& text)
{
    // Qt SQL binds a null QString as NULL, so a blank sale number or mark is stored as NULL and
    // not as spaces.
    return text.trimmed().isEmpty() ? QString() : text;
}

} // namespace

QString unpaidMark()
{
    return QStringLiteral("未支付");
}

QString paidMark()
{
    return QStringLiteral("已支付");
}

std::optional<Payout> loadPayout(const QSqlDatabase& db, int payoutListId, QString* error)
{
    QSqlQuery q = Db::query(db,
        QStringLiteral("select PayoutListID, PayoutDate, PayoutName, PayoutMoney, PayoutListMemo, SaleNo, "
                       "userDefField1 from S_PayoutList where PayoutListID = ?"),
        {payoutListId}, error);
    // No value is returned both for a missing row and for a failed query; callers tell them apart
    // by the error text.
    if (!q.next())
        return std::nullopt;
    Payout p;
    p.id = q.value(0).toInt();
    p.date = DbDates::fromValue(q.value(1)).date();
    p.name = q.value(2).toString();
    p.money = q.value(3).toDouble();
    p.memo = q.value(4).toString();
    p.saleNo = q.value(5).toString();
    p.mark = q.value(6).toString();
    return p;
}

QString payoutRefusal(const QSqlDatabase& db, const Payout& payout, QString* error)
{
    const double money = SSWR(payout.money);
    // Without a sale there is no fee total to keep within the limit, so the amount is tested
    // alone.
    if (payout.saleNo.trimmed().isEmpty())
        return LedgerLimit::refusal(QStringLiteral("支出金额"), money);
    // The expense's own stored amount is left out, since the new one replaces it. With fees of 30
    // and 20 on a sale, changing the 30 to 50 gives others = 20, so the total tested is 70 and not
    // 100. A new expense has id 0 and leaves nothing out.
    const double others = Db::scalar(db,
        QStringLiteral("select coalesce(sum(PayoutMoney), 0) from S_PayoutList where SaleNo = ? and PayoutListID <> ?"),
        {payout.saleNo, payout.id}, error)
                              .toDouble();
    return LedgerLimit::amongRefusal(QStringLiteral("支出金额"), money, QStringLiteral("该销售单的费用合计"), others);
}

int savePayout(const QSqlDatabase& db, const Payout& payout, const QDateTime& now, QString* error)
{
    QString failure;
    // Two outcomes stop the save: a refusal text, or a failed read of the other fees. The second
    // may come with an empty refusal, so both are tested.
    if (const QString beyond = payoutRefusal(db, payout, &failure); !beyond.isEmpty() || !failure.isEmpty()) {
        if (error)
            *error = failure.isEmpty() ? beyond : failure;
        return 0;
    }
    if (!registerMoneyFunctions(db)) {
        if (error)
            *error = QStringLiteral("数据库未连接。");
        return 0;
    }
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.error();
        return 0;
    }
    // The sale the expense will belong to; the one it is moved away from is added below.
    QStringList sales {payout.saleNo};
    int id = payout.id;
    // The sale number now on file, empty for a new expense. Only a number that differs from it has
    // to exist, so an expense whose sale has since gone can still be edited as long as its number
    // stays the same.
    const QString stored = id == 0 ? QString()
                                   : Db::scalar(db, QStringLiteral("select SaleNo from S_PayoutList where PayoutListID = ?"),
                                       {id}, &failure)
                                         .toString();
    // A fee joins only a sale that exists.
    if (failure.isEmpty() && !payout.saleNo.trimmed().isEmpty() && payout.saleNo != stored
        && Db::scalar(db, QStringLiteral("select 1 from S_SaleMaster where SaleNo = ?"), {payout.saleNo}, &failure)
               .isNull()
        && failure.isEmpty())
        failure = QStringLiteral("该销售单已经不存在。");
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return 0;
    }
    // The order follows the placeholders of both the insert and the update; the update appends the
    // id for its where clause. The amount is rounded in the same way as the one payoutRefusal
    // tested.
    const QVariantList values {DbDates::bind(payout.date), payout.name, SSWR(payout.money), payout.memo,
        blankToNull(payout.saleNo), blankToNull(payout.mark)};
    if (id == 0) {
        QSqlQuery q = Db::query(db,
            QStringLiteral("insert into S_PayoutList (PayoutDate, PayoutName, PayoutMoney, PayoutListMemo, SaleNo, "
                           "userDefField1) values (?, ?, ?, ?, ?, ?)"),
            values, &failure);
        id = failure.isEmpty() ? q.lastInsertId().toInt() : 0;
    } else {
        // A fee moved from another sale leaves that sale's total too.
        sales << stored;
        // When the sale is unchanged its number is in the list twice, and it is recomputed twice
        // from the same rows.
        QSqlQuery q = Db::query(db,
            QStringLiteral("update S_PayoutList set PayoutDate = ?, PayoutName = ?, PayoutMoney = ?, "
                           "PayoutListMemo = ?, SaleNo = ?, userDefField1 = ? where PayoutListID = ?"),
            QVariantList(values) << id, &failure);
        // An update that matches no row is no SQL error, so the affected count shows that the
        // expense was deleted meanwhile. SQLite also counts a matched row whose values stay the
        // same.
        if (failure.isEmpty() && q.numRowsAffected() != 1)
            failure = QStringLiteral("该支出记录已经不存在。");
    }
    // The order matters: the recomputation has to find the fee already written, and the commit
    // comes last so that a failed recomputation leaves the expense uncommitted too.
    if (failure.isEmpty() && recomputeSales(db, sales, now, &failure) && transaction.commit())
        return id;
    // With no failure text so far, the commit is the step that is left, so the transaction
    // supplies the message.
    if (error)
        *error = failure.isEmpty() ? transaction.error() : failure;
    return 0;
}

bool removePayout(const QSqlDatabase& db, int payoutListId, const QDateTime& now, QString* error)
{
    QString failure;
    if (!registerMoneyFunctions(db)) {
        if (error)
            *error = QStringLiteral("数据库未连接。");
        return false;
    }
    Db::Transaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.error();
        return false;
    }
    // Loaded before the delete, because the sale number is needed afterwards and goes with the
    // row.
    const std::optional<Payout> payout = loadPayout(db, payoutListId, &failure);
    if (!payout && failure.isEmpty())
        failure = QStringLiteral("该支出记录已经不存在。");
    if (failure.isEmpty())
        Db::exec(db, QStringLiteral("delete from S_PayoutList where PayoutListID = ?"), {payoutListId}, &failure);
    // Dereferencing payout is sound here: a missing one has set failure above, which ends the
    // condition first.
    if (failure.isEmpty() && recomputeSales(db, {payout->saleNo}, now, &failure) && transaction.commit())
        return true;
    if (error)
        *error = failure.isEmpty() ? transaction.error() : failure;
    return false;
}

QStringList itemNames(const QSqlDatabase& db, QString* error)
{
    QStringList names;
    // SQLite sorts items without a number first; the id settles the order among equal numbers.
    QSqlQuery q = Db::query(db, QStringLiteral("select PayoutName from S_PayoutType order by PayoutNo, PayoutTypeId"),
        {}, error);
    while (q.next())
        names << q.value(0).toString();
    return names;
}

bool addItemName(const QSqlDatabase& db, const QString& name, QString* error)
{
    const QString trimmed = name.trimmed();
    // A blank name returns false and leaves the error text untouched.
    if (trimmed.isEmpty())
        return false;
    QString failure;
    const QVariant exists = Db::scalar(
        db, QStringLiteral("select 1 from S_PayoutType where PayoutName = ?"), {trimmed}, &failure);
    // A name already on file also returns false, but with an empty error text, so a caller can
    // tell a duplicate from a database failure.
    if (!failure.isEmpty() || !exists.isNull()) {
        if (error)
            *error = failure;
        return false;
    }
    return Db::exec(db, QStringLiteral("insert into S_PayoutType (PayoutName) values (?)"), {trimmed}, error);
}

std::optional<Item> loadItem(const QSqlDatabase& db, int payoutTypeId, QString* error)
{
    QSqlQuery q = Db::query(db,
        QStringLiteral("select PayoutTypeId, PayoutNo, PayoutName, PayoutMoney, PayoutTypeMemo from S_PayoutType "
                       "where PayoutTypeId = ?"),
        {payoutTypeId}, error);
    if (!q.next())
        return std::nullopt;
    Item item;
    item.id = q.value(0).toInt();
    item.no = q.value(1).toString();
    item.name = q.value(2).toString();
    // An item without a default amount stays null, which keeps it distinct from a default of 0.
    item.money = q.value(3).isNull() ? QVariant() : QVariant(q.value(3).toDouble());
    item.memo = q.value(4).toString();
    return item;
}

int saveItem(const QSqlDatabase& db, const Item& item, QString* error)
{
    QString failure;
    // Null is kept for "no default amount"; the limit test below then sees it as 0.
    const QVariant money = item.money.isNull() ? QVariant() : QVariant(SSWR(item.money.toDouble()));
    if (const QString beyond = LedgerLimit::refusal(QStringLiteral("默认金额"), money.toDouble()); !beyond.isEmpty()) {
        if (error)
            *error = beyond;
        return 0;
    }
    const QVariantList values {item.no, item.name, money, item.memo};
    int id = item.id;
    if (id == 0) {
        QSqlQuery q = Db::query(db,
            QStringLiteral("insert into S_PayoutType (PayoutNo, PayoutName, PayoutMoney, PayoutTypeMemo) "
                           "values (?, ?, ?, ?)"),
            values, &failure);
        id = failure.isEmpty() ? q.lastInsertId().toInt() : 0;
    } else {
        QSqlQuery q = Db::query(db,
            QStringLiteral("update S_PayoutType set PayoutNo = ?, PayoutName = ?, PayoutMoney = ?, PayoutTypeMemo = ? "
                           "where PayoutTypeId = ?"),
            QVariantList(values) << id, &failure);
        // Catches an item deleted while it was being edited, which the update itself would not
        // report.
        if (failure.isEmpty() && q.numRowsAffected() != 1)
            failure = QStringLiteral("该支出项目已经不存在。");
    }
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return 0;
    }
    return id;
}

bool removeItem(const QSqlDatabase& db, int payoutTypeId, QString* error)
{
    QString failure;
    // Run as a query so that the affected rows can be counted: an id already gone is reported as a
    // failure. Expenses hold the item's name as their own text, so this statement changes none of
    // them.
    QSqlQuery q
        = Db::query(db, QStringLiteral("delete from S_PayoutType where PayoutTypeId = ?"), {payoutTypeId}, &failure);
    if (failure.isEmpty() && q.numRowsAffected() != 1)
        failure = QStringLiteral("该支出项目已经不存在。");
    if (!failure.isEmpty() && error)
        *error = failure;
    return failure.isEmpty();
}

Statement items()
{
    return {
        QStringLiteral("select PayoutTypeId, PayoutNo, PayoutName, PayoutMoney, PayoutTypeMemo from S_PayoutType"), {}};
}

QString itemsOrder()
{
    return QStringLiteral("PayoutNo");
}

namespace {

// The filter's conditions, on the expense rows alone (alias p).
ShopSql::Statement payoutConditions(const Filter& filter)
{
    // Shared by payouts() and payoutSums(), so that list and totals filter alike. It may name only
    // columns of S_PayoutList, under the alias p, because the sums join no other table.
    ShopSql::Statement s;
    s.dayRange(QStringLiteral("p.PayoutDate"), filter.begin, filter.end);
    // This matches part of the name, while exactItem below needs the whole one. An exactItem that
    // is set but empty is still a condition: it finds expenses whose name is empty or NULL.
    s.contains(QStringLiteral("p.PayoutName"), filter.item);
    // Compared as the column compares (without case), as the item statistics group them.
    if (filter.exactItem)
        s.where(QStringLiteral("coalesce(p.PayoutName, '') = ? collate nocase"), {*filter.exactItem});
    s.contains(QStringLiteral("p.PayoutListMemo"), filter.memo);
    // Only the exact unpaid mark counts; a NULL or other mark is left out here and shown as paid
    // by payouts().
    if (filter.unpaidOnly)
        s.where(QStringLiteral("p.userDefField1 = ?"), {unpaidMark()});
    return s;
}

} // namespace

Statement payouts(const Filter& filter)
{
    const ShopSql::Statement where = payoutConditions(filter);
    // The case gives "paid" for anything but the unpaid mark, NULL included. Joining through
    // min(SaleMasterID) ties an expense to one sale at most: if sales 7 and 12 share a number, it
    // joins 7 and is not listed twice. The left joins keep expenses without a sale or customer,
    // and the two OnFile columns tell whether each was found.
    return {QStringLiteral(
                "select p.PayoutDate as PayoutDate, p.PayoutName as PayoutName, p.PayoutMoney as PayoutMoney, "
                "case when p.userDefField1 = '未支付' then '未支付' else '已支付' end as payIsDone, "
                "p.PayoutListMemo as PayoutListMemo, p.SaleNo as SaleNo, c.CustomName as CustomName, "
                "c.CustomCompany as CustomCompany, p.PayoutListID as PayoutListID, p.userDefField1 as userDefField1, "
                "m.CustomID as CustomID, "
                "case when m.SaleMasterID is null then 0 else 1 end as saleOnFile, "
                "case when c.CustomId is null then 0 else 1 end as customerOnFile "
                "from S_PayoutList p "
                // A sale number may appear more than once only in old files: the first of them.
                "left join S_SaleMaster m on m.SaleMasterID = "
                "(select min(SaleMasterID) from S_SaleMaster where SaleNo = p.SaleNo and p.SaleNo <> '') "
                "left join S_CustomInfo c on c.CustomId = m.CustomID where 1 = 1")
            + where.sql,
        where.values};
}

Statement payoutSums(const Filter& filter)
{
    const ShopSql::Statement where = payoutConditions(filter);
    // arg() fills only the literal, before the conditions are appended, so it cannot alter their
    // text. The result is one row, the count and then the sum, also when nothing matches.
    return {
        QStringLiteral("select count(*), %1 from S_PayoutList p where 1 = 1")
                .arg(ExactSum::sumSql(QStringLiteral("p.PayoutMoney")))
            + where.sql,
        where.values};
}

QString payoutsOrder()
{
    // Names a result column of payouts(), without a table alias.
    return QStringLiteral("PayoutDate DESC");
}

std::optional<Income> loadIncome(const QSqlDatabase& db, int incomeListId, QString* error)
{
    QSqlQuery q = Db::query(db,
        QStringLiteral("select IncomeListId, IncomeDate, IncomeName, IncomeMoney, IncomeListMemo from S_IncomeList "
                       "where IncomeListId = ?"),
        {incomeListId}, error);
    // As in loadPayout, no value with an empty error text means the row is gone.
    if (!q.next())
        return std::nullopt;
    Income income;
    income.id = q.value(0).toInt();
    income.date = DbDates::fromValue(q.value(1)).date();
    income.name = q.value(2).toString();
    income.money = q.value(3).toDouble();
    income.memo = q.value(4).toString();
    return income;
}

int saveIncome(const QSqlDatabase& db, const Income& income, QString* error)
{
    QString failure;
    if (const QString beyond = LedgerLimit::refusal(QStringLiteral("收入金额"), income.money); !beyond.isEmpty()) {
        if (error)
            *error = beyond;
        return 0;
    }
    const QVariantList values {DbDates::bind(income.date), income.name, SSWR(income.money), income.memo};
    int id = income.id;
    // A single statement is enough here, with no explicit transaction, because no sale has to be
    // recomputed along with an income.
    if (id == 0) {
        QSqlQuery q = Db::query(db,
            QStringLiteral("insert into S_IncomeList (IncomeDate, IncomeName, IncomeMoney, IncomeListMemo) "
                           "values (?, ?, ?, ?)"),
            values, &failure);
        id = failure.isEmpty() ? q.lastInsertId().toInt() : 0;
    } else {
        QSqlQuery q = Db::query(db,
            QStringLiteral("update S_IncomeList set IncomeDate = ?, IncomeName = ?, IncomeMoney = ?, "
                           "IncomeListMemo = ? where IncomeListId = ?"),
            QVariantList(values) << id, &failure);
        // Without this count, saving an income that was deleted meanwhile would look like a
        // success.
        if (failure.isEmpty() && q.numRowsAffected() != 1)
            failure = QStringLiteral("该收入记录已经不存在。");
    }
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return 0;
    }
    return id;
}

bool removeIncome(const QSqlDatabase& db, int incomeListId, QString* error)
{
    QString failure;
    QSqlQuery q
        = Db::query(db, QStringLiteral("delete from S_IncomeList where IncomeListId = ?"), {incomeListId}, &failure);
    // Removing an income a second time fails with this message instead of passing silently.
    if (failure.isEmpty() && q.numRowsAffected() != 1)
        failure = QStringLiteral("该收入记录已经不存在。");
    if (!failure.isEmpty() && error)
        *error = failure;
    return failure.isEmpty();
}

Statement incomes(const IncomeFilter& filter)
{
    ShopSql::Statement s;
    // The select has to be set before the filters, which append their conditions to it; "where 1 =
    // 1" gives them a clause to continue even when it is the first.
    s.sql = QStringLiteral(
        "select IncomeListId, IncomeDate, IncomeName, IncomeMoney, IncomeListMemo from S_IncomeList where 1 = 1");
    s.dayRange(QStringLiteral("IncomeDate"), filter.begin, filter.end);
    s.contains(QStringLiteral("IncomeName"), filter.name);
    return {s.sql, s.values};
}

QString incomesOrder()
{
    return QStringLiteral("IncomeDate DESC");
}

Statement salePayouts(const QString& saleNo)
{
    // The same paid test as in payouts(), so a fee shows the same state in both lists. The sale
    // number is compared whole.
    return {QStringLiteral("select case when userDefField1 = '未支付' then '未支付' else '已支付' end as payIsDone, "
                           "PayoutListID, PayoutDate, PayoutName, PayoutMoney, PayoutListMemo, SaleNo, userDefField1 "
                           "from S_PayoutList where SaleNo = ?"),
        {saleNo}};
}

FeeTotal feeTotal(const QSqlDatabase& db, const QString& saleNo, QString* error)
{
    FeeTotal total;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select count(*), coalesce(sum(PayoutMoney), 0) from S_PayoutList where SaleNo = ?"), {saleNo},
        error);
    // An aggregate without grouping yields one row even for a sale without fees, giving 0 and 0.
    // No row therefore means a failed query, and the total keeps its initial values; the caller
    // has to look at the error.
    if (q.next()) {
        total.count = q.value(0).toInt();
        // Rounded once, after the amounts are added, so floating-point remainders of the sum do
        // not reach the caller.
        total.total = SSWR(q.value(1).toDouble());
    }
    return total;
}

} // namespace Expenses
