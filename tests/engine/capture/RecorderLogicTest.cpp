// The engine's rules that need no device: pause cutting, the single-window frame clock and its result,
// and the small formulas of the recorder.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

#include "engine/RecordingTimeline.h"
#include "engine/ScreenRecorder.h"
#include "platform/capture/Displays.h"
#include "engine/WindowCapture.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"

using namespace zv;

TEST(RecordingTimeline, PausesAreCutOutOfPictureAndSoundAlike)
{
    RecordingTimeline t;
    EXPECT_FALSE(t.mediaTime(5.0));
    t.begin(10.0);
    t.pause(12.0);
    t.resume(15.0);
    t.pause(16.0);
    struct Case {
        double capture;
        std::optional<double> media;
    } cases[] = {{9.99, std::nullopt}, {10.0, 0.0}, {11.5, 1.5}, {12.0, std::nullopt}, {14.9, std::nullopt},
                 {15.0, 2.0},          {15.5, 2.5}, {16.0, std::nullopt}, {20.0, std::nullopt}};
    for (const Case &c : cases) {
        const auto got = t.mediaTime(c.capture);
        ASSERT_EQ(got.has_value(), c.media.has_value()) << c.capture;
        if (got) {
            EXPECT_NEAR(*got, *c.media, 1e-9) << c.capture;
        }
    }
    EXPECT_TRUE(t.isPaused());
    t.resume(18.0);
    EXPECT_NEAR(*t.mediaTime(18.0), 3.0, 1e-9);

    // A sound piece of 1 s at 100 Hz from 11.5: frames 0..49 kept at 1.5, 50..299 dropped (the pause
    // 12..15 lies inside it), the piece ends at 12.5.
    const auto spans = t.soundSpans(11.5, 100, 100);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].first, 0u);
    EXPECT_EQ(spans[0].count, 50u);
    EXPECT_NEAR(spans[0].media, 1.5, 1e-9);
    // Across the resume at 15: the second half is kept, starting at media 2.0, right after 1.5 + 0.5.
    const auto after = t.soundSpans(14.5, 100, 100);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].first, 50u);
    EXPECT_EQ(after[0].count, 50u);
    EXPECT_NEAR(after[0].media, 2.0, 1e-9);
    // Sound from before the origin is cut at the origin.
    const auto early = t.soundSpans(9.5, 100, 100);
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].first, 50u);
    EXPECT_NEAR(early[0].media, 0.0, 1e-9);
}

TEST(ScreenRecorder, SmallRules)
{
    // A display session captures its crop whole, 16:9 ones too (y up from the display's bottom edge).
    struct Crop {
        QRectF in;
        QRect captured;
    } crops[] = {{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
                 {{100, 50, 1600, 900}, {2020, 130, 1600, 900}},
                 {{0, 0, 1000, 1000}, {1920, 80, 1000, 1000}}};
    for (const Crop &c : crops)
        EXPECT_EQ(cropToRootPixels(c.in, QRect(1920, 0, 1920, 1080)), c.captured);

    struct Level {
        std::vector<float> db;
        float level;
    } levels[] = {{{-20, -40}, 35}, {{0}, 50}, {{}, 0}, {{-INFINITY, NAN}, 0}, {{-120}, 0}, {{6}, 50}};
    for (const Level &l : levels)
        EXPECT_FLOAT_EQ(ScreenRecorder::levelForChannelPowers(l.db), l.level);

    const QRegularExpression name(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}-\\d+$"));
    const QString a = ScreenRecorder::rawRecordingName(), b = ScreenRecorder::rawRecordingName();
    EXPECT_TRUE(name.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);

    struct Size {
        QSize source;
        int level;
        QSize encoder;
    } sizes[] = {{{3000, 2000}, 1, {1620, 1080}}, {{1000, 600}, 1, {1000, 600}}, {{0, 0}, 1, {1280, 960}},
                 {{3001, 2000}, 1, {1620, 1080}}, {{1000, 601}, 1, {1000, 600}}, {{5000, 3000}, 0, {3600, 2160}}};
    for (const Size &s : sizes)
        EXPECT_EQ(windowEncoderSize(s.source, s.level), s.encoder) << s.source.width() << "x" << s.source.height();
}

namespace {

// A window that the test shapes by hand: its picture, whether it is listed, whether it still exists.
struct FakeWindow {
    QImage picture{200, 100, QImage::Format_RGB32};
    bool listed = true;
    bool gone = false;
    int grabs = 0;
    WindowCapture::Window window()
    {
        return WindowCapture::Window{
            [this](bool, WindowGrabber::Status *s) {
                ++grabs;
                *s = gone ? WindowGrabber::Status::Gone : WindowGrabber::Status::Ok;
                return gone ? QImage() : picture;
            },
            [this] { return listed; }};
    }
};

struct WindowClockFixture : ::testing::Test {
    VirtualMainClock clock;
    QTemporaryDir dir;
    FakeWindow fake;
    std::unique_ptr<WindowCapture> capture;
    int results = 0;
    QString video, sound;
    MaybeError error;
    void SetUp() override
    {
        fake.picture.fill(Qt::darkCyan);
        setMainClock(&clock);
        capture = std::make_unique<WindowCapture>(77, fake.window());
    }
    void TearDown() override
    {
        capture.reset();
        setMainClock(nullptr);
    }
    void start(MediaTime limit = MediaTime::invalid())
    {
        ASSERT_FALSE(capture->start(dir.filePath(QStringLiteral("w.mp4")), 1, false, 0, nullptr, limit,
                                    [this](const QString &v, const QString &s, const MaybeError &e) {
                                        ++results;
                                        video = v;
                                        sound = s;
                                        error = e;
                                    }));
    }
};

} // namespace

TEST_F(WindowClockFixture, FramesFollowTheClockAndPausesLeaveNoGap)
{
    start();
    EXPECT_EQ(capture->fps(), 15u);  // a new engine: the encoder's default for a small window, capped at 15
    EXPECT_EQ(capture->frameIndex(), 0);  // the first frame at once, time 0
    clock.advance(1.0 / 15 - 0.001);
    EXPECT_EQ(capture->frameIndex(), 0);
    clock.advance(0.01);
    EXPECT_EQ(capture->frameIndex(), 1);
    clock.advance(1.0 - 1.0 / 15 - 0.009);  // about 1 s in: 15 frames due
    EXPECT_NEAR(double(capture->frameIndex()), 15, 1);

    capture->pause();
    const std::int64_t before = capture->frameIndex();
    const int grabsBefore = fake.grabs;
    clock.advance(10);
    EXPECT_EQ(capture->frameIndex(), before);  // nothing encoded while paused
    EXPECT_GT(fake.grabs, grabsBefore);        // but still looked at, for the visibility test
    capture->resume();
    clock.advance(0.014);                      // the next tick takes the following frame
    EXPECT_EQ(capture->frameIndex(), before + 1);
    EXPECT_NEAR(capture->duration(), float(before + 1) / 15, 1e-4);

    capture->stop();
    ASSERT_TRUE(test::waitUntil([&] { return results == 1; }, 20));
    EXPECT_FALSE(error);
    EXPECT_TRUE(sound.isEmpty());
    const auto frames = test::decodeFrameIndices(video);
    ASSERT_EQ(std::int64_t(frames.size()), before + 2);
    // The frame encoder keeps times in 1/300 s steps; no step spans a pause.
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_NEAR(frames[i].seconds - frames[i - 1].seconds, 1.0 / 15, 0.004) << i;
}

TEST_F(WindowClockFixture, LimitWithoutSoundStopsAtTheFirstFrameBeyondIt)
{
    start(MediaTime{5, 1});
    clock.advance(6);
    ASSERT_TRUE(test::waitUntil([&] { return results == 1; }, 20));
    EXPECT_TRUE(isMaximumDurationReached(error));
    EXPECT_EQ(capture->frameIndex(), 76);  // 76 / 15 is the first time past 5 s
    EXPECT_FALSE(capture->isRecording());
}

TEST_F(WindowClockFixture, VisibilityIsReportedOnceEachWayAndAClosedWindowEndsTheRecording)
{
    std::vector<bool> reports;
    capture->setPauseHander([&](std::uint32_t number, bool visible) {
        EXPECT_EQ(number, 77u);
        reports.push_back(visible);
    });
    start();
    fake.picture = QImage(3, 3, QImage::Format_RGB32);  // 3 x 3 counts as invisible
    clock.advance(0.5);
    fake.picture = QImage(200, 100, QImage::Format_RGB32);
    clock.advance(0.5);       // visible again while not paused: nothing to say
    fake.listed = false;      // not in the window list
    clock.advance(0.5);
    capture->pause();
    fake.listed = true;
    clock.advance(0.5);
    EXPECT_EQ(reports, (std::vector<bool>{false, false, true}));

    capture->resume();
    fake.gone = true;
    clock.advance(0.2);
    ASSERT_TRUE(test::waitUntil([&] { return results == 1; }, 20));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kCaptureWindowGone);
    EXPECT_FALSE(test::decodeFrameIndices(video).empty());  // what was recorded plays
}
