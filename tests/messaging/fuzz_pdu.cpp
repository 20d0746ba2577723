// libFuzzer target for the PDU routines (built and run by scripts/fuzz with clang, ASan and UBSan).
//
// Input: a flags byte, a length byte, then the data.
//   flags bit 0 clear: the data, as hex digits, is a line of a message listing; the length byte is its length
//                      from the "+CMGL:" line (0: from the centre field).
//   flags bit 0 set, bit 1 clear: the data itself (Latin-1) is the line, odd hex and all.
//   flags bits 0 and 1 set: the data as UTF-16 units is a text to send; every part is built, turned into the
//                      DELIVER a phone would receive, read back and joined, and must give the text again.
#include "messaging/logic/SmsPdu.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

void readLine(const QString& line, int length)
{
    static SmsReassembler reassembler;
    TSM_PARAM p;
    PduError error = PduError::None;
    if (ParseDeliverPdu(p, line, length, &error)) {
        check(error == PduError::None, "success with an error");
        check(p.TP_UD.size() <= 160, "text longer than a message");
        check(p.TPA.size() <= 21, "address longer than 20 digits");
        check(p.concatSeq >= 0 && p.concatSeq <= p.concatTotal, "part number above the total");
        reassembler.add(p);
        if (reassembler.pendingCount() > 64)
            reassembler.takeIncomplete();
    } else {
        check(error != PduError::None && !PduErrorText(error).isEmpty(), "refusal without a reason");
    }
    // The small routines on the same text.
    Unpack7Bit(line, length - 1);
    HexToUcs2(line);
    DecodeScts(line.left(14));
    DecodeSemiOctets(line);
    int cmgl = 0;
    ParseCmglHeader(line, cmgl);
    int pos = 0;
    for (int i = 0; i < 64 && pos <= line.size(); ++i)
        NextToken(line, QLatin1Char(','), pos);
}

// The DELIVER a phone gets for one of our SUBMITs: same address, coding and user data.
QString asDeliver(const QString& submit)
{
    // "00", first octet, message reference, address length, type, digits, PID, DCS, VP, user data.
    const int firstOctet = submit.mid(2, 2).toInt(nullptr, 16);
    const int digits = submit.mid(6, 2).toInt(nullptr, 16);
    const int addressEnd = 10 + (digits + 1) / 2 * 2;
    return QStringLiteral("00") + ((firstOctet & 0x40) ? QStringLiteral("44") : QStringLiteral("04"))
        + submit.mid(6, addressEnd - 6) + submit.mid(addressEnd, 4) + QStringLiteral("42305041032100")
        + submit.mid(addressEnd + 6);
}

void roundTrip(const QString& text)
{
    const QStringList parts = SplitSmsText(text);
    check(parts.join(QString()) == text, "parts do not make the text");
    const int reference = parts.size() > 1 ? NextConcatReference() : 0;
    TSM_PARAM p;
    p.TPA = QStringLiteral("+8613912345678");
    p.TP_PID = QStringLiteral("00");
    p.TP_VP = QStringLiteral("A7");
    p.TP_DCS = SmsDataCoding(text);
    SmsReassembler reassembler;
    std::optional<TSM_PARAM> whole;
    for (int k = 0; k < parts.size(); ++k) {
        check(parts[k].isEmpty() || !parts[k].back().isHighSurrogate() || k + 1 == parts.size()
                || !parts[k + 1].front().isLowSurrogate(),
            "a part cut inside a surrogate pair");
        p.TP_UD = parts[k];
        QString pdu;
        const int length = BuildSubmitPdu(p, reference, int(parts.size()), k + 1, pdu);
        check(length > 0 && length == (pdu.size() - 2) / 2, "a part that does not build");
        TSM_PARAM got;
        PduError error = PduError::None;
        check(ParseDeliverPdu(got, asDeliver(pdu), 0, &error), "our own PDU refused");
        check(got.TP_UD == parts[k], "a part read back differently");
        whole = reassembler.add(got);
    }
    check(whole.has_value() && whole->TP_UD == text, "the parts do not join to the text");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int flags = data[0];
    const int length = data[1];
    const QByteArray rest(reinterpret_cast<const char*>(data + 2), int(size - 2));
    if (!(flags & 1)) {
        readLine(QString::fromLatin1(rest.toHex()), length);
    } else if (!(flags & 2)) {
        readLine(QString::fromLatin1(rest), length);
    } else {
        QString text(rest.size() / 2, Qt::Uninitialized);
        for (int i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t(quint8(rest[2 * i]) | quint8(rest[2 * i + 1]) << 8));
        if (text.size() <= 1200)
            roundTrip(text);
    }
    return 0;
}
