#pragma once
// The desktop layer's one X connection of this process, for the users that need neither a key grab nor
// an event selection that must end with them (the window list, the compositor and workspace watch):
// opened on first use from $DISPLAY, its events read on the main thread and handed to every listener.
//
// Holders keep it with a shared pointer. When the server closes it (the display went away) the next
// shared() opens a new one; holders of the old one see isAlive() false and let it go.
//
// Main thread only.
#include "platform/x11/XConnection.h"

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

namespace zv {

class SharedXConnection : public std::enable_shared_from_this<SharedXConnection> {
public:
    // The live shared connection; nullptr with an error (domain "Capture", kCaptureNoDisplay) when the
    // display cannot be opened.
    static std::shared_ptr<SharedXConnection> shared(MaybeError *error = nullptr);
    ~SharedXConnection();
    SharedXConnection(const SharedXConnection &) = delete;
    SharedXConnection &operator=(const SharedXConnection &) = delete;

    XConnection &x() { return *m_x; }
    xcb_connection_t *get() const { return m_x->get(); }
    xcb_window_t root() const { return m_x->root(); }
    bool isAlive() const { return m_x->isAlive(); }

    // Every event read from now on, until unlisten. A listener may unlisten itself, or another, while it
    // is called.
    using Listener = std::function<void(const xcb_generic_event_t &event)>;
    using ListenerId = std::uint64_t;
    ListenerId listen(Listener listener);
    void unlisten(ListenerId id);
    // Reads and hands out what has arrived (also after a round trip that may have queued events the
    // socket will not announce again).
    void readEvents();

private:
    explicit SharedXConnection(std::unique_ptr<XConnection> x);
    std::unique_ptr<XConnection> m_x;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<ListenerId, Listener> m_listeners;
    ListenerId m_next = 1;
};

} // namespace zv
