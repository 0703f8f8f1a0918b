// The capture layer's plain parts: crop geometry, the test device, the sound mixer and the session's
// fan-out, volumes and channel power.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/capture/CaptureSession.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/capture/Displays.h"
#include "platform/capture/SoundMixer.h"
#include "platform/capture/TestCaptureDevice.h"
#include "platform/core/NotificationCenter.h"
#include "support/EventLoop.h"

using namespace zv;

// Checks the capture classes from pure functions up to a running session, with no real camera or
// sound hardware. The session tests share one path: a fixture installs a software device, the
// registry makes sources from its descriptor, and the session hands what they produce to sinks
// that store it under a mutex. Those tests wait on a condition with a time limit, then stop the
// session or detach the sink before judging what was stored. The mixer tests push hand-made
// buffers instead, so their sums and times can be worked out exactly.
TEST(CropToRootPixels, FlipsIntoTheDisplayAndClipsAtItsEdges)
{
    const QRect second(1920, 0, 1920, 1080);
    struct Case {
        // Crops are measured from the display's bottom left, results from the root's top left. For
        // the third row the top is 1080 - 580 - 300 = 200 and the left is 1920 + 100 = 2020.
        // Clipping comes after the flip: 1000 + 200 reaches 120 above the top, which leaves rows 0
        // to 80.
        QRectF crop;
        QRect expected;
    } cases[] = {
        {{}, second},                                              // no crop: the whole display
        {{0, 0, 1920, 1080}, second},
        {{100, 580, 400, 300}, {2020, 200, 400, 300}},             // y-up bottom 580 -> y-down top 200
        {{0.5, 0.5, 10, 10}, {1920, 1069, 11, 11}},                 // fractions round outwards
        {{1800, 1000, 400, 200}, {1920 + 1800, 0, 120, 80}},        // reaches past the right and top edges
        {{-50, -50, 100, 100}, {1920, 1030, 50, 50}},               // reaches past the left and bottom edges
        {{3000, 0, 10, 10}, {}},                                    // wholly outside
    };
    for (const Case &c : cases)
        EXPECT_EQ(cropToRootPixels(c.crop, second), c.expected) << c.crop.x() << "," << c.crop.y();
}

namespace {

struct Collected {
    std::mutex mutex;
    std::vector<VideoFrame> frames;
    std::vector<SoundBuffer> sound;
    std::vector<Error> failures;
    // Takes the lock itself, and std::mutex is not recursive, so code that already holds the mutex
    // must read the vector directly.
    std::size_t frameCount()
    {
        std::lock_guard l(mutex);
        return frames.size();
    }
    std::size_t failureCount()
    {
        std::lock_guard l(mutex);
        return failures.size();
    }
};

class CollectingSink : public CaptureSink {
public:
    explicit CollectingSink(Collected &c) : m_c(c) {}
    void captureVideo(const VideoFrame &f) override
    {
        std::lock_guard l(m_c.mutex);
        m_c.frames.push_back(f);
    }
    void captureSound(const SoundBuffer &b) override
    {
        std::lock_guard l(m_c.mutex);
        m_c.sound.push_back(b);
    }

private:
    // Held by reference, so the Collected must stay alive until the session is stopped or the sink
    // is detached.
    Collected &m_c;
};

struct TestDeviceFixture : ::testing::Test {
    std::shared_ptr<TestCaptureDevice> device;
    void SetUp() override
    {
        TestCaptureDevice::Options o;
        o.uniqueID = QStringLiteral("layer-test-camera");
        o.size = QSize(160, 120);
        // With sound on, one descriptor can give both a video source and a sound source.
        o.withSound = true;
        device = TestCaptureDevice::install(o);
    }
    void TearDown() override { device->uninstall(); }
};

} // namespace

TEST_F(TestDeviceFixture, DeliversKnownFramesAndToneThroughTheSessionToBothSinks)
{
    CaptureSession session;
    // The setter returns an error or nothing, so false here means the source was accepted.
    ASSERT_FALSE(session.setVideoSource(DeviceRegistry::shared().makeVideoSource(device->descriptor())));
    session.addSoundSource(DeviceRegistry::shared().makeSoundSource(device->descriptor()));
    Collected preview, recording;
    session.setPreviewSink(std::make_shared<CollectingSink>(preview));
    session.setRecordingSink(std::make_shared<CollectingSink>(recording));
    session.startRunning(30);
    ASSERT_TRUE(test::waitUntil([&] { return recording.frameCount() >= 5 && preview.frameCount() >= 5; }, 10));
    // The wait above counts frames only; this extra time lets sound arrive for the checks further
    // down.
    test::spin(0.2);
    session.stopRunning();

    std::lock_guard l(recording.mutex);
    // The comparison is exact and begins at frame 0, so a lost first frame, a repeat or a swapped
    // order shows up as a wrong colour.
    for (std::size_t i = 0; i < 4; ++i) {
        const QImage image = recording.frames[i].picture.toImage();
        EXPECT_EQ(image.size(), QSize(160, 120));
        EXPECT_EQ(QColor(image.pixel(80, 60)), TestCaptureDevice::colorForFrame(long(i)));
    }
    ASSERT_FALSE(recording.sound.empty());
    const SoundBuffer &b = recording.sound.front();
    EXPECT_EQ(b.channels, 2);
    ASSERT_EQ(b.channelPowerDb.size(), 2u);
    // A sine at half of full scale has a mean square of 0.125: about -9 dB.
    EXPECT_NEAR(b.channelPowerDb[0], 10 * std::log10(0.125), 0.2);
}

namespace {
// Fails at once from start and never calls either handler, so the session learns of the failure
// from the return value alone.
class UnopenableSound final : public SoundSource {
public:
    QString name() const override { return QStringLiteral("unopenable"); }
    MaybeError start(SoundHandler, FailureHandler) override
    {
        return captureError(kCaptureDeviceUnavailable, QStringLiteral("Sound input unopenable cannot be recorded"));
    }
    void stop() override {}
};
} // namespace

TEST_F(TestDeviceFixture, ASoundInputThatCannotBeOpenedIsLeftOutAndTheRestIsRecorded)
{
    // Both orders are run because dropping the first input moves the one behind it to another
    // place, while dropping the last moves nothing.
    for (bool unopenableFirst : {true, false}) {
        SCOPED_TRACE(unopenableFirst ? "unopenable first" : "unopenable last");
        CaptureSession session;
        ASSERT_FALSE(session.setVideoSource(DeviceRegistry::shared().makeVideoSource(device->descriptor())));
        if (unopenableFirst)
            session.addSoundSource(std::make_unique<UnopenableSound>());
        session.addSoundSource(DeviceRegistry::shared().makeSoundSource(device->descriptor()));
        if (!unopenableFirst)
            session.addSoundSource(std::make_unique<UnopenableSound>());
        Collected recording;
        session.setRecordingSink(std::make_shared<CollectingSink>(recording));
        session.startRunning(30);
        EXPECT_TRUE(session.isRunning());
        // Inputs are opened by startRunning, so the error can be read only after it. The failed
        // input is then no longer counted: two were added, one source with two channels remains.
        ASSERT_EQ(session.soundErrors().size(), 1u);
        EXPECT_EQ(session.soundErrors().front().code, kCaptureDeviceUnavailable);
        EXPECT_EQ(session.soundSourceCount(), 1u);
        EXPECT_EQ(session.soundChannelCount(), 2);
        ASSERT_TRUE(test::waitUntil([&] {
            std::lock_guard l(recording.mutex);
            return recording.frames.size() >= 3 && recording.sound.size() >= 3;
        }, 10));
        session.stopRunning();
        // The tone comes through whole: not waited for against, nor mixed with, the input that is not there.
        std::lock_guard l(recording.mutex);
        EXPECT_NEAR(recording.sound.back().channelPowerDb[0], 10 * std::log10(0.125), 0.2);
    }
}

TEST_F(TestDeviceFixture, DisconnectEndsRunningSourcesAndIsAnnounced)
{
    QStringList events;
    auto &nc = NotificationCenter::defaultCenter();
    const auto t1 = nc.addObserver(kCaptureDeviceWasDisconnectedNotification, [&](const Notification &n) {
        events << QStringLiteral("off:") + n.userInfo.value(kCaptureDeviceUniqueIDKey).toString();
    });
    const auto t2 = nc.addObserver(kCaptureDeviceWasConnectedNotification, [&](const Notification &n) {
        events << QStringLiteral("on:") + n.userInfo.value(kCaptureDeviceUniqueIDKey).toString();
    });
    CaptureSession session;
    // Only the picture source is attached, although the device also has sound, so one disconnect
    // must give exactly one failure.
    ASSERT_FALSE(session.setVideoSource(DeviceRegistry::shared().makeVideoSource(device->descriptor())));
    std::vector<Error> failures;
    session.setFailureHandler([&](const Error &e) { failures.push_back(e); });
    session.startRunning(30);
    test::spin(0.1);
    device->disconnect();
    ASSERT_TRUE(test::waitUntil([&] { return !failures.empty(); }, 5));
    // Waiting on after the first failure gives a second, unwanted report time to show up before
    // the count is checked.
    test::spin(0.1);
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures.front().code, kCaptureDeviceLost);
    // An unplugged device stays listed, marked as not connected, so the lookup still finds it;
    // making a source from it gives null.
    EXPECT_FALSE(DeviceRegistry::shared().device(device->descriptor().uniqueID)->connected);
    EXPECT_EQ(DeviceRegistry::shared().makeVideoSource(device->descriptor()), nullptr);
    device->connect();
    test::spin(0.05);
    EXPECT_EQ(events, (QStringList{QStringLiteral("off:layer-test-camera"), QStringLiteral("on:layer-test-camera")}));
    session.stopRunning();
    // The observers write to the local list by reference and the notification centre outlives this
    // test, so they must be removed before it returns.
    nc.removeObserver(t1);
    nc.removeObserver(t2);
}

TEST(CaptureDevice, VideoSizeFallsBackToTheFirstFormatThenToEmpty)
{
    CaptureDevice d;
    d.hasVideo = true;
    d.activeFormatSize = QSize(1280, 720);
    d.formatSizes = {QSize(640, 480)};
    EXPECT_EQ(d.videoSize(), QSize(1280, 720));
    // A default QSize is -1 by -1, which is invalid. The last check expects 0 by 0 instead, even
    // though a format is still listed, because the device has no video.
    d.activeFormatSize = QSize();
    EXPECT_EQ(d.videoSize(), QSize(640, 480));
    d.hasVideo = false;
    d.hasAudio = true;
    EXPECT_EQ(d.videoSize(), QSize(0, 0));
}

namespace {
// The frame count is per channel and samples are interleaved: 2048 stereo frames make 4096
// samples, 2048 mono frames make 2048.
SoundBuffer constant(float value, std::size_t frames, double time, int channels = 2)
{
    SoundBuffer b;
    b.channels = channels;
    b.time = time;
    b.samples.assign(frames * std::size_t(channels), value);
    return b;
}
} // namespace

TEST(SoundMixer, SumsAlignedInputsAndFillsALaggingOneWithSilence)
{
    std::vector<SoundBuffer> out;
    SoundMixer mixer(2, [&](const SoundBuffer &b) { out.push_back(b); });
    mixer.push(0, constant(0.25f, 2048, 10.0));
    EXPECT_TRUE(out.empty());  // waits for the second input
    mixer.push(1, constant(0.5f, 2048, 10.0, 1));
    // Output comes in blocks of 1024 frames, so 2048 aligned frames give two, the second starting
    // 1024 / 48000 s later. The mono input is added to both sides: 0.25 + 0.5 = 0.75 on left and
    // right.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].samples[0], 0.75f);
    EXPECT_FLOAT_EQ(out[1].samples[1], 0.75f);
    EXPECT_DOUBLE_EQ(out[0].time, 10.0);
    EXPECT_NEAR(out[1].time, 10.0 + 1024.0 / 48000, 1e-9);

    // Input 1 stalls: after a quarter second of input 0 alone, input 0 goes on by itself.
    out.clear();
    // Twelve blocks last 12 * 1024 / 48000 = 0.256 s, just past the quarter second for which the
    // mixer waits.
    for (int i = 0; i < 12; ++i)
        mixer.push(0, constant(0.9f, 1024, 11.0 + i * 1024.0 / 48000));
    ASSERT_FALSE(out.empty());
    EXPECT_FLOAT_EQ(out[0].samples[0], 0.9f);

    // Clipped at full scale.
    SoundMixer loud(2, [&](const SoundBuffer &b) { out.push_back(b); });
    out.clear();
    loud.push(0, constant(0.8f, 1024, 0));
    // 0.8 + 0.8 = 1.6 is cut to 1.0.
    loud.push(1, constant(0.8f, 1024, 0));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].samples[0], 1.0f);
}

TEST(SoundMixer, SingleMonoInputPassesThroughAsStereo)
{
    std::vector<SoundBuffer> out;
    SoundMixer mixer(1, [&](const SoundBuffer &b) { out.push_back(b); });
    mixer.push(0, constant(0.3f, 100, 5.0, 1));
    mixer.push(0, constant(0.3f, 100, 5.0, 2) /* wrong rate below */);
    SoundBuffer other = constant(0.3f, 100, 5.0);
    other.sampleRate = 44100;
    mixer.push(0, other);
    // Three pushes give two buffers: the 44100 Hz one is dropped. With a single input nothing is
    // gathered into larger blocks, so 100 mono frames come straight out as 200 interleaved
    // samples.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].channels, 2);
    EXPECT_EQ(out[0].samples.size(), 200u);
    EXPECT_DOUBLE_EQ(out[0].time, 5.0);
}

TEST_F(TestDeviceFixture, ChannelVolumesAreClampedAndScaleTheSound)
{
    CaptureSession session;
    session.addSoundSource(DeviceRegistry::shared().makeSoundSource(device->descriptor()));
    ASSERT_EQ(session.soundChannelCount(), 2);
    struct Case {
        // NaN compares false with both bounds and would slip through a plain clamp, so it has a
        // row of its own and must give full volume. The 0.5 row has to stay last, as the sound
        // check below relies on channel 1 keeping that value.
        float set, expected;
    } cases[] = {{1.5f, 1.f}, {-0.2f, 0.f}, {NAN, 1.f}, {0.5f, 0.5f}};
    for (const Case &c : cases) {
        session.setVolume(1, c.set);
        EXPECT_FLOAT_EQ(session.volume(1), c.expected);
    }
    session.setVolume(2, 0.1f);  // past the count: nothing
    EXPECT_EQ(session.volume(2), 0.f);
    session.setVolume(0, 0.f);   // left muted, right at 0.5

    Collected got;
    session.setRecordingSink(std::make_shared<CollectingSink>(got));
    session.startRunning(30);
    ASSERT_TRUE(test::waitUntil([&] { std::lock_guard l(got.mutex); return got.sound.size() >= 2; }, 10));
    // Detached: nothing arrives after the setter returns.
    session.setRecordingSink(nullptr);
    std::size_t count;
    {
        // The lock ends with this block; held through the later wait, it would block a late
        // delivery instead of letting it be counted.
        std::lock_guard l(got.mutex);
        count = got.sound.size();
        const SoundBuffer &b = got.sound.back();
        float left = 0, right = 0;
        for (std::size_t i = 0; i < b.frames(); ++i) {
            left = std::max(left, std::abs(b.samples[i * 2]));
            right = std::max(right, std::abs(b.samples[i * 2 + 1]));
        }
        EXPECT_EQ(left, 0.f);
        // The tone peaks at 0.5 and the volume is 0.5, so the right side peaks at 0.25. The muted
        // left has a mean square of 0, whose logarithm is minus infinity.
        EXPECT_NEAR(right, 0.25f, 0.01f);
        EXPECT_TRUE(std::isinf(b.channelPowerDb[0]));
    }
    test::spin(0.2);
    std::lock_guard l(got.mutex);
    // The session is still running here, so an unchanged count is due to the detached sink and not
    // to a stop.
    EXPECT_EQ(got.sound.size(), count);
    EXPECT_EQ(CaptureSession().soundChannelCount(), 0);
}
