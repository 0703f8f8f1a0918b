// Runs with no reachable sound server: every call fails cleanly.
#include "audio/AudioUnitPlayer.h"
#include "audio/VQAudioRecorder.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

using namespace zv;

namespace {
// The address names a socket path that does not exist, so connecting fails at once instead of
// reaching a server on the machine.
struct NoServer : ::testing::Environment {
    void SetUp() override { qputenv("PULSE_SERVER", "unix:/nonexistent/zorvane-no-server"); }
};
// Registered by a static initializer, so it is in place before main runs the tests and SetUp comes
// ahead of the first connection. GoogleTest takes ownership and deletes the object.
const auto *const kNoServer = ::testing::AddGlobalTestEnvironment(new NoServer);
} // namespace

TEST(AudioWithoutServer, PlayerStartAnswersNo)
{
    AudioUnitPlayer player(44100, 2, 16, 1024);
    // With a block set, a failed start cannot be put down to having nothing to play.
    player.setBlock([](AudioUnitPlayer *, std::uint32_t *, const RenderTimeStamp *, std::uint32_t, std::uint32_t,
                       PcmBufferList *) { return 0; });
    EXPECT_FALSE(player.start());
    EXPECT_TRUE(player.stop());
}

TEST(AudioWithoutServer, RecorderHasNoSessionAndReportsAFailedStart)
{
    auto recorder = VQAudioRecorder::recorder();
    bool called = false;
    EXPECT_FALSE(recorder->startSessionWithAudio({QStringLiteral("zv_mic"), {}}, [&](bool) { called = true; }));
    EXPECT_FALSE(recorder->isRunning());
    int finished = 0;
    recorder->startRecordWithComplention([&](const QString &, const MaybeError &error) {
        finished++;
        EXPECT_TRUE(error);
    });
    EXPECT_FALSE(recorder->isRecording());
    // The failure arrives through the event loop, while isRecording() is already false when the
    // start call returns.
    EXPECT_TRUE(test::waitUntil([&] { return finished == 1; }));
    recorder->stopSession();
    EXPECT_FALSE(called);
}
