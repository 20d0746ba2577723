// libFuzzer target: the bytes a phone sends over TCP, as the phone line buffers them and cuts them into lines.
// The input is read as steps: a control byte, then that many bytes for the buffer (0..63), and every fourth step
// takes the lines waiting. The lines taken must be the lines of the bytes as sent, and the buffer must never
// hold more than its bound. Needs messaging_logic (PhoneLineBuffer.cpp) and Qt6Core.
#include "messaging/logic/PhoneLineBuffer.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PhoneLineBuffer buffer;
    QByteArray sent; // every byte the buffer took, for the lines it should give
    qsizetype taken = 0; // bytes of `sent` given back as lines
    size_t pos = 0;
    while (pos < size) {
        const uint8_t control = data[pos++];
        // A long step now and then, so that the bounds are reached without long inputs.
        const size_t length = std::min<size_t>(control & 0x3f, size - pos);
        QByteArray piece(reinterpret_cast<const char*>(data + pos), qsizetype(length));
        pos += size_t(piece.size());
        if ((control & 0xc0) == 0xc0)
            piece = piece.repeated(4096);
        const PhoneLineBuffer::Fault fault = buffer.append(piece);
        if (fault != PhoneLineBuffer::Fault::None) {
            // Refused: nothing is kept and nothing more is taken.
            check(buffer.size() == 0 && !buffer.hasLine() && buffer.fault() == fault);
            check(buffer.append(QByteArray("x\n")) == fault && buffer.size() == 0);
            return 0;
        }
        sent += piece;
        check(buffer.size() <= PhoneLineBuffer::kMaxBuffered);
        check(buffer.size() == sent.size() - taken);
        if ((control & 0xc0) != 0x40)
            continue;
        while (std::optional<QString> line = buffer.takeLine()) {
            const qsizetype end = sent.indexOf('\n', taken);
            check(end >= 0);
            QByteArray expected = sent.mid(taken, end - taken);
            check(expected.size() <= PhoneLineBuffer::kMaxLineLength);
            if (expected.endsWith('\r'))
                expected.chop(1);
            check(*line == QString::fromUtf8(expected));
            taken = end + 1;
        }
        check(!buffer.hasLine() && sent.indexOf('\n', taken) < 0);
        QByteArray rest = sent.mid(taken);
        if (rest.endsWith('\r'))
            rest.chop(1);
        check(buffer.partialLine() == QString::fromUtf8(rest));
        sent.remove(0, taken);
        taken = 0;
    }
    return 0;
}
