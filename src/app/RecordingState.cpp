/*
 * Works out from plain values what the recording controls show and what a status item request
 * should do. Both functions change nothing: the caller passes the current state and carries out
 * the answer, as RecordingLauncher::carryOut() does.
 */
#include "app/RecordingState.h"

namespace zv {

RecordingControls recordingControls(const RecordingInputs &in)
{
    const bool screenRuns = in.mask & kRecordKindScreen;
    const bool cameraRuns = in.mask & kRecordKindCamera;
    const bool iOSRuns = in.mask & kRecordKindIOSDevice;
    const bool soundRuns = in.mask & kRecordKindSoundOnly;
    const bool cameraAvailable = !cameraRuns && in.cameraCount > 0;

    RecordingControls c;
    // A card whose window this build does not have is dimmed like one that cannot start now.
    c.screenCardAlpha = screenRuns || !in.hasScreenWindow ? 0.6 : 1.0;
    c.cameraCardAlpha = cameraAvailable && in.hasCameraWindow ? 1.0 : 0.6;
    c.iOSCardAlpha = iOSRuns || !in.hasDeviceWindow ? 0.6 : 1.0;

    c.screenButton = !screenRuns && in.hasScreenWindow;
    c.cameraButton = cameraAvailable && in.hasCameraWindow;
    // The card's button stays enabled without a device: it then explains that none was found.
    c.iOSButton = !iOSRuns && in.hasDeviceWindow;
    c.audioButton = !soundRuns && in.hasSoundRecorder;

    c.screenMenuItem = c.screenButton;
    c.cameraMenuItem = c.cameraButton;
    // Unlike the card's button, the menu item needs a device: with deviceCount 0 and nothing
    // running, iOSButton is true and iOSMenuItem false.
    c.iOSMenuItem = !iOSRuns && in.deviceCount > 0 && in.hasDeviceWindow;
    c.audioMenuItem = c.audioButton;

    c.holdSleepAssertion = screenRuns || iOSRuns;
    // The whole mask must be 0, so a sound-only recording also holds the reset back.
    c.resetAudioRouting = in.mask == 0 && in.selectType != 1;
    return c;
}

StatusCommand decideStatusRequest(int kind, int action, const RecordDevice &device, const StatusContext &ctx)
{
    const bool runs = ctx.mask & kind;
    switch (action) {
    case kStatusActionStart:
        // A repeated start is dropped here, so it neither opens a second window nor stops the
        // running one.
        if (runs)
            return StatusCommand::Nothing;
        switch (kind) {
        case kRecordKindScreen: return StatusCommand::LaunchScreen;
        case kRecordKindCamera: return StatusCommand::LaunchCamera;
        case kRecordKindIOSDevice:
            return device.isNone() ? StatusCommand::Nothing : StatusCommand::LaunchIOSDevice;
        case kRecordKindSoundOnly: return StatusCommand::LaunchSound;
        default: return StatusCommand::Nothing;
        }
    case kStatusActionPause:
        // Only a running screen recording can be paused; for other kinds the request is ignored.
        return kind == kRecordKindScreen && runs ? StatusCommand::PauseScreen : StatusCommand::Nothing;
    // Any action other than start and pause is taken as a stop.
    default:
        if (!runs)
            return StatusCommand::Nothing;
        switch (kind) {
        case kRecordKindScreen: return StatusCommand::StopScreen;
        case kRecordKindCamera: return StatusCommand::StopCamera;
        case kRecordKindIOSDevice:
            // Both iOS windows share one bit, so the open window decides, the cable one first.
            // With the bit up but no window yet, nothing is done.
            if (ctx.hasCableWindow)
                return StatusCommand::StopCableDevice;
            return ctx.hasAirWindow ? StatusCommand::StopAirDevice : StatusCommand::Nothing;
        case kRecordKindSoundOnly: return StatusCommand::StopSound;
        default: return StatusCommand::Nothing;
        }
    }
}

} // namespace zv
