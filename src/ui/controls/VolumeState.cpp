/*
 * Moves the volume button's level, mute flag and slider position together; setVolume and
 * sliderMoved both switch sound through setAudioEnabled, which saves or restores the slider's
 * level.
 */
#include "ui/controls/VolumeState.h"

#include "ui/controls/SliderGeometry.h"

namespace zv::kit {

void VolumeState::setAudioEnabled(bool enabled)
{
    // Only a change from on to off saves the level; a repeated mute would otherwise overwrite it
    // with the slider's 0.
    if (!enabled && m_audioEnabled)
        m_latestValue = m_slider;
    m_audioEnabled = enabled;
    m_slider = enabled ? clampUnit(m_latestValue) : 0.0f;
}

void VolumeState::setVolume(float volume)
{
    m_volume = volume;
    m_slider = clampUnit(volume);
    m_latestValue = volume;
    setAudioEnabled(volume > kMuteThreshold);
}

void VolumeState::sliderMoved(float value)
{
    m_slider = clampUnit(value);
    if (value <= kMuteThreshold && m_audioEnabled)
        setAudioEnabled(false);
    else if (value > kMuteThreshold && !m_audioEnabled)
        setAudioEnabled(true);
    m_volume = value;
}

QString VolumeState::imageName() const
{
    return m_audioEnabled ? QStringLiteral("record_ic_sound.pdf") : QStringLiteral("record_ic_sound_none.pdf");
}

// A button spanning y 100 to 124 gets a window whose lower edge is at 124 - 15 = 109.
QRectF volumePopupFrame(const QRectF &buttonOnScreen, const QSizeF &contentSize)
{
    // In the y-up frame the button's top edge is its maximum y.
    return QRectF(buttonOnScreen.center().x() - contentSize.width() / 2, buttonOnScreen.bottom() - 15,
                  contentSize.width(), contentSize.height());
}

} // namespace zv::kit
