// The class methods that build the two windows.
#include "devices/camera/CameraRecorderWindow.h"
#include "devices/camera/DeviceRecorderWindow.h"

#include "engine/GeneralSettings.h"

namespace zv {

namespace {

DeviceWindowModel::EngineMaker settingsEngine()
{
    return [] { return makeDeviceCaptureEngine(GeneralSettings::defaults().defaultVideoPath()); };
}

} // namespace

CameraRecorderWindow *CameraRecorderWindow::window()
{
    return window(DeviceLists::machine(DeviceWindowKind::Camera), settingsEngine());
}

CameraRecorderWindow *CameraRecorderWindow::window(DeviceLists lists, DeviceWindowModel::EngineMaker makeEngine)
{
    return new CameraRecorderWindow(std::move(lists), std::move(makeEngine));
}

DeviceRecorderWindow *DeviceRecorderWindow::window()
{
    return window(DeviceLists::machine(DeviceWindowKind::Cable), settingsEngine());
}

DeviceRecorderWindow *DeviceRecorderWindow::window(DeviceLists lists, DeviceWindowModel::EngineMaker makeEngine)
{
    return new DeviceRecorderWindow(std::move(lists), std::move(makeEngine));
}

} // namespace zv
