#include "audio/AudioUnitPlayer.h"
#include "platform/sound/AudioRecordStream.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

using namespace zv;
using namespace zv::test;

namespace {

// Listens to the monitor of the default output and keeps the RMS of the latest stretch.
class MonitorListener {
public:
    bool start()
    {
        return m_stream.start(QStringLiteral("zv_speakers.monitor"), AudioStreamFormat{SampleFormat::Float32, 48000, 1},
                              [this](const void *data, std::size_t frames, double) {
                                  const auto *f = static_cast<const float *>(data);
                                  double sum = 0;
                                  for (std::size_t i = 0; i < frames; i++)
                                      sum += double(f[i]) * f[i];
                                  m_rms = frames ? float(std::sqrt(sum / frames)) : 0.0f;
                                  m_buffers++;
                              });
    }
    // The RMS after a few more buffers have arrived, so what it hears is current.
    float settledRms()
    {
        spin(0.3);
        const int seen = m_buffers;
        waitUntil([&] { return m_buffers >= seen + 5; }, 10);
        return m_rms;
    }

private:
    AudioRecordStream m_stream;
    std::atomic<float> m_rms{0};
    std::atomic<int> m_buffers{0};
};

RenderBlock sineBlock(std::shared_ptr<std::atomic<int>> calls)
{
    auto phase = std::make_shared<double>(0);
    return [calls, phase](AudioUnitPlayer *player, std::uint32_t *, const RenderTimeStamp *, std::uint32_t,
                          std::uint32_t frames, PcmBufferList *list) {
        auto *out = static_cast<std::int16_t *>(list->buffers[0].data);
        const int channels = player->audioFormat().channels;
        for (std::uint32_t i = 0; i < frames; i++) {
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
    MonitorListener monitor;
    ASSERT_TRUE(monitor.start());
    AudioUnitPlayer player(44100, 2, 16, 1024);
    EXPECT_FALSE(player.playing);
    EXPECT_EQ(player.gain, 1.0f);

    ASSERT_TRUE(player.start());
    EXPECT_LT(monitor.settledRms(), 0.001f) << "started without a block: silence";

    auto calls = std::make_shared<std::atomic<int>>(0);
    player.setBlock(sineBlock(calls));
    EXPECT_GT(monitor.settledRms(), 0.2f); // 16000/32768 sine: 0.345
    EXPECT_GT(calls->load(), 0);

    player.setBlock(nullptr);
    EXPECT_LT(monitor.settledRms(), 0.001f) << "nil block: silence again";

    player.setBlock(sineBlock(calls));
    EXPECT_TRUE(player.stop());
    const int afterStop = *calls;
    EXPECT_LT(monitor.settledRms(), 0.001f);
    EXPECT_EQ(calls->load(), afterStop) << "a stopped player asks for nothing";
    ASSERT_TRUE(player.start()) << "it may be started again";
    EXPECT_GT(monitor.settledRms(), 0.2f);
}

TEST(AudioUnitPlayer, FormatsTheOutputCannotTakeFailToStart)
{
    for (auto [rate, channels, bits] : {std::tuple{44100.0, 0, 16}, {44100.0, 2, 0}, {0.0, 2, 16}, {44100.0, 2, 8}}) {
        AudioUnitPlayer player(rate, channels, bits, 0);
        EXPECT_FALSE(player.start()) << rate << " " << channels << " " << bits;
        EXPECT_TRUE(player.stop());
    }
}
