// The X11 back ends against the test display (two monitors, ZV-1 at +0+0 and ZV-2 at +1920+0): which
// pixels a display and crop give, the cursor, the frames that only the changed rows are converted for,
// and one window's own picture.
#include <gtest/gtest.h>

#include <QProcess>
#include <QWindow>
#include <xcb/xcb.h>

#include <atomic>
#include <mutex>

#include "QuadrantWindow.h"
#include "platform/capture/Displays.h"
#include "platform/capture/ScreenAccess.h"
#include "platform/capture/ScreenGrabber.h"
#include "platform/capture/WindowGrabber.h"
#include "platform/desktop/DesktopWatch.h"
#include "support/EventLoop.h"

extern "C" {
#include <libavutil/frame.h>
}

using namespace zv;
using zv::test::near;
using zv::test::QuadrantWindow;

namespace {

// Building a QColor from a QRgb ignores the alpha byte, so comparisons made with this look at the
// colour alone.
QColor pixel(const QImage &image, QPoint p) { return QColor(image.pixel(p)); }

// The first frame a started grabber delivers, as an image.
QImage firstFrame(ScreenGrabber &grabber)
{
    // The callbacks refer to these locals, so none may run after this function returns; that is
    // why stop() comes before the return.
    std::mutex m;
    QImage got;
    std::atomic<bool> have{false};
    grabber.start(30, [&](const VideoFrame &f) {
        std::lock_guard lock(m);
        // Later frames are ignored. The flag is set after the picture is stored, so a waiter that
        // sees it true finds a finished image. Grabber errors are swallowed, and a failed start
        // shows up as a null image once the wait runs out.
        if (!have) {
            got = f.picture.toImage();
            have = true;
        }
    }, [](const Error &) {});
    test::waitUntil([&] { return have.load(); }, 10);
    grabber.stop();
    return got;
}

// A frame's three planes, row by row without padding.
std::vector<std::uint8_t> planesOf(const PixelBuffer &buffer)
{
    std::vector<std::uint8_t> out;
    if (buffer.isNull())
        return out;
    const AVFrame *f = buffer.frame();
    for (int plane = 0; plane < 3; ++plane) {
        // The chroma planes have half the size, rounded up: 801 x 601 gives 401 x 301, so the
        // result holds 481401 + 2 * 120701 = 722803 bytes. Padding at the row ends is left out
        // because its content is arbitrary and would upset a byte comparison.
        const int w = plane ? (f->width + 1) / 2 : f->width, h = plane ? (f->height + 1) / 2 : f->height;
        for (int y = 0; y < h; ++y)
            out.insert(out.end(), f->data[plane] + y * f->linesize[plane], f->data[plane] + y * f->linesize[plane] + w);
    }
    return out;
}

// Moves the pointer over a connection of its own, in root coordinates that must fit 16 bits.
void warpPointer(QPoint root)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t *s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_warp_pointer(c, XCB_NONE, s->root, 0, 0, 0, 0, std::int16_t(root.x()), std::int16_t(root.y()));
    // Waiting for the reply to this harmless request makes sure the server has handled the warp
    // before the connection closes. The reply is malloc'ed by xcb and belongs to the caller.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

} // namespace

TEST(Displays, MonitorsMapToTheirIdsAndTheMainDisplayIsTheOneAtTheOrigin)
{
    MaybeError error;
    const auto all = Displays::list(&error);
    ASSERT_FALSE(error) << error->toString().toStdString();
    ASSERT_EQ(all.size(), 2u);
    const std::uint32_t second = Displays::idForName(QStringLiteral("ZV-2"));
    const std::uint32_t first = Displays::idForName(QStringLiteral("ZV-1"));
    ASSERT_NE(second, 0u);
    ASSERT_NE(first, second);
    EXPECT_EQ(Displays::find(second)->bounds, QRect(1920, 0, 1920, 1080));
    EXPECT_EQ(Displays::find(first)->bounds, QRect(0, 0, 1920, 1080));
    // The main-display constant is an alias that find() resolves, so the result carries the
    // monitor's real id and not the constant.
    EXPECT_EQ(Displays::find(Displays::kMainDisplay)->id, first);
    EXPECT_FALSE(Displays::find(0xFFFFFFu));
}

TEST(ScreenGrabber, CropOnTheSecondMonitorHasTheCropSizeAndTheWindowsColours)
{
    // The window sits at (100, 200) of ZV-2 in Qt's frame, 400 x 300; crops are given y-up from the
    // display's bottom-left corner, as the recording windows pass them.
    QuadrantWindow window(QRect(1920 + 100, 200, 400, 300));
    const auto display = Displays::find(Displays::idForName(QStringLiteral("ZV-2")));
    ASSERT_TRUE(display);
    struct Case {
        QRectF crop;      // y-up, display-local
        QPoint probe;     // crop-relative pixel, y down
        QColor expected;
    };
    // The y of 580 is 1080 - 200 - 300, the space below the window. The smaller crop has its top
    // at 1080 - 680 - 100 = 300, so the window's centre at (300, 350) becomes crop pixel (100,
    // 50), and the four probes around it catch a shift of a single pixel.
    const Case cases[] = {
        {{100, 580, 400, 300}, {10, 10}, QuadrantWindow::kTopLeft},
        {{100, 580, 400, 300}, {390, 10}, QuadrantWindow::kTopRight},
        {{100, 580, 400, 300}, {10, 290}, QuadrantWindow::kBottomLeft},
        {{100, 580, 400, 300}, {390, 290}, QuadrantWindow::kBottomRight},
        // A crop over the middle: the quadrant borders fall at crop (100, 50).
        {{200, 680, 200, 100}, {99, 49}, QuadrantWindow::kTopLeft},
        {{200, 680, 200, 100}, {100, 49}, QuadrantWindow::kTopRight},
        {{200, 680, 200, 100}, {99, 50}, QuadrantWindow::kBottomLeft},
        {{200, 680, 200, 100}, {100, 50}, QuadrantWindow::kBottomRight},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("crop %1,%2 probe %3,%4").arg(c.crop.x()).arg(c.crop.y()).arg(c.probe.x()).arg(c.probe.y()).toStdString());
        // The grabber takes root pixels with y down, so the crop is flipped and moved by the
        // display's origin first.
        ScreenGrabber grabber(display->id, cropToRootPixels(c.crop, display->bounds), false);
        // open() returns an error or nothing, so false means success here and in the tests below.
        ASSERT_FALSE(grabber.open());
        const QImage frame = firstFrame(grabber);
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.size(), c.crop.size().toSize());
        EXPECT_TRUE(near(pixel(frame, c.probe), c.expected)) << pixel(frame, c.probe).name().toStdString();
    }
}

TEST(ScreenGrabber, AreaReachingIntoTheNextMonitorIsClippedToItsDisplay)
{
    const auto display = Displays::find(Displays::idForName(QStringLiteral("ZV-1")));
    ScreenGrabber grabber(display->id, QRect(1800, 100, 400, 200), false);
    ASSERT_FALSE(grabber.open());
    // ZV-1 ends at x = 1920, so of the 400 columns from 1800 on, 120 remain.
    EXPECT_EQ(grabber.area(), QRect(1800, 100, 120, 200));
    EXPECT_EQ(grabber.grabOnce().size(), QSize(120, 200));

    // An area that begins at x = 2000 shares no pixel with ZV-1, and that is an error at open()
    // rather than an empty picture.
    ScreenGrabber outside(display->id, QRect(2000, 100, 400, 200), false);
    EXPECT_TRUE(outside.open());
}

TEST(ScreenGrabber, CursorIsDrawnOnlyWhenAsked)
{
    QuadrantWindow window(QRect(300, 300, 200, 200), QColor(0, 0, 255));
    // The pointer lands at pixel (100, 100) of the grabbed area, inside the square that is
    // searched below.
    warpPointer(QPoint(400, 400));
    test::spin(0.2);
    // Counts pixels that are not the window's plain blue. Only a square around the pointer is
    // searched, and the threshold of 10 leaves room for cursor themes of different shapes.
    auto differing = [](bool cursor) {
        ScreenGrabber grabber(Displays::kMainDisplay, QRect(300, 300, 200, 200), cursor);
        EXPECT_FALSE(grabber.open());
        const QImage image = grabber.grabOnce().toImage();
        int count = 0;
        for (int y = 80; y < 140; ++y)
            for (int x = 80; x < 140; ++x)
                count += !near(pixel(image, {x, y}), QColor(0, 0, 255));
        return count;
    };
    EXPECT_EQ(differing(false), 0);
    EXPECT_GT(differing(true), 10);
}

TEST(ScreenGrabber, FramesFromTheReportedChangesEqualFullConversionsFrameByFrame)
{
    // The damage-based grabber and one that converts every row grab the same screen after each change;
    // with a compositor as well, whose drawing into the root window must be reported too.
    const QRect area(100, 100, 801, 601); // odd sides: a short last band and a lone last chroma column
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with xcompmgr" : "without a compositor");
        QProcess compositor;
        if (composited) {
            compositor.start(QStringLiteral("xcompmgr"), {});
            ASSERT_TRUE(compositor.waitForStarted(10000));
            ASSERT_TRUE(test::waitUntil([] { return x11CompositorRunning(); }, 10));
        }
        // A known starting place is needed because both grabbers draw the cursor, and an earlier
        // test may have left it elsewhere.
        warpPointer(QPoint(300, 300));
        auto window = std::make_unique<QuadrantWindow>(QRect(200, 200, 300, 200));
        test::spin(0.5);
        // The same two grabbers serve all steps of a round. The first carries its picture from
        // grab to grab, so a change that goes unreported leaves stale rows that differ from the
        // full conversion.
        ScreenGrabber changes(Displays::kMainDisplay, area, true);
        ScreenGrabber everyRow(Displays::kMainDisplay, area, true, ScreenGrabber::Changes::EveryRow);
        ASSERT_FALSE(changes.open());
        ASSERT_FALSE(everyRow.open());
        // Without this check the comparison could pass with both grabbers converting every row,
        // which would prove nothing about damage.
        EXPECT_TRUE(changes.tracksDamage());
        EXPECT_FALSE(everyRow.tracksDamage());

        std::unique_ptr<QuadrantWindow> cover;
        struct Step {
            const char *what;
            std::function<void()> change;
        };
        // The steps build on each other and their order matters: the window is recoloured and
        // moved before it is covered, and uncovering it must bring back what the cover hid.
        const Step steps[] = {
            {"the first frame", [] {}},
            {"a window repaints", [&] { window->setSolid(QColor(40, 160, 220)); }},
            {"nothing changes", [] {}},
            {"the pointer moves within the window", [] { warpPointer(QPoint(420, 330)); }},
            {"the pointer moves elsewhere", [] { warpPointer(QPoint(130, 620)); }},
            {"the window moves", [&] { window->move(520, 380); }},
            {"a window covers the whole area", [&] { cover = std::make_unique<QuadrantWindow>(area.adjusted(-10, -10, 10, 10), QColor(250, 120, 30)); }},
            {"and goes again", [&] { cover.reset(); }},
            {"the pointer leaves the area", [] { warpPointer(QPoint(1500, 900)); }},
        };
        for (const Step &step : steps) {
            SCOPED_TRACE(step.what);
            step.change();
            // The two grabs below come one after the other, so the screen has to be at rest by
            // then, or they would show different moments.
            test::spin(composited ? 0.6 : 0.3); // drawn, and composited
            const PixelBuffer fromChanges = changes.grabOnce();
            const PixelBuffer full = everyRow.grabOnce();
            ASSERT_FALSE(fromChanges.isNull());
            ASSERT_EQ(fromChanges.size(), area.size());
            EXPECT_TRUE(planesOf(fromChanges) == planesOf(full));
        }
        // And the frames show the screen: the window's colour where it stands now.
        EXPECT_TRUE(near(pixel(changes.grabOnce().toImage(), QPoint(520 + 150 - 100, 380 + 100 - 100)), QColor(40, 160, 220)));
        // The window goes before the next round creates its own at the old place, and the
        // compositor must be gone before later tests run.
        window.reset();
        if (composited) {
            compositor.terminate();
            compositor.waitForFinished(5000);
            ASSERT_TRUE(test::waitUntil([] { return !x11CompositorRunning(); }, 10));
        }
    }
}

TEST(WindowGrabber, MovedAndCoveredWindowStillGivesItsOwnContent)
{
    // Held by pointer so that the window can be destroyed later while the grabber still refers to
    // its id.
    auto owned = std::make_unique<QuadrantWindow>(QRect(200, 200, 320, 240));
    QuadrantWindow &target = *owned;
    WindowGrabber grabber(std::uint32_t(target.winId()));
    ASSERT_FALSE(grabber.open());
    // After the moves the cover spans x 850 to 1149 and y 450 to 749. It hides the target's
    // columns 0 to 249, so three of the probes below are covered and the two at x = 315 are not.
    QuadrantWindow cover(QRect(300, 250, 300, 300), QColor(255, 0, 255));
    target.move(900, 500);
    cover.move(850, 450);
    cover.raise();
    test::spin(0.3);

    WindowGrabber::Status status;
    const QImage image = grabber.grab(&status);
    ASSERT_EQ(status, WindowGrabber::Status::Ok);
    ASSERT_EQ(image.size(), QSize(320, 240));
    for (QPoint p : {QPoint(5, 5), QPoint(315, 5), QPoint(5, 235), QPoint(315, 235), QPoint(100, 100)})
        EXPECT_TRUE(near(pixel(image, p), target.colorAt(p))) << p.x() << "," << p.y();
    EXPECT_EQ(grabber.info().bounds, QRect(900, 500, 320, 240));

    target.hide();
    // The server handles the hiding in its own time, so the grab is repeated until the status
    // changes. An unmapped window still exists and must be told apart from a destroyed one, which
    // gives Gone.
    test::waitUntil([&] { grabber.grab(&status); return status == WindowGrabber::Status::NotViewable; }, 5);
    EXPECT_EQ(status, WindowGrabber::Status::NotViewable);
    // Destroys the window, after which the reference to it must not be used.
    owned.reset();
    test::waitUntil([&] { grabber.grab(&status); return status == WindowGrabber::Status::Gone; }, 5);
    EXPECT_EQ(status, WindowGrabber::Status::Gone);
}

TEST(ScreenAccess, RootWindowOfTheTestDisplayCanBeRead)
{
    // check() returns the reason for a refusal, so an empty answer means that the screen can be
    // read.
    EXPECT_FALSE(ScreenAccess::check());
}

TEST(ScreenAccess, NoDisplayIsRefusedWithAnAnswer)
{
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":4077");
    const MaybeError e = ScreenAccess::check();
    // Put back before the assertions, because a failing ASSERT leaves the test at once and later
    // tests need the real display.
    qputenv("DISPLAY", saved);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, kCaptureNoDisplay);
}
