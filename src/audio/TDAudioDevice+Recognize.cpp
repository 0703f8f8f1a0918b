/*
 * Hands an entry's live UID to the table lookups; recognition also depends on its direction and
 * transport.
 */
#include "audio/TDAudioDevice+Recognize.h"

#include "audio/AudioDeviceWords.h"
#include "platform/sound/AudioSystem.h"

namespace zv {

bool isRecognized(const TDAudioDevice &device)
{
    // One lookup supplies both values; a device that is gone is judged by a null UID and transport
    // 0.
    const auto info = device.info();
    const QString uid = info ? info->uid : QString();
    const std::uint32_t transport = info ? info->transport : 0;
    return device.coreAudioIsInput() ? isRecognizedInputUID(uid, transport) : isRecognizedOutputUID(uid, transport);
}

bool isFiltered(const TDAudioDevice &device) { return isFilteredUID(device.coreAudioDeviceUID()); }

} // namespace zv
