/*
 * Formats amounts without needless decimals.
 */
#include "shop/logic/ShopText.h"

#include "core/logic/Money.h"

namespace ShopText {

QString number(double value)
{
    QString text = QString::number(SSWR(value), 'f', 2);
    // Two decimals ensure a point, so 170.00 stops at "170." with its own zero kept.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

} // namespace ShopText
