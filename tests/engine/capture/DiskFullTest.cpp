// A recording whose disk fills up: the process may not write more than about a hundred kilobytes (the
// file-size limit stands in for a full disk, writes past it fail with EFBIG). The recording ends by
// itself, once, with the writer's error, and the engine is no longer recording. Its own binary, since
// the limit holds for the whole process.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

#include "engine/ScreenRecorder.h"
#include "platform/capture/TestCaptureDevice.h"
#include "support/EventLoop.h"

using namespace zv;

TEST(DiskFull, RecordingEndsOnceWithTheWritersError)
{
    TestCaptureDevice::Options o;
    o.uniqueID = QStringLiteral("disk-full-camera");
    o.size = QSize(640, 480);
    o.withSound = true;
    auto camera = TestCaptureDevice::install(o);
    QTemporaryDir dir;
    ScreenRecorder recorder;
    recorder.setDefaultSavePath(dir.path());
    ASSERT_TRUE(recorder.startSessionWithDevice(camera->descriptor(), camera->descriptor(), [](bool) {}));

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 120 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    int calls = 0;
    QString video;
    MaybeError error;
    ASSERT_TRUE(recorder.startRecordScreenWithComplention([&](const QString &v, const QString &, const MaybeError &e) {
        ++calls;
        video = v;
        error = e;
    }));
    const bool ended = test::waitUntil([&] { return calls > 0; }, 60);
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(ended);
    test::spin(0.3);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(error);
    EXPECT_FALSE(isMaximumDurationReached(error));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(QFileInfo::exists(video));  // what fitted stays
    camera->uninstall();
}
