// The windows this build has, each made on the program's context (which outlives them).
#include "app/WindowFactories.h"

#include "devices/air/AirDeviceRecorderWindow.h"
#include "devices/camera/CameraRecorderWindow.h"
#include "devices/camera/DeviceRecorderWindow.h"

#include "services/settings/GeneralSettingWindow.h"
#include "player/PlayWindow.h"
#include "screen/window/ScreenRecorderWindow.h"

namespace zv {

// The function-local static is built on the first call and lives until the program ends, so
// registration and the launchers work on the same set of factories.
WindowFactories &WindowFactories::shared()
{
    static WindowFactories factories;
    return factories;
}

// Only fills the shared factory slots; no window is built until a launcher calls the stored
// function. Each lambda keeps a reference to the context, not a copy, so the context must still be
// alive at every later call.
void WindowFactories::registerBuiltWindows(const AppContext &context)
{
    shared().generalSettingWindow = [&context] { return GeneralSettingWindow::window(context); };
    shared().screenRecorderWindow = [&context] {
        // The deleter uses deleteLater instead of delete, so dropping the last reference from
        // inside one of the window's own callbacks does not destroy it while its code is still
        // running. The downcast is valid because this lambda created exactly that type.
        return std::shared_ptr<Recorder>(ScreenRecorderWindow::window(context),
                                         [](Recorder *w) { static_cast<ScreenRecorderWindow *>(w)->deleteLater(); });
    };
    shared().cameraRecorderWindow = [&context] {
        return std::shared_ptr<Recorder>(CameraRecorderWindow::window(context),
                                         [](Recorder *w) { static_cast<CameraRecorderWindow *>(w)->deleteLater(); });
    };
    shared().deviceRecorderWindow = [&context] {
        return std::shared_ptr<Recorder>(DeviceRecorderWindow::window(context),
                                         [](Recorder *w) { static_cast<DeviceRecorderWindow *>(w)->deleteLater(); });
    };
    // The mirrored-device window closes itself after its result; the shell's reference only lets it go.
    shared().airDeviceRecorderWindow = [&context] {
        return std::shared_ptr<Recorder>(AirDeviceRecorderWindow::window(context),
                                         [](Recorder *w) { static_cast<AirDeviceRecorderWindow *>(w)->deleteLater(); });
    };
    shared().playWindowWithFile = [&context](const QString &f) -> std::shared_ptr<Player> {
        return PlayWindow::windowWithFile(f, context);
    };
}

} // namespace zv
