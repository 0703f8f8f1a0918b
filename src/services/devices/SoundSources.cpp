/*
 * Turns a SoundSourceState into menu rows and a title, a picked position back into its meaning,
 * and the chosen source into a device for the engine. soundSourceMenuItems() and soundSourcePick()
 * have to agree on the layout, so a pick must be read with the state and NoneRow its menu was
 * built from. Changing the rows or their order in one means changing the other.
 */
#include "services/devices/SoundSources.h"

#include "audio/AVCaptureDevice+Plug.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/core/Strings.h"

namespace zv {

namespace {
// Row i stands for RecordAudioTypeMicrophone + i; the menu, the title and the pick all count on
// this order.
const char *const kAutomaticRows[] = {"Microphone", "System Sound", "System Sound & Microphone"};
} // namespace

void SoundSourceState::setAudioDevices(std::vector<AudioCaptureDevice> devices)
{
    audioDevices = std::move(devices);
    setAudioDevice(audioDevice);
}

void SoundSourceState::setAudioDevice(const std::optional<AudioCaptureDevice> &device)
{
    audioDevice.reset();
    if (!device)
        return;
    for (const AudioCaptureDevice &d : audioDevices)
        if (d.uniqueID == device->uniqueID)
            audioDevice = d;
}

MenuItems soundSourceMenuItems(const SoundSourceState &state, NoneRow none)
{
    MenuItems items;
    const QString title = localized("Audio Sources") + QStringLiteral(" (%1)");
    // Without plugKey this group is left out and the device group moves up to index 0.
    if (state.plugKey) {
        const QString suffix =
            state.hasLoopback ? QString() : QStringLiteral(" (%1)").arg(localized("needs setup"));
        MenuItems rows;
        for (int i = 0; i < 3; ++i)
            rows.push_back(itemForTitle(localized(kAutomaticRows[i]) + suffix,
                                        state.recordType == int(RecordAudioTypeMicrophone) + i));
        items.push_back(groupForGroupTitle(title.arg(localized("Auto")), rows));
    }
    // An automatic type leaves every row of the device group unchecked, even while audioDevice is
    // set.
    const bool manual = !isAutomaticType(state.recordType);
    MenuItems rows;
    if (none == NoneRow::With)
        rows.push_back(itemForTitle(localized("None"), manual && !state.audioDevice));
    for (const AudioCaptureDevice &d : state.audioDevices)
        rows.push_back(itemForTitle(d.localizedName, manual && state.audioDevice && state.audioDevice->uniqueID == d.uniqueID));
    items.push_back(groupForGroupTitle(title.arg(localized("More")), rows));
    return items;
}

QString soundSourceTitle(const SoundSourceState &state)
{
    if (isAutomaticType(state.recordType))
        return localized(kAutomaticRows[state.recordType - int(RecordAudioTypeMicrophone)]);
    return state.audioDevice ? state.audioDevice->localizedName : localized("None");
}

SoundSourcePick soundSourcePick(const SoundSourceState &state, std::int64_t groupIndex, std::size_t checkedIndex,
                                NoneRow none)
{
    if (groupIndex == 0 && state.plugKey) {
        // Without a loopback input all three rows lead to the same answer, whichever was picked.
        if (!state.hasLoopback)
            return {SoundSourcePick::InstallPlugins, int(RecordAudioTypeNone), {}};
        if (checkedIndex < 3)
            return {SoundSourcePick::Automatic, int(RecordAudioTypeMicrophone) + int(checkedIndex), {}};
        return {};
    }
    std::size_t device = checkedIndex;
    if (none == NoneRow::With) {
        if (checkedIndex == 0)
            return {SoundSourcePick::NoSound, int(RecordAudioTypeNone), {}};
        // The None row shifts the devices by one: row 2 is audioDevices[1]. Without that row the
        // position is the index itself.
        device = checkedIndex - 1;
    }
    // A position past the last device gives the default pick, Nothing.
    if (device < state.audioDevices.size())
        return {SoundSourcePick::Device, int(RecordAudioTypeDevice), state.audioDevices[device]};
    return {};
}

std::optional<AudioCaptureDevice> soundSourceDevice(const SoundSourceState &state)
{
    // The automatic sources are looked up on each call, while a chosen input device comes from the
    // state.
    switch (state.recordType) {
    case RecordAudioTypeMicrophone: return defaultMicDevice();
    case RecordAudioTypeSystem: return plugDevice();
    case RecordAudioTypeSystemAndMicrophone: return aggDevice();
    case RecordAudioTypeDevice: return state.audioDevice;
    default: return std::nullopt;
    }
}

std::optional<CaptureDevice> engineSoundDevice(const std::optional<AudioCaptureDevice> &device)
{
    if (!device)
        return std::nullopt;
    return DeviceRegistry::soundDevice(device->uniqueID, device->localizedName);
}

} // namespace zv
