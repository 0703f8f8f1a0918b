#include "TonePlayer.h"

#include <atomic>
#include <cmath>

#include "platform/sound/AudioPlaybackStream.h"

namespace zv::test {

struct TonePlayer::State {
    AudioPlaybackStream stream;
    std::atomic<bool> on{false};
    std::atomic<bool> wasOn{false};
    std::atomic<double> onset{0};
    double phase = 0;
};

TonePlayer::TonePlayer() : d(std::make_unique<State>()) {}
TonePlayer::~TonePlayer() { d->stream.stop(); }

bool TonePlayer::start(const QString &outputUID)
{
    AudioStreamFormat format;
    format.sample = SampleFormat::Float32;
    format.rate = 48000;
    format.channels = 2;
    State *s = d.get();
    return d->stream.start(outputUID, format, [s](void *out, std::size_t frames) {
        float *f = static_cast<float *>(out);
        const bool on = s->on.load();
        if (on && !s->wasOn.exchange(true))
            s->onset = audioClockNow() + kBufferSeconds;
        if (!on)
            s->wasOn = false;
        for (std::size_t i = 0; i < frames; ++i) {
            const float v = on ? 0.5f * float(std::sin(s->phase)) : 0.f;
            s->phase = std::fmod(s->phase + 2 * M_PI * 1000 / 48000, 2 * M_PI);
            f[2 * i] = v;
            f[2 * i + 1] = v;
        }
    }, {}, kBufferSeconds);
}

void TonePlayer::setOn(bool on) { d->on = on; }
double TonePlayer::lastOnset() const { return d->onset; }

} // namespace zv::test
