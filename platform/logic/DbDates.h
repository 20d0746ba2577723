#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

/** Dates as the database keeps them: text "yyyy-MM-dd HH:mm:ss", which sorts and compares as time does. */
namespace DbDates {

/// The local moment of a date and a time of day as the clocks read them. A reading the clocks skipped when summer
/// time began (1940-06-01 00:00 in China) keeps its date and time, at the offset of the hour before; a QDateTime
/// of the local zone would be invalid there.
QDateTime local(const QDate& day, const QTime& time);

QString text(const QDateTime& moment);
QString text(const QDate& day); // midnight of that day
/// "yyyy-MM-dd HH:mm:ss", "yyyy-M-d", "yyyy/M/d H:m", "yyyy-MM-ddTHH:mm:ss" and the like; invalid when not a date.
QDateTime parse(const QString& text);
/// A Jet day number: whole days since 1899-12-30 and the time of day as the fraction; invalid out of Jet's range.
QDateTime fromDayNumber(double serial);
/// A stored value (text, or a day number counted from 1899-12-30) as a moment; invalid for null or junk.
QDateTime fromValue(const QVariant& value);
/// The bound value for a moment: its text, or null for an invalid one.
QVariant bind(const QDateTime& moment);
QVariant bind(const QDate& day);

} // namespace DbDates
