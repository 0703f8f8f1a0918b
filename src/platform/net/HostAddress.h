#pragma once
// Host addresses between Qt and the socket calls, and the one rule for telling whether two addresses
// name the same host: an IPv4 peer seen through a dual-stack listener (::ffff:a.b.c.d) is that IPv4 host.
#include <QHostAddress>

#include <sys/socket.h>

namespace zv {

// The address with an IPv4-mapped IPv6 address turned into plain IPv4; others unchanged.
QHostAddress normalizedHost(const QHostAddress &address);
bool sameHost(const QHostAddress &a, const QHostAddress &b);

// AF_INET for IPv4 addresses (and the IPv4 wildcard), AF_INET6 otherwise (the dual-stack wildcard too).
int socketFamily(const QHostAddress &address);

struct SocketAddress {
    sockaddr_storage storage = {};
    socklen_t length = 0;
    const sockaddr *address() const { return reinterpret_cast<const sockaddr *>(&storage); }
};
// The address and port in the given family; a wildcard becomes that family's wildcard, and an IPv4
// address in an IPv6 socket its mapped form.
SocketAddress toSocketAddress(const QHostAddress &address, quint16 port, int family);
QHostAddress hostOf(const sockaddr_storage &address);
quint16 portOf(const sockaddr_storage &address);

} // namespace zv
