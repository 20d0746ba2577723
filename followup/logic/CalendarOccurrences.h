#pragma once

#include "followup/logic/CalendarStore.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

/** One appearance of an event in the calendar views: the event itself, or one repetition of it. */
struct Occurrence
{
    int RecordID = 0;
    QDateTime start;
    QDateTime end;
    bool allDay = false;
    QString text; // the event's description
    int category = 0;
    bool alarmSet = false;
    QString kind; // UserField0: the record a reminder belongs to, empty for the user's own events

    friend bool operator==(const Occurrence&, const Occurrence&) = default;
};

/**
 * The events of a range of time as the calendar views show them, read by the views themselves (the reminder
 * store keeps its own range): the events that overlap the range, and the repeating ones expanded by the rules
 * of the alarms, lunar yearly ones on their lunar month and day.
 */
namespace CalendarOccurrences {

/// The appearances of one event that overlap [from, to), in order; nothing after its range end.
QList<Occurrence> expand(const CalendarEvent& event, const QDateTime& from, const QDateTime& to);

/**
 * Reads the events of the resource that can appear in [from, to) and expands them, ordered by start.
 * `longestDays` bounds how long before `from` a one-off event may begin and still reach into the range
 * (longestOneOff() tells it). False with the error on a read failure.
 */
bool read(const QSqlDatabase& db, int resourceId, const QDateTime& from, const QDateTime& to, int longestDays,
    QList<Occurrence>* out, QString* error = nullptr);
/// Whole days (rounded up) of the longest one-off event of the resource; -1 on a read failure.
int longestOneOff(const QSqlDatabase& db, int resourceId, QString* error = nullptr);

/// The event of that number as the table holds it; false (no error) when there is none.
bool loadEvent(const QSqlDatabase& db, int recordId, CalendarEvent* event, QString* error = nullptr);
/// Writes every column of a stored event; false when it is gone or the write failed.
bool writeEvent(const QSqlDatabase& db, const CalendarEvent& event, QString* error = nullptr);

} // namespace CalendarOccurrences
