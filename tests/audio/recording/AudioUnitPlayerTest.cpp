/*
 * Plays through the real output and listens to that output's monitor to tell whether sound or
 * silence comes out. A render block fills the player's buffers on one side, while MonitorListener
 * records the monitor on the other and publishes the RMS of each 100 ms window. The tests change
 * the block or stop the player, then wait for a window that began after the change.
 */
#include "audio/AudioUnitPlayer.h"
#include "platform/sound/AudioRecordStream.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>

using namespace zv;
using namespace zv::test;

namespace {

// Listens to the monitor of the default output and measures its RMS over windows of 100 ms.
class MonitorListener {
public:
    // Records in mono at 48000 Hz, which is what makes kWindowFrames equal 100 ms. The lambda runs
    // on the stream's thread and carries an unfinished window over from one call to the next.
    bool start()
    {
        return m_stream.start(QStringLiteral("zv_speakers.monitor"), AudioStreamFormat{SampleFormat::Float32, 48000, 1},
                              [this](const void *data, std::size_t frames, double) {
                                  const auto *f = static_cast<const float *>(data);
                                  for (std::size_t i = 0; i < frames; i++) {
                                      m_sum += double(f[i]) * f[i];
                                      if (++m_frames == kWindowFrames) {
                                          // The RMS is stored before the count goes up, so whoever
                                          // sees the new count reads a value at least that recent.
                                          m_rms = float(std::sqrt(m_sum / kWindowFrames));
                                          m_windows++;
                                          m_sum = 0;
                                          m_frames = 0;
                                      }
                                  }
                              });
    }
    // Waits until a whole window heard after this call has an RMS that passes the test; a window
    // that began before the call may still hold the earlier sound, so it does not count.
    bool hears(const std::function<bool(float)> &test, float *last)
    {
        // With 7 windows finished, the eighth is already under way and may hold old sound; the
        // ninth is the first whole one, so the wait is for 9.
        const int seen = m_windows;
        const bool ok = waitUntil([&] { return m_windows >= seen + 2 && test(m_rms); }, 10);
        *last = m_rms;
        return ok;
    }
    bool hearsSilence()
    {
        float rms = 0;
        // A small threshold instead of zero, so that faint noise in the output path does not fail
        // the check.
        const bool ok = hears([](float v) { return v < 0.001f; }, &rms);
        EXPECT_TRUE(ok) << "still hearing RMS " << rms;
        return ok;
    }
    bool hearsTheSine()
    {
        float rms = 0;
        const bool ok = hears([](float v) { return v > 0.2f; }, &rms); // 16000/32768 sine: 0.345
        EXPECT_TRUE(ok) << "RMS only " << rms;
        return ok;
    }

private:
    static constexpr int kWindowFrames = 4800;
    AudioRecordStream m_stream;
    double m_sum = 0; // touched on the stream's thread only
    int m_frames = 0;
    // Written on the stream's thread and read by the waiting test, hence atomic.
    std::atomic<float> m_rms{0};
    std::atomic<int> m_windows{0};
};

// Makes a block that writes a 440 Hz sine and counts its calls. Phase and counter are behind
// shared pointers, so copies of the block continue one wave and the test can read the count while
// the player renders.
RenderBlock sineBlock(std::shared_ptr<std::atomic<int>> calls)
{
    auto phase = std::make_shared<double>(0);
    return [calls, phase](AudioUnitPlayer *player, std::uint32_t *, const RenderTimeStamp *, std::uint32_t,
                          std::uint32_t frames, PcmBufferList *list) {
        // Assumes 16-bit interleaved samples in the first buffer, so a player given this block
        // must be created with 16 bits.
        auto *out = static_cast<std::int16_t *>(list->buffers[0].data);
        const int channels = player->audioFormat().channels;
        for (std::uint32_t i = 0; i < frames; i++) {
            // The same value goes to each channel of the frame, and the phase moves on once per
            // frame, not once per sample.
            const auto v = std::int16_t(16000 * std::sin(*phase));
            *phase += 2 * M_PI * 440 / player->audioFormat().sampleRate;
            for (int c = 0; c < channels; c++)
                out[i * channels + c] = v;
        }
        (*calls)++;
        return 0;
    };
}

} // namespace

TEST(AudioUnitPlayer, ASineBlockIsHeardAndNoBlockIsSilence)
{
    // The listener runs before the player starts, so the silence at the start is heard too.
    MonitorListener monitor;
    ASSERT_TRUE(monitor.start());
    AudioUnitPlayer player(44100, 2, 16, 1024);
    EXPECT_FALSE(player.playing);
    EXPECT_EQ(player.gain, 1.0f);

    ASSERT_TRUE(player.start());
    EXPECT_TRUE(monitor.hearsSilence()) << "started without a block: silence";

    auto calls = std::make_shared<std::atomic<int>>(0);
    player.setBlock(sineBlock(calls));
    EXPECT_TRUE(monitor.hearsTheSine());
    EXPECT_GT(calls->load(), 0);

    player.setBlock(nullptr);
    EXPECT_TRUE(monitor.hearsSilence()) << "nil block: silence again";

    player.setBlock(sineBlock(calls));
    EXPECT_TRUE(player.stop());
    // Read after stop() has returned: a render still running at that point would raise the count
    // and fail the comparison below.
    const int afterStop = *calls;
    EXPECT_TRUE(monitor.hearsSilence());
    EXPECT_EQ(calls->load(), afterStop) << "a stopped player asks for nothing";
    ASSERT_TRUE(player.start()) << "it may be started again";
    // The block was not set again, so it has to survive a stop and a restart.
    EXPECT_TRUE(monitor.hearsTheSine());
}

TEST(AudioUnitPlayer, FormatsTheOutputCannotTakeFailToStart)
{
    // In turn: no channels, no bits, no sample rate, and a sample size of 8 bits. stop() still
    // answers true for a player that did not start.
    for (auto [rate, channels, bits] : {std::tuple{44100.0, 0, 16}, {44100.0, 2, 0}, {0.0, 2, 16}, {44100.0, 2, 8}}) {
        AudioUnitPlayer player(rate, channels, bits, 0);
        EXPECT_FALSE(player.start()) << rate << " " << channels << " " << bits;
        EXPECT_TRUE(player.stop());
    }
}
