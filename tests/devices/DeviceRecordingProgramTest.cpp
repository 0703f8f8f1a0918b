// The real program on the test display with the software test devices, used as a new user would: the
// camera card (or the iOS card with the cabled test device chosen) opens the window with the device's
// live picture (its known colours on screen); record, pause 1 s, resume and stop with the window's own
// buttons; the movie lands in the video folder under the date-pattern name with H.264 and AAC carrying
// the tone, of the recorded length, no raw file left, first in the recent list and open in the player.
#include "platform/capture/TestCaptureDevice.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "support/ProgramEnvironment.h"
#include "support/ProgramWindows.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

using zv::TestCaptureDevice;

struct Road {
    const char *name;
    const char *devices;  // ZV_TEST_CAPTURE_DEVICES
    int cardX;            // the launching card's button, from the main window's left edge
    const char *window;   // the window's title
    QSize picture;        // the test device's picture
    double toneHz;        // the tone the movie carries
};

void PrintTo(const Road &road, std::ostream *os) { *os << road.name; }

// The camera records the microphone, which carries a 660 Hz tone played into its feed; the cabled test
// device brings its own 1 kHz tone.
const Road kRoads[] = {
    {"Camera", "camera", 310, "Record by Zorvane Test Camera", {640, 480}, 660},
    {"CabledDevice", "cable", 510, "Record by Zorvane Test Phone", {390, 844}, TestCaptureDevice::kToneHz},
};

// The window's control bar: 424 x 44 (narrower in a window under 440 wide, 8 points from each side),
// centred 16 points above the bottom edge; its pause button at 12 and, while recording, the stop button
// 42 points to its right.
QPoint barPoint(QRect window, int x)
{
    const int width = std::min(424, window.width() - 16);
    return {window.x() + (window.width() - width) / 2 + x, window.bottom() + 1 - 16 - 44 + 22};
}

class DeviceRecordingProgram : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override
    {
        QProcessEnvironment env = zv::test::programEnvironment(home.path());
        env.insert("ZV_TEST_CAPTURE_DEVICES", GetParam().devices);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(ZORVANE_BINARY), {});
        ASSERT_TRUE(program.waitForStarted(30000));
        ASSERT_TRUE(zv::test::waitUntil([&] { return (main = x.find(program.processId(), "Veltrin Zorvane")) != 0; }, 60));
        videoFolder = home.filePath("Videos/Zorvane/Video");
    }
    void TearDown() override
    {
        player.kill();
        player.waitForFinished(5000);
        program.terminate();
        if (!program.waitForFinished(20000))
            program.kill();
    }
    void click(QPoint p)
    {
        x.move(p);
        zv::test::spin(0.15);
        x.press();
        zv::test::spin(0.3);
    }
    static QImage grab(QRect r) { return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage(); }
    // Saved where the caller asks (ZV_TEST_SCREENSHOTS), for a person to look at.
    void keep(const QImage &shot, const char *what)
    {
        const QString dir = qEnvironmentVariable("ZV_TEST_SCREENSHOTS");
        if (!dir.isEmpty())
            shot.save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(GetParam().name, what)));
    }
    // The index of the test device's colour a pixel shows, -1 for none.
    static int paletteIndex(QRgb p)
    {
        for (int i = 0; i < 4; ++i) {
            const QColor c = TestCaptureDevice::colorForFrame(i);
            if (std::abs(qRed(p) - c.red()) <= 12 && std::abs(qGreen(p) - c.green()) <= 12 && std::abs(qBlue(p) - c.blue()) <= 12)
                return i;
        }
        return -1;
    }
    QStringList raw() { return QDir(videoFolder).entryList({"*-*.mp4"}, QDir::Files); }
    QStringList finals()
    {
        return QDir(videoFolder).entryList({"*.mp4"}, QDir::Files).filter(QRegularExpression("^\\d{17}\\.mp4$"));
    }
    QStringList recent()
    {
        QSettings s(home.filePath(".config/Zorvane/Zorvane.conf"), QSettings::IniFormat);
        return s.value("kGeneralSettingsInfoKey").toMap().value("kGeneralSettingsLastEditFilePathKey").toStringList();
    }

    QTemporaryDir home;
    QProcess program;
    zv::test::ProgramWindows x;
    xcb_window_t main = 0;
    QString videoFolder;
    QProcess player; // the microphone's tone
};

TEST_P(DeviceRecordingProgram, PreviewRecordPauseResumeStopIsListedAndPlayed)
{
    const Road &road = GetParam();
    ASSERT_TRUE(zv::test::waitUntil([&] { return x.viewable(main); }, 30));
    zv::test::spin(1.5);
    keep(grab(x.frame(main)), "main");
    // The microphone's tone plays from now on, from a player of its own with a deep buffer: a stream
    // fed by this busy test process would drop bits of it.
    if (road.toneHz == 660) {
        const QString wav = home.filePath("tone.wav");
        ASSERT_FALSE(zv::test::makeTone(wav, 60, 660));
        player.start("paplay", {"--device=zv_mic_feed", "--latency-msec=500", wav});
        ASSERT_TRUE(player.waitForStarted(10000));
        zv::test::spin(1.0);
    }
    click(x.frame(main).topLeft() + QPoint(road.cardX, 19 + 224));
    xcb_window_t window = 0;
    ASSERT_TRUE(zv::test::waitUntil([&] { return (window = x.find(program.processId(), road.window)) != 0; }, 30))
        << "no window titled " << road.window;

    // The live picture: the middle of the window shows the device's colours, changing frame by frame.
    QRect frame;
    ASSERT_TRUE(zv::test::waitUntil([&] {
        const QRect now = x.frame(window);
        const bool settled = now == frame && now.width() > 300;
        frame = now;
        zv::test::spin(0.3);
        return settled;
    }, 20));
    keep(grab(frame), "opened");
    std::set<int> seen;
    ASSERT_TRUE(zv::test::waitUntil([&] {
        const QImage shot = grab(QRect(frame.center() - QPoint(2, 2), QSize(4, 4)));
        const int i = paletteIndex(shot.pixel(1, 1));
        if (i >= 0)
            seen.insert(i);
        return seen.size() >= 2;
    }, 20)) << "the preview shows no test picture";
    x.move(frame.center());
    zv::test::spin(0.5);
    keep(grab(frame), "preview");

    // Record 1.5 s, pause 1 s, resume, record 1.5 s more, stop: 3 s recorded.
    x.move(barPoint(frame, 12 + 16));
    zv::test::spin(0.5);
    x.press();
    ASSERT_TRUE(zv::test::waitUntil([&] { return !raw().isEmpty(); }, 20)) << "nothing is written";
    zv::test::spin(1.5);
    x.press(); // pause (the pause button now stands where record stood)
    zv::test::spin(0.4);
    keep(grab(frame), "paused");
    zv::test::spin(0.6);
    x.press(); // resume
    x.move(barPoint(frame, 12 + 42 + 16));
    zv::test::spin(1.5);
    x.press(); // stop

    ASSERT_TRUE(zv::test::waitUntil([&] { return finals().size() == 1; }, 60));
    const QString file = QDir(videoFolder).filePath(finals().first());
    EXPECT_TRUE(zv::test::waitUntil([&] { return recent().value(0) == file; }, 30)) << recent().join(",").toStdString();
    EXPECT_TRUE(zv::test::waitUntil([&] { return raw().isEmpty(); }, 10)) << raw().join(",").toStdString();
    const zv::test::MovieStreams m = zv::test::probeMovie(file);
    EXPECT_TRUE(m.h264);
    EXPECT_TRUE(m.aac);
    EXPECT_EQ(QSize(m.width, m.height), road.picture);
    EXPECT_NEAR(m.seconds, 3.0, 0.2);
    const zv::test::DecodedSound sound = zv::test::decodeSound(file);
    EXPECT_NEAR(sound.pitch(), road.toneHz, road.toneHz * 0.1);
    EXPECT_GT(sound.rms(), 0.01);
    const QString title = QFileInfo(file).completeBaseName();
    EXPECT_TRUE(zv::test::waitUntil([&] { return x.find(program.processId(), title) != 0; }, 30))
        << "no player window titled " << title.toStdString();
    EXPECT_TRUE(zv::test::waitUntil([&] { return x.find(program.processId(), road.window) == 0; }, 10))
        << "the recording window stays";
}

INSTANTIATE_TEST_SUITE_P(Roads, DeviceRecordingProgram, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road> &info) { return std::string(info.param.name); });

} // namespace
