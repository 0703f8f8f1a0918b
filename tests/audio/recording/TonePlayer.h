/*
 * Generates a continuous sine on the playback stream's thread and sends it to a named output, so
 * that tests have a known sound to record. The loudness can be changed from the test's thread
 * while the tone plays.
 */
#pragma once
// A sine tone played into an output of the test sound server (zv_mic_feed reaches the zv_mic input).
#include "platform/sound/AudioPlaybackStream.h"

#include <atomic>
#include <cmath>

namespace zv::test {

class TonePlayer {
public:
    explicit TonePlayer(float amplitude = 0.5f, double hz = 440) : m_amplitude(amplitude), m_hz(hz) {}
    bool start(const QString &sink = QStringLiteral("zv_mic_feed"))
    {
        return m_stream.start(sink, AudioStreamFormat{SampleFormat::Float32, 48000, 2}, [this](void *out, std::size_t frames, double) {
            auto *f = static_cast<float *>(out);
            // Read once per call, so a new amplitude applies from the next block of frames on.
            const float a = m_amplitude.load(std::memory_order_relaxed);
            for (std::size_t i = 0; i < frames; i++) {
                const float v = a * float(std::sin(m_phase));
                m_phase += 2 * M_PI * m_hz / 48000;
                // Keeps the phase within one turn, so precision does not fade however long the
                // tone plays.
                if (m_phase > 2 * M_PI)
                    m_phase -= 2 * M_PI;
                f[2 * i] = f[2 * i + 1] = v;
            }
        });
    }
    void setAmplitude(float a) { m_amplitude = a; }
    void stop() { m_stream.stop(); }

private:
    AudioPlaybackStream m_stream;
    std::atomic<float> m_amplitude;
    double m_hz;
    double m_phase = 0; // sound thread
};

} // namespace zv::test
