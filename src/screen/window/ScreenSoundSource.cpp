/*
 * Builds the rows of the sound menu from a state, turns a picked row back into a choice, and finds
 * the capture device that choice stands for. The record type ties these together: 1 to 3 are the
 * automatic sources, 4 is a device chosen by hand. Row positions carry the meaning, so the order
 * in which the menu is built and the order in which a pick is read must change together.
 */
#include "screen/window/ScreenSoundSource.h"

#include "audio/AVCaptureDevice+Plug.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/core/Strings.h"

#include <algorithm>

namespace zv {

namespace {
const char *const kAutomaticRows[] = {"Microphone", "System Sound", "System Sound & Microphone"};
bool automatic(int type) { return type >= 1 && type <= 3; }
} // namespace

void ScreenSoundState::setAudioDevices(std::vector<AudioCaptureDevice> devices)
{
    audioDevices = std::move(devices);
    setAudioDevice(audioDevice);
}

void ScreenSoundState::setAudioDevice(const std::optional<AudioCaptureDevice> &device)
{
    audioDevice.reset();
    if (!device)
        return;
    // The choice becomes the list's own entry with the same unique ID, not a copy of the argument;
    // an ID that is not in the list leaves no choice.
    for (const AudioCaptureDevice &d : audioDevices)
        if (d.uniqueID == device->uniqueID)
            audioDevice = d;
}

MenuItems screenSoundMenuItems(const ScreenSoundState &state)
{
    MenuItems items;
    const QString title = localized("Audio Sources") + QStringLiteral(" (%1)");
    if (state.plugKey) {
        const QString suffix =
            state.hasLoopback ? QString() : QStringLiteral(" (%1)").arg(localized("needs setup"));
        MenuItems rows;
        // Row i stands for record type i + 1, so the third row, i = 2, is checked for type 3.
        for (int i = 0; i < 3; ++i)
            rows.push_back(itemForTitle(localized(kAutomaticRows[i]) + suffix, state.recordType == i + 1));
        items.push_back(groupForGroupTitle(title.arg(localized("Auto")), rows));
    }
    // A type outside 1 to 3 counts as manual, so type 0 with no device checks "None", while an
    // automatic type leaves this whole group unchecked.
    const bool manual = !automatic(state.recordType);
    MenuItems rows{itemForTitle(localized("None"), manual && !state.audioDevice)};
    for (const AudioCaptureDevice &d : state.audioDevices)
        rows.push_back(itemForTitle(d.localizedName, manual && state.audioDevice && state.audioDevice->uniqueID == d.uniqueID));
    items.push_back(groupForGroupTitle(title.arg(localized("More")), rows));
    return items;
}

QString screenSoundTitle(const ScreenSoundState &state)
{
    if (automatic(state.recordType))
        return localized(kAutomaticRows[state.recordType - 1]);
    return state.audioDevice ? state.audioDevice->localizedName : localized("None");
}

ScreenSoundPick screenSoundPick(const ScreenSoundState &state, std::int64_t groupIndex, std::size_t checkedIndex,
                                std::size_t groupCount)
{
    ScreenSoundPick pick;
    // Group 0 is the automatic one only when two groups were shown; with a single group, index 0
    // means the device group and falls through.
    if (groupIndex == 0 && groupCount == 2) {
        if (!state.hasLoopback)
            pick.kind = ScreenSoundPick::InstallPlugins;
        else if (checkedIndex < 3)
            pick = {ScreenSoundPick::Automatic, int(checkedIndex) + 1, {}};
        return pick;
    }
    if (checkedIndex == 0)
        return {ScreenSoundPick::NoSound, 0, {}};
    // Row 0 is "None", so device rows are shifted by one: with two devices, row 2 gives
    // audioDevices[1] and row 3 returns the untouched pick.
    if (checkedIndex <= state.audioDevices.size())
        return {ScreenSoundPick::Device, 4, state.audioDevices[checkedIndex - 1]};
    return pick;
}

std::optional<AudioCaptureDevice> screenSoundDevice(const ScreenSoundState &state)
{
    switch (state.recordType) {
    case 1: return defaultMicDevice();
    case 2: return plugDevice();
    case 3: return aggDevice();
    case 4: return state.audioDevice;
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
