#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

/** Dates as the database keeps them: text "yyyy-MM-dd HH:mm:ss", which sorts and compares as time does. */
namespace DbDates {

QString text(const QDateTime& moment);
QString text(const QDate& day); // midnight of that day
/// "yyyy-MM-dd HH:mm:ss", "yyyy-M-d", "yyyy/M/d H:m", "yyyy-MM-ddTHH:mm:ss" and the like; invalid when not a date.
QDateTime parse(const QString& text);
/// A stored value (text, or a day number counted from 1899-12-30) as a moment; invalid for null or junk.
QDateTime fromValue(const QVariant& value);
/// The bound value for a moment: its text, or null for an invalid one.
QVariant bind(const QDateTime& moment);
QVariant bind(const QDate& day);

} // namespace DbDates
