#pragma once
// The capture devices of the three automatic sound sources, from the routing centre's choices: the real
// microphone (type 1), the loopback's input side, i.e. the monitor of the loopback output (type 2), and
// the centre's aggregate input (type 3; not built here). Nothing when the device is not listed (yet).
// Main thread.
#include "audio/AudioCaptureDevice.h"

namespace zv {

std::optional<AudioCaptureDevice> defaultMicDevice();
std::optional<AudioCaptureDevice> plugDevice();
std::optional<AudioCaptureDevice> aggDevice();

} // namespace zv
