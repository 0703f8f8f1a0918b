#pragma once
// The Audio tab's rules beside its source menu (services/devices/SoundSources.h, without a "None" row):
// sound on/off with the volume slider, the clock's text and the set length.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zv {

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
