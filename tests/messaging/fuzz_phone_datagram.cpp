// libFuzzer target: what a phone on the network may send, through the readers of the phone link.
// The first byte chooses the reader; the rest is the input. Built and run by scripts/fuzz, never by CI.
#include "core/logic/DesCipher.h"
#include "core/logic/PhoneTexts.h"
#include "messaging/logic/PhoneProtocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString pairing = QStringLiteral("a+b");
    switch (data[0] % 4) {
    case 0:
        // A datagram as it arrives.
        PhoneProtocol::readPhoneDatagram(input, pairing);
        break;
    case 1: {
        // A text enciphered with the right key, so that the layout and the fields are reached.
        if (!input.isEmpty() && input.back() == '\0')
            break;
        const QByteArray datagram = DesEncryptHex(input, PhoneProtocol::kDatagramKey).toLatin1();
        const PhoneProtocol::DatagramReading reading = PhoneProtocol::readPhoneDatagram(datagram, pairing);
        if (reading.ok()
            && (reading.datagram.equip.size() > PhoneProtocol::kMaxNameLength
                || reading.datagram.message.size() > PhoneProtocol::kMaxMessageLength))
            __builtin_trap();
        if (reading.ok())
            IsValidPhoneNumber(reading.datagram.message);
        break;
    }
    case 2:
        // An answer line of a transfer.
        PhoneProtocol::UrlDecodeText(QString::fromUtf8(input));
        break;
    case 3: {
        // Encoding and decoding give the text back.
        const QString text = QString::fromUtf8(input);
        const std::optional<QString> back = PhoneProtocol::UrlDecodeText(PhoneProtocol::UrlEncodeText(text));
        if (!back || *back != QString::fromUtf8(text.toUtf8()))
            __builtin_trap();
        break;
    }
    }
    return 0;
}
