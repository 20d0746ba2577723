#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * The wire format of the link with the companion app on Android phones: the datagram texts, the lines of a TCP
 * exchange and the values they carry. Pure routines; PhoneLink and PhoneLine move the bytes.
 */
namespace PhoneProtocol {

inline constexpr quint16 kPort = 30888;

/// The keys agreed with the phone app: nine characters, of which the cipher uses the first eight.
extern const QByteArray kDatagramKey;
extern const QByteArray kStreamKey;

/// Commands from the computer ("SCMD").
namespace ServerCommand {
inline constexpr int Hello = 0;
inline constexpr int HelloAnswer = 200;
inline constexpr int Leaving = 4;
inline constexpr int Dial = 5;
inline constexpr int HangUp = 50;
inline constexpr int PrepareSms = 1;
inline constexpr int PreparePhoneBook = 6;
inline constexpr int PrepareCalls = 9;
} // namespace ServerCommand

/// Commands from a phone ("CCMD").
namespace PhoneCommand {
inline constexpr int Hello = 0;
inline constexpr int HelloAnswer = 200;
inline constexpr int Leaving = 4;
inline constexpr int DialAccepted = 205;
inline constexpr int DialFailed = 405;
inline constexpr int IncomingCall = 206;
inline constexpr int SmsReady = 301;
inline constexpr int PhoneBookReady = 306;
inline constexpr int CallsReady = 309;
inline constexpr int SmsRefused = 501;
inline constexpr int PhoneBookRefused = 506;
inline constexpr int CallsRefused = 509;
inline constexpr int CallEnded = 2050;
} // namespace PhoneCommand

/// Transfers over TCP ("TSCMD").
namespace Transfer {
inline constexpr int SmsDownload = 1;
inline constexpr int Reminder = 3;
inline constexpr int PhoneBookDownload = 6;
inline constexpr int PhoneBookUpload = 7;
inline constexpr int Sending = 8;
inline constexpr int CallLogDownload = 9;
} // namespace Transfer

// ---- Datagrams ----

/// "<SCMD=code/><RAND=pairing code/><MSG=message/>".
QString serverCommandText(int code, const QString& pairingCode, const QString& message = {});
/// A command text as it travels: UTF-8, enciphered under the datagram key, written as hex.
QByteArray encodeDatagram(const QString& text);

/// Larger datagrams are refused unread (a command of the app is a few hundred bytes).
inline constexpr int kMaxDatagramSize = 4096;
/// Bounds of the fields a phone sends; longer ones are refused.
inline constexpr int kMaxNameLength = 200;
inline constexpr int kMaxMessageLength = 1000;

struct PhoneDatagram
{
    int code = -1;
    QString message; // trimmed, control characters removed
    QString equip; // the phone's name, trimmed, control characters removed
};

enum class DatagramFault {
    None,
    Oversized,
    NotHex,
    NotWholeBlocks,
    BadPadding,
    NotUtf8,
    NotACommand,
    FromComputer, // a computer's command: this program's own broadcast hello, or another copy's
    FieldTooLong,
    WrongPairingCode,
};

struct DatagramReading
{
    DatagramFault fault = DatagramFault::None;
    PhoneDatagram datagram;
    bool ok() const { return fault == DatagramFault::None; }
};

/**
 * Reads a datagram from a phone: "<CCMD=code/><RAND=code/><MSG=message/><EQUIP=name/>" as hex of the enciphered
 * UTF-8 text. Every step is checked (hex digits, whole blocks, a sound pad, UTF-8, the layout, field lengths);
 * the pairing code is compared as text once the fields are read.
 */
DatagramReading readPhoneDatagram(const QByteArray& bytes, const QString& pairingCode);
/// Why a datagram was ignored, for the log.
QString faultText(DatagramFault fault);

// ---- TCP lines ----

/// The first line of a TCP exchange: "<TSCMD=n/>", with "<WHERE=condition/>" when given, enciphered under the
/// stream key and URL-encoded.
QString openingLine(int transfer, const QString& where = {});
inline const QString kQuitLine = QStringLiteral("<quit>quit</quit>");
/// One message for the phone to send, URL-encoded.
QString smsLine(const QString& number, const QString& text);

/// Milliseconds since 1970-01-01 00:00 UTC of a local date and time.
qint64 epochMs(const QDateTime& localTime);
/// The condition of a message download: "date >=" start " and date <=" end, or either alone when the other day
/// is not given (nothing without both); start at 00:00:00 and end at 23:59:59 local time.
QString smsDownloadWhere(const QDate& firstDay, const QDate& lastDay);
/// The same for the call log, over "Calls.DATE".
QString callLogDownloadWhere(const QDate& firstDay, const QDate& lastDay);

// ---- Reminder upload ----

struct ReminderEntry
{
    QString title;
    QString description;
    QDateTime start; // local time
    QDateTime end;
    bool allDay = false;
};

/// "<title=%s/><des=%s/><start=%s/><end=%s/><allday=%d/><alarm=1/><min=10/><method=1/>" with the texts in Base64
/// of their UTF-8 bytes; an all-day entry runs from its day to the next at 00:00 UTC, which the phone shows as
/// that day; other entries carry their true moments.
QString reminderMessage(const ReminderEntry& entry);
inline constexpr int kPieceLength = 1024;
/// The message cut into pieces of 1024 characters.
QStringList reminderPieces(const QString& message);

} // namespace PhoneProtocol
