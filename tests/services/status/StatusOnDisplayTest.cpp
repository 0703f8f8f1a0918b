// The status item on the test display: the stored shortcuts pressed for real through XTEST during a
// screen recording, the keys given back when it ends, the control window's pixels, and the full-screen
// check over the window manager's client list.
#include "StatusTestSupport.h"

#include "services/contracts/RecordKind.h"
#include "services/status/StatusControlWindow.h"
#include "engine/GeneralSettings.h"
#include "platform/core/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/XTestClient.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

// The screen-recording window as far as the status item sees it.
struct TestScreenRecording {
    OTStatusBar &bar;
    bool paused = false;
    void start()
    {
        bar.setEnabled(false);
        bar.setScreenRecording(true);
        bar.setScreenPausing(false);
        bar.setEnabled(false);
        bar.setEnabled(true);
    }
    void pauseAction()
    {
        paused = !paused;
        bar.setScreenPausing(paused);
    }
};

class StatusOnDisplay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(client.ok()) << "no X display"; }
    // Waits a little longer than a press needs to show that no more requests came.
    bool requestsSettleAt(size_t count)
    {
        waitUntil([&] { return requests.size() > count; }, 0.5);
        return requests.size() == count;
    }

    QTemporaryDir dir;
    UserDefaults store{dir.filePath("d.ini")};
    GeneralSettings settings{store, dir.filePath("base")};
    SettingsEffects effects{settings};
    OTStatusBar bar{settings};
    TestScreenRecording window{bar};
    XTestClient client;
    std::vector<Request> requests;
};

const std::uint16_t kCtrl = XCB_MOD_MASK_CONTROL;

} // namespace

TEST_F(StatusOnDisplay, StoredShortcutsPressedDuringAScreenRecordingReachTheHandlerOnce)
{
    // The main controller's part: pause the window, or stop it, which ends the recording (bit 1 cleared).
    bar.hander = [&](int kind, int action, const RecordDevice &device) {
        requests.push_back({kind, action, device.isNone() ? QString() : device.identity});
        if (kind == kRecordKindScreen && action == kStatusActionPause)
            window.pauseAction();
        if (kind == kRecordKindScreen && action == kStatusActionStop)
            bar.setRecordtype(0);
    };
    bar.setRecordtype(kRecordKindScreen);
    window.start();
    EXPECT_FALSE(client.canGrab(XK_1, kCtrl)); // held by us now
    EXPECT_FALSE(client.canGrab(XK_KP_2, kCtrl));

    client.chord(XK_Control_L, XK_1); // "⌘" "1"
    ASSERT_TRUE(waitUntil([&] { return requests.size() == 1; }, 30));
    EXPECT_TRUE(requestsSettleAt(1));
    EXPECT_EQ(requests[0], (Request{1, 1, ""}));
    EXPECT_TRUE(bar.screenPausing());

    client.chord(XK_Control_L, XK_2); // "⌘" "2"
    ASSERT_TRUE(waitUntil([&] { return requests.size() == 2; }, 30));
    EXPECT_TRUE(requestsSettleAt(2));
    EXPECT_EQ(requests[1], (Request{1, 2, ""}));

    // The recording has ended: every key is free for other programs again, and pressing one does nothing.
    EXPECT_FALSE(bar.screenRecording());
    for (xcb_keysym_t sym : {XK_1, XK_KP_1, XK_2, XK_KP_2}) {
        EXPECT_TRUE(client.canGrab(sym, kCtrl)) << sym;
        EXPECT_TRUE(client.canGrab(sym, kCtrl | XCB_MOD_MASK_2)) << sym; // with Num Lock too
    }
    client.chord(XK_Control_L, XK_1);
    EXPECT_TRUE(requestsSettleAt(2));
}

TEST_F(StatusOnDisplay, NothingIsGrabbedWhileShortcutsAreSwitchedOff)
{
    recordRequests(bar, requests);
    settings.setEnabledRecordShortCut(false);
    bar.setRecordtype(kRecordKindScreen);
    window.start();
    ASSERT_TRUE(bar.screenRecording());
    for (xcb_keysym_t sym : {XK_1, XK_KP_1, XK_2, XK_KP_2})
        EXPECT_TRUE(client.canGrab(sym, kCtrl)) << sym;
    client.chord(XK_Control_L, XK_1);
    EXPECT_TRUE(requestsSettleAt(0));
    bar.setRecordtype(0);
}

namespace {

bool near(QColor a, QColor b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage shoot(QWidget *window)
{
    EXPECT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 10));
    window->raise();
    window->repaint();
    spin(0.2);
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The time label as it must look: the label drawn on its own with the text expected.
QImage expectedTime(QLabel *label, const QString &text)
{
    const QString shown = label->text();
    label->setText(text);
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    label->setText(shown);
    return image;
}

} // namespace

TEST_F(StatusOnDisplay, ControlWindowWhileRecordingAndWhilePaused)
{
    bar.setRecordtype(kRecordKindScreen);
    window.start();
    StatusControlWindow *controls = bar.controlWindow();
    ASSERT_TRUE(controls->isVisible());
    // Beside the tray; with no tray on this display, at the top-right corner of the main screen.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(controls->geometry(), StatusControlWindow::frameBeside({}, available));
    EXPECT_EQ(bar.mainItemFrame(), controls->geometry());

    const QColor background(0xF2, 0xF2, 0xF2), glyph(0x26, 0x26, 0x26), red(0xE5, 0x35, 0x2B);
    const QPoint stop = controls->screenRecordStartBtn()->geometry().topLeft() + QPoint(1, 1);
    const QPoint pause = controls->screenRecordPauseBtn()->geometry().topLeft() + QPoint(1, 1);
    QLabel *time = controls->screenRecordTimeLbl();

    bar.updateRecordTime(5, kRecordKindScreen);
    const QImage recording = shoot(controls);
    ASSERT_EQ(recording.size(), StatusControlWindow::kSize);
    EXPECT_TRUE(near(recording.pixelColor(2, 2), background));
    EXPECT_TRUE(near(recording.pixelColor(stop + QPoint(11, 11)), red)) << recording.pixelColor(stop + QPoint(11, 11)).name().toStdString();
    // Pause: two bars with a gap between them.
    EXPECT_TRUE(near(recording.pixelColor(pause + QPoint(7, 11)), glyph));
    EXPECT_TRUE(near(recording.pixelColor(pause + QPoint(15, 5)), glyph));
    EXPECT_TRUE(near(recording.pixelColor(pause + QPoint(11, 11)), background));
    const QImage timeShown = recording.copy(time->geometry());
    EXPECT_EQ(timeShown, expectedTime(time, "00:00:05"));
    EXPECT_NE(timeShown, expectedTime(time, "00:00:06"));

    window.pauseAction();
    bar.updateRecordTime(3725, kRecordKindScreen);
    const QImage paused = shoot(controls);
    EXPECT_TRUE(near(paused.pixelColor(stop + QPoint(11, 11)), red));
    // Resume: one triangle pointing right, solid in the middle, clear in its top-right corner.
    EXPECT_TRUE(near(paused.pixelColor(pause + QPoint(11, 11)), glyph));
    EXPECT_TRUE(near(paused.pixelColor(pause + QPoint(7, 11)), glyph));
    EXPECT_TRUE(near(paused.pixelColor(pause + QPoint(15, 5)), background));
    EXPECT_EQ(paused.copy(time->geometry()), expectedTime(time, "01:02:05"));

    bar.setRecordtype(0);
    EXPECT_FALSE(controls->isVisible());
}

TEST_F(StatusOnDisplay, RecordScreenIsOffWhileAnotherProgramShowsAFullScreenWindow)
{
    // A client window in the full-screen state over the main screen, listed as the window manager would.
    const QRect main = QGuiApplication::primaryScreen()->geometry();
    const xcb_window_t other = xcb_generate_id(client.conn);
    xcb_create_window(client.conn, XCB_COPY_FROM_PARENT, other, client.root, std::int16_t(main.x()), std::int16_t(main.y()),
                      std::uint16_t(main.width()), std::uint16_t(main.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t fullScreen = client.atom("_NET_WM_STATE_FULLSCREEN");
    xcb_change_property(client.conn, XCB_PROP_MODE_REPLACE, other, client.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1,
                        &fullScreen);
    const xcb_atom_t clientList = client.atom("_NET_CLIENT_LIST");
    xcb_change_property(client.conn, XCB_PROP_MODE_REPLACE, client.root, clientList, XCB_ATOM_WINDOW, 32, 1, &other);
    client.sync();

    bar.setRecordtype(0);
    bar.menuWillOpen();
    EXPECT_FALSE(bar.srMenuItem->isEnabled());

    // Out of full screen: free again.
    xcb_delete_property(client.conn, other, client.atom("_NET_WM_STATE"));
    client.sync();
    bar.menuWillOpen();
    EXPECT_TRUE(bar.srMenuItem->isEnabled());

    xcb_delete_property(client.conn, client.root, clientList);
    xcb_destroy_window(client.conn, other);
    client.sync();
}
