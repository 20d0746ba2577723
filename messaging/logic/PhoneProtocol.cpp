/*
 * Builds the texts sent to the phone app and reads the datagrams that come back. Outgoing commands
 * are put together as tagged text, enciphered and written as hex; the opening line of a TCP
 * exchange is also URL-encoded afterwards. Incoming datagrams take the reverse path through
 * readPhoneDatagram, which stops at the first failed check and names it as a fault that faultText
 * can put into words. The routines keep no state between calls, so their order is free.
 */
#include "messaging/logic/PhoneProtocol.h"

#include "core/logic/DesCipher.h"
#include "core/logic/UrlText.h"
#include "platform/logic/TextCodec.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace PhoneProtocol {

const QByteArray kDatagramKey("ORVUDP308");
const QByteArray kStreamKey("ORVTCP308");

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Control characters would break the log and the status bar; the phone has no reason to send them.
QString cleanField(const QString& field)
{
    QString out;
    out.reserve(field.size());
    // A control character becomes a space rather than vanishing, so "a", line feed, "b" reads "a
    // b"; the trim afterwards drops those that ended up at either end.
    for (const QChar c : field)
        out.append(c.category() == QChar::Other_Control ? QChar(u' ') : c);
    return out.trimmed();
}

QString whereText(const QString& column, const QDate& firstDay, const QDate& lastDay)
{
    // Each valid day adds one term, and the join puts " and " only between two, so one missing day
    // needs no special case and two give an empty condition, which openingLine leaves out.
    QStringList terms;
    if (firstDay.isValid())
        terms << column + QStringLiteral(" >=") + QString::number(epochMs(QDateTime(firstDay, QTime(0, 0))));
    if (lastDay.isValid())
        terms << column + QStringLiteral(" <=") + QString::number(epochMs(QDateTime(lastDay, QTime(23, 59, 59))));
    return terms.join(QStringLiteral(" and "));
}

} // namespace

QString serverCommandText(int code, const QString& pairingCode, const QString& message)
{
    // The code and message go in with one two-argument arg() call, which fills both places in a
    // single pass; a "%3" typed into the pairing code therefore stays text.
    return QStringLiteral("<SCMD=%1/><RAND=%2/><MSG=%3/>").arg(code).arg(pairingCode, message);
}

QByteArray encodeDatagram(const QString& text)
{
    // A command text never ends in a zero byte (UTF-8 of printable text), which the cipher refuses.
    return DesEncryptHex(text.toUtf8(), kDatagramKey).toLatin1();
}

DatagramReading readPhoneDatagram(const QByteArray& bytes, const QString& pairingCode)
{
    DatagramReading reading;
    // The datagram is filled only after the last check, so a failed reading still carries the code
    // -1 and empty texts.
    auto fail = [&reading](DatagramFault fault) {
        reading.fault = fault;
        return reading;
    };
    if (bytes.size() > kMaxDatagramSize)
        return fail(DatagramFault::Oversized);
    // QByteArray::fromHex skips characters that are not hex digits, so they must be refused here,
    // before the length is judged.
    for (const char c : bytes) {
        if (!isHexDigit(c))
            return fail(DatagramFault::NotHex);
    }
    // Whole cipher blocks of 8 bytes, two hex digits each.
    if (bytes.isEmpty() || bytes.size() % 16 != 0)
        return fail(DatagramFault::NotWholeBlocks);
    QByteArray plain;
    if (!DesDecryptPadded(QByteArray::fromHex(bytes), kDatagramKey, &plain))
        return fail(DatagramFault::BadPadding);
    const std::optional<QString> text = TextCodec::strictUtf8(plain);
    if (!text)
        return fail(DatagramFault::NotUtf8);

    // The message and the name are greedy as the app writes them; the pairing code ends at the first "/><MSG=".
    static const QRegularExpression layout(
        QStringLiteral("\\A<CCMD=(\\d{1,6})/><RAND=(.*?)/><MSG=(.*)/><EQUIP=(.*)/>\\s*\\z"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = layout.match(*text);
    if (!match.hasMatch())
        return fail(
            text->startsWith(QLatin1String("<SCMD=")) ? DatagramFault::FromComputer : DatagramFault::NotACommand);
    // Lengths are measured on the raw captures, before cleanField trims them, so surrounding
    // blanks count towards the limits.
    if (match.capturedLength(3) > kMaxMessageLength || match.capturedLength(4) > kMaxNameLength)
        return fail(DatagramFault::FieldTooLong);
    if (match.captured(2) != pairingCode)
        return fail(DatagramFault::WrongPairingCode);
    // The layout allows at most six digits, so toInt cannot overflow.
    reading.datagram.code = match.captured(1).toInt();
    reading.datagram.message = cleanField(match.captured(3));
    reading.datagram.equip = cleanField(match.captured(4));
    return reading;
}

QString faultText(DatagramFault fault)
{
    switch (fault) {
    case DatagramFault::None:
        return {};
    case DatagramFault::Oversized:
        return QStringLiteral("数据过长");
    case DatagramFault::NotHex:
        return QStringLiteral("不是十六进制数据");
    case DatagramFault::NotWholeBlocks:
        return QStringLiteral("长度不是整块");
    case DatagramFault::BadPadding:
        return QStringLiteral("无法解密");
    case DatagramFault::NotUtf8:
        return QStringLiteral("不是UTF-8文字");
    case DatagramFault::NotACommand:
        return QStringLiteral("不是手机命令");
    case DatagramFault::FromComputer:
        return QStringLiteral("电脑发出的命令");
    case DatagramFault::FieldTooLong:
        return QStringLiteral("内容过长");
    case DatagramFault::WrongPairingCode:
        return QStringLiteral("认证码不符");
    }
    // Reached only by a value outside the enumeration; without a default label, compilers can warn
    // when a new fault lacks its text.
    return {};
}

QString openingLine(int transfer, const QString& where)
{
    QString text = QStringLiteral("<TSCMD=%1/>").arg(transfer);
    if (!where.isEmpty())
        text += QStringLiteral("<WHERE=%1/>").arg(where);
    return UrlEncodeText(DesEncryptHex(text.toUtf8(), kStreamKey));
}

QString smsLine(const QString& number, const QString& text)
{
    return UrlEncodeText(
        QStringLiteral("<phone>") + number + QStringLiteral("</phone><msgbody>") + text + QStringLiteral("</msgbody>"));
}

// The conversion follows the zone the QDateTime carries: midnight of 1970-01-02 at UTC+8 gives
// 57600000.
qint64 epochMs(const QDateTime& localTime)
{
    return localTime.toMSecsSinceEpoch();
}

QString smsDownloadWhere(const QDate& firstDay, const QDate& lastDay)
{
    return whereText(QStringLiteral("date"), firstDay, lastDay);
}

QString callLogDownloadWhere(const QDate& firstDay, const QDate& lastDay)
{
    return whereText(QStringLiteral("Calls.DATE"), firstDay, lastDay);
}

QString reminderMessage(const ReminderEntry& entry)
{
    qint64 start = 0;
    qint64 end = 0;
    // An all-day entry uses only the date of its start; its clock time and entry.end are ignored.
    // For 1970-01-02 the values are 86400000 and 172800000, whatever the computer's zone.
    if (entry.allDay) {
        const QDate day = entry.start.date();
        start = QDateTime(day, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        end = QDateTime(day.addDays(1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    } else {
        // Going through whole seconds drops the milliseconds, so both values end in 000.
        start = entry.start.toSecsSinceEpoch() * 1000;
        end = entry.end.toSecsSinceEpoch() * 1000;
    }
    // Base64 has no angle brackets, so a "/>" typed into a title or description cannot close its
    // tag early.
    return QStringLiteral("<title=%1/><des=%2/><start=%3/><end=%4/><allday=%5/><alarm=%6/><min=%7/><method=%8/>")
        .arg(QString::fromLatin1(entry.title.toUtf8().toBase64()),
            QString::fromLatin1(entry.description.toUtf8().toBase64()), QString::number(start), QString::number(end),
            QString::number(entry.allDay ? 1 : 0), QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("1"));
}

QStringList reminderPieces(const QString& message)
{
    // A message of 2500 characters gives pieces of 1024, 1024 and 452, as mid() stops at the end;
    // an empty message gives no pieces at all.
    QStringList pieces;
    for (qsizetype from = 0; from < message.size(); from += kPieceLength)
        pieces << message.mid(from, kPieceLength);
    return pieces;
}

} // namespace PhoneProtocol
