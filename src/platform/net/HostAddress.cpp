/*
 * Moves addresses between QHostAddress and the sockaddr structures of the socket calls. Comparing
 * and reading both go through normalizedHost, so an IPv4 peer has one form whichever kind of
 * socket it came through. toSocketAddress goes the other way and gives an IPv4 host its mapped
 * form when the family is IPv6.
 */
#include "platform/net/HostAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace zv {

QHostAddress normalizedHost(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

// Two null addresses do not count as the same host, so an unset address matches nothing.
bool sameHost(const QHostAddress &a, const QHostAddress &b)
{
    const QHostAddress x = normalizedHost(a), y = normalizedHost(b);
    return !x.isNull() && x.isEqual(y, QHostAddress::StrictConversion);
}

int socketFamily(const QHostAddress &address)
{
    if (address == QHostAddress(QHostAddress::AnyIPv4))
        return AF_INET;
    return normalizedHost(address).protocol() == QAbstractSocket::IPv4Protocol ? AF_INET : AF_INET6;
}

SocketAddress toSocketAddress(const QHostAddress &address, quint16 port, int family)
{
    SocketAddress out;
    const QHostAddress host = normalizedHost(address);
    const bool wildcard = address == QHostAddress(QHostAddress::Any) || address == QHostAddress(QHostAddress::AnyIPv4) ||
                          address == QHostAddress(QHostAddress::AnyIPv6) || address.isNull();
    if (family == AF_INET) {
        auto *in = reinterpret_cast<sockaddr_in *>(&out.storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = wildcard ? htonl(INADDR_ANY) : htonl(host.toIPv4Address());
        out.length = sizeof(sockaddr_in);
        return out;
    }
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(&out.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    if (wildcard) {
        in6->sin6_addr = in6addr_any;
    } else if (host.protocol() == QAbstractSocket::IPv4Protocol) {
        const Q_IPV6ADDR mapped = QHostAddress(QStringLiteral("::ffff:") + host.toString()).toIPv6Address();
        std::memcpy(&in6->sin6_addr, &mapped, 16);
    } else {
        const Q_IPV6ADDR v6 = host.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &v6, 16);
        in6->sin6_scope_id = host.scopeId().toUInt();
    }
    out.length = sizeof(sockaddr_in6);
    return out;
}

QHostAddress hostOf(const sockaddr_storage &address)
{
    return normalizedHost(QHostAddress(reinterpret_cast<const sockaddr *>(&address)));
}

quint16 portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    return 0;
}

} // namespace zv
