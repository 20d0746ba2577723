#include "messaging/logic/PhoneDial.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace PhoneDial {

DialSetup DialSetup::read(const QString& path)
{
    DialSetup setup;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return setup;
    QXmlStreamReader xml(&file);
    // Root "拨号设置", its first child "MyNode", one element per setting.
    if (!xml.readNextStartElement() || xml.name() != QStringLiteral("拨号设置"))
        return setup;
    if (!xml.readNextStartElement() || xml.name() != QStringLiteral("MyNode"))
        return setup;
    DialSetup read;
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        if (name == QStringLiteral("本地区号"))
            read.localArea = value;
        else if (name == QStringLiteral("默认拨号手机"))
            read.defaultPhone = value;
        else if (name == QStringLiteral("手机拨打长途电话先拨"))
            read.mobileLongPrefix = value;
    }
    return xml.hasError() ? setup : read;
}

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
        if (run.size() > longer)
            return !area.isEmpty() && run.startsWith(area) ? run.mid(area.size()) : run;
    }
    return {};
}

QString dialString(const QString& number, const QString& areaCode, const DialSetup& setup)
{
    static const QRegularExpression mobile(QStringLiteral("\\A1[3-9]\\d{9}\\z"));
    const QString area = areaCode.trimmed();
    if (area.isEmpty() || area == setup.localArea)
        return number;
    if (mobile.match(number).hasMatch())
        return setup.mobileLongPrefix.isEmpty() ? number : setup.mobileLongPrefix + QLatin1Char('0') + number;
    return setup.mobileLongPrefix + area + number;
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

bool recordMobileCall(
    const QSqlDatabase& db, int customId, const QString& dialled, const QDateTime& when, QString* error)
{
    return Db::exec(db,
        QStringLiteral("insert into S_TelRecord (CustomId, userDefField1, userDefField2, userDefField10) "
                       "values (?, ?, '手机去电', ?)"),
        {customId, dialled, DbDates::bind(when)}, error);
}

} // namespace PhoneDial
