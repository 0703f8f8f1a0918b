/*
 * Opens recording windows, keeps them while they run and passes their results to the completion
 * object. Cards and menus call the record methods directly; status item requests come through
 * statusHander(), run a moment later in carryOut() and end in the same methods. launch() raises
 * the kind's bit in the host's mask and fills the slot, and clearKind() undoes both once the
 * completion is through. A screen recording's files pass through combineVideo() in between.
 * Callbacks given to windows, the access probe and the status item hold the launcher by QPointer,
 * as they may fire after it is gone.
 */
#include "app/RecordingLauncher.h"

#include "app/DeviceSources.h"
#include "app/RecentRecordings.h"
#include "app/RecordingState.h"
#include "app/ShellPorts.h"
#include "engine/AVCombiner.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "services/contracts/RecordKind.h"
#include "ui/alerts/ExportProgressPanel.h"

#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

namespace zv {

RecordingLauncher::RecordingLauncher(ShellHost &host, QWidget *screenButton, QWidget *iOSDropDown, QObject *parent)
    : QObject(parent), m_host(host), m_screenButton(screenButton), m_iOSDropDown(iOSDropDown)
{
    // The hooks may capture a plain this, because the completion object that stores them is a
    // member and goes with the launcher.
    RecordingCompletion::Hooks hooks;
    hooks.combine = [this](const QString &video, const QString &sound, RecordingCompletion::JoinDone done) {
        combineVideo(video, sound, std::move(done));
    };
    hooks.playWindowWithFile = [this](const QString &file) -> std::shared_ptr<Player> {
        // The factory is looked up at each call, so one registered after construction is found. A
        // null result, also given while quitting, makes finish() go on without a player.
        const auto &factory = WindowFactories::shared().playWindowWithFile;
        return factory && !m_host.quitting() ? factory(file) : nullptr;
    };
    hooks.appendRecent = [this](const QString &path) {
        appendRecent(path);
        emit recentListChanged();
    };
    hooks.restoreMainWindow = [this] { m_host.restoreMainWindow(); };
    hooks.clearKind = [this](int kind) { clearKind(kind); };
    hooks.showMessage = [this](const QString &text) {
        if (m_host.quitting())
            qInfo().noquote() << "not shown while quitting:" << text;
        else
            m_host.ports().showMessage(text);
    };
    m_completion = std::make_unique<RecordingCompletion>(std::move(hooks));
}

// Defined here because the unique_ptr to AVCombiner needs the complete type to delete it, and the
// header only declares that class.
RecordingLauncher::~RecordingLauncher() = default;

// For iOS devices one of the two windows, cable or mirrored, is enough. The sound-only kind has no
// window factory here and yields false.
bool RecordingLauncher::hasWindow(int kind)
{
    const auto &f = WindowFactories::shared();
    switch (kind) {
    case kRecordKindScreen: return bool(f.screenRecorderWindow);
    case kRecordKindCamera: return bool(f.cameraRecorderWindow);
    case kRecordKindIOSDevice: return bool(f.deviceRecorderWindow) || bool(f.airDeviceRecorderWindow);
    default: return false;
    }
}

void RecordingLauncher::post(const char *event, QVariantMap properties)
{
    m_host.ports().postUsageEvent(QString::fromLatin1(event), properties);
}

// The common start of the window kinds. It does nothing when the kind already runs, has no factory
// or the program is quitting. slot must be the launcher's own member for that window, since its
// address is compared below.
void RecordingLauncher::launch(int kind, std::shared_ptr<Recorder> &slot, const WindowFactories::RecorderFactory &factory,
                               const RecordDevice *device)
{
    if ((m_host.recodeType() & kind) || !factory || m_host.quitting())
        return;
    // Raised before the factory runs, so a start request that arrives while the window is being
    // built finds the kind taken. The failure branch takes the bit back, or the kind could not be
    // started again.
    m_host.setRecodeType(m_host.recodeType() | kind);
    std::shared_ptr<Recorder> window = factory();
    if (!window) {
        logFailure("window", 0, QStringLiteral("no recording window of kind %1").arg(kind));
        m_host.setRecodeType(m_host.recodeType() & ~kind);
        return;
    }
    slot = window;
    m_host.miniaturizeMainWindow();
    // Both iOS windows share one kind, so only the slot tells which of them this is.
    const bool air = &slot == &airDeviceRecorder;
    // The window stores the handler, so a shared pointer in it would keep the window alive through
    // itself.
    std::weak_ptr<Recorder> weak = window;
    QPointer<RecordingLauncher> self = this;
    window->complention = [self, weak, kind, air](const QString &video, const QString &sound, const MaybeError &error) {
        if (!self)
            return;
        self->m_completion->complete(kind, air, weak.lock(), video, sound, error);
    };
    // Started last, with slot and handler in place, so that even a window that ends at once
    // reports to the completion.
    if (device)
        window->startWithDevice(*device);
    else
        window->start();
}

// Drops the reference first and changes the mask last, so whatever reacts to the new mask finds
// the slot already empty. Both iOS slots are reset because they share one bit.
void RecordingLauncher::clearKind(int kind)
{
    switch (kind) {
    case kRecordKindScreen: screenRecorder.reset(); break;
    case kRecordKindCamera: cameraRecorder.reset(); break;
    case kRecordKindIOSDevice:
        deviceRecorder.reset();
        airDeviceRecorder.reset();
        break;
    default: break;
    }
    m_host.setRecodeType(m_host.recodeType() & ~kind);
}

void RecordingLauncher::screenRecord()
{
    ShellPorts &ports = m_host.ports();
    // A click while the bubble shows only takes it away.
    const bool hadBubble = ports.bubbleShown();
    // The state was read before this, since hiding erases it and the probe answers later. If
    // access is refused, the click that closed a bubble must not open it again.
    ports.hideBubble();
    post("Screen_Record", {{QStringLiteral("Status"), QStringLiteral("Enter")}});
    QPointer<RecordingLauncher> self = this;
    ports.probeScreenAccess([self, hadBubble](bool allowed) {
        if (!self)
            return;
        // Access comes first: the recording starts even when this same click took a bubble away.
        if (allowed) {
            self->launch(kRecordKindScreen, self->screenRecorder, WindowFactories::shared().screenRecorderWindow, nullptr);
            return;
        }
        ShellPorts &ports = self->m_host.ports();
        // Asked again because a bubble may have come up while the probe was running.
        if (hadBubble || ports.bubbleShown()) {
            ports.hideBubble();
            return;
        }
        // On this desktop the screen can be read in an X11 session; there is no setting to grant.
        ports.showBubble(localized("%1 cannot read the screen:\nscreen recording needs an X11 session.")
                             .arg(QGuiApplication::applicationDisplayName()),
                         self->m_screenButton);
    });
}

void RecordingLauncher::cameraRecod()
{
    m_host.ports().hideBubble();
    post("Camera_Record", {{QStringLiteral("Status"), QStringLiteral("Enter")}});
    launch(kRecordKindCamera, cameraRecorder, WindowFactories::shared().cameraRecorderWindow, nullptr);
}

// Judges by the major number behind a Mac family name, which must be above 5. "MacBookPro11,1"
// leaves "11,1", read as 11, and passes; "MacBookPro5,3" gives 5 and does not. An empty model, one
// with "ADP" in it or one without a listed family name passes unchecked.
bool RecordingLauncher::enableiOSRecorder(const QString &model)
{
    const QString upper = model.toUpper();
    if (upper.isEmpty() || upper.contains(QLatin1String("ADP")))
        return true;
    QString rest = upper;
    bool macModel = false;
    // MACBOOK has to stay behind MACBOOKPRO and MACBOOKAIR. Removed first, it would turn
    // "MACBOOKPRO11,1" into "PRO11,1", which has no leading number and would be refused.
    for (const char *family : {"MACMINI", "MACBOOKPRO", "MACBOOKAIR", "MACPRO", "IMAC", "MACBOOK"}) {
        if (rest.contains(QLatin1String(family)))
            macModel = true;
        rest.remove(QLatin1String(family));
    }
    // Only the older Mac models lack the capture path; other machines have no such limit.
    if (!macModel)
        return true;
    // Only digits at the very start count, so the part after the comma is ignored. A family name
    // with no number behind it counts as 0 and is refused.
    const auto digits = QRegularExpression(QStringLiteral("^\\s*[+-]?\\d+")).match(rest);
    return (digits.hasMatch() ? digits.captured(0).trimmed().toLongLong() : 0) > 5;
}

// Tries the mirrored sender first, then the cable device, then explains itself in a bubble. The
// model rule applies to the cable device alone.
void RecordingLauncher::iOSRecod()
{
    ShellPorts &ports = m_host.ports();
    const auto &factories = WindowFactories::shared();
    const auto &sources = DeviceSources::shared();
    // The chosen device is looked up by its identity: one that has gone since it was chosen is not used.
    if (!airDevice.isNone() && sources.contains(airDevice)) {
        post("iOS_Record", {{QStringLiteral("Status"), QStringLiteral("Enter")}, {QStringLiteral("Mode"), QStringLiteral("Airplay")}});
        launch(kRecordKindIOSDevice, airDeviceRecorder, factories.airDeviceRecorderWindow, &airDevice);
        ports.hideBubble();
        return;
    }
    const bool capable = enableiOSRecorder(ports.modelName());
    if (!iOSDevice.isNone() && sources.contains(iOSDevice) && capable) {
        post("iOS_Record", {{QStringLiteral("Status"), QStringLiteral("Enter")}, {QStringLiteral("Mode"), QStringLiteral("iOS_Device")}});
        launch(kRecordKindIOSDevice, deviceRecorder, factories.deviceRecorderWindow, &iOSDevice);
        ports.hideBubble();
        return;
    }
    // A further click with no usable device closes the bubble instead of showing it again.
    if (ports.bubbleShown()) {
        ports.hideBubble();
        return;
    }
    ports.showBubble(capable ? localized("iOS device is not detected, please\ncheck the WiFi/USB connection.")
                             : localized("This computer cannot record iOS devices on a cable."),
                     m_iOSDropDown);
}

// carryOut() calls this a second after the request, and a start or a quit may have come in
// between; hence the test here and not only at the request.
void RecordingLauncher::startSoundRecording()
{
    if ((m_host.recodeType() & kRecordKindSoundOnly) || m_host.quitting())
        return;
    m_host.startSoundOnly();
}

std::function<void(int, int, const RecordDevice &)> RecordingLauncher::statusHander()
{
    QPointer<RecordingLauncher> self = this;
    return [self](int kind, int action, const RecordDevice &device) {
        if (!self)
            return;
        // Never at once: a request made from inside a menu action or a hot key finishes first.
        Dispatch::after(1.0 / 30.0, self.data(), [self, kind, action, device] {
            if (self)
                self->carryOut(kind, action, device);
        });
    };
}

void RecordingLauncher::carryOut(int kind, int action, const RecordDevice &device)
{
    // Read when the request runs, not when it was made, so the decision rests on what is recording
    // by then.
    const StatusContext ctx{m_host.recodeType(), bool(deviceRecorder), bool(airDeviceRecorder)};
    switch (decideStatusRequest(kind, action, device, ctx)) {
    case StatusCommand::Nothing: break;
    case StatusCommand::LaunchScreen: screenRecord(); break;
    case StatusCommand::LaunchCamera: cameraRecod(); break;
    case StatusCommand::LaunchIOSDevice:
        // One device is set and the other emptied, because iOSRecod() looks at airDevice first: a
        // sender left from an earlier choice would win over the cable device just picked.
        if (device.type == RecordDevice::Type::Capture) {
            airDevice = {};
            iOSDevice = device;
        } else {
            airDevice = device;
            iOSDevice = {};
        }
        iOSRecod();
        break;
    case StatusCommand::LaunchSound:
        m_host.showAudioTab();
        // The start is checked again when it runs: a second start request meanwhile must not stop it.
        Dispatch::after(1.0, this, [this] { startSoundRecording(); });
        break;
    case StatusCommand::PauseScreen:
        // The decision came from the mask, and the slot can still be empty: launch() raises the
        // bit before the window exists. The same holds for the stop cases below.
        if (screenRecorder)
            screenRecorder->pauseAction();
        break;
    case StatusCommand::StopScreen:
        if (screenRecorder)
            screenRecorder->finishWithComplention(nullptr);
        break;
    case StatusCommand::StopCamera:
        if (cameraRecorder)
            cameraRecorder->finishWithComplention(nullptr);
        break;
    case StatusCommand::StopCableDevice:
        if (deviceRecorder)
            deviceRecorder->finishWithComplention(nullptr);
        break;
    case StatusCommand::StopAirDevice:
        if (airDeviceRecorder)
            airDeviceRecorder->finishWithComplention(nullptr);
        break;
    case StatusCommand::StopSound: m_host.stopSoundOnly(); break;
    }
}

void RecordingLauncher::finishAll()
{
    // The braces copy the shared pointers, so a window stays alive through its own finish call
    // even if its completion empties the slot meanwhile.
    for (const auto &w : {screenRecorder, cameraRecorder, deviceRecorder, airDeviceRecorder}) {
        if (w)
            w->finishWithComplention(nullptr);
    }
}

// --- joining ---

ExportProgressPanel *RecordingLauncher::progressPanel() const { return m_progressPanel.data(); }

void RecordingLauncher::combineVideo(const QString &video, const QString &sound, RecordingCompletion::JoinDone complention)
{
    // Without a sound file the answer is an empty path and no error, which sends
    // RecordingCompletion::joined() down its branch that keeps the raw video. It goes through the
    // main queue, so the caller's callback does not run inside its own call.
    if (sound.isEmpty() || !QFileInfo::exists(sound)) {
        Dispatch::main(this, [complention] { complention({}, std::nullopt); });
        return;
    }
    // A panel left from an earlier join is replaced. That join's callbacks hold their own QPointer
    // to it, which turns null when the panel is deleted.
    if (m_progressPanel)
        m_progressPanel->deleteLater();
    m_progressPanel = ExportProgressPanel::panel();
    m_progressPanel->setTitleString(localized("Process Video..."));
    m_progressPanel->setWindowFlag(Qt::WindowStaysOnTopHint, true); // level 24
    // At the top centre of the visible part of its screen.
    QScreen *screen = m_progressPanel->screen() ? m_progressPanel->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const QSize size = m_progressPanel->size();
    // The screen's own offset is added so the panel lands on the right monitor: with a visible
    // area 1920 wide starting at x 1920 and a panel 400 wide, x is 1920 + 760 = 2680.
    m_progressPanel->move(visible.x() + (visible.width() - size.width()) / 2, visible.y());
    m_progressPanel->show();

    if (!m_combiner)
        m_combiner = std::make_unique<AVCombiner>();
    // A copy for the callbacks: a later join puts another panel into the member, and this join
    // must move and hide only its own.
    QPointer<ExportProgressPanel> panel = m_progressPanel;
    m_combiner->combinerWithVideoPath(
        video, sound, true, kAVAssetExportPresetPassthrough,
        [panel](float progress) {
            Dispatch::main([panel, progress] {
                if (panel)
                    panel->setProgress(progress);
            });
        },
        [panel, complention](const QString &path, const MaybeError &error) {
            Dispatch::main([panel, complention, path, error] {
                // The completion runs first, so the panel stays up while the files get their final
                // names. The panel is tested after it, because it may be gone by then.
                complention(path, error);
                if (panel) {
                    panel->hide();
                    panel->deleteLater();
                }
            });
        });
}

} // namespace zv
