// The timed steps of a screen recording in virtual time, against a recording stand-in of the capture
// engine, the status item and the window.
#include "screen/window/ScreenCaptureEngine.h"
#include "screen/window/ScreenRecordFlow.h"
#include "screen/window/ScreenUsageEvents.h"
#include "support/EventLoop.h"

#include "engine/RecordingSink.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>

#include <mutex>
#include <string>
#include <vector>

namespace zv {
namespace {

// Drives a screen recording flow through its timed states on a virtual clock and checks which
// calls reach the engine, the status item and the window, in what order and when. Three fakes
// write their calls into one shared log and answer through delayed dispatches, so replies arrive
// as a test advances time. The log's clock pointer must be set before a fake records an engine or
// status call, because the time is read through it. Some tests use the fixture's flow; others
// build a fresh clock, log, fakes and flow per case. The last two tests check size rounding and
// time-of-day arithmetic without a flow.
struct Log {
    VirtualMainClock *clock = nullptr;
    std::vector<std::string> engine, status, view;
    std::vector<double> engineAt, statusAt;
};

// Answers like the real engine: ready a moment after the session start (0.2 s), the result 0.1 s after
// stopRecording, or by itself at the length limit.
struct FakeEngine final : ScreenCaptureEngine {
    explicit FakeEngine(Log &log) : log(log) {}
    Log &log;
    bool running = false, writing = false, readyAnswer = true;
    // A negative `pausedAt` means not paused. Zero cannot serve for that, because a virtual clock
    // may really stand at zero. `pausedFor` sums the pauses already ended.
    double writeStart = 0, pausedFor = 0, pausedAt = -1;
    MediaTime limit;
    Result result;
    TimerId limitTimer = 0;

    // Name and time are pushed together, so an index found in `log.engine` also selects the
    // matching moment in `log.engineAt`. The timing tests depend on the two lists staying the same
    // length.
    void call(const std::string &c) { log.engine.push_back(c); log.engineAt.push_back(log.clock->now()); }
    void setQuality(int q) override { call("setQuality " + std::to_string(q)); }
    void setNeedBestResolution(bool n) override { call(std::string("setNeedBestResolution ") + (n ? "1" : "0")); }
    bool startSessionWithDisplayID(std::uint32_t, const std::optional<CaptureDevice> &audio, QRectF, bool, Ready ready) override
    {
        call("startSessionWithDisplayID");
        sessionAudio = audio;
        return session(std::move(ready));
    }
    bool startSessionWithWindow(std::uint32_t, const std::optional<CaptureDevice> &, Ready ready) override
    {
        call("startSessionWithWindow");
        return session(std::move(ready));
    }
    // A refusal is reported through `ready` 0.2 s later and not by the return value, which is true
    // either way. The answer is copied into `ok` now, so a test that changes `readyAnswer`
    // afterwards does not alter a reply under way.
    bool session(Ready ready)
    {
        running = readyAnswer;
        const bool ok = readyAnswer;
        Dispatch::after(0.2, [ready, ok] { ready(ok); });
        return true;
    }
    // The limit takes effect when writing starts, since that is where the timer is made. Setting
    // it during a recording would change nothing, so the flow has to call this first; the expected
    // call lists check that order.
    void setMaxRecordedDuration(MediaTime l) override { call("setMaxRecordedDuration"); limit = l; }
    // Without a running session this returns false and drops the result callback, so no completion
    // follows. Otherwise the callback is kept until `end` hands it out.
    bool startRecordScreenWithComplention(Result r) override
    {
        call("startRecordScreenWithComplention");
        if (!running)
            return false;
        writing = true;
        writeStart = log.clock->now();
        result = std::move(r);
        if (limit.isValid())
            limitTimer = Dispatch::after(limit.seconds(), [this] {
                end(Error(kScreenRecorderErrorDomain, kMaximumDurationReached, "limit"));
            });
        return true;
    }
    // The length leaves pauses out. With writing begun at 1.0 and a pause at 3.0 it stays at 2.0;
    // after a resume at 5.0 `pausedFor` is 2.0, so at 6.0 it gives 3.0. Once writing is over it
    // answers the stored length, and zero before a first recording has ended.
    float duration() const override
    {
        if (!writing)
            return recordedLength < 0 ? 0 : recordedLength;
        const double now = pausedAt >= 0 ? pausedAt : log.clock->now();
        return float(now - writeStart - pausedFor);
    }
    // Every way a recording ends comes through here: a stop, the session's end, the length limit,
    // or a test that plays a capture failure. The `writing` guard lets the first one win, so
    // `stopRecording` followed by `stopSession` still delivers one result.
    void end(MaybeError error)
    {
        if (!writing)
            return;
        // The length is taken while `writing` is still true; after the flag drops, `duration`
        // would answer the old stored value instead of computing the new one.
        recordedLength = duration();
        writing = false;
        // A limit timer left running could end a later recording, because `end` checks nothing but
        // `writing`.
        Dispatch::cancel(limitTimer);
        auto r = std::move(result);
        // The callback and the error are captured by value, so the delayed result no longer
        // depends on this engine's members and a new recording may already store its own callback.
        Dispatch::after(0.1, [r, error] { r("/tmp/video.mp4", QString(), error); });
    }
    void pauseRecording() override { call("pauseRecording"); pausedAt = log.clock->now(); }
    // The pause is added to the total only if one was open, so a stray resume leaves the length
    // unchanged.
    void resumeRecording() override
    {
        call("resumeRecording");
        if (pausedAt >= 0)
            pausedFor += log.clock->now() - pausedAt;
        pausedAt = -1;
    }
    void stopRecording() override { call("stopRecording"); end(std::nullopt); }
    // Ending the session also ends a recording still being written, with no error. After a plain
    // stop this part does nothing.
    void stopSession() override
    {
        call("stopSession");
        running = false;
        end(std::nullopt);
    }
    bool isRunning() const override { return running; }
    unsigned fps() const override { return 30; }
    unsigned audioChannelCount() const override { return 2; }
    // The volume is logged as a whole percentage per channel, so 0.5 on channel 0 reads "setVolume
    // 0=50". The fraction is cut off, not rounded; 0.5 is exact in binary and loses nothing.
    void setVolume(float v, unsigned c) override { call("setVolume " + std::to_string(c) + "=" + std::to_string(int(v * 100))); }
    float recordedLength = -1;
    std::optional<CaptureDevice> sessionAudio;
};

struct FakeStatus final : ScreenStatusPort {
    explicit FakeStatus(Log &log) : log(log) {}
    Log &log;
    // Time updates are kept apart from `log.status`. Mixed in, they would break the checks that
    // look at the neighbours of a status call or at the last one.
    std::vector<std::uint64_t> times;
    void call(const std::string &c) { log.status.push_back(c); log.statusAt.push_back(log.clock->now()); }
    void setEnabled(bool on) override { call(std::string("setEnabled ") + (on ? "1" : "0")); }
    void setScreenRecording(bool on) override { call(std::string("setScreenRecording ") + (on ? "1" : "0")); }
    void setScreenPausing(bool on) override { call(std::string("setScreenPausing ") + (on ? "1" : "0")); }
    void updateRecordTime(std::uint64_t s, int) override { times.push_back(s); }
    // Stays empty until a tip is shown, so a comparison with true or false also fails when there
    // was no tip at all.
    std::optional<bool> tipJoinsAllSpaces;
    // The tip is confirmed inside the call itself, as if the user pressed its button at once. The
    // flow therefore goes on before `showTip` returns, and no virtual time is spent on the tip.
    void showTip(bool joinAllSpaces, std::function<void()> done) override
    {
        call("showTip");
        tipJoinsAllSpaces = joinAllSpaces;
        done();
    }
    void hideTip() override { call("hideTip"); }
};

struct FakeView final : ScreenFlowView {
    explicit FakeView(Log &log) : log(log) {}
    Log &log;
    ScreenRecordSetup setup;
    bool countdownOn = true;
    TimerId countdown = 0;
    bool countdownUp = false;
    std::vector<std::string> hints;
    // Holds the flow's question until the test answers it with a number. An empty function means
    // no failure has been shown since it was last cleared.
    std::function<void(int)> failureChoice;
    int startFailures = 0;

    ScreenRecordSetup recordSetup() override { return setup; }
    void closeMenus() override { log.view.push_back("closeMenus"); }
    void hideSchedulingWindow() override { log.view.push_back("hideSchedulingWindow"); }
    // The sound server's list as the test has it: the input is listed from listedAt on.
    std::optional<CaptureDevice> listedInput;
    double listedAt = 0;
    // Answers nothing before `listedAt`, then whatever `listedInput` holds. An empty `listedInput`
    // thus plays a device that does not turn up, while a `listedAt` of 1.2 plays one that appears
    // 1.2 s into the test.
    std::optional<CaptureDevice> soundDevice() override
    {
        return log.clock->now() >= listedAt ? listedInput : std::nullopt;
    }
    bool showTimerAnimated() const override { return countdownOn; }
    bool canShowControlWindow() const override { return true; }
    bool joinsAllSpaces() const override { return !setup.windowMode; }
    void enterRecordingLook(bool) override { log.view.push_back("enterRecordingLook"); }
    // The flag drops before `end` runs, so the flow finds the countdown already gone when it moves
    // on. Removing the countdown early cancels the timer, and `end` is then not called.
    void showCountdown(const QString &hint, std::function<void()> end) override
    {
        hints.push_back(hint.toStdString());
        countdownUp = true;
        countdown = Dispatch::after(3.0, [this, end] { countdownUp = false; end(); });
    }
    void removeCountdown() override
    {
        Dispatch::cancel(countdown);
        countdownUp = false;
    }
    bool countdownShown() const override { return countdownUp; }
    void switchToRecording() override { log.view.push_back("switchToRecording"); }
    void setEnableControl(bool) override {}
    void setIsPausing(bool) override {}
    void setRecordEnabled(bool) override {}
    void updateTimeLine(std::uint64_t) override {}
    void setStartAlert(std::int64_t) override {}
    std::vector<std::int64_t> durationsShown;
    void showRecordDuration(std::int64_t seconds) override { durationsShown.push_back(seconds); }
    void recordingEnded() override { log.view.push_back("recordingEnded"); }
    void showStartFailure(const QString &) override { ++startFailures; }
    // Nothing is answered here; the choice is stored so that a test can first check that the flow
    // has not completed, then answer.
    void showRecordingFailure(const Error &, const QString &, std::function<void(int)> choice) override
    {
        failureChoice = std::move(choice);
    }
};

struct Completion {
    int calls = 0;
    QString video;
    MaybeError error;
};

class FlowTest : public ::testing::Test {
protected:
    // The flow is already constructed when this runs, while `log.clock` is still null and the
    // virtual clock is not yet installed. Its constructor must therefore not make a call that the
    // engine or status fake would log with a time.
    void SetUp() override
    {
        setMainClock(&clock);
        log.clock = &clock;
        flow.complention = [this](const QString &v, const QString &, const MaybeError &e) {
            ++done.calls;
            done.video = v;
            done.error = e;
        };
        // Wall time follows the virtual clock from 10:00:00, so a clock at 2.5 reads 10:00:02.500.
        // Scheduled starts then fire by advancing the clock, independent of the machine's real
        // time.
        flow.currentDateTime = [this] { return wallStart.addMSecs(qint64(clock.now() * 1000)); };
    }
    // The flow closes while the virtual clock is still the main one, so whatever it cancels
    // belongs to the clock on which it was scheduled.
    void TearDown() override
    {
        flow.close();
        setMainClock(nullptr);
    }
    // Moves virtual time in small steps, letting the clock's queued calls run between them.
    bool advanceUntil(const std::function<bool()> &pred, double maxSeconds)
    {
        // The condition is tested before each step, so a state already reached costs no time. The
        // loop may run one step beyond the limit: `advance(0.5)` moves 0.5 to 0.55 s, depending on
        // rounding. Timing checks have to allow for one step of 0.05.
        for (double t = 0; t <= maxSeconds; t += 0.05) {
            if (pred())
                return true;
            clock.advance(0.05);
            QCoreApplication::processEvents();
        }
        return pred();
    }
    void advance(double seconds) { advanceUntil([] { return false; }, seconds); }
    // Finds the first match, or -1. Callers that use the answer as an index assert its range
    // first.
    int indexOf(const std::vector<std::string> &calls, const std::string &c) const
    {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == c)
                return int(i);
        return -1;
    }

    // Declaration order matters. The fakes keep references to `log`, and the flow is handed the
    // fakes, so each must be built after what it uses; destruction runs in reverse and takes the
    // flow down before them.
    VirtualMainClock clock;
    Log log;
    FakeEngine engine{log};
    FakeStatus status{log};
    FakeView view{log};
    ScreenRecordFlow flow{engine, status, view};
    Completion done;
    QDateTime wallStart{QDate(2026, 5, 4), QTime(10, 0, 0)};
};

using State = ScreenRecordFlow::State;

struct FlowCase {
    bool windowMode;
    bool countdown;
    bool scheduled;
    State stopAt;
    bool byFinish; // the owner's finishWithComplention, else the record action
};

// These texts become part of the test names, so they need to be plain letters and differ for each
// state that the table uses.
std::string stateName(State s)
{
    switch (s) {
    case State::Starting: return "Starting";
    case State::Countdown: return "Countdown";
    case State::Gap: return "Gap";
    case State::Recording: return "Recording";
    case State::Paused: return "Paused";
    case State::Resuming: return "Resuming";
    default: return "Other";
    }
}

// Builds the combinations that can really be reached. With the countdown an area has 6 states and
// a window 5; without it they have 4 and 3. That makes 18, doubled for scheduled or immediate
// starts and doubled again for the two ways of stopping: 72 cases.
std::vector<FlowCase> flowCases()
{
    std::vector<FlowCase> out;
    for (bool windowMode : {true, false})
        for (bool countdown : {true, false})
            for (bool scheduled : {false, true})
                for (State s : {State::Starting, State::Countdown, State::Gap, State::Recording, State::Paused, State::Resuming}) {
                    if (!countdown && s == State::Countdown)
                        continue; // without the countdown the flow passes through at once
                    if (!countdown && s == State::Resuming)
                        continue; // a resume is immediate then
                    if (windowMode && s == State::Gap)
                        continue; // window mode writes on the next turn, checked below
                    for (bool byFinish : {false, true})
                        out.push_back({windowMode, countdown, scheduled, s, byFinish});
                }
    return out;
}

class FlowTable : public FlowTest, public ::testing::WithParamInterface<FlowCase> {};

// Brings the flow to the chosen state, stops it there, and compares the complete engine call list
// with one built from the same case. A call added to or moved within the flow's start or stop
// shows up here first.
TEST_P(FlowTable, StopInAnyStateGivesOneResultAndNoWritingAfterIt)
{
    const FlowCase c = GetParam();
    view.countdownOn = c.countdown;
    view.setup.windowMode = c.windowMode;
    view.setup.windowNumber = c.windowMode ? 77 : 0;
    view.setup.quality = 1;
    view.setup.volume = 0.5f;

    if (c.scheduled)
        flow.setStartSeconds(10 * 3600 + 5); // 5 s ahead
    else
        flow.recordAction();

    State target = c.stopAt;
    // A pause is ignored before writing begins, so these two states are reached by way of
    // Recording: one press pauses, a second starts the resume countdown.
    const bool pauses = target == State::Paused || target == State::Resuming;
    ASSERT_TRUE(advanceUntil([&] { return flow.state() == (pauses ? State::Recording : target); }, 15))
        << stateName(target);
    if (pauses) {
        advance(0.5);
        flow.pauseAction();
        ASSERT_EQ(flow.state(), State::Paused);
        if (target == State::Resuming) {
            advance(0.5);
            flow.pauseAction();
            ASSERT_EQ(flow.state(), State::Resuming);
        }
    }
    // Must be read before the stop, which ends the writing. It decides below whether a movie and
    // the engine's recording calls are expected; a stop in the gap gives false.
    const bool wrote = flow.writing();
    const std::size_t engineBeforeStop = log.engine.size();
    if (c.byFinish)
        flow.finishWithComplention(nullptr);
    else
        flow.recordAction();
    // Long enough for anything the stop should have cancelled to show itself: a countdown of 3 s,
    // the area's gap of 1.5 s and the engine's result after 0.1 s.
    advance(6);

    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(flow.state(), State::Finished);
    for (std::size_t i = engineBeforeStop; i < log.engine.size(); ++i)
        EXPECT_NE(log.engine[i], "startRecordScreenWithComplention") << "writing began after the stop";
    // Nothing pending is left to run later.
    const std::size_t calls = log.engine.size();
    advance(5);
    EXPECT_EQ(log.engine.size(), calls);

    // The engine calls, in order.
    std::vector<std::string> expected{"setQuality 1"};
    if (c.windowMode)
        expected.insert(expected.end(), {"setNeedBestResolution 0", "startSessionWithWindow"});
    else
        expected.push_back("startSessionWithDisplayID");
    // The volumes are applied once the countdown is over, one call per channel; the fake engine
    // reports two. A stop in the gap therefore has them although nothing was written.
    if (target != State::Starting && target != State::Countdown)
        expected.insert(expected.end(), {"setVolume 0=50", "setVolume 1=50"});
    if (wrote) {
        expected.insert(expected.end(), {"setMaxRecordedDuration", "startRecordScreenWithComplention"});
        if (pauses)
            expected.push_back("pauseRecording");
        // A stop while paused or resuming has no `resumeRecording` before it: the paused movie is
        // ended as it stands.
        expected.insert(expected.end(), {"stopRecording", "stopSession"});
        EXPECT_EQ(done.video, "/tmp/video.mp4");
    } else {
        expected.push_back("stopSession");
        EXPECT_TRUE(done.video.isEmpty());
    }
    EXPECT_EQ(log.engine, expected);

    // The status item: the tip only without a schedule, then the recording controls switched on once
    // the countdown is over, given back only when writing ran long enough.
    const bool tip = indexOf(log.status, "showTip") >= 0;
    EXPECT_EQ(tip, !c.scheduled && target != State::Starting);
    if (tip) { // on every workspace exactly when the window is: for an area, not for a picked window
        EXPECT_EQ(status.tipJoinsAllSpaces, !c.windowMode);
    }
    if (target != State::Starting && target != State::Countdown) {
        const int on = indexOf(log.status, "setScreenRecording 1");
        // Position 0 would leave no call before it, and the next check reads `on - 1`.
        ASSERT_GE(on, 1);
        EXPECT_EQ(log.status[on - 1], "setEnabled 0");
        EXPECT_EQ(log.status[on + 1], "setScreenPausing 0");
        EXPECT_EQ(log.status[on + 2], "setEnabled 0");
    } else {
        EXPECT_EQ(indexOf(log.status, "setScreenRecording 1"), -1);
    }
    EXPECT_EQ(log.status.back(), wrote ? "setEnabled 0" : "hideTip");
    // Only the start puts the scheduling window away; a stop by the record action closes the menus too.
    EXPECT_EQ(std::count(log.view.begin(), log.view.end(), "hideSchedulingWindow"), 1);
    EXPECT_EQ(std::count(log.view.begin(), log.view.end(), "closeMenus"), c.byFinish ? 1 : 2);
}

// Each field of the case adds its own word, which keeps the names unique as the test framework
// requires, for example "AreaCountdownScheduledStopInGapByFinish".
INSTANTIATE_TEST_SUITE_P(Flow, FlowTable, ::testing::ValuesIn(flowCases()), [](const auto &info) {
    const FlowCase &c = info.param;
    return std::string(c.windowMode ? "Window" : "Area") + (c.countdown ? "Countdown" : "NoCountdown") +
           (c.scheduled ? "Scheduled" : "Now") + "StopIn" + stateName(c.stopAt) + (c.byFinish ? "ByFinish" : "ByAction");
});

// A picked window is written as soon as the countdown ends, at 3.2 s, with its controls enabled at
// 4.7 s. An area is written at 4.7 s, and its controls follow at 5.7 s.
TEST_F(FlowTest, WritingAndControlsFollowTheCountdownByMode)
{
    struct Case { bool windowMode; double writeAfter; double controlsAfter; };
    for (const Case c : {Case{true, 0.0, 1.5}, Case{false, 1.5, 2.5}}) {
        VirtualMainClock local;
        // Each case gets its own clock at zero, so the logged times can be compared with absolute
        // values. It is installed before the flow exists, so all the flow's timers run on it.
        setMainClock(&local);
        Log l;
        l.clock = &local;
        FakeEngine e{l};
        FakeStatus s{l};
        FakeView v{l};
        v.setup.windowMode = c.windowMode;
        ScreenRecordFlow f{e, s, v};
        f.recordAction();
        // ready at 0.2, countdown 3 s: over at 3.2
        for (int i = 0; i < 200; ++i) {
            local.advance(0.05);
            QCoreApplication::processEvents();
        }
        const int write = indexOf(l.engine, "startRecordScreenWithComplention");
        ASSERT_GE(write, 0);
        EXPECT_NEAR(l.engineAt[write], 3.2 + c.writeAfter, 0.06) << c.windowMode;
        const int give = indexOf(l.status, "setEnabled 1");
        ASSERT_GE(give, 0);
        EXPECT_NEAR(l.statusAt[give], 3.2 + c.controlsAfter, 0.06) << c.windowMode;
        // Close first, then give the fixture's clock back: `local` dies with this pass of the loop
        // and must not remain the main clock.
        f.close();
        setMainClock(&clock);
    }
}

// The engine ends the recording with its maximum-duration error after 2 s, and the flow has to
// turn that into an ordinary completion. Elapsed time is shown as time left, from 2 down to 0.
TEST_F(FlowTest, SetLengthRecordsExactlyItsLengthCountingDown)
{
    view.countdownOn = false;
    flow.setRecordDuration(2);
    flow.recordAction();
    advance(5);
    ASSERT_EQ(done.calls, 1);
    EXPECT_EQ(done.video, "/tmp/video.mp4");
    EXPECT_FALSE(done.error) << "reaching the set length is how the recording ends, not an error";
    EXPECT_NEAR(engine.recordedLength, 2.0, 1e-3);
    ASSERT_FALSE(status.times.empty());
    EXPECT_EQ(status.times.front(), 2u);
    EXPECT_EQ(status.times.back(), 0u);
    EXPECT_EQ(flow.recordDuration(), -1); // dropped with the result, and the timer button shows none
    EXPECT_EQ(view.durationsShown, (std::vector<std::int64_t>{2, -1}));
}

TEST_F(FlowTest, PauseBeforeWritingIsIgnoredAndResumeCountdownCanBeInterrupted)
{
    flow.recordAction();
    ASSERT_TRUE(advanceUntil([&] { return flow.state() == State::Countdown; }, 5));
    flow.pauseAction();
    EXPECT_FALSE(flow.isPausing());
    ASSERT_TRUE(advanceUntil([&] { return flow.state() == State::Recording; }, 10));
    // The press during the countdown was dropped, not saved up: reaching Recording does not bring
    // a late pause with it.
    EXPECT_EQ(indexOf(log.engine, "pauseRecording"), -1);

    flow.pauseAction(); // pause
    flow.pauseAction(); // resume countdown
    // The countdown takes 3 s and the resume follows 1 s later, so 3.2 s lands inside that second
    // with the engine still paused.
    advance(3.2);       // countdown over, resume pending for 1 s
    ASSERT_EQ(flow.state(), State::Resuming);
    flow.pauseAction(); // pressed within the pending second: stays paused
    advance(3);
    EXPECT_TRUE(flow.isPausing());
    EXPECT_EQ(indexOf(log.engine, "resumeRecording"), -1);

    flow.pauseAction();
    // More than the 3 s countdown and the pending second together, so this uninterrupted resume
    // reaches the engine.
    advance(4.5);
    EXPECT_FALSE(flow.isPausing());
    EXPECT_GE(indexOf(log.engine, "resumeRecording"), 0);
}

// The session request itself returns true and the refusal comes with the delayed answer. The flow
// must show one alert, report no completion and return to Idle, from where the same flow can
// record again.
TEST_F(FlowTest, FailedSessionStartIsShownAndTheWindowGoesBackToThePick)
{
    engine.readyAnswer = false;
    flow.recordAction();
    advance(5);
    EXPECT_EQ(view.startFailures, 1);
    EXPECT_EQ(flow.state(), State::Idle);
    EXPECT_EQ(done.calls, 0);
    EXPECT_EQ(indexOf(log.status, "setScreenRecording 1"), -1);
    EXPECT_EQ(indexOf(log.engine, "startRecordScreenWithComplention"), -1);

    engine.readyAnswer = true;
    flow.recordAction();
    ASSERT_TRUE(advanceUntil([&] { return flow.state() == State::Recording; }, 10));
}

TEST_F(FlowTest, CaptureErrorAsksTheUserInsteadOfPassingAsARecording)
{
    QTemporaryDir dir;
    view.countdownOn = false;
    flow.recordAction();
    ASSERT_TRUE(advanceUntil([&] { return flow.state() == State::Recording; }, 5));
    // Ends the writing directly, as a failure inside the engine would, so no stop call is logged.
    // The error differs from the length limit, which is what makes the flow ask instead of
    // completing.
    engine.end(Error("MovieWriter", -28, "No space left on device"));
    advance(1);
    ASSERT_TRUE(view.failureChoice);
    EXPECT_EQ(done.calls, 0);

    // Record again: back at the pick, and the next recording runs normally.
    view.failureChoice(0);
    EXPECT_EQ(flow.state(), State::Idle);
    EXPECT_EQ(done.calls, 0);
    // Cleared so that the assertion after the second failure proves a new question and not the one
    // already answered.
    view.failureChoice = nullptr;
    flow.recordAction();
    ASSERT_TRUE(advanceUntil([&] { return flow.state() == State::Recording; }, 5));
    engine.end(Error("MovieWriter", -28, "No space left on device"));
    advance(1);
    ASSERT_TRUE(view.failureChoice);
    // Keeping the recording completes with both the movie path and the error, so the receiver can
    // tell that the take was cut short.
    view.failureChoice(1); // keep what was recorded
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.video, "/tmp/video.mp4");
    ASSERT_TRUE(done.error);
}

// Closes during the area's gap, between about 3.2 and 4.7 s, when the session runs and writing is
// scheduled but not begun. The close itself stops the session; after it neither the pending start
// nor a new action may reach the engine.
TEST_F(FlowTest, ClosedFlowRunsNothingStillPending)
{
    flow.recordAction();
    ASSERT_TRUE(advanceUntil([&] { return flow.state() == State::Gap; }, 5));
    flow.close();
    const auto calls = log.engine;
    advance(5);
    EXPECT_EQ(log.engine.back(), "stopSession");
    EXPECT_EQ(indexOf(log.engine, "startRecordScreenWithComplention"), -1);
    EXPECT_EQ(log.engine.size(), calls.size());
    flow.recordAction();
    flow.setStartSeconds(10 * 3600 + 1);
    advance(3);
    EXPECT_EQ(log.engine.size(), calls.size());
}

// With the countdown on, a start set 10 s ahead fires about 3 s early, so that the countdown ends
// near the chosen time. Without it the start fires close to the full 10 s.
TEST_F(FlowTest, ScheduledStartFiresByCountdownSetting)
{
    struct Case { bool countdown; double firesAt; };
    for (const Case c : {Case{true, 7.0}, Case{false, 10.0}}) {
        VirtualMainClock local;
        setMainClock(&local);
        Log l;
        l.clock = &local;
        FakeEngine e{l};
        FakeStatus s{l};
        FakeView v{l};
        v.countdownOn = c.countdown;
        ScreenRecordFlow f{e, s, v};
        f.currentDateTime = [&] { return wallStart.addMSecs(qint64(local.now() * 1000)); };
        f.setStartSeconds(10 * 3600 + 10);
        EXPECT_TRUE(f.startArmed());
        // Steps of 0.01 keep the logged time fine enough for the upper bound below; the 20 s cap
        // ends the loop if the start does not fire.
        while (l.engine.empty() && local.now() < 20)
            local.advance(0.01);
        ASSERT_FALSE(l.engine.empty());
        // fires at the first 0.3 s tick at which the whole seconds left reach 3 (or 0)
        EXPECT_GT(l.engineAt[0], c.firesAt - 1.0);
        EXPECT_LE(l.engineAt[0], c.firesAt + 0.01);
        EXPECT_FALSE(f.startArmed());
        // a start by the schedule is a whole record action: the menus close and the scheduling window
        // goes away before the session is asked for
        ASSERT_GE(l.view.size(), 2u);
        EXPECT_EQ(l.view[0], "closeMenus");
        EXPECT_EQ(l.view[1], "hideSchedulingWindow");
        f.close();
        setMainClock(&clock);
    }
}

TEST_F(FlowTest, EachStartPostsItsTwoUsageEventsOnceFromAnotherThread)
{
    struct Posted { std::string name, status, quality, size; bool mainThread; };
    // The events are posted from another thread while this one counts them, so each access to
    // `posted` takes this lock.
    std::mutex m;
    std::vector<Posted> posted;
    flow.postUsageEvent = [&](const QString &name, const QVariantMap &p) {
        std::lock_guard<std::mutex> lock(m);
        // A key absent from the event gives an empty text. That is how the second event of a take
        // is recognised below: its status is empty.
        posted.push_back({name.toStdString(), p.value("Status").toString().toStdString(),
                          p.value("Quality").toString().toStdString(), p.value("Size").toString().toStdString(),
                          QThread::currentThread() == QCoreApplication::instance()->thread()});
    };
    auto count = [&] { std::lock_guard<std::mutex> lock(m); return posted.size(); };
    view.countdownOn = false;
    view.setup.qualityTitle = "720P";
    view.setup.selectSize = QSizeF(1250, 649.5);
    // A session that cannot start: the take's events are posted all the same, once.
    engine.readyAnswer = false;
    flow.recordAction();
    ASSERT_TRUE(advanceUntil([&] { return view.startFailures == 1; }, 5));
    // Waits in real time, because the posting thread does not follow the virtual clock.
    ASSERT_TRUE(zv::test::waitUntil([&] { return count() == 2; }, 30));
    // The next start posts its own two; writing and stopping post nothing.
    engine.readyAnswer = true;
    flow.recordAction();
    ASSERT_TRUE(advanceUntil([&] { return flow.state() == State::Recording; }, 5));
    advance(1);
    flow.recordAction();
    ASSERT_TRUE(advanceUntil([&] { return done.calls == 1; }, 5));
    // A short real wait gives surplus events a chance to arrive, so that the count of four below
    // means something.
    zv::test::spin(0.2);
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(posted.size(), 4u);
    // Events come in pairs: take 0 has indices 0 and 1, take 1 has 2 and 3. The size 1250 by 649.5
    // reads "1200 x 600", since 12.5 hundreds go to the even 12 and 6.495 to 6.
    for (std::size_t take = 0; take < 2; ++take) {
        const Posted &first = posted[2 * take], &second = posted[2 * take + 1];
        EXPECT_EQ(first.name, "Screen_Record");
        EXPECT_EQ(first.status, "Start_Record");
        EXPECT_EQ(second.name, "Screen_Record");
        EXPECT_EQ(second.status, "");
        EXPECT_EQ(second.quality, "720P");
        EXPECT_EQ(second.size, "1200 x 600");
        EXPECT_FALSE(first.mainThread);
    }
}

TEST_F(FlowTest, StartWaitsForTheChosenSoundInputOrSaysItIsMissing)
{
    const CaptureDevice aggregate{"~:Veltrin_Aggregate:0", "Aggregate", false, true};
    struct Case { double listedAt; bool listed; bool stopWhileWaiting; };
    const Case cases[] = {
        {0.0, true, false},  // listed already: the session starts at once
        {1.2, true, false},  // appears a moment after routing went on: the session starts then, with it
        {4.9, true, false},  // just in time
        {0.0, false, false}, // never: no session, an alert, and the window stays at the pick
        {0.0, false, true},  // the user stops while it is awaited: an ordinary idle finish
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.listedAt);
        VirtualMainClock local;
        setMainClock(&local);
        Log l;
        l.clock = &local;
        FakeEngine e{l};
        FakeStatus st{l};
        FakeView v{l};
        v.countdownOn = false;
        v.setup.soundWanted = true;
        v.listedAt = c.listedAt;
        if (c.listed)
            v.listedInput = aggregate;
        // Takes the list as it stands at time zero. For a device listed later this is empty while
        // `soundWanted` is true, and that combination makes the flow wait.
        v.setup.audio = v.soundDevice();
        int completions = 0;
        ScreenRecordFlow f{e, st, v};
        f.complention = [&](const QString &, const QString &, const MaybeError &) { ++completions; };
        f.recordAction();
        if (c.stopWhileWaiting) {
            // One virtual second passes with the input still awaited; the second record action
            // then counts as a stop.
            for (int i = 0; i < 20; ++i) { local.advance(0.05); QCoreApplication::processEvents(); }
            f.recordAction();
        }
        // 160 steps make 8 s. The latest device at 4.9 s, the session's 0.2 s and the area's gap
        // of 1.5 s come to 6.6 s, so Recording is reached in time.
        for (int i = 0; i < 160; ++i) { local.advance(0.05); QCoreApplication::processEvents(); }
        const int session = indexOf(l.engine, "startSessionWithDisplayID");
        if (c.listed) {
            ASSERT_GE(session, 0);
            EXPECT_GE(l.engineAt[session], c.listedAt - 1e-6);
            // The session may begin slightly after the device appears, so up to 0.3 s is accepted.
            EXPECT_LE(l.engineAt[session], c.listedAt + 0.3);
            ASSERT_TRUE(e.sessionAudio.has_value());
            EXPECT_EQ(e.sessionAudio->uniqueID, aggregate.uniqueID);
            EXPECT_EQ(v.startFailures, 0);
            EXPECT_EQ(f.state(), State::Recording);
        } else {
            EXPECT_LT(session, 0); // never a recording without its sound
            EXPECT_EQ(indexOf(l.engine, "startRecordScreenWithComplention"), -1);
            if (c.stopWhileWaiting) {
                EXPECT_EQ(completions, 1);
                EXPECT_EQ(v.startFailures, 0);
                EXPECT_EQ(f.state(), State::Finished);
            } else {
                EXPECT_EQ(completions, 0);
                EXPECT_EQ(v.startFailures, 1);
                EXPECT_EQ(f.state(), State::Idle);
            }
        }
        f.close();
        setMainClock(&clock);
    }
}

// Halves decide the interesting cases: 150 is 1.5 hundreds and goes to 200, while 250 is 2.5 and
// also goes to 200. Rounding halves upwards would give 300 there.
TEST(ScreenUsage, SidesGoToTheNearestHundredHalvesToEven)
{
    struct Case { double value; double expected; };
    const Case cases[] = {{0, 0},        {49, 0},       {50, 0},     {51, 100},   {149.9, 100}, {150, 200},
                          {250, 200},    {350, 400},    {1050, 1000}, {1150, 1200}, {1920, 1900}, {1080, 1100},
                          {2560, 2600},  {649.5, 600},  {3840, 3800}};
    for (const Case &c : cases)
        EXPECT_EQ(roundedToHundred(c.value), c.expected) << c.value;
    EXPECT_EQ(usageSizeText(QSizeF(1920, 1080)), "1900 x 1100");
    EXPECT_EQ(usageSizeText(QSizeF(250, 350)), "200 x 400");
}

// The chosen time is given as seconds since midnight, and the answer is real elapsed time, not a
// difference of clock readings. A time already past today means tomorrow, so 09:59 seen from 10:00
// is 86340 s away. Days on which the clocks change need the zone's rules, hence a named zone.
TEST(ScheduledStart, SecondsUntilTimeOfDay)
{
    const QTimeZone berlin("Europe/Berlin");
    struct Case { QDateTime now; std::int64_t seconds; std::int64_t expected; };
    const Case cases[] = {
        {QDateTime(QDate(2026, 5, 4), QTime(10, 0, 0), berlin), 10 * 3600 + 60, 60},
        {QDateTime(QDate(2026, 5, 4), QTime(10, 0, 0), berlin), 10 * 3600, 0},               // equal: now
        {QDateTime(QDate(2026, 5, 4), QTime(10, 0, 0), berlin), 10 * 3600 - 60, 86400 - 60}, // tomorrow
        {QDateTime(QDate(2026, 5, 4), QTime(23, 0, 0), berlin), 0, 3600},                    // midnight
        // the night the clocks go forward: 02:30 does not exist; it starts with 03:00, not at once
        {QDateTime(QDate(2024, 3, 31), QTime(1, 0, 0), berlin), 2 * 3600 + 1800, 3600},
        // the day before the clocks go back: tomorrow's 09:00 is 25 hours away
        {QDateTime(QDate(2024, 10, 26), QTime(9, 0, 1), berlin), 9 * 3600, 25 * 3600 - 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenRecordFlow::secondsUntilTimeOfDay(c.now, c.seconds), c.expected) << c.now.toString().toStdString();
}

} // namespace
} // namespace zv
