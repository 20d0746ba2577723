/*
 * Fills in customer fields from two XML files and from the digits of an identity card number, and
 * builds the statements that look for duplicates. Both area lookups share find(), which reads the
 * file into memory up to a size limit and stops at the first match. No state is kept between
 * calls, so each lookup reads the file again. The statements are only built here, with their
 * values bound separately; running them is left to the caller.
 */
#include "customers/logic/AreaAids.h"

#include "core/logic/AreaCodes.h"
#include "platform/logic/SafeFiles.h"
#include "platform/logic/TextFiles.h"
#include "platform/logic/XmlText.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
// These names are matched when reading and also written by writeDefaultArea(), so changing one
// makes existing files unreadable to this code.
const QString kRoot = QStringLiteral("全国地级市");
const QString kCity = QStringLiteral("城市");
const QString kAreaCode = QStringLiteral("区号");
const QString kProvince = QStringLiteral("省份");
const QString kPostCode = QStringLiteral("邮编");

// The text children of the current element, by name (the first of each name counts).
QHash<QString, QString> readChildren(QXmlStreamReader& xml)
{
    // The reader must stand on the start of the parent element. The loop ends at the parent's end
    // tag or at a syntax error, so callers check hasError() before they use the values.
    QHash<QString, QString> values;
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        const QString text = XmlText::elementText(xml);
        if (!values.contains(name))
            values.insert(name, text);
    }
    return values;
}

AreaAids::Lookup find(
    const QString& xmlFile, const QString& element, const QString& wanted, AreaEntry* entry, QString* error)
{
    // Opened here only so that a failure can be reported with the path and the system's reason;
    // the content is read by readBounded() below.
    QFile file(xmlFile);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return AreaAids::Lookup::Error;
    }
    file.close();
    const std::optional<QByteArray> bytes = TextFiles::readBounded(xmlFile, AreaCodes::kMaxFileBytes, error);
    if (!bytes)
        return AreaAids::Lookup::Error;
    QXmlStreamReader xml(*bytes);
    if (!xml.readNextStartElement()) {
        if (xml.hasError()) {
            if (error)
                *error = xml.errorString();
            return AreaAids::Lookup::Error;
        }
        return AreaAids::Lookup::NotFound;
    }
    if (xml.name() != kRoot)
        return AreaAids::Lookup::NotFound;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Area")) {
            xml.skipCurrentElement();
            continue;
        }
        const QHash<QString, QString> v = readChildren(xml);
        // Leaves the loop without comparing a half-read entry; the check after the loop turns this
        // into Error.
        if (xml.hasError())
            break;
        // A missing element reads as empty text. The first match returns at once, so the rest of
        // the file is not parsed and a syntax error further down goes unnoticed.
        if (v.value(element) == wanted) {
            if (entry)
                *entry = {v.value(kCity), v.value(kAreaCode), v.value(kProvince), v.value(kPostCode)};
            return AreaAids::Lookup::Found;
        }
    }
    if (xml.hasError()) {
        if (error)
            *error = xml.errorString();
        return AreaAids::Lookup::Error;
    }
    return AreaAids::Lookup::NotFound;
}
} // namespace

namespace AreaAids {

Lookup findCity(const QString& xmlFile, const QString& city, AreaEntry* entry, QString* error)
{
    return find(xmlFile, kCity, city, entry, error);
}

Lookup findAreaCode(const QString& xmlFile, const QString& areaCode, AreaEntry* entry, QString* error)
{
    return find(xmlFile, kAreaCode, areaCode, entry, error);
}

// " 广州市 " becomes "广州", the form to pass to findCity(), which compares the whole text exactly.
QString cityKey(const QString& typed)
{
    QString key = typed.trimmed();
    key.remove(QStringLiteral("市"));
    return key;
}

bool readDefaultArea(const QString& xmlFile, DefaultArea* area)
{
    const std::optional<QByteArray> bytes = TextFiles::readBounded(xmlFile, AreaCodes::kMaxFileBytes);
    if (!bytes)
        return false;
    QXmlStreamReader xml(*bytes);
    if (!xml.readNextStartElement() || xml.name() != QStringLiteral("默认地区设置"))
        return false;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("MyNode"))
        return false;
    // The target is assigned only after the element was read without error, so a failed read
    // leaves the caller's values as they were.
    const QHash<QString, QString> v = readChildren(xml);
    if (xml.hasError())
        return false;
    *area = {v.value(kCity), v.value(kProvince), v.value(kAreaCode), v.value(kPostCode),
        v.value(QStringLiteral("地址")), v.value(QStringLiteral("县区"))};
    return true;
}

bool writeDefaultArea(const QString& xmlFile, const DefaultArea& area, QString* error)
{
    // The new content is built beside the old file, so a failure while writing leaves the previous
    // settings in place. Each failure after the part file was opened removes it again.
    const QString part = xmlFile + QStringLiteral(".part");
    {
        // The enclosing block closes the file before it is synced and renamed by name below.
        QFile file(part);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            if (error)
                *error = QStringLiteral("无法写入文件：") + xmlFile + QStringLiteral("\n") + file.errorString();
            return false;
        }
        QXmlStreamWriter xml(&file);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("默认地区设置"));
        xml.writeStartElement(QStringLiteral("MyNode"));
        xml.writeTextElement(kCity, area.city);
        xml.writeTextElement(kProvince, area.province);
        xml.writeTextElement(kAreaCode, area.areaCode);
        xml.writeTextElement(kPostCode, area.postCode);
        xml.writeTextElement(QStringLiteral("地址"), area.address);
        xml.writeTextElement(QStringLiteral("县区"), area.county);
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndDocument();
        // Buffered data may fail to reach the file only at the flush, for example on a full disk,
        // so its result counts as much as the writer's own.
        if (xml.hasError() || !file.flush()) {
            if (error)
                *error = QStringLiteral("无法写入文件：") + xmlFile + QStringLiteral("\n") + file.errorString();
            file.close();
            QFile::remove(part);
            return false;
        }
    }
    QString problem;
    // The sync comes first so that the final name is not given to content that has not reached the
    // disk; if it fails, the replacement is not tried.
    if (!SafeFiles::syncFile(part, &problem) || !SafeFiles::replaceFile(part, xmlFile, &problem)) {
        QFile::remove(part);
        if (error)
            *error = QStringLiteral("无法写入文件：") + xmlFile + QStringLiteral("\n") + problem;
        return false;
    }
    return true;
}

bool idCardLengthOk(const QString& number)
{
    return number.size() == 15 || number.size() == 18;
}

// Needs at least 17 characters, all digits, which birthFromIdCard() checks first. Each digit is
// multiplied by its weight, and the sum modulo 11 picks the character: seventeen ones give 100,
// remainder 1, and so "0".
QChar idCardCheckChar(const QString& first17)
{
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char checks[] = "10X98765432";
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += first17.at(i).digitValue() * weights[i];
    return QLatin1Char(checks[sum % 11]);
}

// Only an 18-character number has its check character tested and only a 15-character one must be
// digits throughout. Other lengths from 14 up are judged by their eight date characters alone.
QDate birthFromIdCard(const QString& number, const QDate& today)
{
    const auto allDigits = [](const QString& s) {
        for (const QChar c : s) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        return !s.isEmpty();
    };
    QString text;
    if (number.size() == 15) {
        if (!allDigits(number))
            return {};
        // Short numbers carry a two-digit year: "800229" becomes "19800229", which is 29 February
        // 1980.
        text = QStringLiteral("19") + number.mid(6, 6);
    } else {
        if (number.size() < 14)
            return {};
        text = number.mid(6, 8);
    }
    if (number.size() == 18) {
        const QString first17 = number.left(17);
        // The digits are tested before the check character is computed from them. A lower-case "x"
        // is accepted.
        if (!allDigits(first17) || number.at(17).toUpper() != idCardCheckChar(first17))
            return {};
    }
    if (!allDigits(text))
        return {};
    const QDate date(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    // QDate rejects days that do not exist, such as 30 February. A birthday of today still passes.
    if (!date.isValid() || date.year() < 1900 || date > today)
        return {};
    return date;
}

// Everything after the first character is searched for in the run of titles: "王先生" leaves "先生",
// which is found, so no check starts; "王小明" leaves "小明", which is not, so it does.
bool nameWantsDuplicateCheck(const QString& name)
{
    static const QString titles = QStringLiteral("先生小姐女士总经理大爷叔叔哥姐阿姨主任局长处长科长部长");
    return name.size() >= 2 && !titles.contains(name.mid(1));
}

BoundQuery duplicatesByName(const QString& name)
{
    return {QStringLiteral("select * from S_CustomInfo where CustomName = ?"), {name}};
}

// instr is used rather than LIKE, so "%" and "_" in the typed text have no special meaning.
BoundQuery duplicatesByMobile(const QString& mobile)
{
    return {QStringLiteral("select * from S_CustomInfo where instr(mobileNo, ?) > 0"), {mobile}};
}

BoundQuery duplicatesByTelephone(const QString& telephone)
{
    return {QStringLiteral("select * from S_CustomInfo where instr(ContactTel, ?) > 0"), {telephone}};
}

BoundQuery duplicatesByEmail(const QString& email)
{
    return {QStringLiteral("select * from S_CustomInfo where ContactEmail = ?"), {email}};
}

// Compares with ASCII digits, so full-width digits are refused.
bool isElevenDigits(const QString& mobile)
{
    if (mobile.size() != 11)
        return false;
    for (const QChar c : mobile) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace AreaAids
