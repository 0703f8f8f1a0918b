#pragma once
// The screen window's sound drop-down over the one sound-source model (services/devices/SoundSources.h):
// its device group starts with "None", and a pick is read against the groups the menu was built with.
#include "services/devices/SoundSources.h"

namespace zv {

using ScreenSoundState = SoundSourceState;
using ScreenSoundPick = SoundSourcePick;

inline MenuItems screenSoundMenuItems(const ScreenSoundState &state) { return soundSourceMenuItems(state, NoneRow::With); }
inline QString screenSoundTitle(const ScreenSoundState &state) { return soundSourceTitle(state); }
// A pick of the row at checkedIndex in group groupIndex of a menu of groupCount groups.
inline ScreenSoundPick screenSoundPick(const ScreenSoundState &state, std::int64_t groupIndex, std::size_t checkedIndex,
                                       std::size_t groupCount)
{
    ScreenSoundState shown = state;
    shown.plugKey = groupCount == 2; // the automatic group was offered
    return soundSourcePick(shown, groupIndex, checkedIndex, NoneRow::With);
}
// The device handed to the engine at record time (none for no sound or a missing device).
inline std::optional<AudioCaptureDevice> screenSoundDevice(const ScreenSoundState &state) { return soundSourceDevice(state); }

} // namespace zv
