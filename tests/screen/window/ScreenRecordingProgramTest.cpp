// The real program on the test desktop (bare, or a window manager with a tray, without or with a
// compositor), used as a new user would with the pointer: the Screen card opens the screen window; a
// dragged region, a picked window of another program or a whole monitor is recorded with system sound
// and microphone while a tone plays; the panel's drop-downs choose the quality and the record area; the
// recording is paused and resumed and ends by the control window's stop button, by the stop hot key or
// by itself at a length set in the scheduling window; one road starts by itself at a time typed into
// the scheduling window. Each time the final movie lands in the video folder under the date-pattern
// name, enters the recent list and opens in a player window titled after it, with the size asked for,
// and every picture shows the other program's window as it is (no black, no dimming, nothing of the
// overlay); a click on that window while an area records reaches it.
#include "audio/recording/TonePlayer.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "support/ProgramEnvironment.h"
#include "support/ProgramWindows.h"
#include "support/XTestClient.h"

#include <QColor>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

namespace {

struct X : zv::test::ProgramWindows {
    void click(QPoint p)
    {
        move(p);
        zv::test::spin(0.15);
        button(true);
        zv::test::spin(0.05);
        button(false);
        zv::test::spin(0.3);
    }
    void drag(QPoint from, QPoint to)
    {
        move(from);
        zv::test::spin(0.3);
        button(true);
        zv::test::spin(0.1);
        for (int i = 1; i <= 10; ++i) {
            move(from + (to - from) * i / 10);
            zv::test::spin(0.05);
        }
        button(false);
        zv::test::spin(0.5);
    }
};

// A window of another program in a colour of its own, which the recordings show; it hears the
// pointer's presses. A window manager frames it: `frame` is what the overlay offers for it.
struct OtherProgram : zv::test::ProgramWindows {
    xcb_window_t w = 0;
    void create(QRect at, QRgb colour) { w = createWindow(at, colour, "Other program"); }
    QRect client() { return ProgramWindows::frame(w); }
    QRect frame() { return decoratedFrame(w); }
    void paint(QRgb colour) { ProgramWindows::paint(w, colour); }
};

bool near(QRgb p, QRgb q, int d)
{
    return std::abs(qRed(p) - qRed(q)) <= d && std::abs(qGreen(p) - qGreen(q)) <= d && std::abs(qBlue(p) - qBlue(q)) <= d;
}
std::string describe(QRgb p) { return QColor(p).name().toStdString(); }

const QRgb kOther = qRgb(0xC0, 0x40, 0x20);  // the other program's window
const QRgb kOtherPaused = qRgb(0x20, 0xA0, 0x60); // its colour from a pause on
const QRgb kAccent = qRgb(0x3B, 0x99, 0xFC);  // the overlay's frame and handles

// What a road records: a region dragged on the first monitor, a large one recorded at 720P, the other
// program's window picked and recorded as a window, or a whole monitor.
enum class Pick { Region, LargeRegion, Window, FullScreen };
// How it ends: the stop button (the control window's, or the status item's for a whole monitor), the
// stop hot key, or by itself at its set length.
enum class Stop { Button, HotKey, ByItself };
struct Road {
    const char *name;
    Pick pick;
    int monitor;    // 0 or 1 (FullScreen)
    int startAhead; // > 0: a start this many seconds ahead, typed into the scheduling window
    int length;     // > 0: a set length in seconds, chosen in the scheduling window
    bool pause;     // paused and resumed with the pointer on the way
    Stop stop;
    double seconds; // the final movie's length
};

void PrintTo(const Road &road, std::ostream *os) { *os << road.name; }

const Road kRoads[] = {
    {"StopButton", Pick::Region, 0, 0, 0, false, Stop::Button, 3.0},
    {"PauseResumeStopButton", Pick::Region, 0, 0, 0, true, Stop::Button, 3.0},
    {"Quality720PStopHotKey", Pick::LargeRegion, 0, 0, 0, false, Stop::HotKey, 3.0},
    {"PickedWindowScheduledStartStopHotKey", Pick::Window, 0, 2, 0, false, Stop::HotKey, 3.0},
    {"SetLengthStopsByItself", Pick::Region, 0, 0, 2, false, Stop::ByItself, 2.0},
    {"FullScreenFirstMonitorStopButton", Pick::FullScreen, 0, 0, 0, false, Stop::Button, 3.0},
    {"FullScreenSecondMonitorStopButton", Pick::FullScreen, 1, 0, 0, false, Stop::Button, 3.0},
};

// The panel as the screen window lays it out (330 wide), in its own coordinates: the sound source's
// face, the drop-down of the quality and record-type row, the timer button and Record.
struct Panel {
    QPoint origin;
    int height = 157; // no drop-down row; 165 with one drop-down
    QPoint soundFace() const { return origin + QPoint(12 + 150, 58 + 13); }
    QPoint dropDown() const { return origin + QPoint(12 + 70, 88 + 18 + 12); }
    QPoint timerButton() const { return origin + QPoint(330 - 12 - 8, height == 157 ? 88 + 17 : 88 + 21); }
    QPoint recordButton() const { return origin + QPoint(330 - 12 - 75 + 37, height - 34 + 14); }
};
// The recording control window (210 x 40) under a crop (root pixels) with room below it.
QPoint controlStop(const QRect &crop) { return {crop.right() + 1 - 210 - 5 + 178, crop.bottom() + 1 + 5 + 20}; }
QPoint controlPause(const QRect &crop) { return controlStop(crop) - QPoint(40, 0); }

// The scheduling window in its own coordinates: a title bar of 22, the start section (a title row of 44
// with the switch after the title, then 96 for the note and the time entry when switched on), the length
// section (a title row of 44, then 92 for the note and the choice buttons, then 44 for the custom
// drop-downs), and the Done area of 60.
struct SchedulingLayout {
    bool startOn = false, lengthOn = false, custom = false;
    int lengthTop() const { return 22 + 44 + (startOn ? 96 : 0); }
    int height() const { return lengthTop() + 44 + (lengthOn ? 92 : 0) + (custom ? 44 : 0) + 60; }
    // A row through the upper part of a switch (above its text), and the switch's middle.
    int startSwitchScanY() const { return 22 + 13 + 3; }
    int lengthSwitchScanY() const { return lengthTop() + 13 + 3; }
    static int switchMiddle(int scanY) { return scanY - 3 + 9; }
    // The time entry's hour, minute and second fields.
    QPoint field(int i) const { return {20 + 8 + 36 * i + 14, 22 + 44 + 50 + 6 + 12}; }
    QPoint customButton() const { return {240 + 50, lengthTop() + 44 + 54 + 14}; }
    QPoint secondsDropDown() const { return {252 + 54, lengthTop() + 44 + 92 + 8 + 14}; }
    QPoint done() const { return {190, height() - 60 + 12 + 18}; }
};

class ScreenRecordingProgram : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override
    {
        const Road &road = GetParam();
        // The other program's window lies inside what every road records (on the monitor recorded).
        other.create(QRect(road.monitor * 1920 + 220, 330, 320, 240), kOther);
        program.setProcessEnvironment(zv::test::programEnvironment(home.path()));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(ZORVANE_BINARY), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        ASSERT_TRUE(zv::test::waitUntil([&] { return (main = x.find(program.processId(), "Veltrin Zorvane")) != 0; }, 60));
        videoFolder = home.filePath("Videos/Zorvane/Video");
    }
    void TearDown() override
    {
        tone.stop();
        program.terminate();
        if (!program.waitForFinished(20000))
            program.kill();
        // The loopback stays after the program, as an installed driver would; the sound server is
        // shared with the tests that follow, so it goes here.
        for (const QString &line : pactl({"list", "short", "modules"}).split('\n'))
            if (line.contains("zorvane_loopback") || line.contains("Veltrin"))
                QProcess::execute("pactl", {"unload-module", line.section('\t', 0, 0)});
        QProcess::execute("pactl", {"set-default-sink", "zv_speakers"});
        QProcess::execute("pactl", {"set-default-source", "zv_mic"});
    }
    static QString pactl(const QStringList &args)
    {
        QProcess p;
        p.start("pactl", args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    xcb_window_t screenWindow() { return x.find(program.processId(), "Screen Recorder"); }

    // The Screen card's button, then the road's pick on the overlay: the panel shows beside it.
    void openAndPick()
    {
        zv::test::waitUntil([&] { return x.viewable(main); }, 30);
        zv::test::spin(1.5);
        const QRect m = x.frame(main);
        x.click(m.topLeft() + QPoint(110, 19 + 224));
        const bool opened = zv::test::waitUntil([&] { return screenWindow() != 0; }, 30);
        if (!opened)
            for (xcb_window_t w : x.windows(program.processId()))
                ADD_FAILURE() << x.name(w).toStdString() << " " << x.frame(w).x() << "," << x.frame(w).y() << " "
                              << x.frame(w).width() << "x" << x.frame(w).height();
        ASSERT_TRUE(opened) << m.x() << "," << m.y();
        zv::test::spin(1.5);
        const Road &road = GetParam();
        switch (road.pick) {
        case Pick::Region:
            crop = QRect(200, 200, 640, 480);
            panel = {{840 - 330 - 5, 680 + 5}, 157}; // below the region, 5 inside its right edge
            x.drag(crop.topLeft(), crop.bottomRight() + QPoint(1, 1));
            break;
        case Pick::LargeRegion:
            crop = QRect(200, 150, 1400, 800);
            panel = {{1600 - 330 - 5, 1080 - 130 - 5 - 165}, 165}; // no room outside: inside, bottom right
            x.drag(crop.topLeft(), crop.bottomRight() + QPoint(1, 1));
            break;
        case Pick::Window: {
            crop = other.frame();
            panel = {{crop.right() + 1 - 330 - 5, crop.bottom() + 1 + 5}, 165};
            x.move(other.client().center());
            zv::test::spin(0.5); // hovering offers the window
            x.click(other.client().center());
            break;
        }
        case Pick::FullScreen: {
            const int left = road.monitor * 1920;
            crop = QRect(left, 0, 1920, 1080);
            panel = {{left + 1920 - 330 - 5, 1080 - 5 - 165}, 165};
            // The bare desktop of that monitor: the overlay goes there, and a click takes the whole screen.
            x.move({left + 1700, 150});
            zv::test::spin(1.0);
            x.click({left + 1700, 150});
            break;
        }
        }
        ASSERT_TRUE(zv::test::waitUntil([&] { return panelShown(); }, 20)) << "no panel at " << panel.origin.x() << ","
                                                                           << panel.origin.y();
        zv::test::spin(0.5);
    }
    static QRgb pixel(QPoint at)
    {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x() - 1, at.y() - 1, 4, 4).toImage();
        return shot.isNull() ? 0 : shot.pixel(1, 1);
    }
    bool panelShown() { return near(pixel(panel.origin + QPoint(5, 41)), qRgb(51, 51, 51), 3); }
    // A new window of the program that was not there before (a menu, a bubble), settled: placed and
    // painted, the same frame twice in a row, and accepted by `fits`.
    xcb_window_t newWindow(const std::set<xcb_window_t> &before, const std::function<bool(QRect)> &fits = {})
    {
        xcb_window_t found = 0;
        zv::test::waitUntil([&] {
            for (xcb_window_t w : x.windows(program.processId()))
                if (!before.count(w) && (!fits || fits(x.frame(w))))
                    found = w;
            return found != 0;
        }, 10);
        return found;
    }
    QRect settledFrame(xcb_window_t w, const std::function<bool(QRect)> &fits)
    {
        QRect f;
        zv::test::waitUntil([&] {
            const QRect now = x.frame(w);
            const bool settled = now == f && fits(now);
            f = now;
            zv::test::spin(0.2);
            return settled;
        }, 15);
        return fits(f) ? f : QRect();
    }
    std::set<xcb_window_t> shown()
    {
        const auto w = x.windows(program.processId());
        return {w.begin(), w.end()};
    }
    // A row of the menu that opens at a click on `face`: `y` from the menu's top edge.
    void pickFromMenu(QPoint face, int y, int minHeight = 60)
    {
        const auto before = shown();
        x.click(face);
        const xcb_window_t menu = newWindow(before);
        ASSERT_NE(menu, 0u) << "no menu opened at " << face.x() << "," << face.y();
        const QRect f = settledFrame(menu, [minHeight](QRect r) { return r.height() > minHeight; });
        ASSERT_TRUE(f.isValid());
        x.click(f.topLeft() + QPoint(60, y));
    }
    // "System Sound & Microphone", the third row of the first group of the sound menu. Without a
    // loopback yet (a new user), choosing it provides one and closes the window; the user opens it again
    // and chooses once more.
    void openWithSystemSoundAndMicrophone()
    {
        const int row = 3 + 34 + 2 * 35 + 17;
        ASSERT_NO_FATAL_FAILURE(openAndPick());
        ASSERT_NO_FATAL_FAILURE(pickFromMenu(panel.soundFace(), row, 100));
        if (zv::test::waitUntil([&] { return screenWindow() == 0; }, 8)) {
            zv::test::spin(2.0);
            ASSERT_NO_FATAL_FAILURE(openAndPick());
            ASSERT_NO_FATAL_FAILURE(pickFromMenu(panel.soundFace(), row, 100));
        }
        // The routing centre builds the aggregate input on the sound server when the source is chosen.
        ASSERT_TRUE(zv::test::waitUntil([&] { return pactl({"list", "short", "sources"}).contains("Aggregate"); }, 20));
    }
    // The drop-downs of the panel: "720P" (the second of "1080P" and "720P") for the large region,
    // "Record Window" (the first record area) for the picked window.
    void chooseFromDropDowns()
    {
        switch (GetParam().pick) {
        case Pick::LargeRegion: ASSERT_NO_FATAL_FAILURE(pickFromMenu(panel.dropDown(), 3 + 35 + 17)); break;
        case Pick::Window: ASSERT_NO_FATAL_FAILURE(pickFromMenu(panel.dropDown(), 20)); break;
        default: return;
        }
        zv::test::spin(0.5);
    }

    // --- the scheduling window ---

    // Opened by the panel's timer button: a new window 380 wide.
    void openScheduling()
    {
        const auto before = shown();
        x.click(panel.timerButton());
        scheduling = newWindow(before, [](QRect r) { return r.width() == 380; });
        ASSERT_NE(scheduling, 0u);
        ASSERT_TRUE(settle(layout));
    }
    bool settle(const SchedulingLayout &expected)
    {
        schedulingFrame = settledFrame(scheduling, [h = expected.height()](QRect r) { return r.height() == h; });
        return schedulingFrame.isValid();
    }
    QPoint on(QPoint local) const { return schedulingFrame.topLeft() + local; }
    // A switch sits after its title at a place the title's width decides: the first run of its "off"
    // face (white at 0.2 over the window's #333333) on the given row.
    void switchOn(int scanY)
    {
        const QImage row = QGuiApplication::primaryScreen()
                               ->grabWindow(0, schedulingFrame.x(), schedulingFrame.y() + scanY, schedulingFrame.width(), 1)
                               .toImage();
        int run = 0, at = -1;
        for (int i = 20; i < row.width() && at < 0; ++i) {
            run = near(row.pixel(i, 0), qRgb(92, 92, 92), 6) ? run + 1 : 0;
            if (run == 12)
                at = i - 11 + 20 / 2;
        }
        ASSERT_GE(at, 0) << "no switch on row " << scanY;
        x.click(on({at, SchedulingLayout::switchMiddle(scanY)}));
    }
    void press(xcb_keysym_t sym)
    {
        keys.key(sym, true);
        keys.key(sym, false);
        keys.sync();
    }
    // Clicks a field of the time entry and types two digits into it.
    void typeField(int field, int value)
    {
        x.click(on(layout.field(field)));
        press(xcb_keysym_t(XK_0 + value / 10));
        press(xcb_keysym_t(XK_0 + value % 10));
        zv::test::spin(0.1);
    }
    // The start section switched on and a time of day typed that lies `ahead` seconds after the moment
    // "Done" is pressed; answers that time.
    void typeStartAhead(int ahead, QDateTime &at)
    {
        ASSERT_NO_FATAL_FAILURE(switchOn(layout.startSwitchScanY()));
        layout.startOn = true;
        ASSERT_TRUE(settle(layout));
        // The seconds are typed last, as late as possible: from then to the press of "Done" it is a
        // click and two keys, then a click (about 0.8 s). A minute that turns meanwhile is typed again.
        const qint64 lead = 800;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QTime soon = QDateTime::currentDateTime().addMSecs(ahead * 1000 + lead + 2500).time();
            ASSERT_NO_FATAL_FAILURE(typeField(0, soon.hour()));
            ASSERT_NO_FATAL_FAILURE(typeField(1, soon.minute()));
            const qint64 ms = QDateTime::currentMSecsSinceEpoch() + ahead * 1000 + lead;
            const QDateTime t = QDateTime::fromMSecsSinceEpoch((ms + 500) / 1000 * 1000); // the nearest second
            if (t.time().hour() != soon.hour() || t.time().minute() != soon.minute())
                continue;
            ASSERT_NO_FATAL_FAILURE(typeField(2, t.time().second()));
            at = t;
            return;
        }
        FAIL() << "the minute kept turning";
    }
    // A set length of `seconds` (under a minute): the length section on, "Custom", the seconds drop-down.
    void chooseLength(int seconds)
    {
        ASSERT_NO_FATAL_FAILURE(switchOn(layout.lengthSwitchScanY()));
        layout.lengthOn = true;
        ASSERT_TRUE(settle(layout));
        x.click(on(layout.customButton()));
        layout.custom = true;
        ASSERT_TRUE(settle(layout));
        ASSERT_NO_FATAL_FAILURE(pickFromMenu(on(layout.secondsDropDown()), 3 + seconds * 35 + 17, 100));
        zv::test::spin(0.5);
    }

    // --- recording ---

    // The record button; the first recording of a new user shows the tip beside the status item, wholly
    // on the screen and above the overlay, undimmed, which waits for its "OK" (a window at least 260
    // wide, where the recording's control window is 210).
    void record()
    {
        const auto before = shown();
        x.click(panel.recordButton());
        const xcb_window_t tip = newWindow(before, [](QRect r) { return r.width() >= 260; });
        if (tip) {
            zv::test::spin(0.5);
            const QRect f = x.frame(tip);
            EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(f)) << "the tip reaches off the screen: " << f.x() << ","
                                                             << f.y() << " " << f.width() << "x" << f.height();
            EXPECT_GT(x.stackingPosition(tip), x.stackingPosition(screenWindow())) << "the tip lies under the overlay";
            // The balloon's own dark grey beside its text (its arrow is at most 8 wide), not dimmed.
            const QRgb balloon = pixel(f.topLeft() + QPoint(12, f.height() / 2));
            EXPECT_TRUE(near(balloon, qRgb(0x33, 0x33, 0x33), 8)) << "the tip shows " << describe(balloon);
            x.click({f.right() - 34, f.bottom() - 24});
        }
    }
    // The status item's own controls beside the tray (128 x 30): stop, then pause.
    QPoint statusControl(int button)
    {
        xcb_window_t controls = 0;
        zv::test::waitUntil([&] {
            for (xcb_window_t w : x.windows(program.processId()))
                if (x.frame(w).size() == QSize(128, 30))
                    controls = w;
            return controls != 0;
        }, 10);
        EXPECT_NE(controls, 0u) << "no recording controls beside the tray";
        return x.frame(controls).topLeft() + QPoint(4 + 12 + 26 * button, 15);
    }
    QPoint stopButton() { return GetParam().pick == Pick::FullScreen ? statusControl(0) : controlStop(crop); }
    QPoint pauseButton() { return GetParam().pick == Pick::FullScreen ? statusControl(1) : controlPause(crop); }

    static void spinTo(const QDateTime &t) { zv::test::spin(std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(t)) / 1000.0); }

    QStringList raw() { return QDir(videoFolder).entryList({"*-*.mp4"}, QDir::Files); }
    QStringList finals() { return QDir(videoFolder).entryList({"*.mp4"}, QDir::Files).filter(QRegularExpression("^\\d{17}\\.mp4$")); }
    QStringList recent()
    {
        QSettings s(home.filePath(".config/Zorvane/Zorvane.conf"), QSettings::IniFormat);
        return s.value("kGeneralSettingsInfoKey").toMap().value("kGeneralSettingsLastEditFilePathKey").toStringList();
    }
    // The movie's size for the road: the region's, fitted into 1280 x 720 for 720P, the picked window's
    // inside, or the monitor's.
    QSize expectedSize() const
    {
        switch (GetParam().pick) {
        case Pick::LargeRegion: return {1260, 720};
        case Pick::Window: return otherClient.size();
        default: return crop.size();
        }
    }
    // Every picture shows the other program's window in its colour (the colour after the pause from the
    // pause on), nothing dimmed and nothing of the overlay: no frame or handle just inside the edges.
    void checkPictures(const QString &file, const QSize &size)
    {
        const bool window = GetParam().pick == Pick::Window;
        const QRect source = window ? otherClient : crop;
        const double k = double(size.width()) / source.width();
        const QRect inside = otherClient.adjusted(20, 20, -20, -20).translated(-source.topLeft());
        const QPoint probes[] = {inside.center(), inside.topLeft(), inside.bottomRight()};
        int pictures = 0, before = 0, after = 0, bad = 0, overlay = 0;
        std::string firstBad;
        zv::test::eachPicture(file, [&](double t, const QImage &image) {
            ++pictures;
            const QRgb c = image.pixel(int(probes[0].x() * k), int(probes[0].y() * k));
            const bool first = near(c, kOther, 14), second = near(c, kOtherPaused, 14);
            before += first;
            after += second;
            bool ok = first || second;
            for (const QPoint &p : probes)
                ok = ok && near(image.pixel(int(p.x() * k), int(p.y() * k)), first ? kOther : kOtherPaused, 14);
            if (!ok && bad++ == 0)
                firstBad = "at " + std::to_string(t) + " s: " + describe(c);
            if (window)
                return;
            for (int i = 1; i < 8; ++i) {
                const int along = image.width() * i / 8, down = image.height() * i / 8;
                for (const QPoint &edge : {QPoint(along, 1), QPoint(along, image.height() - 2), QPoint(1, down),
                                           QPoint(image.width() - 2, down)})
                    overlay += near(image.pixel(edge), kAccent, 30);
            }
        });
        EXPECT_GT(pictures, int(GetParam().seconds * 10));
        EXPECT_EQ(bad, 0) << "pictures without the other program's window as it is, the first " << firstBad;
        EXPECT_EQ(overlay, 0) << "the overlay's frame shows in the recording";
        if (GetParam().pause) {
            EXPECT_GT(before, 10);
            EXPECT_GT(after, 10);
        }
    }
    // The final movie: in the video folder under the date-pattern name, first in the recent list, of
    // the road's size and length with the tone and the other program's window in every picture, the raw
    // files gone, and open in a player window titled after it.
    void checkFinal(double seconds)
    {
        ASSERT_TRUE(zv::test::waitUntil([&] { return finals().size() == 1; }, 60));
        const QString file = QDir(videoFolder).filePath(finals().first());
        ASSERT_TRUE(zv::test::waitUntil([&] { return recent().value(0) == file; }, 30)) << recent().join(",").toStdString();
        const zv::test::MovieStreams m = zv::test::probeMovie(file);
        EXPECT_TRUE(m.h264);
        EXPECT_TRUE(m.aac);
        EXPECT_EQ(QSize(m.width, m.height), expectedSize());
        EXPECT_NEAR(m.seconds, seconds, GetParam().pause ? 0.5 : 0.2);
        const zv::test::DecodedSound sound = zv::test::decodeSound(file);
        EXPECT_NEAR(sound.pitch(), 660, 60); // a busy machine may drop bits of the played tone
        EXPECT_GT(sound.rms(), 0.01);
        EXPECT_TRUE(raw().isEmpty()) << raw().join(",").toStdString();
        const QString title = QFileInfo(file).completeBaseName();
        EXPECT_TRUE(zv::test::waitUntil([&] { return x.find(program.processId(), title) != 0; }, 30))
            << "no player window titled " << title.toStdString();
        // Nothing went wrong, so nothing says so (a message would be a window titled after the program).
        EXPECT_EQ(x.find(program.processId(), "Zorvane"), 0u) << "a message was shown";
        checkPictures(file, QSize(m.width, m.height));
    }

    OtherProgram other;
    QRect otherClient;
    QTemporaryDir home;
    QProcess program;
    X x;
    zv::test::XTestClient keys;
    xcb_window_t main = 0;
    QRect crop;
    Panel panel;
    xcb_window_t scheduling = 0;
    QRect schedulingFrame;
    SchedulingLayout layout;
    QString videoFolder;
    zv::test::TonePlayer tone{0.5f, 660};
};

TEST_P(ScreenRecordingProgram, RecordsWhatWasPickedWithSoundJoinedListedAndPlayed)
{
    const Road &road = GetParam();
    otherClient = other.client();
    ASSERT_FALSE(otherClient.isEmpty());
    ASSERT_NO_FATAL_FAILURE(openWithSystemSoundAndMicrophone());
    ASSERT_NO_FATAL_FAILURE(chooseFromDropDowns());
    ASSERT_TRUE(tone.start(QString())); // the default output

    QDateTime startAt;
    if (road.startAhead > 0 || road.length > 0) {
        ASSERT_NO_FATAL_FAILURE(openScheduling());
        if (road.length > 0) {
            ASSERT_NO_FATAL_FAILURE(chooseLength(road.length));
        }
        if (road.startAhead > 0) {
            ASSERT_NO_FATAL_FAILURE(typeStartAhead(road.startAhead, startAt));
        }
        const QDateTime doneAt = QDateTime::currentDateTime();
        x.click(on(layout.done()));
        ASSERT_TRUE(zv::test::waitUntil([&] { return !x.viewable(scheduling); }, 10)) << "Done left the window open";
        ASSERT_TRUE(!startAt.isValid() || doneAt.msecsTo(startAt) > 1000) << "the start was typed too late to be ahead";
    }
    if (!startAt.isValid()) {
        ASSERT_NO_FATAL_FAILURE(record());
    }

    // Writing begins: the raw movie appears, under a name that ends in the whole seconds since 1970 of
    // its start; a scheduled one never before the time typed. (With the countdown on, a start less than
    // 3 s ahead fires at once, so the countdown and the area's start gap put writing a little after it.)
    QDateTime seenAt;
    ASSERT_TRUE(zv::test::waitUntil([&] {
        if (raw().isEmpty())
            return false;
        seenAt = QDateTime::currentDateTime();
        return true;
    }, 45));
    if (startAt.isValid()) {
        const qint64 began = raw().first().section('-', -1).section('.', 0, 0).toLongLong();
        EXPECT_GE(began, startAt.toSecsSinceEpoch()) << raw().first().toStdString();
        EXPECT_LE(began, startAt.toSecsSinceEpoch() + 15) << raw().first().toStdString();
        EXPECT_GE(seenAt, startAt);
    }
    // While it records, the pointer works the other program (the overlay lets it through, and so does
    // a window manager).
    double written = 0; // seconds of the movie before the last start of writing (a pause)
    QDateTime writing = seenAt;
    zv::test::spin(0.3);
    other.pressed();
    x.click(otherClient.center() + QPoint(0, 40));
    EXPECT_TRUE(zv::test::waitUntil([&] { return other.pressed(); }, 3)) << "a click on another program did not reach it";
    if (road.pause) {
        x.move(pauseButton());
        spinTo(writing.addMSecs(1300));
        x.button(true);
        x.button(false);
        written = writing.msecsTo(QDateTime::currentDateTime()) / 1000.0;
        zv::test::spin(0.5);
        other.paint(kOtherPaused); // while paused: the recording shows this colour once resumed
        zv::test::spin(1.5);
        x.click(pauseButton());
        // Writing goes on after a countdown of 3 s and a second.
        writing = QDateTime::currentDateTime().addMSecs(4000);
    }
    const QDateTime end = writing.addMSecs(qint64((road.seconds - written) * 1000));
    switch (road.stop) {
    case Stop::Button:
        x.move(stopButton()); // ready on the stop button, then pressed when the movie has its length
        spinTo(end);
        x.button(true);
        x.button(false);
        break;
    case Stop::HotKey:
        spinTo(end);
        keys.chord(XK_Control_L, XK_2); // "⌘" "2", the stop shortcut of a new user
        break;
    case Stop::ByItself: break;
    }
    ASSERT_NO_FATAL_FAILURE(checkFinal(road.seconds));
}

INSTANTIATE_TEST_SUITE_P(Roads, ScreenRecordingProgram, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road> &info) { return std::string(info.param.name); });

} // namespace
