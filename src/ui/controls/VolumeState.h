#pragma once
// The volume button's state, free of widgets: the level, sound on or off, the level that switching sound
// on restores, and where the button's slider stands.
//
// Rules: muting (setAudioEnabled(false) while on) remembers the slider's level; switching on moves the
// slider back to the remembered level; setVolume(v) sets all three and switches sound on exactly when
// v > 0.001; a slider movement to 0.001 or below mutes, above it while muted unmutes, and the level is
// the slider's value in either case. Neither setAudioEnabled nor setVolume reports to the owner; only
// slider movements (and the opening of the slider) do.
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace zv::kit {

class VolumeState {
public:
    static constexpr float kMuteThreshold = 0.001f;

    float volume() const { return m_volume; }
    bool audioEnabled() const { return m_audioEnabled; }
    float latestValue() const { return m_latestValue; }
    void setLatestValue(float value) { m_latestValue = value; }
    // Where the slider stands (it starts at 1.0, as a new slider does).
    float sliderValue() const { return m_slider; }

    void setAudioEnabled(bool enabled);
    void setVolume(float volume);
    // The slider was moved to value by the user (it already stands there).
    void sliderMoved(float value);

    // The button's image for the current state.
    QString imageName() const;

private:
    float m_volume = 0.0f;
    bool m_audioEnabled = false;
    float m_latestValue = 1.0f;
    float m_slider = 1.0f;
};

// Where the slider window opens, in y-up screen coordinates: centred on the button, its bottom edge 15
// points below the button's top edge, as large as its content.
QRectF volumePopupFrame(const QRectF &buttonOnScreen, const QSizeF &contentSize);

} // namespace zv::kit
