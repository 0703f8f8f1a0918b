/*
 * Follows the compositor selection and the current workspace over an XCB connection of its own and
 * calls the owner back when either value differs from the last one seen. open() connects,
 * subscribes to changes, takes a first reading and ties the socket to the Qt event loop. From then
 * on readEvents() drains the queue and treats a matching event only as a hint to query both values
 * again. On a platform other than xcb nothing is opened and the initial values stand.
 * x11CompositorRunning() is independent of this and asks once over a short-lived connection.
 */
#include "platform/desktop/DesktopWatch.h"

#include "platform/core/Error.h"
#include "platform/x11/XConnection.h"

#include <QGuiApplication>
#include <QSocketNotifier>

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
    // No value is kept apart from the value 0, which is a valid workspace number.
    if (values.size() != 1)
        return std::nullopt;
    return values.front();
}

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

} // namespace

struct DesktopWatch::Impl {
    DesktopWatch *owner;
    xcb_connection_t *conn = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t cmSelection = 0, currentDesktop = 0;
    std::uint8_t xfixesEvent = 0;
    bool compositing = true;
    std::optional<std::uint32_t> workspace;
    std::unique_ptr<QSocketNotifier> notifier;

    explicit Impl(DesktopWatch *o) : owner(o) {}
    ~Impl()
    {
        // The notifier watches the connection's descriptor, so it must go before xcb_disconnect()
        // closes that descriptor.
        notifier.reset();
        if (conn)
            xcb_disconnect(conn);
    }

    void open()
    {
        int screenNumber = 0;
        conn = xcb_connect(nullptr, &screenNumber);
        // xcb_connect() returns an object even when it fails, so the error has to be asked for and
        // the object still released. The null pointer set afterwards keeps the destructor from
        // releasing it twice.
        if (const int status = xcb_connection_has_error(conn)) {
            logFailure("xcb_connect", status, QStringLiteral("DesktopWatch: cannot open the X display"));
            xcb_disconnect(conn);
            conn = nullptr;
            return;
        }
        auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        // Steps to the screen the display name selects: for ":0.1" screenNumber is 1, so one step
        // is made and the selection below is _NET_WM_CM_S1.
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        root = it.data->root;
        cmSelection = intern(conn, "_NET_WM_CM_S" + QByteArray::number(screenNumber));
        currentDesktop = intern(conn, "_NET_CURRENT_DESKTOP");
        const std::uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Workspace changes arrive as property changes on the root window, which the server
        // reports only to clients that ask for them.
        xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &propertyChanges);
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(conn, &xcb_xfixes_id);
        if (ext && ext->present) {
            // XFixes requires a client to announce its version before it makes other requests. The
            // answer itself is not used, only freed.
            std::free(xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 5, 0), nullptr));
            xfixesEvent = ext->first_event;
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
        notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    }

    void readEvents()
    {
        bool again = false;
        while (xcb_generic_event_t *e = xcb_poll_for_event(conn)) {
            // The top bit marks an event sent by another client: 156 becomes 28, which is
            // XCB_PROPERTY_NOTIFY.
            const std::uint8_t type = e->response_type & 0x7f;
            // The server assigns the extension's event numbers at run time, hence the stored base.
            // A base of 0 means XFixes is absent, and the selection test is then skipped.
            if (xfixesEvent && type == xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
                again = true;
            else if (type == XCB_PROPERTY_NOTIFY && reinterpret_cast<xcb_property_notify_event_t *>(e)->atom == currentDesktop)
                again = true;
            std::free(e);
        }
        if (xcb_connection_has_error(conn)) {
            logFailure("xcb_poll_for_event", xcb_connection_has_error(conn), QStringLiteral("DesktopWatch: the X connection broke"));
            // Nothing more can be read from a broken connection, so the notifier stops and the
            // last known values stay in force.
            notifier->setEnabled(false);
            return;
        }
        // Other root properties change too; those events end here without a round trip to the
        // server.
        if (!again)
            return;
        const bool nowCompositing = ownerPresent(conn, cmSelection);
        const auto nowWorkspace = cardinal(conn, root, currentDesktop);
        // A compositor that was replaced within one batch of events leaves both values as they
        // were, so no callback follows.
        if (nowCompositing == compositing && nowWorkspace == workspace)
            return;
        // Stored before the callback, so a handler that calls compositing() or currentWorkspace()
        // gets the new values.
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
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    bool running = false;
    // Without a display the answer stays false, and the failed connection object is still released
    // below.
    if (!xcb_connection_has_error(c))
        running = ownerPresent(c, intern(c, "_NET_WM_CM_S" + QByteArray::number(screenNumber)));
    xcb_disconnect(c);
    return running;
}

} // namespace zv
