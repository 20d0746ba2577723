#include "core/logic/Pinyin.h"

#include "core/logic/PinyinTable.h"
#include "platform/logic/TextCodec.h"

namespace {

// Level 1 is ordered by reading: each letter starts at a code and runs up to the next letter's start.
struct Range
{
    char letter;
    unsigned short first;
};
constexpr Range kLevel1[] = {
    {'A', 0xB0A1},
    {'B', 0xB0C5},
    {'C', 0xB2C1},
    {'D', 0xB4EE},
    {'E', 0xB6EA},
    {'F', 0xB7A2},
    {'G', 0xB8C1},
    {'H', 0xB9FE},
    {'J', 0xBBF7},
    {'K', 0xBFA6},
    {'L', 0xC0AC},
    {'M', 0xC2E8},
    {'N', 0xC4C3},
    {'O', 0xC5B6},
    {'P', 0xC5BE},
    {'Q', 0xC6DA},
    {'R', 0xC8BB},
    {'S', 0xC8F6},
    {'T', 0xCBFA},
    {'W', 0xCDDA},
    {'X', 0xCEF4},
    {'Y', 0xD1B9},
    {'Z', 0xD4D1},
};

char level1Letter(unsigned short code)
{
    char letter = 0;
    for (const Range& r : kLevel1) {
        if (code < r.first)
            break;
        letter = r.letter;
    }
    return letter;
}

bool insideOneRange(unsigned char lead)
{
    return level1Letter(static_cast<unsigned short>(lead << 8 | 0x00))
        == level1Letter(static_cast<unsigned short>(lead << 8 | 0xFF))
        && level1Letter(static_cast<unsigned short>(lead << 8 | 0x00)) != 0;
}

} // namespace

char GetPYChar(unsigned char lead, unsigned char trail)
{
    const bool trailInTable = trail >= 0xA1 && trail <= 0xFE;
    if (lead >= 0xB0 && lead <= 0xD7) {
        const auto code = static_cast<unsigned short>(lead << 8 | trail);
        if (code == 0xB2CE) // 参 is ordered under its reading cān, searched as shēn
            return 'S';
        if (insideOneRange(lead))
            return level1Letter(code);
        return trailInTable ? level1Letter(code) : 0;
    }
    if (lead >= 0xD8 && lead <= 0xF7)
        return trailInTable ? Pinyin::kLevel2Letters[lead - 0xD8][trail - 0xA1] : 0;
    return 0;
}

QByteArray GetPYStr(const QByteArray& text)
{
    QByteArray result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i + 1 < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xA0) {
            const char letter = GetPYChar(lead, static_cast<unsigned char>(text[i + 1]));
            if (letter != 0)
                result.append(letter);
            i += 2;
        } else if (lead >= 0x81 && lead != 0xFF) {
            // A character only GBK has stays as it is, whole: its trail byte is never read as the next lead.
            result.append(text.mid(i, 2));
            i += 2;
        } else {
            result.append(text[i]);
            ++i;
        }
    }
    if (i < text.size())
        result.append(text[i]);
    return result;
}

QString transGB2PY(const QString& text)
{
    return TextCodec::fromGbk(GetPYStr(TextCodec::toGbk(text))).toUpper();
}

QString searchInitials(const QString& text)
{
    return transGB2PY(text).trimmed().toUpper();
}
