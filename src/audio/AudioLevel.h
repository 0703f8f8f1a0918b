#pragma once
// Sound levels of the audio-only recorder's meter.
#include <cstddef>
#include <span>

namespace zv {

// What the meter knows of one captured channel for one buffer.
struct ChannelPower {
    bool enabled = true;
    float volume = 1.0f; // the channel's capture volume, 0..1
    float decibels = 0;  // its average power level in dBFS (0 full scale, -inf digital silence)
};

// Average power of one channel of interleaved float samples in dBFS: 20 log10 of the RMS, -inf for silence.
float averagePowerDecibels(std::span<const float> interleaved, std::size_t channels, std::size_t channel);

// The meter level of one buffer, 0 (silence) to 50 (full scale): the mean over enabled channels whose
// volume is above 0.01 of (dB + 100) / 2, 0 when no channel counts. Each channel's level is held to
// -100..0 dB first: digital silence and quiet rooms lie well below -100 dB, and letting them through
// would turn the sum negative and show silence as a loud level.
float meterLevel(std::span<const ChannelPower> channels);

} // namespace zv
