/*
 * Sums the sound of several inputs into one stereo stream, cut into pieces of 1024 frames. With
 * more than one input, a push appends to that input's queue and then drains as many pieces as the
 * queue lengths allow, on the pushing thread. One mutex guards the queues and is still held while
 * the output handler runs, so the handler must not push into the same mixer. A mixer with one
 * input uses neither queue nor lock.
 */
#include "platform/capture/SoundMixer.h"

#include <algorithm>

namespace zv {

namespace {
constexpr std::size_t kPiece = 1024;                 // frames per mixed piece
constexpr std::size_t kMaxLag = SoundMixer::kRate / 4;

SoundBuffer toStereo(const SoundBuffer &in)
{
    if (in.channels == 2)
        return in;
    SoundBuffer out;
    out.channels = 2;
    out.sampleRate = in.sampleRate;
    out.time = in.time;
    const std::size_t frames = in.frames();
    out.samples.resize(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // The first channel of a mono or multichannel input goes to both sides.
        const float v = in.samples[i * std::size_t(in.channels)];
        out.samples[i * 2] = v;
        out.samples[i * 2 + 1] = v;
    }
    return out;
}
} // namespace

SoundMixer::SoundMixer(int inputs, SoundHandler output) : m_output(std::move(output)), m_inputs(std::size_t(std::max(inputs, 1))) {}

void SoundMixer::push(int input, const SoundBuffer &buffer)
{
    if (buffer.sampleRate != kRate || buffer.channels < 1 || input < 0 || std::size_t(input) >= m_inputs.size())
        return;
    if (m_inputs.size() == 1) {
        m_output(toStereo(buffer));
        return;
    }
    std::lock_guard lock(m_mutex);
    const SoundBuffer stereo = toStereo(buffer);
    Input &in = m_inputs[std::size_t(input)];
    if (in.fifo.empty())
        in.headTime = stereo.time;
    // Converting to stereo first keeps two samples per frame in the queue, which the halving in
    // drain() relies on.
    in.fifo.insert(in.fifo.end(), stereo.samples.begin(), stereo.samples.end());
    drain();
}

void SoundMixer::drain()
{
    for (;;) {
        std::size_t least = SIZE_MAX, most = 0;
        for (const Input &in : m_inputs) {
            least = std::min(least, in.fifo.size() / 2);
            most = std::max(most, in.fifo.size() / 2);
        }
        // With queues of 1024 and 0 frames this waits. At 12000 (kMaxLag) and 0 it mixes one piece
        // with the empty input as silence, which leaves 10976, and then waits again.
        if (most < kPiece || (least < kPiece && most < kMaxLag))
            return;
        SoundBuffer out;
        out.channels = 2;
        out.sampleRate = kRate;
        out.samples.assign(kPiece * 2, 0.f);
        bool timed = false;
        for (Input &in : m_inputs) {
            const std::size_t take = std::min(in.fifo.size(), kPiece * 2);
            if (take > 0 && !timed) {
                out.time = in.headTime;
                timed = true;
            }
            for (std::size_t i = 0; i < take; ++i)
                out.samples[i] += in.fifo[i];
            in.fifo.erase(in.fifo.begin(), in.fifo.begin() + std::ptrdiff_t(take));
            in.headTime += double(take / 2) / kRate;
        }
        for (float &v : out.samples)
            v = std::clamp(v, -1.f, 1.f);
        m_output(out);
    }
}

} // namespace zv
