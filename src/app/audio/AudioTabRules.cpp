/*
 * Pure volume and clock arithmetic: both AudioVolume methods keep the slider and the on/off flag
 * in step.
 */
#include "app/audio/AudioTabRules.h"

#include "platform/core/Strings.h"

namespace zv {

void AudioVolume::toggle()
{
    audioEnable = !audioEnable;
    if (!audioEnable) {
        latestVolume = slider;
        slider = 0;
    } else {
        slider = latestVolume;
    }
}

// Leaves latestVolume alone: after a drag from 0.8 to 0, toggle brings back the older remembered
// value.
void AudioVolume::sliderMoved(float v)
{
    slider = v;
    if (double(v) <= 0.001 && audioEnable)
        audioEnable = false;
    else if (double(v) > 0.001 && !audioEnable)
        audioEnable = true;
}

// 3725 seconds give 01:02:05; hours grow past two digits.
QString audioRecordTimeText(std::uint64_t s)
{
    return QString::asprintf("%02lu:%02lu:%02lu", (unsigned long)(s / 3600), (unsigned long)(s % 3600 / 60),
                             (unsigned long)(s % 60));
}

} // namespace zv
