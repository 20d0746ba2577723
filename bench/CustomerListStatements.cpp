#include "bench/CustomerListStatements.h"

namespace CustomerListStatements {

void countAndFirstPage(Bench::PlainConnection& plain, const SqlCondition& condition)
{
    QString where = condition.sql;
    for (const QVariant& v : condition.values) {
        const QString literal = v.typeId() == QMetaType::Int
            ? v.toString()
            : QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        where.replace(where.indexOf(QLatin1Char('?')), 1, literal);
    }
    const QString select = CustomerQueries::baseSelect() + where;
    plain.run(QStringLiteral("SELECT count(*) FROM (%1)").arg(select));
    plain.run(select + QStringLiteral(" ORDER BY \"CustomId\" LIMIT 200 OFFSET 0"));
}

void opening(Bench::PlainConnection& plain, const QDate& today)
{
    const SqlCondition notContacted = CustomerQueries::notContactedFor(60, today);
    const SqlCondition expired = CustomerQueries::expired(today);
    plain.run(QStringLiteral("SELECT * FROM S_ClassType"));
    plain.run(QStringLiteral("SELECT NodeId, count(NodeId) FROM S_CustomInfo GROUP BY NodeId"));
    plain.run(QStringLiteral("select count(*) from S_CustomInfo where 1 = 1") + notContacted.sql,
        {notContacted.values.value(0).toString()});
    plain.run(QStringLiteral("select count(*) from S_CustomInfo where 1 = 1") + expired.sql,
        {expired.values.value(0).toString()});
    countAndFirstPage(plain, {});
}

} // namespace CustomerListStatements
