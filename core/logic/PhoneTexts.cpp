#include "core/logic/PhoneTexts.h"

#include <QRegularExpression>
#include <QStringList>

QString XmlEscape(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    s.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    s.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return s;
}

QString GetMobileCarrier(const QString& mobileNo)
{
    static const struct
    {
        QString carrier;
        QStringList prefixes;
    } kLists[] = {
        {QStringLiteral("移动"),
            QStringLiteral("134 135 136 137 138 139 150 151 152 157 158 159 187 188").split(QLatin1Char(' '))},
        {QStringLiteral("联通"), QStringLiteral("130 131 132 155 156 185 186").split(QLatin1Char(' '))},
        {QStringLiteral("电信"), QStringLiteral("133 153 180 189").split(QLatin1Char(' '))},
    };
    QString prefix = mobileNo.left(3);
    if (prefix == QStringLiteral("+86"))
        prefix = mobileNo.mid(3, 3);
    if (prefix == QStringLiteral("861"))
        prefix = mobileNo.mid(2, 3);
    // Whole prefixes only: "13" is not the start of every number in a list.
    for (const auto& list : kLists) {
        if (list.prefixes.contains(prefix))
            return list.carrier;
    }
    return QStringLiteral("未知");
}

bool IsValidPhoneNumber(const QString& number)
{
    // \z, not $: a "$" would let a final line break through.
    static const QRegularExpression re(QStringLiteral("\\A\\+?[0-9*#]+\\z"));
    return !number.isEmpty() && number.size() <= 32 && re.match(number).hasMatch();
}
