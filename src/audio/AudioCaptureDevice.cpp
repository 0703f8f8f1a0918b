/*
 * Lists the sound system's inputs as plain values and finds one by its exact id, asking for the
 * list again at every lookup.
 */
#include "audio/AudioCaptureDevice.h"

#include "platform/sound/AudioSystem.h"

namespace zv {

std::vector<AudioCaptureDevice> AudioCaptureDevice::devices()
{
    std::vector<AudioCaptureDevice> out;
    // No answer from the sound system becomes an empty list, so a lookup then ends in nullopt.
    for (const AudioDeviceInfo &d : AudioSystem::shared().devices(true).value_or(std::vector<AudioDeviceInfo>{}))
        out.push_back({d.uid, d.name, d.transport});
    return out;
}

std::optional<AudioCaptureDevice> AudioCaptureDevice::deviceWithUniqueID(const QString &uniqueID)
{
    if (uniqueID.isEmpty())
        return std::nullopt;
    for (const AudioCaptureDevice &d : devices())
        if (d.uniqueID == uniqueID)
            return d;
    return std::nullopt;
}

} // namespace zv
