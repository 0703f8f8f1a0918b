#pragma once
// The player's sound rules, free of widgets and of the engine: the volume slider's value (0 to 1), whether
// sound is on (`audioEnable`), the level the mute button remembers while muted (`latestVolume`), and what
// the engine is told to play at. The bottom bar shows the slider and the button from it and hands the
// engine level and mute flag to the movie's engine, which plays the movie's own sound or the separate
// sound file with them.
//
//   PlayVolume volume;                  // slider 1.0, sound on
//   volume.sliderMoved(0.0f);           // below 0.001: muted
//   volume.audioVolumeAction(duration); // the mute button
//   engine->setVolume(volume.playerVolume()); engine->setMuted(volume.playerMuted());
//
// Rules: a slider value below 0.001 while sound is on mutes, 0.001 or more while muted unmutes; then the
// engine plays at the value, or at 0 while muted. The mute button flips the state; for a movie of at
// least one whole second it also moves the slider: back to the remembered level when sound comes on, and
// to 0 after remembering its value when sound goes off; the engine then plays at the slider's value.
// Muted always means silent: the engine's mute flag follows the state, so a movie too short for the
// slider to move is silenced all the same (its slider and level stay as they were).
#include <QString>

namespace zv {

class PlayVolume {
public:
    static constexpr float kMuteBelow = 0.001f;

    bool audioEnable() const { return m_audioEnable; }
    float latestVolume() const { return m_latestVolume; }
    float sliderValue() const { return m_slider; }
    // What the engine plays at: its level (0 to 1) and its mute flag.
    float playerVolume() const { return m_playerVolume; }
    bool playerMuted() const { return !m_audioEnable; }
    // The mute button's image: "ic_sound_nor.pdf" while sound is on, "ic_sound_none.pdf" while muted.
    QString imageName() const;

    // Sets the state only (the button's state and image follow it); the slider and the level stay.
    void setAudioEnable(bool enable) { m_audioEnable = enable; }
    // The slider was moved to value (it stands there already; clamped to 0...1).
    void sliderMoved(float value);
    // The mute button. durationSeconds is the movie's length (NaN while unknown).
    void audioVolumeAction(double durationSeconds);
    // Puts the slider at value without any other effect (the bar's set-up).
    void setSliderValue(float value);

private:
    bool m_audioEnable = true;
    float m_latestVolume = 0.0f;
    float m_slider = 1.0f;
    float m_playerVolume = 1.0f;
};

} // namespace zv
