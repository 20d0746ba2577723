#include "customers/logic/ShopBuyers.h"

#include "customers/logic/CustomerPhones.h"
#include "platform/logic/Database.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace ShopBuyers {

namespace {

int digitCount(const QString& text)
{
    int n = 0;
    for (const QChar c : text) {
        if (c.isDigit())
            ++n;
    }
    return n;
}

std::optional<RepeatMatch> firstNamed(
    const QSqlDatabase& db, const QList<int>& ids, const QString* name, QString* error)
{
    for (const int id : ids) {
        QString problem;
        QString sql = QStringLiteral(
            "select CustomID, CustomName, CompanyAddress, ContactTel from S_CustomInfo where CustomID = ?");
        QVariantList values {id};
        if (name) {
            sql += QStringLiteral(" and CustomName = ?");
            values << *name;
        }
        QSqlQuery q = Db::query(db, sql, values, &problem);
        if (!problem.isEmpty()) {
            if (error)
                *error = problem;
            return std::nullopt;
        }
        if (q.next())
            return RepeatMatch {
                q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    }
    return std::nullopt;
}

} // namespace

QString telephonePart(const QString& telephone)
{
    const qsizetype dash = telephone.indexOf(QLatin1Char('-'));
    return dash < 0 ? telephone : telephone.mid(dash + 1);
}

bool telephonePartUsable(const QString& part)
{
    // "0571-" would otherwise leave the name alone to decide, and any namesake would take the buyer's accounts.
    return digitCount(part) >= 5;
}

std::optional<RepeatMatch> CheckRepeatTaobao(const QSqlDatabase& db, const PhoneNumbers::AreaCodeSet& areas,
    const QString& sName, const QString& sMobileNo, const QString& sTel, QString* error)
{
    if (error)
        error->clear();
    const QString mobile = sMobileNo.trimmed();
    if (!mobile.isEmpty()) {
        QList<int> ids;
        for (const PhoneNumbers::Number& n : PhoneNumbers::numbersIn(mobile, areas)) {
            QString problem;
            for (const int id : CustomerPhones::customersOf(db, n, &problem)) {
                if (!ids.contains(id))
                    ids << id;
            }
            if (!problem.isEmpty()) {
                if (error)
                    *error = problem;
                return std::nullopt;
            }
        }
        std::sort(ids.begin(), ids.end());
        return firstNamed(db, ids, nullptr, error);
    }
    const QString name = sName.trimmed();
    const QString part = telephonePart(sTel.trimmed());
    if (name.isEmpty() || !telephonePartUsable(part))
        return std::nullopt;
    QList<int> ids;
    for (const PhoneNumbers::Number& n : PhoneNumbers::numbersIn(part, areas)) {
        // Extensions and short service numbers alone say nothing about who the buyer is.
        if (digitCount(n.number) < 5)
            continue;
        QString problem;
        for (const int id : CustomerPhones::customersOf(db, n, &problem)) {
            if (!ids.contains(id))
                ids << id;
        }
        if (!problem.isEmpty()) {
            if (error)
                *error = problem;
            return std::nullopt;
        }
    }
    std::sort(ids.begin(), ids.end());
    return firstNamed(db, ids, &name, error);
}

QString composeAddress(const QString& province, const QString& city, const QString& district, const QString& street)
{
    if (street.isEmpty())
        return {};
    QString shortCity = city;
    shortCity.remove(QStringLiteral("市"));
    const auto named = [&street](const QString& part) { return !part.isEmpty() && street.contains(part); };
    if (named(province) && named(shortCity) && named(district))
        return street;
    return province + city + district + street;
}

AddressParts splitCsvAddress(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((.*?)\s(.*?)\s(.*?)\s(.*)\((\d*)\))"), QRegularExpression::DotMatchesEverythingOption);
    AddressParts parts;
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return parts;
    parts.province = m.captured(1).trimmed();
    parts.city = m.captured(2).trimmed();
    parts.district = m.captured(3).trimmed();
    parts.street = m.captured(4).trimmed();
    parts.postCode = m.captured(5).trimmed();
    parts.address = composeAddress(parts.province, parts.city, parts.district, parts.street);
    return parts;
}

} // namespace ShopBuyers
