/*
 * Produces a stereo sine tone inside the render callback of a playback stream that keeps running
 * and writes silence while the switch is off. The test's thread and the sound thread share one
 * heap-held state: the switch goes in and the onset time comes out through atomics, while phase
 * and the previous switch value stay with the callback.
 */
#include "TonePlayer.h"

#include <atomic>
#include <cmath>

#include "platform/sound/AudioPlaybackStream.h"

namespace zv::test {

struct TonePlayer::State {
    AudioPlaybackStream stream;
    double hz;
    float amplitude;
    std::atomic<bool> on{false};
    std::atomic<double> onset{0};
    bool wasOn = false; // sound thread
    double phase = 0;   // sound thread
};

TonePlayer::TonePlayer(double hz, float amplitude) : d(std::make_unique<State>())
{
    d->hz = hz;
    d->amplitude = amplitude;
}

TonePlayer::~TonePlayer() { d->stream.stop(); }

bool TonePlayer::start(const QString &outputUID)
{
    constexpr int kRate = 48000;
    AudioStreamFormat format;
    format.sample = SampleFormat::Float32;
    format.rate = kRate;
    format.channels = 2;
    State *s = d.get();
    return d->stream.start(outputUID, format, [s](void *out, std::size_t frames, double heardAt) {
        float *f = static_cast<float *>(out);
        const bool on = s->on.load();
        if (on && !s->wasOn) {
            s->phase = 0; // each beep starts at a rising zero crossing
            s->onset = heardAt;
        }
        s->wasOn = on;
        for (std::size_t i = 0; i < frames; ++i) {
            const float v = on ? s->amplitude * float(std::sin(s->phase)) : 0.f;
            // Wrapping at 2π keeps the phase small, so the sine stays precise on long runs; 1000
            // Hz gives 48 frames a period.
            s->phase = std::fmod(s->phase + 2 * M_PI * s->hz / kRate, 2 * M_PI);
            f[2 * i] = v;
            f[2 * i + 1] = v;
        }
    }, {}, kBufferSeconds);
}

void TonePlayer::setOn(bool on) { d->on = on; }
double TonePlayer::lastOnset() const { return d->onset; }

} // namespace zv::test
