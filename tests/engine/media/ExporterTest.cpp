// The exporter at its three levels, checked by reading the exported files back.
#include "JoinFixtures.h"
#include "platform/media/MediaInfo.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"

#include <QDir>

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

struct LevelCase {
    const char *name;
    unsigned level;
    bool soundFile;     // a separate sound file (440 Hz) is given
    bool ownSound;      // the recording has a sound track of its own (300 Hz)
    long long kbitRate; // what libx264 was asked for
    double pitch;       // of the exported sound; 0: no sound
};

class ExportLevels : public ::testing::TestWithParam<LevelCase> {};

void PrintTo(const LevelCase &c, std::ostream *os) { *os << c.name; }

TEST_P(ExportLevels, ReencodesAtTheLevelsSizeAndRateAndKeepsTheRightSound)
{
    const LevelCase c = GetParam();
    QTemporaryDir dir;
    const QString video = dir.filePath("rec.mp4"), sound = dir.filePath("rec.m4a"), dest = dir.filePath("out/export.mp4");
    QDir().mkpath(dir.filePath("out"));
    ClipParams params;
    params.size = {1920, 1080};
    params.frames = 20;
    params.toneHz = c.ownSound ? 300 : 0;
    ASSERT_FALSE(makeClip(video, params));
    if (c.soundFile) {
        ASSERT_FALSE(makeTone(sound, 1.0, 440));
    }
    writeBytes(dir.filePath("rec-final.mp4"), "a file of the user's that the export must not touch");

    JoinWatch watch;
    ASSERT_TRUE(AVCombiner::compressVideoPath(video, c.soundFile ? sound : QString(), dest, QSizeF(1920, 1080), 30, c.level,
                                              watch.onProgress(), watch.onCompletion()));
    ASSERT_TRUE(waitUntil([&] { return watch.completions > 0; }, 120));
    spin(0.2);
    EXPECT_EQ(watch.completions, 1);
    EXPECT_TRUE(watch.completionOnMain);
    EXPECT_EQ(watch.path, dest);
    ASSERT_FALSE(watch.error) << watch.error->toString().toStdString();
    EXPECT_FALSE(watch.progress.empty());
    EXPECT_TRUE(watch.progressWellFormed());

    auto info = probeMedia(dest);
    ASSERT_TRUE(info && info->video());
    EXPECT_EQ(info->video()->size, QSize(1920, 1080));
    const auto options = x264Options(dest);
    EXPECT_EQ(options.value("bitrate").toLongLong(), c.kbitRate);
    EXPECT_EQ(options.value("keyint"), "300");
    const auto frames = decodeFrameIndices(dest);
    ASSERT_EQ(frames.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(frames[size_t(i)].index, i);
    if (c.pitch == 0) {
        EXPECT_FALSE(info->sound());
    } else {
        ASSERT_TRUE(info->sound());
        EXPECT_NEAR(decodeSound(dest).pitch(), c.pitch, 6.0);
    }
    // Nothing left beside the destination, and nothing beside the recording touched.
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"export.mp4"});
    EXPECT_EQ(fileBytes(dir.filePath("rec-final.mp4")), "a file of the user's that the export must not touch");
}

// 1920 x 1080 x 30 x 0.05 = 3110400 and x 0.02 = 1244160 bit/s; libx264 takes whole kbit/s.
INSTANTIATE_TEST_SUITE_P(Levels, ExportLevels,
                         ::testing::Values(LevelCase{"high_with_sound_file", 1, true, true, 3110, 440},
                                           LevelCase{"low_keeps_own_sound", 2, false, true, 1244, 300},
                                           LevelCase{"high_without_any_sound", 1, false, false, 3110, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Exporter, LevelZeroCopiesOrJoinsWithoutReencoding)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("rec.mp4"), sound = dir.filePath("rec.m4a");
    ClipParams params;
    params.size = {160, 120};
    params.frames = 60;
    ASSERT_FALSE(makeClip(video, params));
    ASSERT_FALSE(makeTone(sound, 3.0, 440));

    // No sound file: a byte copy, reported before the call returns; an older file there is replaced.
    const QString copy = dir.filePath("copy.mp4");
    writeBytes(copy, "old");
    JoinWatch plain;
    EXPECT_TRUE(AVCombiner::compressVideoPath(video, QString(), copy, QSizeF(160, 120), 30, 0, nullptr, plain.onCompletion()));
    EXPECT_EQ(plain.completions, 1);
    EXPECT_FALSE(plain.error);
    EXPECT_EQ(fileBytes(copy), fileBytes(video));

    // With a sound file: joined, the picture untouched.
    const QString joined = dir.filePath("joined.mp4");
    JoinWatch watch;
    ASSERT_TRUE(AVCombiner::compressVideoPath(video, sound, joined, QSizeF(160, 120), 30, 0, watch.onProgress(),
                                              watch.onCompletion()));
    ASSERT_TRUE(waitUntil([&] { return watch.completions > 0; }, 60));
    ASSERT_FALSE(watch.error);
    EXPECT_TRUE(watch.completionOnMain);
    EXPECT_TRUE(watch.progressWellFormed());
    EXPECT_EQ(packetHashes(joined, true), packetHashes(video, true));
    EXPECT_NEAR(decodeSound(joined).seconds(), 2.0, 0.05);
    EXPECT_FALSE(QFile::exists(dir.filePath("rec-final.mp4")));
}

TEST(Exporter, NeverReplacesOrLosesTheRecordingItReads)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("rec.mp4"), sound = dir.filePath("rec.m4a");
    ClipParams params;
    params.size = {160, 120};
    params.frames = 30;
    ASSERT_FALSE(makeClip(video, params));
    ASSERT_FALSE(makeTone(sound, 1.0, 440));
    const QByteArray original = fileBytes(video), originalSound = fileBytes(sound);

    // Level 0 without sound onto itself: the recording is already what was asked for.
    JoinWatch same;
    EXPECT_TRUE(AVCombiner::compressVideoPath(video, QString(), dir.path() + "/./rec.mp4", QSizeF(160, 120), 30, 0, nullptr,
                                              same.onCompletion()));
    EXPECT_EQ(same.completions, 1);
    EXPECT_FALSE(same.error);

    // Any other level onto the video or the sound file: refused at once.
    struct Case {
        unsigned level;
        QString soundPath, dest;
    };
    for (const Case &c : {Case{1, QString(), video}, Case{2, sound, sound}, Case{0, sound, video}}) {
        JoinWatch watch;
        EXPECT_FALSE(AVCombiner::compressVideoPath(video, c.soundPath, c.dest, QSizeF(160, 120), 30, c.level, nullptr,
                                                   watch.onCompletion()));
        EXPECT_EQ(watch.completions, 1);
        EXPECT_TRUE(watch.error);
    }
    spin(0.2);
    EXPECT_EQ(fileBytes(video), original);
    EXPECT_EQ(fileBytes(sound), originalSound);
}

TEST(Exporter, UnreadableOrTruncatedInputsFailWithoutTouchingTheDestination)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("rec.mp4"), dest = dir.filePath("dest.mp4");
    ClipParams params;
    params.size = {320, 240};
    params.frames = 90;
    params.noise = true;
    ASSERT_FALSE(makeClip(video, params));
    writeBytes(dest, "an older export");

    // Unreadable: reported before the call returns.
    JoinWatch missing;
    EXPECT_FALSE(AVCombiner::compressVideoPath(dir.filePath("gone.mp4"), QString(), dest, QSizeF(320, 240), 30, 1, nullptr,
                                               missing.onCompletion()));
    EXPECT_EQ(missing.completions, 1);
    EXPECT_TRUE(missing.error);

    // An unwritable destination folder: the writer cannot be created.
    JoinWatch unwritable;
    EXPECT_FALSE(AVCombiner::compressVideoPath(video, QString(), dir.filePath("dest.mp4/x.mp4"), QSizeF(320, 240), 30, 1,
                                               nullptr, unwritable.onCompletion()));
    EXPECT_EQ(unwritable.completions, 1);
    EXPECT_TRUE(unwritable.error);

    // The picture data cut short behind an intact index: the export fails instead of passing off a
    // shorter file as the whole recording.
    // (Level 0 with the recording itself as the sound file writes a copy whose index comes first, so
    // that half of it still has a readable index pointing past its end.)
    {
        JoinWatch j;
        ASSERT_TRUE(AVCombiner::compressVideoPath(video, video, dir.filePath("indexed.mp4"), QSizeF(320, 240), 30, 0,
                                                  nullptr, j.onCompletion()));
        ASSERT_TRUE(waitUntil([&] { return j.completions > 0; }, 30));
    }
    QFile f(dir.filePath("indexed.mp4"));
    ASSERT_TRUE(f.exists());
    ASSERT_TRUE(f.resize(f.size() / 2));
    JoinWatch truncated;
    ASSERT_TRUE(AVCombiner::compressVideoPath(dir.filePath("indexed.mp4"), QString(), dest, QSizeF(320, 240), 30, 2,
                                              truncated.onProgress(), truncated.onCompletion()));
    ASSERT_TRUE(waitUntil([&] { return truncated.completions > 0; }, 60));
    EXPECT_TRUE(truncated.error);
    EXPECT_TRUE(truncated.progressWellFormed());
    EXPECT_EQ(fileBytes(dest), "an older export");
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : left)
        EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
}

TEST(Exporter, AWriterFailingMidwayEndsTheExportWithAnError)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("rec.mp4"), dest = dir.filePath("dest.mp4");
    ClipParams params;
    params.size = {640, 480};
    params.frames = 90;
    params.noise = true;
    ASSERT_FALSE(makeClip(video, params));
    writeBytes(dest, "an older export");
    // The disk fills up while the picture is re-encoded (a file-size limit stands in for it).
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 24 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    JoinWatch watch;
    const bool started = AVCombiner::compressVideoPath(video, QString(), dest, QSizeF(640, 480), 30, 1, watch.onProgress(),
                                                       watch.onCompletion());
    const bool ended = waitUntil([&] { return watch.completions > 0; }, 120);
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(started);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(watch.error);
    EXPECT_TRUE(watch.progressWellFormed());
    EXPECT_EQ(fileBytes(dest), "an older export");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(Exporter, DestinationOnAnotherFileSystem)
{
    if (!QFileInfo("/dev/shm").isWritable())
        GTEST_SKIP() << "no /dev/shm";
    QTemporaryDir dir;
    QTemporaryDir shm("/dev/shm/zv-export-XXXXXX");
    const QString video = dir.filePath("rec.mp4"), sound = dir.filePath("rec.m4a"), dest = shm.filePath("e.mp4");
    ClipParams params;
    params.size = {160, 120};
    params.frames = 30;
    ASSERT_FALSE(makeClip(video, params));
    ASSERT_FALSE(makeTone(sound, 1.0, 440));
    JoinWatch watch;
    ASSERT_TRUE(AVCombiner::compressVideoPath(video, sound, dest, QSizeF(160, 120), 30, 1, nullptr, watch.onCompletion()));
    ASSERT_TRUE(waitUntil([&] { return watch.completions > 0; }, 60));
    ASSERT_FALSE(watch.error);
    auto info = probeMedia(dest);
    ASSERT_TRUE(info && info->video() && info->sound());
}

} // namespace
