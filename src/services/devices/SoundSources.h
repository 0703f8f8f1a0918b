#pragma once
// The sound source of a recording, as both sound menus show it: the screen window's sound drop-down and
// the Audio tab's source menu. The state, the menu's rows, what a pick means, and the capture device a
// source hands to the engine.
//
// recordType is a RecordAudioType: none, microphone, system sound, both (the automatic sources, which
// need the loopback input), or the chosen input device. Devices are told apart by their unique id (the
// sound server's source name), so a re-read list keeps the choice.
#include "audio/AudioCaptureDevice.h"
#include "engine/GeneralSettings.h"
#include "platform/capture/CaptureDevice.h"
#include "ui/menus/PopMenu+Data.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zv {

inline bool isAutomaticType(int recordType)
{
    return recordType >= int(RecordAudioTypeMicrophone) && recordType <= int(RecordAudioTypeSystemAndMicrophone);
}

struct SoundSourceState {
    int recordType = int(RecordAudioTypeDevice); // a RecordAudioType
    std::optional<AudioCaptureDevice> audioDevice;
    std::vector<AudioCaptureDevice> audioDevices;
    bool plugKey = false;     // the user default "kEnableAudioPlugKey": the automatic group is offered
    bool hasLoopback = false; // a loopback input exists

    // Keeps audioDevice only while the list holds it.
    void setAudioDevices(std::vector<AudioCaptureDevice> devices);
    void setAudioDevice(const std::optional<AudioCaptureDevice> &device);
    // The volume button is enabled, with sound on, exactly for these.
    bool soundChosen() const { return audioDevice.has_value() || isAutomaticType(recordType); }
};

// Whether the device group starts with a "None" row (the screen window's menu: a screen recording may
// have no sound; the Audio tab records sound, so it has none).
enum class NoneRow { Without, With };

// "Audio Sources (Auto)" (when offered) with the three automatic rows, then "Audio Sources (More)" with
// "None" (when asked for) and every device under its own name.
MenuItems soundSourceMenuItems(const SoundSourceState &state, NoneRow none);
// The drop-down face's text.
QString soundSourceTitle(const SoundSourceState &state);

struct SoundSourcePick {
    enum Kind { Nothing, InstallPlugins, Automatic, NoSound, Device } kind = Nothing;
    int recordType = int(RecordAudioTypeNone); // Automatic: the automatic type; Device: RecordAudioTypeDevice
    AudioCaptureDevice device;            // Device
};
// A pick of the row at checkedIndex in group groupIndex of a menu built from state.
SoundSourcePick soundSourcePick(const SoundSourceState &state, std::int64_t groupIndex, std::size_t checkedIndex,
                                NoneRow none);

// The device a recording takes its sound from (none for no sound or a missing device).
std::optional<AudioCaptureDevice> soundSourceDevice(const SoundSourceState &state);
// The same as the engine takes it.
std::optional<CaptureDevice> engineSoundDevice(const std::optional<AudioCaptureDevice> &device);

} // namespace zv
