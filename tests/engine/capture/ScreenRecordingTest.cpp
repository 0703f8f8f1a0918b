// ScreenRecorder on the test display: the recorded pixels of a crop on the second monitor, a monitor
// that goes away while recording, and single-window capture of a window that moves and is covered.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "QuadrantWindow.h"
#include "engine/ScreenRecorder.h"
#include "platform/capture/Displays.h"
#include "platform/capture/TestCaptureDevice.h"
#include "platform/media/MediaReader.h"
#include "RecordingResult.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"

using namespace zv;
using zv::test::near;
using zv::test::QuadrantWindow;

namespace {

using Result = test::RecordingResult;

// The decoded pictures of a file with their times.
std::vector<std::pair<double, QImage>> pictures(const QString &path, int most = 1000)
{
    std::vector<std::pair<double, QImage>> out;
    auto reader = MediaReader::open(path, MediaReader::Kind::Video);
    if (!reader)
        return out;
    PixelBuffer frame;
    double t;
    // The limit is tested before the read, so no picture past it is decoded. The loop ends at the
    // first result that is not a frame, and a file that can't be opened gives an empty list too,
    // so callers check the count.
    while (int(out.size()) < most && reader->readVideo(frame, t) == MediaReader::Result::Frame)
        out.emplace_back(t, frame.toImage());
    return out;
}

// Runs one recording from start to finish handler on a session the caller has already started.
// `during` runs halfway: with 1.6 seconds, after 0.8, leaving 0.8 to record what it changed.
Result record(ScreenRecorder &recorder, double seconds, const std::function<void()> &during = {})
{
    // The handler writes through this object's address, so it has to stay in place until the
    // handler has run.
    Result r;
    // EXPECT, since gtest's ASSERT macros only work in functions that return void.
    EXPECT_TRUE(recorder.startRecordScreenWithComplention(r.handler()));
    test::spin(seconds / 2);
    if (during)
        during();
    test::spin(seconds / 2);
    recorder.stopRecording();
    // After a timeout the result has no error and empty paths, so this expectation is what tells
    // it from a good run.
    EXPECT_TRUE(test::waitUntil([&] { return r.calls > 0; }, 30));
    return r;
}

} // namespace

TEST(ScreenRecording, CropOnTheSecondMonitorIsRecordedAtItsSizeWithItsColours)
{
    QuadrantWindow window(QRect(1920 + 100, 200, 400, 300));
    QTemporaryDir dir;
    ScreenRecorder recorder;
    recorder.setDefaultSavePath(dir.path());
    bool ready = false;
    // The crop counts from the display's own corner with y upwards: the window's top at 200 and
    // height of 300 give 1080 - 200 - 300 = 580.
    ASSERT_TRUE(recorder.startSessionWithDisplayID(Displays::idForName(QStringLiteral("ZV-2")), std::nullopt,
                                                   QRectF(100, 580, 400, 300), true, [&](bool ok) { ready = ok; }));
    ASSERT_TRUE(ready);
    EXPECT_EQ(recorder.fps(), 30u);
    // The capture area is in desktop coordinates with y downwards: 100 on a monitor that begins at
    // 1920 is 2020.
    EXPECT_EQ(recorder.captureArea(), QRect(2020, 200, 400, 300));
    const Result r = record(recorder, 1.0);
    ASSERT_FALSE(r.error) << r.error->toString().toStdString();
    EXPECT_TRUE(r.audio.isEmpty());
    const auto frames = pictures(r.video, 5);
    ASSERT_FALSE(frames.empty());
    const QImage &f = frames.back().second;
    ASSERT_EQ(f.size(), QSize(400, 300));
    // One point in each quadrant, 20 pixels in from the corners and far from the inner borders.
    // The tolerance leaves room for colours shifted on the way through the video file.
    for (QPoint p : {QPoint(20, 20), QPoint(380, 20), QPoint(20, 280), QPoint(380, 280)})
        EXPECT_TRUE(near(QColor(f.pixel(p)), window.colorAt(p), 40)) << p.x() << "," << p.y() << " "
                                                                     << QColor(f.pixel(p)).name().toStdString();
}

TEST(ScreenRecording, CropReachingPastTheDisplayIsClipped)
{
    QTemporaryDir dir;
    ScreenRecorder recorder;
    recorder.setDefaultSavePath(dir.path());
    bool ready = false;
    // 400 wide from x 1800 of ZV-1: only 120 pixels lie on it.
    ASSERT_TRUE(recorder.startSessionWithDisplayID(Displays::idForName(QStringLiteral("ZV-1")), std::nullopt,
                                                   QRectF(1800, 800, 400, 200), true, [&](bool ok) { ready = ok; }));
    ASSERT_TRUE(ready);
    // Only the width is cut: y becomes 1080 - 800 - 200 = 80 and the height stays 200.
    EXPECT_EQ(recorder.captureArea(), QRect(1800, 80, 120, 200));
    const Result r = record(recorder, 0.6);
    ASSERT_FALSE(r.error);
    Error e;
    auto reader = MediaReader::open(r.video, MediaReader::Kind::Video, &e);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->size(), QSize(120, 200));

    // Wholly outside: no screen input, the session is not ready.
    ScreenRecorder outside;
    // Set to true first, so the check passes only if the callback really reports false.
    ready = true;
    // On the desktop, x 2500 lies on ZV-2, so this also shows that the crop is held to the chosen
    // display.
    outside.startSessionWithDisplayID(Displays::idForName(QStringLiteral("ZV-1")), std::nullopt,
                                      QRectF(2500, 0, 100, 100), true, [&](bool ok) { ready = ok; });
    EXPECT_FALSE(ready);
}

TEST(ScreenRecording, MonitorThatGoesAwayEndsTheRecordingWithAnErrorAndAPlayableFile)
{
    QTemporaryDir dir;
    ScreenRecorder recorder;
    recorder.setDefaultSavePath(dir.path());
    const std::uint32_t id = Displays::idForName(QStringLiteral("ZV-2"));
    ASSERT_TRUE(recorder.startSessionWithDisplayID(id, std::nullopt, QRectF(0, 0, 640, 480), true, [](bool) {}));
    // Not through record(), which would stop the recording: here it has to end by itself.
    Result r;
    ASSERT_TRUE(recorder.startRecordScreenWithComplention(r.handler()));
    test::spin(0.6);
    QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("ZV-2")});
    // Kept and asserted only after the monitor is back, as a failed ASSERT leaves the test at once
    // and later tests would miss ZV-2.
    const bool ended = test::waitUntil([&] { return r.calls > 0; }, 30);
    QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("ZV-2"),
                                                 QStringLiteral("1920/508x1080/286+1920+0"), QStringLiteral("none")});
    ASSERT_TRUE(ended);
    // Time for a second call of the handler to show up before the count is checked.
    test::spin(0.2);
    EXPECT_EQ(r.calls, 1);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, kCaptureDisplayGone);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_GT(pictures(r.video).size(), 5u);
}

TEST(ScreenRecording, WindowThatMovesAndIsCoveredIsRecordedWithItsOwnContentAndSeparateSound)
{
    QuadrantWindow target(QRect(200, 200, 320, 240));
    TestCaptureDevice::Options o;
    o.uniqueID = QStringLiteral("window-test-microphone");
    o.withSound = true;
    auto microphone = TestCaptureDevice::install(o);
    QTemporaryDir dir;
    ScreenRecorder recorder;
    recorder.setDefaultSavePath(dir.path());
    bool ready = false;
    ASSERT_TRUE(recorder.startSessionWithWindow(std::uint32_t(target.winId()), microphone->descriptor(), false,
                                                nullptr, [&](bool ok) { ready = ok; }));
    ASSERT_TRUE(ready);
    EXPECT_EQ(recorder.audioChannelCount(), 2u);
    // Declared outside the lambda so that the cover stays up for the second half of the recording.
    std::unique_ptr<QuadrantWindow> cover;
    const Result r = record(recorder, 1.6, [&] {
        // The target now spans 700 to 1020 by 400 to 640 and the cover reaches 900 by 600. Of the
        // points checked below, (20, 20) lies under it at (720, 420) and would be magenta if the
        // screen were recorded instead of the window.
        target.move(700, 400);
        cover = std::make_unique<QuadrantWindow>(QRect(650, 350, 250, 250), QColor(255, 0, 255));
    });
    EXPECT_EQ(recorder.fps(), 15u);
    ASSERT_FALSE(r.error) << r.error->toString().toStdString();
    ASSERT_FALSE(r.audio.isEmpty());
    EXPECT_TRUE(r.audio.endsWith(QStringLiteral(".m4a")));
    EXPECT_EQ(QFileInfo(r.audio).completeBaseName(), QFileInfo(r.video).completeBaseName());
    const auto frames = pictures(r.video);
    ASSERT_GT(frames.size(), 10u);
    const QImage &last = frames.back().second;
    ASSERT_EQ(last.size(), QSize(320, 240));
    for (QPoint p : {QPoint(20, 20), QPoint(300, 20), QPoint(20, 220), QPoint(300, 220)})
        EXPECT_TRUE(near(QColor(last.pixel(p)), target.colorAt(p), 40)) << p.x() << "," << p.y();
    const test::DecodedSound sound = test::decodeSound(r.audio);
    EXPECT_EQ(sound.rate, 44100);
    EXPECT_NEAR(sound.pitch(), TestCaptureDevice::kToneHz, 30);
    // The last picture's time stands for the video's length; it is when that picture begins, so
    // the sound may run a little longer.
    EXPECT_NEAR(sound.seconds(), frames.back().first, 0.4);
    microphone->uninstall();
}
