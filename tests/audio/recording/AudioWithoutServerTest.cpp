// Runs with no reachable sound server: every call fails cleanly.
#include "audio/AudioUnitPlayer.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

using namespace zv;

namespace {
struct NoServer : ::testing::Environment {
    void SetUp() override { qputenv("PULSE_SERVER", "unix:/nonexistent/zorvane-no-server"); }
};
const auto *const kNoServer = ::testing::AddGlobalTestEnvironment(new NoServer);
} // namespace

TEST(AudioWithoutServer, PlayerStartAnswersNo)
{
    AudioUnitPlayer player(44100, 2, 16, 1024);
    player.setBlock([](AudioUnitPlayer *, std::uint32_t *, const RenderTimeStamp *, std::uint32_t, std::uint32_t,
                       PcmBufferList *) { return 0; });
    EXPECT_FALSE(player.start());
    EXPECT_TRUE(player.stop());
}
