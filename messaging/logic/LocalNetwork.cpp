#include "messaging/logic/LocalNetwork.h"

#include <QNetworkInterface>

#include <atomic>

namespace LocalNetwork {

namespace {
std::atomic<bool> g_allowed {false};
std::atomic<int> g_reads {0};

bool loopbackOnly()
{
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

} // namespace LocalNetwork
