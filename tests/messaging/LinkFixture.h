#pragma once

#include "messaging/logic/PhoneLink.h"
#include "tests/messaging/PhoneSimulator.h"

#include <QSignalSpy>
#include <QStringList>

#include <memory>

class TFSmsState;

/**
 * Simulated phones and the computer's side of the link, both in one loopback network 127.10.x: the computer at
 * .1 (its listener) with the "broadcast" address .255, the phones at .2 and up. Waits are short.
 */
struct LinkFixture
{
    explicit LinkFixture(int phones, const QString& pairingCode = QStringLiteral("8888"));

    /// Starts the phones and the listener; false with the reason.
    bool start(QString* error);
    /// Says hello and waits until `phones` phones are online.
    bool handshake(int phones, int timeoutMs = 5000);
    QString log() const { return logLines.join(QLatin1Char('\n')); }

    static PhoneLinkTimings shortTimings();

    PhoneSimulator sim;
    PhoneLink link;
    QStringList logLines;
};

/// An outbox with the phone type of the device settings, its listener on the simulator's computer address and
/// that network's broadcast address (none with `withNetwork` false), without device library; waits for the end
/// of its set-up. Null when the set-up did not end.
TFSmsState* makeWifiOutbox(PhoneSimulator& sim, const QString& missingLibrary, bool withNetwork = true);
