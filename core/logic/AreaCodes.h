#pragma once

#include <QString>

/** The area table "city.xml": root "全国地级市", one child "Area" per city with "城市", "区号", "省份", "邮编". */
namespace AreaCodes {

/// True when an "Area" of the file has exactly this "区号"; false for no match, no root or an unreadable file.
bool isAreaCode(const QString& cityXmlFile, const QString& telCode);

} // namespace AreaCodes
