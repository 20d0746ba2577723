/*
 * Tests values against the ledger's limit and builds the message that refuses them. Typed values
 * go through refusal and computed ones through resultRefusal; the other checks combine these two,
 * and an empty string means accepted.
 */
#include "shop/logic/LedgerLimit.h"

#include <cmath>

namespace LedgerLimit {

bool holds(double value)
{
    // NaN and infinity are refused as well as large numbers; exactly kLargest still passes.
    return std::isfinite(value) && std::fabs(value) <= kLargest;
}

QString largestText()
{
    return QString::number(kLargest, 'f', 0);
}

QString refusal(const QString& what, double value)
{
    if (holds(value))
        return {};
    if (value < 0)
        return QStringLiteral("%1不能小于-%2。").arg(what, largestText());
    return QStringLiteral("%1不能超过%2。").arg(what, largestText());
}

QString resultRefusal(const QString& what, double value)
{
    if (holds(value))
        return {};
    // NaN is shown as infinite too, and as it is not below 0 it gets the upper-limit message.
    const QString shown = std::isfinite(value) ? QString::number(value, 'f', 2) : QStringLiteral("无穷大");
    if (value < 0)
        return QStringLiteral("%1将是%2，不能小于-%3。").arg(what, shown, largestText());
    return QStringLiteral("%1将是%2，不能超过%3。").arg(what, shown, largestText());
}

QString amongRefusal(const QString& what, double money, const QString& totalName, double others)
{
    const QString why = refusal(what, money);
    // Others of 999999900 with money of 200 pass the first test but are refused as a total of
    // 1000000100.
    return why.isEmpty() ? resultRefusal(totalName, others + money) : why;
}

QString linesRefusal(const QList<Line>& lines, const QString& moneyName, const QString& totalName)
{
    double total = 0;
    for (const Line& l : lines) {
        for (const QString& why : {refusal(QStringLiteral("数量"), l.quantity), refusal(QStringLiteral("单价"), l.price),
                 refusal(moneyName, l.money)}) {
            if (!why.isEmpty())
                return why;
        }
        // Reached only when the line's own three values hold.
        total += l.money;
    }
    return resultRefusal(totalName, total);
}

} // namespace LedgerLimit
