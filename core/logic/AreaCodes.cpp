#include "core/logic/AreaCodes.h"

#include <QFile>
#include <QXmlStreamReader>

namespace AreaCodes {

bool isAreaCode(const QString& cityXmlFile, const QString& telCode)
{
    QFile file(cityXmlFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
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
                code = xml.readElementText(QXmlStreamReader::IncludeChildElements);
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
