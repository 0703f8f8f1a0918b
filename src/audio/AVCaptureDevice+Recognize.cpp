/*
 * Hands a device's unique id, and for recognition its transport too, to the shared word rules.
 */
#include "audio/AVCaptureDevice+Recognize.h"

#include "audio/AudioDeviceWords.h"

namespace zv {

bool isRecognized(const AudioCaptureDevice &device)
{
    return isRecognizedInputUID(device.uniqueID, device.transportType);
}

bool isFiltered(const AudioCaptureDevice &device) { return isFilteredUID(device.uniqueID); }

} // namespace zv
