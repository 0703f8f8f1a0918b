// The real program on the test display: it starts with a private home folder, shows the main window on
// the Video tab in the layout and colours of the theme, switches to the Audio tab on a click, hides the
// window on its close button, and ends cleanly on SIGTERM.
#include "support/EventLoop.h"
#include "support/ProgramEnvironment.h"
#include "support/ProgramWindows.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <csignal>
#include <optional>
#include <vector>

namespace {

struct XDisplay : zv::test::ProgramWindows {
    void click(QPoint rootPos)
    {
        move(rootPos);
        button(true);
        button(false);
    }
    void closeButton(xcb_window_t w)
    {
        xcb_client_message_event_t ev = {};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = atom("WM_PROTOCOLS");
        ev.data.data32[0] = atom("WM_DELETE_WINDOW");
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
        xcb_flush(c);
    }
};

bool near(QRgb a, const char *hex, int tolerance = 3)
{
    const QColor b(QString::fromLatin1(hex));
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Runs of pixels of one colour along a row: (first x, length).
std::vector<std::pair<int, int>> runs(const QImage &img, int y, const char *hex, int minLength)
{
    std::vector<std::pair<int, int>> out;
    int start = -1;
    for (int x = 0; x <= img.width(); ++x) {
        const bool in = x < img.width() && near(img.pixel(x, y), hex);
        if (in && start < 0)
            start = x;
        if (!in && start >= 0) {
            if (x - start >= minLength)
                out.emplace_back(start, x - start);
            start = -1;
        }
    }
    return out;
}

// The row (from the top of the image down to maxY) holding the longest accent run, and that run.
std::optional<std::pair<int, std::pair<int, int>>> indicator(const QImage &img, int maxY)
{
    std::optional<std::pair<int, std::pair<int, int>>> best;
    for (int y = 0; y < std::min(maxY, img.height()); ++y) {
        for (const auto &r : runs(img, y, "#3B99FC", 10)) {
            if (!best || r.second > best->second.second)
                best = std::make_pair(y, r);
        }
    }
    return best;
}

// The horizontal extents of the white title text in a band of rows.
std::vector<std::pair<int, int>> textBlobs(const QImage &img, int y0, int y1)
{
    std::vector<std::pair<int, int>> blobs;
    int start = -1, last = -100;
    for (int x = 0; x < img.width(); ++x) {
        bool white = false;
        for (int y = y0; y < y1 && !white; ++y)
            white = qGray(img.pixel(x, y)) > 100;
        if (white) {
            if (start < 0 || x - last > 6) {
                if (start >= 0)
                    blobs.emplace_back(start, last);
                start = x;
            }
            last = x;
        }
    }
    if (start >= 0)
        blobs.emplace_back(start, last);
    return blobs;
}

} // namespace

TEST(ProgramLaunch, MainWindowShowsTheVideoTabSwitchesToAudioAndHidesOnClose)
{
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(zv::test::programEnvironment(home.path()));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(ZORVANE_BINARY), {});
    ASSERT_TRUE(program.waitForStarted(30000));

    XDisplay x;
    xcb_window_t win = XCB_WINDOW_NONE;
    ASSERT_TRUE(zv::test::waitUntil([&] {
        win = x.find(program.processId(), QStringLiteral("Veltrin Zorvane"));
        return win != XCB_WINDOW_NONE && x.viewable(win);
    }, 60));

    QScreen *screen = QGuiApplication::primaryScreen();
    QImage shot;
    const int top = 327 - 308; // the menu bar sits above the 308-point content
    const int cardRow = top + 64 + 10;
    // Wait until it has painted and the cards have faded to their states.
    zv::test::waitUntil([&] {
        shot = screen->grabWindow(win).toImage().convertToFormat(QImage::Format_RGB32);
        return indicator(shot, shot.height()).has_value() && shot.height() > cardRow &&
               runs(shot, cardRow, "#2C2C2E", 150).size() == 2 && runs(shot, cardRow, "#202021", 150).size() == 1;
    }, 60);
    if (qEnvironmentVariableIsSet("ZV_SAVE_SHOTS"))
        shot.save(qEnvironmentVariable("ZV_SAVE_SHOTS") + "/main-video.png");

    ASSERT_EQ(shot.width(), 620);
    ASSERT_EQ(shot.height(), top + 308);

    // The dark window background: black at 0.7 over the panel grey.
    EXPECT_TRUE(near(shot.pixel(4, top + 100), "#0F0F0F")) << std::hex << shot.pixel(4, top + 100);

    // Three cards side by side with equal gaps; the camera card dimmed (no camera on the test machine).
    const auto bright = runs(shot, cardRow, "#2C2C2E", 150);
    ASSERT_EQ(bright.size(), 2u);
    const auto dimmed = runs(shot, cardRow, "#202021", 150);
    ASSERT_EQ(dimmed.size(), 1u);
    const int gap = bright[0].first;
    EXPECT_EQ(bright[0].second, 180);
    EXPECT_EQ(dimmed[0].second, 180);
    EXPECT_EQ(bright[1].second, 180);
    EXPECT_EQ(dimmed[0].first, gap + 180 + gap);
    EXPECT_EQ(bright[1].first, 3 * gap + 2 * 180);
    EXPECT_EQ(bright[1].first + 180 + gap, 620);

    // The accent indicator sits under the first ("Video") of the two tab titles.
    const auto ind = indicator(shot, top + 64);
    ASSERT_TRUE(ind.has_value());
    const int indicatorY = ind->first;
    const double indicatorCentre = ind->second.first + ind->second.second / 2.0;
    const auto titles = textBlobs(shot, top + 14, indicatorY - 2);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_NEAR(indicatorCentre, (titles[0].first + titles[0].second) / 2.0, 3);
    EXPECT_GE(titles[1].first - titles[0].second, 8); // the second tab starts 10 points after the first

    // A click on "Audio" moves the indicator there and shows the Audio tab instead of the cards.
    const QPoint origin = x.frame(win).topLeft();
    x.click(origin + QPoint((titles[1].first + titles[1].second) / 2, (top + 14 + indicatorY) / 2));
    EXPECT_TRUE(zv::test::waitUntil([&] {
        shot = screen->grabWindow(win).toImage().convertToFormat(QImage::Format_RGB32);
        const auto now = indicator(shot, top + 64);
        return now && std::abs(now->second.first + now->second.second / 2.0 -
                               (titles[1].first + titles[1].second) / 2.0) <= 3 &&
               runs(shot, cardRow, "#2C2C2E", 150).empty();
    }, 30));
    if (qEnvironmentVariableIsSet("ZV_SAVE_SHOTS"))
        shot.save(qEnvironmentVariable("ZV_SAVE_SHOTS") + "/main-audio.png");

    // The close button hides the window while nothing records; the program keeps running.
    x.closeButton(win);
    EXPECT_TRUE(zv::test::waitUntil([&] { return !x.viewable(win); }, 30));
    EXPECT_EQ(program.state(), QProcess::Running);

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
