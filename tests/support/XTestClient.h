#pragma once
// A second X client for tests on the test display: presses keys through XTEST (which reach passive
// grabs like real ones), tries grabs of its own to see whether a combination is free, and names atoms.
// Header-only; a test that includes it links PkgConfig::xcb, xcb-keysyms and xcb-xtest.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zv::test {

class XTestClient {
public:
    XTestClient() : conn(xcb_connect(nullptr, nullptr)), syms(xcb_key_symbols_alloc(conn))
    {
        root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    }
    ~XTestClient()
    {
        xcb_key_symbols_free(syms);
        xcb_disconnect(conn);
    }
    XTestClient(const XTestClient &) = delete;
    XTestClient &operator=(const XTestClient &) = delete;

    bool ok() const { return !xcb_connection_has_error(conn); }
    xcb_keycode_t code(xcb_keysym_t sym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(syms, sym);
        const xcb_keycode_t c = codes ? codes[0] : 0;
        std::free(codes);
        return c;
    }
    void key(xcb_keysym_t sym, bool down)
    {
        xcb_test_fake_input(conn, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code(sym), XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_flush(conn);
    }
    // Presses and releases a key with one modifier held, then waits until the server has taken it all.
    void chord(xcb_keysym_t modifier, xcb_keysym_t sym)
    {
        key(modifier, true);
        key(sym, true);
        key(sym, false);
        key(modifier, false);
        sync();
    }
    // A round trip: everything sent before it has been handled by the server.
    void sync() { std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }
    std::uint16_t modifierState()
    {
        xcb_query_pointer_reply_t *r = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr);
        const std::uint16_t mask = r ? r->mask : 0;
        std::free(r);
        return mask;
    }
    bool grab(xcb_keysym_t sym, std::uint16_t mods)
    {
        xcb_generic_error_t *e = xcb_request_check(
            conn, xcb_grab_key_checked(conn, 0, root, mods, code(sym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(e);
        return !e;
    }
    // True when this client could take the grab (which it releases again at once).
    bool canGrab(xcb_keysym_t sym, std::uint16_t mods)
    {
        if (!grab(sym, mods))
            return false;
        xcb_ungrab_key(conn, code(sym), root, mods);
        sync();
        return true;
    }
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    xcb_connection_t *conn;
    xcb_key_symbols_t *syms;
    xcb_window_t root = 0;
};

} // namespace zv::test
