/*
 * Checks the two steps between samples and a meter reading. averagePowerDecibels takes the RMS
 * power of one channel out of interleaved floats, and meterLevel turns such per-channel decibels
 * into a level from 0 to 50. Both are called directly with fixed input, so no sound device takes
 * part.
 */
#include "audio/AudioLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zv;

TEST(AudioLevel, MeterStaysBetweenSilenceAndFullScale)
{
    struct Row {
        const char *what;
        std::vector<ChannelPower> channels;
        float level;
    };
    const float inf = INFINITY;
    // The levels in range fit (100 + mean dB) / 2 over the channels that count: -20 and -40
    // average to -30, which gives 35.
    const Row rows[] = {
        {"two channels at -20 and -40 dB", {{true, 1, -20}, {true, 1, -40}}, 35},
        {"full scale", {{true, 1, 0}, {true, 1, 0}}, 50},
        {"louder than full scale is held at 50", {{true, 1, 6}}, 50},
        {"every volume at 0.01 or below", {{true, 0.01f, -20}, {true, 0, -10}}, 0},
        {"a disabled channel does not count", {{false, 1, 0}, {true, 1, -60}}, 20},
        {"no channels", {}, 0},
        {"digital silence", {{true, 1, -inf}, {true, 1, -inf}}, 0},
        {"below -100 dB is silence, not a high level", {{true, 1, -120}, {true, 1, -160}}, 0},
        {"not a number", {{true, 1, std::nanf("")}, {true, 1, -20}}, 0},
    };
    for (const Row &r : rows)
        EXPECT_FLOAT_EQ(meterLevel(r.channels), r.level) << r.what;
}

TEST(AudioLevel, AveragePowerOfInterleavedChannels)
{
    // Left: a full-scale square wave (0 dBFS); right: a sine of amplitude 0.1 (-20 dB peak, -23.01 dB RMS).
    std::vector<float> samples;
    // The sine repeats every 100 frames, so 4410 frames hold 44.1 periods; the odd tenth shifts
    // the RMS by less than the 0.01 dB allowed below.
    for (int i = 0; i < 4410; i++) {
        samples.push_back(i % 2 ? 1.0f : -1.0f);
        samples.push_back(0.1f * std::sin(2 * M_PI * 441 * i / 44100.0));
    }
    EXPECT_NEAR(averagePowerDecibels(samples, 2, 0), 0.0, 1e-3);
    EXPECT_NEAR(averagePowerDecibels(samples, 2, 1), -20 - 3.0103, 1e-2);
    const std::vector<float> silence(100, 0.0f);
    EXPECT_EQ(averagePowerDecibels(silence, 2, 0), -INFINITY);
    // Index 2 is past the last of two channels and answers like silence.
    EXPECT_EQ(averagePowerDecibels(silence, 2, 2), -INFINITY);
}
