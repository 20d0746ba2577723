/*
 * Converts between message texts and the hex PDUs a GSM modem exchanges, and puts long messages
 * together again. For sending, a text is split into parts that fit, and each part is built into a
 * submit PDU, packed as 7-bit septets or written as UCS-2. For receiving, a deliver PDU is checked
 * field by field before its values are handed over, and its concatenation numbers then lead the
 * reassembler to the set the part belongs to. The reassembler holds unfinished sets between calls,
 * so its given-up and incomplete messages have to be fetched from it.
 */
#include "messaging/logic/SmsPdu.h"

#include <QDate>
#include <QTime>

#include <array>
#include <atomic>
#include <utility>

namespace {

// The GSM 7-bit default alphabet; 0x1B escapes to the extension table.
constexpr int kEscape = 0x1B;
// The index is the septet code, so the order of the entries is the encoding itself. The space at
// 0x1B only fills the escape slot.
constexpr std::array<char16_t, 128> kGsmDefault = {
    u'@', u'£', u'$', u'¥', u'è', u'é', u'ù', u'ì', u'ò', u'Ç', u'\n', u'Ø', u'ø', u'\r', u'Å', u'å', //
    u'Δ', u'_', u'Φ', u'Γ', u'Λ', u'Ω', u'Π', u'Ψ', u'Σ', u'Θ', u'Ξ', u' ', u'Æ', u'æ', u'ß', u'É', //
    u' ', u'!', u'"', u'#', u'¤', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/', //
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?', //
    u'¡', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O', //
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'Ä', u'Ö', u'Ñ', u'Ü', u'§', //
    u'¿', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o', //
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'ä', u'ö', u'ñ', u'ü', u'à', //
};

struct Extension
{
    quint8 code;
    char16_t ch;
};
// Each of these characters takes two septets, the escape and then the code, which is why the
// counting and splitting below give them a width of 2.
constexpr Extension kGsmExtension[] = {
    {0x0A, u'\f'},
    {0x14, u'^'},
    {0x28, u'{'},
    {0x29, u'}'},
    {0x2F, u'\\'},
    {0x3C, u'['},
    {0x3D, u'~'},
    {0x3E, u']'},
    {0x40, u'|'},
    {0x65, u'€'},
};
// Lies above every 7-bit code, so one comparison tells the two tables apart: "€" becomes 0x100 +
// 0x65 = 0x165.
constexpr int kExtended = 0x100; // added to the code of an extension character

// Character to GSM code: 0..127, kExtended + code for the extension table, -1 without a form.
struct GsmEncodeTable
{
    GsmEncodeTable()
    {
        latin.fill(-1);
        for (int code = 0; code < 128; ++code) {
            // The slot holds only a filler space; the real space has the code 0x20.
            if (code == kEscape)
                continue;
            // The characters from 0x100 up in the default table are Greek capitals from U+0393 to
            // U+03A9, so less 0x390 they fall on 3 to 25 and fit the 32 slots.
            const char16_t ch = kGsmDefault[code];
            if (ch < 0x100)
                latin[ch] = qint16(code);
            else
                greek[ch - 0x390] = qint16(code);
        }
        // "€" (U+20AC) lies outside both arrays, so code() answers it separately. Another
        // extension character beyond 0xFF would need the same treatment there.
        for (const Extension& e : kGsmExtension) {
            if (e.ch < 0x100)
                latin[e.ch] = qint16(kExtended + e.code);
        }
    }
    int code(char16_t ch) const
    {
        if (ch < 0x100)
            return latin[ch];
        if (ch >= 0x390 && ch < 0x3B0)
            return greek[ch - 0x390];
        if (ch == u'€')
            return kExtended + 0x65;
        return -1;
    }
    std::array<qint16, 256> latin {};
    // Filled with -1 before the constructor body runs, because a slot left at 0 would encode as
    // "@".
    std::array<qint16, 32> greek = [] {
        std::array<qint16, 32> a {};
        a.fill(-1);
        return a;
    }();
};

int gsmCode(char16_t ch)
{
    // Built once on the first call; C++ makes that initialization safe between threads, and the
    // table is only read afterwards.
    static const GsmEncodeTable table;
    return table.code(ch);
}

char16_t gsmExtensionChar(int code)
{
    for (const Extension& e : kGsmExtension) {
        if (e.code == code)
            return e.ch;
    }
    return 0;
}

// The septets of a text; false when a character has no GSM form (it becomes "?").
bool toSeptets(const QString& text, QByteArray& septets)
{
    bool all = true;
    septets.clear();
    septets.reserve(text.size());
    for (const QChar c : text) {
        const int code = gsmCode(c.unicode());
        if (code < 0) {
            // The loop goes on after a character without a form, so the caller may either refuse
            // the text, as BuildSubmitPdu does, or keep the "?", as Pack7Bit does. "?" has the
            // same code in ASCII and GSM.
            all = false;
            septets.append('?');
        } else if (code >= kExtended) {
            septets.append(char(kEscape));
            septets.append(char(code - kExtended));
        } else {
            septets.append(char(code));
        }
    }
    return all;
}

QString septetsToText(const QByteArray& septets)
{
    QString text;
    text.reserve(septets.size());
    for (int i = 0; i < septets.size(); ++i) {
        const int code = quint8(septets[i]) & 0x7F;
        if (code != kEscape) {
            text.append(QChar(kGsmDefault[code]));
            continue;
        }
        if (i + 1 == septets.size()) {
            text.append(QLatin1Char(' ')); // an escape without a character after it shows as a space
            break;
        }
        // The escape and the code after it are consumed together: 0x1B 0x3C gives "[". A second
        // escape in this place shows as a space.
        const int next = quint8(septets[++i]) & 0x7F;
        const char16_t ext = gsmExtensionChar(next);
        // An unknown extension code shows the character of the default alphabet.
        text.append(QChar(ext ? ext : kGsmDefault[next == kEscape ? 0x20 : next]));
    }
    return text;
}

// Septets packed from the given bit on; the octets before it stay as they are.
void packSeptets(const QByteArray& septets, int bitOffset, QByteArray& octets)
{
    // Rounded up to whole octets. The new octets must be zero because the septets are merged in
    // with "or".
    const int bits = bitOffset + 7 * int(septets.size());
    octets.resize((bits + 7) / 8, '\0');
    for (int i = 0; i < septets.size(); ++i) {
        const int pos = bitOffset + 7 * i;
        const int byte = pos / 8;
        const int shift = pos % 8;
        const int value = quint8(septets[i]) & 0x7F;
        // The low bits go into the upper end of this octet and the rest into the next one. For
        // "he", 0x68 and 0x65: the second starts at bit 7, puts its lowest bit into octet 0,
        // giving 0xE8, and leaves 0x32 for octet 1.
        octets[byte] = char(quint8(octets[byte]) | ((value << shift) & 0xFF));
        // At a shift of 0 or 1 all seven bits fit into this octet. Without the test the last
        // septet could write past the end.
        if (shift > 1)
            octets[byte + 1] = char(quint8(octets[byte + 1]) | (value >> (8 - shift)));
    }
}

// `count` septets read from the given bit on, as far as the octets reach.
QByteArray unpackSeptets(const QByteArray& octets, int bitOffset, int count)
{
    QByteArray septets;
    // Only whole septets inside the octets count, so the reading of `octets[byte + 1]` below stays
    // in range whatever `count` was asked for.
    const int available = (8 * int(octets.size()) - bitOffset) / 7;
    count = qMax(0, qMin(count, available));
    septets.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int pos = bitOffset + 7 * i;
        const int byte = pos / 8;
        const int shift = pos % 8;
        int value = quint8(octets[byte]) >> shift;
        if (shift > 1)
            value |= quint8(octets[byte + 1]) << (8 - shift);
        septets.append(char(value & 0x7F));
    }
    return septets;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// The octets of whole hex pairs up to the first pair that is not hex.
QByteArray hexToOctets(QStringView hex)
{
    QByteArray octets;
    octets.reserve(hex.size() / 2);
    // An odd last digit is passed over. Callers that need all of the text compare the sizes, as
    // ParseDeliverPdu does.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]);
        const int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            break;
        octets.append(char(hi << 4 | lo));
    }
    return octets;
}

constexpr char kUpperHex[] = "0123456789ABCDEF";

void appendHexOctet(QString& out, int octet)
{
    out.append(QLatin1Char(kUpperHex[(octet >> 4) & 0xF]));
    out.append(QLatin1Char(kUpperHex[octet & 0xF]));
}

QString octetsToHex(const QByteArray& octets)
{
    QString out;
    out.reserve(2 * octets.size());
    for (const char o : octets)
        appendHexOctet(out, quint8(o));
    return out;
}

bool isTwoHexDigits(const QString& s)
{
    return s.size() == 2 && hexDigit(s[0]) >= 0 && hexDigit(s[1]) >= 0;
}

// Reads octets front to back and says when a field would run past the end.
class OctetReader
{
public:
    explicit OctetReader(const QByteArray& octets)
        : m_octets(octets)
    { }
    // To be asked before byte() or take(): byte() reads without a check of its own, and take()
    // moves on by the full `n` even when fewer octets are left.
    bool has(int n) const { return n >= 0 && m_pos + n <= m_octets.size(); }
    int byte() { return quint8(m_octets[m_pos++]); }
    QByteArray take(int n)
    {
        const QByteArray part = m_octets.mid(m_pos, n);
        m_pos += n;
        return part;
    }

private:
    // A reference, so the array has to outlive the reader.
    const QByteArray& m_octets;
    int m_pos = 0;
};

enum class Alphabet { Gsm, EightBit, Ucs2, Unsupported };

// The alphabet of a data coding scheme (coding groups of 3GPP TS 23.038).
Alphabet alphabetOf(int dcs)
{
    // The upper four bits name the coding group. In the groups 0 to 7 bits 2 and 3 then give the
    // alphabet: 0x08 gives 2, UCS-2, and 0x11 gives 0, the GSM alphabet.
    switch (dcs >> 4) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
    case 0x5:
    case 0x6:
    case 0x7:
        if (dcs & 0x20)
            return Alphabet::Unsupported; // compressed
        switch ((dcs >> 2) & 3) {
        case 0:
            return Alphabet::Gsm;
        case 1:
            return Alphabet::EightBit;
        case 2:
            return Alphabet::Ucs2;
        default:
            return Alphabet::Unsupported;
        }
    case 0xC:
    case 0xD:
        return Alphabet::Gsm; // message waiting indication
    case 0xE:
        return Alphabet::Ucs2;
    case 0xF:
        return (dcs & 0x04) ? Alphabet::EightBit : Alphabet::Gsm;
    default:
        return Alphabet::Unsupported;
    }
}

// Semi-octet digits of an address: 0-9, then "*", "#", "a", "b", "c" for the codes A to E.
QString addressDigits(const QByteArray& octets, int digits)
{
    static const char kDigits[] = "0123456789*#abc";
    QString out;
    out.reserve(digits);
    for (int i = 0; i < digits; ++i) {
        const int octet = quint8(octets[i / 2]);
        // The first digit of a pair sits in the low half: the octets 0x21 0x43 read "1234".
        const int nibble = (i % 2) ? octet >> 4 : octet & 0xF;
        // 0xF is the filler after an odd number of digits, and it also lies beyond the 15 entries
        // of kDigits.
        if (nibble == 0xF)
            break;
        out.append(QLatin1Char(kDigits[nibble]));
    }
    return out;
}

} // namespace

QString PduErrorText(PduError error)
{
    switch (error) {
    case PduError::None:
        return {};
    case PduError::BadHex:
        return QStringLiteral("短信数据不是完整的十六进制文本");
    case PduError::Truncated:
        return QStringLiteral("短信数据不完整");
    case PduError::NotDeliver:
        return QStringLiteral("不是收到的短信");
    case PduError::BadAddress:
        return QStringLiteral("号码长度错误");
    case PduError::BadUserDataLength:
        return QStringLiteral("短信内容长度超出范围");
    case PduError::BadHeader:
        return QStringLiteral("短信头信息错误");
    case PduError::UnsupportedCoding:
        return QStringLiteral("不支持的短信编码");
    }
    return {};
}

bool HasWideChar(const QString& text)
{
    // "Wide" means without a GSM form, not a large code: "é" and "Ω" are not wide, while "中" and
    // the small Greek "α" are.
    for (const QChar c : text) {
        if (gsmCode(c.unicode()) < 0)
            return true;
    }
    return false;
}

QString SmsDataCoding(const QString& text)
{
    return HasWideChar(text) ? QStringLiteral("08") : QStringLiteral("00");
}

int GsmSeptetCount(const QString& text)
{
    // Counted in septets rather than characters: "a€" gives 3.
    int septets = 0;
    for (const QChar c : text) {
        const int code = gsmCode(c.unicode());
        if (code < 0)
            return -1;
        septets += code >= kExtended ? 2 : 1;
    }
    return septets;
}

QStringList SplitSmsText(const QString& text)
{
    const int septets = GsmSeptetCount(text);
    if (septets < 0)
        return SplitUcs2Text(text);
    // A text that fits one message may use the full limit; only a longer one is cut to the limit
    // for parts, which leaves room for the concatenation header.
    if (septets <= kSmsGsmSeptets)
        return {text};
    QStringList parts;
    QString part;
    int used = 0;
    for (const QChar c : text) {
        const int width = gsmCode(c.unicode()) >= kExtended ? 2 : 1;
        // Tested before the character is added, so an extension character is never cut between its
        // escape and its code: with one septet left it moves whole to the next part.
        if (used + width > kSmsGsmPartSeptets) {
            parts << part;
            part.clear();
            used = 0;
        }
        part.append(c);
        used += width;
    }
    parts << part;
    return parts;
}

QStringList SplitUcs2Text(const QString& text)
{
    return text.size() <= kSmsUcs2Units ? QStringList {text} : SplitTextUnits(text, kSmsUcs2PartUnits);
}

int SmsPartCount(const QString& text)
{
    return int(SplitSmsText(text).size());
}

QStringList SplitTextUnits(const QString& text, int maxUnits)
{
    // With a minimum of 2, giving up a unit below still leaves at least one, so the loop always
    // moves on.
    maxUnits = qMax(2, maxUnits); // room for a surrogate pair
    if (text.size() <= maxUnits)
        return {text};
    QStringList parts;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype n = qMin<qsizetype>(maxUnits, text.size() - pos);
        // A cut between the halves of a surrogate pair is moved one unit forward, so the whole
        // pair opens the next part.
        if (pos + n < text.size() && text[pos + n - 1].isHighSurrogate() && text[pos + n].isLowSurrogate())
            --n;
        parts << text.mid(pos, n);
        pos += n;
    }
    return parts;
}

int NextConcatReference()
{
    static std::atomic<unsigned> counter {0};
    // Runs from 1 to 255 and starts over: a count of 254 gives 255, and 255 gives 1 again. 0 is
    // left out because BuildSubmitPdu takes it for a message without parts.
    return int(counter.fetch_add(1) % 255) + 1;
}

int BuildSubmitPdu(const TSM_PARAM& param, int reference, int total, int seq, QString& pdu)
{
    // Cleared first, so `pdu` is empty whenever the answer is -1.
    pdu.clear();
    const bool concatenated = reference != 0;
    if (concatenated && (reference < 0 || reference > 255 || total < 1 || total > 255 || seq < 1 || seq > total))
        return -1;
    if (!isTwoHexDigits(param.TP_PID) || !isTwoHexDigits(param.TP_VP))
        return -1;
    const QString dcs = param.TP_DCS.toUpper();
    if (dcs != QLatin1String("00") && dcs != QLatin1String("08"))
        return -1;

    // Destination address.
    QString number = param.TPA;
    QString type;
    // The first matching prefix decides the type of the number. A leading "+" is removed because
    // the type 91, international, already says it.
    if (number.startsWith(QLatin1Char('+'))) {
        type = QStringLiteral("91");
        number.remove(0, 1);
    } else if (number.startsWith(QLatin1String("861"))) {
        type = QStringLiteral("91");
    } else if (number.startsWith(QLatin1String("13")) || number.startsWith(QLatin1String("15"))
        || number.startsWith(QLatin1String("18"))) {
        type = QStringLiteral("81");
    } else {
        type = QStringLiteral("A1");
    }
    if (number.isEmpty() || number.size() > 20)
        return -1;
    for (const QChar c : number) {
        if (!c.isDigit() && c != QLatin1Char('*') && c != QLatin1Char('#'))
            return -1;
        // isDigit() also accepts the digits of other scripts, which have no semi-octet form.
        if (c.unicode() > 127)
            return -1;
    }
    // "*" and "#" travel as the semi-octets A and B, the places 10 and 11 they have in
    // addressDigits. `number` stays as it is for the length octet.
    QString digits = number;
    digits.replace(QLatin1Char('*'), QLatin1Char('A')).replace(QLatin1Char('#'), QLatin1Char('B'));

    // Concatenation header: information element 00, an 8-bit reference.
    QByteArray header;
    if (concatenated)
        header = QByteArray {"\x05\x00\x03", 3} + char(reference) + char(total) + char(seq);

    QString userData;
    int userDataLength = 0;
    if (dcs == QLatin1String("00")) {
        QByteArray septets;
        if (!toSeptets(param.TP_UD, septets))
            return -1;
        // The header is rounded up to whole septets: its 6 octets are 48 bits, (48 + 6) / 7 = 7
        // septets, so the text starts at bit 49 after one fill bit. Without a header the result is
        // 0.
        const int headerSeptets = (8 * int(header.size()) + 6) / 7;
        // For the GSM alphabet the length field counts septets, header included; in the UCS-2
        // branch it counts octets.
        userDataLength = headerSeptets + int(septets.size());
        if (userDataLength > kSmsGsmSeptets)
            return -1;
        QByteArray octets = header;
        packSeptets(septets, 7 * headerSeptets, octets);
        userData = octetsToHex(octets);
    } else {
        const QString text = Ucs2ToHex(param.TP_UD);
        // Two hex digits make one octet: a header of 6 octets and 10 characters give 6 + 40 / 2 =
        // 26.
        userDataLength = int(header.size()) + int(text.size()) / 2;
        if (userDataLength > 2 * kSmsUcs2Units)
            return -1;
        userData = octetsToHex(header) + text;
    }

    pdu.reserve(32 + userData.size());
    pdu += QLatin1String("00"); // no SMS-centre address: the modem's own
    // 51 is 11 with the bit 0x40 added, which announces a header in the user data; ParseDeliverPdu
    // tests the same bit.
    pdu += concatenated ? QLatin1String("51") : QLatin1String("11");
    pdu += QLatin1String("00"); // message reference, set by the modem
    // The number of digits, not of octets and without the filler: 11 digits give 0B although six
    // octets follow.
    appendHexOctet(pdu, int(number.size()));
    pdu += type;
    pdu += EncodeSemiOctets(digits);
    pdu += param.TP_PID.toUpper();
    pdu += dcs;
    pdu += param.TP_VP.toUpper();
    appendHexOctet(pdu, userDataLength);
    pdu += userData;
    // The length the modem is told leaves out the centre field, here the single octet 00 at the
    // front.
    return int(pdu.size()) / 2 - 1;
}

bool ParseDeliverPdu(TSM_PARAM& param, const QString& line, int tpduLength, PduError* error)
{
    // Every failure leaves through here before `param` is written, so the caller's values stay
    // untouched unless the whole PDU was read.
    const auto fail = [error](PduError e) {
        if (error)
            *error = e;
        return false;
    };
    const QString hex = line.trimmed();
    if (hex.size() % 2 != 0)
        return fail(PduError::BadHex);
    const QByteArray all = hexToOctets(hex);
    // hexToOctets stops at the first bad pair, so fewer octets than pairs means that something in
    // the line was not hex.
    if (all.size() * 2 != hex.size())
        return fail(PduError::BadHex);

    QByteArray tpdu;
    if (tpduLength > 0) {
        if (all.size() < tpduLength)
            return fail(PduError::Truncated);
        // The TPDU is counted from the end: 27 octets with a TPDU of 19 leave 8 for the centre
        // field, whose first octet must then be 7. With nothing left over the line holds the TPDU
        // alone.
        const int centre = int(all.size()) - tpduLength;
        // What comes before the TPDU is the centre field: its length octet and the address.
        if (centre > 0 && quint8(all[0]) + 1 != centre)
            return fail(PduError::Truncated);
        tpdu = all.mid(centre);
    } else {
        if (all.isEmpty() || quint8(all[0]) + 1 > all.size())
            return fail(PduError::Truncated);
        tpdu = all.mid(quint8(all[0]) + 1);
    }

    OctetReader in(tpdu);
    if (!in.has(2))
        return fail(PduError::Truncated);
    const int firstOctet = in.byte();
    // The two lowest bits give the message type; 0 is a delivered message.
    if ((firstOctet & 0x03) != 0)
        return fail(PduError::NotDeliver);
    const int addressDigitCount = in.byte();
    if (addressDigitCount > 20)
        return fail(PduError::BadAddress);
    if (!in.has(1 + (addressDigitCount + 1) / 2))
        return fail(PduError::Truncated);
    const int addressType = in.byte();
    const QByteArray address = in.take((addressDigitCount + 1) / 2);
    // Covers the fixed fields in one check: protocol, coding, seven octets of time stamp and the
    // user data length.
    if (!in.has(1 + 1 + 7 + 1))
        return fail(PduError::Truncated);
    const int pid = in.byte();
    const int dcs = in.byte();
    const QByteArray scts = in.take(7);
    const int userDataLength = in.byte();

    const Alphabet alphabet = alphabetOf(dcs);
    if (alphabet == Alphabet::Unsupported || alphabet == Alphabet::EightBit)
        return fail(PduError::UnsupportedCoding);
    const bool gsm = alphabet == Alphabet::Gsm;
    if (userDataLength > (gsm ? kSmsGsmSeptets : 2 * kSmsUcs2Units))
        return fail(PduError::BadUserDataLength);
    // The length is in septets for GSM text, so 10 of them need (70 + 7) / 8 = 9 octets; for UCS-2
    // it is already in octets.
    const int userDataOctets = gsm ? (7 * userDataLength + 7) / 8 : userDataLength;
    if (!in.has(userDataOctets))
        return fail(PduError::Truncated);
    const QByteArray userData = in.take(userDataOctets);

    // Starts from the caller's values, so fields the PDU does not carry, such as the index, are
    // kept. The part numbers are reset, or a plain message would inherit old ones.
    TSM_PARAM out = param;
    out.concatRef = out.concatTotal = out.concatSeq = 0;
    int headerOctets = 0;
    if (firstOctet & 0x40) {
        if (userData.isEmpty())
            return fail(PduError::BadHeader);
        headerOctets = 1 + quint8(userData[0]);
        // The header has to fit the octets received and, in GSM text, also the stated septets;
        // otherwise the text length below would turn negative.
        if (headerOctets > userData.size() || (gsm && (8 * headerOctets + 6) / 7 > userDataLength))
            return fail(PduError::BadHeader);
        int pos = 1;
        // Each element is an id, a length and that many octets. Unknown ids are skipped by their
        // length, and a later valid concatenation element replaces an earlier one.
        while (pos < headerOctets) {
            if (pos + 2 > headerOctets)
                return fail(PduError::BadHeader);
            const int id = quint8(userData[pos]);
            const int length = quint8(userData[pos + 1]);
            const int data = pos + 2;
            if (data + length > headerOctets)
                return fail(PduError::BadHeader);
            const auto at = [&](int i) { return int(quint8(userData[data + i])); };
            int ref = -1, total = 0, seq = 0;
            if (id == 0x00) {
                if (length != 3)
                    return fail(PduError::BadHeader);
                ref = at(0);
                total = at(1);
                seq = at(2);
            } else if (id == 0x08) {
                if (length != 4)
                    return fail(PduError::BadHeader);
                ref = at(0) << 8 | at(1);
                total = at(2);
                seq = at(3);
            }
            // A concatenation element with a part number of 0 or above the total is ignored.
            if (ref >= 0 && total > 0 && seq > 0 && seq <= total) {
                out.concatRef = ref;
                out.concatTotal = total;
                out.concatSeq = seq;
            }
            pos = data + length;
        }
    }

    if (gsm) {
        // The same rounding as in BuildSubmitPdu, so the fill bits between header and text are
        // passed over.
        const int headerSeptets = (8 * headerOctets + 6) / 7;
        out.TP_UD = septetsToText(unpackSeptets(userData, 7 * headerSeptets, userDataLength - headerSeptets));
    } else {
        // An odd octet at the end makes no character and is dropped.
        const int units = (int(userData.size()) - headerOctets) / 2;
        out.TP_UD.resize(units);
        for (int i = 0; i < units; ++i) {
            const int at = headerOctets + 2 * i;
            out.TP_UD[i] = QChar(char16_t(quint8(userData[at]) << 8 | quint8(userData[at + 1])));
        }
    }

    // Bits 4 to 6 of the type octet: 0x91 gives 1, international, and 0xD0 gives 5, alphanumeric.
    const int typeOfNumber = (addressType >> 4) & 0x07;
    // The address length counts semi-octets of 4 bits here too: 13 of them are 52 bits and hold 7
    // characters.
    if (typeOfNumber == 5) {
        // An alphanumeric originator: GSM characters in the place of the digits.
        out.TPA = septetsToText(unpackSeptets(address, 0, addressDigitCount * 4 / 7));
    } else {
        out.TPA = addressDigits(address, addressDigitCount);
        if (typeOfNumber == 1)
            out.TPA.prepend(QLatin1Char('+'));
    }
    out.TP_PID.clear();
    appendHexOctet(out.TP_PID, pid);
    out.TP_DCS.clear();
    appendHexOctet(out.TP_DCS, dcs);
    out.TP_SCTS = DecodeScts(octetsToHex(scts));
    param = out;
    if (error)
        *error = PduError::None;
    return true;
}

bool ParseCmglHeader(const QString& line, int& length)
{
    const QStringList fields = line.split(QLatin1Char(','));
    // Takes a line such as "+CMGL: 1,0,,24", where the last of the four fields is the TPDU length
    // ParseDeliverPdu wants. `length` is set only on success.
    if (fields.size() != 4)
        return false;
    bool ok = false;
    const int value = fields.last().trimmed().toInt(&ok);
    if (!ok || value <= 0)
        return false;
    length = value;
    return true;
}

QString NextToken(const QString& text, QChar separator, int& pos)
{
    // A position past the end marks the text as used up. In "a," the first call leaves 2, equal to
    // the size, so an empty last token still follows; the next call leaves 3 and ends it.
    if (pos < 0 || pos > text.size()) {
        pos = int(text.size()) + 1;
        return {};
    }
    qsizetype end = text.indexOf(separator, pos);
    if (end < 0)
        end = text.size();
    const QString token = text.mid(pos, end - pos).trimmed();
    pos = int(end) + 1;
    return token;
}

QString Ucs2ToHex(const QString& text)
{
    QString out;
    out.reserve(4 * text.size());
    for (const QChar c : text) {
        appendHexOctet(out, c.unicode() >> 8);
        appendHexOctet(out, c.unicode() & 0xFF);
    }
    return out;
}

QString HexToUcs2(const QString& hex)
{
    QString text;
    text.reserve(hex.size() / 4);
    // Works in groups of four digits, "4E2D" giving "中". A shorter rest is ignored, and a group
    // that is not hex ends the text with what was read before it.
    for (qsizetype i = 0; i + 3 < hex.size(); i += 4) {
        int unit = 0;
        for (int k = 0; k < 4; ++k) {
            const int d = hexDigit(hex[i + k]);
            if (d < 0)
                return text;
            unit = unit << 4 | d;
        }
        text.append(QChar(char16_t(unit)));
    }
    return text;
}

QString EncodeSemiOctets(const QString& digits)
{
    QString s = digits;
    // An odd number of digits is filled up with F before the swap: "12345" becomes "12345F" and
    // then "2143F5".
    if (s.size() % 2 != 0)
        s.append(QLatin1Char('F'));
    for (qsizetype i = 0; i + 1 < s.size(); i += 2)
        std::swap(s[i], s[i + 1]);
    return s;
}

QString DecodeSemiOctets(const QString& semiOctets)
{
    QString s = semiOctets;
    for (qsizetype i = 0; i + 1 < s.size(); i += 2)
        std::swap(s[i], s[i + 1]);
    // The filler can be removed only after the swap has put the digits in order; every F goes,
    // wherever it stands.
    s.remove(QLatin1Char('F'), Qt::CaseInsensitive);
    return s;
}

QString Pack7Bit(const QString& text, int fillBits)
{
    QByteArray septets;
    toSeptets(text, septets);
    QByteArray octets;
    // Fill bits beyond 6 would make a whole septet, so the value is held within 0 to 6.
    packSeptets(septets, qBound(0, fillBits, 6), octets);
    return octetsToHex(octets);
}

QString Unpack7Bit(const QString& hex, int septets)
{
    const QByteArray octets = hexToOctets(hex);
    if (septets >= 0)
        return septetsToText(unpackSeptets(octets, 0, septets));
    // Without a count the septets are guessed from the size. Seven characters leave an eighth
    // septet of zeros in seven octets, which would read as "@"; a caller that knows the count
    // passes it and keeps a real "@" there.
    QByteArray all = unpackSeptets(octets, 0, int(octets.size()) * 8 / 7);
    // Seven octets hold eight septets; a last one of value 0 is then the padding.
    if (octets.size() % 7 == 0 && !all.isEmpty() && all.back() == 0)
        all.chop(1);
    return septetsToText(all);
}

QString DecodeScts(const QString& digits)
{
    if (digits.size() != 14)
        return {};
    QString out;
    out.reserve(17);
    static const char kSeparators[] = "-- ::";
    // The digits of each pair come swapped: "42305161718000" reads "24-03-15 16:17:08". The
    // seventh pair, the time zone, is left out.
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            out.append(QLatin1Char(kSeparators[i - 1]));
        out.append(digits[2 * i + 1]);
        out.append(digits[2 * i]);
    }
    return out;
}

namespace {

// Seconds since 2000 of a time stamp "YY-MM-DD HH:MM:SS"; 0 when it cannot be read.
qint64 stampSeconds(const QString& scts)
{
    if (scts.size() != 17)
        return 0;
    bool ok[6] = {};
    const int values[6] = {scts.mid(0, 2).toInt(&ok[0]), scts.mid(3, 2).toInt(&ok[1]), scts.mid(6, 2).toInt(&ok[2]),
        scts.mid(9, 2).toInt(&ok[3]), scts.mid(12, 2).toInt(&ok[4]), scts.mid(15, 2).toInt(&ok[5])};
    for (const bool b : ok) {
        if (!b)
            return 0;
    }
    const QDate day(2000 + values[0], values[1], values[2]);
    const QTime time(values[3], values[4], values[5]);
    if (!day.isValid() || !time.isValid())
        return 0;
    // One second is added so that the first moment of 2000 gives 1, and 0 can only mean an
    // unreadable stamp.
    return QDate(2000, 1, 1).daysTo(day) * 86400 + time.msecsSinceStartOfDay() / 1000 + 1;
}

} // namespace

std::optional<TSM_PARAM> SmsReassembler::add(const TSM_PARAM& part)
{
    // A message without valid part numbers is whole already and goes straight back, with its own
    // index as the only one.
    if (part.concatTotal <= 1 || part.concatSeq < 1 || part.concatSeq > part.concatTotal) {
        TSM_PARAM whole = part;
        whole.partIndexes = {part.index};
        return whole;
    }
    // Sender, reference and total together name a long message; the reference alone comes round
    // again and is shared between senders.
    const QString key = part.TPA + QLatin1Char('\n') + QString::number(part.concatRef) + QLatin1Char('/')
        + QString::number(part.concatTotal);
    const qint64 at = stampSeconds(part.TP_SCTS);
    qsizetype chosen = -1;
    qint64 nearest = 0;
    for (qsizetype i = 0; i < m_sets.size(); ++i) {
        const Set& set = m_sets.at(i);
        // A set that already has this part number belongs to another message with the same key, so
        // the part goes to a different set or opens a new one.
        if (set.key != key || set.parts.contains(part.concatSeq))
            continue;
        // Among several fitting sets the one nearest in time wins. Without a readable stamp the
        // distance is 0, and since only a smaller distance replaces the choice, the oldest such
        // set is taken.
        const qint64 distance = at > 0 && set.newest > 0 ? qAbs(at - set.newest) : 0;
        if (chosen < 0 || distance < nearest) {
            chosen = i;
            nearest = distance;
        }
    }
    if (chosen < 0) {
        m_sets.append(Set {key, {}, 0});
        chosen = m_sets.size() - 1;
    }
    Set& set = m_sets[chosen];
    set.parts.insert(part.concatSeq, part);
    set.newest = qMax(set.newest, at);
    m_newestSeen = qMax(m_newestSeen, at);
    std::optional<TSM_PARAM> whole;
    // The part numbers lie between 1 and the total and none is stored twice, so the count alone
    // shows that the set is complete.
    if (set.parts.size() == part.concatTotal) {
        whole = join(set);
        m_sets.removeAt(chosen);
    }
    // Comes after the completed set has been removed, so a message finished by a late part is
    // returned rather than given up.
    giveUpOld();
    return whole;
}

void SmsReassembler::giveUpOld()
{
    // Age is measured against the newest stamp seen in any part, not the computer's clock, so old
    // messages read in one go do not expire at once.
    const qint64 limit = m_newestSeen - qint64(kMaxWaitDays) * 86400;
    for (qsizetype i = 0; i < m_sets.size();) {
        const Set& set = m_sets.at(i);
        // Sets without a readable stamp never age; only the limit on the number of sets below
        // pushes them out, the first opened going first.
        if (set.newest > 0 && set.newest < limit) {
            m_givenUp << join(set);
            m_sets.removeAt(i);
        } else {
            ++i;
        }
    }
    while (m_sets.size() > kMaxWaitingSets)
        m_givenUp << join(m_sets.takeFirst());
}

QList<TSM_PARAM> SmsReassembler::takeGivenUp()
{
    return std::exchange(m_givenUp, {});
}

QList<TSM_PARAM> SmsReassembler::takeIncomplete()
{
    // Those already given up come first, then the sets still waiting. Both stores are empty
    // afterwards, so a part arriving later opens a new set.
    QList<TSM_PARAM> out = takeGivenUp();
    for (const Set& set : std::as_const(m_sets))
        out << join(set);
    m_sets.clear();
    return out;
}

TSM_PARAM SmsReassembler::join(const Set& set)
{
    // Sender, time and the other fields come from the lowest part present. The texts follow in the
    // order of part numbers, and a missing part leaves no mark. The set must hold at least one
    // part.
    TSM_PARAM whole = set.parts.first();
    whole.TP_UD.clear();
    whole.partIndexes.clear();
    for (const TSM_PARAM& p : set.parts) {
        whole.TP_UD += p.TP_UD;
        whole.partIndexes << p.index;
    }
    return whole;
}
