/*
 * Reads a file into memory up to a given size and judges by control bytes whether bytes are text;
 * the two functions share no state.
 */
#include "platform/logic/TextFiles.h"

#include "platform/logic/FileErrors.h"

#include <QDir>
#include <QFile>

namespace TextFiles {

std::optional<QByteArray> readBounded(const QString& path, qint64 maxBytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = FileErrors::readFailure(path, 0, file.errorString());
        return std::nullopt;
    }
    // One byte past the bound tells a full file from a larger one: with maxBytes 1024, 1024 bytes
    // pass and 1025 are refused.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        if (error)
            *error = QStringLiteral("文件 %1 超过%2 KB，不是本程序写的文件。")
                         .arg(QDir::toNativeSeparators(path))
                         .arg(maxBytes >> 10);
        return std::nullopt;
    }
    return bytes;
}

bool isText(const QByteArray& bytes)
{
    // Bytes below 0x20 are never part of a multi-byte character, in UTF-8 as in GB18030.
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1A)
            return false;
    }
    return true;
}

} // namespace TextFiles
