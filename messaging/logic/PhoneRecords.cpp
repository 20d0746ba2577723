/*
 * Converts contacts, messages and calls between the phone's tagged record lines, XML files and
 * records in memory. The line parsers return nothing for a record they cannot accept; contactLine
 * and smsLine write the tags those parsers look for, and writeRecordFile wraps such lines in a
 * root element. readContacts reads the contact files made that way, while writePacket and
 * readUploadList use a second layout that keeps each contact in the attributes of one row. Files
 * are written as GB18030 but read by their declared encoding. uploadLine writes a contact under a
 * slightly different set of tags, with the name split in two.
 */
#include "messaging/logic/PhoneRecords.h"

#include "core/logic/PhoneTexts.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/FileErrors.h"
#include "platform/logic/TextCodec.h"
#include "platform/logic/TextFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace PhoneRecords {

namespace {

// The position in this table is the field's index in a Contact, so the order must agree with
// constants such as CustomName, which uploadLine uses as indexes. The spellings, "nomaltel"
// included, are both the tags of record lines and the attributes of packets; changing one would
// leave that field unread in existing files.
const char* const kFieldNames[kContactFieldCount] = {"birthday", "companyname", "position", "nickname", "customname",
    "nomaltel", "hometel", "worktel", "mobileno", "customfax", "street", "city", "state", "email", "web", "notes"};

// Written out in full because saveGb18030 opens its file without text mode, so no line ends are
// translated.
const QLatin1String kEol("\r\n");
// A phone book of tens of thousands of contacts stays far below this.
constexpr qint64 kMaxContactFileBytes = qint64(32) << 20;

// The comparison is case-sensitive, so "City" is as unknown as a foreign tag and gives -1.
int fieldIndex(QStringView name)
{
    for (int i = 0; i < kContactFieldCount; ++i) {
        if (name == QLatin1String(kFieldNames[i]))
            return i;
    }
    return -1;
}

// Only the value is escaped; the name is written as it is and must already be a valid tag.
QString element(const QString& name, const QString& value)
{
    return QLatin1Char('<') + name + QLatin1Char('>') + XmlEscape(value) + QStringLiteral("</") + name
        + QLatin1Char('>');
}

// The child elements of a record line and their texts; nothing when the line is not well-formed or an element
// holds elements of its own.
std::optional<QList<std::pair<QString, QString>>> childTexts(const QString& line)
{
    // A record line holds several elements side by side, and XML allows only one root, so the line
    // is wrapped in one before it is read.
    QXmlStreamReader xml(QStringLiteral("<r>") + line + QStringLiteral("</r>"));
    if (!xml.readNextStartElement())
        return std::nullopt;
    QList<std::pair<QString, QString>> children;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The name is copied first, because readElementText moves the reader on and xml.name()
            // then no longer belongs to this element.
            const QString name = xml.name().toString();
            const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (xml.hasError())
                return std::nullopt;
            children.append({name, text});
            break;
        }
        case QXmlStreamReader::Characters:
            // Only blanks may stand between the fields.
            if (!xml.isWhitespace())
                return std::nullopt;
            break;
        default:
            break;
        }
    }
    // An error also makes atEnd() true, so the loop ends quietly on a line cut off in the middle;
    // this check tells that from a proper end.
    if (xml.hasError())
        return std::nullopt;
    return children;
}

// Control characters have no place in a stored value; tabs and line breaks of notes stay.
QString cleaned(const QString& value)
{
    // Unlike a datagram's fields, control characters are dropped here without a space in their
    // place. The final trim still removes tabs and line breaks at either end, so they survive only
    // inside the text.
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t') && c != QLatin1Char('\n')
            && c != QLatin1Char('\r'))
            continue;
        out.append(c);
    }
    return out.trimmed();
}

// The text of a file as its declaration names it; GB18030 without one (the files of older versions were
// written in the system's code page).
QString decodedFile(const QByteArray& bytes)
{
    static const QRegularExpression declared(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding=[\"']([^\"']+)[\"']"), QRegularExpression::CaseInsensitiveOption);
    // Latin-1 turns every byte into one character, so the ASCII declaration can be sought before
    // the encoding is known. Only the first 200 bytes are searched, and a byte order mark in front
    // prevents a match, which sends the file to decodeText.
    const QRegularExpressionMatch m = declared.match(QString::fromLatin1(bytes.left(200)));
    if (m.hasMatch()) {
        const QString name = m.captured(1).toUpper();
        if (name == QLatin1String("UTF-8") || name == QLatin1String("UTF8"))
            return QString::fromUtf8(bytes);
        return TextCodec::fromGb18030(bytes); // GB2312, GBK and GB18030 are read by the widest of them
    }
    return TextCodec::decodeText(bytes);
}

QString declaration()
{
    // The encoding named here must stay the one saveGb18030 writes, since decodedFile relies on it
    // when the file is read again.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"GB18030\"?>") + kEol;
}

bool saveGb18030(const QString& path, const QString& text, QString* error)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). When opening
    // or writing fails, commit() is not reached and an existing file keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(TextCodec::toGb18030(text)) < 0 || !file.commit()) {
        if (error)
            *error = FileErrors::writeFailure(path, 0, file.errorString());
        return false;
    }
    return true;
}

} // namespace

QString fieldName(int field)
{
    return field >= 0 && field < kContactFieldCount ? QString::fromLatin1(kFieldNames[field]) : QString();
}

std::optional<Contact> parseContactLine(const QString& line)
{
    const auto children = childTexts(line);
    if (!children)
        return std::nullopt;
    Contact contact;
    bool any = false;
    // Unknown tags are passed over, and the last of a repeated tag wins. A known tag counts even
    // when its text is empty; only a line without any known tag is refused.
    for (const auto& [name, text] : *children) {
        const int field = fieldIndex(name);
        if (field < 0)
            continue;
        contact[field] = cleaned(text);
        any = true;
    }
    if (!any)
        return std::nullopt;
    return contact;
}

QString contactLine(const Contact& contact)
{
    // Empty fields are left out, so a contact with no values gives an empty line, which
    // parseContactLine refuses and readContacts counts as a bad record.
    QString line;
    for (int i = 0; i < kContactFieldCount; ++i) {
        if (!contact[i].isEmpty())
            line += element(fieldName(i), contact[i]);
    }
    return line;
}

std::optional<SmsRecord> parseSmsLine(const QString& line)
{
    const auto children = childTexts(line);
    if (!children)
        return std::nullopt;
    // Optional, so that a missing smsinfo can be told from an empty one; the test below refuses
    // only the missing one.
    std::optional<QString> info;
    QString sender;
    QString time;
    for (const auto& [name, text] : *children) {
        if (name == QLatin1String("smsinfo"))
            info = text.trimmed();
        else if (name == QLatin1String("mobileno"))
            sender = text.trimmed();
        else if (name == QLatin1String("smstime"))
            time = text.trimmed();
    }
    if (!info || !IsValidPhoneNumber(sender))
        return std::nullopt;
    // Android's encoder breaks long texts into lines.
    QString base64 = *info;
    base64.remove(QRegularExpression(QStringLiteral("\\s")));
    // By default the decoder skips characters outside the Base64 alphabet and would return altered
    // text; with this option they fail the record, blanks too, hence their removal first. "SGk="
    // gives "Hi".
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const std::optional<QString> text = TextCodec::strictUtf8(*decoded);
    if (!text)
        return std::nullopt;
    SmsRecord message {*text, sender, parsePhoneTime(time)};
    if (!message.time.isValid())
        return std::nullopt;
    return message;
}

QString smsLine(const SmsRecord& message)
{
    // The text needs no escaping, since Base64 contains neither angle brackets nor ampersands; the
    // sender and the time go through element().
    return QStringLiteral("<smsinfo>") + QString::fromLatin1(message.text.toUtf8().toBase64())
        + QStringLiteral("</smsinfo>") + element(QStringLiteral("mobileno"), message.sender)
        + element(QStringLiteral("smstime"), DbDates::text(message.time));
}

std::optional<CallRecord> parseCallLine(const QString& line)
{
    // Tags such as "<type=1/>" are not well-formed XML, so childTexts cannot read them and a
    // pattern does. The four fields must come in this order. The type has at most three digits, so
    // toInt cannot fail; the duration may be empty and stays text.
    static const QRegularExpression layout(QStringLiteral(
        "\\A\\s*<date=([^<>]*)/><number=([^<>]*)/><type=\\s*(\\d{1,3})\\s*/><duration=\\s*(\\d{0,9})\\s*/>\\s*\\z"));
    const QRegularExpressionMatch m = layout.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    CallRecord call;
    call.time = parsePhoneTime(m.captured(1).trimmed());
    call.number = m.captured(2).trimmed();
    call.type = m.captured(3).toInt();
    call.duration = m.captured(4);
    if (!call.time.isValid() || !isCallNumber(call.number))
        return std::nullopt;
    return call;
}

QDateTime parsePhoneTime(const QString& text)
{
    // Nine to fifteen digits are taken as milliseconds since 1970, which always fit a qint64;
    // anything else is left to DbDates. "1000000000500" becomes 2001-09-09 01:46:40 UTC, its half
    // second cut off below.
    static const QRegularExpression digits(QStringLiteral("\\A\\d{9,15}\\z"));
    QDateTime moment;
    if (digits.match(text).hasMatch())
        moment = QDateTime::fromMSecsSinceEpoch(text.toLongLong());
    else
        moment = DbDates::parse(text);
    // The year range also turns away digit strings that are too small: nine digits reach only into
    // January 1970. The invalid time returned makes the message and call parsers refuse the
    // record.
    if (!moment.isValid() || moment.date().year() < 1990 || moment.date().year() > 2099)
        return {};
    // Stored to the second, as every time of the call record.
    return moment.addMSecs(-moment.time().msec());
}

bool isCallNumber(const QString& number)
{
    static const QRegularExpression withheld(QStringLiteral("\\A-\\d\\z"));
    // Besides phone numbers, a minus sign with exactly one digit passes, such as "-1". Senders of
    // messages do not get this exception, as parseSmsLine asks IsValidPhoneNumber directly.
    return IsValidPhoneNumber(number) || withheld.match(number).hasMatch();
}

bool writeRecordFile(
    const QString& path, const QString& root, const QString& record, const QStringList& lines, QString* error)
{
    // The lines go in unescaped, so callers must pass finished markup, as contactLine and smsLine
    // return it. An empty list still gives a complete file with a bare root, which readContacts
    // reports as Empty for contacts.
    QString text = declaration() + QLatin1Char('<') + root + QLatin1Char('>') + kEol;
    for (const QString& line : lines) {
        text += QStringLiteral("\t<") + record + QLatin1Char('>') + kEol + line + kEol + QStringLiteral("\t</") + record
            + QLatin1Char('>') + kEol;
    }
    text += QStringLiteral("</") + root + QLatin1Char('>') + kEol;
    return saveGb18030(path, text, error);
}

bool writeContacts(const QString& path, const QList<Contact>& contacts, QString* error)
{
    QStringList lines;
    for (const Contact& c : contacts)
        lines << contactLine(c);
    // readContacts looks for exactly these two names, so they can only change together with it.
    return writeRecordFile(path, QStringLiteral("downloadpb"), QStringLiteral("pbrec"), lines, error);
}

bool writeMessages(const QString& path, const QList<SmsRecord>& messages, QString* error)
{
    QStringList lines;
    for (const SmsRecord& m : messages)
        lines << smsLine(m);
    return writeRecordFile(path, QStringLiteral("downloadsms"), QStringLiteral("smsrec"), lines, error);
}

bool writePacket(const QString& path, const QList<Contact>& contacts, QString* error)
{
    QString text = declaration() + QStringLiteral("<DATAPACKET Version=\"2.0\">") + kEol + QStringLiteral("<METADATA>")
        + kEol + QStringLiteral("\t<FIELDS>") + kEol;
    for (int i = 0; i < kContactFieldCount; ++i) {
        text += QStringLiteral("\t\t<FIELD attrname=\"%1\" fieldtype=\"string\" WIDTH=\"255\"/>").arg(fieldName(i))
            + kEol;
    }
    text += QStringLiteral("\t</FIELDS>") + kEol + QStringLiteral("\t<PARAMS/>") + kEol + QStringLiteral("</METADATA>")
        + kEol + QStringLiteral("<ROWDATA>") + kEol;
    for (const Contact& c : contacts) {
        text += QStringLiteral("\t<ROW RowState=\"4\"");
        // Every field is written, empty ones included, so each row has the same attributes as the
        // field list above. The two-argument arg() fills both places in one pass, so a "%1" inside
        // a value stays as it is.
        for (int i = 0; i < kContactFieldCount; ++i)
            text += QStringLiteral(" %1=\"%2\"").arg(fieldName(i), XmlEscape(c[i]));
        text += QStringLiteral("/>") + kEol;
    }
    text += QStringLiteral("</ROWDATA>") + kEol + QStringLiteral("</DATAPACKET>") + kEol;
    return saveGb18030(path, text, error);
}

ContactFile readContacts(const QString& path)
{
    ContactFile result;
    const std::optional<QByteArray> bytes = TextFiles::readBounded(path, kMaxContactFileBytes);
    if (!bytes)
        return result;
    // The reader receives text that is already decoded and therefore ignores the encoding in the
    // declaration.
    QXmlStreamReader xml(decodedFile(*bytes));
    if (!xml.readNextStartElement()) {
        result.status = ContactFile::Status::NoRoot;
        return result;
    }
    if (xml.name() != QLatin1String("downloadpb")) {
        result.status = ContactFile::Status::WrongRoot;
        return result;
    }
    bool anyChild = false;
    // readNextStartElement returns false at the end of the enclosing element, so this loop walks
    // the records and the inner one the fields of a record. Each child must be consumed whole, by
    // skipCurrentElement or readElementText, or the loops would stop at the wrong end tag.
    while (xml.readNextStartElement()) {
        anyChild = true;
        if (xml.name() != QLatin1String("pbrec")) {
            xml.skipCurrentElement();
            continue;
        }
        Contact contact;
        bool any = false;
        while (xml.readNextStartElement()) {
            const int field = fieldIndex(xml.name());
            // Elements nested in a field are skipped and the text around them kept, where
            // childTexts would refuse the whole record.
            const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
            if (field >= 0) {
                contact[field] = cleaned(text);
                any = true;
            }
        }
        if (any)
            result.contacts << contact;
        else
            ++result.badRecords;
    }
    if (xml.hasError()) {
        // A damaged file keeps the records read before the damage.
        result.status = result.contacts.isEmpty() ? ContactFile::Status::NoRoot : ContactFile::Status::Read;
        return result;
    }
    // Empty means that the root has no child elements; a file holding only foreign or bad records
    // is still Read, with no contacts.
    result.status = anyChild ? ContactFile::Status::Read : ContactFile::Status::Empty;
    return result;
}

ContactFile readUploadList(const QString& path)
{
    ContactFile result;
    const std::optional<QByteArray> bytes = TextFiles::readBounded(path, kMaxContactFileBytes);
    if (!bytes)
        return result;
    QXmlStreamReader xml(decodedFile(*bytes));
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("DATAPACKET")) {
        // Text that breaks before any root element gives NoRoot; a sound root of another name
        // gives WrongRoot.
        result.status = xml.hasError() ? ContactFile::Status::NoRoot : ContactFile::Status::WrongRoot;
        return result;
    }
    // Goes through the elements at every depth, so the rows are found inside ROWDATA without
    // following the levels, and the field list is passed over.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("ROW"))
            continue;
        Contact contact;
        // A missing attribute reads as an empty string. Each row becomes a contact even when all
        // its fields are empty, unlike in readContacts.
        for (int i = 0; i < kContactFieldCount; ++i)
            contact[i] = cleaned(xml.attributes().value(fieldName(i)).toString());
        result.contacts << contact;
    }
    // As in readContacts, damage counts as a failure only when no contact was read before it.
    if (xml.hasError() && result.contacts.isEmpty()) {
        result.status = ContactFile::Status::NoRoot;
        return result;
    }
    result.status = result.contacts.isEmpty() ? ContactFile::Status::Empty : ContactFile::Status::Read;
    return result;
}

QString uploadLine(const Contact& contact)
{
    const QString name = contact[CustomName];
    QString lastName;
    QString firstName;
    if (!name.isEmpty()) {
        // The family name is the first character, a surrogate pair kept whole.
        const int first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
        // "ABC" gives the last name "A" and the first name "BC"; a name of one character leaves
        // the first name empty, and its tag is then omitted.
        lastName = name.left(first);
        firstName = name.mid(first);
    }
    // The tags differ from kFieldNames: the name goes out as firstname and lastname instead of
    // customname, notes as "note", and the birthday is not sent.
    const std::pair<QString, QString> parts[] = {
        {QStringLiteral("companyname"), contact[CompanyName]},
        {QStringLiteral("position"), contact[Position]},
        {QStringLiteral("nickname"), contact[Nickname]},
        {QStringLiteral("firstname"), firstName},
        {QStringLiteral("lastname"), lastName},
        {QStringLiteral("nomaltel"), contact[NomalTel]},
        {QStringLiteral("hometel"), contact[HomeTel]},
        {QStringLiteral("worktel"), contact[WorkTel]},
        {QStringLiteral("mobileno"), contact[MobileNo]},
        {QStringLiteral("customfax"), contact[CustomFax]},
        {QStringLiteral("street"), contact[Street]},
        {QStringLiteral("city"), contact[City]},
        {QStringLiteral("state"), contact[State]},
        {QStringLiteral("email"), contact[Email]},
        {QStringLiteral("note"), contact[Notes]},
        {QStringLiteral("web"), contact[Web]},
    };
    QString line;
    for (const auto& [tag, value] : parts) {
        if (!value.isEmpty())
            line += element(tag, value);
    }
    return line;
}

} // namespace PhoneRecords
