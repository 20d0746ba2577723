#pragma once

#include <QString>
#include <QtGlobal>

/** The area table "city.xml": root "全国地级市", one child "Area" per city with "城市", "区号", "省份", "邮编". */
namespace AreaCodes {

/// The area table shipped is some 50 KB: a file past this is refused by every reader of it.
inline constexpr qint64 kMaxFileBytes = qint64(4) << 20;

/// True when an "Area" of the file has exactly this "区号"; false for no match, no root or an unreadable file.
bool isAreaCode(const QString& cityXmlFile, const QString& telCode);

} // namespace AreaCodes
