#include "core/logic/UrlText.h"

namespace {
bool keptAsIs(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || QByteArrayView("@!$'()*-._").contains(c);
}

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

QString UrlEncodeText(const QString& text)
{
    static const char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (keptAsIs(c)) {
            encoded += QLatin1Char(c);
        } else if (c == ' ') {
            encoded += QLatin1Char('+');
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded += QLatin1Char('%');
            encoded += QLatin1Char(digits[byte >> 4]);
            encoded += QLatin1Char(digits[byte & 0xF]);
        }
    }
    return encoded;
}

bool UrlDecodeText(const QString& text, QString* decoded, QString* error)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype plainFrom = 0; // start of the run of characters that stand for their own bytes
    const auto flush = [&](qsizetype end) { bytes += QStringView(text).mid(plainFrom, end - plainFrom).toUtf8(); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('+') && c != QLatin1Char('%'))
            continue;
        flush(i);
        if (c == QLatin1Char('+')) {
            bytes += ' ';
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%')) {
            bytes += '%';
            ++i;
        } else {
            const int high = i + 1 < text.size() ? hexValue(text.at(i + 1).unicode()) : -1;
            const int low = i + 2 < text.size() ? hexValue(text.at(i + 2).unicode()) : -1;
            if (high < 0 || low < 0) {
                if (error)
                    *error = QStringLiteral("第 %1 个字符“%”后面不是两位十六进制数字。").arg(i + 1);
                return false;
            }
            bytes += char(high * 16 + low);
            i += 2;
        }
        plainFrom = i + 1;
    }
    flush(text.size());
    if (decoded)
        *decoded = QString::fromUtf8(bytes);
    return true;
}
