// The Avahi client behind ServicePublisher. Avahi runs its own thread (a threaded poll); every call into it
// from outside that thread holds the poll's lock, and its callbacks run on that thread with the lock held.
#include "platform/net/ServicePublisher.h"

#include <QDebug>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <memory>
#include <vector>

namespace zv {

namespace {

class AvahiPublisher final : public ServicePublisher {
public:
    AvahiPublisher()
    {
        m_poll = avahi_threaded_poll_new();
        if (!m_poll) {
            qWarning("Service advertisement: Avahi could not start its thread; nothing is advertised");
            return;
        }
        connectClient();
        if (avahi_threaded_poll_start(m_poll) < 0)
            qWarning("Service advertisement: the Avahi thread did not start; nothing is advertised");
    }

    ~AvahiPublisher() override
    {
        if (!m_poll)
            return;
        avahi_threaded_poll_stop(m_poll);
        if (m_retry)
            avahi_threaded_poll_get(m_poll)->timeout_free(m_retry);
        if (m_client)
            avahi_client_free(m_client); // frees the entry groups too
        avahi_threaded_poll_free(m_poll);
    }

    void publish(const ServiceRecord &record) override
    {
        if (!m_poll)
            return;
        avahi_threaded_poll_lock(m_poll);
        auto entry = std::make_unique<Entry>();
        entry->owner = this;
        entry->record = record;
        entry->name = fitLabel(record.name);
        Entry *e = entry.get();
        m_entries.push_back(std::move(entry));
        if (m_client && avahi_client_get_state(m_client) == AVAHI_CLIENT_S_RUNNING)
            add(e);
        avahi_threaded_poll_unlock(m_poll);
    }

    void withdrawAll() override
    {
        if (!m_poll)
            return;
        avahi_threaded_poll_lock(m_poll);
        for (auto &e : m_entries) {
            if (e->group)
                avahi_entry_group_free(e->group);
        }
        m_entries.clear();
        avahi_threaded_poll_unlock(m_poll);
    }

private:
    // A DNS label holds at most 63 bytes of UTF-8: a longer name is cut at a character boundary.
    static QString fitLabel(QString name)
    {
        while (name.toUtf8().size() > 63)
            name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
        return name;
    }

    struct Entry {
        AvahiPublisher *owner = nullptr;
        ServiceRecord record;
        QString name; // the record's name, or the alternative taken after a collision
        AvahiEntryGroup *group = nullptr;
    };

    static void clientChanged(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        auto *self = static_cast<AvahiPublisher *>(userdata);
        self->m_client = client; // also during avahi_client_new, before it returns
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            for (auto &e : self->m_entries)
                self->add(e.get());
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The host name changes; the services are registered again once the client runs.
            for (auto &e : self->m_entries) {
                if (e->group)
                    avahi_entry_group_reset(e->group);
            }
            break;
        case AVAHI_CLIENT_CONNECTING:
            qInfo("Service advertisement: no Avahi daemon is running; the services are advertised once one starts");
            break;
        case AVAHI_CLIENT_FAILURE:
            if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
                // The daemon went away: its groups go with the client; a new client waits for the next one.
                qInfo("Service advertisement: the Avahi daemon went away; waiting for it");
                for (auto &e : self->m_entries)
                    e->group = nullptr;
                avahi_client_free(client);
                self->m_client = nullptr;
                self->connectClient();
            } else {
                qWarning("Service advertisement: Avahi failed (%s)", avahi_strerror(avahi_client_errno(client)));
            }
            break;
        }
    }

    static void groupChanged(AvahiEntryGroup *group, AvahiEntryGroupState state, void *userdata)
    {
        auto *e = static_cast<Entry *>(userdata);
        e->group = group;
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            qInfo().noquote() << "Service advertisement: published" << e->record.type << "as" << e->name;
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            e->owner->rename(e);
            avahi_entry_group_reset(group);
            e->owner->add(e);
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            qWarning().noquote() << "Service advertisement: could not publish" << e->record.type << "-"
                                 << avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group)));
            break;
        default:
            break;
        }
    }

    // A client of the daemon (poll lock held, or before the poll runs). NO_FAIL: without a daemon it waits
    // for one and reports it through its state; without even a system bus it cannot be made, and is tried
    // again a while later, so that a daemon started after the program is still found.
    void connectClient()
    {
        int error = 0;
        m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AVAHI_CLIENT_NO_FAIL, &AvahiPublisher::clientChanged,
                                    this, &error);
        if (m_client)
            return;
        if (!m_toldNoClient)
            qInfo("Service advertisement: no Avahi daemon to reach (%s); trying again every %d s", avahi_strerror(error),
                  kRetrySeconds);
        m_toldNoClient = true;
        timeval when{};
        const AvahiPoll *api = avahi_threaded_poll_get(m_poll);
        avahi_elapse_time(&when, kRetrySeconds * 1000, 0);
        if (m_retry)
            api->timeout_update(m_retry, &when);
        else
            m_retry = api->timeout_new(api, &when, &AvahiPublisher::retry, this);
    }

    static void retry(AvahiTimeout *, void *userdata)
    {
        auto *self = static_cast<AvahiPublisher *>(userdata);
        if (!self->m_client)
            self->connectClient();
    }

    void rename(Entry *e)
    {
        char *alternative = avahi_alternative_service_name(e->name.toUtf8().constData());
        qInfo().noquote() << "Service advertisement: the name" << e->name << "is taken; using" << alternative;
        e->name = QString::fromUtf8(alternative);
        avahi_free(alternative);
    }

    // Adds the entry's service to its group and commits it (poll lock held).
    void add(Entry *e)
    {
        if (!m_client)
            return;
        if (!e->group) {
            e->group = avahi_entry_group_new(m_client, &AvahiPublisher::groupChanged, e);
            if (!e->group) {
                qWarning("Service advertisement: no entry group (%s)", avahi_strerror(avahi_client_errno(m_client)));
                return;
            }
        }
        if (!avahi_entry_group_is_empty(e->group))
            return;
        for (int attempt = 0; attempt < 16; ++attempt) {
            AvahiStringList *txt = nullptr;
            for (const auto &pair : e->record.txt)
                txt = avahi_string_list_add_pair(txt, pair.first.toUtf8().constData(), pair.second.toUtf8().constData());
            txt = avahi_string_list_reverse(txt); // add_pair prepends
            const int result = avahi_entry_group_add_service_strlst(
                e->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), e->name.toUtf8().constData(),
                e->record.type.toUtf8().constData(), nullptr, nullptr, e->record.port, txt);
            avahi_string_list_free(txt);
            if (result == AVAHI_ERR_COLLISION) {
                rename(e);
                continue;
            }
            if (result < 0) {
                qWarning().noquote() << "Service advertisement: could not add" << e->record.type << "-" << avahi_strerror(result);
                return;
            }
            const int committed = avahi_entry_group_commit(e->group);
            if (committed < 0)
                qWarning().noquote() << "Service advertisement: could not commit" << e->record.type << "-"
                                     << avahi_strerror(committed);
            return;
        }
    }

    static constexpr int kRetrySeconds = 5;
    AvahiThreadedPoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    AvahiTimeout *m_retry = nullptr;
    bool m_toldNoClient = false;
    std::vector<std::unique_ptr<Entry>> m_entries;
};

} // namespace

std::unique_ptr<ServicePublisher> makeAvahiPublisher() { return std::make_unique<AvahiPublisher>(); }

} // namespace zv
