#include "platform/x11/SharedXConnection.h"

#include <QSocketNotifier>

#include <vector>

namespace zv {

std::shared_ptr<SharedXConnection> SharedXConnection::shared(MaybeError *error)
{
    static std::weak_ptr<SharedXConnection> s_current;
    if (auto live = s_current.lock(); live && live->isAlive())
        return live;
    std::unique_ptr<XConnection> x = XConnection::open(error);
    if (!x)
        return nullptr;
    auto made = std::shared_ptr<SharedXConnection>(new SharedXConnection(std::move(x)));
    s_current = made;
    return made;
}

SharedXConnection::SharedXConnection(std::unique_ptr<XConnection> x) : m_x(std::move(x))
{
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_x->get()), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
}

SharedXConnection::~SharedXConnection()
{
    // The last holder may let go from inside a listener, that is inside the notifier's own signal.
    m_notifier->setEnabled(false);
    m_notifier.release()->deleteLater();
}

SharedXConnection::ListenerId SharedXConnection::listen(Listener listener)
{
    const ListenerId id = m_next++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void SharedXConnection::unlisten(ListenerId id) { m_listeners.erase(id); }

void SharedXConnection::readEvents()
{
    // A listener may drop the last holder of this connection; it ends after this pass.
    const std::shared_ptr<SharedXConnection> keep = shared_from_this();
    while (auto event = xreply(xcb_poll_for_event(m_x->get()))) {
        // Listeners may come and go while they are called: each of those present now is looked up
        // again before its call.
        std::vector<ListenerId> ids;
        ids.reserve(m_listeners.size());
        for (const auto &entry : m_listeners)
            ids.push_back(entry.first);
        for (const ListenerId id : ids) {
            const auto it = m_listeners.find(id);
            if (it == m_listeners.end())
                continue;
            const Listener listener = it->second; // a copy: the listener may unlisten itself
            listener(*event);
        }
    }
    if (!m_x->isAlive()) {
        logFailure("xcb_poll_for_event", xcb_connection_has_error(m_x->get()),
                   QStringLiteral("the shared X connection of the desktop broke"));
        m_notifier->setEnabled(false);
    }
}

} // namespace zv
