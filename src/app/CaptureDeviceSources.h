#pragma once
// Fills the shell's device slots (DeviceSources) from the device registry: the cameras for the camera
// card, the muxed devices for the iOS lists. Starts the registry's watch, so that cameras plugged in
// later are seen. Called once when the program is put together.
namespace zv {

class DeviceRegistry;

void installCaptureDeviceSources(DeviceRegistry &registry);

} // namespace zv
