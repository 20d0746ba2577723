/*
 * Wraps nettle's DES for short texts, with padding on the way in and two ways of removing it on
 * the way out. DesDecryptStr is lenient and returns whatever is left, while DesDecryptPadded
 * refuses data whose length or padding does not fit. The hex functions are a layer over the byte
 * functions, and every path builds its key schedule anew from the key given.
 */
#include "core/logic/DesCipher.h"

#include <nettle/des.h>

namespace {

des_ctx keySchedule(const QByteArray& key)
{
    QByteArray k = key.left(DES_BLOCK_SIZE);
    // A key of three bytes gets five spaces; with eight or more the count is 0 and nothing is
    // added.
    k.append(DES_BLOCK_SIZE - k.size(), ' ');
    des_ctx ctx;
    // Weak keys are refused by nettle's return value only; the schedule is made all the same.
    des_set_key(&ctx, reinterpret_cast<const uint8_t*>(k.constData()));
    return ctx;
}

} // namespace

QByteArray DesEncryptStr(const QByteArray& data, const QByteArray& key)
{
    // DesDecryptStr strips trailing zero bytes, so a text ending in one would not come back whole.
    if (!data.isEmpty() && data.back() == '\0')
        throw DesError("Error: the last char is NULL char.");
    // Five bytes get three bytes of value 3, and eight bytes get eight of value 8. An empty text
    // thus still gives one full block.
    const int pad = DES_BLOCK_SIZE - data.size() % DES_BLOCK_SIZE;
    QByteArray plain = data;
    plain.append(pad, static_cast<char>(pad));
    QByteArray out(plain.size(), Qt::Uninitialized);
    const des_ctx ctx = keySchedule(key);
    des_encrypt(&ctx, plain.size(), reinterpret_cast<uint8_t*>(out.data()),
        reinterpret_cast<const uint8_t*>(plain.constData()));
    return out;
}

QByteArray DesDecryptStr(const QByteArray& data, const QByteArray& key)
{
    // Bytes after the last full block are dropped: of 20 bytes, 16 are deciphered.
    const qsizetype whole = data.size() - data.size() % DES_BLOCK_SIZE;
    QByteArray out(whole, Qt::Uninitialized);
    if (whole > 0) {
        const des_ctx ctx = keySchedule(key);
        des_decrypt(
            &ctx, whole, reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(data.constData()));
    }
    // Strips by value, without comparing the count with the pad length, and can leave an empty
    // text.
    while (!out.isEmpty() && static_cast<unsigned char>(out.back()) <= 8)
        out.chop(1);
    return out;
}

bool DesDecryptPadded(const QByteArray& data, const QByteArray& key, QByteArray* plain)
{
    if (data.isEmpty() || data.size() % DES_BLOCK_SIZE != 0)
        return false;
    QByteArray out(data.size(), Qt::Uninitialized);
    const des_ctx ctx = keySchedule(key);
    des_decrypt(
        &ctx, data.size(), reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<const uint8_t*>(data.constData()));
    // The data is not empty here, so there is a last byte. A pad of 1 to 8 also fits within the at
    // least eight bytes present, which keeps the loop's start index from going negative. With 16
    // bytes and a pad of 3, bytes 13 to 15 are compared and 13 bytes remain. The caller's `plain`
    // is written only on success.
    const int pad = static_cast<unsigned char>(out.back());
    if (pad < 1 || pad > DES_BLOCK_SIZE)
        return false;
    for (qsizetype i = out.size() - pad; i < out.size(); ++i) {
        if (static_cast<unsigned char>(out[i]) != pad)
            return false;
    }
    out.chop(pad);
    *plain = out;
    return true;
}

QString DesEncryptHex(const QByteArray& data, const QByteArray& key)
{
    return QString::fromLatin1(DesEncryptStr(data, key).toHex().toUpper());
}

QByteArray DesDecryptHex(const QString& hex, const QByteArray& key)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    // "4A6" gives the one byte 0x4A; the odd last digit is not even checked for being hex.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        bytes.append(static_cast<char>(HexStrToInt(hex.mid(i, 2))));
    return DesDecryptStr(bytes, key);
}

int HexStrToInt(const QString& text)
{
    // Wraps like a 32-bit register on texts longer than eight digits.
    quint32 value = 0;
    for (const QChar c : text) {
        int digit = -1;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = c.unicode() - '0';
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            digit = c.unicode() - 'A' + 10;
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            digit = c.unicode() - 'a' + 10;
        if (digit < 0)
            throw DesError("Error: not a Hex ansistring");
        // "1F" gives 1 * 16 + 15 = 31, and "FFFFFFFF" comes out as -1 after the cast.
        value = value * 16 + static_cast<quint32>(digit);
    }
    return static_cast<int>(value);
}
