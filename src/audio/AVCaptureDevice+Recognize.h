#pragma once
// Recognised and filtered audio capture devices, by the tables of AudioDeviceWords.h.
#include "audio/AudioCaptureDevice.h"

namespace zv {

bool isRecognized(const AudioCaptureDevice &device);
bool isFiltered(const AudioCaptureDevice &device);

} // namespace zv
