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
/// The moment itself; for a local QDateTime built on a skipped reading (invalid, yet holding its date and time), that
/// reading through local(). The functions below take such moments the same way.
QDateTime reading(const QDateTime& moment);
/// Seconds from one clock reading to another as the clocks count them: every day has 86400, the days the clocks
/// jumped too.
qint64 clockSecsTo(const QDateTime& from, const QDateTime& to);
/// A clock reading moved on by seconds of the clock (1:30 and an hour is 2:30 whatever the clocks did).
QDateTime addClockSecs(const QDateTime& moment, qint64 secs);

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
