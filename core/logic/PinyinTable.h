#pragma once

namespace Pinyin {

/// Initials of the GB2312 level-2 characters: row lead − D8, column trail − A1; a space where there is none.
extern const char kLevel2Letters[32][95];

} // namespace Pinyin
