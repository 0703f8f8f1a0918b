// The overlay on the Xvfb display (two monitors, ZV-1 at +0+0 and ZV-2 at +1920+0, 1920 x 1080 each):
// XTEST pointer drags and key presses, test windows of another X client, and, for the look, the xcompmgr
// compositing manager started and stopped by the test.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <cstring>

#include "OverlayPrinters.h"
#include "platform/capture/Displays.h"
#include "platform/desktop/DesktopWatch.h"
#include "platform/desktop/X11WindowList.h"
#include "screen/overlay/SelectRectView.h"
#include "support/EventLoop.h"

using namespace zv;
using namespace zv::overlay;

namespace {

// A second X client: other programs' windows, and the user's pointer and keyboard through XTEST.
struct XClient {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t root = screen->root;
    xcb_key_symbols_t *syms = xcb_key_symbols_alloc(c);
    std::vector<xcb_window_t> windows;

    ~XClient()
    {
        for (xcb_window_t w : windows)
            xcb_destroy_window(c, w);
        xcb_delete_property(c, root, atom("_NET_CLIENT_LIST_STACKING"));
        sync();
        xcb_key_symbols_free(syms);
        xcb_disconnect(c);
    }

    xcb_atom_t atom(const char *name)
    {
        auto *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    xcb_window_t window(QRect g, std::uint32_t rgb, const char *title, bool overrideRedirect = false, bool map = true)
    {
        const xcb_window_t w = xcb_generate_id(c);
        const std::uint32_t values[] = {rgb, overrideRedirect ? 1u : 0u};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, std::int16_t(g.x()), std::int16_t(g.y()), std::uint16_t(g.width()),
                          std::uint16_t(g.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            std::uint32_t(std::strlen(title)), title);
        if (map)
            xcb_map_window(c, w);
        sync();
        windows.push_back(w);
        return w;
    }

    void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0)
    {
        xcb_test_fake_input(c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root : XCB_NONE,
                            std::int16_t(x), std::int16_t(y), 0);
        sync();
    }
    void moveTo(QPoint p) { fake(XCB_MOTION_NOTIFY, 0, p.x(), p.y()); }
    void button(bool down) { fake(down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1); }
    xcb_keycode_t escapeCode()
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(syms, XK_Escape);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }
    void tapEscape()
    {
        fake(XCB_KEY_PRESS, escapeCode());
        fake(XCB_KEY_RELEASE, escapeCode());
    }
    // Whether this client could take Escape for itself (nobody else holds it); gives it back at once.
    bool escapeFree()
    {
        xcb_generic_error_t *e = xcb_request_check(
            c, xcb_grab_key_checked(c, 0, root, 0, escapeCode(), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool free = !e;
        std::free(e);
        if (free)
            xcb_ungrab_key(c, escapeCode(), root, 0);
        sync();
        return free;
    }
};

// The user's drag, in root pixels, with pauses that let each step arrive.
void dragWith(XClient &x, QPoint from, QPoint to)
{
    x.moveTo(from);
    test::spin(0.15);
    x.button(true);
    test::spin(0.1);
    x.moveTo((from + to) / 2);
    test::spin(0.05);
    x.moveTo(to);
    test::spin(0.1);
    x.button(false);
}

std::unique_ptr<SelectRectView> showOverlay()
{
    auto view = std::make_unique<SelectRectView>();
    view->setGeometry(QGuiApplication::screens().first()->geometry());
    view->show();
    view->raise();
    EXPECT_TRUE(test::waitUntil([&] { return view->windowHandle() && view->windowHandle()->isExposed(); }, 10));
    test::spin(0.2);
    return view;
}

// The screen's pixels as the X server shows them (after compositing), in root pixels.
QImage shootRoot(QRect area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(QColor c) { return c.name().toStdString(); }

} // namespace

TEST(OverlayDisplay, DrawnRegionsAreExactInPixelsOnEachMonitor)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    XClient x;
    x.moveTo({960, 540});
    auto view = showOverlay();
    EXPECT_FALSE(view->translucent()); // no compositing manager here

    struct Case { const char *monitor; QPoint from, to; QRect rootCrop; };
    const Case cases[] = {
        {"ZV-1", {300, 200}, {700, 500}, {300, 200, 400, 300}},
        {"ZV-2", {1920 + 250, 450}, {1920 + 550, 150}, {1920 + 250, 150, 300, 300}},
    };
    for (const Case &c : cases) {
        view->model().cancelPickerAction(); // back to hovering (no owner to ask)
        x.moveTo(c.from);
        // Over another monitor the overlay's window follows the pointer there.
        const int left = c.from.x() < 1920 ? 0 : 1920;
        ASSERT_TRUE(test::waitUntil([&] { return view->geometry().x() == left && view->isVisible(); }, 10)) << c.monitor;
        test::spin(0.2);
        dragWith(x, c.from, c.to);
        ASSERT_TRUE(test::waitUntil([&] { return view->model().didFinishPicker(); }, 10)) << c.monitor;

        const OverlayChoice choice = view->chosenArea();
        EXPECT_EQ(choice.displayID, Displays::idForName(c.monitor));
        EXPECT_EQ(choice.windowNumber, 0u);
        const auto display = Displays::find(choice.displayID);
        ASSERT_TRUE(display);
        EXPECT_EQ(cropToRootPixels(QRectF(choice.crop), display->bounds), c.rootCrop) << c.monitor;

        // Without a compositor the selection is cut out of the window's shape: nothing paints over it.
        const QRegion shape = view->mask();
        const QRect local = c.rootCrop.translated(-left, 0);
        EXPECT_FALSE(shape.contains(local.center()));
        EXPECT_FALSE(shape.contains(local.topLeft()));
        EXPECT_TRUE(shape.contains(local.topLeft() - QPoint(4, 4)));
    }
}

TEST(OverlayDisplay, HoveringHighlightsAWindowAndAClickPicksIt)
{
    XClient x;
    x.moveTo({100, 1000});
    const xcb_window_t other = x.window({400, 300, 500, 350}, 0x00A05020, "Other program");
    auto view = showOverlay();
    std::vector<std::pair<bool, std::uint32_t>> calls;
    view->setSelectHander([&](bool finished, std::uint32_t w, QRectF) { calls.push_back({finished, w}); });

    struct Case { const char *name; bool ewmh; QRectF rect; };
    const Case cases[] = {
        // The root window's children: the window itself (y-up in the screen's frame).
        {"stacking by the X window tree", false, {400, 1080 - 300 - 350, 500, 350}},
        // A window manager's stacking list: the client with the frame the manager draws around it.
        {"stacking by the window manager", true, {395, 1080 - 275 - 380, 510, 380}},
    };
    for (const Case &c : cases) {
        if (c.ewmh) {
            const std::uint32_t extents[] = {5, 5, 25, 5};
            xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, other, x.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4, extents);
            xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, x.root, x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32, 1, &other);
            x.sync();
        }
        view->model().cancelPickerAction();
        x.moveTo({600, 450});
        ASSERT_TRUE(test::waitUntil([&] { return view->cropRect() == c.rect; }, 10)) << c.name << " " << view->cropRect();
        calls.clear();
        x.button(true);
        test::spin(0.1);
        x.button(false);
        ASSERT_TRUE(test::waitUntil([&] { return view->model().didFinishPicker(); }, 10)) << c.name;
        EXPECT_EQ(view->selectWindow(), other) << c.name;
        EXPECT_EQ(view->chosenArea().windowNumber, other);
        EXPECT_EQ(view->displayID(), Displays::idForName("ZV-1"));
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), std::make_pair(true, std::uint32_t(other))) << c.name;
    }
}

TEST(OverlayDisplay, WindowListInStackingOrderWithTitlesAndStates)
{
    XClient x;
    const xcb_window_t back = x.window({10, 10, 100, 100}, 0xFF0000, "Back");
    const xcb_window_t front = x.window({50, 50, 100, 100}, 0x00FF00, "Front");
    const xcb_window_t menu = x.window({60, 60, 30, 30}, 0x0000FF, "Menu", true);
    const xcb_window_t hidden = x.window({70, 70, 30, 30}, 0x0000FF, "Hidden", false, false);
    X11WindowList list;
    MaybeError error;
    const std::vector<X11WindowInfo> windows = list.windows(&error);
    ASSERT_FALSE(error);
    EXPECT_FALSE(list.fromWindowManager());
    auto indexOf = [&](xcb_window_t id) {
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (windows[i].id == id)
                return int(i);
        return -1;
    };
    ASSERT_GE(indexOf(back), 0);
    ASSERT_GE(indexOf(hidden), 0);
    EXPECT_LT(indexOf(hidden), indexOf(menu)); // front-most first: the last created is on top
    EXPECT_LT(indexOf(menu), indexOf(front));
    EXPECT_LT(indexOf(front), indexOf(back));
    const X11WindowInfo &f = windows[std::size_t(indexOf(front))];
    EXPECT_EQ(f.frame, QRect(50, 50, 100, 100));
    EXPECT_EQ(f.title, "Front");
    EXPECT_TRUE(f.onScreen);
    EXPECT_TRUE(f.pickable);
    EXPECT_FALSE(windows[std::size_t(indexOf(menu))].pickable);
    EXPECT_FALSE(windows[std::size_t(indexOf(hidden))].onScreen);
}

TEST(OverlayDisplay, EscapeCancelsButNotInTheProgramsOtherWindows)
{
    XClient x;
    x.moveTo({900, 500});
    auto view = showOverlay();
    int quits = 0, asked = 0;
    view->setQuitHander([&] { ++quits; });
    view->setShouldUpdateHander([&](bool, std::function<void(bool)> reply) {
        ++asked;
        reply(true);
    });

    // Picking, nothing chosen: Escape is held by the overlay, and ends it.
    EXPECT_FALSE(x.escapeFree());
    x.tapEscape();
    ASSERT_TRUE(test::waitUntil([&] { return quits == 1; }, 10));
    EXPECT_FALSE(view->model().monitoring());

    // A region chosen, and Escape typed into the program's settings window: the region stays.
    view->addMonitor();
    dragWith(x, {300, 300}, {600, 600});
    ASSERT_TRUE(test::waitUntil([&] { return view->model().didFinishPicker(); }, 10));
    EXPECT_TRUE(x.escapeFree()); // no longer picking: Escape is every program's again
    QWidget settings;
    settings.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    settings.setGeometry(1920 + 200, 200, 300, 200);
    settings.show();
    ASSERT_TRUE(test::waitUntil([&] { return settings.windowHandle() && settings.windowHandle()->isExposed(); }, 10));
    x.moveTo({1920 + 300, 300});
    settings.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == settings.windowHandle(); }, 10));
    x.tapEscape();
    test::spin(0.5);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(view->model().didFinishPicker());
    EXPECT_EQ(view->selectRect(), QRectF(300, 480, 300, 300));
    view->model().setDidFinishPicker(false); // picking again, but the settings window has the keyboard
    test::spin(0.2);
    EXPECT_TRUE(x.escapeFree());
    dragWith(x, {300, 300}, {600, 600});
    ASSERT_TRUE(test::waitUntil([&] { return view->model().didFinishPicker(); }, 10));

    // In the overlay's own window Escape asks the owner, who lets the region go.
    settings.hide();
    x.moveTo({900, 500});
    view->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == view->windowHandle(); }, 10));
    x.tapEscape();
    ASSERT_TRUE(test::waitUntil([&] { return asked == 1; }, 10));
    EXPECT_FALSE(view->model().didFinishPicker());
    EXPECT_EQ(quits, 1);
}

TEST(OverlayDisplay, TranslucentLookUnderACompositingManager)
{
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(compositor.waitForStarted(10000));
    ASSERT_TRUE(test::waitUntil([] { return x11CompositorRunning(); }, 10));
    {
        XClient x;
        x.moveTo({100, 1000});
        const QColor backdrop(0x20, 0x50, 0xA0);
        x.window({600, 100, 800, 600}, backdrop.rgb() & 0xFFFFFF, "Backdrop");
        auto view = showOverlay();
        EXPECT_TRUE(view->translucent());
        EXPECT_TRUE(view->mask().isEmpty());
        dragWith(x, {700, 200}, {1100, 500}); // crop (700, 580, 400 x 300) y-up: (700, 200) root
        ASSERT_TRUE(test::waitUntil([&] { return view->model().didFinishPicker(); }, 10));
        view->repaint();
        test::spin(0.6); // the compositor repaints

        const QImage shot = shootRoot({600, 100, 800, 600});
        auto at = [&](int rx, int ry) { return QColor(shot.pixel(rx - 600, ry - 100)); };
        const QColor dimmed(int(0x20 * 0.7), int(0x50 * 0.7), int(0xA0 * 0.7));

        // Inside the selection the window shows as it is; outside it is dimmed by black at 0.3.
        EXPECT_TRUE(near(at(800, 300), backdrop, 4)) << describe(at(800, 300));
        EXPECT_TRUE(near(at(650, 650), dimmed, 6)) << describe(at(650, 650));
        EXPECT_TRUE(near(at(1300, 300), dimmed, 6)) << describe(at(1300, 300));

        // The dashed border, 3 wide and centred 2 outside the selection: along the left edge dashes and
        // gaps alternate.
        int accent = 0, other = 0;
        for (int y = 220; y < 480; ++y)
            (near(at(698, y), QColor(0x3B, 0x99, 0xFC), 8) ? accent : other)++;
        EXPECT_GT(accent, 80) << accent << " of " << accent + other;
        EXPECT_GT(other, 80);
        EXPECT_TRUE(near(at(800, 300), backdrop, 4));

        // The corner handle sits on the selection's top-left corner.
        EXPECT_TRUE(near(at(700, 200), QColor(0x3B, 0x99, 0xFC), 10)) << describe(at(700, 200));

        // The size label above the selection, from the border's left: a dark plate with light text.
        const QRect label(698, 200 - 2 - 24, 90, 24);
        EXPECT_TRUE(near(at(label.left() + 4, label.center().y()),
                         QColor(int(dimmed.red() * 0.57), int(dimmed.green() * 0.57), int(dimmed.blue() * 0.57)), 8))
            << describe(at(label.left() + 4, label.center().y()));
        int brightest = 0;
        for (int ly = label.top() + 4; ly < label.bottom() - 4; ++ly)
            for (int lx = label.left() + 10; lx < label.right() - 10; ++lx)
                brightest = std::max(brightest, qGray(shot.pixel(lx - 600, ly - 100)));
        EXPECT_GT(brightest, 180);
        // Nothing of the label below its plate's bottom edge inside the selection.
        EXPECT_TRUE(near(at(740, 215), backdrop, 4)) << describe(at(740, 215));
    }
    compositor.terminate();
    compositor.waitForFinished(10000);
}
