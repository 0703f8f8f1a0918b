/*
 * Measures channel 0 of a decoded recording by turning times in seconds into frame numbers and
 * walking the interleaved samples between them. Drop-outs come from block RMS, seams from
 * differences between neighbouring samples, and pitch from timed zero crossings or a Goertzel
 * filter tuned to one frequency. The functions share no state. Those that read samples first
 * return an empty list or 0 when the rate or channel count is zero, and the file-local helpers
 * rely on that.
 */
#include "support/SoundAnalysis.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace zv::test {

namespace {
// Clamped to 0..frames, so an end bound may be one past the last frame and loops must stop before
// it.
std::int64_t frameAt(const DecodedSound &s, double t)
{
    const auto frames = std::int64_t(s.samples.size()) / std::max(1, s.channels);
    return std::clamp<std::int64_t>(std::int64_t(std::llround(t * s.rate)), 0, frames);
}
float sampleAt(const DecodedSound &s, std::int64_t frame) { return s.samples[std::size_t(frame * s.channels)]; }
} // namespace

std::vector<double> quietBlocks(const DecodedSound &s, double from, double to, double dbfs, double block)
{
    std::vector<double> out;
    if (!s.rate || !s.channels)
        return out;
    // Decibels to linear amplitude: -40 gives 0.01.
    const double floor = std::pow(10.0, dbfs / 20.0);
    // The 1e-9 keeps the last whole block when repeated addition has pushed t slightly too high.
    for (double t = from; t + block <= to + 1e-9; t += block) {
        const std::int64_t a = frameAt(s, t), b = frameAt(s, t + block);
        double sum = 0;
        for (std::int64_t i = a; i < b; ++i)
            sum += double(sampleAt(s, i)) * sampleAt(s, i);
        // A block past the end of the recording has no frames and counts as quiet; testing that
        // first also avoids dividing by zero.
        if (b <= a || std::sqrt(sum / double(b - a)) < floor)
            out.push_back(t);
    }
    return out;
}

double largestStep(const DecodedSound &s, const std::vector<std::pair<double, double>> &amplitudeAndHz)
{
    double slope = 0;
    // A sine's steepest slope, per sample: amplitude 0.5 at 440 Hz and rate 48000 gives about
    // 0.029, so the result is about 0.057.
    for (const auto &[amplitude, hz] : amplitudeAndHz)
        slope += amplitude * 2 * M_PI * hz / std::max(1, s.rate);
    return 1.3 * slope + 0.02;
}

std::vector<double> seams(const DecodedSound &s, double from, double to, double limit)
{
    std::vector<double> out;
    if (!s.rate || !s.channels)
        return out;
    const std::int64_t a = frameAt(s, from), b = frameAt(s, to);
    for (std::int64_t i = a; i + 1 < b; ++i)
        if (std::abs(sampleAt(s, i + 1) - sampleAt(s, i)) > limit)
            out.push_back(double(i) / s.rate);
    return out;
}

double pitchBetween(const DecodedSound &s, double from, double to)
{
    if (!s.rate || !s.channels)
        return 0;
    // Rising crossings with hysteresis, timed from the first to the last.
    const std::int64_t a = frameAt(s, from), b = frameAt(s, to);
    long long cycles = 0;
    std::int64_t first = -1, last = -1;
    // Starting inside a positive half wave must not count as a rising crossing.
    bool high = a < b && sampleAt(s, a) > 0;
    for (std::int64_t i = a; i < b; ++i) {
        const float v = sampleAt(s, i);
        if (!high && v > 0.02f) {
            high = true;
            // The first crossing only starts the timing, so 441 crossings make 440 cycles.
            if (first < 0)
                first = i;
            else
                ++cycles;
            last = i;
        } else if (high && v < -0.02f) {
            high = false;
        }
    }
    return last > first ? double(cycles) * s.rate / double(last - first) : 0;
}

namespace {
// The Goertzel filter over the whole stretch: as sharp as the stretch is long.
double goertzel(const DecodedSound &s, std::int64_t a, std::int64_t b, double hz)
{
    const double w = 2 * M_PI * hz / s.rate, coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::int64_t i = a; i < b; ++i) {
        const double s0 = sampleAt(s, i) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Scaling by 2/N turns the filter's magnitude into the sine's amplitude; rounding can leave
    // power just below zero.
    return b > a ? 2 * std::sqrt(std::max(0.0, power)) / double(b - a) : 0;
}
} // namespace

double toneAmplitude(const DecodedSound &s, double from, double to, double hz)
{
    if (!s.rate || !s.channels)
        return 0;
    // Tenths of a second: wide enough (10 Hz) for a tone a little off its pitch.
    double sum = 0;
    int windows = 0;
    // Averaging amplitudes rather than one long sum keeps phase drift between windows from
    // cancelling the tone.
    for (double t = from; t + 0.1 <= to + 1e-9; t += 0.1, ++windows)
        sum += goertzel(s, frameAt(s, t), frameAt(s, t + 0.1), hz);
    return windows ? sum / windows : 0;
}

double peakHz(const DecodedSound &s, double from, double to, double around, double span)
{
    if (!s.rate || !s.channels)
        return 0;
    // A scan in steps of a tenth of the stretch's resolution is finer than 1 % for any stretch of a few
    // hundred cycles.
    const std::int64_t a = frameAt(s, from), b = frameAt(s, to);
    const double step = std::max(0.05, 0.1 / std::max(1e-3, to - from));
    // Starting at -1 lets the first candidate win even in silence, which yields the low end of the
    // range.
    double best = around, bestAmplitude = -1;
    for (double f = around * (1 - span); f <= around * (1 + span); f += step) {
        const double amplitude = goertzel(s, a, b, f);
        if (amplitude > bestAmplitude) {
            bestAmplitude = amplitude;
            best = f;
        }
    }
    return best;
}

std::string listOf(const std::vector<double> &values, std::size_t most)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < values.size() && i < most; ++i)
        out << values[i] << ' ';
    // The bracketed number is the total, not the remainder.
    if (values.size() > most)
        out << "... (" << values.size() << ")";
    return out.str();
}

} // namespace zv::test
