#pragma once
// The sound source of a screen recording: the state behind the panel's sound menu, its rows, what a pick
// means, and the capture device that a source hands to the engine.
//
// recordType is a RecordAudioType: 0 none, 1 microphone, 2 system sound, 3 both (the automatic
// sources, which need the loopback input), 4 the chosen input device. Devices are told apart by their
// unique id (the sound server's source name), so a re-read list keeps the choice.
#include "audio/AudioCaptureDevice.h"
#include "platform/capture/CaptureDevice.h"
#include "ui/menus/PopMenu+Data.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zv {

struct ScreenSoundState {
    int recordType = 4;
    std::optional<AudioCaptureDevice> audioDevice;
    std::vector<AudioCaptureDevice> audioDevices;
    bool plugKey = false;     // the user default "kEnableAudioPlugKey": the automatic group is offered
    bool hasLoopback = false; // a loopback input exists

    // Keeps audioDevice only while the list holds it.
    void setAudioDevices(std::vector<AudioCaptureDevice> devices);
    void setAudioDevice(const std::optional<AudioCaptureDevice> &device);
    // The volume button is enabled, with sound on, exactly for these.
    bool soundChosen() const { return audioDevice.has_value() || (recordType >= 1 && recordType <= 3); }
};

// "Audio Sources (Auto)" (when offered) with the three automatic rows, then "Audio Sources (More)" with
// "None" and every device.
MenuItems screenSoundMenuItems(const ScreenSoundState &state);
// The drop-down face's text.
QString screenSoundTitle(const ScreenSoundState &state);

struct ScreenSoundPick {
    enum Kind { Nothing, InstallPlugins, Automatic, NoSound, Device } kind = Nothing;
    int recordType = 0;
    AudioCaptureDevice device;
};
// A pick of the row at checkedIndex in group groupIndex of a menu of groupCount groups.
ScreenSoundPick screenSoundPick(const ScreenSoundState &state, std::int64_t groupIndex, std::size_t checkedIndex,
                                std::size_t groupCount);

// The device handed to the engine at record time (none for type 0 or a missing device).
std::optional<AudioCaptureDevice> screenSoundDevice(const ScreenSoundState &state);
// The same as the engine takes it.
std::optional<CaptureDevice> engineSoundDevice(const std::optional<AudioCaptureDevice> &device);

} // namespace zv
