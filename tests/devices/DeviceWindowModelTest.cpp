// The camera and cabled-device windows' steps in virtual time, against a stand-in engine, device lists
// the test changes, and a view that notes what it was asked.
#include "devices/camera/DeviceWindowModel.h"
#include "devices/camera/DeviceTouchBar.h"
#include "devices/camera/DeviceWindowRules.h"
#include "engine/RecordingSink.h"
#include "platform/capture/CaptureTypes.h"
#include "platform/core/Dispatch.h"
#include "services/contracts/RecordKind.h"
#include "ui/alerts/ErrorAlertLayout.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

// One log serves the engines a test makes in turn, so calls can still be checked after a model and
// its engine are gone. It also lends the engine the virtual clock, which make() sets before a
// model exists.
struct Log {
    VirtualMainClock *clock = nullptr;
    std::vector<std::string> engine;
    bool has(const std::string &call) const { return std::find(engine.begin(), engine.end(), call) != engine.end(); }
    // Matches only at the start of an entry, so "session" counts "session c1 m1" but not
    // "stopSession". has() needs the whole entry instead, arguments included.
    long count(const std::string &prefix) const
    {
        return std::count_if(engine.begin(), engine.end(), [&](const std::string &c) { return c.rfind(prefix, 0) == 0; });
    }
};

// Answers as the real engine does: the session at once, the result 0.1 s after a stop; the length and
// the file are the test's.
struct FakeEngine final : DeviceCaptureEngine {
    explicit FakeEngine(Log &log) : log(log) {}
    Log &log;
    bool readyAnswer = true, running = false, writing = false, acceptsRecording = true, canStart = true;
    MaybeError refusal;
    int qualityNow = 1;
    QSize size{640, 480};
    QString file = QStringLiteral("/nonexistent/raw.mp4");
    // Times are seconds on the virtual clock. A pausedAt of -1 means not paused, and pausedFor
    // adds up the pauses already over.
    double writeStart = 0, pausedAt = -1, pausedFor = 0;
    float volumes[2] = {1, 1};
    Result result;
    std::function<void(const QImage &)> frames;

    void call(const std::string &c) { log.engine.push_back(c); }
    // A missing device is logged as "none", so a session entry keeps its two places: the cable
    // window gives "session p1 none".
    static std::string id(const std::optional<CaptureDevice> &d) { return d ? d->uniqueID.toStdString() : "none"; }
    // The answer arrives inside this call, before it returns. A test that sees the window change
    // only later is therefore seeing the model's own delay, not the engine's. A session asked for
    // in the middle of a recording does not count as running.
    bool startSessionWithDevice(const std::optional<CaptureDevice> &video, const std::optional<CaptureDevice> &audio,
                                Ready ready) override
    {
        call("session " + id(video) + " " + id(audio));
        running = readyAnswer && !writing;
        ready(running);
        return true;
    }
    // A recording in progress ends first, without an error, so stopping the session still queues a
    // result for 0.1 s later. Tests of a closed window rely on that late result.
    void stopSession() override
    {
        call("stopSession");
        end(std::nullopt);
        running = false;
    }
    bool isRunning() const override { return running; }
    MaybeError sessionError() const override { return readyAnswer ? MaybeError() : refusal; }
    void setQuality(int q) override
    {
        call("setQuality " + std::to_string(q));
        qualityNow = q;
    }
    int quality() const override { return qualityNow; }
    unsigned fps() const override { return 25; }
    QSize videoSize() const override { return size; }
    bool canStartRecord() const override { return canStart; }
    void setMaxRecordedDuration(MediaTime) override {}
    // Refuses when no session runs, which lets a test fake a vanished device by clearing running.
    // On success the callback is kept until end() hands it the file.
    bool startRecordScreenWithComplention(Result r) override
    {
        call("startRecord");
        if (!running || !acceptsRecording)
            return false;
        writing = true;
        writeStart = log.clock->now();
        result = std::move(r);
        return true;
    }
    void pauseRecording() override
    {
        call("pause");
        pausedAt = log.clock->now();
    }
    void resumeRecording() override
    {
        // Adds the length of the pause just over: paused at 2.0 and resumed at 3.0 gives one more
        // second for duration() to leave out.
        call("resume");
        pausedFor += log.clock->now() - pausedAt;
        pausedAt = -1;
    }
    void stopRecording() override
    {
        call("stopRecording");
        end(std::nullopt);
    }
    float duration() const override
    {
        if (!writing)
            return 0;
        // While paused the time is measured up to pausedAt, so it stands still. Started at 0,
        // paused from 2 to 3 and asked at 4, it gives 4 - 0 - 1 = 3 seconds.
        return float((pausedAt >= 0 ? pausedAt : log.clock->now()) - writeStart - pausedFor);
    }
    // The recording ends (a stop, a lost device, a full disk); the result follows 0.1 s later.
    void end(MaybeError error)
    {
        // A second stop, or a stopSession after a stop, finds nothing being written and queues no
        // second result.
        if (!writing)
            return;
        writing = false;
        // The callback and the file name are taken out of the engine before the delay. The queued
        // call then uses nothing of the engine, which the model may have destroyed within that 0.1
        // s.
        auto r = std::move(result);
        const QString f = file;
        Dispatch::after(0.1, [r, f, error] { r(f, QString(), error); });
    }
    unsigned audioChannelCount() const override { return 2; }
    void setVolume(float v, unsigned c) override
    {
        // The channel is used as an index without a check, so it has to be 0 or 1, in line with
        // the two channels reported above. The log holds whole percent: 0.6 on channel 0 becomes
        // "setVolume 0=60".
        volumes[c] = v;
        call("setVolume " + std::to_string(c) + "=" + std::to_string(int(std::lround(v * 100))));
    }
    float volumeForChannel(unsigned c) const override { return volumes[c]; }
    void setPowerHander(std::function<void(float)>) override {}
    // Keeps the model's picture handler, so a test delivers a picture by calling frames itself.
    // Nothing arrives on its own.
    void setFrameHander(std::function<void(const QImage &)> h) override { frames = std::move(h); }
};

// Shows nothing and decides nothing: it counts requests and keeps the latest arguments. Tests
// replace it with a fresh FakeView between rows to bring the counts back to zero.
struct FakeView final : DeviceWindowView {
    int presents = 0, placements = 0, fits = 0;
    std::vector<QString> menuTitles;
    std::vector<std::pair<std::uint64_t, int>> times;
    std::vector<QString> events;
    QString failureTitle, failureFile;
    // The overlay's answer is kept, not called, so the test picks the button and the moment. It
    // stays callable after dismissFailure, which is how a late click is played.
    std::function<void(int)> failureChoice;
    bool failureDismissed = false;
    QSize placed;
    void lookChanged() override {}
    void present() override { ++presents; }
    void fitToPicture(QSize) override { ++fits; }
    QRect mainScreenVisible() const override { return {0, 0, 1920, 1040}; }
    void placeAtTop(QSize size) override
    {
        ++placements;
        placed = size;
    }
    void setWindowsMenuTitle(const QString &title) override { menuTitles.push_back(title); }
    void showFailure(const QString &title, const QString &file, std::function<void(int)> choice) override
    {
        failureTitle = title;
        failureFile = file;
        failureChoice = std::move(choice);
    }
    void dismissFailure() override { failureDismissed = true; }
    void addLevel(float) override {}
    void showFrame(const QImage &) override {}
    void updateRecordTime(std::uint64_t s, int kind) override { times.emplace_back(s, kind); }
    void postUsageEvent(const QString &event, const QVariantMap &) override { events.push_back(event); }
};

CaptureDevice device(const char *id, const char *name, bool muxed = false)
{
    CaptureDevice d;
    d.uniqueID = QString::fromLatin1(id);
    d.localizedName = QString::fromLatin1(name);
    // A muxed device carries picture and sound in one stream and is marked as muxed instead of as
    // video. The cable window's phones are made this way.
    d.hasVideo = !muxed;
    d.muxed = muxed;
    d.activeFormatSize = QSize(1280, 720);
    return d;
}

// What the owner of the window received. The count matters as much as the content, since a window
// may hand its result over only once; video and error hold the last call's values.
struct Completion {
    int calls = 0;
    QString video;
    MaybeError error;
};

class DeviceModelBase : public ::testing::Test {
protected:
    void make(DeviceWindowKind kind)
    {
        // The virtual clock is put in place before the model is built, so that delays asked for
        // from here on wait for advance() and not for real time.
        setMainClock(&clock);
        log.clock = &clock;
        const bool cable = kind == DeviceWindowKind::Cable;
        videos = cable ? std::vector<CaptureDevice>{device("p1", "Phone", true), device("p2", "Pad", true)}
                       : std::vector<CaptureDevice>{device("c1", "Front"), device("c2", "Desk")};
        audios = {device("m1", "Mic"), device("m2", "Headset")};
        DeviceLists lists;
        // The lists read the fixture's vectors at each call. A test unplugs a device by changing a
        // vector and then calling devicesChanged; until that call the model has not been told.
        lists.allVideoDevices = [this] { return videos; };
        lists.allAudioDevices = [this, cable] {
            auto all = audios;
            // A muxed phone is a sound source as well, so for the cable window the sound list
            // holds the microphones followed by the phones.
            if (cable)
                all.insert(all.end(), videos.begin(), videos.end());
            return all;
        };
        lists.defaultVideoDevice = [this]() -> std::optional<CaptureDevice> {
            return videos.empty() ? std::nullopt : std::optional<CaptureDevice>(videos.front());
        };
        lists.defaultAudioDevice = [this, cable]() -> std::optional<CaptureDevice> {
            const auto &list = cable ? videos : audios;
            return list.empty() ? std::nullopt : std::optional<CaptureDevice>(list.front());
        };
        model = std::make_unique<DeviceWindowModel>(
            kind, lists,
            [this]() -> std::unique_ptr<DeviceCaptureEngine> {
                auto e = std::make_unique<FakeEngine>(log);
                // The answer is copied when the engine is made. To change it for an engine that
                // already exists, a test has to set engine->readyAnswer; setting the fixture's
                // field affects only engines made later.
                e->readyAnswer = readyAnswer;
                e->refusal = refusal;
                // The model owns the engine. This plain pointer is for the tests and dangles once
                // the model is reset, until the next engine is made.
                engine = e.get();
                return e;
            },
            view);
        model->complention = [this](const QString &v, const QString &, const MaybeError &e) {
            ++done.calls;
            done.video = v;
            done.error = e;
        };
        model->load();
    }
    void TearDown() override
    {
        // The model goes first, while the clock and the view it works with still exist. The clock
        // is then taken out of its global place, as it dies with this fixture.
        model.reset();
        setMainClock(nullptr);
    }
    bool cable() const { return model->kind() == DeviceWindowKind::Cable; }
    // Virtual time in small steps, with the event loop's queued calls (the clock's ticks) between.
    void advance(double seconds)
    {
        // The last step is cut to what remains, so advance(0.12) moves 0.05, 0.05 and 0.02. The
        // tiny tolerance stops rounding in the sum from adding one more, almost empty step.
        for (double t = 0; t < seconds - 1e-9; t += 0.05) {
            clock.advance(std::min(0.05, seconds - t));
            QCoreApplication::processEvents();
        }
    }
    // The 0.2 s covers the 0.1 s after which the model shows the session's answer. The cable
    // window also needs a first picture, from which it learns the size and starts its preview.
    void startReady()
    {
        model->start();
        advance(0.2);
        if (cable() && engine->frames)
            engine->frames(QImage(engine->size, QImage::Format_RGB32));
    }
    // The extra 1.1 s outlasts the second the cable's preview waits after its first picture. The
    // assertions here only leave this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test itself.
    void startRecording()
    {
        startReady();
        advance(1.1);
        ASSERT_TRUE(model->look().recordEnabled);
        model->recordAction();
        ASSERT_TRUE(model->isRecording());
    }

    VirtualMainClock clock;
    Log log;
    FakeView view;
    FakeEngine *engine = nullptr;
    bool readyAnswer = true;
    MaybeError refusal;
    std::vector<CaptureDevice> videos, audios;
    // Declared after the clock, the log and the view, so it would be destroyed before them even
    // without TearDown's reset.
    std::unique_ptr<DeviceWindowModel> model;
    Completion done;
};

// Every case on both windows.
class DeviceModel : public DeviceModelBase, public ::testing::WithParamInterface<DeviceWindowKind> {
protected:
    void SetUp() override { make(GetParam()); }
    // Builds a new model and puts both device lists back to two entries. The log, the view and the
    // completion keep what they hold, so a test that counts from zero clears them itself. Unless
    // the test resets the model first, the old one lives until the new one is built.
    void remake() { make(GetParam()); }
};

// For steps that only the cable window has; it runs once, without the kind parameter.
class CableModel : public DeviceModelBase {
protected:
    void SetUp() override { make(DeviceWindowKind::Cable); }
};

// Makes the test names end in the window's kind, so a failure reads as /Camera or /Cable and not
// as a number.
std::string kindName(const ::testing::TestParamInfo<DeviceWindowKind> &info)
{
    return info.param == DeviceWindowKind::Camera ? "Camera" : "Cable";
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeviceModel, ::testing::Values(DeviceWindowKind::Camera, DeviceWindowKind::Cable),
                         kindName);

// --- the start flow ---

TEST_P(DeviceModel, StartFlowGrantedRefusedNoDeviceAndSecondStart)
{
    const struct {
        const char *what;
        bool devices, ready;
        // The error code the session fails with, also expected as the notice's reason; 0 stands
        // for no error and no reason.
        int reason;
        bool notice, record;
    } rows[] = {
        {"granted", true, true, 0, false, true},
        {"refused: not in the video group", true, false, kCaptureDeviceDenied, true, false},
        {"refused: held by another program", true, false, kCaptureDeviceBusy, true, false},
        {"no device: no session, nothing shown", false, true, 0, false, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // The old model refers to the view, so it is dropped before the view is overwritten.
        model.reset();
        log.engine.clear();
        view = FakeView();
        readyAnswer = r.ready;
        refusal = r.reason ? MaybeError(captureError(r.reason, "no")) : std::nullopt;
        remake();
        if (!r.devices) {
            // The model loaded with two devices, so they have to go and the change has to be
            // announced before start. Otherwise it would still open a session on the device it had
            // chosen.
            videos.clear();
            model->devicesChanged();
        }
        EXPECT_FALSE(model->look().recordEnabled) << "disabled until the session answers";
        model->start();
        // The window appears in all four rows, even when the session is refused or there is no
        // device to start one on.
        EXPECT_EQ(view.presents, 1);
        EXPECT_EQ(log.count("session"), r.devices ? 1 : 0);
        EXPECT_FALSE(model->look().noticeShown) << "the answer shows 0.1 s later";
        // Just past the model's 0.1 s delay, so the answer, good or bad, is now on show.
        advance(0.15);
        EXPECT_EQ(model->look().noticeShown, r.notice);
        EXPECT_EQ(model->look().noticeReason, r.reason);
        EXPECT_EQ(model->look().recordEnabled, r.record);
        EXPECT_EQ(model->look().touchRecordEnabled, r.record);
        model->start();
        EXPECT_EQ(view.presents, 1) << "a second start does nothing";
        EXPECT_EQ(log.count("session"), r.devices ? 1 : 0);
    }
}

// The two kinds part ways right after start: the camera shows its preview and fits the window at
// once, while the cable hides the preview and places the window only when a picture has told it
// the size.
TEST_P(DeviceModel, SessionSoundAndPreviewFollowTheKind)
{
    model->start();
    // The camera records its sound input, the cable the muxed device's own sound.
    EXPECT_EQ(log.engine.back(), cable() ? "session p1 none" : "session c1 m1");
    EXPECT_EQ(model->look().previewOpacity, cable() ? 0.0 : 1.0);
    EXPECT_EQ(view.fits, cable() ? 0 : 1);
    if (!cable())
        return;
    // Once the size is known the window is fitted, and the preview shows a second after the first
    // picture.
    engine->frames(QImage(engine->size, QImage::Format_RGB32));
    EXPECT_EQ(view.placements, 1);
    EXPECT_EQ(view.placed, QSize(640, 480));
    EXPECT_EQ(model->look().previewOpacity, 0.0);
    advance(1.05);
    EXPECT_EQ(model->look().previewOpacity, 1.0);
    engine->frames(QImage(engine->size, QImage::Format_RGB32));
    EXPECT_EQ(view.placements, 1) << "the same size is no format change";
}

TEST_P(DeviceModel, ADeviceChosenAfterARefusedOneTakesTheNoticeAway)
{
    readyAnswer = false;
    refusal = captureError(kCaptureDeviceBusy, "busy");
    // The engine takes its answer when it is made, so the refusal needs a new model to reach it.
    remake();
    model->start();
    advance(0.2);
    ASSERT_TRUE(model->look().noticeShown);
    // Set on the existing engine, because a newly made one would copy the fixture's refusal again.
    // The test thus also shows that choosing a device starts a new session on the same engine.
    engine->readyAnswer = true;
    model->setVideoDevice(videos[1]);
    advance(0.2);
    EXPECT_FALSE(model->look().noticeShown);
    EXPECT_TRUE(model->look().recordEnabled);
}

// --- recording ---

TEST_P(DeviceModel, RecordPauseResumeStopHandsTheResultOverOnce)
{
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(startRecording());
    // The engine reads its file name when the recording ends, so it can be set after the start.
    // The next line creates the file, since the model treats a path without a file differently.
    engine->file = dir.filePath("raw.mp4");
    QFile(engine->file).open(QIODevice::WriteOnly);
    // Comparing the whole list shows that one recording posts exactly one event, named after the
    // kind of window.
    EXPECT_EQ(view.events, std::vector<QString>{cable() ? "iOS_Record" : "Camera_Record"});
    EXPECT_FALSE(model->look().closable);
    EXPECT_FALSE(model->look().menuEditEnable);
    const DeviceTouchBar bar = DeviceTouchBar::forLook(model->look());
    // The expected bar is the one for a running recording: it is built from the look alone and has
    // room for the pause button.
    EXPECT_EQ(bar.width, 214);
    EXPECT_EQ(bar.recordImage, QStringLiteral("Group 4"));
    EXPECT_TRUE(bar.pauseShown);
    EXPECT_TRUE(DeviceTouchBar::makesItemForIdentifier(model->kind(), cable() ? "com.caldrith.iosRecord.recording"
                                                                               : "com.caldrith.cameraRecord.recording"));
    // The camera cannot be stopped or paused in its first second.
    EXPECT_EQ(model->look().pauseEnabled, cable());
    advance(1.05);
    EXPECT_TRUE(model->look().pauseEnabled);
    advance(1.0);
    model->pauseAction();
    EXPECT_TRUE(model->look().isPausing);
    // The text is taken after 2.05 s of recording. A clock still running through the pause would
    // show a different second by the next check.
    const QString standing = model->look().timeText;
    advance(1.0);
    EXPECT_EQ(model->look().timeText, standing) << "a paused recording shows a standing time";
    model->pauseAction();
    EXPECT_FALSE(model->look().isPausing);
    advance(1.0);
    // Recorded time is 1.05 + 1.0 before the pause and 1.0 after it, 3.05 s in all, cut to whole
    // seconds. Counting the paused second as well would give 00:00:04.
    EXPECT_EQ(model->look().timeText, QStringLiteral("00:00:03"));
    ASSERT_FALSE(view.times.empty());
    EXPECT_EQ(view.times.back(), std::make_pair(std::uint64_t(3), cable() ? int(kRecordKindIOSDevice) : int(kRecordKindCamera)));
    // The same action starts and stops: during a recording it asks the engine to stop, and the
    // window waits for the result.
    model->recordAction();
    // The cable greys both record buttons until the result; a second press does nothing.
    EXPECT_EQ(model->look().recordEnabled, !cable());
    // The camera's button is still enabled at this point, so the model itself has to ignore the
    // second press; greying alone would not keep the count at one.
    model->recordAction();
    EXPECT_EQ(log.count("stopRecording"), 1);
    advance(0.2);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.video, engine->file);
    EXPECT_FALSE(model->isRecording());
    EXPECT_TRUE(log.has("stopSession"));
    model->finishWithComplention(nullptr);
    EXPECT_EQ(done.calls, 1) << "finished windows hand nothing over again";
}

TEST_P(DeviceModel, ProtocolPauseResumeAndFinish)
{
    int blockCalls = 0;
    // Expects empty values, which holds only for a window that finishes without having recorded.
    auto block = [&](const QString &v, const QString &, const MaybeError &e) {
        ++blockCalls;
        EXPECT_TRUE(v.isEmpty());
        EXPECT_FALSE(e);
    };
    // Idle: pause and resume do nothing; finishing hands over three empties, once each.
    startReady();
    model->pauseRecording();
    model->resumeRecording();
    EXPECT_FALSE(log.has("pause") || log.has("resume"));
    // An idle window has nothing to wait for, so the owner's completion and the block passed in
    // are both called before this returns.
    model->finishWithComplention(block);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(blockCalls, 1);
    EXPECT_TRUE(done.video.isEmpty());
    EXPECT_TRUE(log.has("stopSession"));

    // Recording: a resume while not paused and a pause while paused do nothing; finishing only stops.
    model.reset();
    done = {};
    // has() looks through the whole log, so the calls of the idle half must not be there to answer
    // for the recording half.
    log.engine.clear();
    remake();
    ASSERT_NO_FATAL_FAILURE(startRecording());
    model->resumeRecording();
    EXPECT_FALSE(log.has("resume"));
    model->pauseRecording();
    model->pauseRecording();
    EXPECT_EQ(log.count("pause"), 1);
    // Finishing during a recording only asks for the stop. The result reaches the owner through
    // the model's completion 0.1 s later, and the block passed here is dropped.
    model->finishWithComplention(block);
    EXPECT_EQ(log.count("stopRecording"), 1);
    EXPECT_EQ(blockCalls, 1) << "the block is not called while recording";
    advance(0.2);
    EXPECT_EQ(done.calls, 1);
}

// Each row ends a recording from the engine's side. Success, which includes reaching the length
// limit, is handed over at once; a real error first raises the overlay, and the chosen button
// decides whether the owner hears anything.
TEST_P(DeviceModel, ResultsAndTheFailureOverlay)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath("partial.mp4");
    QFile(kept).open(QIODevice::WriteOnly);
    const MaybeError lost = captureError(kCaptureDeviceLost, "gone");
    const struct {
        const char *what;
        MaybeError error;
        bool file;
        int action;      // -1: no overlay expected
        int calls;       // completion calls after the choice
        bool video;      // the completion carries the file
    } rows[] = {
        {"no error", std::nullopt, true, -1, 1, true},
        {"length limit reached", Error(kScreenRecorderErrorDomain, kMaximumDurationReached, "limit"), true, -1, 1, true},
        {"lost, Save", lost, true, ErrorAlertActionSave, 1, true},
        {"lost, nothing written, Done", lost, false, ErrorAlertActionDone, 1, false},
        {"lost, Record again", lost, true, ErrorAlertActionRetry, 0, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        model.reset();
        done = {};
        view = FakeView();
        log.engine.clear();
        remake();
        ASSERT_NO_FATAL_FAILURE(startRecording());
        // The second path is never created, which is how a failure before anything was written
        // looks to the model.
        engine->file = r.file ? kept : dir.filePath("never-written.mp4");
        // Reaching the length limit comes as an error value but counts as success, so the session
        // keeps running in that row.
        if (r.error && !recordingSucceeded(r.error))
            engine->running = false; // a lost device ends the session too
        engine->end(r.error);
        advance(0.2);
        EXPECT_FALSE(model->isRecording());
        // Checks the cable only; for the camera the condition is true whatever the look says.
        EXPECT_TRUE(model->look().closable || !cable()) << "the cable's close button is back";
        if (r.action < 0) {
            EXPECT_TRUE(view.failureTitle.isEmpty());
        } else {
            ASSERT_TRUE(view.failureChoice);
            EXPECT_EQ(view.failureFile.isEmpty(), !r.file) << "Save only for a file that exists";
            EXPECT_EQ(done.calls, 0) << "the overlay asks first";
            // The test presses the button here. Save and Done complete the window within the call;
            // Retry completes nothing and leaves the window open.
            view.failureChoice(r.action);
        }
        EXPECT_EQ(done.calls, r.calls);
        EXPECT_EQ(!done.video.isEmpty(), r.video);
        if (r.action == ErrorAlertActionRetry) {
            // The window stays ready: a new recording starts at once.
            EXPECT_TRUE(model->look().menuEditEnable);
            EXPECT_TRUE(model->look().closable);
            EXPECT_EQ(model->look().timeText, QStringLiteral("00:00:00"));
            EXPECT_TRUE(engine->running) << "the lost session is started again";
            advance(1.1);
            model->recordAction();
            EXPECT_TRUE(model->isRecording());
        }
    }
}

// The owner may end the window while the overlay is still waiting. That counts as keeping the
// file: the overlay is dismissed and the completion gets the path, just as Save would have done.
TEST_P(DeviceModel, FinishingWhileTheOverlayAsksKeepsTheFileAndCompletesOnce)
{
    QTemporaryDir dir;
    ASSERT_NO_FATAL_FAILURE(startRecording());
    engine->file = dir.filePath("partial.mp4");
    QFile(engine->file).open(QIODevice::WriteOnly);
    engine->end(Error("MovieWriter", 28, "No space left on device", "The disk is full."));
    advance(0.2);
    ASSERT_TRUE(view.failureChoice);
    model->finishWithComplention(nullptr);
    EXPECT_TRUE(view.failureDismissed);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.video, engine->file);
    view.failureChoice(ErrorAlertActionSave); // a click that was already on its way
    EXPECT_EQ(done.calls, 1);
}

// The model believes it can record, but the engine says no. The window must not stay locked as if
// recording, and the record button goes off because there is no running session left.
TEST_P(DeviceModel, ARecordingTheEngineRefusesLeavesTheWindowAsItWas)
{
    startReady();
    advance(1.1);
    engine->running = false; // its device went away meanwhile
    model->recordAction();
    EXPECT_FALSE(model->isRecording());
    EXPECT_TRUE(model->look().closable);
    EXPECT_TRUE(model->look().menuEditEnable);
    EXPECT_FALSE(model->look().recordEnabled);
    model->finishWithComplention(nullptr);
    EXPECT_EQ(done.calls, 1) << "and it still ends";
}

// --- devices ---

TEST_P(DeviceModel, UnpluggingDevicesWhileIdleAndWhileRecording)
{
    startReady();
    // Another device goes: the window keeps its own.
    videos.erase(videos.begin() + 1);
    model->devicesChanged(cable() ? "p2" : "c2");
    EXPECT_EQ(model->videoDevice()->uniqueID, videos[0].uniqueID);
    EXPECT_EQ(done.calls, 0);
    // The model's list follows the lists at once, even though its chosen device stays the same.
    EXPECT_EQ(model->videoDevices().size(), 1u);

    // Its own device goes while recording: the recording keeps its device until it ends.
    ASSERT_NO_FATAL_FAILURE(startRecording());
    // Counted before the device goes, because the earlier start is already in the log and only a
    // further session would be wrong.
    const long sessions = log.count("session");
    const QString own = videos[0].uniqueID;
    videos.clear();
    model->devicesChanged(own);
    EXPECT_EQ(log.count("session"), sessions) << "no session on another device while recording";
    ASSERT_TRUE(model->videoDevice());
    EXPECT_EQ(model->videoDevice()->uniqueID, own);
    if (cable()) {
        // The cable window ends: its recording stops and is handed over.
        EXPECT_EQ(log.count("stopRecording"), 1);
        // The cable window stopped its own recording on hearing of the loss; this lets the result
        // arrive, and no overlay choice is needed.
        advance(0.2);
        EXPECT_EQ(done.calls, 1);
        // Had the engine reported the loss first, the overlay would say that the device went away, and
        // recording again without it hands the file over.
        model.reset();
        done = {};
        remake();
        QTemporaryDir dir;
        ASSERT_NO_FATAL_FAILURE(startRecording());
        engine->file = dir.filePath("partial.mp4");
        QFile(engine->file).open(QIODevice::WriteOnly);
        videos.clear();
        // Here devicesChanged is not called, so the engine's error is the first the model hears of
        // the loss.
        engine->end(captureError(kCaptureDeviceLost, "gone"));
        advance(0.2);
        EXPECT_EQ(view.failureTitle, QStringLiteral("Recording paused, or data connection failed. Would you like to save the clips?"));
        view.failureChoice(ErrorAlertActionRetry);
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.video, engine->file);
    } else {
        // The camera's engine reports the loss; the overlay tells the user.
        engine->end(captureError(kCaptureDeviceLost, "gone"));
        advance(0.2);
        EXPECT_TRUE(view.failureTitle.startsWith("ERROR."));
        // The model kept the lost camera while recording. When the recording ends it catches up
        // with the list, which is empty by now, and is left with no device.
        EXPECT_FALSE(model->videoDevice()) << "applied once the recording ended";
    }
}

TEST_F(CableModel, ItsOwnDeviceGoneWhileIdleEndsTheWindowOnce)
{
    startReady();
    videos.erase(videos.begin());
    // The second phone is still plugged in, yet the window does not move to it: losing its own
    // device ends it, with an empty result as nothing was recorded.
    model->devicesChanged("p1");
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(done.video.isEmpty());
    const long sessions = log.count("session");
    model->devicesChanged();
    EXPECT_EQ(log.count("session"), sessions) << "an ended window starts nothing on another device";
    EXPECT_EQ(done.calls, 1);
}

// --- the settings panel ---

TEST_P(DeviceModel, SettingRowsChooseDevicesAndQuality)
{
    model->start();
    // The camera's menu has a sound group between the devices and the quality; the cable's has
    // not, so its quality group moves up to 1.
    const int quality = cable() ? 1 : 2;
    // The rows build on each other. The second camera stays chosen, so the sound row expects
    // "session c2 m2", and 720P comes before 1080P so that going back to 1 is a real change the
    // engine hears of.
    const struct {
        const char *what;
        std::int64_t group;
        std::size_t row;
        bool soundRow;    // the camera's sound group (the cable has none)
        const char *call; // the engine call it leads to
    } rows[] = {
        {"second picture device", 0, 1, false, cable() ? "session p2 none" : "session c2 m1"},
        {"720P", quality, 1, false, "setQuality 2"},
        {"1080P", quality, 0, false, "setQuality 1"},
        {"sound input", 1, 1, true, "session c2 m2"},
        {"a row of a list that shrank", 1, 7, true, ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // On the cable window group 1 is the quality, so these rows would pick something else
        // there.
        if (cable() && r.soundRow)
            continue;
        // Cleared for each row, so that the comparison with the whole log also catches extra
        // calls.
        log.engine.clear();
        model->menuPicked(r.group, r.row);
        if (*r.call)
            EXPECT_EQ(log.engine, std::vector<std::string>{r.call});
        else
            EXPECT_TRUE(log.engine.empty());
    }
    EXPECT_EQ(model->videoDevice()->uniqueID, videos[1].uniqueID);
    EXPECT_EQ(model->look().title, QString("Record by ") + videos[1].localizedName);
    EXPECT_EQ(model->exportQuality(), 1);
    if (!cable()) {
        // The camera's sound input restarts the session with it; the cable's never does.
        EXPECT_EQ(model->audioDevice()->uniqueID, QStringLiteral("m2"));
    }
    log.engine.clear();
    model->setExportQuality(1);
    EXPECT_FALSE(log.has("setQuality 1")) << "the engine is told only of a change";
}

TEST_P(DeviceModel, SoundSwitchAndSliderKeepTheLastVolume)
{
    startReady();
    model->sliderMoved(0.6f);
    // Switching off sends 0 to the engine, but the model remembers 0.6 and brings it back when
    // switched on again.
    model->audioVolumeAction(); // off
    EXPECT_FALSE(model->look().audioEnable);
    EXPECT_EQ(model->look().volume, 0.0f);
    EXPECT_EQ(engine->volumes[0], 0.0f);
    model->audioVolumeAction(); // on again
    EXPECT_TRUE(model->look().audioEnable);
    EXPECT_FLOAT_EQ(model->look().volume, 0.6f);
    EXPECT_FLOAT_EQ(engine->volumes[1], 0.6f);
    model->sliderMoved(0.0f);
    EXPECT_FALSE(model->look().audioEnable) << "dragging to 0 mutes";
    model->sliderMoved(0.3f);
    EXPECT_TRUE(model->look().audioEnable) << "dragging up unmutes";
    // A muted window records silence, whatever volume the session had.
    model->audioVolumeAction();
    // Turns the engine's own volume up behind the model's back. Only a model that sends its muted
    // volume again when recording starts brings both channels back to 0.
    engine->volumes[0] = engine->volumes[1] = 1;
    model->recordAction();
    EXPECT_EQ(engine->volumes[0], 0.0f);
    EXPECT_EQ(engine->volumes[1], 0.0f);
}

// --- closing ---

TEST_P(DeviceModel, ClosePathsAndNothingRunsAfterClose)
{
    startReady();
    EXPECT_TRUE(model->shouldClose(false)) << "a hidden window closes";
    // The answer is no, yet the window finishes: it hands over its empty result and leaves the
    // closing to the owner.
    EXPECT_FALSE(model->shouldClose(true)) << "a shown one ends through its owner";
    EXPECT_EQ(done.calls, 1);
    model.reset();
    done = {};
    remake();
    ASSERT_NO_FATAL_FAILURE(startRecording());
    EXPECT_FALSE(model->shouldClose(true));
    EXPECT_FALSE(log.has("stopRecording")) << "no close button while recording";
    model->close();
    EXPECT_TRUE(log.has("stopSession"));
    advance(2.0);
    EXPECT_EQ(done.calls, 0) << "a closed window hands nothing over";
    EXPECT_TRUE(view.failureTitle.isEmpty());
}

} // namespace
} // namespace zv
