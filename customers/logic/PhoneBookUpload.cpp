#include "customers/logic/PhoneBookUpload.h"

#include "core/logic/PhoneTexts.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/FileErrors.h"
#include "platform/logic/Registry.h"
#include "platform/logic/TextCodec.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

namespace PhoneBookUpload {

namespace {

const QLatin1String kEol("\r\n");

// Field names of the packet in their order.
const char* const kFields[] = {"birthday", "companyname", "position", "nickname", "customname", "nomaltel", "hometel",
    "worktel", "mobileno", "customfax", "street", "city", "state", "email", "web", "notes"};

// A stored date as the user reads it: the short date format, with the time when it is not midnight.
QString dateText(const QVariant& value)
{
    return ShortDateFormat::dateTimeText(DbDates::fromValue(value));
}

QString header()
{
    QString text = QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>") + kEol
        + QStringLiteral("<DATAPACKET Version=\"2.0\">") + kEol + QStringLiteral("<METADATA>") + kEol
        + QStringLiteral("\t<FIELDS>") + kEol;
    for (const char* field : kFields) {
        text += QStringLiteral("\t\t<FIELD attrname=\"%1\" fieldtype=\"string\" WIDTH=\"255\"/>")
                    .arg(QString::fromLatin1(field))
            + kEol;
    }
    text += QStringLiteral("\t</FIELDS>") + kEol + QStringLiteral("\t<PARAMS/>") + kEol + QStringLiteral("</METADATA>")
        + kEol + QStringLiteral("<ROWDATA>") + kEol;
    return text;
}

} // namespace

NumberSlots numberSlots(const QString& contactTel, const QString& areaCode)
{
    static const QRegularExpression separators(QStringLiteral("[()\\-_+]"));
    static const QRegularExpression number(QStringLiteral("\\b\\d{5,15}\\b"));
    QString tel = contactTel;
    tel.remove(separators);
    QString found[3];
    int filled = 0;
    for (auto it = number.globalMatch(tel); it.hasNext() && filled < 3;)
        found[filled++] = it.next().captured(0);
    const QString area = areaCode.trimmed();
    if (!area.isEmpty()) {
        for (QString& slot : found) {
            if (!slot.isEmpty() && slot.at(0) >= QLatin1Char('2') && slot.at(0) <= QLatin1Char('9'))
                slot.prepend(area);
        }
    }
    // The phone has no field for a third number: the first two move up one place.
    if (!found[0].isEmpty()) {
        if (!found[1].isEmpty())
            found[2] = found[1];
        found[1] = found[0];
    }
    found[0].clear();
    return {found[0], found[1], found[2]};
}

Written write(const QSqlDatabase& db, const QList<int>& customIds, const QString& path)
{
    Written result;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("select CustomBirth, CustomCompany, CustomPosition, MyField10, CustomName, "
                                  "ContactTel, userDefField3, mobileNo, contactFax, CompanyAddress, CustomCity, "
                                  "CustomProvince, ContactEmail, customweb, MyField11, curDate "
                                  "from S_CustomInfo where CustomId = ?"))) {
        result.ok = false;
        result.error = Db::errorText(db, q.lastError());
        return result;
    }
    QString text = header();
    for (int id : customIds) {
        q.addBindValue(id);
        if (!q.exec()) {
            result.ok = false;
            result.error = Db::errorText(db, q.lastError());
            return result;
        }
        if (!q.next())
            continue;
        const auto field = [&q](const char* name) { return q.value(QString::fromLatin1(name)).toString(); };
        const QString name = XmlEscape(field("CustomName"));
        const QString mobile = XmlEscape(field("mobileNo"));
        const QString tel = field("ContactTel");
        if (name.trimmed().isEmpty() || (tel.isEmpty() && mobile.isEmpty())) {
            ++result.skipped;
            continue;
        }
        const NumberSlots numbers = numberSlots(tel, field("userDefField3"));
        QString fax = field("contactFax");
        fax.remove(QLatin1Char('(')).remove(QLatin1Char(')')).remove(QLatin1Char('-'));
        QString notes = XmlEscape(field("MyField11"));
        const QString registered = dateText(q.value(QStringLiteral("curDate")));
        if (!registered.isEmpty())
            notes += QStringLiteral("[登记日期：") + XmlEscape(registered) + QLatin1Char(']');
        const QString values[] = {XmlEscape(dateText(q.value(QStringLiteral("CustomBirth")))),
            XmlEscape(field("CustomCompany")), XmlEscape(field("CustomPosition")), XmlEscape(field("MyField10")), name,
            XmlEscape(numbers.nomaltel), XmlEscape(numbers.hometel), XmlEscape(numbers.worktel), mobile, XmlEscape(fax),
            XmlEscape(field("CompanyAddress")), XmlEscape(field("CustomCity")), XmlEscape(field("CustomProvince")),
            XmlEscape(field("ContactEmail")), XmlEscape(field("customweb")), notes};
        text += QStringLiteral("\t<ROW RowState=\"4\"");
        for (int i = 0; i < 16; ++i)
            text += QStringLiteral(" %1=\"%2\"").arg(QString::fromLatin1(kFields[i]), values[i]);
        text += QStringLiteral("/>") + kEol;
        ++result.rows;
    }
    text += QStringLiteral("</ROWDATA>") + kEol + QStringLiteral("</DATAPACKET>") + kEol;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(TextCodec::toGb18030(text)) < 0 || !out.commit()) {
        result.ok = false;
        result.error = FileErrors::writeFailure(path, 0, out.errorString());
    }
    return result;
}

} // namespace PhoneBookUpload
