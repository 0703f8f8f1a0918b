#pragma once
// The Audio tab's source menu as records, and what a pick in it means. The source is a RecordAudioType:
// 1 microphone, 2 system sound, 3 both (the automatic sources, routed through the routing centre), 4 a
// listed input device.
#include "audio/AudioCaptureDevice.h"
#include "ui/menus/PopMenu+Data.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zv {

struct AudioSourceState {
    int recordType = 4;
    std::optional<AudioCaptureDevice> audioDevice;
    std::vector<AudioCaptureDevice> audioDevices;
    bool plugKey = false;     // the user default "kEnableAudioPlugKey": the automatic group is offered
    bool hasLoopback = false; // a loopback input exists
};

inline bool isAutomaticType(int recordType) { return recordType >= 1 && recordType <= 3; }

// The automatic group (when offered) and the device group; device rows carry the devices' own names.
MenuItems audioSourceMenuItems(const AudioSourceState &state);

struct AudioSourcePick {
    enum Kind { Nothing, InstallPlugins, Automatic, Device } kind = Nothing;
    int recordType = 0;         // Automatic: 1, 2 or 3
    AudioCaptureDevice device;  // Device
};
// A pick of the row at checkedIndex in group groupIndex of a menu built from state.
AudioSourcePick audioSourcePick(const AudioSourceState &state, std::int64_t groupIndex, std::size_t checkedIndex);

// Sound on/off and the volume slider. The capture volume of every channel is the slider's value while
// the sound is on and 0 while it is off.
struct AudioVolume {
    bool audioEnable = true;
    float latestVolume = 1.0f; // the slider value remembered while the sound is off
    float slider = 1.0f;

    // The sound button: off remembers the slider and sets it to 0; on brings the remembered value back.
    void toggle();
    // The slider moved to v: at most 0.001 turns the sound off, more turns it on.
    void sliderMoved(float v);
    float captureVolume() const { return audioEnable ? slider : 0.0f; }
    const char *imageName() const { return audioEnable ? "ic_sound_nor.pdf" : "ic_sound_none.pdf"; }
};

// "%02lu:%02lu:%02lu" of whole seconds.
QString audioRecordTimeText(std::uint64_t seconds);
// A set length (below 1: none) is over once more whole seconds than it were recorded.
inline bool recordLengthExceeded(std::int64_t recordDuration, std::uint64_t seconds)
{
    return recordDuration >= 1 && seconds > std::uint64_t(recordDuration);
}

} // namespace zv
