#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/** Files of text that a user picks or a folder holds, read within bounds and told apart from binary files. */
namespace TextFiles {

/// The bytes of a file of at most `maxBytes`; nothing, with the reason naming the file, when it cannot be read or is
/// larger (a device without an end is read only to one byte past the bound).
std::optional<QByteArray> readBounded(const QString& path, qint64 maxBytes, QString* error = nullptr);

/// Whether bytes read from a file are text rather than a binary file (a workbook, a picture) picked by mistake: no
/// NUL byte and no control character other than tab, line breaks, form feed and the old end-of-file mark.
bool isText(const QByteArray& bytes);

} // namespace TextFiles
