#pragma once
// How the shell reaches the windows above it. Each recording window and the player registers its class
// method here when the program is put together (RecordingWindows.cpp); a factory that is not registered
// means that kind of window does not exist in this build, and its launchers stay disabled.
//
//   WindowFactories::shared().screenRecorderWindow = [&context] { return ScreenRecorderWindow::window(context); };
//   WindowFactories::shared().playWindowWithFile = [&context](const QString &f) { return PlayWindow::windowWithFile(f, context); };
//
// Each call makes a new window, not shown yet. The returned pointers are the shell's references: a
// recording window is released after its close(), a player after its completion ran. Windows that are
// QObjects should be released with deleteLater (a custom deleter).
#include "services/contracts/AppContext.h"
#include "services/contracts/Player.h"
#include "services/contracts/Recorder.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace zv {

struct WindowFactories {
    using RecorderFactory = std::function<std::shared_ptr<Recorder>()>;
    RecorderFactory screenRecorderWindow;    // +[ScreenRecorderWindow window]
    RecorderFactory cameraRecorderWindow;    // +[CameraRecorderWindow window]
    RecorderFactory deviceRecorderWindow;    // +[DeviceRecorderWindow window]
    RecorderFactory airDeviceRecorderWindow; // +[AirDeviceRecorderWindow window]
    std::function<std::shared_ptr<Player>(const QString &file)> playWindowWithFile; // +[PlayWindow windowWithFile:]
    // +[GeneralSettingWindow window]: the one settings window, created on the first call, not shown yet.
    std::function<QWidget *()> generalSettingWindow;

    static WindowFactories &shared();
    // Fills shared() with every window this build has (RecordingWindows.cpp), each made on this context,
    // which must outlive every window made.
    static void registerBuiltWindows(const AppContext &context);
};

} // namespace zv
