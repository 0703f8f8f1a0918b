/*
 * Runs the Audio tab: keeps a recorder session open on the chosen source, records to a file and
 * moves the result into the audio folder. Choosing the tab leads through setAudioDevices to
 * setAudioDevice, which starts the session; the record button waits until it is ready. Starting
 * and stopping are requests to the recorder, whose completion calls finished to save, list and
 * reset. m_isRecording guards most steps, while m_source, m_volume and m_recordDuration hold the
 * choices. Callbacks given to the recorder, clock and menu hold a QPointer, as they can outlive
 * the controller.
 */
#include "app/audio/AudioTabController.h"

#include "services/contracts/AppContext.h"
#include "services/timer/RecordTimerWindow.h"
#include "app/FinalName.h"
#include "app/RecentRecordings.h"
#include "app/audio/AudioTabView.h"
#include "audio/AudioFileOutput.h"
#include "audio/AutoAudioCenter.h"
#include "audio/VQAudioRecorder.h"
#include "engine/GeneralSettings.h"
#include "engine/RecordTimer.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Error.h"
#include "platform/core/RecordingJournal.h"
#include "platform/core/UserDefaults.h"
#include "platform/sound/AudioSystem.h"
#include "ui/NSColor+HexString.h"
#include "ui/base/KitImages.h"
#include "ui/controls/GraphView.h"
#include "ui/controls/ProgressView.h"
#include "ui/menus/PopMenu.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

void setIcon(QPushButton *b, const char *name) { kit::setButtonImage(b, QString::fromUtf8(name)); }

void setOpacity(QWidget *w, double alpha)
{
    // The effect is made once and then reused; the widget owns it, and setting a new one each time
    // would delete the one before.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

} // namespace

AudioTabController::AudioTabController(AudioTabView *view, const AppContext &context)
    : m_view(view), m_context(context), m_settings(context.settings)
{
    // The lambda keeps a reference to the context, so the context must outlive this controller.
    configAudioForType = [&context](int type) { return context.audioRouting().configAudioForType(type); };
    installPlgins = [] { AutoAudioCenter::installPlgins(); };
    automaticDevice = [](RecordAudioType type) {
        SoundSourceState automatic;
        automatic.recordType = type;
        return soundSourceDevice(automatic);
    };
    listDevices = [] { return AudioCaptureDevice::devices(); };

    makeRecorder();
    // Set directly, not through setRecordType, which would also refresh the menu state.
    m_source.recordType = RecordAudioTypeDevice;
    connect(view->audioRecordBtn, &QPushButton::clicked, this, [this] { audioRecord(); });
    connect(view->audioRecordPauseBtn, &QPushButton::clicked, this, [this] { pauseAction(); });
    connect(view->timeSettingBtn, &QPushButton::clicked, this, [this] { durationControlAction(); });
    connect(view->sourceBtn, &QPushButton::clicked, this, [this] { settingAction(); });
    connect(view->volumeBtn, &QPushButton::clicked, this, [this] { audioVolumeAction(); });
    view->volumePV->setValueHander([this](float v, ProgressViewState) { sliderMoved(v); });
    view->volumePV->setCurrentValue(1.0f);
    view->volumePV->setEnabled(false);
    view->volumeBtn->setEnabled(false);
    setAudioEnable(true);
    setIsRecording(false);
    setIsPausing(false);
    setRecordDuration(-1);
    QPointer<AudioTabController> self(this);
    m_deviceObserver = m_context.sound().addObserver([self] {
        if (self)
            self->devicesChanged();
    });
}

AudioTabController::~AudioTabController() { m_context.sound().removeObserver(m_deviceObserver); }

void AudioTabController::devicesChanged()
{
    const std::vector<AudioCaptureDevice> devices = listDevices();
    // An unchanged list is ignored, so a notice that alters no input leaves the session and an
    // open menu alone. A changed list during a recording is stored, but setAudioDevice then
    // refuses to switch.
    if (devices != m_source.audioDevices)
        setAudioDevices(devices);
}

void AudioTabController::makeRecorder()
{
    m_recorder = VQAudioRecorder::recorder();
    QPointer<AudioTabController> self(this);
    m_recorder->setPowerHander([self](float level) {
        if (!self)
            return;
        // Levels are scaled by 100 for the graph, so 50 is drawn as 0.5.
        self->m_view->audioGraphView->addValue(level / 100.0f);
        // The volume controls follow the record button with each level report, so they are locked
        // while a new session is still starting and come back once it is ready.
        const bool enabled = self->m_view->audioRecordBtn->isEnabled();
        self->m_view->volumePV->setEnabled(enabled);
        self->m_view->volumeBtn->setEnabled(enabled);
    });
}

// --- tabs ---

void AudioTabController::audioTabChosen()
{
    // Must be set before the devices are handed on, because setAudioDevice starts no session while
    // the tab counts as hidden.
    m_audioTabShown = true;
    if (!m_isRecording)
        setAudioDevices(listDevices());
}

void AudioTabController::videoTabChosen()
{
    m_audioTabShown = false;
    if (m_isRecording)
        return; // the running recording keeps its recorder, its session and its set length
    setRecordDuration(-1);
    // Leaving the tab idle ends the capture session. The fresh recorder has none running, so the
    // next visit to the tab starts one through setAudioDevice.
    m_recorder->stopSession();
    makeRecorder();
}

// --- recording ---

void AudioTabController::audioRecord()
{
    if (m_settingMenu)
        m_settingMenu->setIsVisible(false);
    if (postUsageEvent)
        postUsageEvent(QStringLiteral("Audio_Record"), {{QStringLiteral("Status"), QStringLiteral("Start_Record")}});
    if (m_isRecording)
        stopRecording();
    else
        startRecording();
}

void AudioTabController::startRecording()
{
    if (m_isRecording)
        return;
    // An automatic type needs no chosen device, as its device is looked up when the session
    // starts; a listed-device type does.
    if (!m_source.audioDevice && !isAutomaticType(m_source.recordType))
        return; // no source
    RecordTimerWindow::window()->setIsVisible(false);
    if (soundRecordingChanged)
        soundRecordingChanged(true);
    m_stopRequested = false;
    setIsPausing(false);
    setIsRecording(true);
    m_clock = RecordTimer::timer();
    if (m_settingMenu)
        m_settingMenu->setEditEnable(false);
    m_recorder->setMaxRecordedDuration(std::nullopt); // the set length is enforced by the tick
    QPointer<AudioTabController> self(this);
    // The completion can run before this call returns. It passes the file on even after an error,
    // so whatever was written is still saved; reaching the maximum duration is a normal end and is
    // not logged.
    m_recorder->startRecordWithComplention([self](const QString &file, const MaybeError &error) {
        if (error && error->code != AudioFileOutput::kMaximumDurationReached)
            logFailure(*error);
        if (self)
            self->finished(file);
    });
    // In that case finished has also dropped m_clock, and starting it without this test would go
    // through a null pointer.
    if (m_isRecording) // a start that failed at once has already finished
        m_clock->startTimerWithBlock([self](std::uint64_t) {
            if (self)
                self->tick();
        });
}

void AudioTabController::stopRecording()
{
    if (!m_isRecording || m_stopRequested)
        return;
    // The tab stays in its recording state until the recorder's completion arrives. The flag keeps
    // a further tick or click in that gap from asking for a second stop.
    m_stopRequested = true;
    RecordTimerWindow::window()->setIsVisible(false);
    m_recorder->stopRecording();
}

void AudioTabController::tick()
{
    const double d = m_recorder->duration();
    // The time comes from the recorder, not from counting ticks, and is cut to whole seconds; a
    // zero or negative duration counts as 0. With a set length of 60, a duration of 60.9 gives 60
    // and goes on, and the first tick at 61 or more stops.
    const std::uint64_t s = d > 0 ? std::uint64_t(std::floor(d)) : 0;
    if (updateRecordTime)
        updateRecordTime(s);
    m_view->audioRecordTimeLbl->setText(audioRecordTimeText(s));
    if (recordLengthExceeded(m_recordDuration, s))
        stopRecording();
}

void AudioTabController::finished(const QString &file)
{
    if (m_clock) {
        m_clock->stop();
        m_clock.reset();
    }
    // The clock is stopped in any case, but a completion that comes when no recording is marked as
    // running saves nothing.
    if (!m_isRecording)
        return;
    // No file was left behind, so its journal entry is closed here; the block below closes it for
    // a file that exists.
    if (!QFileInfo::exists(file))
        RecordingJournal::end(file);
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        QDir().mkpath(m_settings.defaultVideoPath());
        const QString folder = m_settings.defaultAudioPath();
        QDir().mkpath(folder);
        const QString target =
            QDir(folder).filePath(QStringLiteral("%1.%2").arg(finalBaseName(), QFileInfo(file).suffix()));
        // If the move fails, the recording stays where the recorder wrote it and is listed and
        // revealed from there.
        QString finalFile = file;
        if (const MaybeError error = moveFileNoReplace(file, target))
            logFailure(*error);
        else
            finalFile = target;
        appendRecent(finalFile);
        // The journal knows the recording by the recorder's path, not the final one. It is closed
        // after the move and the listing, so an interruption before this point leaves the entry
        // open.
        RecordingJournal::end(file);
        if (recentListChanged)
            recentListChanged();
        QPointer<AudioTabController> self(this);
        // The reveal runs after resetTab has finished. The path is copied into the lambda, and the
        // hook is looked up at that moment.
        Dispatch::after(0.2, this, [self, finalFile] {
            if (self && self->revealInFileManager)
                self->revealInFileManager(finalFile);
        });
    }
    resetTab();
}

void AudioTabController::resetTab()
{
    m_view->audioRecordTimeLbl->setText(QStringLiteral("00:00:00"));
    m_isRecording = false; // before the mask changes, so that the main controller sees the tab idle
    if (soundRecordingChanged)
        soundRecordingChanged(false);
    if (m_settingMenu)
        m_settingMenu->setEditEnable(true);
    // A set length holds for one recording. This comes after the flag is cleared, because
    // setRecordDuration leaves the time label alone while recording.
    setRecordDuration(-1);
    setIsRecording(false);
    setIsPausing(false);
    m_stopRequested = false;
}

void AudioTabController::pauseAction()
{
    if (!m_isRecording)
        return;
    if (m_isPausing)
        m_recorder->resumeRecording();
    else
        m_recorder->pauseRecording();
    // The button flips the state, while pauseRecording and resumeRecording below each go one way
    // and do nothing if already there.
    setIsPausing(!m_isPausing);
}

void AudioTabController::pauseRecording()
{
    if (m_isRecording && !m_isPausing) {
        m_recorder->pauseRecording();
        setIsPausing(true);
    }
}

void AudioTabController::resumeRecording()
{
    if (m_isRecording && m_isPausing) {
        m_recorder->resumeRecording();
        setIsPausing(false);
    }
}

void AudioTabController::setIsRecording(bool on)
{
    m_isRecording = on;
    AudioTabView *v = m_view;
    setIcon(v->audioRecordBtn, on ? "Group 4.pdf" : "rec.pdf");
    v->audioRecordPauseBtn->setVisible(on);
    const QRect pause = v->audioRecordPauseBtn->geometry();
    // Idle, the record button covers the hidden pause button's place; recording, it moves right by
    // its width plus 10. Both positions derive from the pause button, so repeated calls do not
    // drift.
    v->audioRecordBtn->setGeometry(on ? pause.translated(v->audioRecordBtn->width() + 10, 0) : pause);
    const QRect graph = v->audioGraphView->geometry();
    // QRect::right() is one less than the true edge, hence the + 1. With both buttons 44 wide, the
    // pause button at x 20 and the graph ending at 400, the graph starts at 76 when idle and at
    // 130 when recording; its right edge stays put.
    const int left = v->audioRecordBtn->geometry().right() + 1 + 12;
    v->audioGraphView->setGeometry(left, graph.y(), graph.right() + 1 - left, graph.height());
}

void AudioTabController::setIsPausing(bool on)
{
    m_isPausing = on;
    setIcon(m_view->audioRecordPauseBtn, on ? "record_btn_resume_44.pdf" : "record_btn_pause_44.pdf");
}

// --- the set length ---

void AudioTabController::durationControlAction()
{
    if (m_settingMenu)
        m_settingMenu->setIsVisible(false);
    RecordTimerWindow *timer = RecordTimerWindow::window();
    if (timer->isVisible()) {
        timer->setIsVisible(false);
        return;
    }
    // The last length used is offered again, with a negative saved value shown as 0.
    timer->setDuration(std::max<std::int64_t>(m_settings.audioRecordDuration(), 0));
    timer->setStartControlEnabed(false);
    timer->setDurationControlOpened(m_recordDuration >= 1);
    QPointer<AudioTabController> self(this);
    // This tab's own handlers replace whatever another window left there; it has no disappear handler.
    timer->setHanders(
        this,
        [self](std::int64_t, std::int64_t length) {
            if (!self)
                return;
            // -1 means the length was switched off; the saved value is kept for the next opening.
            if (length != -1)
                self->m_settings.setAudioRecordDuration(length);
            self->setRecordDuration(length);
        },
        nullptr);
    timer->setIsVisible(true);
    timer->orderFront();
}

void AudioTabController::setRecordDuration(std::int64_t d)
{
    m_recordDuration = d;
    // While recording, the label belongs to tick.
    if (!m_isRecording)
        m_view->audioRecordTimeLbl->setText(QStringLiteral("00:00:00"));
    QPushButton *btn = m_view->timeSettingBtn;
    const QRect old = btn->geometry();
    if (d < 1) {
        btn->setText(QString());
        setIcon(btn, "record_ic_timing");
    } else {
        btn->setText(audioRecordTimeText(std::uint64_t(d)));
        btn->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; border: none; }")
                               .arg(colorWithHexString(QStringLiteral("3B99FC")).name()));
        setIcon(btn, "record_ic_timing_blue_18");
    }
    // Measured after text and icon are set. The right edge stays fixed and the button grows to the
    // left: from x 300 and width 24 to a width of 80, it moves to x 244.
    const int width = btn->sizeHint().width();
    btn->setGeometry(old.right() + 1 - width, old.y(), width, old.height());
}

// --- sources ---

void AudioTabController::setRecordType(RecordAudioType type)
{
    // Changes the type and the menu, not the session; the type takes effect at the next
    // setAudioDevice that gets past its early returns.
    m_source.recordType = type;
    updateAudioDevicesMenu();
}

void AudioTabController::setAudioDevices(const std::vector<AudioCaptureDevice> &devices)
{
    m_source.audioDevices = devices;
    const bool listed = m_source.audioDevice &&
                        std::find(devices.begin(), devices.end(), *m_source.audioDevice) != devices.end();
    // A chosen device that is still listed is kept, and a running session on it is left alone. One
    // that has gone is replaced by the automatic microphone. Under an automatic type the argument
    // is ignored.
    setAudioDevice(listed ? m_source.audioDevice : automaticDevice(RecordAudioTypeMicrophone));
}

void AudioTabController::setAudioDevice(const std::optional<AudioCaptureDevice> &device)
{
    const bool automatic = isAutomaticType(m_source.recordType);
    // Nothing to switch: the same listed device is already running. Automatic types go on, since
    // the device behind them may have changed.
    if (device == m_source.audioDevice && !automatic && m_recorder->isRunning()) {
        updateAudioDevicesMenu();
        return;
    }
    // The source is never switched under a recording, and a hidden tab opens no input. The choice
    // passed in is dropped, and the rebuilt menu ticks the source still in force.
    if (m_recorder->isRecording() || m_isRecording || !m_audioTabShown) {
        updateAudioDevicesMenu();
        return;
    }
    std::optional<AudioCaptureDevice> picked;
    if (automatic) {
        // m_source.audioDevice keeps the last listed device here, so the automatic choice does not
        // overwrite it.
        picked = automaticDevice(m_source.recordType);
    } else {
        picked = device ? device : automaticDevice(RecordAudioTypeMicrophone);
        m_source.audioDevice = picked;
    }
    m_view->volumeBtn->setEnabled(m_source.audioDevice.has_value());
    m_view->volumePV->setEnabled(m_source.audioDevice.has_value());
    // Made on the first call that gets this far; until then settingAction has no menu to show.
    if (!m_settingMenu) {
        m_settingMenu = PopMenu::menu();
        QPointer<AudioTabController> self(this);
        m_settingMenu->complention = [self](PopMenu *menu, std::int64_t group, const QString &) {
            if (self)
                self->menuPicked(group, menu->indexOfSelectedForGroup(group));
        };
        m_settingMenu->hiddenHander = [self](PopMenu *) {
            if (self)
                setOpacity(self->m_view->selectIV, 1.0);
        };
    }
    // With no device found, a default record takes its place, and the session's ready report
    // decides whether recording is possible.
    const AudioCaptureDevice wanted = picked.value_or(AudioCaptureDevice{});
    if (!(m_recorder->device() == wanted) || !m_recorder->isRunning()) {
        // Blocks a recording on a session that is not up yet; the callback sets the button by the
        // result.
        m_view->audioRecordBtn->setEnabled(false);
        QPointer<AudioTabController> self(this);
        m_recorder->startSessionWithAudio(wanted, [self](bool ready) {
            if (!self)
                return;
            self->m_view->audioRecordBtn->setEnabled(ready);
            if (ready)
                self->applyCaptureVolume();
        });
    }
    updateAudioDevicesMenu();
}

void AudioTabController::updateAudioDevicesMenu()
{
    // menuPicked later reads row positions against these same fields, so they are refreshed
    // together with the rows. A changed plugKey with old rows would make group 0 mean another
    // group.
    m_source.plugKey = m_context.defaults.boolForKey(QStringLiteral("kEnableAudioPlugKey"));
    m_source.hasLoopback = automaticDevice(RecordAudioTypeSystem).has_value();
    if (!m_settingMenu)
        return;
    m_settingMenu->setItems(soundSourceMenuItems(m_source, NoneRow::Without));
    m_settingMenu->setIsVisible(false);
}

void AudioTabController::settingAction()
{
    if (!m_settingMenu)
        return;
    if (m_settingMenu->isVisible()) {
        m_settingMenu->setIsVisible(false);
        return;
    }
    m_settingMenu->showInView(m_view->sourceBtn);
    // The arrow stays dimmed until the menu's hidden handler sets it back to 1.0.
    setOpacity(m_view->selectIV, 0.6);
}

void AudioTabController::menuPicked(std::int64_t groupIndex, std::size_t checkedIndex)
{
    if (m_settingMenu)
        m_settingMenu->setIsVisible(false);
    const SoundSourcePick pick = soundSourcePick(m_source, groupIndex, checkedIndex, NoneRow::Without);
    switch (pick.kind) {
    case SoundSourcePick::InstallPlugins:
        installPlgins();
        setAudioDevice(m_source.audioDevice); // the rebuilt menu shows the previous tick again
        break;
    case SoundSourcePick::Automatic:
        // The type is stored first, so that setAudioDevice takes its automatic branch and looks
        // the device up itself; the empty argument is not used there.
        m_source.recordType = pick.recordType;
        configAudioForType(0);
        setAudioDevice(std::nullopt);
        break;
    case SoundSourcePick::Device:
        // Without this, a previous automatic type would make setAudioDevice ignore the picked
        // device.
        m_source.recordType = RecordAudioTypeDevice;
        setAudioDevice(pick.device);
        break;
    case SoundSourcePick::NoSound: // the tab's menu has no "None" row
    case SoundSourcePick::Nothing:
        updateAudioDevicesMenu();
        break;
    }
}

// --- volume ---

void AudioTabController::setAudioEnable(bool on)
{
    // Sets the state, the button and its icon; the slider and the capture volume are left to the
    // callers.
    m_volume.audioEnable = on;
    m_view->volumeBtn->setChecked(on);
    setIcon(m_view->volumeBtn, m_volume.imageName());
}

void AudioTabController::audioVolumeAction()
{
    m_volume.toggle();
    setAudioEnable(m_volume.audioEnable);
    m_view->volumePV->setCurrentValue(m_volume.slider);
    applyCaptureVolume();
}

void AudioTabController::sliderMoved(float value)
{
    m_volume.sliderMoved(value);
    setAudioEnable(m_volume.audioEnable);
    // With no source, the new value is just remembered; the ready callback of the next session
    // applies it.
    if (!m_source.audioDevice && !isAutomaticType(m_source.recordType))
        return;
    applyCaptureVolume();
}

void AudioTabController::applyCaptureVolume()
{
    // All channels get the same value, 0 while the sound is off; a recorder reporting no channels
    // is left untouched.
    for (unsigned ch = 0; ch < m_recorder->audioChannelCount(); ++ch)
        m_recorder->setVolume(m_volume.captureVolume(), ch);
}

} // namespace zv
