#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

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

/// The environment variable that gives the phone link its own address (for trying the program with the phone
/// simulator on loopback).
inline constexpr char kPhoneAddressVariable[] = "ORVANE_PHONE_ADDRESS";
/// The phone link's address from ORVANE_PHONE_ADDRESS, an IPv4 address such as 127.10.0.1: the listener binds
/// there and the hello goes to the ".255" of its network. Nothing when the variable is not set, or (with the
/// reason in `error`) when it holds no IPv4 address.
std::optional<LocalAddress> configuredPhoneAddress(QString* error = nullptr);

} // namespace LocalNetwork
