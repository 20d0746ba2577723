/*
 * Gathers an element's text with a depth counter in place of recursion, and returns it only once
 * the element's own end tag is reached.
 */
#include "platform/logic/XmlText.h"

#include <QXmlStreamReader>

namespace XmlText {

QString elementText(QXmlStreamReader& xml, int maxDepth, qsizetype maxLength, bool* tooLong)
{
    if (tooLong)
        *tooLong = false;
    if (!xml.isStartElement())
        return {};
    QString text;
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += xml.text();
            if (text.size() > maxLength) {
                if (tooLong)
                    *tooLong = true;
                xml.raiseError(QStringLiteral("text longer than %1 characters").arg(maxLength));
                return {};
            }
            break;
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth) {
                xml.raiseError(QStringLiteral("elements nested deeper than %1").arg(maxDepth));
                return {};
            }
            break;
        case QXmlStreamReader::EndElement:
            // The counter holds the child elements still open. For x followed by a child holding
            // y, the child's end finds 1, and the next end finds 0 and returns "xy".
            if (depth-- == 0)
                return text;
            break;
        default:
            break;
        }
    }
    return {};
}

} // namespace XmlText
