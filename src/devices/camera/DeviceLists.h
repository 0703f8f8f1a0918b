#pragma once
// The devices a camera or cabled-device window offers, read anew at every call.
//
//              picture sources                 sound sources                       default of both lists
//   camera     cameras (picture devices)       sound inputs                        first camera; default input
//   cable      muxed devices                   sound inputs, then muxed devices    first muxed device
//
// Only connected devices are listed. A device is known by its unique id; the window compares ids, never
// list positions. Main thread.
#include "devices/camera/DeviceWindowRules.h"

#include <functional>
#include <optional>
#include <vector>

namespace zv {

class DeviceRegistry;

struct DeviceLists {
    std::function<std::vector<CaptureDevice>()> allVideoDevices;
    std::function<std::vector<CaptureDevice>()> allAudioDevices;
    std::function<std::optional<CaptureDevice>()> defaultVideoDevice;
    std::function<std::optional<CaptureDevice>()> defaultAudioDevice;

    // The machine's lists for a kind of window: the device registry's cameras and muxed devices and the
    // sound server's inputs.
    static DeviceLists machine(DeviceWindowKind kind, DeviceRegistry &registry);
};

// The machine's connected picture devices of a kind (cameras, or muxed devices), in the registry's order.
std::vector<CaptureDevice> connectedPictureDevices(DeviceWindowKind kind, DeviceRegistry &registry);

} // namespace zv
