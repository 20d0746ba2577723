#include "core/logic/AreaCodes.h"

#include "platform/logic/TextFiles.h"
#include "platform/logic/XmlText.h"

#include <QFile>
#include <QXmlStreamReader>

namespace AreaCodes {

bool isAreaCode(const QString& cityXmlFile, const QString& telCode)
{
    const std::optional<QByteArray> bytes = TextFiles::readBounded(cityXmlFile, AreaCodes::kMaxFileBytes);
    if (!bytes)
        return false;
    QXmlStreamReader xml(*bytes);
    if (!xml.readNextStartElement() || xml.name() != u"全国地级市")
        return false;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Area")) {
            xml.skipCurrentElement();
            continue;
        }
        bool hasCode = false;
        QString code;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"区号" && !hasCode) {
                code = XmlText::elementText(xml);
                hasCode = true;
            } else {
                xml.skipCurrentElement();
            }
        }
        if (hasCode && code == telCode)
            return true;
    }
    return false;
}

} // namespace AreaCodes
