#pragma once
// Finds the cameras of the machine through udev (subsystem "video4linux", capture nodes only) and keeps
// the device registry up to date as they are plugged in and out. Runs on the main thread: the udev
// monitor's socket is watched by the Qt event loop.
#include <memory>

namespace zv {

class DeviceRegistry;

class CameraWatch {
public:
    CameraWatch();
    ~CameraWatch();
    // Enumerates the present cameras into the registry and starts watching for changes.
    void start(DeviceRegistry &registry);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace zv
