// The class methods that build the two windows.
#include "devices/camera/CameraRecorderWindow.h"
#include "devices/camera/DeviceRecorderWindow.h"

#include "engine/GeneralSettings.h"

namespace zv {

namespace {

DeviceWindowModel::EngineMaker settingsEngine(const AppContext &context)
{
    // The path is read when the maker is called, not when it is built, so an engine made later
    // gets the default video path of that moment. The settings are captured by reference and must
    // outlive the maker.
    return [&settings = context.settings] { return makeDeviceCaptureEngine(settings.defaultVideoPath()); };
}

} // namespace

CameraRecorderWindow *CameraRecorderWindow::window(const AppContext &context)
{
    return window(context, DeviceLists::machine(DeviceWindowKind::Camera, context.devices), settingsEngine(context));
}

// The overload above fills in the machine's lists and the settings' engine and ends here. Both
// arrive by value and are moved on into the window, which comes back as a raw pointer from new.
CameraRecorderWindow *CameraRecorderWindow::window(const AppContext &context, DeviceLists lists,
                                                   DeviceWindowModel::EngineMaker makeEngine)
{
    return new CameraRecorderWindow(context, std::move(lists), std::move(makeEngine));
}

DeviceRecorderWindow *DeviceRecorderWindow::window(const AppContext &context)
{
    return window(context, DeviceLists::machine(DeviceWindowKind::Cable, context.devices), settingsEngine(context));
}

DeviceRecorderWindow *DeviceRecorderWindow::window(const AppContext &context, DeviceLists lists,
                                                   DeviceWindowModel::EngineMaker makeEngine)
{
    return new DeviceRecorderWindow(context, std::move(lists), std::move(makeEngine));
}

} // namespace zv
