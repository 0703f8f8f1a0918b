// Reading, probing and remuxing, including files that are broken.
#include "platform/media/FileOps.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/MediaReader.h"
#include "platform/media/Remux.h"
#include "support/MediaFixtures.h"

#include <QFile>

#include <sys/stat.h>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

TEST(MediaFiles, BrokenOrTruncatedFilesGiveErrorsNotCrashes)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.mp4");
    ClipParams params;
    params.frames = 90;
    params.toneHz = 440;
    ASSERT_FALSE(makeClip(good, params));
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();

    struct Case {
        const char *name;
        QByteArray content;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray(4096, '\x5a')},
        {"first_half", bytes.left(bytes.size() / 2)},
        {"header_only", bytes.left(64)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".mp4");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();
        Error error;
        EXPECT_FALSE(probeMedia(path, &error));
        EXPECT_FALSE(error.message.isEmpty());
        EXPECT_FALSE(MediaReader::open(path, MediaReader::Kind::Video));
        EXPECT_TRUE(remuxTracks({{path, RemuxTrack::Kind::Video}}, dir.filePath("out.mp4")));
        EXPECT_FALSE(QFile::exists(dir.filePath("out.mp4")));
    }

    // The index intact but the picture data cut short: the reader fails instead of ending early.
    const QString cut = dir.filePath("cut.mp4");
    {
        // Ordinary MP4 written by us has its index at the end; move it to the front so that cutting the
        // data still leaves an index that points past the end.
        ASSERT_FALSE(remuxTracks({{good, RemuxTrack::Kind::Video}}, cut, RemuxOptions{true}));
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() * 2 / 3));
    }
    auto reader = MediaReader::open(cut, MediaReader::Kind::Video);
    ASSERT_TRUE(reader);
    PixelBuffer frame;
    double t;
    MediaReader::Result r;
    int count = 0;
    while ((r = reader->readVideo(frame, t)) == MediaReader::Result::Frame)
        ++count;
    EXPECT_LT(count, 90);
    EXPECT_EQ(r, MediaReader::Result::Failed) << count;
    EXPECT_TRUE(reader->error());
    // A reader that only shows pictures takes the cut file as ending where it stops.
    auto lenient = MediaReader::open(cut, MediaReader::Kind::Video, nullptr, MediaReader::Damage::PassedOver);
    ASSERT_TRUE(lenient);
    int shown = 0;
    while ((r = lenient->readVideo(frame, t)) == MediaReader::Result::Frame)
        ++shown;
    EXPECT_EQ(r, MediaReader::Result::End) << (lenient->error() ? lenient->error()->toString().toStdString() : "");
    EXPECT_GE(shown, count);
    EXPECT_TRUE(remuxTracks({{cut, RemuxTrack::Kind::Video}}, dir.filePath("cut-copy.mp4")));
}

TEST(MediaFiles, SeekingStartsAtTheKeyFrameBeforeTheTimeInEitherDirection)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    ClipParams params;
    params.frames = 90; // 3 s at 30 frames a second
    ASSERT_FALSE(makeClip(path, params));
    auto reader = MediaReader::open(path, MediaReader::Kind::Video);
    ASSERT_TRUE(reader);
    const double tick = double(reader->timeBaseNum()) / reader->timeBaseDen();
    PixelBuffer frame;
    double t = 0;
    // Forward, back, back to the start, past the end: the next picture is never after the time, the
    // pictures then run on in order, and a strict reader reads on to the end without a failure.
    for (const double target : {2.0, 0.5, 0.0, 1.5, 5.0}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(reader->seek(std::int64_t(target / tick)));
        double last = -1;
        int frames = 0;
        MediaReader::Result r;
        while ((r = reader->readVideo(frame, t)) == MediaReader::Result::Frame) {
            if (frames == 0 && target < 3.0) {
                EXPECT_LE(t, target + 1e-6);
            }
            EXPECT_GT(t, last);
            last = t;
            ++frames;
        }
        EXPECT_EQ(r, MediaReader::Result::End);
        EXPECT_NEAR(last, 89.0 / 30, 1e-3);
    }
}

TEST(MediaFiles, RemuxCopiesPacketsClampsAndReplacesOnlyWhenDone)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("v.mp4"), tone = dir.filePath("t.m4a"), out = dir.filePath("out.mp4");
    ClipParams params;
    params.frames = 60; // 2 s
    ASSERT_FALSE(makeClip(video, params));
    ASSERT_FALSE(makeTone(tone, 3.0, 440));
    QFile stale(out);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();

    std::vector<double> progress;
    RemuxOptions options;
    options.progress = [&](double f) { progress.push_back(f); };
    ASSERT_FALSE(remuxTracks({{video, RemuxTrack::Kind::Video}, {tone, RemuxTrack::Kind::Sound, 2.0}}, out, options));
    EXPECT_EQ(packetHashes(out, true), packetHashes(video, true));
    const auto sound = decodeSound(out);
    EXPECT_NEAR(sound.seconds(), 2.0, 0.05);
    ASSERT_FALSE(progress.empty());
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i], progress[i - 1]);
    EXPECT_LE(progress.back(), 1.0);
    EXPECT_GT(progress.back(), 0.95);

    // A track the file does not have: an error, and the earlier output is untouched.
    const auto before = packetHashes(out, true);
    EXPECT_TRUE(remuxTracks({{tone, RemuxTrack::Kind::Video}}, out));
    EXPECT_EQ(packetHashes(out, true), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(MediaFiles, FileOperationsNeverLoseTheSource)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.mp4"), b = dir.filePath("b.mp4");
    QFile fa(a);
    ASSERT_TRUE(fa.open(QIODevice::WriteOnly));
    fa.write("recording");
    fa.close();
    EXPECT_TRUE(files::sameFile(a, dir.path() + "/./a.mp4"));
    EXPECT_FALSE(files::sameFile(a, b));
    EXPECT_FALSE(files::copyOver(a, a)); // copying a file onto itself keeps it
    QFile check(a);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "recording");
    check.close();
    EXPECT_FALSE(files::copyOver(a, b));
    EXPECT_TRUE(files::copyOver(a, dir.filePath("missing/b.mp4")));
    EXPECT_TRUE(files::copyOver(dir.filePath("nothing.mp4"), b));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_EQ(files::withSuffix("/x/rec.mp4", "-final.mp4"), "/x/rec-final.mp4");
    EXPECT_EQ(files::withSuffix("/x/rec", "-final.mp4"), "/x/rec-final.mp4");
}

// Files written beside their destination and moved over it (joins, exports) come out with the
// permissions of any new file of the user's, not private to the user as a temporary file starts.
TEST(MediaFiles, FinishedFilesGetTheUsersUsualPermissions)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("v.mp4");
    ASSERT_FALSE(makeClip(video, ClipParams{}));
    const mode_t saved = ::umask(022);
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        const QString out = dir.filePath(QStringLiteral("out-%1.mp4").arg(mask));
        ASSERT_FALSE(remuxTracks({{video, RemuxTrack::Kind::Video}}, out));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    }
    ::umask(saved);
}

} // namespace
