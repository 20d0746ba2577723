#pragma once

#include "customers/logic/CustomerBook.h"
#include "customers/logic/CustomerQueries.h"

#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>

/**
 * What the customer manager reads and writes beyond the customer list: the customers sharing a mobile number,
 * name and telephone, name, telephone or e-mail address with another, and the fills of the number type and the
 * number origin over the customers listed.
 */
namespace ManagerQueries {

/// Customers whose mobile number belongs to another customer too; blank numbers never count.
QSet<int> duplicateMobileIds(const QSqlDatabase& db, QString* error = nullptr);

enum class RepeatKind {
    Mobile, // 手机号码重复
    NameAndTel, // 姓名和联系电话同时重复: the pair, both filled
    Name, // 姓名重复
    Tel, // 联系电话重复
    Email, // 电子邮件重复
};
/// The customers (whole rows of S_CustomInfo) sharing the kind's key with another customer; blank keys never count.
QString repeatSelect(RepeatKind kind);
/// The order of a kind's list, the customers of one key together.
QString repeatOrder(RepeatKind kind);

struct FillResult
{
    int filled = 0; // rows written
    int looked = 0; // rows that qualified for the fill
    bool ok = true;
    bool cancelled = false; // stopped by the user: nothing written
    QString error; // why nothing was written
};

/**
 * Writes MobileType (GetMobileCarrier) for every listed customer whose mobile number is longer than six characters
 * and whose type differs, in one transaction; a failure or a cancel writes nothing.
 */
FillResult fillCarriers(
    const QSqlDatabase& db, const SqlCondition& listed, const CustomerBook::Progress& progress = {});

struct Origin
{
    QString province;
    QString city;
    QString postCode;
    QString areaCode;
};
/// The origin of the first seven digits of a mobile number; false when unknown.
using OriginLookup = std::function<bool(const QString& prefix, Origin& origin)>;
/// The number origin ("nowhere.bd" on the data module's read-only connection), one statement for a whole fill.
OriginLookup numberOrigin();
/**
 * Writes area code, city, province and post code from the number origin for every listed customer whose area code
 * has fewer than three characters and whose mobile number has eleven, in one transaction; customers of an unknown
 * prefix are left alone and not counted. A failure or a cancel writes nothing.
 */
FillResult fillOrigins(const QSqlDatabase& db, const SqlCondition& listed, const OriginLookup& lookup,
    const CustomerBook::Progress& progress = {});

} // namespace ManagerQueries
