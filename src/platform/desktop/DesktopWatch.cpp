#include "platform/desktop/DesktopWatch.h"

#include "platform/core/Error.h"
#include "platform/x11/SharedXConnection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

namespace zv {

namespace {

xcb_atom_t intern(xcb_connection_t *c, const QByteArray &name) { return internAtom(c, name.constData(), true); }

bool ownerPresent(xcb_connection_t *c, xcb_atom_t selection)
{
    auto r = xreply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return r && r->owner != XCB_WINDOW_NONE;
}

std::optional<std::uint32_t> cardinal(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property)
{
    const auto values = propertyValues32(c, w, property, XCB_ATOM_CARDINAL, 1);
    if (values.size() != 1)
        return std::nullopt;
    return values.front();
}

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

} // namespace

struct DesktopWatch::Impl {
    DesktopWatch *owner;
    // The shared connection: a property selection on the root window and the selection-owner events
    // are the same for every watch, so one client's selection serves all of them.
    std::shared_ptr<SharedXConnection> shared;
    SharedXConnection::ListenerId listener = 0;
    xcb_atom_t cmSelection = 0, currentDesktop = 0;
    std::uint8_t xfixesEvent = 0;
    bool compositing = true;
    std::optional<std::uint32_t> workspace;
    bool broken = false;

    explicit Impl(DesktopWatch *o) : owner(o) {}
    ~Impl()
    {
        if (shared)
            shared->unlisten(listener);
    }

    void open()
    {
        MaybeError error;
        shared = SharedXConnection::shared(&error);
        if (!shared) {
            logFailure("xcb_connect", 0, QStringLiteral("DesktopWatch: cannot open the X display"));
            return;
        }
        xcb_connection_t *conn = shared->get();
        const xcb_window_t root = shared->root();
        cmSelection = intern(conn, "_NET_WM_CM_S" + QByteArray::number(shared->x().screenNumber()));
        currentDesktop = intern(conn, "_NET_CURRENT_DESKTOP");
        // Added to what this client already selects on the root window.
        auto attributes = xreply(xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, root), nullptr));
        const std::uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
        if (shared->x().hasExtension(&xcb_xfixes_id)) {
            xreply(xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 5, 0), nullptr));
            xfixesEvent = xcb_get_extension_data(conn, &xcb_xfixes_id)->first_event;
            xcb_xfixes_select_selection_input(conn, root, cmSelection,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                                  XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        } else {
            logFailure("xcb_xfixes", 0, QStringLiteral("DesktopWatch: no XFixes; a compositor that starts later is missed"));
        }
        // Read after selecting, so that no change falls between the two.
        compositing = ownerPresent(conn, cmSelection);
        workspace = cardinal(conn, root, currentDesktop);
        listener = shared->listen([this](const xcb_generic_event_t &e) { heard(e); });
        // The round trips above may have queued events of other users that the socket will not announce.
        shared->readEvents();
    }

    void heard(const xcb_generic_event_t &e)
    {
        const std::uint8_t type = e.response_type & 0x7f;
        const bool relevant =
            (xfixesEvent && type == xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) ||
            (type == XCB_PROPERTY_NOTIFY && reinterpret_cast<const xcb_property_notify_event_t &>(e).atom == currentDesktop &&
             reinterpret_cast<const xcb_property_notify_event_t &>(e).window == shared->root());
        if (relevant)
            reread();
    }

    void reread()
    {
        if (!shared->isAlive()) {
            if (!broken)
                logFailure("xcb_poll_for_event", 0, QStringLiteral("DesktopWatch: the X connection broke"));
            broken = true;
            return;
        }
        const bool nowCompositing = ownerPresent(shared->get(), cmSelection);
        const auto nowWorkspace = cardinal(shared->get(), shared->root(), currentDesktop);
        if (nowCompositing == compositing && nowWorkspace == workspace)
            return;
        compositing = nowCompositing;
        workspace = nowWorkspace;
        if (owner->changed)
            owner->changed();
    }
};

DesktopWatch::DesktopWatch() : d(std::make_unique<Impl>(this))
{
    if (onX11())
        d->open();
}

DesktopWatch::~DesktopWatch() = default;

bool DesktopWatch::compositing() const { return d->compositing; }

std::optional<std::uint32_t> DesktopWatch::currentWorkspace() const { return d->workspace; }

bool x11CompositorRunning()
{
    const auto shared = SharedXConnection::shared();
    return shared && ownerPresent(shared->get(), intern(shared->get(), "_NET_WM_CM_S" + QByteArray::number(shared->x().screenNumber())));
}

} // namespace zv
