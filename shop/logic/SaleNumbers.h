#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

/**
 * Sale numbers: "yyyymmdd" of the day of saving and a four-digit serial, one more than the highest serial that
 * day ever had, "0001" for the first. A serial once issued is never issued again, also after its sale was deleted:
 * the day's highest serial is kept in S_SALENUMBERLOG. A day has at most 9999 numbers.
 */
namespace SaleNumbers {

inline constexpr int kMaxSerial = 9999;

/// The message when a day's numbers are used up.
QString exhaustedMessage();

/// The number a new sale shows before it is saved (read only; the save may give another); empty, with the
/// exhausted message as the error, when the day has no number left.
QString provisional(const QSqlDatabase& db, const QDate& day, QString* error = nullptr);

/**
 * Issues the next number of the day inside the caller's transaction and records it as issued; empty with the
 * error text when the day's numbers are used up or the database failed.
 */
QString issue(const QSqlDatabase& db, const QDate& day, QString* error);

/// The day's highest number on file: a range of the number index between "yyyymmdd0000" and "yyyymmdd9999".
QString highestOnFileStatement();

/// The serial of a number of that day ("yyyymmdd" + four digits), else -1.
int serialOf(const QString& saleNo, const QDate& day);

} // namespace SaleNumbers
