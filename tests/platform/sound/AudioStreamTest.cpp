/*
 * Plays sound into a scratch sink and records it back from that sink's monitor, so one test sees
 * both ends of the path. Samples are written by a render callback, pass through the server and are
 * gathered by Capture, which the test polls while it waits. The remaining tests cover refused
 * starts, a device that disappears under running streams, and pausing. Data callbacks must stay
 * off the main thread, while failures have to arrive on it.
 */
#include "platform/sound/AudioPlaybackStream.h"
#include "platform/sound/AudioRecordStream.h"

#include "platform/core/Dispatch.h"
#include "SoundFixtures.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace zv {

namespace {
// Collects what a record stream delivers (the callback only appends under a short lock; the test reads).
struct Capture {
    std::mutex mutex;
    std::vector<float> samples;
    std::vector<double> stamps;
    // Atomic because the callback sets it before taking the lock and the test reads it without
    // one.
    std::atomic<bool> wrongThread{false};

    // The returned callback holds a pointer to this object, so a Capture has to outlive the
    // stream; the tests declare it before the stream for that reason. The channel count must match
    // the format the stream is started with, since it sets how many floats are read per frame.
    AudioRecordStream::Frames callback(std::uint32_t channels)
    {
        return [this, channels](const void *data, std::size_t frames, double t) {
            if (Dispatch::isMainThread())
                wrongThread = true;
            std::lock_guard lock(mutex);
            const auto *f = static_cast<const float *>(data);
            samples.insert(samples.end(), f, f + frames * channels);
            // One stamp per delivery, not per frame.
            stamps.push_back(t);
        };
    }
    // Root mean square of the samples from index skip on, counted in single samples and not
    // frames. With nothing past skip it returns 0, which would look like silence, so wait for new
    // samples before checking for quiet.
    double rms(std::size_t skip)
    {
        std::lock_guard lock(mutex);
        double sum = 0;
        std::size_t n = 0;
        for (std::size_t i = skip; i < samples.size(); ++i, ++n)
            sum += double(samples[i]) * samples[i];
        return n ? std::sqrt(sum / double(n)) : 0;
    }
    std::size_t size()
    {
        std::lock_guard lock(mutex);
        return samples.size();
    }
};

// The position lives behind a shared pointer, so copies of the callback share it and the wave runs
// on unbroken from one block to the next. The output must be 16-bit stereo.
AudioPlaybackStream::Render sine(double hz, std::uint32_t rate, std::shared_ptr<std::uint64_t> phase)
{
    return [=](void *out, std::size_t frames, double) {
        auto *s = static_cast<std::int16_t *>(out);
        for (std::size_t i = 0; i < frames; ++i, ++*phase) {
            // A peak of 16000 out of 32768 is about 0.49, which gives an RMS near 0.35, well over
            // the 0.2 the test asks for.
            const auto v = std::int16_t(16000 * std::sin(2 * M_PI * hz * double(*phase) / rate));
            s[2 * i] = s[2 * i + 1] = v;
        }
    };
}

const AudioStreamFormat kFloatStereo{SampleFormat::Float32, 48000, 2};
const AudioStreamFormat kS16Stereo{SampleFormat::Int16, 48000, 2};
} // namespace

TEST(AudioStreams, ToneReachesARecordStreamAndSilenceWhenRenderIsNull)
{
    test::ScratchSink sink("tone");
    ASSERT_TRUE(sink.module);
    Capture capture;
    AudioRecordStream rec;
    ASSERT_TRUE(rec.start(sink.monitor(), kFloatStereo, capture.callback(2))) << rec.lastError()->toString().toStdString();
    EXPECT_TRUE(rec.isRunning());

    AudioPlaybackStream play;
    ASSERT_TRUE(play.start(sink.uid, kS16Stereo, sine(440, 48000, std::make_shared<std::uint64_t>(0))));
    // One second of sound: 48000 frames of two samples each.
    ASSERT_TRUE(test::waitUntil([&] { return capture.size() > 48000 * 2; }, 20));
    const std::size_t loud = capture.size();
    // Recording began before playback, so the first half may hold leading silence and is skipped.
    EXPECT_GT(capture.rms(loud / 2), 0.2) << "a half-scale tone";

    // A null render plays silence; the stream keeps running.
    play.setRender(nullptr);
    test::spin(0.4); // let what was buffered drain
    const std::size_t quietFrom = capture.size();
    ASSERT_TRUE(test::waitUntil([&] { return capture.size() > quietFrom + 48000; }, 20));
    EXPECT_LT(capture.rms(quietFrom), 1e-4);
    EXPECT_TRUE(play.isRunning());
    EXPECT_FALSE(capture.wrongThread);

    // Timestamps: captured before they were delivered, increasing.
    {
        // The record stream is still running, hence the lock. The mutex is not recursive: calling
        // size() or rms() inside this block would deadlock.
        std::lock_guard lock(capture.mutex);
        ASSERT_GT(capture.stamps.size(), 2u);
        EXPECT_LE(capture.stamps.back(), audioClockNow());
        EXPECT_GT(capture.stamps.back(), capture.stamps.front());
    }

    rec.stop();
    EXPECT_FALSE(rec.isRunning());
    const std::size_t stopped = capture.size();
    test::spin(0.2);
    EXPECT_EQ(capture.size(), stopped) << "no callback after stop()";
}

TEST(AudioStreams, MissingDevicesAndBadFormatsAreRefused)
{
    int calls = 0;
    AudioRecordStream rec;
    EXPECT_FALSE(rec.start("zv_no_such_source", kFloatStereo, [&](const void *, std::size_t, double) { ++calls; }));
    EXPECT_FALSE(rec.isRunning());
    ASSERT_TRUE(rec.lastError());
    EXPECT_FALSE(rec.start("zv_mic", {SampleFormat::Float32, 0, 2}, {}));
    AudioPlaybackStream play;
    EXPECT_FALSE(play.start("zv_no_such_sink", kS16Stereo, {}));
    // A stream that did not start cannot be paused either.
    EXPECT_FALSE(play.setPaused(true));
    test::spin(0.1);
    EXPECT_EQ(calls, 0);
}

TEST(AudioStreams, RemovedDeviceEndsTheStreamWithOneFailureOnTheMainThread)
{
    test::ScratchSink sink("gone");
    ASSERT_TRUE(sink.module);
    Capture capture;
    AudioRecordStream rec;
    int failures = 0;
    bool onMain = false;
    ASSERT_TRUE(rec.start(sink.monitor(), kFloatStereo, capture.callback(2), [&](const Error &) {
        ++failures;
        onMain = Dispatch::isMainThread();
    }));
    AudioPlaybackStream play;
    int playFailures = 0;
    ASSERT_TRUE(play.start(sink.uid, kS16Stereo, {}, [&](const Error &) { ++playFailures; }));
    // Unloading the module takes away the sink and its monitor together, so both streams lose
    // their device.
    sink.unload();
    EXPECT_TRUE(test::waitUntil([&] { return failures == 1 && playFailures == 1; }, 10));
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(rec.isRunning());
    EXPECT_TRUE(rec.lastError());
    // Leaves time for a second, unwanted failure report to show up.
    test::spin(0.2);
    EXPECT_EQ(failures, 1);
}

TEST(AudioStreams, PausedPlaybackAsksForNothing)
{
    test::ScratchSink sink("pause");
    ASSERT_TRUE(sink.module);
    std::atomic<std::size_t> asked{0};
    AudioPlaybackStream play;
    ASSERT_TRUE(play.start(sink.uid, kS16Stereo, [&](void *out, std::size_t frames, double) {
        // Four bytes a frame: two channels of 16 bits.
        std::memset(out, 0, frames * 4);
        asked += frames;
    }));
    ASSERT_TRUE(test::waitUntil([&] { return asked > 4800; }, 10));
    ASSERT_TRUE(play.setPaused(true));
    // Requests already under way when the pause was accepted may still be counted, so the
    // reference value is read only after this wait.
    test::spin(0.2);
    const std::size_t paused = asked;
    test::spin(0.5);
    EXPECT_EQ(asked.load(), paused);
    ASSERT_TRUE(play.setPaused(false));
    EXPECT_TRUE(test::waitUntil([&] { return asked > paused; }, 10));
}

} // namespace zv
