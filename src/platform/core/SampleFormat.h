#pragma once
// Layout of one PCM sample as the sound server, the capture engine and the media writers exchange it:
// packed, interleaved, little-endian (unsigned for 8 bits, signed for the other integers).
#include <cstddef>

namespace zv {

enum class SampleFormat { UInt8, Int16, Int24, Int32, Float32 };

constexpr std::size_t bytesPerSample(SampleFormat format)
{
    switch (format) {
    case SampleFormat::UInt8: return 1;
    case SampleFormat::Int16: return 2;
    case SampleFormat::Int24: return 3;
    case SampleFormat::Int32:
    case SampleFormat::Float32: return 4;
    }
    return 0;
}

} // namespace zv
