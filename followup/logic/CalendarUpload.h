#pragma once

#include "followup/logic/ContactRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

/**
 * What follow-up needs of the phone link to put a next contact into the calendar of a phone on the local network.
 * The outbox installs its link when it handles such phones; while none is installed there is no phone online and
 * no upload is offered.
 */
class CalendarUpload
{
public:
    virtual ~CalendarUpload();

    /** One entry for a phone's calendar. */
    struct CalendarEntry
    {
        QString phone; // the name of an online phone
        QString title;
        QString description;
        QDateTime start;
        QDateTime end;
        bool allDay = false;
    };

    /// A phone has answered the handshake.
    virtual bool handshakeOk() const = 0;
    /// Greets the phones on the local network anew; their answers come later (handshakeOk).
    virtual void startHandshake() = 0;
    /// The names of the phones online now: a copy taken under the table's lock, which is not held afterwards.
    virtual QStringList onlinePhones(QString* error) const = 0;
    /// The description of a record's entry.
    virtual QString contactSummary(const ContactRecords::Record& record, int customId) const = 0;
    /// Sends one entry; `done` comes later on the thread of `context`, unless `context` is gone by then.
    virtual void uploadReminder(
        const CalendarEntry& entry, QObject* context, std::function<void(bool ok, const QString& error)> done)
        = 0;

    static CalendarUpload* instance();
    /// Makes `link` the one in use (null: none); the caller keeps it alive while it is installed.
    static void install(CalendarUpload* link);
};
