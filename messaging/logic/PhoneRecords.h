#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

/**
 * The records that the companion app sends in its downloads (contacts, messages, calls) and takes in the
 * phone-book upload, and the XML files in which the program keeps them ("zdownpb.xml", "testdownsms.xml",
 * "pbclientxml.xml"). Every record is read on its own and checked; values are the parsed texts, unescaped.
 * Files are written in GB18030 with every value escaped.
 */
namespace PhoneRecords {

/// The sixteen fields of a contact, in the order of the phone book's table.
enum ContactField {
    Birthday,
    CompanyName,
    Position,
    Nickname,
    CustomName,
    NomalTel,
    HomeTel,
    WorkTel,
    MobileNo,
    CustomFax,
    Street,
    City,
    State,
    Email,
    Web,
    Notes,
    kContactFieldCount
};
/// The element name of a field ("birthday", "companyname", …).
QString fieldName(int field);

/** One contact of a phone book. */
struct Contact
{
    std::array<QString, kContactFieldCount> values;

    const QString& operator[](int field) const { return values[std::size_t(field)]; }
    QString& operator[](int field) { return values[std::size_t(field)]; }
    bool operator==(const Contact& other) const = default;
};

/// A contact line as the phone sends it: its fields as child elements, any of them missing, others ignored.
/// Nothing when the line is not well-formed XML or holds none of the sixteen fields.
std::optional<Contact> parseContactLine(const QString& line);
/// The contact as such a line: every field that is not empty, escaped.
QString contactLine(const Contact& contact);

/** One received message of a message download. */
struct SmsRecord
{
    QString text;
    QString sender; // as the phone gave it
    QDateTime time;
};
/// "<smsinfo>Base64 of the UTF-8 text</smsinfo><mobileno>sender</mobileno><smstime>time</smstime>"; nothing
/// when the line is not well-formed, the text is no Base64 of UTF-8, the sender is no phone number or the time
/// cannot be read.
std::optional<SmsRecord> parseSmsLine(const QString& line);
QString smsLine(const SmsRecord& message);

/** One call of a call-log download. */
struct CallRecord
{
    QDateTime time;
    QString number; // as the phone gave it
    int type = 0; // 1 received, 2 dialled, 3 missed (anything but 1 and 2 counts as missed)
    QString duration; // whole seconds, may be empty
};
/// "<date=…/><number=…/><type=…/><duration=…/>" (values trimmed); nothing when a field is missing or invalid.
std::optional<CallRecord> parseCallLine(const QString& line);

/// A time as the app writes it: milliseconds since 1970-01-01 00:00 UTC, or a local "yyyy-MM-dd HH:mm:ss" (also
/// ISO 8601); invalid for anything else and for moments before 1990 or after 2099.
QDateTime parsePhoneTime(const QString& text);

/// Withheld and unknown callers as Android writes them ("-1", "-2", …) count as numbers of a call.
bool isCallNumber(const QString& number);

// ---- Files ----

/// "zdownpb.xml": the downloaded phone book; "testdownsms.xml": the downloaded messages; "pbclientxml.xml": the
/// phone book as a data packet.
inline const QString kPhoneBookFile = QStringLiteral("zdownpb.xml");
inline const QString kMessagesFile = QStringLiteral("testdownsms.xml");
inline const QString kPacketFile = QStringLiteral("pbclientxml.xml");

/// Writes the records under a root element, each line wrapped in its record element, in GB18030; false with
/// the reason.
bool writeRecordFile(const QString& path, const QString& root, const QString& record, const QStringList& lines,
    QString* error = nullptr);
bool writeContacts(const QString& path, const QList<Contact>& contacts, QString* error = nullptr);
bool writeMessages(const QString& path, const QList<SmsRecord>& messages, QString* error = nullptr);
/// The contacts as the data packet of the phone-book window (plain XML, GB18030).
bool writePacket(const QString& path, const QList<Contact>& contacts, QString* error = nullptr);

/** What reading a phone-book file gave. */
struct ContactFile
{
    enum class Status { Read, NoRoot, WrongRoot, Empty, Unreadable };
    Status status = Status::Unreadable;
    QList<Contact> contacts;
    int badRecords = 0;
};
/// Reads "zdownpb.xml" (any encoding its declaration names, GB18030 without one).
ContactFile readContacts(const QString& path);

/// The customers of the upload list "upnookpbxml.xml" (the customer list's data packet).
ContactFile readUploadList(const QString& path);

/// The line that uploads a contact: its non-empty values escaped, in the order companyname, position, nickname,
/// firstname, lastname, nomaltel, hometel, worktel, mobileno, customfax, street, city, state, email, note, web;
/// "lastname" is the first character of the name, "firstname" the rest.
QString uploadLine(const Contact& contact);

} // namespace PhoneRecords
