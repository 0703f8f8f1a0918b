#pragma once
// Energy of decoded sound over stretches of time, for tests that check where sound and silence lie.
#include "support/MediaFixtures.h"

#include <cmath>

namespace zv::test {

// RMS of channel 0 between the two times (seconds); 0 for an empty stretch.
inline double rmsBetween(const DecodedSound &s, double from, double to)
{
    if (!s.rate || !s.channels)
        return 0;
    const auto frames = std::int64_t(s.samples.size()) / s.channels;
    const std::int64_t a = std::max<std::int64_t>(0, std::int64_t(from * s.rate));
    const std::int64_t b = std::min<std::int64_t>(frames, std::int64_t(to * s.rate));
    double sum = 0;
    for (std::int64_t i = a; i < b; i++)
        sum += double(s.samples[i * s.channels]) * s.samples[i * s.channels];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

// The quietest 50 ms window of channel 0 between the two times: shows a gap inside sound.
inline double quietestWindow(const DecodedSound &s, double from, double to)
{
    double quietest = INFINITY;
    for (double t = from; t + 0.05 <= to; t += 0.025)
        quietest = std::min(quietest, rmsBetween(s, t, t + 0.05));
    return quietest;
}

} // namespace zv::test
