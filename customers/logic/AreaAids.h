#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

/** One city of the area table "city.xml". */
struct AreaEntry
{
    QString city;
    QString areaCode;
    QString province;
    QString postCode;
};

/** The default area of new customers ("DefaultArea.xml"). */
struct DefaultArea
{
    QString city;
    QString province;
    QString areaCode;
    QString postCode;
    QString address;
    QString county;
};

/** A statement with its bound values. */
struct BoundQuery
{
    QString sql;
    QVariantList values;

    bool isEmpty() const { return sql.isEmpty(); }
};

/**
 * What the customer card completes by itself: area fields from the area table, the default area,
 * the birthday from an identity card number, and the statements that look for possible duplicates.
 */
namespace AreaAids {

enum class Lookup { Found, NotFound, Error };

/// The first "Area" of the root "全国地级市" whose "城市" equals the text; Error with the reader's text.
Lookup findCity(const QString& xmlFile, const QString& city, AreaEntry* entry, QString* error = nullptr);
/// The same by "区号".
Lookup findAreaCode(const QString& xmlFile, const QString& areaCode, AreaEntry* entry, QString* error = nullptr);

/// The city as it is looked up: trimmed, every "市" removed.
QString cityKey(const QString& typed);

/// Reads "DefaultArea.xml": false when the file is missing or has another layout.
bool readDefaultArea(const QString& xmlFile, DefaultArea* area);
/// Writes "DefaultArea.xml" in UTF-8 through a ".part" file renamed over it; false with the reason.
bool writeDefaultArea(const QString& xmlFile, const DefaultArea& area, QString* error = nullptr);

enum class IdCardCheck {
    Ok, // a birthday was found
    WrongLength, // neither 15 nor 18 characters (a birthday may still be read from it)
    Invalid, // no birthday: not digits, an impossible or future date, or a wrong check digit
};

/// Whether the text has the length of an identity card number (15 or 18 characters).
bool idCardLengthOk(const QString& number);
/// The birthday of an identity card number: characters 7 to 12 after "19" for 15 characters, else 7 to 14.
/// An invalid date when none can be read; `today` bounds the date.
QDate birthFromIdCard(const QString& number, const QDate& today);
/// The check character of the first 17 digits of an 18-character number ("0"–"9" or "X").
QChar idCardCheckChar(const QString& first17);

/// Whether a name starts the duplicate check: two characters or more, not a surname with a title.
bool nameWantsDuplicateCheck(const QString& name);
BoundQuery duplicatesByName(const QString& name);
/// Customers whose number holds the text anywhere (the text taken literally).
BoundQuery duplicatesByMobile(const QString& mobile);
BoundQuery duplicatesByTelephone(const QString& telephone);
BoundQuery duplicatesByEmail(const QString& email);

/// Whether the text is exactly 11 digits.
bool isElevenDigits(const QString& mobile);

} // namespace AreaAids
