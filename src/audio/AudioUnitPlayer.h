#pragma once
// Plays the mirrored device's raw sound: packed, interleaved, signed-integer PCM of the given format to
// the default output, in pull mode. For every buffer the output needs, the buffer is zeroed and the render
// block (if one is set) fills it; without a block the output plays silence.
//
// Threads: the constructor, start(), stop(), setBlock() and the destructor on the owner's threads (not
// inside the block). The block runs on the sound server's real-time thread; the path to it takes no
// lock and allocates nothing, and setBlock() may swap it at any time.
#include "audio/PcmFormat.h"
#include "audio/PcmRender.h"

#include <memory>

namespace zv {

class AudioPlaybackStream;

class AudioUnitPlayer {
public:
    // Sets the player up for that format, not started. packetsPerBuffer is not used. A format the output
    // cannot take is logged; the player exists all the same and start() then answers false.
    AudioUnitPlayer(double sampleRate, int channels, int bitsPerChannel, int packetsPerBuffer);
    ~AudioUnitPlayer();
    AudioUnitPlayer(const AudioUnitPlayer &) = delete;
    AudioUnitPlayer &operator=(const AudioUnitPlayer &) = delete;

    // Starts the output; true when the sound server accepted it (also when it already runs).
    bool start();
    // Stops the output; true once it is stopped. It may be started again.
    bool stop();

    void setBlock(RenderBlock block) { m_slot.set(std::move(block)); }
    RenderBlock block() const { return m_slot.get(); }

    const PcmFormat &audioFormat() const { return m_format; }
    // Stored only.
    bool playing = false;
    float gain = 1.0f;

private:
    PcmFormat m_format;
    bool m_formatUsable = false;
    RenderBlockSlot m_slot;
    std::unique_ptr<AudioPlaybackStream> m_stream;
    std::atomic<std::uint64_t> m_framesRendered{0}; // sound thread
};

} // namespace zv
