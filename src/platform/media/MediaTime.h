#pragma once
// A media time as a rational number of seconds: value / timescale (a timescale of 0 marks an invalid
// time, which callers use for "no limit").
#include <cstdint>

namespace zv {

struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;

    constexpr bool isValid() const { return timescale > 0; }
    // value / timescale in single precision, as frame times are kept.
    constexpr float secondsFloat() const { return isValid() ? float(value) / float(timescale) : 0.0f; }
    constexpr double seconds() const { return isValid() ? double(value) / double(timescale) : 0.0; }
    static constexpr MediaTime invalid() { return {}; }
};

} // namespace zv
