// Loading, the start on a device, the recording and its result, finishing and closing. The settings,
// the device lists and the cable's own steps are in DeviceWindowModel+Setting.cpp.
#include "devices/camera/DeviceWindowModel.h"

#include "engine/RecordTimer.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "services/contracts/RecordKind.h"
#include "services/status/RecordTimeText.h"
#include "ui/alerts/ErrorAlertLayout.h"

#include <QDebug>
#include <QFileInfo>

#include <cmath>

namespace zv {

DeviceWindowModel::DeviceWindowModel(DeviceWindowKind kind, DeviceLists lists, EngineMaker makeEngine,
                                     DeviceWindowView &view)
    : m_kind(kind), m_lists(std::move(lists)), m_makeEngine(std::move(makeEngine)), m_view(view)
{
}

DeviceWindowModel::~DeviceWindowModel()
{
    close();
}

void DeviceWindowModel::changed()
{
    if (!m_closed)
        m_view.lookChanged();
}

void DeviceWindowModel::after(double seconds, std::function<void()> step)
{
    std::weak_ptr<bool> alive = m_alive;
    Dispatch::after(seconds, [this, alive, step = std::move(step)] {
        if (alive.lock() && !m_closed)
            step();
    });
}

void DeviceWindowModel::load()
{
    m_look.recordEnabled = false;
    m_look.touchRecordEnabled = false;
    m_look.noticeShown = false;
    m_look.title = camera() ? localized("Camera") : localized("iOS Device");
    m_view.setWindowsMenuTitle(camera() ? m_look.title : localized("Record iOS Device"));
    // The settings panel: controls off until a session answers, the slider full, sound on.
    m_look.volumeEnabled = false;
    if (!camera())
        m_look.timeEnabled = false;
    m_look.volume = 1.0f;
    setAudioEnable(true);
    m_look.timeText = recordTimeText(0);
    m_look.touchTimeText = m_look.timeText;
    refreshLists();
    updateSettingMenu();
    changed();
}

void DeviceWindowModel::start(const std::optional<CaptureDevice> &device)
{
    if (m_engine || m_closed || m_finished)
        return;
    if (!camera() && device)
        m_videoDevice = device; // the owner's choice, without the reactions of setVideoDevice
    m_view.present();
    m_engine = m_makeEngine();
    m_look.previewOpacity = camera() ? 1.0 : 0.0;
    setExportQuality(1);
    m_engine->setQuality(m_exportQuality);
    std::weak_ptr<bool> alive = m_alive;
    m_engine->setPowerHander([this, alive](float level) {
        if (alive.lock() && !m_closed)
            m_view.addLevel(level / 100.0f);
    });
    m_engine->setFrameHander([this, alive](const QImage &frame) {
        if (alive.lock() && !m_closed)
            frameArrived(frame);
    });
    changed();
    if (!m_videoDevice)
        return; // no device: an empty preview, the controls stay off
    if (!camera()) {
        m_look.title = recordByTitle(m_kind, m_videoDevice);
        setDidConnect(m_didConnect);
    }
    startSession();
    if (camera())
        m_view.fitToPicture(m_videoDevice->videoSize());
}

void DeviceWindowModel::startSession()
{
    if (!m_engine || !m_videoDevice || m_closed)
        return;
    // The cable records the muxed device's own sound; the camera the chosen input.
    const std::optional<CaptureDevice> sound = camera() ? m_audioDevice : std::nullopt;
    std::weak_ptr<bool> alive = m_alive;
    m_engine->startSessionWithDevice(m_videoDevice, sound, [this, alive](bool ok) {
        if (alive.lock() && !m_closed)
            sessionAnswered(ok);
    });
}

void DeviceWindowModel::sessionAnswered(bool ok)
{
    if (!camera())
        resetSize();
    // Every answer shows whether this device can be recorded: a device chosen after a refused one
    // takes the notice away, one that cannot be opened brings it.
    const MaybeError why = ok ? MaybeError() : m_engine->sessionError();
    after(kReadinessDelay, [this, ok, why] {
        if (m_look.isRecording || m_stopping || m_finished)
            return;
        m_look.noticeShown = !ok;
        m_look.noticeReason = why && why->domain == QStringLiteral("Capture") ? why->code : 0;
        m_look.recordEnabled = ok;
        m_look.touchRecordEnabled = camera() ? ok : m_look.recordEnabled;
        m_look.volume = m_engine->volumeForChannel(0);
        if (!camera())
            qInfo().noquote() << QStringLiteral("%1\n%2").arg(m_videoDevice ? m_videoDevice->localizedName : QString(),
                                                              QStringLiteral("%1 sound channels").arg(m_engine->audioChannelCount()));
        changed();
    });
}

float DeviceWindowModel::fps() const { return m_engine ? float(m_engine->fps()) : 0.0f; }

// --- recording ---

void DeviceWindowModel::recordAction()
{
    if (m_closed || m_finished)
        return;
    m_look.menuVisible = false;
    changed();
    if (!m_look.recordEnabled)
        return;
    if (m_look.isRecording) {
        if (m_stopping)
            return; // the result of the first stop is on its way
        m_stopping = true;
        if (!camera()) {
            m_look.recordEnabled = false;
            m_look.touchRecordEnabled = false;
            changed();
        }
        m_engine->stopRecording();
        return;
    }
    if (!m_engine || (!camera() && !m_engine->canStartRecord()))
        return;
    if (camera())
        m_view.postUsageEvent(QStringLiteral("Camera_Record"), {{QStringLiteral("Status"), QStringLiteral("Start_Record")}});
    else
        m_view.postUsageEvent(QStringLiteral("iOS_Record"), {{QStringLiteral("Status"), QStringLiteral("Start_Record")},
                                                              {QStringLiteral("Mode"), QStringLiteral("iOS_Device")}});
    startRecording();
}

void DeviceWindowModel::startRecording()
{
    const std::uint64_t run = ++m_run;
    std::weak_ptr<bool> alive = m_alive;
    m_engine->setMaxRecordedDuration(MediaTime::invalid());
    // Every channel starts at what the sound controls show (silent when muted), whatever the session
    // had before.
    applyVolumes(m_look.audioEnable ? m_look.volume : 0.0f);
    const bool started = m_engine->startRecordScreenWithComplention(
        [this, alive, run](const QString &video, const QString &sound, const MaybeError &error) {
            if (alive.lock() && !m_closed && run == m_run)
                result(video, sound, error);
        });
    if (!started) {
        // The session is gone (its device went away): nothing records, and the window says so rather
        // than waiting for a result that never comes.
        logFailure("startRecordScreenWithComplention", 0, QStringLiteral("the capture session does not run"));
        m_look.recordEnabled = false;
        m_look.touchRecordEnabled = false;
        m_look.noticeShown = true;
        m_look.noticeReason = 0;
        changed();
        return;
    }
    m_clock = RecordTimer::timer();
    m_shownSeconds = 0;
    m_look.menuEditEnable = false;
    if (!camera()) {
        m_look.volumeEnabled = false;
        m_recordingDevice = m_videoDevice ? m_videoDevice->localizedName : QString();
    }
    m_look.closable = false;
    if (camera()) {
        m_look.recordEnabled = m_look.touchRecordEnabled = m_look.pauseEnabled = false;
        after(kRecordLockSeconds, [this, run] {
            if (run != m_run)
                return;
            m_look.recordEnabled = m_look.touchRecordEnabled = m_look.pauseEnabled = true;
            changed();
        });
    }
    m_clock->startTimerWithBlock([this, alive](std::uint64_t) {
        if (alive.lock() && !m_closed)
            tick();
    });
    setIsRecording(true);
    setIsPausing(false);
    changed();
}

void DeviceWindowModel::tick()
{
    // A tick already queued when the recording ended would read an engine that no longer records.
    if (!m_look.isRecording)
        return;
    // The engine counts nothing once its recording ended (a lost device) while its result is on the
    // way: the time shown does not fall back.
    m_shownSeconds = std::max(m_shownSeconds, durationSeconds(m_engine ? m_engine->duration() : 0));
    const std::uint64_t s = m_shownSeconds;
    const QString text = recordTimeText(s);
    if (camera()) {
        m_look.timeText = text;
        m_view.updateRecordTime(s, kRecordKindCamera);
    } else {
        m_view.updateRecordTime(s, kRecordKindIOSDevice);
        m_look.timeText = text;
    }
    m_look.touchTimeText = text;
    changed();
}

void DeviceWindowModel::result(const QString &video, const QString &sound, const MaybeError &error)
{
    if (!camera())
        m_look.closable = true;
    m_stopping = false;
    if (recordingSucceeded(error)) {
        deliver(video, sound, error);
        if (!camera())
            m_look.recordEnabled = m_look.touchRecordEnabled = true;
        if (m_engine)
            m_engine->stopSession();
    } else {
        if (m_engine && m_look.isRecording)
            m_engine->stopRecording();
        const bool exists = !video.isEmpty() && QFileInfo::exists(video);
        m_overlay = {video, sound, error};
        m_overlayShown = true;
        std::weak_ptr<bool> alive = m_alive;
        // The recording keeps its device even when it went away; what counts is whether it is still there.
        m_view.showFailure(failureTitle(m_kind, error, deviceConnected(m_videoDevice), exists, m_recordingDevice),
                           exists ? video : QString(), [this, alive](int action) {
                               if (alive.lock() && !m_closed && m_overlayShown)
                                   overlayChoice(action, m_overlay.video, m_overlay.sound, m_overlay.error);
                           });
    }
    setIsRecording(false);
    setIsPausing(false);
    if (m_clock)
        m_clock->stop();
    m_clock.reset();
    changed();
    if (m_listsStale && !m_finished) {
        m_listsStale = false;
        refreshLists();
        updateSettingMenu();
    }
}

void DeviceWindowModel::overlayChoice(int action, const QString &video, const QString &sound, const MaybeError &error)
{
    m_overlayShown = false;
    const bool keep = !video.isEmpty() && QFileInfo::exists(video);
    if (!camera()) {
        m_look.recordEnabled = m_look.touchRecordEnabled = true;
        m_look.timeText = recordTimeText(0);
        changed();
    }
    if (action == ErrorAlertActionRetry && (camera() || deviceConnected(m_videoDevice))) {
        // Record again: the window stays, with its session (started again when its device was lost).
        m_ending = false;
        m_look.menuEditEnable = true;
        if (camera())
            m_look.closable = true;
        else
            m_look.volumeEnabled = m_audioDevice.has_value() && !m_look.isRecording;
        changed();
        if (m_engine && !m_engine->isRunning())
            startSession();
        return;
    }
    // Save, Done, or a cable asked to record again without a device: the file that exists is handed
    // over rather than left behind unlisted.
    if (action == ErrorAlertActionSave || keep)
        deliver(video, sound, error);
    else
        deliver(QString(), QString(), error);
    if (m_engine)
        m_engine->stopSession();
}

void DeviceWindowModel::deliver(const QString &video, const QString &sound, const MaybeError &error)
{
    if (m_finished)
        return;
    m_finished = true;
    if (complention)
        complention(video, sound, error);
}

void DeviceWindowModel::setIsRecording(bool on) { m_look.isRecording = on; }

void DeviceWindowModel::setIsPausing(bool on) { m_look.isPausing = on; }

void DeviceWindowModel::pauseAction()
{
    if (camera()) {
        m_look.menuVisible = false;
        changed();
    }
    if (!m_look.isRecording || m_stopping || !m_look.pauseEnabled)
        return;
    if (m_look.isPausing)
        m_engine->resumeRecording();
    else
        m_engine->pauseRecording();
    setIsPausing(!m_look.isPausing);
    changed();
}

void DeviceWindowModel::pauseRecording()
{
    if (!m_look.isRecording || m_look.isPausing || m_stopping)
        return;
    m_engine->pauseRecording();
    setIsPausing(true);
    changed();
}

void DeviceWindowModel::resumeRecording()
{
    if (!m_look.isRecording || !m_look.isPausing || m_stopping)
        return;
    m_engine->resumeRecording();
    setIsPausing(false);
    changed();
}

void DeviceWindowModel::finishWithComplention(RecordComplention block)
{
    if (m_closed || m_finished)
        return;
    m_ending = true;
    if (m_look.isRecording) {
        if (!m_stopping) {
            m_stopping = true;
            m_engine->stopRecording();
        }
        return;
    }
    if (m_overlayShown) {
        // Finished while the failure overlay asks: what was recorded is kept, as "Save" keeps it.
        m_overlayShown = false;
        m_view.dismissFailure();
        const Overlay o = m_overlay;
        const bool keep = !o.video.isEmpty() && QFileInfo::exists(o.video);
        if (m_engine)
            m_engine->stopSession();
        deliver(keep ? o.video : QString(), keep ? o.sound : QString(), o.error);
        if (block)
            block(keep ? o.video : QString(), keep ? o.sound : QString(), o.error);
        return;
    }
    if (m_engine)
        m_engine->stopSession();
    deliver(QString(), QString(), std::nullopt);
    if (block)
        block(QString(), QString(), std::nullopt);
}

void DeviceWindowModel::exit()
{
    finishWithComplention([](const QString &, const QString &, const MaybeError &) {});
}

bool DeviceWindowModel::shouldClose(bool visible)
{
    if (!visible)
        return true;
    if (m_look.closable)
        exit();
    return false;
}

void DeviceWindowModel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_alive.reset();
    if (m_clock)
        m_clock->stop();
    m_clock.reset();
    if (m_engine) {
        m_engine->setFrameHander(nullptr);
        m_engine->setPowerHander(nullptr);
        m_engine->stopSession();
    }
}

} // namespace zv
