#pragma once

#include "core/logic/PhoneNumbers.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

/** An online shop's buyers as customers: the existing-customer test and the delivery address split. */
namespace ShopBuyers {

/** The customer an online-shop buyer already is, with what the order page compares. */
struct RepeatMatch
{
    int customId = 0;
    QString customName;
    QString companyAddress;
    QString contactTel;
};

/// The part of a telephone number that is compared: what follows its first "-", the whole number without one.
QString telephonePart(const QString& telephone);
/// Whether a telephone part is specific enough to find a customer together with his name (5 digits or more).
bool telephonePartUsable(const QString& part);

/**
 * CheckRepeatTaobao: the first customer (lowest id) that a buyer is. With a mobile number, the customer who has that
 * number, whatever his name; else, with a name and a usable telephone part, the customer of that name who has that
 * telephone number. Numbers are compared whole through the customers' number index (CustomerPhones: prepare and
 * update it first). Nothing, also on an error (then `error` says why).
 */
std::optional<RepeatMatch> CheckRepeatTaobao(const QSqlDatabase& db, const PhoneNumbers::AreaCodeSet& areas,
    const QString& sName, const QString& sMobileNo, const QString& sTel, QString* error = nullptr);

/** The parts of a delivery address. */
struct AddressParts
{
    QString province;
    QString city;
    QString district;
    QString street;
    QString postCode;
    QString address; // what is stored: composeAddress()
};

/**
 * The stored address: empty without a street; the street alone when it already names the province, the city without
 * "市" and the district (an empty part never counts as named); else the four parts joined.
 */
QString composeAddress(const QString& province, const QString& city, const QString& district, const QString& street);

/// A buyer file's "收货地址 ": "省 市 区 街道地址(邮编)"; all parts empty when it has another form.
AddressParts splitCsvAddress(const QString& text);

} // namespace ShopBuyers
