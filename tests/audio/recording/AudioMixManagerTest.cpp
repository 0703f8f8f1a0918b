/*
 * Mixes generated tones into one sound file and judges the result by decoding it. Each test adds
 * segments by file, start time and length, runs the export through exportAndWait, then looks at
 * the reported path and error and at the energy of the decoded sound. The export is asynchronous
 * and completes on the main thread, so the test has to keep the event loop running until then.
 */
#include "audio/AudioMixManager.h"
#include "audio/recording/SoundChecks.h"
#include "platform/core/Dispatch.h"
#include "platform/media/MediaInfo.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

// Filled in by the completion block; called is what the waiting side watches.
struct ExportResult {
    bool called = false;
    bool onMain = false;
    QString path;
    MaybeError error;
};

// Starts the export and runs the event loop for up to 60 s until the block has been called. The
// result is shared with the block, so a call that comes after the wait has given up still writes
// to live memory.
ExportResult exportAndWait(AudioMixManager &mix)
{
    auto result = std::make_shared<ExportResult>();
    mix.exportWithBlock([result](const QString &path, const MaybeError &error) {
        result->called = true;
        result->onMain = Dispatch::isMainThread();
        result->path = path;
        result->error = error;
    });
    EXPECT_TRUE(waitUntil([&] { return result->called; }, 60));
    return *result;
}

class AudioMixManagerTest : public ::testing::Test {
protected:
    // Writes a stereo tone into the test's own folder and returns its path. makeTone answers with
    // something that tests true on failure, hence EXPECT_FALSE. The 48000 Hz differ from the 44100
    // Hz of the mix, so each export has to resample.
    QString tone(const char *name, double seconds, double hz = 440)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_FALSE(makeTone(path, seconds, hz, 48000, 2)) << name;
        return path;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(AudioMixManagerTest, SegmentsLandAtTheirTimesWithSilenceBetween)
{
    const QString out = dir.filePath("clip-final.m4a");
    AudioMixManager mix(out);
    mix.addAudioTrackWithFile(tone("a.wav", 2.5), 0, 2.5);
    // The file is 4 s long but only 3 s are asked for, so this segment ends at 8 s and the mix
    // with it.
    mix.addAudioTrackWithFile(tone("b.wav", 4.0), 5, 3);
    const ExportResult result = exportAndWait(mix);
    EXPECT_TRUE(result.onMain);
    EXPECT_EQ(result.path, out);
    ASSERT_FALSE(result.error) << result.error->toString().toStdString();

    const auto info = probeMedia(out);
    ASSERT_TRUE(info && info->sound());
    EXPECT_EQ(info->sound()->codec, "aac");
    EXPECT_EQ(info->sound()->sampleRate, 44100);
    EXPECT_EQ(info->sound()->channels, 2);

    const DecodedSound sound = decodeSound(out);
    EXPECT_NEAR(sound.seconds(), 8.0, 0.1);
    // The measured stretches stop 0.1 s short of each edge, because lossy coding blurs the change
    // between sound and silence.
    EXPECT_GT(quietestWindow(sound, 0.1, 2.4), 0.1) << "the first segment keeps all of its 2.5 s";
    EXPECT_LT(rmsBetween(sound, 2.6, 4.9), 0.005) << "silence between the segments";
    EXPECT_GT(quietestWindow(sound, 5.1, 7.9), 0.1) << "the second segment is cut to its 3 s";
}

TEST_F(AudioMixManagerTest, SilenceAndMissingFilesAndAnExistingOutput)
{
    const QString out = dir.filePath("mix.m4a");
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // These bytes cannot be decoded, so a readable mix at the end proves that the old content was
    // replaced.
    old.write("not a sound file");
    old.close();

    AudioMixManager mix(out);
    mix.addAudioTrackWithFile(tone("short.wav", 0.4), 0, 2);        // under a second: kept whole
    mix.addAudioTrackWithFile(dir.filePath("missing.wav"), 1, 1);   // skipped
    mix.addAudioTrackWithFile(QString(), 4, 2);                     // silence at 4 s for 2 s
    const ExportResult result = exportAndWait(mix);
    ASSERT_FALSE(result.error) << result.error->toString().toStdString();

    const DecodedSound sound = decodeSound(out);
    // The silence from 4 s to 6 s counts towards the length although no sound follows it.
    EXPECT_NEAR(sound.seconds(), 6.0, 0.1);
    EXPECT_GT(quietestWindow(sound, 0.05, 0.35), 0.1);
    EXPECT_LT(rmsBetween(sound, 0.5, 5.9), 0.005);
}

TEST_F(AudioMixManagerTest, AFailedExportReportsThePathAndLeavesNoFile)
{
    // The folder does not exist: the file cannot even be made.
    {
        const QString out = dir.filePath("no/such/folder/mix.m4a");
        AudioMixManager mix(out);
        mix.addAudioTrackWithFile(tone("a.wav", 1), 0, 1);
        const ExportResult result = exportAndWait(mix);
        EXPECT_TRUE(result.onMain);
        EXPECT_EQ(result.path, out);
        EXPECT_TRUE(result.error);
        EXPECT_FALSE(QFile::exists(out));
    }
    // A segment that breaks after it was added: the export fails halfway and takes its file away.
    {
        const QString out = dir.filePath("half.m4a");
        const QString broken = tone("broken.wav", 1);
        AudioMixManager mix(out);
        mix.addAudioTrackWithFile(tone("good.wav", 1), 0, 1);
        mix.addAudioTrackWithFile(broken, 2, 1);
        // The damage has to come after the add: a file already unusable at that point might just
        // be skipped, like missing.wav above, and the export would then succeed.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(4096, '\x7f'));
        f.close();
        const ExportResult result = exportAndWait(mix);
        EXPECT_EQ(result.path, out);
        EXPECT_TRUE(result.error);
        EXPECT_FALSE(QFile::exists(out));
    }
    // Nothing to join.
    {
        const QString out = dir.filePath("empty.m4a");
        AudioMixManager mix(out);
        const ExportResult result = exportAndWait(mix);
        EXPECT_TRUE(result.error);
        EXPECT_FALSE(QFile::exists(out));
    }
}
