// The pass-through join, checked by reading the joined files back.
#include "JoinFixtures.h"
#include "platform/media/MediaInfo.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

// Clips run at 30 frames a second, so 90 frames make 3 s and 60 make 2 s.
ClipParams clip(int frames, double ownToneHz = 0)
{
    ClipParams params;
    params.size = {160, 120};
    params.frames = frames;
    params.toneHz = ownToneHz;
    return params;
}

TEST(AVCombiner, JoinCopiesPicturePacketsAndTheSoundFilesSamples)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("rec.mp4"), sound = dir.filePath("rec.m4a"), final = dir.filePath("rec-final.mp4");
    // makeClip and makeTone return an error, so false means the file was made. The clip's tone is
    // 300 Hz and the sound file's 440 Hz, which lets the pitch show whose sound ended up in the
    // result.
    ASSERT_FALSE(makeClip(video, clip(90, 300))); // 3 s with a sound of its own, which must not come along
    ASSERT_FALSE(makeTone(sound, 5.0, 440));
    // The result path comes from the video's name, rec.mp4 giving rec-final.mp4, and a file
    // already there has to be replaced.
    writeBytes(final, "stale result of an earlier run");

    AVCombiner combiner;
    JoinWatch watch;
    // True means a join is under way; its outcome comes later through the completion.
    ASSERT_TRUE(combiner.combinerWithVideoPath(video, sound, true, kAVAssetExportPresetPassthrough, watch.onProgress(),
                                               watch.onCompletion()));
    EXPECT_EQ(watch.progress.size(), 1u); // the first step runs inside the call
    EXPECT_TRUE(combiner.assetExport());
    ASSERT_TRUE(waitUntil([&] { return watch.completions > 0; }, 60));
    // Leaves time for a second completion to arrive, which the count on the next line would show.
    spin(0.3);
    EXPECT_EQ(watch.completions, 1);
    EXPECT_TRUE(watch.completionOnMain);
    EXPECT_EQ(watch.path, final);
    ASSERT_FALSE(watch.error) << watch.error->toString().toStdString();
    EXPECT_TRUE(watch.progressWellFormed());
    EXPECT_FLOAT_EQ(watch.progress.back(), 1.0f);
    // The export and the composition are let go once the join is over, while the commentary track
    // stays readable.
    EXPECT_FALSE(combiner.assetExport());
    EXPECT_FALSE(combiner.mixComposition());
    EXPECT_TRUE(combiner.compositionCommentaryTrack());

    // Equal hashes mean the picture was copied packet by packet and not encoded again.
    EXPECT_EQ(packetHashes(final, true), packetHashes(video, true));
    // The sound's packets are the sound file's own, cut at the picture's end.
    const auto joined = packetHashes(final, false), source = packetHashes(sound, false);
    // An empty list would pass the comparison below trivially, so a minimum is asked for first.
    // The upper limit holds because 5 s of sound is cut to 3 s, and it also keeps std::equal from
    // reading past the end of source.
    ASSERT_GT(joined.size(), 100u);
    ASSERT_LT(joined.size(), source.size());
    EXPECT_TRUE(std::equal(joined.begin(), joined.end(), source.begin()));
    const auto s = decodeSound(final);
    EXPECT_NEAR(s.seconds(), 3.0, 0.05);
    EXPECT_NEAR(s.pitch(), 440.0, 5.0);
    auto info = probeMedia(final);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->streams.size(), 2u);
    EXPECT_NEAR(info->duration, 3.0, 0.05);
}

TEST(AVCombiner, SoundLengthDecidesWhatIsLaidIn)
{
    struct Case {
        const char *name;
        int frames;
        double soundSeconds;
        double expectedSound; // 0: no sound track
    };
    // With 60 frames the picture lasts 2 s, so 3 s of sound is cut to 2. With 90 frames it lasts 3
    // s, and 2 s of sound stays as it is, without being stretched or repeated.
    const Case cases[] = {
        {"longer_sound_is_cut", 60, 3.0, 2.0},
        {"shorter_sound_is_kept_whole", 90, 2.0, 2.0},
        {"tiny_sound_is_left_out", 60, 0.05, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString video = dir.filePath("v.mp4"), sound = dir.filePath("s.m4a");
        ASSERT_FALSE(makeClip(video, clip(c.frames)));
        ASSERT_FALSE(makeTone(sound, c.soundSeconds, 440));
        JoinWatch watch;
        // The caller holds no combiner here, so the join has to keep what it needs alive until the
        // completion has run.
        ASSERT_TRUE(AVCombiner::classCombinerWithVideoPath(video, sound, true, kAVAssetExportPresetPassthrough, nullptr,
                                                           watch.onCompletion()));
        ASSERT_TRUE(waitUntil([&] { return watch.completions > 0; }, 60));
        ASSERT_FALSE(watch.error);
        auto info = probeMedia(watch.path);
        ASSERT_TRUE(info && info->video());
        EXPECT_NEAR(info->video()->duration, c.frames / 30.0, 0.05);
        if (c.expectedSound == 0) {
            // A sound that is too short leaves no track at all, not an empty one, and the join
            // still succeeds.
            EXPECT_FALSE(info->sound());
        } else {
            ASSERT_TRUE(info->sound());
            EXPECT_NEAR(decodeSound(watch.path).seconds(), c.expectedSound, 0.05);
        }
        EXPECT_EQ(packetHashes(watch.path, true), packetHashes(video, true));
    }
}

TEST(AVCombiner, WithoutSoundTheVideoIsCopiedAndStaleResultsReplaced)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("rec.mp4"), final = dir.filePath("rec-final.mp4");
    ASSERT_FALSE(makeClip(video, clip(30)));
    // Two ways of having no sound: no path given, and a path where no file exists.
    for (const QString &missing : {QString(), dir.filePath("nothing.m4a")}) {
        // Written again on each pass, because the first one leaves a real result behind.
        writeBytes(final, "stale");
        AVCombiner combiner;
        JoinWatch watch;
        // False says only that no join was started. The completion still comes, and here it
        // reports success.
        EXPECT_FALSE(combiner.combinerWithVideoPath(video, missing, true, kAVAssetExportPresetPassthrough, nullptr,
                                                    watch.onCompletion()));
        EXPECT_EQ(watch.completions, 0); // always on the main queue, never inside the call
        ASSERT_TRUE(waitUntil([&] { return watch.completions > 0; }, 30));
        spin(0.1);
        EXPECT_EQ(watch.completions, 1);
        EXPECT_TRUE(watch.completionOnMain);
        EXPECT_EQ(watch.path, final);
        EXPECT_FALSE(watch.error);
        // The whole file is the same byte for byte, so nothing was rewritten into a new container.
        EXPECT_EQ(fileBytes(final), fileBytes(video));
    }
    // A copy that cannot be made is reported, not passed off as success.
    JoinWatch failed;
    EXPECT_FALSE(AVCombiner::classCombinerWithVideoPath(dir.filePath("gone.mp4"), QString(), true,
                                                        kAVAssetExportPresetPassthrough, nullptr, failed.onCompletion()));
    ASSERT_TRUE(waitUntil([&] { return failed.completions > 0; }, 30));
    // The return value is false for a good copy as well, so only the error tells the two apart.
    EXPECT_TRUE(failed.error);
}

TEST(AVCombiner, OverlappingJoinsOnOneInstanceEachGetTheirOwnResult)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.mp4"), b = dir.filePath("b.mp4"), sound = dir.filePath("s.m4a");
    ASSERT_FALSE(makeClip(a, clip(60)));
    ASSERT_FALSE(makeClip(b, clip(30)));
    ASSERT_FALSE(makeTone(sound, 3.0, 440));
    AVCombiner combiner;
    JoinWatch first, second;
    ASSERT_TRUE(combiner.combinerWithVideoPath(a, sound, true, kAVAssetExportPresetPassthrough, nullptr, first.onCompletion()));
    // Started while the first join may still be running on the same instance, so path, completion
    // and result must belong to each join and not to the combiner.
    ASSERT_TRUE(combiner.combinerWithVideoPath(b, sound, true, kAVAssetExportPresetPassthrough, nullptr, second.onCompletion()));
    ASSERT_TRUE(waitUntil([&] { return first.completions && second.completions; }, 60));
    spin(0.2);
    EXPECT_EQ(first.completions, 1);
    EXPECT_EQ(second.completions, 1);
    // Different input names make a swapped or overwritten result visible in the path.
    EXPECT_EQ(first.path, dir.filePath("a-final.mp4"));
    EXPECT_EQ(second.path, dir.filePath("b-final.mp4"));
    EXPECT_FALSE(first.error);
    EXPECT_FALSE(second.error);
}

TEST(AVCombiner, BrokenInputsGiveErrorsAndKeepEarlierResults)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("rec.mp4"), sound = dir.filePath("rec.m4a"), final = dir.filePath("rec-final.mp4");
    ASSERT_FALSE(makeClip(video, clip(30)));
    writeBytes(sound, QByteArray(2000, 'x'));
    writeBytes(final, "earlier result");
    const QString cutVideo = dir.filePath("cut.mp4");
    // Keeps only the first 3000 bytes, so the file exists but is cut off.
    writeBytes(cutVideo, fileBytes(video).left(3000));
    ASSERT_FALSE(makeTone(dir.filePath("good.m4a"), 1.0, 440));
    struct Case {
        QString video, sound, preset, output;
    };
    // In turn: a sound file that is not media, a video that is cut off, and a preset the join does
    // not accept.
    const Case cases[] = {
        {video, sound, kAVAssetExportPresetPassthrough, final},
        {cutVideo, dir.filePath("good.m4a"), kAVAssetExportPresetPassthrough, dir.filePath("cut-final.mp4")},
        {video, dir.filePath("good.m4a"), QStringLiteral("AVAssetExportPresetHighestQuality"), final},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output.toStdString() + " " + c.preset.toStdString());
        JoinWatch watch;
        // Still true in each case, since both files exist. The failure is found later and reported
        // through the completion, along with the path the result would have had.
        ASSERT_TRUE(AVCombiner::classCombinerWithVideoPath(c.video, c.sound, true, c.preset, nullptr, watch.onCompletion()));
        ASSERT_TRUE(waitUntil([&] { return watch.completions > 0; }, 30));
        EXPECT_TRUE(watch.error);
        EXPECT_EQ(watch.path, c.output);
    }
    // Two of the cases aim at this path. The old bytes are still there, so a result is replaced
    // only after a join has succeeded.
    EXPECT_EQ(fileBytes(final), "earlier result");
    // A failed join must not leave a partial file behind either.
    EXPECT_FALSE(QFile::exists(dir.filePath("cut-final.mp4")));
}

TEST(AVCombiner, SeparatesTheSoundIntoAnM4a)
{
    QTemporaryDir dir;
    const QString video = dir.filePath("rec.mp4");
    ASSERT_FALSE(makeClip(video, clip(60, 300)));
    // A missing video is refused at once, and an empty completion is accepted.
    EXPECT_FALSE(AVCombiner::classSeparateAudioFromVideo(dir.filePath("none.mp4"), QString(), nullptr));
    AVCombiner combiner;
    JoinWatch watch;
    ASSERT_TRUE(combiner.separateAudioFromVideo(video, QString(), watch.onCompletion()));
    ASSERT_TRUE(waitUntil([&] { return watch.completions > 0; }, 30));
    ASSERT_FALSE(watch.error);
    // With no output path given the name comes from the video: rec.mp4 becomes rec-final.m4a.
    EXPECT_EQ(watch.path, dir.filePath("rec-final.m4a"));
    auto info = probeMedia(watch.path);
    ASSERT_TRUE(info && info->sound());
    EXPECT_FALSE(info->video());
    // A brand is always four characters, hence the space at the end.
    EXPECT_EQ(info->brand, "M4A ");
    EXPECT_NEAR(decodeSound(watch.path).pitch(), 300.0, 5.0);
}

} // namespace
