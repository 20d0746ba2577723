#pragma once

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariantMap>

#include <functional>

/**
 * The envelope queue (S_PrintCoverTemp) with its customers and directories, the salutation styles, and the six
 * texts an envelope layout places. Drawing is the printer's business.
 */
namespace Envelopes {

enum class Salutation { None, Position, MissOrMister };

/// "无称呼", "职位", "小姐或先生".
QString styleName(Salutation style);
/// The salutation of a customer in a style: the position, or "先生"/"小姐" by the sex "男"/"女" (else empty).
QString prefix(Salutation style, const QString& customSex, const QString& customPosition);

/// The queue as the window lists it: every queued row, also of customers without a directory ("" for it).
QString queueSelect();
/// The names of the six fields of an envelope layout.
const QStringList& fieldNames();
/// The six texts of one queued row (a record of queueSelect) by field name.
QVariantMap values(const QSqlRecord& row, Salutation style);

/// Visits the queued rows in queue order, one record at a time (never the whole queue in memory), `limit` rows at
/// most (-1: all); the visitor returns false to stop. False with the reason when reading failed.
bool forEachQueued(
    const QSqlDatabase& db, int limit, const std::function<bool(const QSqlRecord&)>& visit, QString* error = nullptr);
int queuedCount(const QSqlDatabase& db);
/// Takes one queued row off; false with the reason.
bool remove(const QSqlDatabase& db, int printCoverTempId, QString* error = nullptr);
/// Takes off the rows whose address is empty after trimming (addressMissing); the number taken, -1 on failure.
int removeWithoutAddress(const QSqlDatabase& db, QString* error = nullptr);
/// Empties the queue.
bool clear(const QSqlDatabase& db, QString* error = nullptr);
/// Whether a queued row's address is empty after trimming any blank, full-width ones too (drawn in red).
bool addressMissing(const QVariant& companyAddress);

} // namespace Envelopes
