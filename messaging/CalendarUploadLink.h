#pragma once

#include "followup/logic/CalendarUpload.h"

/**
 * The contact editor's upload of a next contact into a phone's calendar, through the outbox's link with the
 * phones on the local network. Without an outbox no phone is online.
 */
class CalendarUploadLink : public CalendarUpload
{
public:
    bool handshakeOk() const override;
    void startHandshake() override;
    QStringList onlinePhones(QString* error) const override;
    QString contactSummary(const ContactRecords::Record& record, int customId) const override;
    void uploadReminder(
        const CalendarEntry& entry, QObject* context, std::function<void(bool ok, const QString& error)> done) override;
};
