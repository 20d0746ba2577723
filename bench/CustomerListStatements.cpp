/*
 * Feeds a plain sqlite3 connection the customer list's statements from two sources. One is the
 * condition builders, whose values are written into the text or bound as the SQL runs; the other
 * is a trace on the program's own connection, which gathers statements for as long as its object
 * lives. The gathered texts already carry their values, so replaying them takes no binding.
 */
#include "bench/CustomerListStatements.h"

#include <QSqlDriver>

#include <sqlite3.h>

namespace CustomerListStatements {

void countAndFirstPage(Bench::PlainConnection& plain, const SqlCondition& condition)
{
    QString where = condition.sql;
    // Each value takes the place of the first question mark left, so the values must come in the
    // order of the placeholders. Integers go in bare, anything else as quoted text with inner
    // quotes doubled: O'Neil becomes 'O''Neil'.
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

Recorder::Recorder(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        Bench::fail(QStringLiteral("the program's connection has no sqlite3 handle"));
    m_db = *static_cast<sqlite3* const*>(handle.data());
    sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &Recorder::traced, this);
}

Recorder::~Recorder()
{
    // The trace holds a pointer to this object; left on, the next statement would call into freed
    // memory. The connection must still be open here.
    sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
}

int Recorder::traced(unsigned, void* context, void* statement, void* text)
{
    // A trigger's body is announced by a comment; it runs again with the statement that fired it.
    if (QByteArray(static_cast<const char*>(text)).startsWith("--"))
        return 0;
    char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    if (expanded)
        static_cast<Recorder*>(context)->m_statements << QString::fromUtf8(expanded);
    sqlite3_free(expanded);
    return 0;
}

void replay(Bench::PlainConnection& plain, const QStringList& statements)
{
    for (const QString& sql : statements)
        plain.run(sql);
}

} // namespace CustomerListStatements
