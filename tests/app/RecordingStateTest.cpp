// The running-recordings mask against everything it decides, and the status requests against the mask.
#include "app/RecordingState.h"

#include <gtest/gtest.h>

using namespace zv;

namespace {

RecordingInputs everyWindow(int mask, int cameras = 1, int devices = 1, int tab = 0)
{
    RecordingInputs in;
    in.mask = mask;
    in.selectType = tab;
    in.cameraCount = cameras;
    in.deviceCount = devices;
    in.hasScreenWindow = in.hasCameraWindow = in.hasDeviceWindow = in.hasSoundRecorder = true;
    return in;
}

struct MaskRow {
    int mask;
    int cameras;
    int devices;
    double screenAlpha, cameraAlpha, iOSAlpha;
    bool screen, camera, iOS, audio;    // buttons
    bool iOSMenu;                        // tag-3 item
    bool sleep;
};

} // namespace

TEST(RecordingState, MaskDrivesCardsButtonsMenuItemsAndTheSleepAssertion)
{
    const MaskRow rows[] = {
        // mask cams devs  alphas s/c/i        buttons s c i a    iOSMenu sleep
        {0, 1, 1, 1.0, 1.0, 1.0, true, true, true, true, true, false},
        {1, 1, 1, 0.6, 1.0, 1.0, false, true, true, true, true, true},
        {2, 1, 1, 1.0, 0.6, 1.0, true, false, true, true, true, false},
        {4, 1, 1, 1.0, 1.0, 0.6, true, true, false, true, false, true},
        {8, 1, 1, 1.0, 1.0, 1.0, true, true, true, false, true, false},
        {5, 1, 1, 0.6, 1.0, 0.6, false, true, false, true, false, true},
        {10, 1, 1, 1.0, 0.6, 1.0, true, false, true, false, true, false},
        {15, 1, 1, 0.6, 0.6, 0.6, false, false, false, false, false, true},
        // No camera: the camera card is dimmed and its launchers are off although nothing records.
        {0, 0, 1, 1.0, 0.6, 1.0, true, false, true, true, true, false},
        // No device: the menu item is off, the card's button stays on (it explains that none was found).
        {0, 1, 0, 1.0, 1.0, 1.0, true, true, true, true, false, false},
    };
    for (const MaskRow &r : rows) {
        SCOPED_TRACE(testing::Message() << "mask " << r.mask << " cameras " << r.cameras << " devices " << r.devices);
        const RecordingControls c = recordingControls(everyWindow(r.mask, r.cameras, r.devices));
        EXPECT_DOUBLE_EQ(c.screenCardAlpha, r.screenAlpha);
        EXPECT_DOUBLE_EQ(c.cameraCardAlpha, r.cameraAlpha);
        EXPECT_DOUBLE_EQ(c.iOSCardAlpha, r.iOSAlpha);
        EXPECT_EQ(c.screenButton, r.screen);
        EXPECT_EQ(c.screenMenuItem, r.screen);
        EXPECT_EQ(c.cameraButton, r.camera);
        EXPECT_EQ(c.cameraMenuItem, r.camera);
        EXPECT_EQ(c.iOSButton, r.iOS);
        EXPECT_EQ(c.audioButton, r.audio);
        EXPECT_EQ(c.audioMenuItem, r.audio);
        EXPECT_EQ(c.iOSMenuItem, r.iOSMenu);
        EXPECT_EQ(c.holdSleepAssertion, r.sleep);
    }
}

TEST(RecordingState, RoutingIsResetOnlyWhenNothingRecordsOnTheVideoTab)
{
    EXPECT_TRUE(recordingControls(everyWindow(0, 1, 1, 0)).resetAudioRouting);
    EXPECT_FALSE(recordingControls(everyWindow(0, 1, 1, 1)).resetAudioRouting);
    for (int mask : {1, 2, 4, 8, 5})
        EXPECT_FALSE(recordingControls(everyWindow(mask, 1, 1, 0)).resetAudioRouting) << mask;
}

TEST(RecordingState, LaunchersOfWindowsThisBuildLacksStayDisabled)
{
    RecordingInputs in = everyWindow(0);
    in.hasScreenWindow = in.hasCameraWindow = in.hasDeviceWindow = in.hasSoundRecorder = false;
    const RecordingControls c = recordingControls(in);
    EXPECT_FALSE(c.screenButton || c.screenMenuItem || c.cameraButton || c.cameraMenuItem || c.iOSButton ||
                 c.iOSMenuItem || c.audioButton || c.audioMenuItem);
    // Their cards look disabled too: a card at full strength with a dead button looks half-enabled.
    EXPECT_DOUBLE_EQ(c.screenCardAlpha, 0.6);
    EXPECT_DOUBLE_EQ(c.cameraCardAlpha, 0.6);
    EXPECT_DOUBLE_EQ(c.iOSCardAlpha, 0.6);
    // A window that comes into the build brings its card and launchers to life.
    in.hasCameraWindow = in.hasDeviceWindow = true;
    const RecordingControls later = recordingControls(in);
    EXPECT_DOUBLE_EQ(later.cameraCardAlpha, 1.0);
    EXPECT_DOUBLE_EQ(later.iOSCardAlpha, 1.0);
    EXPECT_TRUE(later.cameraButton && later.cameraMenuItem && later.iOSButton);
}

TEST(RecordingState, StatusRequestsAgainstTheMask)
{
    const RecordDevice cable{RecordDevice::Type::Capture, QStringLiteral("usb-1"), QStringLiteral("Phone")};
    const RecordDevice sender{RecordDevice::Type::Air, QStringLiteral("air-1"), QStringLiteral("Pad")};
    const RecordDevice none;
    struct Row {
        int kind, action;
        RecordDevice device;
        int mask;
        bool cableWindow, airWindow;
        StatusCommand expected;
    };
    using C = StatusCommand;
    const Row rows[] = {
        {1, 0, none, 0, false, false, C::LaunchScreen},
        {1, 0, none, 1, false, false, C::Nothing},    // a start of a running kind
        {2, 0, none, 1, false, false, C::LaunchCamera},
        {2, 0, none, 2, false, false, C::Nothing},
        {4, 0, cable, 0, false, false, C::LaunchIOSDevice},
        {4, 0, sender, 0, false, false, C::LaunchIOSDevice},
        {4, 0, none, 0, false, false, C::Nothing},    // neither a cable device nor a sender
        {4, 0, cable, 4, false, false, C::Nothing},
        {8, 0, none, 0, false, false, C::LaunchSound},
        {8, 0, none, 8, false, false, C::Nothing},
        {1, 1, none, 1, false, false, C::PauseScreen},
        {1, 1, none, 0, false, false, C::Nothing},
        {2, 1, none, 2, false, false, C::Nothing},    // only the screen recording pauses from here
        {4, 1, none, 4, true, false, C::Nothing},
        {8, 1, none, 8, false, false, C::Nothing},
        {1, 2, none, 1, false, false, C::StopScreen},
        {1, 2, none, 0, false, false, C::Nothing},    // a stop of a kind that does not run
        {2, 2, none, 3, false, false, C::StopCamera},
        {4, 2, none, 4, true, true, C::StopCableDevice}, // the cable window first
        {4, 2, none, 4, false, true, C::StopAirDevice},
        {4, 2, none, 4, false, false, C::Nothing},
        {8, 2, none, 8, false, false, C::StopSound},
        {8, 7, none, 8, false, false, C::StopSound},  // any other action stops
        {3, 0, none, 0, false, false, C::Nothing},    // not one kind
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << " action " << r.action << " mask " << r.mask);
        EXPECT_EQ(decideStatusRequest(r.kind, r.action, r.device, {r.mask, r.cableWindow, r.airWindow}), r.expected);
    }
}
