/*
 * Loads and saves three pacing values as a small XML file and turns such a value into a number on
 * request. The values travel as text in both directions, and nothing here checks that they are
 * numbers; number() does that when a caller needs one.
 */
#include "messaging/logic/SendSettings.h"

#include "platform/logic/FileErrors.h"
#include "platform/logic/TextCodec.h"
#include "platform/logic/TextFiles.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
const QString kRoot = QStringLiteral("短信群发设置");
const QString kNode = QStringLiteral("MyNode");
const QString kBatch = QStringLiteral("群发数");
const QString kPause = QStringLiteral("暂停分钟");
const QString kInterval = QStringLiteral("间隔秒");
} // namespace

QString SendSettings::fileName()
{
    return QStringLiteral("SmsCount.xml");
}

SendSettings SendSettings::read(const QString& path)
{
    SendSettings settings;
    // Three numbers: a larger file is no settings file.
    const std::optional<QByteArray> bytes = TextFiles::readBounded(path, 64 << 10);
    if (!bytes)
        return settings;
    // Read as text first: the reader would not know the declared GB2312.
    QXmlStreamReader xml(TextCodec::decodeText(*bytes));
    QStringList path_;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            path_ << xml.name().toString();
            // Only elements exactly two levels below the expected names count. An element that is
            // present but empty replaces the default with an empty text, and of two equal names
            // the last wins.
            if (path_.size() == 3 && path_[0] == kRoot && path_[1] == kNode) {
                const QString name = path_[2];
                const QString value = xml.readElementText().trimmed();
                // readElementText has already consumed the end tag, so the name is removed by
                // hand; otherwise the next sibling would seem to be at depth 4 and be skipped.
                path_.removeLast();
                if (name == kBatch)
                    settings.batchCount = value;
                else if (name == kPause)
                    settings.pauseMinutes = value;
                else if (name == kInterval)
                    settings.intervalSeconds = value;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (!path_.isEmpty())
                path_.removeLast();
        }
    }
    // Values read before the error are dropped too, so a damaged file cannot mix its own values
    // with defaults.
    if (xml.hasError())
        return SendSettings();
    return settings;
}

bool SendSettings::write(const QString& path, QString* error) const
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(kRoot);
    xml.writeStartElement(kNode);
    xml.writeTextElement(kBatch, batchCount);
    xml.writeTextElement(kPause, pauseMinutes);
    xml.writeTextElement(kInterval, intervalSeconds);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // The writer declares no encoding when it writes to a string.
    text.replace(
        QStringLiteral("<?xml version=\"1.0\"?>"), QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>"));
    // QSaveFile replaces the target only at commit, so a failed write leaves the earlier file as
    // it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(TextCodec::toGbk(text)) < 0 || !file.commit()) {
        if (error)
            *error = FileErrors::writeFailure(path, 0, file.errorString());
        return false;
    }
    return true;
}

// Spaces around the digits are accepted and a minus sign passes: " 35 " gives 35 and "-5" gives
// -5, while "3.5" or a value beyond the range of int gives 0.
int SendSettings::number(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}
