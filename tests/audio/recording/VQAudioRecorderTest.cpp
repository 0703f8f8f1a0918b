/*
 * Records a known tone from the test microphone and checks the finished file, the meter levels and
 * the session's state changes. A session has to be started before a recording can be; both report
 * through handlers whose calls the fixture collects, and the tests run the event loop until the
 * expected ones have arrived. After a recording ends by itself or by stopRecording() the session
 * comes back, whereas stopSession() ends it for good.
 */
#include "audio/AudioFileOutput.h"
#include "audio/VQAudioRecorder.h"
#include "audio/recording/SoundChecks.h"
#include "audio/recording/TonePlayer.h"
#include "platform/core/Dispatch.h"
#include "platform/media/LibAv.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

const AudioCaptureDevice kMic{QStringLiteral("zv_mic"), QStringLiteral("Test_Microphone")};

// What the completion handler received. The calls are counted, not just flagged, so that a second
// completion can be noticed.
struct Finish {
    int calls = 0;
    bool onMain = false;
    QString file;
    MaybeError error;
};

// The profile of the first sound stream as the container states it.
int aacProfile(const QString &path)
{
    Error error;
    auto input = media::openInput(path, &error);
    if (!input)
        return -100;
    for (unsigned i = 0; i < input->nb_streams; i++)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return input->streams[i]->codecpar->profile;
    return -100;
}

// Loads a null sink for the length of a test; its monitor is a capture device that appears on demand.
struct LateSink {
    QString name;
    QString module;
    explicit LateSink(QString n) : name(std::move(n)) {}
    // pactl prints the index of the loaded module; it is kept because unloading needs it.
    void load()
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                          QStringLiteral("sink_name=") + name});
        p.waitForFinished(10000);
        module = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    ~LateSink()
    {
        // A sink that was not loaded has no index, so nothing is unloaded.
        if (!module.isEmpty())
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});
    }
    // PulseAudio calls the capture side of a sink by the sink's name plus .monitor, so the device
    // can be described before it exists.
    AudioCaptureDevice device() const { return {name + QStringLiteral(".monitor"), name}; }
};

class VQAudioRecorderTest : public ::testing::Test {
protected:
    // The tone plays before the test body starts, so the microphone already has sound when the
    // session opens.
    void SetUp() override { ASSERT_TRUE(tone.start()); }

    // Starts a session on the microphone and a recording into the folder.
    void startRecording(const QString &name = QStringLiteral("take.m4a"))
    {
        recorder->setPowerHander([this](float level) { levels.push_back(level); });
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(recorder->startSessionWithAudio(kMic, [this](bool ready) { readiness.push_back(ready); }));
        // For a device that is present, the handler is called before startSessionWithAudio
        // returns.
        EXPECT_EQ(readiness, std::vector<bool>{true});
        EXPECT_TRUE(recorder->isRunning());
        recorder->startRecordWithURL(dir.filePath(name), [this](const QString &file, const MaybeError &error) {
            finish.calls++;
            finish.onMain = Dispatch::isMainThread();
            finish.file = file;
            finish.error = error;
        });
        ASSERT_TRUE(recorder->isRecording());
    }
    // Waits on the recorder's own clock, which stands still during a pause, and not on elapsed
    // time.
    bool recordUntil(double seconds)
    {
        return waitUntil([&] { return recorder->duration() >= seconds; }, 30);
    }
    bool waitForFinish() { return waitUntil([&] { return finish.calls > 0; }, 30); }

    QTemporaryDir dir;
    TonePlayer tone;
    std::unique_ptr<VQAudioRecorder> recorder = VQAudioRecorder::recorder();
    // The answers of the session handler in order: true when the session is ready, false when a
    // later start was refused.
    std::vector<bool> readiness;
    std::vector<float> levels;
    Finish finish;
};

} // namespace

TEST_F(VQAudioRecorderTest, RecordsTheToneAsStereoAacAt44100)
{
    EXPECT_EQ(recorder->duration(), 0);
    startRecording();
    EXPECT_EQ(recorder->audioChannelCount(), 2u);
    // A second start while recording changes nothing and keeps the first handler.
    recorder->startRecordWithComplention([](const QString &, const MaybeError &) { ADD_FAILURE() << "second handler"; });
    // The second start names no file, so the path would have changed if that start had taken
    // effect.
    EXPECT_EQ(recorder->outputURL(), dir.filePath("take.m4a"));
    ASSERT_TRUE(recordUntil(2.0));
    recorder->stopRecording();
    ASSERT_TRUE(waitForFinish());
    EXPECT_TRUE(finish.onMain);
    EXPECT_FALSE(finish.error) << finish.error->toString().toStdString();
    EXPECT_EQ(finish.file, dir.filePath("take.m4a"));
    EXPECT_FALSE(recorder->isRecording());
    // The duration belongs to the running recording and goes back to 0 when that ends.
    EXPECT_EQ(recorder->duration(), 0);

    EXPECT_EQ(aacProfile(finish.file), FF_PROFILE_AAC_LOW);
    const DecodedSound sound = decodeSound(finish.file);
    EXPECT_EQ(sound.rate, 44100);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_NEAR(sound.seconds(), 2.0, 0.1);
    EXPECT_GT(rmsBetween(sound, 0.2, 1.8), 0.2); // a 0.5 sine: 0.35
    EXPECT_NEAR(sound.pitch(), 440, 20);

    // The recorder's own session comes back for the next recording.
    EXPECT_TRUE(waitUntil([&] { return recorder->isRunning(); }));
    // One call for the first start and one for the session coming back after the recording.
    EXPECT_EQ(readiness, (std::vector<bool>{true, true}));
    ASSERT_FALSE(levels.empty());
    for (float level : levels)
        ASSERT_TRUE(level >= 0 && level <= 50) << level;
    EXPECT_NEAR(levels.back(), (100 - 9.03) / 2, 2.0); // a 0.5 sine is -9 dB RMS
}

TEST_F(VQAudioRecorderTest, APauseLeavesNoGap)
{
    startRecording();
    ASSERT_TRUE(recordUntil(1.0));
    recorder->pauseRecording();
    EXPECT_TRUE(recorder->isPaused());
    // Lets sound captured before the pause come through, so that the value read next is settled.
    spin(0.3);
    const double atPause = recorder->duration();
    spin(1.0);
    EXPECT_NEAR(recorder->duration(), atPause, 0.01) << "nothing is recorded while paused";
    recorder->resumeRecording();
    EXPECT_FALSE(recorder->isPaused());
    // Two seconds of recorded sound in total; the 1.3 s spent paused do not count.
    ASSERT_TRUE(recordUntil(2.0));
    recorder->stopRecording();
    ASSERT_TRUE(waitForFinish());
    ASSERT_FALSE(finish.error) << finish.error->toString().toStdString();

    const DecodedSound sound = decodeSound(finish.file);
    EXPECT_NEAR(sound.seconds(), 2.0, 0.1);
    // An average over the whole file could hide a short gap; the quietest 50 ms window cannot.
    EXPECT_GT(quietestWindow(sound, 0.1, sound.seconds() - 0.1), 0.2) << "the tone runs through the pause";
}

TEST_F(VQAudioRecorderTest, TheLengthLimitEndsTheRecordingWithAPlayableFile)
{
    recorder->setMaxRecordedDuration(1.0);
    startRecording();
    // Nobody calls stopRecording() here; the limit alone has to finish the file.
    ASSERT_TRUE(waitForFinish());
    // Reaching the limit is reported as an error with its own code, although the file is complete
    // and can be played.
    ASSERT_TRUE(finish.error);
    EXPECT_EQ(finish.error->code, AudioFileOutput::kMaximumDurationReached);
    const DecodedSound sound = decodeSound(finish.file);
    EXPECT_EQ(sound.rate, 44100);
    EXPECT_NEAR(sound.seconds(), 1.0, 0.05);
    EXPECT_GT(rmsBetween(sound, 0.2, 0.8), 0.2);
    EXPECT_TRUE(waitUntil([&] { return recorder->isRunning() && readiness.size() == 2; }));
}

TEST_F(VQAudioRecorderTest, LevelsFollowTheChannelVolumesAndStayInRangeWhenQuiet)
{
    ASSERT_TRUE(recorder->startSessionWithAudio(kMic, [](bool) {}));
    recorder->setPowerHander([this](float level) { levels.push_back(level); });
    // Returns the meter level once a change has taken hold: it drops the earlier values and waits
    // for at least ten new ones.
    auto settle = [&] {
        spin(0.4); // what was captured before the change
        levels.clear();
        EXPECT_TRUE(waitUntil([&] { return levels.size() >= 10; }, 10));
        return levels.back();
    };
    const float full = settle();
    EXPECT_NEAR(full, 45.5, 2.0);

    struct Row {
        const char *what;
        float left, right;
        float level;
    };
    // A volume of 0.1 is -20 dB, and the meter shows half of each decibel, so the level falls by
    // 10. In the last row the mean runs over the right channel alone, so the level stays full
    // instead of dropping.
    const Row rows[] = {
        {"above 1 is full volume", 1.5f, 1.5f, full},
        {"a tenth is 20 dB lower", 0.1f, 0.1f, full - 10},
        {"below 0 is muted; muted channels do not count", -0.2f, -0.2f, 0},
        {"one muted channel leaves the other", 0.0f, 1.0f, full},
    };
    for (const Row &r : rows) {
        recorder->setVolume(r.left, 0);
        recorder->setVolume(r.right, 1);
        recorder->setVolume(0.0f, 2); // beyond the channels: nothing
        EXPECT_NEAR(settle(), r.level, 2.0) << r.what;
    }
    // Very quiet input, below -100 dB (-73.5 dB of tone at a volume of 0.02, -34 dB): silence to the
    // meter, not a high level.
    tone.setAmplitude(3e-4f);
    recorder->setVolume(0.02f, 0);
    recorder->setVolume(0.02f, 1);
    EXPECT_LT(settle(), 0.5f);
    // settle() emptied the list, so these are only levels measured after the change.
    for (float level : levels)
        EXPECT_TRUE(level >= 0 && level <= 0.5f) << level;
}

TEST_F(VQAudioRecorderTest, AFailedStartIsReportedAndLeavesTheRecorderIdle)
{
    // No session: nothing can be recorded.
    recorder->startRecordWithURL(dir.filePath("nosession.m4a"), [this](const QString &file, const MaybeError &error) {
        finish.calls++;
        finish.file = file;
        finish.error = error;
    });
    EXPECT_FALSE(recorder->isRecording());
    // The failure is delivered later through the event loop, but isRecording() is false as soon as
    // the start returns.
    ASSERT_TRUE(waitForFinish());
    EXPECT_TRUE(finish.error);
    EXPECT_EQ(finish.file, dir.filePath("nosession.m4a"));

    // A file that cannot be written.
    ASSERT_TRUE(recorder->startSessionWithAudio(kMic, [](bool) {}));
    // A plain file used as a folder makes the path impossible to create, whatever rights the test
    // runs with.
    const QString blocked = dir.filePath("plain-file");
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Clears the count of the first failure, so the wait below cannot end on it.
    finish = {};
    recorder->startRecordWithURL(blocked + "/take.m4a", [this](const QString &file, const MaybeError &error) {
        finish.calls++;
        finish.onMain = Dispatch::isMainThread();
        finish.file = file;
        finish.error = error;
    });
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_TRUE(waitForFinish());
    EXPECT_TRUE(finish.onMain);
    EXPECT_TRUE(finish.error);
    // Gives a second completion time to show up before the count is checked.
    spin(0.2);
    EXPECT_EQ(finish.calls, 1);

    // The recorder still records afterwards, into a fresh temporary file each time.
    finish = {};
    recorder->startRecordWithComplention([this](const QString &file, const MaybeError &) {
        finish.calls++;
        finish.file = file;
    });
    ASSERT_TRUE(recorder->isRecording());
    const QString first = recorder->outputURL();
    // Both folders go through QFileInfo, so a difference in how the temporary path is written does
    // not matter.
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(QDir::tempPath() + "/x").absolutePath());
    EXPECT_TRUE(first.endsWith(".m4a"));
    ASSERT_TRUE(recordUntil(0.2));
    recorder->stopRecording();
    ASSERT_TRUE(waitForFinish());
    EXPECT_TRUE(QFile::exists(first));
    // The file lies outside the test's folder and is still there after the recording, so the test
    // has to delete it.
    QFile::remove(first);
}

TEST_F(VQAudioRecorderTest, StopSessionStaysStopped)
{
    startRecording();
    ASSERT_TRUE(recordUntil(0.5));
    recorder->stopSession();
    ASSERT_TRUE(waitForFinish());
    // Ending the session during a recording finishes the file like a normal stop, without an
    // error.
    EXPECT_FALSE(finish.error);
    EXPECT_GT(decodeSound(finish.file).seconds(), 0.4) << "what was recorded before the stop is kept";
    spin(0.5);
    EXPECT_FALSE(recorder->isRunning()) << "the device is not opened again behind the owner's back";
    // Only the first start is on the list; a session that came back would have added a second
    // true.
    EXPECT_EQ(readiness.size(), 1u);
    EXPECT_EQ(recorder->audioChannelCount(), 0u);
}

TEST_F(VQAudioRecorderTest, ADeviceIsWaitedForAndAStaleWaitNeverFires)
{
    // A refused start tells the earlier handler.
    ASSERT_TRUE(recorder->startSessionWithAudio(kMic, [this](bool ready) { readiness.push_back(ready); }));
    // An empty device is refused: the handler of the session before it hears false, and the new
    // handler is not called at all.
    EXPECT_FALSE(recorder->startSessionWithAudio(AudioCaptureDevice{}, [](bool) { ADD_FAILURE(); }));
    EXPECT_EQ(readiness, (std::vector<bool>{true, false}));
    readiness.clear();

    LateSink late(QStringLiteral("zv_late_sink"));
    // The answer is false because the device does not exist yet, but the handler is kept and
    // called once it appears.
    EXPECT_FALSE(recorder->startSessionWithAudio(late.device(), [this](bool ready) { readiness.push_back(ready); }));
    EXPECT_FALSE(recorder->isRunning());
    // Shows that the handler is not called before the sink has been loaded.
    spin(0.3);
    EXPECT_TRUE(readiness.empty());
    late.load();
    ASSERT_TRUE(waitUntil([&] { return !readiness.empty(); }, 10));
    EXPECT_EQ(readiness, std::vector<bool>{true});
    EXPECT_TRUE(recorder->isRunning());

    // A wait replaced by another start, or ended by stopSession, never fires.
    LateSink stale(QStringLiteral("zv_stale_sink"));
    EXPECT_FALSE(recorder->startSessionWithAudio(stale.device(), [](bool) { ADD_FAILURE() << "stale wait fired"; }));
    int micReady = 0;
    // Starting on the microphone takes the place of the wait for the stale sink.
    ASSERT_TRUE(recorder->startSessionWithAudio(kMic, [&](bool) { micReady++; }));
    LateSink stopped(QStringLiteral("zv_stopped_sink"));
    // A second recorder, so that ending a wait by stopSession() is tested apart from replacing
    // one.
    auto other = VQAudioRecorder::recorder();
    EXPECT_FALSE(other->startSessionWithAudio(stopped.device(), [](bool) { ADD_FAILURE() << "stopped wait fired"; }));
    other->stopSession();
    // Both sinks are loaded only after their waits have ended, so a wait that was still alive
    // would fire now.
    stale.load();
    stopped.load();
    // Leaves time for news of the two devices to arrive; checking at once would pass even with a
    // live wait.
    spin(1.0);
    EXPECT_EQ(micReady, 1);
    EXPECT_EQ(recorder->device(), kMic);
    EXPECT_FALSE(other->isRunning());
}
