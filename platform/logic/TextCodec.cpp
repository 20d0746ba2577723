/*
 * Converts between QString and legacy Chinese bytes with a converter made afresh in each call, so
 * no call's leftovers reach the next. decodeText tries strictUtf8 first because GB18030 would also
 * accept many UTF-8 texts, as wrong characters.
 */
#include "platform/logic/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace TextCodec {

QByteArray toGbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

QString fromGbk(const QByteArray& bytes)
{
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

QByteArray toGb18030(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QString fromGb18030(const QByteArray& bytes)
{
    QStringDecoder decoder("GB18030");
    return decoder.decode(bytes);
}

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end count as an error instead of waiting for more
    // bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

QString decodeText(const QByteArray& bytes)
{
    if (const std::optional<QString> text = strictUtf8(bytes))
        return text->startsWith(QChar(0xFEFF)) ? text->mid(1) : *text;
    return fromGb18030(bytes);
}

} // namespace TextCodec
