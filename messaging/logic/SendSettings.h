#pragma once

#include <QString>

/**
 * The pacing of the outbox, kept in "SmsCount.xml" (GB2312): messages per batch, the pause after a batch in
 * minutes and the interval between two messages in seconds, each as the text of its box.
 */
struct SendSettings
{
    QString batchCount = QStringLiteral("99"); // 群发数
    QString pauseMinutes = QStringLiteral("51"); // 暂停分钟
    QString intervalSeconds = QStringLiteral("35"); // 间隔秒

    static QString fileName(); // "SmsCount.xml"
    /// The settings of a file; the defaults for a missing or unreadable file or element.
    static SendSettings read(const QString& path);
    bool write(const QString& path, QString* error = nullptr) const;

    /// A box's text as a whole number, 0 when it is not one.
    static int number(const QString& text);
};
