// ScreenRecorder on a capture device (the layer's test camera, with its tone): sessions, the waiting
// device, and movie recording with every way a recording can end. Each file is checked by decoding it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

#include "QuadrantWindow.h"
#include "engine/ScreenRecorder.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/capture/TestCaptureDevice.h"
#include "platform/media/MediaReader.h"
#include "RecordingResult.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"

using namespace zv;

namespace {

using Result = test::RecordingResult;

// Decodes the whole movie and keeps only the presentation time of each frame, in seconds and in
// the order the decoder hands them out. An unchanged order matters to largestStep(), which
// compares neighbours.
std::vector<double> framePts(const QString &path)
{
    std::vector<double> out;
    for (const auto &f : test::decodeFrameIndices(path))
        out.push_back(f.seconds);
    return out;
}

// Gives the widest gap between neighbouring frame times: {0, 0.04, 0.12} gives 0.08. An empty list
// or a single frame has no gap and gives 0.
double largestStep(const std::vector<double> &pts)
{
    double most = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        most = std::max(most, pts[i] - pts[i - 1]);
    return most;
}

// Each test gets its own installed camera, recorder and temporary folder. The camera offers
// picture and sound, so one descriptor can serve as both sources of a session.
struct DeviceRecording : ::testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<TestCaptureDevice> camera;
    std::unique_ptr<ScreenRecorder> recorder;

    void SetUp() override
    {
        TestCaptureDevice::Options o;
        o.uniqueID = QStringLiteral("recording-test-camera");
        o.size = QSize(320, 240);
        o.withSound = true;
        camera = TestCaptureDevice::install(o);
        recorder = std::make_unique<ScreenRecorder>();
        // Neither "nested" nor "Video" exists in the fresh temporary folder, so a movie found
        // there also shows that the missing folders were created.
        recorder->setDefaultSavePath(dir.filePath(QStringLiteral("nested/Video")));
    }
    void TearDown() override
    {
        // The recorder goes first, so that no session still uses the camera when it is
        // uninstalled.
        recorder.reset();
        camera->uninstall();
    }
    void startSession()
    {
        // One number checks both count and outcome: a success adds 1 and a failure 100, so exactly
        // 1 means one call that said true. Two successes would give 2, one failure 100. It is read
        // straight after the start, so for a connected device the answer has to come before the
        // call returns.
        int ready = 0;
        ASSERT_TRUE(recorder->startSessionWithDevice(camera->descriptor(), camera->descriptor(), [&](bool ok) { ready += ok ? 1 : 100; }));
        ASSERT_EQ(ready, 1);
        ASSERT_TRUE(recorder->isRunning());
    }
};

} // namespace

TEST_F(DeviceRecording, RecordsPictureAndSoundIntoOneNamedMovie)
{
    startSession();
    EXPECT_EQ(recorder->fps(), 25u);
    EXPECT_EQ(recorder->videoSize(), QSize(320, 240));
    EXPECT_EQ(recorder->audioChannelCount(), 2u);
    std::vector<float> levels;
    recorder->setPowerHander([&](float l) { levels.push_back(l); });
    Result r;
    ASSERT_TRUE(recorder->startRecordScreenWithComplention(r.handler()));
    EXPECT_TRUE(recorder->isRecording());
    test::spin(1.5);
    EXPECT_GT(recorder->duration(), 1.0f);
    recorder->stopRecording();
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_TRUE(test::waitUntil([&] { return r.calls > 0; }, 30));
    // The loop runs on after the first result so that a second call, if one came, would be counted
    // below.
    test::spin(0.2);
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.audio.isEmpty());
    const QFileInfo file(r.video);
    EXPECT_EQ(file.absolutePath(), QDir(dir.filePath(QStringLiteral("nested/Video"))).absolutePath());
    // An upper-case UUID in groups of 8, 4, 4, 4 and 12 hex digits, then a dash and a decimal
    // number.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}-\\d+\\.mp4$"))
                    .match(file.fileName()).hasMatch()) << file.fileName().toStdString();

    Error e;
    auto video = MediaReader::open(r.video, MediaReader::Kind::Video, &e);
    ASSERT_TRUE(video) << e.message.toStdString();
    EXPECT_EQ(video->size(), QSize(320, 240));
    EXPECT_NEAR(video->duration(), 1.5, 0.5);
    PixelBuffer frame;
    double t;
    ASSERT_EQ(video->readVideo(frame, t), MediaReader::Result::Frame);
    const QColor first = QColor(frame.toImage().pixel(160, 120));
    // Which camera frame opens the movie depends on timing, so the centre pixel may match any of
    // the frames 0 to 3. The tolerance is wider than the default 24 because the colour has been
    // through the encoder.
    bool known = false;
    for (int n = 0; n < 4; ++n)
        known |= test::near(first, TestCaptureDevice::colorForFrame(n), 40);
    EXPECT_TRUE(known) << first.name().toStdString();

    const test::DecodedSound sound = test::decodeSound(r.video);
    EXPECT_NEAR(sound.pitch(), TestCaptureDevice::kToneHz, 30);
    // Sound still on its way when the recording stops is not waited for: the track may end a little
    // earlier than the picture on a busy machine.
    EXPECT_NEAR(sound.seconds(), video->duration(), 0.4);
    ASSERT_FALSE(levels.empty());
    // A sine at half of full scale: about -9 dB, level (100 - 9) / 2.
    EXPECT_NEAR(levels.back(), 45.5, 1.0);
}

TEST_F(DeviceRecording, PauseCutsTheSameSpanOutOfPictureAndSound)
{
    startSession();
    Result r;
    ASSERT_TRUE(recorder->startRecordScreenWithComplention(r.handler()));
    test::spin(1.0);
    recorder->pauseRecording();
    recorder->pauseRecording();  // twice pauses once
    EXPECT_TRUE(recorder->isPaused());
    // Taken after the pause has begun, so the second reading, 1 s later, must be nearly the same:
    // the duration stands still while paused.
    const float atPause = recorder->duration();
    test::spin(1.0);
    EXPECT_NEAR(recorder->duration(), atPause, 0.1);
    recorder->resumeRecording();
    EXPECT_FALSE(recorder->isPaused());
    test::spin(1.0);
    recorder->stopRecording();
    ASSERT_TRUE(test::waitUntil([&] { return r.calls > 0; }, 30));
    ASSERT_FALSE(r.error);
    // Two recorded seconds at 25 fps make about 50 frames, the last near 2.0. With the pause left
    // in, the last would lie near 3.0 and one step would be about 1 s instead of 0.04 s.
    const auto pts = framePts(r.video);
    ASSERT_GT(pts.size(), 30u);
    EXPECT_NEAR(pts.back(), 2.0, 0.4);
    EXPECT_LT(largestStep(pts), 0.3);  // no hole where the 1 s pause was
    EXPECT_NEAR(test::decodeSound(r.video).seconds(), pts.back(), 0.4);
}

TEST_F(DeviceRecording, LengthLimitEndsTheRecordingByItselfAsMaximumDuration)
{
    startSession();
    // One second, set before the recording starts. Nothing below calls stopRecording(), so only
    // the limit can end it.
    recorder->setMaxRecordedDuration(MediaTime{1, 1});
    Result r;
    ASSERT_TRUE(recorder->startRecordScreenWithComplention(r.handler()));
    ASSERT_TRUE(test::waitUntil([&] { return r.calls > 0; }, 30));
    // Reaching the limit is told through the error argument although the movie is complete, so a
    // caller has to test for this case before treating an error as a failure.
    EXPECT_TRUE(isMaximumDurationReached(r.error));
    EXPECT_FALSE(recorder->isRecording());
    const auto pts = framePts(r.video);
    ASSERT_FALSE(pts.empty());
    // Nothing past the limit: the last frame lies within one frame period of it.
    EXPECT_LT(pts.back(), 1.0 + 1.0 / 25);
    EXPECT_GT(pts.back(), 0.8);
}

TEST_F(DeviceRecording, UnpluggedCameraEndsTheRecordingOnceWithAnErrorAlsoWhilePaused)
{
    // Both rounds share one recorder and one camera. The first leaves the camera unplugged, so the
    // second has to plug it in again before it can start a session, and it also shows that the
    // recorder is usable after a lost device.
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "recording");
        if (!camera->descriptor().connected)
            camera->connect();
        startSession();
        Result r;
        ASSERT_TRUE(recorder->startRecordScreenWithComplention(r.handler()));
        test::spin(0.8);
        if (paused)
            recorder->pauseRecording();
        camera->disconnect();
        ASSERT_TRUE(test::waitUntil([&] { return r.calls > 0; }, 30));
        test::spin(0.3);
        EXPECT_EQ(r.calls, 1);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, kCaptureDeviceLost);
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_FALSE(recorder->isPaused());
        // About 20 frames fit into 0.8 s at 25 fps; asking for more than 5 leaves room for a slow
        // start.
        EXPECT_GT(framePts(r.video).size(), 5u);  // what was recorded plays
    }
}

TEST_F(DeviceRecording, RefusedStartsTellOnlyTheRefusedCaller)
{
    int firstCalls = 0;
    ASSERT_TRUE(recorder->startSessionWithDevice(camera->descriptor(), std::nullopt, [&](bool) { ++firstCalls; }));
    EXPECT_EQ(firstCalls, 1);
    Result r;
    ASSERT_TRUE(recorder->startRecordScreenWithComplention(r.handler()));
    // Both refused callers write into this list. Exactly two entries, both false, mean that each
    // was answered once, and the comparison right after the calls means that they were answered
    // before the calls returned.
    std::vector<bool> refused;
    EXPECT_FALSE(recorder->startSessionWithDevice(camera->descriptor(), std::nullopt, [&](bool ok) { refused.push_back(ok); }));
    EXPECT_FALSE(recorder->startSessionWithDisplayID(0, std::nullopt, {}, true, [&](bool ok) { refused.push_back(ok); }));
    EXPECT_EQ(refused, (std::vector<bool>{false, false}));
    EXPECT_EQ(firstCalls, 1);
    EXPECT_TRUE(recorder->isRecording());
    recorder->stopSession();  // stops the recording first: its result still comes
    ASSERT_TRUE(test::waitUntil([&] { return r.calls > 0; }, 30));
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(recorder->isRunning());

    // With the session stopped, the recorder is free again, so this refusal comes from naming no
    // device at all.
    refused.clear();
    EXPECT_FALSE(recorder->startSessionWithDevice(std::nullopt, std::nullopt, [&](bool ok) { refused.push_back(ok); }));
    EXPECT_EQ(refused, std::vector<bool>{false});
}

TEST_F(DeviceRecording, DisconnectedCameraIsAwaitedAndReportedOnceOnTheMainQueue)
{
    camera->disconnect();
    int calls = 0;
    bool ready = false;
    // Waiting counts as an accepted start: the call returns true although the device is absent,
    // and the callback stays silent until it arrives.
    ASSERT_TRUE(recorder->startSessionWithDevice(camera->descriptor(), std::nullopt, [&](bool ok) { ++calls; ready = ok; }));
    test::spin(0.2);
    EXPECT_EQ(calls, 0);
    // The id differs from the camera's, so this is not the device the session waits for.
    DeviceRegistry::shared().setConnected(QStringLiteral("someone-else"), true);
    camera->connect();
    EXPECT_EQ(calls, 0);  // not inline: on the main queue
    ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }, 10));
    test::spin(0.2);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ready);
    EXPECT_TRUE(recorder->isRunning());

    // Stopped before the device came: nothing is reported afterwards.
    camera->disconnect();
    // The first session's callback counts in the same variable, so after this reset a late call
    // from either callback would fail the check at the end.
    calls = 0;
    ASSERT_TRUE(recorder->startSessionWithDevice(camera->descriptor(), std::nullopt, [&](bool) { ++calls; }));
    recorder->stopSession();
    camera->connect();
    test::spin(0.3);
    EXPECT_EQ(calls, 0);
}

TEST_F(DeviceRecording, StartsThatCannotWriteReportTheErrorAndLeaveNothingRecording)
{
    // Without a session the false return value is the whole answer. The handler's count is checked
    // only at the end of the test, after the event loop has run, so a late call would show too.
    Result idle;
    EXPECT_FALSE(recorder->startRecordScreenWithComplention(idle.handler()));  // no session
    startSession();
    // An ordinary file takes the name that the save path needs for a folder, so "file/Video"
    // cannot be created.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    recorder->setDefaultSavePath(dir.filePath(QStringLiteral("file/Video")));  // a folder under a file
    Result r;
    recorder->startRecordScreenWithComplention(r.handler());
    // Checked before the event loop runs: the failed start must not leave the recorder in the
    // recording state even until its error is delivered.
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_TRUE(test::waitUntil([&] { return r.calls > 0; }, 10));
    test::spin(0.1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(idle.calls, 0);
}

TEST_F(DeviceRecording, MutedLeftChannelIsSilentInTheFile)
{
    startSession();
    // The volume comes first, then the channel. 1.5 is held to 1, and channel 2, which a
    // two-channel source does not have, reads as 0.
    recorder->setVolume(0.f, 0);
    recorder->setVolume(1.5f, 1);
    EXPECT_EQ(recorder->volumeForChannel(0), 0.f);
    EXPECT_EQ(recorder->volumeForChannel(1), 1.f);
    EXPECT_EQ(recorder->volumeForChannel(2), 0.f);
    Result r;
    ASSERT_TRUE(recorder->startRecordScreenWithComplention(r.handler()));
    test::spin(1.0);
    recorder->stopRecording();
    ASSERT_TRUE(test::waitUntil([&] { return r.calls > 0; }, 30));
    const test::DecodedSound sound = test::decodeSound(r.video);
    ASSERT_EQ(sound.channels, 2);
    // Finds the peak of each side in interleaved samples, left at even and right at odd places:
    // {0, 0.5, 0, -0.5} gives left 0 and right 0.5. The absolute value lets negative half waves
    // count, and the i + 1 bound keeps the right-hand read inside the list.
    double left = 0, right = 0;
    for (std::size_t i = 0; i + 1 < sound.samples.size(); i += 2) {
        left = std::max(left, double(std::abs(sound.samples[i])));
        right = std::max(right, double(std::abs(sound.samples[i + 1])));
    }
    // The tone swings to half of full scale, so the right peak should be near 0.5. Both bounds
    // leave room for what lossy sound coding changes.
    EXPECT_LT(left, 0.01);
    EXPECT_GT(right, 0.4);
}
