/*
 * Follows the pointer over the whole screen through raw XInput events on the root window, and
 * reports motion and the presses and releases of buttons 1 and 3 to a handler. start() opens a
 * connection and selects the events; a socket notifier then drives readEvents(), which merges
 * motion, and report() asks the server for position, button state and the windows under the
 * pointer. conn doubles as the running flag: close() clears it, and the read loop tests it on each
 * round.
 */
#include "platform/desktop/X11PointerMonitor.h"

#include "platform/x11/XConnection.h"

#include <QSocketNotifier>
#include <QTimer>

#include <memory>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace zv {

namespace {

MaybeError monitorError(int code, const QString &message)
{
    return Error(QStringLiteral("X11PointerMonitor"), code, message);
}

} // namespace

struct X11PointerMonitor::Impl {
    // A connection of its own: the XInput selection on the root window belongs to its connection and
    // ends with it, so a monitor that stops ends its own selection and no other's.
    std::unique_ptr<XConnection> x;
    xcb_connection_t *conn = nullptr;
    xcb_window_t root = 0;
    // Tells XInput's generic events from those of other extensions; the server assigns it, so it
    // is read anew in open().
    std::uint8_t xiOpcode = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    Handler handler;
    OwnWindowTest isOwn;
    // The first read is queued on the notifier, which outlives a closed monitor until its deleteLater
    // runs; the read then finds this gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ~Impl() { close(); }

    void close()
    {
        // close() may run inside the notifier's own signal (a handler that stops the monitor).
        if (notifier) {
            // Switched off before x closes the descriptor it watches; the deletion itself waits
            // for the event loop.
            notifier->setEnabled(false);
            notifier.release()->deleteLater();
        }
        x.reset();
        conn = nullptr;
    }

    MaybeError open()
    {
        x = XConnection::open(nullptr);
        if (!x)
            return monitorError(0, QStringLiteral("cannot open the X display"));
        conn = x->get();
        root = x->root();
        if (!x->hasExtension(&xcb_input_id)) {
            close();
            return monitorError(0, QStringLiteral("the X server has no XInput extension"));
        }
        xiOpcode = xcb_get_extension_data(conn, &xcb_input_id)->major_opcode;
        // An XInput 2 client must announce its version before it selects events. A missing reply
        // counts as too old; 2.1 is refused and 2.2 passes.
        auto version = xreply(xcb_input_xi_query_version_reply(conn, xcb_input_xi_query_version(conn, 2, 2), nullptr));
        const bool ok = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 2));
        if (!ok) {
            close();
            return monitorError(0, QStringLiteral("the X server has no XInput 2.2"));
        }
        // The request expects the mask words directly behind their header, with mask_len counting
        // 32-bit words, so both sit in one struct.
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t mask;
        } mask{};
        // Master devices only: the physical devices behind them would report the same motion
        // again.
        mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
        mask.head.mask_len = 1;
        mask.mask = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
        // Raw events can be selected only on a root window. The checked form waits for the
        // server's verdict, so a refusal reaches the caller of start().
        if (auto e = xreply(xcb_request_check(conn, xcb_input_xi_select_events_checked(conn, root, 1, &mask.head)))) {
            const int code = e->error_code;
            close();
            return monitorError(code, QStringLiteral("the X server refused the pointer events"));
        }
        notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        // Events that arrived while we waited for the reply are not announced again.
        QTimer::singleShot(0, notifier.get(), [this, alive = std::weak_ptr<bool>(alive)] {
            if (!alive.expired())
                readEvents();
        });
        return std::nullopt;
    }

    void report(Event::Kind kind, int button)
    {
        // Raw events carry device values and no screen position, so the position is the one at the
        // time of this query, slightly after the event.
        auto p = xreply(xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr));
        if (!p)
            return;
        Event ev;
        ev.kind = kind;
        ev.button = button;
        ev.root = QPoint(p->root_x, p->root_y);
        ev.leftHeld = (p->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0;
        // The queried state can be ahead of the event: in a quick click the button may already be
        // up when its press is read. For button 1 the event itself therefore decides, and the
        // other events use the mask.
        if (kind == Event::Press && button == 1)
            ev.leftHeld = true;
        else if (kind == Event::Release && button == 1)
            ev.leftHeld = false;
        // From the root's child down to the deepest window under the pointer (a window manager's frame
        // holds the client window).
        xcb_window_t w = p->child;
        // The test sees the outermost window first, then its children, with a round trip per level
        // and at most 8 levels. The walk ends at the first own window or where no child lies under
        // the pointer.
        for (int depth = 0; w && depth < 8 && !ev.overOwnWindow; ++depth) {
            ev.overOwnWindow = isOwn && isOwn(w);
            auto q = xreply(xcb_query_pointer_reply(conn, xcb_query_pointer(conn, w), nullptr));
            w = q ? q->child : 0;
        }
        if (handler)
            handler(ev);
    }

    void readEvents()
    {
        if (!conn)
            return;
        bool motion = false;
        // Tested on each round because a handler may stop the monitor from inside report().
        while (conn) {
            auto event = xreply(xcb_poll_for_event(conn));
            if (!event)
                break;
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
                const auto *ge = reinterpret_cast<xcb_ge_generic_event_t *>(event.get());
                if (ge->extension == xiOpcode) {
                    if (ge->event_type == XCB_INPUT_RAW_MOTION) {
                        // Motion is only noted here, since each report costs round trips. Motion,
                        // motion, press, motion in one read gives three reports: Motion, Press,
                        // Motion.
                        motion = true;
                    } else if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS ||
                               ge->event_type == XCB_INPUT_RAW_BUTTON_RELEASE) {
                        // Raw press and release events share one layout, so one cast serves both.
                        const auto *b = reinterpret_cast<xcb_input_raw_button_press_event_t *>(event.get());
                        const int button = int(b->detail);
                        // Other buttons, the wheel's among them, are dropped and leave noted
                        // motion waiting.
                        if (button == 1 || button == 3) {
                            if (motion)
                                report(Event::Motion, 0);
                            motion = false;
                            report(ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS ? Event::Press : Event::Release, button);
                        }
                    }
                }
            }
        }
        if (motion && conn)
            report(Event::Motion, 0);
        // The loop also ends when the connection breaks. The error must be read before close(),
        // which gives up the connection that holds it.
        if (conn && xcb_connection_has_error(conn)) {
            logFailure("xcb_poll_for_event", xcb_connection_has_error(conn),
                       QStringLiteral("the X connection of the pointer monitor broke"));
            close();
        }
    }
};

X11PointerMonitor::X11PointerMonitor() : d(std::make_unique<Impl>()) {}
X11PointerMonitor::~X11PointerMonitor() = default;

MaybeError X11PointerMonitor::start(Handler handler, OwnWindowTest isOwnWindow)
{
    // Starting again replaces the earlier run. The handler and the window test are in place before
    // open(), so the first read already finds them.
    d->close();
    d->handler = std::move(handler);
    d->isOwn = std::move(isOwnWindow);
    return d->open();
}

void X11PointerMonitor::stop()
{
    d->close();
    d->handler = nullptr;
    d->isOwn = nullptr;
}

// Also false after a failed start or a broken connection, as both leave conn null.
bool X11PointerMonitor::running() const { return d->conn != nullptr; }

} // namespace zv
