#pragma once
// The timed steps of one screen recording, without a display: record action, session start, the tip
// and the 3-second countdown, the switch to the recording look, the start of writing, the recording
// clock with the set length, pause and resume (with the resume countdown and its pending second), the
// stop, the result, the idle finish and the scheduled start.
//
// States: Idle (picking or picked) -> Starting (the chosen sound input awaited, a few seconds at most,
// then the session asked for) -> Countdown (tip, then countdown)
// -> Gap (countdown over, writing not begun: area mode waits 1.5 s) -> Recording <-> Paused/Resuming
// -> Stopping (stopRecording sent) -> Finished (result handed on). A stop before writing has begun
// cancels every pending step and ends as an idle finish (three empties), so no recording starts after a
// stop and the window always gets exactly one completion; pause and resume are ignored until writing
// has begun. A session that cannot start, or a recording that ends on an error, is shown to the user
// (view alerts), never handed on as a normal recording.
//
// Every delay and timer runs on zv::mainClock() and belongs to the current run: a step of a run that
// was stopped, or of a flow that was closed, never runs.
//
// Main thread only.
#include "platform/capture/CaptureDevice.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Error.h"

#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class RecordTimer;
class ScreenCaptureEngine;

// The status item as a screen recording drives it (OTStatusBar and its tip balloon in the program).
class ScreenStatusPort {
public:
    virtual ~ScreenStatusPort() = default;
    virtual void setEnabled(bool on) = 0;
    virtual void setScreenRecording(bool on) = 0;
    virtual void setScreenPausing(bool on) = 0;
    virtual void updateRecordTime(std::uint64_t seconds, int type) = 0;
    // The tip balloon under the status item, once per user; done runs when it goes away, or at once when
    // it was shown before.
    // joinAllSpaces: the recording window is on every workspace, so the balloon goes there too.
    virtual void showTip(bool joinAllSpaces, std::function<void()> done) = 0;
    virtual void hideTip() = 0;
};

// What the flow records, read from the panel and the overlay when a recording starts.
struct ScreenRecordSetup {
    bool windowMode = false;        // a picked window recorded as a window
    std::uint32_t windowNumber = 0;
    std::uint32_t displayID = 0;
    QRectF crop;                    // area mode: display pixels, y up
    int quality = 1;                // RecordQuality
    QString qualityTitle;           // the quality drop-down's selected title
    QSizeF selectSize;              // the overlay's selection, in points
    bool needBestResolution = false;
    std::optional<CaptureDevice> audio;
    // A sound source is chosen (so audio must be there before the session starts).
    bool soundWanted = false;
    bool captureMouseClick = true;
    float volume = 1.0f;            // 0 when the volume button is muted
};

// The window side of the flow.
class ScreenFlowView {
public:
    virtual ~ScreenFlowView() = default;
    virtual ScreenRecordSetup recordSetup() = 0;
    // Every record action, however it came (button, scheduled start, set length), first closes the
    // panel's menus and drop-downs.
    virtual void closeMenus() = 0;
    // A start puts the scheduling window away; the window returns to its own level.
    virtual void hideSchedulingWindow() = 0;
    // The chosen sound source's input as the sound server lists it now (the aggregate input appears a
    // moment after routing is switched on).
    virtual std::optional<CaptureDevice> soundDevice() = 0;
    virtual bool showTimerAnimated() const = 0;
    virtual bool canShowControlWindow() const = 0;
    // Whether the window is kept on every workspace (set for an area, cleared for a picked window).
    virtual bool joinsAllSpaces() const = 0;
    // The session is ready: picking ends (window mode hides the selection, area mode freezes it).
    virtual void enterRecordingLook(bool windowMode) = 0;
    // The countdown over the crop; end runs at zero unless removeCountdown() came first.
    virtual void showCountdown(const QString &hint, std::function<void()> end) = 0;
    virtual void removeCountdown() = 0;
    virtual bool countdownShown() const = 0;
    // Panel hidden, control window shown and placed.
    virtual void switchToRecording() = 0;
    virtual void setEnableControl(bool on) = 0;
    virtual void setIsPausing(bool on) = 0;
    virtual void setRecordEnabled(bool on) = 0;
    virtual void updateTimeLine(std::uint64_t shown) = 0;
    // "Start after hh:mm:ss"; a negative value hides it.
    virtual void setStartAlert(std::int64_t secondsLeft) = 0;
    // The set length on the timer button (< 1: none).
    virtual void showRecordDuration(std::int64_t seconds) = 0;
    // The recording has ended (result or idle finish): the overlay stops watching the pointer.
    virtual void recordingEnded() = 0;
    // A session that could not start: the window goes back to the pick.
    virtual void showStartFailure(const QString &text) = 0;
    // A recording that ended on an error: the user chooses (ErrorAlertAction 0 record again, 1 keep the
    // file, 2 done without it).
    virtual void showRecordingFailure(const Error &error, const QString &video, std::function<void(int action)> choice) = 0;
};

class ScreenRecordFlow {
public:
    enum class State { Idle, Starting, Countdown, Gap, Recording, Paused, Resuming, Stopping, Finished };
    using Complention = std::function<void(const QString &video, const QString &sound, const MaybeError &error)>;

    // How long a start waits for the chosen sound input to appear before it gives up with an alert.
    static constexpr double kSoundWaitSeconds = 5.0;

    ScreenRecordFlow(ScreenCaptureEngine &engine, ScreenStatusPort &status, ScreenFlowView &view);
    ~ScreenRecordFlow();
    ScreenRecordFlow(const ScreenRecordFlow &) = delete;
    ScreenRecordFlow &operator=(const ScreenRecordFlow &) = delete;

    Complention complention;
    // The usage-event client; the start of each recording posts its events to it from a global queue.
    std::function<void(const QString &event, const QVariantMap &properties)> postUsageEvent;
    // The wall clock for the scheduled start (tests fix it).
    std::function<QDateTime()> currentDateTime = [] { return QDateTime::currentDateTime(); };

    // Starts a recording when none runs, stops the running one.
    void recordAction();
    void pauseAction();
    void pauseRecording();
    void resumeRecording();
    void finishWithComplention(Complention block);
    // Cancels everything still pending; nothing of this flow runs afterwards.
    void close();

    // Scheduled start: seconds of the day (-1: none); set length in seconds (< 1: none).
    void setStartSeconds(std::int64_t seconds);
    std::int64_t startSeconds() const { return m_startSeconds; }
    bool startArmed() const { return m_startSeconds >= 0 && (m_startTimer.isActive() || m_startHeld); }
    // Holds an armed start while a question is open (timers keep running inside modal dialogs), and
    // lets it go on afterwards, firing at once when it came due meanwhile.
    void holdStart(bool hold);
    void setRecordDuration(std::int64_t seconds)
    {
        m_recordDuration = seconds;
        m_view.showRecordDuration(seconds);
    }
    std::int64_t recordDuration() const { return m_recordDuration; }

    State state() const { return m_state; }
    bool isRecording() const;
    bool isPausing() const { return m_isPausing; }
    bool isProcessing() const { return m_isProcessing; }
    bool recordEnabled() const { return m_recordEnabled; }
    bool writing() const { return m_state == State::Recording || m_state == State::Paused || m_state == State::Resuming; }

    // Seconds from `now` to the next time of day `seconds` (today when not yet past, an equal second
    // included; else tomorrow), counted on the calendar so a change of daylight saving time is met.
    static std::int64_t secondsUntilTimeOfDay(const QDateTime &now, std::int64_t seconds);

private:
    struct Run;
    bool current(const std::shared_ptr<Run> &run) const { return run && run == m_run && !m_closed; }
    void startStep();
    void waitForSound(const std::shared_ptr<Run> &run, ScreenRecordSetup setup, double deadline);
    void startSession(const std::shared_ptr<Run> &run, const ScreenRecordSetup &setup);
    void readyStep(const std::shared_ptr<Run> &run, bool ok);
    void failStart(const QString &text);
    void tipEnd(const std::shared_ptr<Run> &run);
    void countdownEnd(const std::shared_ptr<Run> &run);
    void switchToRecording(const std::shared_ptr<Run> &run);
    void beginWriting(const std::shared_ptr<Run> &run);
    void tick(const std::shared_ptr<Run> &run);
    void stopPath();
    void resultStep(const std::shared_ptr<Run> &run, const QString &video, const QString &sound, const MaybeError &error);
    void deliver(const QString &video, const QString &sound, const MaybeError &error);
    void idleFinish(const Complention &block);
    void resumeEnd(const std::shared_ptr<Run> &run);
    void setIsPausing(bool on);
    void updateStartTime();
    QString countdownHint() const;
    void after(double seconds, std::function<void()> step);
    void cancelPending();

    ScreenCaptureEngine &m_engine;
    ScreenStatusPort &m_status;
    ScreenFlowView &m_view;

    State m_state = State::Idle;
    std::shared_ptr<Run> m_run;
    std::vector<TimerId> m_pending;
    bool m_closed = false;
    bool m_isPausing = false;
    bool m_isProcessing = false;
    bool m_recordEnabled = true;
    bool m_resumePending = false;
    std::int64_t m_startSeconds = -1;
    std::int64_t m_recordDuration = -1;
    double m_fireAt = 0;
    bool m_startHeld = false;
    RepeatingTimer m_startTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zv
