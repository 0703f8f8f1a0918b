#pragma once
// CameraRecorderWindow: previews and records a web camera with a sound input (DeviceWindow with the
// camera's steps). A new window on every call of window(), not shown yet; the owner calls start().
#include "devices/camera/DeviceWindow.h"

namespace zv {

class CameraRecorderWindow final : public DeviceWindow {
    Q_OBJECT
public:
    // On the machine's cameras and sound inputs, recording into the settings' video folder.
    static CameraRecorderWindow *window(const AppContext &context);
    // On given lists and engine (tests).
    static CameraRecorderWindow *window(const AppContext &context, DeviceLists lists, DeviceWindowModel::EngineMaker makeEngine);

private:
    CameraRecorderWindow(const AppContext &context, DeviceLists lists, DeviceWindowModel::EngineMaker makeEngine)
        : DeviceWindow(context, DeviceWindowKind::Camera, std::move(lists), std::move(makeEngine)) {}
};

} // namespace zv
