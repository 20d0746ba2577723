#pragma once

#include <QString>

/**
 * The URL form in which the phone link writes its texts: A–Z, a–z, 0–9 and @ ! $ ' ( ) * - . _ stay,
 * a space becomes "+", every other character "%" with two upper-case hex digits per byte of its UTF-8 form.
 */

QString UrlEncodeText(const QString& text);

/**
 * Reads the URL form back: "%" with two hex digits gives a byte, "%%" gives "%", "+" gives a space, other
 * characters stand for their UTF-8 bytes; the bytes are read as UTF-8. False (and `error` set) for a "%"
 * without two hex digits after it.
 */
bool UrlDecodeText(const QString& text, QString* decoded, QString* error = nullptr);
