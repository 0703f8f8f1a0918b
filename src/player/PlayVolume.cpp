#include "player/PlayVolume.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {
float clamped(float value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}
} // namespace

QString PlayVolume::imageName() const
{
    return m_audioEnable ? QStringLiteral("ic_sound_nor.pdf") : QStringLiteral("ic_sound_none.pdf");
}

void PlayVolume::setSliderValue(float value)
{
    m_slider = clamped(value);
}

void PlayVolume::sliderMoved(float value)
{
    m_slider = clamped(value);
    if (m_slider < kMuteBelow && m_audioEnable)
        setAudioEnable(false);
    else if (m_slider >= kMuteBelow && !m_audioEnable)
        setAudioEnable(true);
    m_playerVolume = m_audioEnable ? m_slider : 0.0f;
}

void PlayVolume::audioVolumeAction(double durationSeconds)
{
    setAudioEnable(!m_audioEnable);
    // Only a movie of a whole second or more has its slider moved (a movie still loading has none).
    if (std::isfinite(durationSeconds) && std::trunc(durationSeconds) >= 1) {
        if (m_audioEnable) {
            m_slider = m_latestVolume;
        } else {
            m_latestVolume = m_slider;
            m_slider = 0.0f;
        }
    }
    m_playerVolume = m_slider;
}

} // namespace zv
