#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * Short-message PDUs: SMS-SUBMIT built for "at+cmgs=", SMS-DELIVER read from a message listing, the hex forms
 * that the modem and the fixed wireless terminal use, and the length rule by which messages are counted and
 * cut into parts. Pure routines: no port, window or database.
 *
 * Texts go in the GSM 7-bit default alphabet when every character has a form there (a character of the
 * extension table, such as "{" or "€", takes two septets), otherwise in UCS2.
 */

/// One message.
struct TSM_PARAM
{
    QString SCA; ///< SMS-centre number; never written into a PDU
    QString TPA; ///< destination number (building) or originator (reading)
    QString TP_PID; ///< protocol identifier, two hex digits ("00")
    QString TP_DCS; ///< data coding, two hex digits: "00" 7-bit, "08" UCS2
    QString TP_SCTS; ///< centre time stamp "YY-MM-DD HH:MM:SS" (reading only)
    QString TP_UD; ///< the text
    QString TP_VP; ///< validity period, two hex digits ("A7")
    qint32 index = 0;
    /// A part of a concatenated message, from its user-data header: reference, total and number of this
    /// part; all 0 for a message in one piece.
    int concatRef = 0;
    int concatTotal = 0;
    int concatSeq = 0;
    /// The `index` of every part a reassembled message was joined from, in part order.
    QList<qint32> partIndexes;
};

/// Why a PDU was refused.
enum class PduError {
    None,
    BadHex, ///< not an even number of hex digits
    Truncated, ///< a field or the user data runs past the end
    NotDeliver, ///< the message type is not SMS-DELIVER
    BadAddress, ///< an address longer than 20 digits
    BadUserDataLength, ///< more user data than a message can carry
    BadHeader, ///< the user-data header does not fit its own lengths
    UnsupportedCoding, ///< 8-bit data or compressed text
};

/// The reason as a line for the log.
QString PduErrorText(PduError error);

// The length rule.
inline constexpr int kSmsGsmSeptets = 160; ///< a 7-bit message in one piece
inline constexpr int kSmsGsmPartSeptets = 153; ///< a part of a long 7-bit message
inline constexpr int kSmsUcs2Units = 70; ///< a UCS2 message in one piece
inline constexpr int kSmsUcs2PartUnits = 67; ///< a part of a long UCS2 message

/// True when some character of the text has no GSM 7-bit form: the text goes as UCS2 (70 / 67 per part).
bool HasWideChar(const QString& text);
/// "08" for a text that goes as UCS2, "00" for one that goes in 7-bit.
QString SmsDataCoding(const QString& text);
/// The septets of the text in the GSM alphabet (extension characters count two); -1 when it has none.
int GsmSeptetCount(const QString& text);
/// The text cut into the parts it is sent in: one element when it fits one message (an empty text is one
/// empty message). 7-bit parts hold at most 153 septets, UCS2 parts at most 67 UTF-16 units; no cut falls
/// inside a surrogate pair or an escape pair. Every part goes in the coding of the whole text
/// (`SmsDataCoding`), under one reference from `NextConcatReference`.
QStringList SplitSmsText(const QString& text);
/// The text cut as a UCS2 text whatever its characters: one message up to 70 UTF-16 units, else parts of 67.
QStringList SplitUcs2Text(const QString& text);
/// The number of messages the text is sent as.
int SmsPartCount(const QString& text);
/// The text cut into pieces of at most maxUnits UTF-16 units, never inside a surrogate pair.
QStringList SplitTextUnits(const QString& text, int maxUnits);
/// The reference for the next concatenated message: a counter from 1 to 255 and round again, shared by
/// every sender of the process.
int NextConcatReference();

/// An SMS-SUBMIT for "at+cmgs=" (no SMS-centre address: the modem's own is used). reference 0 builds a
/// message in one piece, otherwise part `seq` of `total` with a concatenation header. Gives the PDU as
/// upper-case hex in `pdu` and returns the octets after the centre field, the value for "at+cmgs=", or -1
/// (and an empty `pdu`) when the message cannot be built: a number that is empty, holds other than digits,
/// "*", "#" and a leading "+", or is longer than 20 digits; a text too long for one PDU, or with a
/// character outside the GSM alphabet under coding "00"; a coding other than "00" and "08"; a reference,
/// total or part number out of range.
int BuildSubmitPdu(const TSM_PARAM& param, int reference, int total, int seq, QString& pdu);

/// Reads one SMS-DELIVER line of a message listing. `tpduLength` is the length from the "+CMGL:" header
/// line (the octets after the SMS-centre field); 0 takes it from the centre field at the start of the line.
/// Fills TPA, TP_PID, TP_DCS, TP_SCTS, TP_UD and the concatenation fields; a user-data header is read and
/// left out of the text. Every field is checked against what remains of the line: a bad PDU gives false and
/// its reason in `error`, and leaves `param` as it was.
bool ParseDeliverPdu(TSM_PARAM& param, const QString& line, int tpduLength, PduError* error = nullptr);

/// True and the TPDU length when the "+CMGL:" header line has exactly four comma-separated fields, of which
/// the last is a length above 0.
bool ParseCmglHeader(const QString& line, int& length);

/// The trimmed text from `pos` up to the next `separator`; `pos` moves past the separator.
QString NextToken(const QString& text, QChar separator, int& pos);

/// Four upper-case hex digits per UTF-16 unit.
QString Ucs2ToHex(const QString& text);
/// The UTF-16 units of the hex text, four digits each; a trailing partial unit is ignored, and the text ends
/// before the first unit that is not hex.
QString HexToUcs2(const QString& hex);
/// An "F" appended when the length is odd, then the two characters of every pair swapped.
QString EncodeSemiOctets(const QString& digits);
/// Every pair swapped back, then every "F" removed.
QString DecodeSemiOctets(const QString& semiOctets);
/// The text in the GSM alphabet, packed seven bits a character, as upper-case hex. fillBits (0..6) zero bits
/// come first, for a text that follows a user-data header. A character without a GSM form goes as "?".
QString Pack7Bit(const QString& text, int fillBits = 0);
/// The GSM-alphabet text packed in the hex octets. `septets` is the count from the user-data length; -1
/// takes every whole septet and drops a last one of value 0 (the padding of a full octet). The text ends
/// before the first pair that is not hex.
QString Unpack7Bit(const QString& hex, int septets = -1);
/// 14 semi-octet digits as "YY-MM-DD HH:MM:SS" (the time zone is dropped); any other length gives "".
QString DecodeScts(const QString& digits);

/**
 * Joins the parts of concatenated messages. Parts are matched by originator, reference and total; a
 * message comes out whole once every part has arrived, whatever their order. One sender may have several
 * sets of the same reference waiting (the reference came round, or two long messages came interleaved): a
 * part whose number every waiting set holds already starts a new set, and otherwise joins the set nearest
 * to it in time (the centre's time stamps; the oldest set when they tell nothing). Sets do not wait for ever:
 * one whose newest part is more than kMaxWaitDays older than the newest part seen, or the oldest one once
 * kMaxWaitingSets wait, is given up.
 */
class SmsReassembler
{
public:
    static constexpr int kMaxWaitDays = 3;
    static constexpr int kMaxWaitingSets = 1000;

    /// A message in one piece comes back at once; the last missing part of a concatenated message brings
    /// back the whole message (the fields of its first part, the texts of all parts in order); otherwise
    /// nothing yet.
    std::optional<TSM_PARAM> add(const TSM_PARAM& part);
    /// The sets given up since the last call, each joined from the parts that did arrive.
    QList<TSM_PARAM> takeGivenUp();
    /// Every set not complete (given up or still waiting), joined as far as it goes; the store empties.
    QList<TSM_PARAM> takeIncomplete();
    /// Sets not complete and not yet taken.
    int pendingCount() const { return int(m_sets.size()) + int(m_givenUp.size()); }

private:
    struct Set
    {
        QString key; // originator, reference and total
        QMap<int, TSM_PARAM> parts;
        qint64 newest = 0; // seconds of the newest time stamp among the parts; 0 when none was readable
    };
    static TSM_PARAM join(const Set& set);
    void giveUpOld();
    QList<Set> m_sets; // oldest first
    QList<TSM_PARAM> m_givenUp;
    qint64 m_newestSeen = 0;
};
