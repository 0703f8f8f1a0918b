// The player's MP4 export at its three levels, read back from the written files.
#include "player/export/Mp4Export.h"
#include "platform/media/MediaInfo.h"
#include "support/EventLoop.h"
#include "support/FileBytes.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;

namespace {

// Runs real exports one at a time and judges them by the files left on disk. Each case hands start
// a handler from a fresh Ended, runs the event loop until the count leaves zero, then compares the
// outcome. One test decodes the written files, the other expects an error and an unchanged
// recording.
struct Ended {
    int count = 0;
    MaybeError error;
    // The lambda keeps a pointer to this object, so the Ended must stay in place until the export
    // has reported.
    Mp4Export::End handler()
    {
        return [this](const QString &, const MaybeError &e) {
            ++count;
            error = e;
        };
    }
};

TEST(Mp4Export, EachLevelHasItsSizeAndBitRateAndLevelZeroKeepsThePackets)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("rec.mp4"), sound = dir.filePath("rec.m4a");
    ASSERT_FALSE(test::makeClip(video, {.size = {640, 360}, .fps = 30, .frames = 45}));
    // 45 frames at 30 fps last 1.5 s, so the tone is as long as the picture.
    ASSERT_FALSE(test::makeTone(sound, 1.5, 440));
    // The opener gave no frame rate (0) or 1: the export runs at 30. 640 x 360 x 30 x 0.05 = 345600 and
    // x 0.02 = 138240 bit/s; libx264 is asked for whole kbit/s.
    const struct { unsigned level; float fps; long long kbit; } cases[] = {{0, 0, 0}, {1, 0, 345}, {2, 1, 138}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        const QString target = dir.filePath(QStringLiteral("level%1.mp4").arg(c.level));
        Ended ended;
        std::vector<float> progress;
        Mp4Export::start({video, sound, target, QSizeF(640, 360), c.fps, c.level},
                         [&](float p) { progress.push_back(p); }, ended.handler());
        ASSERT_TRUE(test::waitUntil([&] { return ended.count > 0; }, 120));
        // The wait stops at the first report; the extra spin gives a wrongly repeated one time to
        // raise the count.
        test::spin(0.1);
        EXPECT_EQ(ended.count, 1);
        // The message is built only when the assertion fails, which is when error holds a value to
        // dereference.
        ASSERT_FALSE(ended.error) << ended.error->toString().toStdString();
        auto info = probeMedia(target);
        ASSERT_TRUE(info && info->video() && info->sound());
        EXPECT_EQ(info->video()->size, QSize(640, 360));
        EXPECT_EQ(test::decodeFrameIndices(target).size(), 45u);
        EXPECT_NEAR(test::decodeSound(target).pitch(), 440, 6);
        // Equal packet hashes show that level 0 did not re-encode the picture.
        if (c.level == 0)
            EXPECT_EQ(test::packetHashes(target, true), test::packetHashes(video, true));
        else
            EXPECT_EQ(test::x264Options(target).value("bitrate").toLongLong(), c.kbit);
    }
    EXPECT_EQ(Mp4Export::exportFps(25), 25.0f);
    // Just above 1 the given rate is kept, so the fallback to 30 ends at 1.
    EXPECT_EQ(Mp4Export::exportFps(1.5f), 1.5f);
}

TEST(Mp4Export, FailuresAreReportedAndTheRecordingSurvivesAnExportOntoItself)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("rec.mp4"), sound = dir.filePath("rec.m4a");
    ASSERT_FALSE(test::makeClip(video, {.size = {160, 120}, .fps = 30, .frames = 30}));
    ASSERT_FALSE(test::makeTone(sound, 1.0, 440));
    // Taken before the loop, because all cases share this recording.
    const QByteArray original = test::fileBytes(video);
    const struct { const char *name; QString sound, target; unsigned level; } cases[] = {
        {"re-encode onto the recording", QString(), video, 1},
        {"join onto the recording", sound, video, 0},
        {"onto the sound file", sound, sound, 2},
        {"into a missing folder", QString(), dir.filePath("none/out.mp4"), 1},
        {"no file chosen", QString(), QString(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Ended ended;
        Mp4Export::start({video, c.sound, c.target, QSizeF(160, 120), 30, c.level}, nullptr, ended.handler());
        ASSERT_TRUE(test::waitUntil([&] { return ended.count > 0; }, 60));
        test::spin(0.1);
        EXPECT_EQ(ended.count, 1);
        EXPECT_TRUE(ended.error);
        EXPECT_EQ(test::fileBytes(video), original);
    }
    // The third case had this file as its target.
    EXPECT_TRUE(QFile::exists(sound));
}

} // namespace
