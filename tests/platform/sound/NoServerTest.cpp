// Without a sound server every call answers "no" and nothing crashes. The server address is pointed at
// nothing before the first use of the sound layer in this process.
#include "platform/sound/AudioPlaybackStream.h"
#include "platform/sound/AudioRecordStream.h"
#include "platform/sound/AudioSystem.h"

#include <gtest/gtest.h>

namespace zv {

TEST(NoSoundServer, QueriesAnswerNothingAndStreamsDoNotStart)
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/zorvane-no-server");
    AudioSystem &sys = AudioSystem::shared();
    EXPECT_FALSE(sys.isAvailable());
    EXPECT_FALSE(sys.devices(false));
    EXPECT_FALSE(sys.devices(true));
    EXPECT_FALSE(sys.defaults());
    EXPECT_FALSE(sys.setDefaultDevice(false, "zv_speakers"));
    EXPECT_FALSE(sys.setMuted(true, 1, true));
    EXPECT_FALSE(sys.setVolume(true, 1, {VolumeNorm}));
    EXPECT_FALSE(sys.createOwnDevice(OwnDeviceKind::Loopback, "~:x:0", "x", {}));
    EXPECT_TRUE(sys.ownDevices().empty());
    const auto token = sys.addObserver([] {});
    sys.removeObserver(token);

    AudioRecordStream rec;
    EXPECT_FALSE(rec.start({}, {}, [](const void *, std::size_t, double) {}));
    ASSERT_TRUE(rec.lastError());
    AudioPlaybackStream play;
    EXPECT_FALSE(play.start({}, {}, {}));
    EXPECT_FALSE(play.isRunning());
}

} // namespace zv
