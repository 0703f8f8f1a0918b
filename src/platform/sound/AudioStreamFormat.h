#pragma once
// Format of the frames a record or playback stream exchanges with its callback: packed, interleaved,
// little-endian samples in the channel order of the server (front left, front right, ...).
#include "platform/core/SampleFormat.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace zv {

struct AudioStreamFormat {
    SampleFormat sample = SampleFormat::Float32;
    std::uint32_t rate = 48000;
    std::uint32_t channels = 2;

    std::size_t bytesPerSample() const { return zv::bytesPerSample(sample); }
    std::size_t bytesPerFrame() const { return bytesPerSample() * channels; }
    bool operator==(const AudioStreamFormat &) const = default;
};

// The clock of stream timestamps: seconds of std::chrono::steady_clock (CLOCK_MONOTONIC), the clock
// the capture engine stamps video frames with.
inline double audioClockNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace zv
