#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

/** The file "upnookpbxml.xml" in which the customer list hands customers to the phone upload window. */
namespace PhoneBookUpload {

inline const QString kFileName = QStringLiteral("upnookpbxml.xml");

/** The three telephone fields of a contact on the Android phone. */
struct NumberSlots
{
    QString nomaltel; // always empty on the Android phone
    QString worktel; // first number of the phone field
    QString hometel; // second number
};
/// The numbers of a customer's phone field, with the area code before landline numbers.
NumberSlots numberSlots(const QString& contactTel, const QString& areaCode);

struct Written
{
    int rows = 0;
    int skipped = 0; // customers without a name, or without phone and mobile
    bool ok = true;
    QString error;
};
/// Rewrites the file at `path` with one row per customer, in the order of `customIds`.
Written write(const QSqlDatabase& db, const QList<int>& customIds, const QString& path);

} // namespace PhoneBookUpload
