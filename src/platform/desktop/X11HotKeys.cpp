/*
 * Registers global shortcuts as X key grabs and turns the key events they bring into calls of one
 * press handler with the id of the matching grab. grab() connects when needed, translates the key
 * symbol and modifier flags to keycodes and X mask bits, and grabs each combination once per
 * lock-key variant. readEvents(), driven by a socket notifier, strips the lock bits again and
 * looks the press up among the grabs. Key symbols, root windows and grabs belong to the current
 * connection, and disconnect() drops them together.
 */
#include "platform/desktop/X11HotKeys.h"

#include "platform/x11/XConnection.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <algorithm>
#include <map>
#include <vector>

namespace zv {

namespace {

// Caps Lock and the pointer button bits are left out, so neither changes which shortcut a press
// matches.
constexpr std::uint16_t kModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2 |
                                        XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

MaybeError x11Error(int code, const QString &message) { return Error(QStringLiteral("X11HotKeys"), code, message); }

} // namespace

struct X11HotKeys::Impl {
    struct Grab {
        // The keys that type the symbol, without duplicates; a press of any of them counts.
        std::vector<xcb_keycode_t> keycodes;
        // Without the lock bits, which are added request by request.
        std::uint16_t mods = 0;
    };

    // A connection of its own: a key grab belongs to the client that made it, and two grabs of one
    // combination by one client are one grab; the overlay's Escape released on a shared connection would
    // release another user's grab of it.
    std::unique_ptr<XConnection> x;
    xcb_connection_t *conn = nullptr;
    xcb_key_symbols_t *syms = nullptr;
    std::vector<xcb_window_t> roots;
    std::uint16_t numLockMask = 0, altMask = 0, superMask = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    std::map<GrabId, Grab> grabs;
    // Starts at 1 because 0 means failure in grab() and no match in dispatchPress(). A reconnect
    // does not reset it, so an id from a lost connection does not name a newer grab.
    GrabId next = 1;
    PressHandler handler;
    // The last key release seen: the server's auto-repeat sends a release and a press with the same
    // time stamp while a key is held, and a held shortcut is still one press.
    xcb_keycode_t releasedCode = 0;
    // X keycodes begin at 8, so the initial zeros match no real press.
    xcb_timestamp_t releasedAt = 0;

    ~Impl() { disconnect(); }

    void disconnect()
    {
        // The notifier watches the connection's descriptor, and freeing the symbol table still
        // uses the connection; both must go before x.reset() closes it.
        notifier.reset();
        if (syms)
            xcb_key_symbols_free(syms);
        syms = nullptr;
        x.reset();
        conn = nullptr;
        roots.clear();
        grabs.clear();
    }

    MaybeError connect()
    {
        // A live connection is kept with its grabs. When a dead one is replaced, its grabs are
        // forgotten and not made again.
        if (x && x->isAlive())
            return std::nullopt;
        disconnect();
        x = XConnection::open(nullptr);
        if (!x)
            return x11Error(0, QStringLiteral("cannot open the X display"));
        conn = x->get();
        syms = xcb_key_symbols_alloc(conn);
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(conn)); it.rem; xcb_screen_next(&it))
            roots.push_back(it.data->root);
        // Needs the symbol table allocated above to turn keycodes into symbols.
        readModifierMap();
        notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        return std::nullopt;
    }

    // Which of Mod1...Mod5 carry Num Lock, Alt and Super depends on the keyboard map; ask the server.
    void readModifierMap()
    {
        // Zero stands for "not found": grab() then refuses Alt or Super, and lockVariants() leaves
        // Num Lock out.
        numLockMask = altMask = superMask = 0;
        auto reply = xreply(xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr));
        if (!reply)
            return;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply.get());
        const int perModifier = reply->keycodes_per_modifier;
        // The reply is a flat table of eight rows (Shift, Lock, Control, Mod1 to Mod5), each
        // perModifier wide. With a width of 4, Mod2 is row 4, entries 16 to 19, and its mask bit
        // is 1 << 4 = 0x10. Unused entries hold 0.
        for (int mod = 3; mod < 8; ++mod) { // Mod1 ... Mod5
            for (int k = 0; k < perModifier; ++k) {
                const xcb_keycode_t code = codes[mod * perModifier + k];
                if (!code)
                    continue;
                for (int col = 0; col < 4; ++col) {
                    const xcb_keysym_t sym = xcb_key_symbols_get_keysym(syms, code, col);
                    const auto bit = std::uint16_t(1u << mod);
                    // Num Lock collects the bits of all rows it is found in; Alt and Super keep
                    // the first.
                    if (sym == XK_Num_Lock)
                        numLockMask |= bit;
                    else if ((sym == XK_Alt_L || sym == XK_Alt_R) && !altMask)
                        altMask = bit;
                    else if ((sym == XK_Super_L || sym == XK_Super_R) && !superMask)
                        superMask = bit;
                }
            }
        }
    }

    // The server compares a key grab's modifiers exactly, so a shortcut grabbed without Caps Lock
    // would go dead while it is on. With Num Lock at 0x10 the variants are 0, 0x02, 0x10 and 0x12.
    std::vector<std::uint16_t> lockVariants() const
    {
        std::vector<std::uint16_t> v{0, XCB_MOD_MASK_LOCK};
        if (numLockMask) {
            v.push_back(numLockMask);
            v.push_back(std::uint16_t(numLockMask | XCB_MOD_MASK_LOCK));
        }
        return v;
    }

    void ungrabKeys(const Grab &g)
    {
        // Must walk the same roots, keycodes and variants as grab(), or some combinations would
        // stay grabbed.
        for (xcb_window_t root : roots)
            for (xcb_keycode_t code : g.keycodes)
                for (std::uint16_t lock : lockVariants())
                    xcb_ungrab_key(conn, code, root, std::uint16_t(g.mods | lock));
        xcb_flush(conn);
    }

    void readEvents()
    {
        if (!conn)
            return;
        while (auto event = xreply(xcb_poll_for_event(conn))) {
            // The top bit only marks events made with SendEvent.
            const auto type = event->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event.get());
                // The release of an auto-repeat pair comes first and is stored below. After a
                // release at time 5000, a press of that key at 5000 is a repeat, while one at 5120
                // is a new press.
                const bool repeat = press->detail == releasedCode && press->time == releasedAt;
                // With Alt on Mod1 and Num Lock on Mod2, Ctrl+Alt under Num Lock arrives as 0x1c
                // and is looked up as 0x0c.
                if (!repeat)
                    dispatchPress(press->detail, std::uint16_t(press->state & kModifierBits & ~numLockMask));
            } else if (type == XCB_KEY_RELEASE) {
                const auto *release = reinterpret_cast<xcb_key_release_event_t *>(event.get());
                releasedCode = release->detail;
                releasedAt = release->time;
            } else if (type == XCB_MAPPING_NOTIFY) {
                xcb_refresh_keyboard_mapping(syms, reinterpret_cast<xcb_mapping_notify_event_t *>(event.get()));
            }
        }
        // xcb_poll_for_event returns null for an empty queue and for a broken connection alike;
        // this check tells them apart.
        if (const int status = xcb_connection_has_error(conn)) {
            logFailure("xcb_poll_for_event", status, QStringLiteral("the X connection of the hot keys broke"));
            disconnect();
        }
    }

    void dispatchPress(xcb_keycode_t code, std::uint16_t mods)
    {
        GrabId hit = 0;
        for (const auto &[id, g] : grabs) {
            if (g.mods == mods && std::find(g.keycodes.begin(), g.keycodes.end(), code) != g.keycodes.end()) {
                hit = id;
                break;
            }
        }
        // Runs after the loop, so a handler that grabs or ungrabs does not change the map under
        // its iterator. If two grabs match, the lower id wins.
        if (hit && handler)
            handler(hit);
    }
};

X11HotKeys::X11HotKeys() : d(std::make_unique<Impl>()) {}

X11HotKeys::~X11HotKeys()
{
    // disconnect() empties grabs together with conn, so conn is set whenever there is an entry
    // here.
    for (const auto &entry : d->grabs)
        d->ungrabKeys(entry.second);
}

GlobalHotKeys::GrabId X11HotKeys::grab(std::uint32_t keysym, unsigned modifiers, MaybeError *error)
{
    auto fail = [error](MaybeError e) -> GrabId {
        if (error)
            *error = std::move(e);
        return 0;
    };
    // Comes first because the modifier masks and key symbols used below are read from the
    // connection.
    if (MaybeError e = d->connect())
        return fail(std::move(e));

    Impl::Grab g;
    if (modifiers & HotKeyControl)
        g.mods |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HotKeyShift)
        g.mods |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HotKeyAlt) {
        if (!d->altMask)
            return fail(x11Error(0, QStringLiteral("the keyboard map has no Alt modifier")));
        g.mods |= d->altMask;
    }
    if (modifiers & HotKeySuper) {
        if (!d->superMask)
            return fail(x11Error(0, QStringLiteral("the keyboard map has no Super modifier")));
        g.mods |= d->superMask;
    }
    if (auto codes = xreply(xcb_key_symbols_get_keycode(d->syms, keysym))) {
        for (const xcb_keycode_t *c = codes.get(); *c != XCB_NO_SYMBOL; ++c)
            if (std::find(g.keycodes.begin(), g.keycodes.end(), *c) == g.keycodes.end())
                g.keycodes.push_back(*c);
    }
    if (g.keycodes.empty())
        return fail(x11Error(0, QStringLiteral("no key of the keyboard map types key symbol 0x%1").arg(keysym, 0, 16)));

    // The requests go out before an answer is awaited, which saves a round trip per grab. One
    // screen, one keycode and a known Num Lock make 4 requests. The async modes keep keyboard and
    // pointer events flowing while a grab is active.
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_window_t root : d->roots)
        for (xcb_keycode_t code : g.keycodes)
            for (std::uint16_t lock : d->lockVariants())
                cookies.push_back(xcb_grab_key_checked(d->conn, 0, root, std::uint16_t(g.mods | lock), code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    int refused = 0;
    for (xcb_void_cookie_t cookie : cookies) {
        if (auto e = xreply(xcb_request_check(d->conn, cookie)))
            refused = refused ? refused : e->error_code;
    }
    // Waiting for the checks may have queued events that the socket notifier will not announce again.
    QTimer::singleShot(0, d->notifier.get(), [impl = d.get()] { impl->readEvents(); });
    // Some variants may have been granted before another was refused. Releasing the whole set
    // leaves no half-grabbed shortcut, and releasing a combination that is not held has no effect.
    if (refused) {
        d->ungrabKeys(g);
        return fail(x11Error(refused, refused == XCB_ACCESS ? QStringLiteral("another program holds this key combination")
                                                            : QStringLiteral("the X server refused the key grab")));
    }
    const GrabId id = d->next++;
    d->grabs.emplace(id, std::move(g));
    return id;
}

void X11HotKeys::ungrab(GrabId id)
{
    // An id that is unknown, 0, or from a lost connection is ignored.
    auto it = d->grabs.find(id);
    if (it == d->grabs.end())
        return;
    if (d->conn)
        d->ungrabKeys(it->second);
    d->grabs.erase(it);
}

void X11HotKeys::setPressHandler(PressHandler handler) { d->handler = std::move(handler); }

} // namespace zv
