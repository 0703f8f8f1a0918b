#pragma once
// Mixes the sound of several inputs into the one stereo track that a recording holds (the track
// combiner takes one sound track). Inputs deliver 48000 Hz float, mono or stereo, on their own threads;
// the mixer lines their pieces up as they arrive and sums them (clipped to full scale). An input that
// falls behind by more than a quarter second is taken as silent for that span, so one stalled device
// cannot hold the recording's sound back. With one input the pieces pass through unchanged (mono
// becomes stereo).
#include <deque>
#include <mutex>
#include <vector>

#include "platform/capture/CaptureTypes.h"

namespace zv {

class SoundMixer {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    SoundMixer(int inputs, SoundHandler output);
    // Any thread. Buffers of another rate are dropped (the sources are opened at kRate).
    void push(int input, const SoundBuffer &buffer);

private:
    struct Input {
        std::deque<float> fifo;  // stereo interleaved
        double headTime = 0;     // capture time of fifo's first frame
    };
    void drain();
    SoundHandler m_output;
    std::mutex m_mutex;
    std::vector<Input> m_inputs;
};

} // namespace zv
