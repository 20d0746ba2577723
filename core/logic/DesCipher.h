#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

/**
 * The text cipher of the phone link: DES in ECB mode over 8-bit texts, pad bytes of the pad length
 * (a whole block of 8 when the length is a multiple of eight), written as upper-case hex.
 * The key is its first eight bytes, padded with spaces when shorter.
 */

/** A cipher failure; what() is the text the callers show or log. */
class DesError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Pads and enciphers; throws DesError for data that ends in a zero byte.
QByteArray DesEncryptStr(const QByteArray& data, const QByteArray& key);
/// Deciphers the whole blocks and strips trailing bytes of value 0 to 8.
QByteArray DesDecryptStr(const QByteArray& data, const QByteArray& key);
/// Deciphers data of whole blocks whose last block ends in a sound pad (n bytes of value n, 1 to 8) and gives the
/// text without it; false for anything else. For peers that must not be trusted.
bool DesDecryptPadded(const QByteArray& data, const QByteArray& key, QByteArray* plain);
/// DesEncryptStr written as upper-case hex digits.
QString DesEncryptHex(const QByteArray& data, const QByteArray& key);
/// Reads the hex digits in pairs (a single last digit is ignored) and deciphers; throws DesError on a non-hex digit.
QByteArray DesDecryptHex(const QString& hex, const QByteArray& key);
/// The value of a string of hex digits (0 for an empty text); throws DesError on any other character.
int HexStrToInt(const QString& text);
