#pragma once

#include <QList>
#include <QSet>
#include <QString>

/**
 * Telephone numbers made comparable: one routine that tells a mobile from a landline, drops the country and trunk
 * prefixes and splits off a known area code, so that callers, downloaded phone books and duplicates are matched by
 * whole numbers only. "12345678" is never a match for 13912345678, nor "110" for anything but "110".
 */
namespace PhoneNumbers {

/** The area codes of the area table "city.xml", read once. */
class AreaCodeSet
{
public:
    AreaCodeSet() = default;
    explicit AreaCodeSet(QSet<QString> codes)
        : m_codes(std::move(codes))
    { }
    /// Every "区号" of the file; an empty set when it cannot be read.
    static AreaCodeSet fromFile(const QString& cityXmlFile);

    bool contains(const QString& code) const { return m_codes.contains(code); }
    bool isEmpty() const { return m_codes.isEmpty(); }

private:
    QSet<QString> m_codes;
};

enum class Kind {
    Mobile, // 11 digits, 1[3-9]…
    Landline, // a local number of 7 or 8 digits, with its area code when one was written
    Other, // anything else (service numbers, foreign numbers, numbers with * or #), compared whole
};

/** A number after normalising. */
struct Number
{
    Kind kind = Kind::Other;
    QString areaCode; // "0571" for a landline written with a known area code
    QString number; // mobile: 11 digits; landline: the local number; other: the digits as written

    bool isEmpty() const { return number.isEmpty(); }
    bool isMobile() const { return kind == Kind::Mobile; }
    bool operator==(const Number& other) const = default;
};

/// A number as a device or the network may hand it to us: a leading "+" at most, then digits, "*" and "#",
/// 32 characters at most. Anything else is refused before it reaches SQL, a file name or an address.
bool isValid(const QString& number);

/**
 * Normalises one number (no separators inside): "+86", "0086" and, before a mobile number, "86" and "0" are
 * dropped; a number of 11 or 12 characters starting with "0" loses a leading area code that `areas` knows
 * (3 digits first, then 4); 7 or 8 digits starting 2–9 are a local landline number.
 */
Number normalise(const QString& number, const AreaCodeSet& areas);

/**
 * The numbers written in a free text such as a customer's phone fields ("0571-87654321 13900001111"): every run
 * of digits normalised, an area code written in front of a local number ("0571-", "(0571)") given to it, and a
 * mobile number written in groups ("139 0000 1111") joined.
 */
QList<Number> numbersIn(const QString& text, const AreaCodeSet& areas);

/**
 * Whether a caller is this stored number: a mobile exactly; a landline by its local number when neither side
 * names a different area code; any other number only as the same whole number.
 */
bool matches(const Number& caller, const Number& stored);

/// Whether two numbers as received are the same caller ("013900001111" and "13900001111" are).
bool sameCaller(const QString& a, const QString& b, const AreaCodeSet& areas);

} // namespace PhoneNumbers
