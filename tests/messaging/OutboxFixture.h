#pragma once

#include "messaging/SmsState.h"
#include "tests/sim/ModemSimulator.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ScriptedMessages.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <memory>

/**
 * An application folder with its database, the simulated modem on a pseudo-terminal set as the phone port, and
 * the outbox made on it with the device set-up done. Device waits run at a twentieth of their length.
 */
class OutboxFixture
{
public:
    explicit OutboxFixture(ModemSimulator::Mode mode = ModemSimulator::Mode::Gsm);
    ~OutboxFixture();
    OutboxFixture(const OutboxFixture&) = delete;
    OutboxFixture& operator=(const OutboxFixture&) = delete;

    /// Starts the simulator and opens the data module; false (with a reason in error()) when either failed.
    bool start();
    QString error() const { return m_error; }

    /// Writes device settings into the S_ComSetup row and loads them.
    void setDevice(const QString& phonePort, const QString& phoneType = QStringLiteral("常规"),
        const QString& callerPort = QString(), const QString& equipment = QStringLiteral("专用猫"),
        const QString& callerRate = QStringLiteral("1200"));
    /// start(), makeOutbox() and the pacing boxes: the usual beginning of a test.
    bool ready(const QString& batch = QStringLiteral("0"), const QString& pauseMinutes = QStringLiteral("1"),
        const QString& interval = QStringLiteral("0"));
    /// ready() with the modem as a wireless terminal ("使用电信无线固话发送短信" ticked), no pause and no interval.
    bool readyTerminal();
    /// The same, with control commands for the modem before the outbox comes (its set-up meets them).
    bool readyAfter(const QStringList& modemCommands);
    /// Makes the outbox and waits for its set-up pass; false when the pass did not end.
    bool makeOutbox(const QStringList& deviceLibraries = {QStringLiteral("/nonexistent/libQVCIDDLL.so")});
    /// Deletes the outbox (the program's end).
    void closeOutbox();

    qint64 queue(const QString& number, const QString& text, const QString& carrier = QStringLiteral("移动"),
        const QString& name = QStringLiteral("客户"));
    /// Queues n messages "消息i" to the numbers prefix + i.
    void queueNumbered(int n, const QString& prefix);
    QVariant value(const QString& sql, const QVariantList& values = {}) const;
    /// "number|isOk" of every sent-log row, in insertion order.
    QStringList logRows() const;
    int queued() const;

    /// Sets the three pacing boxes.
    void setPacing(const QString& batch, const QString& pauseMinutes, const QString& interval);
    /// Cleans the queue and presses "开始发送", as the user does.
    void startRun();
    /// Queues n messages to numbers 1350000000…, has the modem answer each 150 ms late and starts a run; true once
    /// the first message reached the modem.
    bool startSlowRun(int n);
    /// Presses "开始发送" and waits until the run has ended (the outbox is no longer sending).
    bool sendAndWait(int timeoutMs = 30000);

    TFSmsState* outbox() const { return m_outbox; }
    ModemSimulator& modem() { return *m_modem; }
    ScriptedMessages& messages() { return *m_messages; }
    AppFolder& folder() { return m_folder; }

private:
    AppFolder m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
    std::unique_ptr<ModemSimulator> m_modem;
    TFSmsState* m_outbox = nullptr;
    QString m_error;
};
