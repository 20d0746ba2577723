#pragma once

#include "core/logic/PhoneNumbers.h"

#include <QList>
#include <QString>

/** A number taken from a text: the rows of the number picker and of the single-dial window's list. */
struct CapturedNumber
{
    QString province;
    QString city;
    QString telCode; // area code
    QString telNum;
    QString telType; // "手机" or "座机"

    bool operator==(const CapturedNumber&) const = default;
};

/**
 * The telephone numbers in a text captured from another program (Ctrl+F1): instant-messenger numbers written after
 * "QQ" are taken out, then every run of digits is classified; an area code written before local numbers is
 * given to them.
 */
namespace ScreenNumbers {

/// Every number once (the first of equal numbers wins), in the order of the text.
QList<CapturedNumber> capture(const QString& text, const PhoneNumbers::AreaCodeSet& areas);

/// The number as the caller lookup takes it.
PhoneNumbers::Number asNumber(const CapturedNumber& captured);

} // namespace ScreenNumbers
