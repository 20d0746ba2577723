#include "customers/logic/ManagerQueries.h"

#include "core/logic/PhoneTexts.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVector>

#include <memory>
#include <optional>

namespace ManagerQueries {

namespace {

// A single-column key: the customers whose filled value occurs more than once. The grouping uses the column's
// collation, as the comparison of the outer query does.
QString sharedKey(const QString& column)
{
    return QStringLiteral("%1 in (select %1 from S_CustomInfo where trim(%1) <> '' group by %1 having count(*) > 1)")
        .arg(column);
}

QString repeatCondition(RepeatKind kind)
{
    switch (kind) {
    case RepeatKind::Mobile:
        return sharedKey(QStringLiteral("mobileNo"));
    case RepeatKind::NameAndTel:
        // The pair, never the two texts joined: "+" adds them as numbers, and "||" makes "张三"+"1234" equal
        // "张三1"+"234". The name's index finds the other customers of the name.
        return QStringLiteral(
            "trim(CustomName) <> '' and trim(ContactTel) <> '' and exists (select 1 from S_CustomInfo d where "
            "d.CustomName = S_CustomInfo.CustomName and d.ContactTel = S_CustomInfo.ContactTel and d.CustomId <> "
            "S_CustomInfo.CustomId)");
    case RepeatKind::Name:
        return sharedKey(QStringLiteral("CustomName"));
    case RepeatKind::Tel:
        return sharedKey(QStringLiteral("ContactTel"));
    case RepeatKind::Email:
        return sharedKey(QStringLiteral("ContactEmail"));
    }
    return QStringLiteral("0");
}

struct Row
{
    int id = 0;
    QString mobile;
    QString value; // the type or the area code stored
};

// The listed customers that the fill looks at, read before the first write.
bool readRows(
    const QSqlDatabase& db, const SqlCondition& listed, const QString& filter, QVector<Row>* rows, QString* problem)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select S_CustomInfo.CustomId, S_CustomInfo.mobileNo, %1 from S_CustomInfo, "
                                  "S_ClassType where S_CustomInfo.NodeId = S_ClassType.ClassId")
                       .arg(filter)
            + listed.sql)) {
        *problem = Db::errorText(db, q.lastError());
        return false;
    }
    for (const QVariant& v : listed.values)
        q.addBindValue(v);
    if (!q.exec()) {
        *problem = Db::errorText(db, q.lastError());
        return false;
    }
    while (q.next())
        rows->append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
    if (q.lastError().isValid()) {
        *problem = Db::errorText(db, q.lastError());
        return false;
    }
    return true;
}

// Runs the writes of a fill in one transaction; `write` answers false with the problem, or skips a row by setting
// `written` false.
FillResult runFill(const QSqlDatabase& db, const QVector<Row>& rows, const CustomerBook::Progress& progress,
    const std::function<bool(const Row&, bool* written, QString* problem)>& write)
{
    FillResult result;
    result.looked = int(rows.size());
    Db::Transaction tx(db);
    QString problem = tx.error();
    for (qsizetype i = 0; i < rows.size() && problem.isEmpty(); ++i) {
        if (progress && !progress(int(i), int(rows.size()))) {
            result.cancelled = true;
            break;
        }
        bool written = false;
        if (write(rows.at(i), &written, &problem) && written)
            ++result.filled;
    }
    if (problem.isEmpty() && !result.cancelled && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty() || result.cancelled) {
        tx.rollback();
        result.filled = 0;
        result.ok = problem.isEmpty();
        result.error = problem;
        return result;
    }
    if (progress)
        progress(int(rows.size()), int(rows.size()));
    return result;
}

} // namespace

QSet<int> duplicateMobileIds(const QSqlDatabase& db, QString* error)
{
    QSet<int> ids;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select CustomId from S_CustomInfo where ") + sharedKey(QStringLiteral("mobileNo")), {}, error);
    while (q.next())
        ids.insert(q.value(0).toInt());
    return ids;
}

QString repeatSelect(RepeatKind kind)
{
    return QStringLiteral("select * from S_CustomInfo where ") + repeatCondition(kind);
}

QString repeatOrder(RepeatKind kind)
{
    switch (kind) {
    case RepeatKind::Mobile:
        return QStringLiteral("mobileNo");
    case RepeatKind::NameAndTel:
        return QStringLiteral("CustomName, ContactTel");
    case RepeatKind::Name:
        return QStringLiteral("CustomName");
    case RepeatKind::Tel:
        return QStringLiteral("ContactTel");
    case RepeatKind::Email:
        return QStringLiteral("ContactEmail");
    }
    return {};
}

FillResult fillCarriers(const QSqlDatabase& db, const SqlCondition& listed, const CustomerBook::Progress& progress)
{
    FillResult failed;
    QVector<Row> rows;
    SqlCondition eligible = listed;
    eligible += {QStringLiteral(" and length(S_CustomInfo.mobileNo) > 6"), {}};
    if (!readRows(db, eligible, QStringLiteral("S_CustomInfo.MobileType"), &rows, &failed.error)) {
        failed.ok = false;
        return failed;
    }
    QSqlQuery update(db);
    if (!update.prepare(QStringLiteral("update S_CustomInfo set MobileType = ? where CustomId = ?"))) {
        failed.ok = false;
        failed.error = Db::errorText(db, update.lastError());
        return failed;
    }
    return runFill(db, rows, progress, [&](const Row& row, bool* written, QString* problem) {
        const QString carrier = GetMobileCarrier(row.mobile);
        if (carrier == row.value)
            return true;
        update.addBindValue(carrier);
        update.addBindValue(row.id);
        if (!update.exec()) {
            *problem = Db::errorText(db, update.lastError());
            return false;
        }
        *written = true;
        return true;
    });
}

OriginLookup numberOrigin()
{
    if (!QSqlDatabase::contains(TDM_ADOConn::kNowhereConnectionName))
        return [](const QString&, Origin&) { return false; };
    auto q = std::make_shared<QSqlQuery>(Db::connection(TDM_ADOConn::kNowhereConnectionName));
    if (!q->prepare(QStringLiteral("select PROVINCE, CITY, POSTCODE, TELCODE from MOBILEWHERE where MOBILETYPE = ?")))
        return [](const QString&, Origin&) { return false; };
    return [q](const QString& prefix, Origin& origin) {
        q->addBindValue(prefix);
        if (!q->exec() || !q->next())
            return false;
        origin = {q->value(0).toString(), q->value(1).toString(), q->value(2).toString(), q->value(3).toString()};
        q->finish();
        return true;
    };
}

FillResult fillOrigins(const QSqlDatabase& db, const SqlCondition& listed, const OriginLookup& lookup,
    const CustomerBook::Progress& progress)
{
    FillResult failed;
    QVector<Row> rows;
    SqlCondition eligible = listed;
    eligible += {QStringLiteral(" and length(coalesce(S_CustomInfo.userDefField3, '')) < 3 and "
                                "length(S_CustomInfo.mobileNo) = 11"),
        {}};
    if (!readRows(db, eligible, QStringLiteral("S_CustomInfo.userDefField3"), &rows, &failed.error)) {
        failed.ok = false;
        return failed;
    }
    QSqlQuery update(db);
    if (!update.prepare(QStringLiteral("update S_CustomInfo set userDefField3 = ?, CustomCity = ?, CustomProvince = ?, "
                                       "postCode = ? where CustomId = ?"))) {
        failed.ok = false;
        failed.error = Db::errorText(db, update.lastError());
        return failed;
    }
    // Customers share prefixes: each one is looked up once.
    QHash<QString, std::optional<Origin>> known;
    FillResult result = runFill(db, rows, progress, [&](const Row& row, bool* written, QString* problem) {
        const QString prefix = row.mobile.left(7);
        auto found = known.find(prefix);
        if (found == known.end()) {
            Origin origin;
            found = known.insert(prefix, lookup(prefix, origin) ? std::optional<Origin>(origin) : std::nullopt);
        }
        if (!found->has_value())
            return true;
        const Origin& o = **found;
        for (const QVariant& v :
            {QVariant(o.areaCode), QVariant(o.city), QVariant(o.province), QVariant(o.postCode), QVariant(row.id)})
            update.addBindValue(v);
        if (!update.exec()) {
            *problem = Db::errorText(db, update.lastError());
            return false;
        }
        *written = true;
        return true;
    });
    return result;
}

} // namespace ManagerQueries
