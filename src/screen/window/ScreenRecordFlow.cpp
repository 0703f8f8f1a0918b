/*
 * Drives one recording as a state machine: Idle, Starting, Countdown, Gap, Recording, with Paused
 * and Resuming in between, then Stopping and Finished. Each start makes a Run that the delayed
 * steps and engine handlers hold weakly and compare with m_run, so resetting m_run disarms them. A
 * stop while writing goes through the engine and comes back in resultStep; a stop before that ends
 * in idleFinish with empty paths. Handlers kept outside the flow also watch m_alive, since they
 * can outlive the object.
 */
#include "screen/window/ScreenRecordFlow.h"

#include "engine/RecordTimer.h"
#include "engine/RecordingSink.h"
#include "platform/core/Strings.h"
#include "screen/window/ScreenCaptureEngine.h"
#include "screen/window/ScreenUsageEvents.h"

#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace zv {

// What the steps of one recording share. A step holds the run it belongs to and does nothing once the
// flow has moved on to another run (or none), so a stop cancels every step still on its way.
struct ScreenRecordFlow::Run {
    bool windowMode = false;
    double controlDelay = 1.5;
    // Null until writing has started, so whoever stops it has to check first.
    std::unique_ptr<RecordTimer> clock;
};

ScreenRecordFlow::ScreenRecordFlow(ScreenCaptureEngine &engine, ScreenStatusPort &status, ScreenFlowView &view)
    : m_engine(engine), m_status(status), m_view(view)
{
}

// close() runs while the members still exist, so a handler the engine calls from stopSession finds
// m_closed set and no run. Once m_alive is gone, handlers still held elsewhere see their weak
// pointer expired.
ScreenRecordFlow::~ScreenRecordFlow()
{
    *m_alive = false;
    close();
}

bool ScreenRecordFlow::isRecording() const { return m_engine.isRunning(); }

void ScreenRecordFlow::after(double seconds, std::function<void()> step)
{
    // Steps queued here need no m_alive check, because close() cancels them before the object
    // goes. An id stays listed after its step has run, until the next cancelPending.
    m_pending.push_back(Dispatch::after(seconds, std::move(step)));
}

void ScreenRecordFlow::cancelPending()
{
    for (TimerId id : m_pending)
        Dispatch::cancel(id);
    m_pending.clear();
}

// --- record action ---

void ScreenRecordFlow::recordAction()
{
    // One action serves as start and stop: in Idle it starts, in every other state it stops. While
    // a stop or a result is being handled m_isProcessing swallows the press, and the start timer
    // is stopped only for a press that is accepted.
    if (m_closed)
        return;
    m_view.closeMenus();
    if (!m_recordEnabled || m_isProcessing)
        return;
    m_startTimer.stop();
    if (m_state == State::Idle) {
        m_view.hideSchedulingWindow();
        startStep();
        return;
    }
    stopPath();
}

void ScreenRecordFlow::startStep()
{
    auto run = std::make_shared<Run>();
    m_run = run;
    m_state = State::Starting;
    m_view.setStartAlert(-1);
    const ScreenRecordSetup setup = m_view.recordSetup();
    if (postUsageEvent) {
        // The handler and the events are copied into the closure, so this work touches nothing of
        // the flow.
        Dispatch::global([post = postUsageEvent, events = screenRecordUsageEvents(setup.qualityTitle, setup.selectSize)] {
            for (const UsageEvent &e : events)
                post(e.name, e.properties);
        });
    }
    run->windowMode = setup.windowMode;
    m_engine.setQuality(setup.quality);
    if (setup.soundWanted && !setup.audio) {
        // The chosen input is not on the sound server yet (routing has only just built it): the session
        // waits for it rather than recording without sound.
        waitForSound(run, setup, mainClock().now() + kSoundWaitSeconds);
        return;
    }
    startSession(run, setup);
}

void ScreenRecordFlow::waitForSound(const std::shared_ptr<Run> &run, ScreenRecordSetup setup, double deadline)
{
    // Looks for the device every 0.25 s until the deadline. Only the audio field is refreshed; the
    // crop, quality and other settings stay as they were when recording was requested.
    std::weak_ptr<Run> weak = run;
    after(0.25, [this, weak, setup, deadline]() mutable {
        auto r = weak.lock();
        if (!current(r) || m_state != State::Starting)
            return;
        setup.audio = m_view.soundDevice();
        if (setup.audio) {
            startSession(r, setup);
            return;
        }
        // The tiny margin keeps rounding in the clock sum from costing one more round.
        if (mainClock().now() + 1e-9 >= deadline) {
            failStart(localized("The sound input is not ready yet. Try again in a moment, or choose another sound source."));
            return;
        }
        waitForSound(r, setup, deadline);
    });
}

void ScreenRecordFlow::startSession(const std::shared_ptr<Run> &run, const ScreenRecordSetup &setup)
{
    // The engine may answer at once or later; a refusal may come as the answer, through the handler, or
    // both, and is shown once.
    std::weak_ptr<Run> weak = run;
    auto ready = [this, weak, alive = std::weak_ptr<bool>(m_alive)](bool ok) {
        if (alive.expired())
            return;
        if (auto r = weak.lock())
            readyStep(r, ok);
    };
    bool accepted;
    if (setup.windowMode) {
        m_engine.setNeedBestResolution(setup.needBestResolution);
        accepted = m_engine.startSessionWithWindow(setup.windowNumber, setup.audio, ready);
    } else {
        accepted = m_engine.startSessionWithDisplayID(setup.displayID, setup.audio, setup.crop,
                                                      setup.captureMouseClick, ready);
    }
    // If the handler has already reported the refusal, failStart has reset m_run and this test
    // fails, so no second message appears. An accepted session whose handler ran at once has
    // likewise left Starting by now.
    if (!accepted && current(run) && m_state == State::Starting)
        failStart(localized("The screen capture could not be started."));
}

void ScreenRecordFlow::failStart(const QString &text)
{
    // Returns the flow to Idle before the view is told, so a new attempt gets a fresh Run. Used
    // for failures from Starting, and by beginWriting, which then finishes the flow as well.
    m_engine.stopSession();
    m_run.reset();
    cancelPending();
    m_state = State::Idle;
    m_view.showStartFailure(text);
}

void ScreenRecordFlow::readyStep(const std::shared_ptr<Run> &run, bool ok)
{
    if (!current(run) || m_state != State::Starting)
        return;
    if (!ok) {
        failStart(localized("The screen capture could not be started."));
        return;
    }
    m_status.hideTip();
    m_view.enterRecordingLook(run->windowMode);
    m_state = State::Countdown;
    // The tip is for starts without a set time, and the flow waits until it closes. While a start
    // time is set the tip is skipped, even if the user pressed record before that time came.
    if (m_startSeconds < 0) {
        std::weak_ptr<Run> weak = run;
        m_status.showTip(m_view.joinsAllSpaces(), [this, weak, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.expired())
                return;
            if (auto r = weak.lock())
                tipEnd(r);
        });
    } else {
        tipEnd(run);
    }
}

QString ScreenRecordFlow::countdownHint() const
{
    // Without a control window the tray icon is the way to stop, so that hint goes before the
    // other two.
    if (!m_view.canShowControlWindow())
        return localized("Click the icon in the tray to stop recording");
    if (m_recordDuration > 0)
        return localized("Get Ready to schedule recording...");
    return localized("Get Ready to Record...");
}

void ScreenRecordFlow::tipEnd(const std::shared_ptr<Run> &run)
{
    if (!current(run) || m_state != State::Countdown)
        return;
    if (m_view.showTimerAnimated()) {
        std::weak_ptr<Run> weak = run;
        m_view.showCountdown(countdownHint(), [this, weak, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.expired())
                return;
            if (auto r = weak.lock())
                countdownEnd(r);
        });
    } else {
        countdownEnd(run);
    }
}

void ScreenRecordFlow::countdownEnd(const std::shared_ptr<Run> &run)
{
    if (!current(run) || m_state != State::Countdown)
        return;
    m_state = State::Gap;
    // The setup is read again here, so a volume changed since the start still counts; it is
    // applied to each channel the session now has.
    const float volume = m_view.recordSetup().volume;
    for (unsigned channel = 0; channel < m_engine.audioChannelCount(); ++channel)
        m_engine.setVolume(volume, channel);
    std::weak_ptr<Run> weak = run;
    auto begin = [this, weak] {
        if (auto r = weak.lock())
            beginWriting(r);
    };
    // A window is written at once and its controls come on after 1.5 s; an area is written after
    // 1.5 s and its controls come on after 2.5 s. controlDelay has to be set before
    // switchToRecording reads it. Even the zero delay goes through after(), so a stop can cancel
    // it.
    if (run->windowMode) {
        run->controlDelay = 1.5;
        switchToRecording(run);
        after(0, begin);
    } else {
        run->controlDelay = 2.5;
        switchToRecording(run);
        after(1.5, begin);
    }
}

void ScreenRecordFlow::switchToRecording(const std::shared_ptr<Run> &run)
{
    // Both sets of controls stay off until controlDelay has passed, which is later than the moment
    // writing is due to begin.
    m_status.setEnabled(false);
    m_status.setScreenRecording(true);
    m_status.setScreenPausing(false);
    m_status.setEnabled(false);
    m_view.setEnableControl(false);
    m_view.switchToRecording();
    std::weak_ptr<Run> weak = run;
    after(run->controlDelay, [this, weak] {
        // A stop that is already being processed keeps the controls off.
        auto r = weak.lock();
        if (!current(r) || m_isProcessing)
            return;
        m_status.setEnabled(true);
        m_view.setEnableControl(true);
    });
}

void ScreenRecordFlow::beginWriting(const std::shared_ptr<Run> &run)
{
    if (!current(run) || m_state != State::Gap)
        return;
    // The engine stops at the set length itself, to the frame; the clock below only shows it.
    m_engine.setMaxRecordedDuration(m_recordDuration > 0 ? MediaTime{m_recordDuration * 600, 600}
                                                          : MediaTime::invalid());
    std::weak_ptr<Run> weak = run;
    const bool started = m_engine.startRecordScreenWithComplention(
        [this, weak, alive = std::weak_ptr<bool>(m_alive)](const QString &video, const QString &sound, const MaybeError &error) {
            if (alive.expired())
                return;
            if (auto r = weak.lock())
                resultStep(r, video, sound, error);
        });
    if (!current(run))
        return; // the engine reported a failure synchronously and the result step has run
    // The recording look is already on by now, so showing the failure is not enough: idleFinish
    // then ends the flow and reports empty paths.
    if (!started) {
        m_status.setEnabled(false);
        m_view.setEnableControl(false);
        failStart(localized("The screen capture could not be started."));
        idleFinish(nullptr);
        return;
    }
    m_state = State::Recording;
    run->clock = RecordTimer::timer();
    // The Run owns the clock and the clock holds this closure, so a shared pointer captured here
    // would keep the Run alive in a circle.
    run->clock->startTimerWithBlock([this, weak, alive = std::weak_ptr<bool>(m_alive)](std::uint64_t) {
        if (alive.expired())
            return;
        if (auto r = weak.lock())
            tick(r);
    });
}

void ScreenRecordFlow::tick(const std::shared_ptr<Run> &run)
{
    if (!current(run) || !writing())
        return;
    // A negative duration is raised to 0 first, because converting a negative float to an unsigned
    // integer is undefined.
    const auto elapsed = std::uint64_t(std::max(0.0f, m_engine.duration()));
    // With a set length the time counts down: 12 s into 60 shows 48. The min keeps 61 s into 60 at
    // 0 where the unsigned subtraction would wrap round.
    const std::uint64_t shown = m_recordDuration > 0
                                    ? std::uint64_t(m_recordDuration) - std::min(std::uint64_t(m_recordDuration), elapsed)
                                    : elapsed;
    m_status.updateRecordTime(shown, 1);
    m_view.updateTimeLine(shown);
    // A second stop beside the engine's own limit. If the engine has reported first, the run is no
    // longer current and this line is not reached.
    if (m_recordDuration > 0 && elapsed >= std::uint64_t(m_recordDuration))
        recordAction();
}

// --- stop, result, finish ---

void ScreenRecordFlow::stopPath()
{
    // m_run is kept when writing has begun, because resultStep accepts only the current run. All
    // flags are set before stopRecording, so a result delivered from inside that call meets a
    // consistent state.
    m_view.removeCountdown();
    if (!writing()) {
        // Nothing written yet: every step still pending is dropped with the run.
        m_status.setEnabled(false);
        m_view.setEnableControl(false);
        idleFinish(nullptr);
        return;
    }
    cancelPending();
    m_resumePending = false;
    m_recordEnabled = false;
    m_view.setRecordEnabled(false);
    m_status.setEnabled(false);
    m_view.setEnableControl(false);
    m_isProcessing = true;
    m_state = State::Stopping;
    m_engine.stopRecording();
}

void ScreenRecordFlow::resultStep(const std::shared_ptr<Run> &run, const QString &video, const QString &sound,
                                  const MaybeError &error)
{
    // m_run is reset below, so a second result for the same take is dropped here. The caller's own
    // shared pointer keeps the Run alive through that reset.
    if (run != m_run || m_closed)
        return;
    m_engine.stopSession();
    m_view.recordingEnded();
    m_view.removeCountdown();
    cancelPending();
    m_isProcessing = true;
    m_state = State::Finished;
    // The result may arrive from inside the start call, before the clock was made.
    if (run->clock)
        run->clock->stop();
    m_run.reset();

    if (isMaximumDurationReached(error)) {
        // The engine stopped at the set length, as asked: an ordinary end.
        deliver(video, sound, std::nullopt);
        return;
    }
    if (error) {
        std::weak_ptr<bool> alive = m_alive;
        // m_isProcessing stays set while the failure is shown, so the record action is ignored
        // until an answer comes. Answer 0 returns to Idle and keeps the set length for the next
        // take, 1 delivers the files with the error, and any other delivers the error with empty
        // paths.
        m_view.showRecordingFailure(*error, video, [this, alive, video, sound, error](int action) {
            if (alive.expired() || m_closed)
                return;
            if (action == 0) {
                // Record again: the broken take goes, the window is back at the pick.
                if (!video.isEmpty())
                    QFile::remove(video);
                if (!sound.isEmpty())
                    QFile::remove(sound);
                m_isProcessing = false;
                m_state = State::Idle;
                m_status.setScreenRecording(false);
                m_status.setEnabled(true);
                setIsPausing(false);
                m_recordEnabled = true;
                m_view.setRecordEnabled(true);
                return;
            }
            if (action == 1)
                deliver(video, sound, error);
            else
                deliver(QString(), QString(), error);
        });
        return;
    }
    deliver(video, sound, error);
}

void ScreenRecordFlow::deliver(const QString &video, const QString &sound, const MaybeError &error)
{
    // The handler may destroy the flow, so the weak pointer is taken beforehand and tested before
    // any member is used again. Start time and length hold for one delivered recording and are
    // cleared here.
    std::weak_ptr<bool> alive = m_alive;
    if (complention)
        complention(video, sound, error);
    if (alive.expired())
        return;
    setStartSeconds(-1);
    setRecordDuration(-1);
    m_recordEnabled = true;
    m_view.setRecordEnabled(true);
}

void ScreenRecordFlow::finishWithComplention(Complention block)
{
    if (m_closed)
        return;
    // The block is called only when nothing is being written. During writing this acts as a stop,
    // and the take goes to complention through resultStep.
    m_status.setEnabled(false);
    m_view.setEnableControl(false);
    if (m_isProcessing)
        return;
    if (writing()) {
        stopPath();
        return;
    }
    m_view.removeCountdown();
    idleFinish(block);
}

void ScreenRecordFlow::idleFinish(const Complention &block)
{
    // Ends a flow that has no take to hand over. Either callback may destroy the flow, hence a
    // test after each one; the block is still valid then because it belongs to the caller.
    m_startTimer.stop();
    cancelPending();
    m_run.reset();
    m_isProcessing = true;
    m_state = State::Finished;
    m_engine.stopSession();
    m_view.recordingEnded();
    std::weak_ptr<bool> alive = m_alive;
    if (complention)
        complention(QString(), QString(), std::nullopt);
    if (alive.expired())
        return;
    if (block)
        block(QString(), QString(), std::nullopt);
    if (alive.expired())
        return;
    m_status.hideTip();
}

void ScreenRecordFlow::close()
{
    if (m_closed)
        return;
    // Set before the engine is stopped, so anything it reports from there is ignored. Closing
    // calls no completion handler, and a second call does nothing.
    m_closed = true;
    m_startTimer.stop();
    cancelPending();
    if (m_run && m_run->clock)
        m_run->clock->stop();
    m_run.reset();
    m_engine.stopSession();
}

// --- pause and resume ---

void ScreenRecordFlow::setIsPausing(bool on)
{
    m_isPausing = on;
    m_status.setScreenPausing(on);
    m_view.setIsPausing(on);
}

void ScreenRecordFlow::pauseRecording()
{
    // The state test limits this to plain recording: while a resume is under way the state is
    // Resuming, and pauseAction deals with it.
    if (m_closed || m_isProcessing || m_state != State::Recording || m_isPausing)
        return;
    m_engine.pauseRecording();
    m_state = State::Paused;
    setIsPausing(true);
}

void ScreenRecordFlow::resumeRecording()
{
    if (m_closed || m_isProcessing || !writing() || !m_isPausing)
        return;
    // Resumes at once, dropping a countdown on show. Clearing m_resumePending keeps a step queued
    // by resumeEnd from resuming the engine a second time.
    m_view.removeCountdown();
    m_resumePending = false;
    m_engine.resumeRecording();
    m_state = State::Recording;
    setIsPausing(false);
}

void ScreenRecordFlow::pauseAction()
{
    // Before writing has begun there is nothing to pause; afterwards only until the stop.
    if (m_closed || m_isProcessing || !writing() || !isRecording())
        return;
    if (!m_isPausing) {
        pauseRecording();
        return;
    }
    // Has to be read before removeCountdown takes the countdown away. A press during the
    // countdown, or in the second after it, means stay paused; the engine has not resumed yet, so
    // only the state goes back.
    const bool interrupted = m_view.countdownShown() || m_resumePending;
    m_view.removeCountdown();
    if (interrupted) {
        m_resumePending = false;
        m_state = State::Paused;
        setIsPausing(true);
        return;
    }
    if (!m_view.showTimerAnimated()) {
        resumeRecording();
        return;
    }
    // The engine stays paused through the countdown and the second that follows; resumeEnd
    // finishes the job.
    m_state = State::Resuming;
    std::weak_ptr<Run> weak = m_run;
    m_view.showCountdown(countdownHint(), [this, weak, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired())
            return;
        if (auto r = weak.lock())
            resumeEnd(r);
    });
}

void ScreenRecordFlow::resumeEnd(const std::shared_ptr<Run> &run)
{
    if (!current(run) || m_state != State::Resuming)
        return;
    // The flag marks the one-second wait, when no countdown is on show any more but pauseAction
    // must still recognise a resume it can call off.
    m_resumePending = true;
    std::weak_ptr<Run> weak = run;
    after(1.0, [this, weak] {
        auto r = weak.lock();
        if (!current(r))
            return;
        // If a press called the resume off, the flag and state no longer match and the engine
        // stays paused.
        if (m_resumePending && m_state == State::Resuming) {
            m_engine.resumeRecording();
            m_state = State::Recording;
            setIsPausing(false);
        }
        m_resumePending = false;
    });
}

// --- scheduled start ---

std::int64_t ScreenRecordFlow::secondsUntilTimeOfDay(const QDateTime &now, std::int64_t seconds)
{
    // At 10:00:00, a request for 10:30 (37800) gives 1800, and one for 09:30 (34200) has passed
    // and gives 84600 on a day without a clock change. The current second itself counts as today
    // and gives 0.
    const QTime time(int(seconds / 3600), int(seconds % 3600 / 60), int(seconds % 60));
    // A time of day that a change to daylight saving time skips is taken as the first moment after the
    // gap, on that day.
    auto onDay = [&](const QDate &day) {
        QDateTime at(day, time, now.timeZone());
        // Tries quarter-hour steps, up to four hours on, while the time is invalid: 02:30 in a gap
        // from 02:00 to 03:00 becomes 02:45, then 03:00.
        for (int step = 1; !at.isValid() && step <= 16; ++step)
            at = QDateTime(day, time.addSecs(step * 900), now.timeZone());
        return at;
    };
    // Epoch seconds are compared rather than clock times, so a day of 23 or 25 hours counts at its
    // true length.
    const std::int64_t nowSecond = now.toSecsSinceEpoch();
    QDateTime fire = onDay(now.date());
    if (fire.toSecsSinceEpoch() < nowSecond)
        fire = onDay(now.date().addDays(1));
    return std::max<std::int64_t>(0, fire.toSecsSinceEpoch() - nowSecond);
}

void ScreenRecordFlow::setStartSeconds(std::int64_t seconds)
{
    m_startSeconds = seconds;
    m_startHeld = false;
    m_startTimer.stop();
    // Valid times are 0 to 86399, seconds since midnight. A negative value means no start time,
    // and one past the day, or any time after closing, becomes -1.
    if (seconds < 0 || seconds >= 86400 || m_closed) {
        m_startSeconds = seconds < 0 ? seconds : -1;
        m_view.setStartAlert(-1);
        return;
    }
    const QDateTime now = currentDateTime();
    // Measured on the monotonic clock from here on, so a change of the wall clock does not move it.
    const double subSecond = double(now.time().msec()) / 1000.0;
    // The wait was counted from the whole second, so the part already gone is taken off: at
    // 10:00:00.400, a start at 10:00:05 is 4.6 s away.
    m_fireAt = mainClock().now() + double(secondsUntilTimeOfDay(now, seconds)) - subSecond;
    m_startTimer.start(0.3, [this] { updateStartTime(); });
    updateStartTime();
}

void ScreenRecordFlow::holdStart(bool hold)
{
    // Holding stops the timer but leaves m_fireAt alone. If that moment passes during the hold,
    // the release starts the recording at once through updateStartTime.
    if (hold) {
        m_startHeld = m_startTimer.isActive();
        m_startTimer.stop();
        return;
    }
    const bool resume = m_startHeld && m_startSeconds >= 0 && !m_closed;
    m_startHeld = false;
    if (!resume)
        return;
    m_startTimer.start(0.3, [this] { updateStartTime(); });
    updateStartTime();
}

void ScreenRecordFlow::updateStartTime()
{
    // Any state but Idle means a recording was started another way, so the schedule stands down.
    if (m_closed || m_startSeconds < 0 || m_state != State::Idle) {
        m_startTimer.stop();
        return;
    }
    // The cast drops the fraction, so 3.9 s left reads as 3. With the countdown on, the start
    // therefore comes once less than 4 s remain, leaving time to show it; without it, once less
    // than 1 s remains.
    const auto left = std::int64_t(m_fireAt - mainClock().now());
    m_view.setStartAlert(left < 0 ? -1 : left);
    if ((left <= 3 && m_view.showTimerAnimated()) || left <= 0) {
        m_startTimer.stop();
        recordAction();
    }
}

} // namespace zv
