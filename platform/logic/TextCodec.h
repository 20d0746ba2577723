#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/** The one converter between Unicode and the legacy Chinese encodings (GBK, GB18030). */
namespace TextCodec {

QByteArray toGbk(const QString& text);
QString fromGbk(const QByteArray& bytes);
QByteArray toGb18030(const QString& text);
QString fromGb18030(const QByteArray& bytes);

/// The bytes as UTF-8, or nothing when they are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray& bytes);
/// Text of a file that may be UTF-8 (with or without a byte-order mark) or GB18030.
QString decodeText(const QByteArray& bytes);

} // namespace TextCodec
