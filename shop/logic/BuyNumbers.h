#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

/**
 * Purchase numbers: "yyyymmdd" of the day the purchase was started and a four-digit serial, one more than the
 * highest serial that day ever had, "0001" for the first. The number is shown when the purchase starts; the save
 * claims it inside its transaction and takes the next free one of the same day when another purchase got it
 * meanwhile. A serial once issued is never issued again (S_BUYNUMBERLOG); a day has at most 9999 numbers.
 */
namespace BuyNumbers {

inline constexpr int kMaxSerial = 9999;

/// The message when a day's numbers are used up.
QString exhaustedMessage();

/// The number a new purchase started on `day` shows; empty, with the error, when the day has no number left.
QString provisional(const QSqlDatabase& db, const QDate& day, QString* error = nullptr);

/**
 * Inside the caller's transaction: `wanted` when its serial lies above every serial of its day on file or issued,
 * else the next free number of that day; recorded as issued. A `wanted` that is no number of this form gets a
 * number of `fallbackDay`. Empty with the error when the day's numbers are used up or the database failed.
 */
QString claim(const QSqlDatabase& db, const QString& wanted, const QDate& fallbackDay, QString* error);

/// The day's highest number on file: a range of the number index between "yyyymmdd0000" and "yyyymmdd9999".
QString highestOnFileStatement();

/// The day of a number "yyyymmdd" + four digits, else an invalid date.
QDate dayOf(const QString& buyNo);
/// The serial of a number of that day, else -1.
int serialOf(const QString& buyNo, const QDate& day);

} // namespace BuyNumbers
