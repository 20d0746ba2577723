#pragma once

#include "customers/logic/CustomerQueries.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

/**
 * The customer book seen from other angles: companies per directory with their customers, and customers counted
 * by type, trade, city or province. Empty and missing values are one group, and every customer counts.
 */
namespace CustomerGroups {

/// The name shown for a company left empty.
QString unknownCompany(); // "未知"
/// The name shown for a group of customers without a value.
QString emptyGroup(); // "(空)"

/// One row per directory and company: ClassId, nodeName, nodePath (the directory under those above it, "深圳/A类客户"),
/// customCompany (as shown), company (as stored, '' for none), contactNum. `filter` keeps companies whose shown name
/// holds it.
SqlCondition companySelect(const QString& filter = {});
/// The customers a company row counted.
SqlCondition companyCustomers(int classId, const QString& company);
/// The customers of a company row (the list's columns).
QString customerSelect();

enum class Grouping { Type, Trade, City, Province };
QString columnOf(Grouping grouping);
/// The caption of the grid column that names the groups.
QString captionOf(Grouping grouping);

struct Group
{
    QString name; // emptyGroup() for customers without a value
    int count = 0;
};
/// Customers registered from `first` to `last` (whole days; an invalid date leaves that end open) by the grouping's
/// column, largest group first.
QVector<Group> countBy(
    const QSqlDatabase& db, Grouping grouping, const QDate& first, const QDate& last, QString* error = nullptr);

} // namespace CustomerGroups
