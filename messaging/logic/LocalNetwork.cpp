/*
 * Decides which hosts the phone link may reach and which local addresses it gets. Two conditions
 * govern this: a process-wide permission that starts out off, and an environment variable that
 * overrides it. The flag and the read counter are atomic, so they can be used from several
 * threads.
 */
#include "messaging/logic/LocalNetwork.h"

#include <QNetworkInterface>
#include <QRegularExpression>

#include <atomic>

namespace LocalNetwork {

namespace {
std::atomic<bool> g_allowed {false};
std::atomic<int> g_reads {0};

bool loopbackOnly()
{
    // Presence alone counts: the variable restricts even when its value is empty or "0".
    return qEnvironmentVariableIsSet("ORVANE_LOOPBACK_ONLY");
}
} // namespace

void allowSystemInterfaces()
{
    g_allowed = true;
}

bool systemInterfacesAllowed()
{
    return g_allowed && !loopbackOnly();
}

QList<LocalAddress> systemAddresses()
{
    if (!systemInterfacesAllowed())
        return {};
    // Counted after the permission test, so a refused call leaves the counter as it was.
    ++g_reads;
    QList<LocalAddress> addresses;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // A point-to-point link has no broadcast address; the hello then goes to the history only.
            addresses.append({entry.ip(), entry.broadcast()});
        }
    }
    return addresses;
}

int systemReads()
{
    return g_reads;
}

bool mayReach(const QHostAddress& host)
{
    if (host.isLoopback())
        return true;
    return systemInterfacesAllowed() && !host.isNull();
}

std::optional<LocalAddress> configuredPhoneAddress(QString* error)
{
    if (!qEnvironmentVariableIsSet(kPhoneAddressVariable))
        return std::nullopt;
    const QString text = qEnvironmentVariable(kPhoneAddressVariable).trimmed();
    // Four parts, written out: the short forms ("127.10.0") are a mistake here, not an address.
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    const QHostAddress address(text);
    if (!dotted.match(text).hasMatch() || address.protocol() != QAbstractSocket::IPv4Protocol) {
        if (error)
            *error
                = QStringLiteral("环境变量%1不是IPv4地址，没有使用：").arg(QLatin1String(kPhoneAddressVariable)) + text;
        return std::nullopt;
    }
    // A network of 256 addresses, as the phone simulator lays out its phones.
    return LocalAddress {address, QHostAddress((address.toIPv4Address() & 0xffffff00u) | 0xffu)};
}

} // namespace LocalNetwork
