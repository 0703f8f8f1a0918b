/*
 * Measures a captured buffer in two steps: averagePowerDecibels gives the power of one channel,
 * and meterLevel folds the figures of several channels into one meter value.
 */
#include "audio/AudioLevel.h"

#include <algorithm>
#include <cmath>

namespace zv {

float averagePowerDecibels(std::span<const float> interleaved, std::size_t channels, std::size_t channel)
{
    if (channels == 0 || channel >= channels)
        return -INFINITY;
    // Only whole frames count: 7 samples of 2 channels are 3 frames.
    const std::size_t frames = interleaved.size() / channels;
    if (frames == 0)
        return -INFINITY;
    double sum = 0;
    for (std::size_t i = 0; i < frames; i++) {
        const double s = interleaved[i * channels + channel];
        sum += s * s;
    }
    const double rms = std::sqrt(sum / static_cast<double>(frames));
    return rms > 0 ? static_cast<float>(20.0 * std::log10(rms)) : -INFINITY;
}

float meterLevel(std::span<const ChannelPower> channels)
{
    double sum = 0;
    int count = 0;
    for (const ChannelPower &c : channels) {
        // Written as a negated comparison so that a NaN volume is left out too.
        if (!c.enabled || !(c.volume > 0.01f))
            continue;
        double db = c.decibels;
        if (db < -100)
            db = -100;
        else if (db > 0)
            db = 0;
        sum += db + 100; // a NaN stays NaN here and is caught below
        count++;
    }
    if (!std::isfinite(sum))
        sum = 0;
    // Channels at -20 and -60 dB add 80 and 40; 120 / 4 gives 30. With no channel counted it is 0
    // / 2.
    const double level = sum / (count > 0 ? 2.0 * count : 2.0);
    return std::fabs(level) > 500 ? 0.0f : static_cast<float>(std::fabs(level));
}

} // namespace zv
