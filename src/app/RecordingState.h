#pragma once
// The running-recordings mask (recodeType) and everything it decides: the look and enables of the
// launch controls, the no-display-sleep assertion and the reset of the audio routing; and the decision
// what a status request (kind, action, device) does. Plain functions of their inputs, so that every
// combination is testable without a window.
#include "services/contracts/RecordDevice.h"
#include "services/contracts/RecordKind.h"

namespace zv {

// What the mask is applied against.
struct RecordingInputs {
    int mask = 0;                 // recodeType
    int selectType = 0;           // shown tab: 0 Video, 1 Audio
    int cameraCount = 0;          // video capture devices present
    int deviceCount = 0;          // cabled devices plus open senders
    // Which launchers this build has (a window that does not exist yet keeps its launcher disabled).
    bool hasScreenWindow = false;
    bool hasCameraWindow = false;
    bool hasDeviceWindow = false; // a cabled-device or a mirrored-device window
    bool hasSoundRecorder = false;
};

struct RecordingControls {
    double screenCardAlpha = 1.0, cameraCardAlpha = 1.0, iOSCardAlpha = 1.0;
    bool screenButton = false;    // screenRecodBtn and its twin tb_screenRecodBtn
    bool cameraButton = false;    // cameraRecodBtn and tb_cameraRecodBtn
    bool iOSButton = false;       // iOSRecordBtn and the device drop-down iOSDeviceBtn
    bool audioButton = false;     // tb_audioRecordBtn
    bool screenMenuItem = false;  // main-menu item with tag 1
    bool cameraMenuItem = false;  // tag 2
    bool iOSMenuItem = false;     // tag 3 (and tb_iOSRecordBtn)
    bool audioMenuItem = false;   // tag 4
    bool holdSleepAssertion = false;
    bool resetAudioRouting = false;
};

RecordingControls recordingControls(const RecordingInputs &in);

// What a status request does, decided when it is carried out (1/30 s after it arrived), so that it always
// sees the mask as it is then.
enum class StatusCommand {
    Nothing,
    LaunchScreen,
    LaunchCamera,
    LaunchIOSDevice, // with the request's device
    LaunchSound,     // switch to the Audio tab, then start the sound recording 1 s later if still idle
    PauseScreen,
    StopScreen,
    StopCamera,
    StopCableDevice,
    StopAirDevice,
    StopSound,
};

struct StatusContext {
    int mask = 0;
    bool hasCableWindow = false; // deviceRecorder
    bool hasAirWindow = false;   // airDeviceRecorder
};

StatusCommand decideStatusRequest(int kind, int action, const RecordDevice &device, const StatusContext &ctx);

} // namespace zv
