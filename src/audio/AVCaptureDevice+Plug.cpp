/*
 * Turns the routing centre's current choices into capture devices by looking their unique ids up
 * in the list of inputs.
 */
#include "audio/AVCaptureDevice+Plug.h"

#include "audio/AutoAudioCenter.h"
#include "platform/sound/PulseNames.h"

namespace zv {

std::optional<AudioCaptureDevice> defaultMicDevice()
{
    const auto mic = AutoAudioCenter::defaultCenter().defaultInputDevice();
    return mic ? AudioCaptureDevice::deviceWithUniqueID(mic->coreAudioDeviceUID()) : std::nullopt;
}

std::optional<AudioCaptureDevice> plugDevice()
{
    const auto plug = AutoAudioCenter::defaultCenter().plugDevice();
    // The choice is an output, and what it plays is captured from its monitor, so the id is
    // translated before the lookup.
    return plug ? AudioCaptureDevice::deviceWithUniqueID(monitorUIDForOutput(plug->coreAudioDeviceUID()))
                : std::nullopt;
}

std::optional<AudioCaptureDevice> aggDevice()
{
    return AudioCaptureDevice::deviceWithUniqueID(AutoAudioCenter::kAggregateUID);
}

} // namespace zv
