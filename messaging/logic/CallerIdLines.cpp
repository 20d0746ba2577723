/*
 * Turns one line of text into one CallerIdEvent by testing known prefixes in turn and returning at
 * the first match. phoneLine and callerIdLine are separate rule sets over the same helpers: a
 * field or digit run is cut out of the line, checkedNumber accepts or empties it, and that result
 * decides between Caller and Withheld. No state is kept between lines, so grouping lines into
 * calls is left to the user of the events.
 */
#include "messaging/logic/CallerIdLines.h"

#include "core/logic/PhoneNumbers.h"
#include "messaging/logic/ModemLink.h"
#include "messaging/logic/SmsPdu.h"

#include <QRegularExpression>

namespace CallerIdLines {

const QString kMobileCall = QStringLiteral("手机来电");
const QString kLandlineCall = QStringLiteral("座机来电");

namespace {

// A number that does not survive the check still gives an event, Withheld instead of None, so a
// line whose pattern did not match counts as a sign of a call.
CallerIdEvent caller(const QString& reported, const QString& kind)
{
    CallerIdEvent e;
    e.callKind = kind;
    e.number = checkedNumber(reported);
    e.type = e.number.isEmpty() ? CallerIdEvent::Type::Withheld : CallerIdEvent::Type::Caller;
    return e;
}

CallerIdEvent of(CallerIdEvent::Type type, const QString& kind = {})
{
    CallerIdEvent e;
    e.type = type;
    e.callKind = kind;
    return e;
}

bool startsWith(const QString& line, const char* prefix)
{
    return line.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// The parameters of a result line after its "+XXXX:", split at commas outside double quotes.
QStringList parameters(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QString rest = colon < 0 ? QString() : line.mid(colon + 1);
    QStringList fields;
    QString current;
    bool quoted = false;
    for (const QChar c : rest) {
        // The quote flips the state but is also kept in the field; unquoted removes it later. A
        // comma between quotes therefore stays part of its field.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            fields << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // The last field has no comma behind it and is added here. A line with nothing after the colon
    // thus gives one empty field, not an empty list.
    fields << current.trimmed();
    return fields;
}

QString unquoted(QString field)
{
    field = field.trimmed();
    // The size test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
        return field.mid(1, field.size() - 2);
    return field;
}

// The digits after a fixed text: "NUM=…", "+CALLIN:…".
QString digitsAfter(const QString& line, const QString& pattern)
{
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(line);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QString checkedNumber(const QString& reported)
{
    const QString raw = reported.trimmed();
    // A plain digit string can also look like hex, so the decoded text is taken only if it is a
    // valid number; otherwise the raw text is tested. As UCS-2 hex, 00310032 stands for 12.
    if (ModemLink::IsUcs2Hex(raw)) {
        const QString decoded = HexToUcs2(raw);
        if (PhoneNumbers::isValid(decoded))
            return decoded;
    }
    return PhoneNumbers::isValid(raw) ? raw : QString();
}

CallerIdEvent phoneLine(const QString& line)
{
    const QString l = line.trimmed();
    if (l.compare(QLatin1String("RING"), Qt::CaseInsensitive) == 0 || startsWith(l, "+CRING:"))
        return of(CallerIdEvent::Type::Ring, kMobileCall);
    if (startsWith(l, "+CLIP:"))
        return caller(unquoted(parameters(l).value(0)), kMobileCall);
    // An outgoing call or a line with too few fields also comes back from clccNumber as empty, and
    // so ends as Withheld.
    if (startsWith(l, "+CLCC:")) {
        const QString number = clccNumber({l});
        return number.isEmpty() ? of(CallerIdEvent::Type::Withheld, kMobileCall) : caller(number, kMobileCall);
    }
    if (startsWith(l, "^CEND") || startsWith(l, "+CEND") || startsWith(l, "NO CARRIER"))
        return of(CallerIdEvent::Type::CallEnd);
    // This prefix is matched with its case, unlike the others here. The pattern wants digits up to
    // the end of the line, so NUM=12a gives no digits and becomes Withheld.
    if (l.startsWith(QLatin1String("NUM=")))
        return caller(digitsAfter(l, QStringLiteral("^NUM=(\\d+)$")), kLandlineCall);
    if (startsWith(l, "+CALLIN:"))
        return caller(digitsAfter(l, QStringLiteral("^\\+CALLIN:\\s*(\\d+)$")), kLandlineCall);
    return {};
}

CallerIdEvent callerIdLine(const QString& line, bool dropFirstDigit)
{
    const QString l = line.trimmed();
    if (l.contains(QLatin1String("ATLINKOK"), Qt::CaseInsensitive))
        return of(CallerIdEvent::Type::LinkOk);
    if (l.startsWith(QLatin1String("NUM="))) {
        QString number = digitsAfter(l, QStringLiteral("^NUM=(\\d+)$"));
        // Removing from an empty string does nothing. NUM=5 becomes empty here and is reported as
        // Withheld, still with closesDialWindow set.
        if (dropFirstDigit)
            number.remove(0, 1);
        CallerIdEvent e = caller(number, kLandlineCall);
        e.closesDialWindow = true;
        return e;
    }
    if (l.compare(QLatin1String("RING"), Qt::CaseInsensitive) == 0)
        return of(CallerIdEvent::Type::Ring, kLandlineCall);
    // "ATD…" and "ATF…" report a number and leave the call kind as it was.
    if (startsWith(l, "ATD"))
        return caller(digitsAfter(l, QStringLiteral("^ATD.(\\d+)$")), {});
    // The dot in the pattern uses up one character after the prefix, whatever it is, as in the ATD
    // rule: ATDT5551234 gives 5551234.
    if (startsWith(l, "ATF")) {
        QString digits = digitsAfter(l, QStringLiteral("^ATF.(\\d+)$"));
        // With more than eight digits the first eight are cut off: 123456785551234 gives 5551234.
        // Eight digits or fewer are kept whole.
        if (digits.size() > 8)
            digits = digits.mid(8);
        return caller(digits, {});
    }
    // Text without digits may stand between the keyword and the number, so NMBR = 5551234 gives
    // 5551234.
    if (startsWith(l, "NMBR"))
        return caller(digitsAfter(l, QStringLiteral("^NMBR\\D*(\\d+)$")), kLandlineCall);
    if (startsWith(l, "OFFHOOK"))
        return of(CallerIdEvent::Type::HandsetOff);
    if (startsWith(l, "ONHOOK"))
        return of(CallerIdEvent::Type::HandsetOn);
    return {};
}

QString clccNumber(const QStringList& lines)
{
    for (const QString& line : lines) {
        if (!startsWith(line.trimmed(), "+CLCC:"))
            continue;
        const QStringList f = parameters(line.trimmed());
        // Guards the fixed indexes 1 and 5 below; a short line is passed over and the search goes
        // on.
        if (f.size() < 7)
            continue;
        const QString number = checkedNumber(unquoted(f[5]));
        // Field 1 is the direction, where 1 means incoming. The line +CLCC:
        // 1,1,4,0,0,"5551234",129 splits into seven fields, with 1 in f[1] and the quoted number
        // in f[5].
        if (f[1] == QLatin1String("1") && !number.isEmpty())
            return number;
    }
    return {};
}

} // namespace CallerIdLines
