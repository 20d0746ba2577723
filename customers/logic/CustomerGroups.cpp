/*
 * Builds the SQL for viewing customers by company within a directory, and counts them by one
 * chosen column. companySelect and companyCustomers return SQL with its bound values for a caller
 * to run; the second is a where clause that fits behind customerSelect and takes the ClassId and
 * company of a row from the first. countBy takes its column from columnOf, runs its query itself
 * and returns finished groups. NULL is folded into '' before comparing, so missing and empty
 * values fall into one group.
 */
#include "customers/logic/CustomerGroups.h"

#include "platform/logic/Database.h"

#include <QSqlError>
#include <QSqlQuery>

namespace CustomerGroups {

QString unknownCompany()
{
    return QStringLiteral("未知");
}

QString emptyGroup()
{
    return QStringLiteral("(空)");
}

// Directories whose parents form a ring are reached from no top directory and so get no path; the
// left join keeps their rows and coalesce falls back to the bare nodeName. The same holds for
// directories more than 64 levels below the top.
SqlCondition companySelect(const QString& filter)
{
    // Grouped by the directory's id: two directories of one name stay two rows. Empty and missing companies are
    // one group, compared without case as the column is.
    // nodePath names the directory with those above it ("深圳/A类客户"): directories of one name under different
    // parents can be told apart. A top directory has no parent, itself, or one that is gone as its parent.
    SqlCondition c {
        QStringLiteral(
            "with recursive paths(PathId, nodePath, depth) as (select ClassId, coalesce(nodeName, ''), 0 from "
            "S_ClassType where prentId is null or prentId = ClassId or prentId not in (select ClassId from "
            "S_ClassType) union all select S_ClassType.ClassId, paths.nodePath || '/' || "
            "coalesce(S_ClassType.nodeName, ''), paths.depth + 1 from S_ClassType join paths on S_ClassType.prentId "
            "= paths.PathId where S_ClassType.prentId <> S_ClassType.ClassId and paths.depth < 64) "
            "select ClassId, nodeName, coalesce(nodePath, nodeName) as nodePath, "
            "case when company = '' then ? else company end as customCompany, company, contactNum from "
            "(select S_ClassType.ClassId as ClassId, S_ClassType.nodeName as nodeName, "
            "coalesce(S_CustomInfo.customCompany, '') collate nocase as company, count(*) as contactNum from "
            "S_CustomInfo join S_ClassType on S_CustomInfo.nodeId = S_ClassType.ClassId "
            "group by S_ClassType.ClassId, coalesce(S_CustomInfo.customCompany, '') collate nocase) "
            "left join paths on paths.PathId = ClassId"),
        {unknownCompany()}};
    // A blank filter adds no condition, so the list stays complete.
    const QString t = filter.trimmed();
    if (!t.isEmpty()) {
        // The shown name is computed again for the filter, so searching for "未知" finds the
        // customers without a company. This adds two placeholders behind the one in the select
        // list; the values must be appended in that order.
        c.sql += QStringLiteral(" where (case when company = '' then ? else company end) like ?") + Db::likeEscape();
        c.values << unknownCompany() << Db::likeContains(t);
    }
    return c;
}

SqlCondition companyCustomers(int classId, const QString& company)
{
    // Takes the company as stored, not as shown: '' also finds NULL through coalesce, while "未知"
    // would find just the customers with that text in the column.
    return {QStringLiteral(" where S_CustomInfo.NodeId = ? and coalesce(S_CustomInfo.CustomCompany, '') = ? collate "
                           "nocase"),
        {classId, company}};
}

QString customerSelect()
{
    return QStringLiteral(
        "select S_CustomInfo.CustomId, S_CustomInfo.NodeId, CustomProvince, CustomCity, CustomName, CustomSex, "
        "CustomAge, CustomNo, CustomCompany, CustomPart, CustomPosition, customType, mobileNo, ContactTel, curDate, "
        "ContactEmail, CompanyAddress, CustomMemo, AlarmDate, MobileType, beginDate, endDate, fee, CustomWork, "
        "CustomBirth, PersonId, userDefField1, userDefField2, userDefField3, postCode, customweb from S_CustomInfo");
}

// The result goes into the SQL text of countBy as it is, so it has to remain a fixed column name
// and not come from input.
QString columnOf(Grouping grouping)
{
    switch (grouping) {
    case Grouping::Type:
        return QStringLiteral("CUSTOMTYPE");
    case Grouping::Trade:
        return QStringLiteral("CUSTOMNATION");
    case Grouping::City:
        return QStringLiteral("CUSTOMCITY");
    case Grouping::Province:
        return QStringLiteral("CUSTOMPROVINCE");
    }
    return {};
}

QString captionOf(Grouping grouping)
{
    switch (grouping) {
    case Grouping::Type:
        return QStringLiteral("客户类型");
    case Grouping::Trade:
        return QStringLiteral("行业类型");
    case Grouping::City:
        return QStringLiteral("城市");
    case Grouping::Province:
        return QStringLiteral("省份");
    }
    return {};
}

// An empty result can mean no customers or a failed query; `error` tells them apart. With both
// dates open, customers without a registration date are counted too.
QVector<Group> countBy(const QSqlDatabase& db, Grouping grouping, const QDate& first, const QDate& last, QString* error)
{
    const QString value = QStringLiteral("coalesce(%1, '') collate nocase").arg(columnOf(grouping));
    QString sql
        = QStringLiteral("select min(%1) as TYPECAPTION, count(*) as TYPENUM from S_CustomInfo where 1 = 1").arg(value);
    QVariantList values;
    if (first.isValid()) {
        sql += QStringLiteral(" and curDate >= ?");
        // Dates are compared as text, which works because year, month and day stand in falling
        // order with fixed width. The digits of the time are literal characters in the format.
        values << first.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
    }
    if (last.isValid()) {
        // A registration date left empty is no date before the end.
        sql += QStringLiteral(" and curDate > '' and curDate <= ?");
        // An end of 2024-03-31 binds "2024-03-31 23:59:59", so a customer registered at 18:00 that
        // day still counts.
        values << last.toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
    }
    // Groups of equal size are ordered by caption, which keeps their order the same from one call
    // to the next.
    sql += QStringLiteral(" group by %1 order by count(*) desc, TYPECAPTION").arg(value);
    QVector<Group> groups;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        if (error)
            *error = Db::errorText(db, q.lastError());
        return groups;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = Db::errorText(db, q.lastError());
        return groups;
    }
    while (q.next()) {
        const QString name = q.value(0).toString();
        // The caption is replaced after the query, so among groups of equal size the unnamed one
        // sorts as '' and not as "(空)".
        groups.push_back({name.isEmpty() ? emptyGroup() : name, q.value(1).toInt()});
    }
    return groups;
}

} // namespace CustomerGroups
