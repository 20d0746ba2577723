#pragma once

#include "tests/messaging/OutboxFixture.h"
#include "tests/messaging/QvcidControl.h"
#include "tests/sim/ModemSimulator.h"

#include <QString>
#include <QVariantMap>

#include <functional>

class TFEditPerson;

/**
 * Calls from every source at once: the simulated GSM modem on the phone port, the simulated caller-id modem on the
 * caller-id port, the caller-id library stand-in, with the main window, the outbox and the phone link's windows
 * installed. Recordings take a generated 440 Hz tone as their sound input (there is no sound card offscreen).
 */
class CallFixture
{
public:
    CallFixture();
    ~CallFixture();
    CallFixture(const CallFixture&) = delete;
    CallFixture& operator=(const CallFixture&) = delete;

    /// Starts both simulators and the data module, with the caller-id equipment given, and makes the outbox.
    bool start(const QString& equipment = QStringLiteral("专用猫"), const std::function<void()>& beforeOutbox = {});
    QString error() const { return m_error; }

    /// The device settings of calls: web search, automatic new customer, first digit dropped, auto-recording,
    /// recording folder.
    void setCallSettings(bool webSearch, bool autoAdd, bool dropFirstDigit = false, bool autoRecord = false,
        const QString& recordFolder = {});
    int addCustomer(const QString& name, const QString& mobile, const QString& tel, const QString& areaCode = {});
    /// Every call record, oldest first.
    QList<QVariantMap> calls() const;
    /// The incoming-call cards that are up.
    static QList<TFEditPerson*> callerCards();
    /// Lets events run for a while (rings and their answers).
    static void settle(int ms);

    OutboxFixture& box() { return m_box; }
    TFSmsState* outbox() const { return m_box.outbox(); }
    ModemSimulator& phone() { return m_box.modem(); }
    ModemSimulator& callerId() { return m_callerId; }
    QvcidControl& library() { return m_library; }
    ScriptedMessages& messages() { return m_box.messages(); }
    QString appPath() { return m_box.folder().path(); }

private:
    OutboxFixture m_box;
    ModemSimulator m_callerId {ModemSimulator::Mode::CallerId};
    QvcidControl m_library;
    QString m_error;
};
