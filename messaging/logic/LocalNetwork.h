#pragma once

#include <QHostAddress>
#include <QList>

/** One IPv4 address of this computer and the broadcast address of its network. */
struct LocalAddress
{
    QHostAddress address;
    QHostAddress broadcast;
};

/**
 * Where the phone link may send. The machine's own interfaces are read only after the program's start routine
 * allowed it, and never while ORVANE_LOOPBACK_ONLY is set in the environment (the tests set it): then only
 * loopback destinations are reachable, and local addresses come from whoever makes the link.
 */
namespace LocalNetwork {

/// Called by the start routine of the program, and by nothing else.
void allowSystemInterfaces();
bool systemInterfacesAllowed();

/// The IPv4 addresses of the running interfaces with each one's own broadcast address, loopback left out;
/// empty unless allowed.
QList<LocalAddress> systemAddresses();
/// How often the interfaces were actually read.
int systemReads();

/// Loopback always; any other destination only when the machine's interfaces are allowed.
bool mayReach(const QHostAddress& host);

} // namespace LocalNetwork
