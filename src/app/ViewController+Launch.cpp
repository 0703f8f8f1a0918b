/*
 * Turns a request to record into an open recording window, whether it comes from a card, a menu or
 * the status item. The requests for a window meet in one launch routine, which uses the
 * running-recordings mask to refuse a kind that is already running and hands the window's result
 * to the completion object. Sound-only recording bypasses that routine and goes through its own
 * start and stop callbacks. Status requests are delayed briefly and then decided against the mask
 * of that moment. Joining video and sound runs through a combiner whose callbacks are brought back
 * to the main thread before they touch widgets.
 */
#include "app/ViewController.h"

#include "services/contracts/RecordKind.h"
#include "app/DeviceSources.h"
#include "app/SRMenuView.h"
#include "engine/AVCombiner.h"
#include "engine/GeneralSettings.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"
#include "ui/alerts/ExportProgressPanel.h"
#include "ui/menus/BasePopView.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

// The recording launcher: opens the recording windows (from the cards, the menus and the status item),
// carries out the status item's picks, and joins a recording's video and sound behind the progress panel.
namespace zv {

namespace {

// Does nothing when no poster is installed. The function, name and properties are copied into the
// task, so the background thread never reaches into the controller.
void post(const ViewController *vc, const char *event, QVariantMap properties)
{
    if (!vc->postUsageEvent)
        return;
    auto poster = vc->postUsageEvent;
    const QString name = QString::fromLatin1(event);
    Dispatch::global([poster, name, properties] { poster(name, properties); });
}

} // namespace

// Common path for the window recordings. It returns silently if the kind's bit is already set, the
// factory slot is empty or the program is quitting. Otherwise the window is stored in slot, which
// keeps it alive, and started with the device when one is given.
void ViewController::launch(int kind, std::shared_ptr<Recorder> &slot, const WindowFactories::RecorderFactory &factory,
                            const RecordDevice *device)
{
    if ((m_recodeType & kind) || !factory || m_quitting)
        return;
    // The bit is set before the window is built, so a second request arriving during construction
    // is turned away by the check above. Each failure to build must clear it again, or this kind
    // could not be launched any more.
    setRecodeType(m_recodeType | kind);
    std::shared_ptr<Recorder> window = factory();
    if (!window) {
        logFailure("window", 0, QStringLiteral("no recording window of kind %1").arg(kind));
        setRecodeType(m_recodeType & ~kind);
        return;
    }
    slot = window;
    miniaturizeMainWindow();
    // Cabled and mirrored devices share one kind bit, so the mask cannot tell them apart; the
    // address of the slot does.
    const bool air = &slot == &airDeviceRecorder;
    // The callback is stored inside the window itself, so a strong reference here would form a
    // cycle and keep the window alive for good. The lock in the callback yields null if the window
    // has already gone.
    std::weak_ptr<Recorder> weak = window;
    QPointer<ViewController> self = this;
    window->complention = [self, weak, kind, air](const QString &video, const QString &sound, const MaybeError &error) {
        if (!self)
            return;
        self->m_completion->complete(kind, air, weak.lock(), video, sound, error);
    };
    if (device)
        window->startWithDevice(*device);
    else
        window->start();
}

// Launching waits for the answer of the access probe, which may come later, so the callback checks
// that the controller still exists. Without a probe installed nothing is launched. The bubble's
// state is read before it is hidden, because the refusal branch needs to know whether it was up at
// the click.
void ViewController::screenRecord()
{
    // A click while the bubble shows only takes it away.
    const bool hadBubble = bubbleShown && bubbleShown();
    if (hideBubble)
        hideBubble();
    post(this, "Screen_Record", {{QStringLiteral("Status"), QStringLiteral("Enter")}});
    if (!screenAccessProbe)
        return;
    QPointer<ViewController> self = this;
    screenAccessProbe([self, hadBubble](bool allowed) {
        if (!self)
            return;
        if (allowed) {
            self->launch(kRecordKindScreen, self->screenRecorder, WindowFactories::shared().screenRecorderWindow, nullptr);
            return;
        }
        // Access was refused. If the bubble was up at the click, or has come up while the probe
        // was answering, this click counts as dismissing it and the message is not shown again.
        if (hadBubble || (self->bubbleShown && self->bubbleShown())) {
            self->hideBubble();
            return;
        }
        if (self->showBubble)
            // On this desktop the screen can be read in an X11 session; there is no setting to grant.
            self->showBubble(localized("%1 cannot read the screen:\nscreen recording needs an X11 session.")
                                 .arg(QGuiApplication::applicationDisplayName()),
                             self->screenRecodBtn);
    });
}

void ViewController::cameraRecod()
{
    if (hideBubble)
        hideBubble();
    post(this, "Camera_Record", {{QStringLiteral("Status"), QStringLiteral("Enter")}});
    launch(kRecordKindCamera, cameraRecorder, WindowFactories::shared().cameraRecorderWindow, nullptr);
}

// Starts recording the device stored in the menu entry's data; an entry without a device, or with
// one of another type, is ignored. Setting one device field clears the other, because iOSRecod
// tries the mirrored device first and a leftover one would win over the cabled pick.
void ViewController::m_iOSRecord(QAction *sender)
{
    if (!sender || !sender->data().canConvert<RecordDevice>())
        return;
    const RecordDevice device = sender->data().value<RecordDevice>();
    if (device.type == RecordDevice::Type::Capture) {
        iOSDevice = device;
        airDevice = {};
    } else if (device.type == RecordDevice::Type::Air) {
        airDevice = device;
        iOSDevice = {};
    } else {
        return;
    }
    // The card's drop-down shows the device picked from the menu.
    if (m_iOSChoice.choose(device))
        showIOSChoice();
    iOSRecod();
}

// Judges the capture ability from the model name. An empty name, one containing ADP or one of no
// listed family passes; a listed family passes only with a generation above 5. MacBookPro11,3
// leaves "11,3", read as 11, so true; Macmini5,1 gives 5, so false.
bool ViewController::enableiOSRecorder(const QString &model)
{
    const QString upper = model.toUpper();
    if (upper.isEmpty() || upper.contains(QLatin1String("ADP")))
        return true;
    QString rest = upper;
    bool macModel = false;
    // The order matters: MACBOOK must come after its longer variants. Removing it first would turn
    // MACBOOKPRO11,3 into PRO11,3, where no leading number is found.
    for (const char *family : {"MACMINI", "MACBOOKPRO", "MACBOOKAIR", "MACPRO", "IMAC", "MACBOOK"}) {
        if (rest.contains(QLatin1String(family)))
            macModel = true;
        rest.remove(QLatin1String(family));
    }
    // Only the older Mac models lack the capture path; other machines have no such limit.
    if (!macModel)
        return true;
    // Reads only the leading integer, so the part after the comma is ignored. Without a leading
    // number the value is 0 and the model is refused.
    const auto digits = QRegularExpression(QStringLiteral("^\\s*[+-]?\\d+")).match(rest);
    return (digits.hasMatch() ? digits.captured(0).trimmed().toLongLong() : 0) > 5;
}

// Chooses between the two remembered devices: a mirrored device that is still present goes first,
// then a cabled one if the machine is capable. The capability test does not apply to mirrored
// devices. With neither usable, the call toggles an explanatory bubble at the device drop-down.
void ViewController::iOSRecod()
{
    const auto &factories = WindowFactories::shared();
    const auto &sources = DeviceSources::shared();
    // The chosen device is looked up by its identity: one that has gone since it was chosen is not used.
    if (!airDevice.isNone() && sources.contains(airDevice)) {
        post(this, "iOS_Record", {{QStringLiteral("Status"), QStringLiteral("Enter")}, {QStringLiteral("Mode"), QStringLiteral("Airplay")}});
        launch(kRecordKindIOSDevice, airDeviceRecorder, factories.airDeviceRecorderWindow, &airDevice);
        if (hideBubble)
            hideBubble();
        return;
    }
    const bool capable = enableiOSRecorder(modelName ? modelName() : QString());
    if (!iOSDevice.isNone() && sources.contains(iOSDevice) && capable) {
        post(this, "iOS_Record", {{QStringLiteral("Status"), QStringLiteral("Enter")}, {QStringLiteral("Mode"), QStringLiteral("iOS_Device")}});
        launch(kRecordKindIOSDevice, deviceRecorder, factories.deviceRecorderWindow, &iOSDevice);
        if (hideBubble)
            hideBubble();
        return;
    }
    if (bubbleShown && bubbleShown()) {
        hideBubble();
        return;
    }
    // The text depends on the cause: a capable machine is told that no device was found, any other
    // that it cannot record over a cable.
    if (showBubble)
        showBubble(capable ? localized("iOS device is not detected, please\ncheck the WiFi/USB connection.")
                           : localized("This computer cannot record iOS devices on a cable."),
                   iOSDeviceBtn);
}

// The conditions are tested at the moment of the call, so a delayed start that finds the sound
// recording running, or the program quitting, has no effect. The mask is not changed here; the
// recording's own start sets its bit.
void ViewController::startSoundRecording()
{
    if ((m_recodeType & kRecordKindSoundOnly) || !soundRecording.start || m_quitting)
        return;
    soundRecording.start();
}

// The returned function holds only a guarded pointer, so it may outlive the controller and then
// does nothing. The device is copied into the delayed call, since the caller's reference may be
// gone by then.
std::function<void(int, int, const RecordDevice &)> ViewController::statusHander()
{
    QPointer<ViewController> self = this;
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

void ViewController::carryOut(int kind, int action, const RecordDevice &device)
{
    // Built when the request runs, not when it was made. The two window flags are needed because a
    // set device bit alone does not say whether the cabled or the mirrored window is recording.
    const StatusContext ctx{m_recodeType, bool(deviceRecorder), bool(airDeviceRecorder)};
    switch (decideStatusRequest(kind, action, device, ctx)) {
    case StatusCommand::Nothing: break;
    case StatusCommand::LaunchScreen: screenRecord(); break;
    case StatusCommand::LaunchCamera: cameraRecod(); break;
    case StatusCommand::LaunchIOSDevice:
        // Replaces both remembered devices, so the one from an earlier choice cannot be recorded
        // instead. iOSRecod still checks that the new one is present.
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
        // Selecting in the tab switch from code changes only its look and does not call its
        // handler, so the controller's own tab has to be set separately.
        if (m_selectType != 1) {
            menuView->setIndexOfSelected(1);
            setSelectType(1, false);
        }
        // The start is checked again when it runs: a second start request meanwhile must not stop it.
        Dispatch::after(1.0, this, [this] { startSoundRecording(); });
        break;
    case StatusCommand::PauseScreen:
        // The decision is given no flag for the screen window, so an empty slot has to be caught
        // here.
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
    case StatusCommand::StopSound:
        if (soundRecording.stop)
            soundRecording.stop();
        break;
    }
}

// --- joining ---

ExportProgressPanel *ViewController::progressPanel() const { return m_progressPanel.data(); }

// Joins the two files and reports through complention. When there is no sound file to join, it
// reports an empty path without an error, and does so through the main queue, so the caller is not
// re-entered from within this call.
void ViewController::combineVideo(const QString &video, const QString &sound, RecordingCompletion::JoinDone complention)
{
    if (sound.isEmpty() || !QFileInfo::exists(sound)) {
        Dispatch::main(this, [complention] { complention({}, std::nullopt); });
        return;
    }
    if (m_progressPanel)
        m_progressPanel->deleteLater();
    m_progressPanel = ExportProgressPanel::panel();
    m_progressPanel->setTitleString(localized("Process Video..."));
    m_progressPanel->setWindowFlag(Qt::WindowStaysOnTopHint, true); // level 24
    // At the top centre of the visible part of its screen.
    QScreen *screen = m_progressPanel->screen() ? m_progressPanel->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const QSize size = m_progressPanel->size();
    // Centred horizontally and flush with the top: a panel 400 wide on an area 1920 wide starting
    // at x 0 lands at x 760. Adding the area's origin keeps this right on a second screen.
    m_progressPanel->move(visible.x() + (visible.width() - size.width()) / 2, visible.y());
    m_progressPanel->show();

    if (!m_combiner)
        m_combiner = std::make_unique<AVCombiner>();
    QPointer<ViewController> self = this;
    // The callbacks hold their own panel rather than reading m_progressPanel, which a later join
    // replaces. Late progress from an earlier join therefore cannot move the newer panel.
    QPointer<ExportProgressPanel> panel = m_progressPanel;
    m_combiner->combinerWithVideoPath(
        video, sound, true, kAVAssetExportPresetPassthrough,
        [panel](float progress) {
            // Widgets may be used only on the main thread, so the progress value is passed over
            // before the panel is touched.
            Dispatch::main([panel, progress] {
                if (panel)
                    panel->setProgress(progress);
            });
        },
        [self, panel, complention](const QString &path, const MaybeError &error) {
            Dispatch::main([self, panel, complention, path, error] {
                // The result is delivered first, and even if the panel has gone; the panel is
                // hidden only once the receiver has returned.
                complention(path, error);
                if (panel) {
                    panel->hide();
                    panel->deleteLater();
                }
            });
        });
}

} // namespace zv
