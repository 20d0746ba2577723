/*
 * Turns a telephone text into what a phone has to dial, keeping no state besides the compiled
 * patterns: telephoneNumber extracts the number, dialString adds the prefixes it needs, and
 * phoneForDial picks the device.
 */
#include "messaging/logic/PhoneDial.h"

#include <QRegularExpression>

namespace PhoneDial {

QString telephoneNumber(const QString& telText, const QString& areaCode)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QString area = areaCode.trimmed();
    const qsizetype longer = area.isEmpty() ? 4 : area.size();
    QRegularExpressionMatchIterator runs = digits.globalMatch(telText.trimmed());
    while (runs.hasNext()) {
        const QString run = runs.next().captured();
        if (!area.isEmpty() && run == area)
            continue;
        // With area code 010, "010-62345678" gives the runs 010, skipped, and 62345678, returned;
        // "01062345678" is one run, cut to 62345678.
        if (run.size() > longer)
            return !area.isEmpty() && run.startsWith(area) ? run.mid(area.size()) : run;
    }
    return {};
}

QString dialString(const QString& number, const QString& areaCode, const DialSettings& setup)
{
    static const QRegularExpression mobile(QStringLiteral("\\A1[3-9]\\d{9}\\z"));
    const QString area = areaCode.trimmed();
    if (area.isEmpty() || area == setup.localAreaCode)
        return number;
    // A mobile number without a long-distance prefix goes out unchanged, whereas a landline of
    // another area still gets its area code.
    if (mobile.match(number).hasMatch())
        return setup.mobileLong.isEmpty() ? number : setup.mobileLong + QLatin1Char('0') + number;
    return setup.mobileLong + area + number;
}

std::optional<OnlinePhone> phoneForDial(const QList<OnlinePhone>& online, const QString& defaultPhone)
{
    if (online.isEmpty())
        return std::nullopt;
    for (const OnlinePhone& phone : online) {
        if (online.size() > 1 && !defaultPhone.isEmpty() && phone.equip == defaultPhone)
            return phone;
    }
    return online.first();
}

} // namespace PhoneDial
