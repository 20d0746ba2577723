/*
 * Moves waybill texts between a sender file, the customer table and a layout's fields. Everything
 * is tied by position: `fields()` sets the order, its first eight entries match
 * `shipperElements()` and `readShipper`, its last eight the columns of `recipientOf`. `values`
 * then turns sixteen texts in that order, sender first, into a map by field name. Reordering one
 * list without the others puts texts under the wrong labels.
 */
#include "shop/logic/Waybill.h"

#include "platform/logic/Database.h"
#include "platform/logic/SafeFiles.h"
#include "platform/logic/TextCodec.h"
#include "platform/logic/TextFiles.h"
#include "platform/logic/XmlText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace Waybill {

namespace {

const QString kRoot = QStringLiteral("发件人信息");
const QString kNode = QStringLiteral("MyNode");
// Eight short texts: far less than this.
constexpr qint64 kMaxShipperBytes = 64 << 10;

// The text of an XML file whose declaration may name a legacy Chinese encoding.
QString decodeXml(const QByteArray& bytes)
{
    static const QRegularExpression declared(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    // The encoding is not known yet, but Latin-1 maps each byte to one character, so an ASCII
    // declaration can be matched in the first 200 bytes.
    const QString head = QString::fromLatin1(bytes.left(200));
    const QString encoding = declared.match(head).captured(1).toUpper();
    // GB2312 and GBK texts decode as GB18030, which extends them; without a match the name is
    // empty and the general decoder takes over.
    if (encoding.startsWith(QLatin1String("GB")))
        return TextCodec::fromGb18030(bytes);
    return TextCodec::decodeText(bytes);
}

} // namespace

const QList<Field>& fields()
{
    static const QList<Field> all {
        {QStringLiteral("cxTE_fjrxm"), QStringLiteral("fjrxm"), QStringLiteral("发件人")},
        {QStringLiteral("cxTE_sfd"), QStringLiteral("sfd"), QStringLiteral("始发地")},
        {QStringLiteral("cxTE_fjsf"), QStringLiteral("fjsf"), QStringLiteral("发件省份")},
        {QStringLiteral("cxTE_fjcs"), QStringLiteral("fjcs"), QStringLiteral("发件城市")},
        {QStringLiteral("cxTE_fjrdz"), QStringLiteral("fjrdz"), QStringLiteral("发件地址")},
        {QStringLiteral("cxTE_fjrdwmc"), QStringLiteral("fjrdwmc"), QStringLiteral("发件单位")},
        {QStringLiteral("cxTE_fjrdh"), QStringLiteral("fjrdh"), QStringLiteral("发件人电话")},
        {QStringLiteral("cxTE_fjrsj"), QStringLiteral("fjrsj"), QStringLiteral("发件人手机")},
        {QStringLiteral("cxTE_sjr"), QStringLiteral("sjrxm"), QStringLiteral("收件人")},
        {QStringLiteral("cxTE_mdd"), QStringLiteral("mdd"), QStringLiteral("目的地")},
        {QStringLiteral("cxTE_sjsf"), QStringLiteral("sjsf"), QStringLiteral("收件省份")},
        {QStringLiteral("cxTE_sjcs"), QStringLiteral("sjcs"), QStringLiteral("收件城市")},
        {QStringLiteral("cxTE_sjdz"), QStringLiteral("sjrdz"), QStringLiteral("收件地址")},
        {QStringLiteral("cxTE_sjdwmc"), QStringLiteral("sjrdwmc"), QStringLiteral("收件单位")},
        {QStringLiteral("cxTE_sjrdh"), QStringLiteral("sjrdh"), QStringLiteral("收件人电话")},
        {QStringLiteral("cxTE_sjrsj"), QStringLiteral("sjrsj"), QStringLiteral("收件人手机")},
    };
    return all;
}

const QStringList& shipperElements()
{
    static const QStringList names {QStringLiteral("发件人姓名"), QStringLiteral("始发地"), QStringLiteral("发件省份"),
        QStringLiteral("发件城市"), QStringLiteral("发件地址"), QStringLiteral("发件单位"),
        QStringLiteral("发件人电话"), QStringLiteral("发件人手机")};
    return names;
}

std::optional<QStringList> readShipper(const QString& file, QString* error)
{
    if (error)
        error->clear();
    // A missing file leaves `error` empty, which lets a caller tell it from a file refused with a
    // reason.
    if (!QFileInfo::exists(file))
        return std::nullopt;
    const auto refuse = [&](const QString& why) -> std::optional<QStringList> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const std::optional<QByteArray> bytes = TextFiles::readBounded(file, kMaxShipperBytes, error);
    if (!bytes)
        return std::nullopt;
    QString text = decodeXml(*bytes);
    // The text is decoded already: the declaration's encoding must not be applied again.
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    text.remove(declaration);
    const QString notSender = QStringLiteral("文件 %1 不是发件人信息。").arg(QDir::toNativeSeparators(file));
    QXmlStreamReader xml(text);
    if (!xml.readNextStartElement() || xml.name() != kRoot)
        return refuse(notSender);
    if (!xml.readNextStartElement() || xml.name() != kNode)
        return refuse(notSender);
    // Starts with eight empty texts, so an element absent from the file stays empty in its place.
    QStringList sender(shipperElements().size());
    while (xml.readNextStartElement()) {
        const qsizetype at = shipperElements().indexOf(xml.name().toString());
        // Unknown elements are read too: the reader must stand past the element's end before the
        // next sibling is sought. If an element occurs twice, the last one counts.
        const QString value = XmlText::elementText(xml, XmlText::kMaxDepth, kMaxShipperBytes);
        if (at >= 0)
            sender[at] = value;
    }
    // A file that breaks off early is not refused; the texts gathered up to that point are
    // returned.
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return refuse(
            QStringLiteral("文件 %1 已损坏（第%2行）。").arg(QDir::toNativeSeparators(file)).arg(xml.lineNumber()));
    return sender;
}

bool writeShipper(const QString& file, const QStringList& sender, QString* error)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(kRoot);
    xml.writeStartElement(kNode);
    // `value(i)` gives an empty text past the end of a short list, so all eight elements are
    // written.
    for (qsizetype i = 0; i < shipperElements().size(); ++i)
        xml.writeTextElement(shipperElements()[i], sender.value(i));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    const QString text = QString::fromUtf8(bytes);
    // The formatted document is cut at its line ends because `writeLines` takes a list of lines.
    return SafeFiles::writeLines(file, text.split(QLatin1Char('\n'), Qt::SkipEmptyParts), error);
}

QStringList templates(const QString& folder)
{
    QStringList names = QDir(folder).entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Readable, QDir::Name);
    // QDir's order by name is case-sensitive; this sort puts "a.ini" before "B.ini".
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool isPlainName(const QString& name)
{
    // Both separators are refused on every platform, so "a\b.ini" fails even where a backslash is
    // legal in names.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

QStringList recipientOf(const QSqlDatabase& db, int customId)
{
    // CustomCity is selected twice because it fills both the destination and the city; the column
    // order is that of the last eight fields.
    QSqlQuery q = Db::query(db,
        QStringLiteral("select CustomName, CustomCity, CustomProvince, CustomCity, CompanyAddress, CustomCompany, "
                       "ContactTel, mobileNo from S_CustomInfo where customId = ?"),
        {customId});
    QStringList recipient(8);
    if (q.next()) {
        for (int i = 0; i < recipient.size(); ++i)
            recipient[i] = q.value(i).toString();
    }
    return recipient;
}

QVariantMap values(const QStringList& texts)
{
    QVariantMap map;
    // A list shorter than sixteen still yields every key, the rest with empty texts.
    for (qsizetype i = 0; i < fields().size(); ++i)
        map.insert(fields()[i].name, texts.value(i));
    return map;
}

} // namespace Waybill
