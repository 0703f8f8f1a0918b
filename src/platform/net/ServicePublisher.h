#pragma once
// Advertising a service on the local network by DNS-SD (multicast DNS), in the default domain.
//
// publish() hands a service over and returns at once; the publisher keeps it published for its own
// lifetime, through a daemon that is not running yet or restarts, and under another name when the name is
// taken on the network. Outcomes are only logged: nothing a caller does depends on them. Main thread.
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace zv {

struct ServiceRecord {
    QString type;                          // e.g. "_raop._tcp"
    QString name;                          // the instance name shown to browsers
    quint16 port = 0;
    QList<QPair<QString, QString>> txt;    // key=value pairs, in this order

    bool operator==(const ServiceRecord &o) const
    {
        return type == o.type && name == o.name && port == o.port && txt == o.txt;
    }
};

class ServicePublisher {
public:
    virtual ~ServicePublisher() = default;
    virtual void publish(const ServiceRecord &record) = 0;
    // Withdraws every service published through this object.
    virtual void withdrawAll() = 0;
};

// The publisher of the system: the Avahi daemon (reached over the system bus). Without a daemon it logs
// so and publishes once one appears.
std::unique_ptr<ServicePublisher> makeAvahiPublisher();

} // namespace zv
