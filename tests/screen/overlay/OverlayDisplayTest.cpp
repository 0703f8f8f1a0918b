// The overlay on the test desktop (two monitors, ZV-1 at +0+0 and ZV-2 at +1920+0, 1920 x 1080 each;
// bare, or a window manager with a tray, without or with a compositor): XTEST pointer drags, clicks and
// key presses, windows of another X client, the look as the X server shows it, and, where none runs,
// the xcompmgr compositing manager started and stopped under a shown overlay.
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
#include "screen/overlay/OverlayWindowShape.h"
#include "screen/overlay/SelectRectView.h"
#include "support/EventLoop.h"
#include "support/ProgramWindows.h"

using namespace zv;
using namespace zv::overlay;

namespace {

// A second X client: other programs' windows, and the user's pointer and keyboard through XTEST.
struct XClient : test::ProgramWindows {
    xcb_window_t root = screen->root;
    xcb_key_symbols_t *syms = xcb_key_symbols_alloc(c);

    ~XClient()
    {
        if (!windowManager())
            xcb_delete_property(c, root, atom("_NET_CLIENT_LIST_STACKING"));
        sync();
        xcb_key_symbols_free(syms);
    }
    xcb_window_t window(QRect g, std::uint32_t rgb, const char *title, bool overrideRedirect = false, bool map = true)
    {
        return createWindow(g, rgb, title, overrideRedirect, map);
    }
    QRect client(xcb_window_t w) { return ProgramWindows::frame(w); }
    QRect frame(xcb_window_t w) { return decoratedFrame(w); }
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

// Another program's window on the first monitor, placed and settled, the pointer away from it.
xcb_window_t otherProgram(XClient &x)
{
    x.moveTo({100, 1000});
    const xcb_window_t other = x.window({400, 300, 500, 350}, 0x00A05020, "Other program");
    x.settle(other);
    return other;
}

std::unique_ptr<SelectRectView> showOverlay()
{
    auto view = std::make_unique<SelectRectView>();
    view->setGeometry(QGuiApplication::screens().first()->geometry());
    view->show();
    view->raise();
    view->restacked();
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
    EXPECT_EQ(view->translucent(), x11CompositorRunning());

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

        // Without a compositor the window exists only where it draws: around the selection, and on it
        // only with the handles, which a recording hides.
        if (!view->translucent()) {
            const QRect local = c.rootCrop.translated(-left, 0);
            EXPECT_TRUE(view->windowShape()->region().contains(local.topLeft())) << c.monitor; // a handle
            view->setEnabled(false);
            const QRegion shape = view->windowShape()->region();
            EXPECT_FALSE(shape.intersects(local)) << c.monitor;
            EXPECT_TRUE(shape.contains(local.topLeft() - QPoint(2, 2))) << c.monitor;
            EXPECT_FALSE(shape.contains(local.topLeft() - QPoint(40, 40))) << c.monitor;
            view->setEnabled(true);
        }
    }
}

TEST(OverlayDisplay, HoveringHighlightsAWindowAndAClickPicksIt)
{
    XClient x;
    const xcb_window_t other = otherProgram(x);
    auto view = showOverlay();
    std::vector<std::pair<bool, std::uint32_t>> calls;
    view->setSelectHander([&](bool finished, std::uint32_t w, QRectF) { calls.push_back({finished, w}); });

    // y-up in the screen's frame.
    auto offered = [](QRect root) { return QRectF(root.x(), 1080 - root.y() - root.height(), root.width(), root.height()); };
    struct Case { const char *name; bool fakeManager; QRectF rect; };
    std::vector<Case> cases;
    if (x.windowManager()) {
        // The client with the frame the window manager draws around it.
        cases.push_back({"stacking by the window manager", false, offered(x.frame(other))});
    } else {
        cases.push_back({"stacking by the X window tree", false, {400, 1080 - 300 - 350, 500, 350}});
        // A window manager's stacking list, as one would publish it.
        cases.push_back({"stacking by a window manager's list", true, {395, 1080 - 275 - 380, 510, 380}});
    }
    for (const Case &c : cases) {
        if (c.fakeManager) {
            const std::uint32_t extents[] = {5, 5, 25, 5};
            xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, other, x.atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4, extents);
            xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, x.root, x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32, 1, &other);
            x.sync();
        }
        view->model().cancelPickerAction();
        x.moveTo({600, 450});
        ASSERT_TRUE(test::waitUntil([&] { return view->cropRect() == c.rect; }, 10)) << c.name << " " << view->cropRect();
        calls.clear();
        x.pressed();
        x.button(true);
        test::spin(0.1);
        x.button(false);
        ASSERT_TRUE(test::waitUntil([&] { return view->model().didFinishPicker(); }, 10)) << c.name;
        EXPECT_EQ(view->selectWindow(), other) << c.name;
        EXPECT_EQ(view->chosenArea().windowNumber, other);
        EXPECT_EQ(view->displayID(), Displays::idForName("ZV-1"));
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), std::make_pair(true, std::uint32_t(other))) << c.name;
        // The click that picked it was the overlay's: the window never saw it.
        EXPECT_FALSE(x.pressed()) << c.name;
    }
}

TEST(OverlayDisplay, ClicksReachOtherProgramsOnlyOnceTheOverlayIsOff)
{
    XClient x;
    const xcb_window_t other = otherProgram(x);
    auto view = showOverlay();
    const QPoint inside = x.client(other).center();

    // Picking: a drag over the window draws a region, the window hears nothing of it.
    x.pressed();
    dragWith(x, inside - QPoint(100, 100), inside + QPoint(100, 80));
    ASSERT_TRUE(test::waitUntil([&] { return view->model().didFinishPicker(); }, 10));
    test::spin(0.3);
    EXPECT_FALSE(x.pressed());

    // Recording: the overlay is off and lets the pointer through, its frame's window manager included
    // (a window manager never handles it).
    view->setEnabled(false);
    view->windowHandle()->setFlag(Qt::WindowTransparentForInput, true);
    test::spin(0.3);
    for (const QPoint &at : {inside, inside - QPoint(150, 100)}) {
        x.moveTo(at);
        test::spin(0.1);
        x.button(true);
        x.button(false);
        EXPECT_TRUE(test::waitUntil([&] { return x.pressed(); }, 3)) << at.x() << "," << at.y();
    }
}

TEST(OverlayDisplay, WindowListInStackingOrderWithTitlesAndStates)
{
    XClient x;
    const xcb_window_t back = x.window({10, 10, 100, 100}, 0xFF0000, "Back");
    const xcb_window_t front = x.window({50, 50, 100, 100}, 0x00FF00, "Front");
    const xcb_window_t menu = x.window({60, 60, 30, 30}, 0x0000FF, "Menu", true);
    const xcb_window_t hidden = x.window({70, 70, 30, 30}, 0x0000FF, "Hidden", false, false);
    x.settle(front);
    X11WindowList list;
    MaybeError error;
    const std::vector<X11WindowInfo> windows = list.windows(&error);
    ASSERT_FALSE(error);
    auto indexOf = [&](xcb_window_t id) {
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (windows[i].id == id)
                return int(i);
        return -1;
    };
    ASSERT_GE(indexOf(back), 0);
    EXPECT_LT(indexOf(front), indexOf(back)); // front-most first: the last created is on top
    const X11WindowInfo &f = windows[std::size_t(indexOf(front))];
    EXPECT_EQ(f.title, "Front");
    EXPECT_TRUE(f.onScreen);
    EXPECT_TRUE(f.pickable);
    if (x.windowManager()) {
        // The manager's clients only, each with its frame.
        EXPECT_TRUE(list.fromWindowManager());
        EXPECT_EQ(f.frame, x.frame(front));
        EXPECT_EQ(indexOf(menu), -1);
        EXPECT_EQ(indexOf(hidden), -1);
    } else {
        EXPECT_FALSE(list.fromWindowManager());
        EXPECT_EQ(f.frame, QRect(50, 50, 100, 100));
        ASSERT_GE(indexOf(hidden), 0);
        EXPECT_LT(indexOf(hidden), indexOf(menu));
        EXPECT_LT(indexOf(menu), indexOf(front));
        EXPECT_FALSE(windows[std::size_t(indexOf(menu))].pickable);
        EXPECT_FALSE(windows[std::size_t(indexOf(hidden))].onScreen);
    }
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
    test::spin(0.3); // a window manager gives the focus to what is left
    x.moveTo({900, 500});
    view->activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::focusWindow() == view->windowHandle(); }, 10));
    x.tapEscape();
    ASSERT_TRUE(test::waitUntil([&] { return asked == 1; }, 10));
    EXPECT_FALSE(view->model().didFinishPicker());
    EXPECT_EQ(quits, 1);
}

namespace {

// The overlay over a window of a known colour with a region chosen inside it, as the X server shows it:
// the region untouched, the rest dimmed by black at 0.3 with a compositor and untouched without one,
// and the frame around the region (dashes of the accent) just outside it.
void checkLook(XClient &x, SelectRectView &view, bool translucent)
{
    const QColor backdrop(0x20, 0x50, 0xA0);
    const xcb_window_t under = x.window({600, 100, 800, 600}, backdrop.rgb() & 0xFFFFFF, "Backdrop", true);
    view.raise();
    view.restacked();
    view.model().cancelPickerAction();
    dragWith(x, {700, 200}, {1100, 500}); // crop (700, 580, 400 x 300) y-up: (700, 200) root
    ASSERT_TRUE(test::waitUntil([&] { return view.model().didFinishPicker(); }, 10));
    view.repaint();
    // The compositor repaints (in its own time on a busy machine): the corner handle shows.
    QImage shot;
    test::waitUntil([&] {
        shot = shootRoot({600, 100, 800, 600});
        return near(QColor(shot.pixel(100, 100)), QColor(0x3B, 0x99, 0xFC), 10);
    }, 5);
    test::spin(0.3);
    shot = shootRoot({600, 100, 800, 600});
    auto at = [&](int rx, int ry) { return QColor(shot.pixel(rx - 600, ry - 100)); };
    const QColor outside = translucent ? QColor(int(0x20 * 0.7), int(0x50 * 0.7), int(0xA0 * 0.7)) : backdrop;

    // Inside the selection, to its very edges (away from the handles), the window shows as it is.
    for (const QPoint &p : {QPoint(800, 300), QPoint(700, 260), QPoint(1099, 440), QPoint(760, 200), QPoint(1040, 499)})
        EXPECT_TRUE(near(at(p.x(), p.y()), backdrop, 4)) << p.x() << "," << p.y() << " " << describe(at(p.x(), p.y()));
    EXPECT_TRUE(near(at(650, 650), outside, 6)) << describe(at(650, 650));
    EXPECT_TRUE(near(at(1300, 300), outside, 6)) << describe(at(1300, 300));

    // The frame, 3 wide and 1 to 3 outside the selection: along the left edge dashes and gaps alternate.
    int accent = 0, other = 0;
    for (int y = 220; y < 480; ++y)
        (near(at(698, y), QColor(0x3B, 0x99, 0xFC), 8) ? accent : other)++;
    EXPECT_GT(accent, 80) << accent << " of " << accent + other;
    EXPECT_GT(other, 80);
    // The corner handle sits on the selection's top-left corner.
    EXPECT_TRUE(near(at(700, 200), QColor(0x3B, 0x99, 0xFC), 10)) << describe(at(700, 200));

    // The size label above the selection, from the frame's left: a dark plate with light text.
    const QRect label(698, 200 - 2 - 24, 90, 24);
    const QColor plate = at(label.left() + 4, label.center().y());
    EXPECT_LT(plate.lightness(), outside.lightness()) << describe(plate);
    int brightest = 0;
    for (int ly = label.top() + 4; ly < label.bottom() - 4; ++ly)
        for (int lx = label.left() + 10; lx < label.right() - 10; ++lx)
            brightest = std::max(brightest, qGray(shot.pixel(lx - 600, ly - 100)));
    EXPECT_GT(brightest, 180);
    // Nothing of the label below its plate's bottom edge inside the selection.
    EXPECT_TRUE(near(at(740, 215), backdrop, 4)) << describe(at(740, 215));
    x.destroyWindow(under);
}

} // namespace

TEST(OverlayDisplay, LookOnThisDesktop)
{
    XClient x;
    x.moveTo({100, 1000});
    auto view = showOverlay();
    const bool compositor = x11CompositorRunning();
    EXPECT_EQ(view->translucent(), compositor);
    checkLook(x, *view, compositor);
}

TEST(OverlayDisplay, ACompositorStartingOrStoppingIsFollowed)
{
    if (x11CompositorRunning())
        GTEST_SKIP() << "a compositing manager runs on this desktop already";
    XClient x;
    x.moveTo({100, 1000});
    auto view = showOverlay();
    ASSERT_FALSE(view->translucent());
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(compositor.waitForStarted(10000));
    ASSERT_TRUE(test::waitUntil([&] { return view->translucent(); }, 10)) << "the compositor's start was missed";
    checkLook(x, *view, true);
    compositor.terminate();
    compositor.waitForFinished(10000);
    ASSERT_TRUE(test::waitUntil([&] { return !view->translucent(); }, 10)) << "the compositor's end was missed";
    checkLook(x, *view, false);
}
