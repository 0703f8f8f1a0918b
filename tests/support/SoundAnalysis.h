#pragma once
// What a listener would notice in a recorded tone, read from the decoded samples (channel 0): stretches
// that drop out, seams where the wave jumps (a cut, a repeat, a click), and the pitch.
#include "support/MediaFixtures.h"

#include <vector>

namespace zv::test {

// Start times of the blocks (10 ms by default) between from and to whose RMS lies below dbfs.
std::vector<double> quietBlocks(const DecodedSound &s, double from, double to, double dbfs = -40, double block = 0.01);

// The largest step between two samples that a mix of sines can make: the sum of amplitude x 2 pi f / rate,
// with room for the coder's noise.
double largestStep(const DecodedSound &s, const std::vector<std::pair<double, double>> &amplitudeAndHz);

// Times between from and to at which the wave steps by more than `limit` from one sample to the next.
std::vector<double> seams(const DecodedSound &s, double from, double to, double limit);

// Cycles per second of the sine on channel 0 between from and to.
double pitchBetween(const DecodedSound &s, double from, double to);

// Amplitude of the sine of that frequency on channel 0 between from and to (a Goertzel filter over each
// tenth of a second, averaged, so a tone a little off its pitch still counts), and the frequency within
// around x (1 +- span) where the amplitude over the whole stretch is greatest: the pitch of one tone of a
// mix.
double toneAmplitude(const DecodedSound &s, double from, double to, double hz);
double peakHz(const DecodedSound &s, double from, double to, double around, double span = 0.05);

// "a b c" of the first few values, for failure messages.
std::string listOf(const std::vector<double> &values, std::size_t most = 10);

} // namespace zv::test
