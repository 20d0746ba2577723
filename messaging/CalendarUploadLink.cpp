/*
 * Bridges calendar uploads to the global FSmsState, whose absence counts as no handshake and no
 * phones. startHandshake() returns nothing itself; its outcome shows in handshakeOk() and
 * onlinePhones(). Contact summaries come from the database instead, and each upload runs as its
 * own object that answers through a callback.
 */
#include "messaging/CalendarUploadLink.h"

#include "core/logic/UnitDM.h"
#include "messaging/SmsState.h"
#include "messaging/logic/OnlinePhones.h"
#include "messaging/logic/ReminderUpload.h"

#include <QPointer>

bool CalendarUploadLink::handshakeOk() const
{
    return FSmsState && FSmsState->GetMobileHandOk();
}

void CalendarUploadLink::startHandshake()
{
    if (FSmsState)
        FSmsState->HandToMobile();
}

QStringList CalendarUploadLink::onlinePhones(QString* error) const
{
    // The error stays empty even without an outbox: the empty list is the whole answer.
    if (error)
        error->clear();
    return FSmsState ? FSmsState->onlinePhones().labels() : QStringList();
}

QString CalendarUploadLink::contactSummary(const ContactRecords::Record& record, int customId) const
{
    return ContactSummary::getContactSummary(
        DM_ADOConn->ADOConn(), record.recTime, record.recSubject, record.recContent, customId)
        .text;
}

void CalendarUploadLink::uploadReminder(
    const CalendarEntry& entry, QObject* context, std::function<void(bool ok, const QString& error)> done)
{
    if (!FSmsState) {
        done(false, QStringLiteral("没有手机通过wifi连接到PC。"));
        return;
    }
    auto* upload = new ReminderUpload(FSmsState->onlinePhones(), FSmsState);
    QObject::connect(upload, &ReminderUpload::logged, FSmsState, [](const QString& line) {
        if (FSmsState)
            FSmsState->addLog(line);
    });
    // The context may be destroyed before the upload ends; done is then skipped, as it may use
    // that object, while the upload is still disposed of.
    QPointer<QObject> receiver(context);
    QObject::connect(upload, &ReminderUpload::finished, upload,
        [upload, receiver, done = std::move(done)](bool ok, const QString& error) {
            upload->deleteLater();
            if (receiver)
                done(ok, error);
        });
    PhoneProtocol::ReminderEntry reminder;
    reminder.title = entry.title;
    reminder.description = entry.description;
    reminder.start = entry.start;
    reminder.end = entry.end;
    reminder.allDay = entry.allDay;
    // Started after both connections, so a result signalled from within start() is not missed.
    upload->start(entry.phone, reminder);
}
