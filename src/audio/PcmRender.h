#pragma once
// What the PCM player's render block fills, and the slot that hands the block to the audio thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zv {

class AudioUnitPlayer;

// One buffer of interleaved PCM in the player's format.
struct PcmBuffer {
    std::uint32_t numberChannels = 0;
    std::uint32_t dataByteSize = 0;
    void *data = nullptr;
};

// The buffers of one render call. Interleaved PCM needs one, so there is always exactly one.
struct PcmBufferList {
    std::uint32_t numberBuffers = 1;
    PcmBuffer buffers[1];
};

// Where the rendered frames sit in the output's stream.
struct RenderTimeStamp {
    double sampleTime = 0;       // frames rendered before this call
    std::uint64_t hostNanos = 0; // monotonic clock when the call began
};

// Fills `frames` frames into the buffer list and returns 0 (another status is passed on to the output).
// Called on the real-time audio thread: it must not block on locks that other threads hold for long.
using RenderBlock = std::function<int(AudioUnitPlayer *player, std::uint32_t *actionFlags,
                                      const RenderTimeStamp *timeStamp, std::uint32_t busNumber,
                                      std::uint32_t frames, PcmBufferList *buffers)>;

// Holds the render block for one real-time reader. set() runs on the owner's threads and may replace the
// block at any time; render() runs on the audio thread, takes no lock and allocates nothing. A replaced
// block is destroyed only after the audio thread has left every call that could still be using it.
class RenderBlockSlot {
public:
    RenderBlockSlot() = default;
    ~RenderBlockSlot();
    RenderBlockSlot(const RenderBlockSlot &) = delete;
    RenderBlockSlot &operator=(const RenderBlockSlot &) = delete;

    void set(RenderBlock block);
    RenderBlock get() const;

    // Zeroes the buffer, then lets the block (if any) fill it. Returns the block's status, 0 without one.
    int render(AudioUnitPlayer *player, std::uint32_t *flags, const RenderTimeStamp *timeStamp,
               std::uint32_t bus, std::uint32_t frames, PcmBufferList *buffers);

private:
    struct Retired {
        RenderBlock *block;
        std::uint64_t renderedWhenRetired;
    };
    void collect();

    std::atomic<RenderBlock *> m_current{nullptr};
    std::atomic<bool> m_inRender{false};
    std::atomic<std::uint64_t> m_rendered{0}; // completed render calls
    mutable std::mutex m_ownerMutex;          // owner side only; never taken by render()
    std::vector<Retired> m_retired;
};

} // namespace zv
