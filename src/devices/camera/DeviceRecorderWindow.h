#pragma once
// DeviceRecorderWindow: previews and records a muxed capture device, picture and sound from one device
// as a phone on a cable is listed (DeviceWindow with the cable's steps). A new window on every call of
// window(), not shown yet; the owner calls startWithDevice() with the device the user chose.
#include "devices/camera/DeviceWindow.h"

namespace zv {

class DeviceRecorderWindow final : public DeviceWindow {
    Q_OBJECT
public:
    static DeviceRecorderWindow *window(const AppContext &context);
    static DeviceRecorderWindow *window(const AppContext &context, DeviceLists lists, DeviceWindowModel::EngineMaker makeEngine);

    // The quality choice is offered on every machine this runs on (the model test of older machines
    // never says no here); the rule itself is useHignQualityFor.
    static bool useHignQuality() { return ScreenRecorder::useHignQuality(); }

private:
    DeviceRecorderWindow(const AppContext &context, DeviceLists lists, DeviceWindowModel::EngineMaker makeEngine)
        : DeviceWindow(context, DeviceWindowKind::Cable, std::move(lists), std::move(makeEngine)) {}
};

} // namespace zv
