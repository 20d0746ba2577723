/*
 * Builds the SQL behind the customer list and runs the counts that go with it. Conditions are
 * fragments starting with " and ", which can be appended to one another and to a query that
 * already has a where clause, such as baseSelect(). Each fragment carries its values in the order
 * of its placeholders, so text and values must be extended together. keepFound() can then swap a
 * costly condition for a lookup in a temporary table, which exists only on the connection that
 * filled it.
 */
#include "customers/logic/CustomerQueries.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace CustomerQueries {

namespace {

// Follows each "like ?" here, so that wildcards typed by the user, escaped in the pattern, are
// matched as plain characters.
const QString kEscape = Db::likeEscape();

// The column name goes into the SQL as it is and must come from the code; only the text is bound.
SqlCondition contains(const QString& column, const QString& text)
{
    return {QStringLiteral(" and ") + column + QStringLiteral(" like ?") + kEscape, {Db::likeContains(text)}};
}

// Customers whose indexed columns match: each test scans its column's index, not the wide table rows.
SqlCondition inIndexed(const QList<QPair<QString, QString>>& tests)
{
    SqlCondition c {QStringLiteral(" and S_CustomInfo.CustomId in ("), {}};
    QStringList parts;
    for (const auto& [column, pattern] : tests) {
        parts << QStringLiteral("select CustomId from S_CustomInfo where ") + column + QStringLiteral(" like ?")
                + kEscape;
        c.values << pattern;
    }
    // A customer matching several tests appears more than once in the union, which makes no
    // difference inside "in (...)" and spares the work of removing duplicates.
    c.sql += parts.join(QStringLiteral(" union all ")) + QLatin1Char(')');
    return c;
}

bool isInitials(const QString& text)
{
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]+$"));
    return letters.match(text).hasMatch();
}

} // namespace

// An inner join: a customer whose NodeId matches no directory is not in the result.
QString baseSelect()
{
    return QStringLiteral("SELECT S_ClassType.NodeName, S_CustomInfo.* from S_CustomInfo, S_ClassType "
                          "where S_CustomInfo.NodeId = S_ClassType.ClassId");
}

QString select(const SqlCondition& condition)
{
    return baseSelect() + condition.sql;
}

// The quotes and comma delimit the id: the token for 12 is not found inside the one for 112, as a
// bare 12 would be.
QString directoryToken(int id)
{
    return QStringLiteral("\"%1\",").arg(id);
}

SqlCondition directory(const QList<int>& ids, int ownId)
{
    SqlCondition c;
    QStringList marks;
    for (int id : ids) {
        marks << QStringLiteral("?");
        c.values << id;
    }
    // Without ids the clicked directory stands in for them, so the "in" list is not left empty.
    if (marks.isEmpty()) {
        marks << QStringLiteral("?");
        c.values << ownId;
    }
    c.sql = QStringLiteral(" and ( (S_CustomInfo.NodeId in (") + marks.join(QLatin1Char(','))
        + QStringLiteral(")) or (instr(S_CustomInfo.MyDbField3, ?) > 0) )");
    c.values << directoryToken(ownId);
    return c;
}

// Inputs are joined with "and", so a customer must satisfy each one filled in; with none filled in
// the result is empty and selects the whole book.
SqlCondition search(const CustomerSearch& in, const QVector<DirectoryName>& directories, SearchMode mode)
{
    SqlCondition c;
    const auto t = [](const QString& s) { return s.trimmed(); };
    if (!t(in.num).isEmpty()) {
        c += inIndexed({{QStringLiteral("mobileNo"), Db::likeContains(t(in.num))},
            {QStringLiteral("ContactTel"), Db::likeContains(t(in.num))}});
    }
    if (const QString v = t(in.company); !v.isEmpty()) {
        // instr() compares with case, while SQLite's LIKE ignores it for ASCII letters, so the two
        // modes can find different companies for the same text.
        QString test = mode == SearchMode::List ? QStringLiteral("instr(CustomCompany, ?) > 0")
                                                : QStringLiteral("CustomCompany like ?") + kEscape;
        QVariant value = mode == SearchMode::List ? QVariant(v) : QVariant(Db::likeContains(v));
        // Text of plain letters may also be initials: "ab" finds companies containing it or those
        // whose COMPANYPY starts with AB. The brackets keep the "or" from escaping into the other
        // conditions, and the two values follow the order of the placeholders.
        if (isInitials(v)) {
            c += {QStringLiteral(" and (") + test + QStringLiteral(" or COMPANYPY like ?") + kEscape
                    + QStringLiteral(")"),
                {value, Db::likePrefix(v.toUpper())}};
        } else {
            c += {QStringLiteral(" and ") + test, {value}};
        }
    }
    if (!t(in.companyAddress).isEmpty())
        c += contains(QStringLiteral("CompanyAddress"), t(in.companyAddress));
    if (!t(in.city).isEmpty())
        c += contains(QStringLiteral("CustomCity"), t(in.city));
    if (!t(in.customType).isEmpty())
        c += contains(QStringLiteral("CustomType"), t(in.customType));
    if (!t(in.email).isEmpty())
        c += contains(QStringLiteral("ContactEmail"), t(in.email));
    if (!t(in.position).isEmpty())
        c += contains(QStringLiteral("CustomPosition"), t(in.position));
    if (!t(in.whoSale).isEmpty())
        c += contains(QStringLiteral("CustomWork"), t(in.whoSale));
    if (!t(in.province).isEmpty())
        c += contains(QStringLiteral("CustomProvince"), t(in.province));
    if (const QString v = t(in.nodeName); !v.isEmpty()) {
        // The main directory is matched by its name in SQL. MyDbField3 holds only ids, so for
        // further directories the names are matched here in memory and each hit adds a test for
        // its token; the bracket opened here is closed after the loop.
        SqlCondition d {QStringLiteral(" and ( S_ClassType.NodeName like ?") + kEscape, {Db::likeContains(v)}};
        // Customers naming a matching directory among their further directories (names compared with case).
        for (const DirectoryName& dir : directories) {
            if (dir.name.contains(v, Qt::CaseSensitive)) {
                d.sql += QStringLiteral(" or instr(S_CustomInfo.MyDbField3, ?) > 0");
                d.values << directoryToken(dir.id);
            }
        }
        d.sql += QStringLiteral(" )");
        c += d;
    }
    if (const QString v = t(in.name); !v.isEmpty()) {
        // As with the company: "zs" finds names containing it and customers whose NAMEPY starts
        // with ZS.
        if (isInitials(v)) {
            c += inIndexed(
                {{QStringLiteral("CustomName"), Db::likeContains(v)}, {QStringLiteral("NAMEPY"), Db::likePrefix(v.toUpper())}});
        } else {
            c += inIndexed({{QStringLiteral("CustomName"), Db::likeContains(v)}});
        }
    }
    if (!t(in.customNo).isEmpty())
        c += inIndexed({{QStringLiteral("CustomNo"), Db::likeContains(t(in.customNo))}});
    if (!t(in.remark).isEmpty())
        c += contains(QStringLiteral("CustomMemo"), t(in.remark));
    // Dates are compared as texts, which works because year, month and day come in that order. The
    // end bound carries the last second of its day so that the whole day counts; either bound may
    // be missing.
    if (in.begin.isValid())
        c += {QStringLiteral(" and curDate >= ?"), {DbDates::text(in.begin)}};
    if (in.end.isValid())
        c += {QStringLiteral(" and curDate <= ?"), {in.end.toString(QStringLiteral("yyyy-MM-dd 23:59:59"))}};
    if (!t(in.qq).isEmpty())
        c += contains(QStringLiteral("S_CustomInfo.userDefField1"), t(in.qq));
    if (!t(in.msn).isEmpty())
        c += contains(QStringLiteral("S_CustomInfo.userDefField2"), t(in.msn));
    if (!t(in.sex).isEmpty())
        c += {QStringLiteral(" and customSex = ?"), {t(in.sex)}};
    if (mode == SearchMode::List) {
        if (!t(in.customNotice).isEmpty())
            c += contains(QStringLiteral("MyField11"), t(in.customNotice));
        if (!t(in.wangwang).isEmpty())
            c += contains(QStringLiteral("S_CustomInfo.StrDef3"), t(in.wangwang));
    }
    return c;
}

// The kept ids are a snapshot: customers that come to match later are missing until this runs
// again. `found` must not be null unless the condition is empty.
SqlCondition keepFound(
    const QSqlDatabase& db, const SqlCondition& condition, const QString& table, int* found, QString* error)
{
    if (condition.isEmpty())
        return condition;
    *found = -1;
    const QString name = QStringLiteral("temp.") + Db::quotedName(table);
    const QString keys = QStringLiteral("select CustomId from %1").arg(name);
    // On any failure the list searches as it is; its own query then tells what went wrong.
    QSqlQuery insert(db);
    // The table outlives the call, so ids of an earlier search are deleted first; otherwise they
    // would mix with the new ones.
    if (!Db::exec(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (CustomId INTEGER PRIMARY KEY)").arg(name), {},
            error)
        || !Db::exec(db, QStringLiteral("DELETE FROM %1").arg(name), {}, error))
        return condition;
    if (!insert.prepare(QStringLiteral("INSERT INTO %1 (CustomId) SELECT S_CustomInfo.CustomId FROM S_CustomInfo, "
                                       "S_ClassType WHERE S_CustomInfo.NodeId = S_ClassType.ClassId")
                            .arg(name)
            + condition.sql)) {
        if (error)
            *error = Db::errorText(db, insert.lastError());
        return condition;
    }
    // Bound by position, so the values must keep the order of the placeholders in condition.sql.
    for (const QVariant& v : condition.values)
        insert.addBindValue(v);
    if (!insert.exec()) {
        if (error)
            *error = Db::errorText(db, insert.lastError());
        return condition;
    }
    *found = insert.numRowsAffected();
    // No values are left to bind, since the search is already done.
    return {QStringLiteral(" and S_CustomInfo.CustomId in (") + keys + QLatin1Char(')'), {}};
}

// Condition and table name are captured by copy because the function runs later, on another
// connection. The same table name lets SQL written for the window's connection work there
// unchanged.
std::function<void(const QSqlDatabase&)> keepFoundApart(const SqlCondition& condition, const QString& table)
{
    return [condition, table](const QSqlDatabase& db) {
        int found = -1;
        keepFound(db, condition, table, &found);
    };
}

void dropFound(const QSqlDatabase& db, const QString& table)
{
    Db::exec(db, QStringLiteral("DROP TABLE IF EXISTS temp.") + Db::quotedName(table));
}

// With 30 days and today the 31st the bound is the 1st: a contact on the 1st is exactly 30 days
// old and stays out, one the day before counts. Customers with no contact date, empty or null, are
// left out.
SqlCondition notContactedFor(int days, const QDate& today)
{
    // More than `days` whole days between the contact's day and today: a contact before today - days. Dates are
    // texts: one range of the index, above the empty text.
    return {QStringLiteral(" and AlarmDate > '' and AlarmDate < ?"), {DbDates::text(today.addDays(-days))}};
}

// Customers without an end date, empty or null, do not count as expired.
SqlCondition expired(const QDate& today)
{
    return {QStringLiteral(" and endDate > '' and endDate < ?"), {DbDates::text(today)}};
}

SqlCondition registeredBetween(const QDate& first, const QDate& last)
{
    // [first 00:00:00, day after last 00:00:00): a registration at any time of the last day counts.
    return {
        QStringLiteral(" and curDate >= ? and curDate < ?"), {DbDates::text(first), DbDates::text(last.addDays(1))}};
}

SqlCondition withMobile()
{
    return {QStringLiteral(" and length(mobileNo) > 0"), {}};
}

SqlCondition withEmail()
{
    return {QStringLiteral(" and length(ContactEmail) > 0"), {}};
}

// Column names cannot be bound as values, so only names found in `fields` get into the SQL.
// "CustomName" with type 1 and "curDate" with type 0 give "CustomName" DESC, "curDate". The result
// can be empty, and the words "order by" are left to the caller.
QString sortOrder(const QString& field1, int type1, const QString& field2, int type2, const QStringList& fields)
{
    QStringList terms;
    const auto add = [&](const QString& field, int type) {
        const QString name = field.trimmed();
        if (name.isEmpty() || !fields.contains(name, Qt::CaseInsensitive))
            return;
        terms << QLatin1Char('"') + name + QLatin1Char('"') + (type == 1 ? QStringLiteral(" DESC") : QString());
    };
    add(field1, type1);
    add(field2, type2);
    return terms.join(QStringLiteral(", "));
}

// "1 = 1" gives the condition, which starts with " and ", a where clause to follow.
int countNotContacted(const QSqlDatabase& db, int days, const QDate& today, QString* error)
{
    const SqlCondition c = notContactedFor(days, today);
    return Db::scalar(db, QStringLiteral("select count(*) from S_CustomInfo where 1 = 1") + c.sql, c.values, error)
        .toInt();
}

int countExpired(const QSqlDatabase& db, const QDate& today, QString* error)
{
    const SqlCondition c = expired(today);
    return Db::scalar(db, QStringLiteral("select count(*) from S_CustomInfo where 1 = 1") + c.sql, c.values, error)
        .toInt();
}

// Directories without customers have no entry, and customers with a null NodeId are not counted
// anywhere.
QHash<int, int> directoryCounts(const QSqlDatabase& db, QString* error)
{
    QHash<int, int> counts;
    QSqlQuery q
        = Db::query(db, QStringLiteral("select NodeId, count(NodeId) from S_CustomInfo group by NodeId"), {}, error);
    while (q.next()) {
        if (!q.value(0).isNull())
            counts.insert(q.value(0).toInt(), q.value(1).toInt());
    }
    return counts;
}

// Uses the same join and condition as the list, so the number agrees with the rows shown for the
// directory. A customer found both ways, by main and by further directory, counts once.
int countWithOthers(const QSqlDatabase& db, const QList<int>& ids, int ownId, QString* error)
{
    const SqlCondition c = directory(ids, ownId);
    return Db::scalar(db,
        QStringLiteral("select count(*) from S_CustomInfo, S_ClassType where S_CustomInfo.NodeId = S_ClassType.ClassId")
            + c.sql,
        c.values, error)
        .toInt();
}

} // namespace CustomerQueries
