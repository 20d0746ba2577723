#pragma once

#include <QString>
#include <QStringList>

/** What one line from a caller-id source says. Anything not listed is nothing (and is dropped). */
struct CallerIdEvent
{
    enum class Type {
        None, // not a caller-id line: dropped
        Ring, // RING, +CRING
        Caller, // a caller number (already checked: digits, "+", "*", "#", 32 at most)
        Withheld, // a caller line without a usable number ("+CLIP: "",128", letters, a path …)
        CallEnd, // ^CEND, +CEND, NO CARRIER
        HandsetOff, // OFFHOOK
        HandsetOn, // ONHOOK
        LinkOk, // ATLINKOK of the dedicated modem
    };
    Type type = Type::None;
    QString number;
    /// "手机来电" or "座机来电"; empty where the text leaves the call kind as it was (ATD…, ATF…).
    QString callKind;
    /// The line was a "NUM=" report: an open dialing window is to close.
    bool closesDialWindow = false;
};

/**
 * The caller-id texts of the two serial ports, one whole line at a time (the port's owner splits the lines, so a
 * text cut across writes arrives whole, and a line no rule knows is dropped instead of piling up).
 */
namespace CallerIdLines {

extern const QString kMobileCall; // "手机来电"
extern const QString kLandlineCall; // "座机来电"

/// A line of the phone port: RING, +CRING, +CLIP, +CLCC, ^CEND/+CEND, NO CARRIER, NUM=, +CALLIN:.
CallerIdEvent phoneLine(const QString& line);
/// A line of the caller-id modem: ATLINKOK, RING, NUM=, ATD…, ATF…, NMBR…, OFFHOOK, ONHOOK.
CallerIdEvent callerIdLine(const QString& line, bool dropFirstDigit);
/**
 * The number of the first incoming call in the lines of an "AT+CLCC" answer (27.007: id, dir, stat, mode, mpty,
 * number, type and optional alpha, priority, validity: 7 fields or more). Empty when no incoming call has a usable
 * number: an outgoing call is never taken for the caller.
 */
QString clccNumber(const QStringList& lines);
/// A number as a device reported it, checked: a UCS2-hex number decoded first; empty when it is not a number.
QString checkedNumber(const QString& reported);

} // namespace CallerIdLines
