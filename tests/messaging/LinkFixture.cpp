/*
 * Joins a PhoneLink to simulated phones on one loopback subnet. Construction sets the pairing code
 * and the waits and collects the link's log lines; start has to come next, because the subnet is
 * drawn only when the simulator starts, and handshake follows it. makeWifiOutbox gives a whole
 * outbox the same addresses, so it too needs a simulator that is already running.
 */
#include "tests/messaging/LinkFixture.h"

#include "messaging/SmsState.h"

#include <QHostAddress>
#include <QObject>

LinkFixture::LinkFixture(int phones, const QString& pairingCode)
    : sim(phones, pairingCode)
{
    link.setPairingCode(pairingCode);
    link.setTimings(shortTimings());
    QObject::connect(&link, &PhoneLink::logged, &link, [this](const QString& line) { logLines << line; });
}

PhoneLinkTimings LinkFixture::shortTimings()
{
    PhoneLinkTimings timings;
    timings.helloIntervalMs = 400;
    // Long enough for a phone answering on a loaded machine; the tests of a late answer are later still.
    timings.answerMs = 2000;
    timings.broadcastGapMs = 2;
    timings.leavingSettleMs = 0;
    return timings;
}

bool LinkFixture::start(QString* error)
{
    if (!sim.start(error))
        return false;
    link.setBindAddress(QHostAddress(sim.computerIp()));
    link.setLocalAddresses({{QHostAddress(sim.computerIp()), QHostAddress(sim.broadcastIp())}});
    QString why;
    // The listener's reason is written through `error`, so the caller must pass a string.
    if (!link.StartPhoneListener(&why)) {
        *error = QStringLiteral("listener: ") + why;
        return false;
    }
    return true;
}

bool LinkFixture::handshake(int phones, int timeoutMs)
{
    // Settings given to the phones before take effect first.
    if (!sim.sync())
        return false;
    link.HandToMobile();
    // The simulator's waitFor runs the Qt event loop, so the link handles the phones' answers
    // during this wait.
    return sim.waitFor([this, phones] { return link.online().count() >= phones; }, timeoutMs);
}

TFSmsState* makeWifiOutbox(PhoneSimulator& sim, const QString& missingLibrary, bool withNetwork)
{
    TFSmsState::Options options;
    options.deviceLibraries = {missingLibrary};
    const QString computer = sim.computerIp();
    const QString broadcast = sim.broadcastIp();
    // Captures copies, since the outbox may call this after the function has returned.
    options.localAddresses = [=]() -> QList<LocalAddress> {
        if (!withNetwork)
            return {};
        return {{QHostAddress(computer), QHostAddress(broadcast)}};
    };
    options.phoneBindAddress = QHostAddress(computer);
    auto* outbox = new TFSmsState(nullptr, options);
    // Only a signal emitted once the wait has begun ends it. On success the caller owns the
    // outbox.
    QSignalSpy done(outbox, &TFSmsState::setupFinished);
    if (!done.wait(10000)) {
        delete outbox;
        return nullptr;
    }
    return outbox;
}
