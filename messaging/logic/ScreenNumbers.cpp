/*
 * Finds phone numbers in free text by cutting it into runs of digits and judging each run by its
 * length and first digits. The area code seen last is carried along the text, so the result
 * depends on reading the runs in order.
 */
#include "messaging/logic/ScreenNumbers.h"

#include <QRegularExpression>

namespace ScreenNumbers {

namespace {
const QString kMobile = QStringLiteral("手机");
const QString kLandline = QStringLiteral("座机");
} // namespace

QList<CapturedNumber> capture(const QString& text, const PhoneNumbers::AreaCodeSet& areas)
{
    // Up to three other characters may stand between "QQ" and the digits. Without the removal,
    // "QQ: 23456789" would pass as a landline of eight digits.
    static const QRegularExpression messenger(
        QStringLiteral("QQ\\D{0,3}\\d+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    static const QRegularExpression mobile(QStringLiteral("^1[3-9]\\d{9}$"));
    static const QRegularExpression local(QStringLiteral("^[2-8]\\d{6,7}$"));
    static const QRegularExpression national(QStringLiteral("^0\\d{10,11}$"));
    QString plain = text;
    plain.remove(messenger);

    QList<CapturedNumber> rows;
    // Only telNum is compared, so a local number already listed is dropped even under another area
    // code.
    const auto add = [&rows](const QString& code, const QString& number, const QString& type) {
        for (const CapturedNumber& r : std::as_const(rows)) {
            if (r.telNum == number)
                return;
        }
        rows << CapturedNumber {{}, {}, code, number, type};
    };
    // In "0571-88001234/88005678", with 0571 among the areas, both local numbers get 0571. The
    // code stays until another one replaces it; a mobile number does not clear it.
    QString pending;
    for (auto it = digits.globalMatch(plain); it.hasNext();) {
        const QString d = it.next().captured(0);
        switch (d.size()) {
        case 3:
        case 4:
            if (d.startsWith(QLatin1Char('0')) && areas.contains(d))
                pending = d;
            break;
        case 7:
        case 8:
            if (local.match(d).hasMatch())
                add(pending, d, kLandline);
            break;
        case 11:
            if (mobile.match(d).hasMatch()) {
                add({}, d, kMobile);
            } else if (national.match(d).hasMatch()) {
                // Eleven digits are either 3 + 8 or 4 + 7: 01062345678 splits into 010 and
                // 62345678 if 010 is a known area.
                if (areas.contains(d.left(3))) {
                    pending = d.left(3);
                    add(pending, d.mid(3, 8), kLandline);
                } else if (areas.contains(d.left(4))) {
                    pending = d.left(4);
                    add(pending, d.mid(4, 7), kLandline);
                }
            }
            break;
        case 12:
            if (national.match(d).hasMatch() && areas.contains(d.left(4))) {
                pending = d.left(4);
                add(pending, d.mid(4, 8), kLandline);
            }
            break;
        default:
            break;
        }
    }
    return rows;
}

// A landline captured without an area code keeps an empty one.
PhoneNumbers::Number asNumber(const CapturedNumber& captured)
{
    if (captured.telType == kMobile)
        return {PhoneNumbers::Kind::Mobile, {}, captured.telNum};
    return {PhoneNumbers::Kind::Landline, captured.telCode, captured.telNum};
}

} // namespace ScreenNumbers
