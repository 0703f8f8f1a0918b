// The real program on the test display, used as a new user would: the Screen card opens the screen
// window, a dragged region is recorded with system sound and microphone while a tone plays, and the
// recording ends by the control window's stop button, by the stop hot key, or by itself at a length set
// in the scheduling window; one road starts by itself at a time typed into the scheduling window. Each
// time the final movie lands in the video folder under the date-pattern name, enters the recent list
// and opens in a player window titled after it.
#include "audio/recording/TonePlayer.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "support/ProgramWindows.h"
#include "support/XTestClient.h"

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

#include <functional>
#include <optional>
#include <set>
#include <thread>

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

// The screen window's layout for the region dragged below (a 640 x 480 region at (200, 200) on the first
// monitor of 1920 x 1080): the panel sits below it, its right edge 5 points inside the region's, and the
// control window below the region's bottom-right corner. The panel's timer button ends 12 points inside
// the panel's right edge on the row above Cancel and Record (its width follows its title).
const QPoint kFrom{200, 200}, kTo{840, 680};
const QPoint kPanel{840 - 330 - 5, 680 + 5};
const QPoint kSoundFace = kPanel + QPoint(12 + 150, 58 + 13);
const QPoint kRecordButton = kPanel + QPoint(330 - 87 + 37, 149 - 34 + 14);
const QPoint kTimerButton = kPanel + QPoint(330 - 12 - 8, 149 - 68 + 3 + 14);
const QPoint kControlStop{840 - 210 - 5 + 178, 680 + 5 + 20};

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

// One road through the program: how the recording starts and how it ends.
enum class Stop { Button, HotKey, ByItself };
struct Road {
    const char *name;
    int startAhead;    // > 0: a start this many seconds ahead, typed into the scheduling window
    int length;        // > 0: a set length in seconds, chosen in the scheduling window
    Stop stop;
    double seconds;    // the final movie's length
};

void PrintTo(const Road &road, std::ostream *os) { *os << road.name; }

const Road kRoads[] = {
    {"StopButton", 0, 0, Stop::Button, 3.0},
    {"StopHotKey", 0, 0, Stop::HotKey, 3.0},
    {"ScheduledStartStopHotKey", 2, 0, Stop::HotKey, 3.0},
    {"SetLengthStopsByItself", 0, 2, Stop::ByItself, 2.0},
};

class ScreenRecordingProgram : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override
    {
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("XDG_DATA_HOME", home.filePath(".local/share"));
        env.insert("XDG_CACHE_HOME", home.filePath(".cache"));
        env.remove("QT_QPA_PLATFORM");
        program.setProcessEnvironment(env);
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
    // The Screen card's button, then a region dragged on the overlay.
    void openAndDrag()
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
        x.drag(kFrom, kTo);
        // The panel shows beside the region once the overlay has taken the drag.
        ASSERT_TRUE(zv::test::waitUntil([&] { return panelShown(); }, 20));
        zv::test::spin(0.5);
    }
    static QRgb pixel(QPoint at)
    {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, at.x() - 1, at.y() - 1, 4, 4).toImage();
        return shot.isNull() ? 0 : shot.pixel(1, 1);
    }
    static bool near(QRgb p, int r, int g, int b, int d = 3)
    {
        return std::abs(qRed(p) - r) <= d && std::abs(qGreen(p) - g) <= d && std::abs(qBlue(p) - b) <= d;
    }
    bool panelShown() { return near(pixel(kPanel + QPoint(5, 41)), 51, 51, 51); }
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
    void pickFromMenu(QPoint face, int y)
    {
        const auto before = shown();
        x.click(face);
        const xcb_window_t menu = newWindow(before);
        ASSERT_NE(menu, 0u);
        const QRect f = settledFrame(menu, [](QRect r) { return r.height() > 100; });
        ASSERT_TRUE(f.isValid());
        x.click(f.topLeft() + QPoint(60, y));
    }
    // "System Sound & Microphone", the third row of the first group of the sound menu. Without a
    // loopback yet (a new user), choosing it provides one and closes the window; the user opens it again
    // and chooses once more.
    void openWithSystemSoundAndMicrophone()
    {
        const int row = 3 + 34 + 2 * 35 + 17;
        ASSERT_NO_FATAL_FAILURE(openAndDrag());
        ASSERT_NO_FATAL_FAILURE(pickFromMenu(kSoundFace, row));
        if (zv::test::waitUntil([&] { return screenWindow() == 0; }, 8)) {
            zv::test::spin(2.0);
            ASSERT_NO_FATAL_FAILURE(openAndDrag());
            ASSERT_NO_FATAL_FAILURE(pickFromMenu(kSoundFace, row));
        }
        // The routing centre builds the aggregate input on the sound server when the source is chosen.
        ASSERT_TRUE(zv::test::waitUntil([&] { return pactl({"list", "short", "sources"}).contains("Aggregate"); }, 20));
    }

    // --- the scheduling window ---

    // Opened by the panel's timer button: a new window 380 wide.
    void openScheduling()
    {
        const auto before = shown();
        x.click(kTimerButton);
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
            run = near(row.pixel(i, 0), 92, 92, 92, 6) ? run + 1 : 0;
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
        ASSERT_NO_FATAL_FAILURE(pickFromMenu(on(layout.secondsDropDown()), 3 + seconds * 35 + 17));
        zv::test::spin(0.5);
    }

    // --- recording ---

    // The record button; the first recording of a new user shows the tip under the status item, which
    // waits for its "OK" (a window at least 260 wide, where the recording's control window is 210).
    void record()
    {
        const auto before = shown();
        x.click(kRecordButton);
        const xcb_window_t tip = newWindow(before, [](QRect r) { return r.width() >= 260; });
        if (tip) {
            zv::test::spin(0.5);
            const QRect f = x.frame(tip);
            x.click({f.right() - 30, f.bottom() - 20});
        }
    }
    QStringList raw() { return QDir(videoFolder).entryList({"*-*.mp4"}, QDir::Files); }
    QStringList finals() { return QDir(videoFolder).entryList({"*.mp4"}, QDir::Files).filter(QRegularExpression("^\\d{17}\\.mp4$")); }
    QStringList recent()
    {
        QSettings s(home.filePath(".config/Zorvane/Zorvane.conf"), QSettings::IniFormat);
        return s.value("kGeneralSettingsInfoKey").toMap().value("kGeneralSettingsLastEditFilePathKey").toStringList();
    }
    // The final movie: in the video folder under the date-pattern name, first in the recent list, of
    // the region's size and the given length with the tone, the raw files gone, and open in a player
    // window titled after it.
    void checkFinal(double seconds)
    {
        ASSERT_TRUE(zv::test::waitUntil([&] { return finals().size() == 1; }, 60));
        const QString file = QDir(videoFolder).filePath(finals().first());
        ASSERT_TRUE(zv::test::waitUntil([&] { return recent().value(0) == file; }, 30)) << recent().join(",").toStdString();
        const zv::test::MovieStreams m = zv::test::probeMovie(file);
        EXPECT_TRUE(m.h264);
        EXPECT_TRUE(m.aac);
        EXPECT_EQ(m.width, 640);
        EXPECT_EQ(m.height, 480);
        EXPECT_NEAR(m.seconds, seconds, 0.2);
        const zv::test::DecodedSound sound = zv::test::decodeSound(file);
        EXPECT_NEAR(sound.pitch(), 660, 60); // a busy machine may drop bits of the played tone
        EXPECT_GT(sound.rms(), 0.01);
        EXPECT_TRUE(raw().isEmpty()) << raw().join(",").toStdString();
        const QString title = QFileInfo(file).completeBaseName();
        EXPECT_TRUE(zv::test::waitUntil([&] { return x.find(program.processId(), title) != 0; }, 30))
            << "no player window titled " << title.toStdString();
    }

    QTemporaryDir home;
    QProcessEnvironment env;
    QProcess program;
    X x;
    zv::test::XTestClient keys;
    xcb_window_t main = 0;
    xcb_window_t scheduling = 0;
    QRect schedulingFrame;
    SchedulingLayout layout;
    QString videoFolder;
    zv::test::TonePlayer tone{0.5f, 660};
};

TEST_P(ScreenRecordingProgram, RegionWithSystemSoundAndMicrophoneIsJoinedListedAndPlayed)
{
    const Road &road = GetParam();
    ASSERT_NO_FATAL_FAILURE(openWithSystemSoundAndMicrophone());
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
    switch (road.stop) {
    case Stop::Button:
        x.move(kControlStop); // ready on the stop button, then pressed 3 s after writing began
        zv::test::spin(road.seconds);
        x.button(true);
        x.button(false);
        break;
    case Stop::HotKey:
        zv::test::spin(road.seconds);
        keys.chord(XK_Control_L, XK_2); // "⌘" "2", the stop shortcut of a new user
        break;
    case Stop::ByItself: break;
    }
    ASSERT_NO_FATAL_FAILURE(checkFinal(road.seconds));
}

INSTANTIATE_TEST_SUITE_P(Roads, ScreenRecordingProgram, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road> &info) { return std::string(info.param.name); });

} // namespace
