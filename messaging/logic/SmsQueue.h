#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

/**
 * What the compose windows write into the outbox queue `Ready_sms`: messages to typed or picked numbers, to a
 * list of numbers, and a queued text changed before it is sent. Each write is one transaction.
 */
namespace SmsQueue {

/** One number with what the book knows of it. */
struct Recipient
{
    QString number;
    QString nodeName;
    QString customName;
    QString carrier;
};

/// Directory and name "未知" and the carrier by the number's prefix, unless a customer has exactly this number:
/// then his directory, name and carrier (his carrier when he has one). ";" is removed from the three values.
Recipient lookUp(const QSqlDatabase& db, const QString& number, QString* error = nullptr);

/// One row per recipient (priorType 0, sender "默认"); answers the rows queued, -1 on error (none queued).
int queueRecipients(
    const QSqlDatabase& db, const QString& text, const QList<Recipient>& recipients, QString* error = nullptr);
/// One row per number, with the text and the number only.
int queueNumbers(const QSqlDatabase& db, const QString& text, const QStringList& numbers, QString* error = nullptr);

/// Messages waiting in the queue.
int waiting(const QSqlDatabase& db);

enum class EditResult {
    Saved,
    InFlight, // a sending run has taken the row
    Gone, // sent or deleted meanwhile
    Failed,
};
/// Changes the text of a waiting row; a row that a run took is left alone.
EditResult editText(const QSqlDatabase& db, qint64 readySmsId, const QString& text, QString* error = nullptr);

/// The questions the number list asks about one trimmed line, in order: its length when it is not 11, then
/// one for every character outside "0" to "9" ("手机号码" + number + "包含非数字" + character + …).
QStringList numberListQuestions(const QString& number);

} // namespace SmsQueue
