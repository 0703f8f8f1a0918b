// Without a sound server every call answers "no" and nothing crashes. The server address is pointed at
// nothing before the first use of the sound layer in this process.
#include "platform/sound/AudioPlaybackStream.h"
#include "platform/sound/AudioRecordStream.h"
#include "platform/sound/AudioSystem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

TEST(NoSoundServer, AServerThatNeverAnswersIsGivenUpOn)
{
    // A socket that accepts connections and never says a word, like a stopped daemon.
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("native").toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(fd, 8), 0);
    qputenv("PULSE_SERVER", "unix:" + path);

    EXPECT_FALSE(AudioSystem::shared().isAvailable());
    AudioRecordStream rec;
    EXPECT_FALSE(rec.start({}, {}, [](const void *, std::size_t, double) {}));
    ::close(fd);
}

} // namespace zv
