/*
 * Exercises RenderBlockSlot, which holds the current render block and runs it on a buffer that was
 * zeroed first. One test checks the samples and the status that come back; the other swaps blocks
 * on one thread while a second thread keeps rendering.
 */
#include "audio/PcmRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace zv;

namespace {
// Stands in for the audio thread's buffer: 64 samples are 32 stereo frames, or 128 bytes. The
// 0x5555 filler is not silence, so zeroing shows. The list points into the vector, so a Render
// must not be copied or its samples grown.
struct Render {
    std::vector<std::int16_t> samples = std::vector<std::int16_t>(64, 0x5555);
    PcmBufferList list;
    Render() { list.buffers[0] = {2, std::uint32_t(samples.size() * 2), samples.data()}; }
    int operator()(RenderBlockSlot &slot) { return slot.render(nullptr, nullptr, nullptr, 0, 32, &list); }
};
} // namespace

TEST(PcmRender, BufferIsZeroedBeforeTheBlockAndSilentWithoutOne)
{
    RenderBlockSlot slot;
    Render r;
    EXPECT_EQ(r(slot), 0);
    EXPECT_EQ(r.samples, std::vector<std::int16_t>(64, 0)) << "no block: silence";

    // Dirties the buffer again; assigning the same size keeps the storage that the list points to.
    r.samples.assign(64, 0x5555);
    slot.set([](AudioUnitPlayer *, std::uint32_t *, const RenderTimeStamp *, std::uint32_t, std::uint32_t frames,
                PcmBufferList *list) {
        EXPECT_EQ(frames, 32u);
        static_cast<std::int16_t *>(list->buffers[0].data)[0] = 7;
        // Any status other than 0 would do; it shows that render() does not replace it.
        return -5;
    });
    EXPECT_EQ(r(slot), -5) << "the block's status is passed on";
    EXPECT_EQ(r.samples[0], 7);
    EXPECT_EQ(r.samples[1], 0) << "what the block leaves alone is silence";
    EXPECT_TRUE(slot.get());

    slot.set(nullptr);
    r.samples.assign(64, 0x5555);
    EXPECT_EQ(r(slot), 0);
    EXPECT_EQ(r.samples, std::vector<std::int16_t>(64, 0));
    EXPECT_FALSE(slot.get());
}

TEST(PcmRender, ReplacingTheBlockWhileTheAudioThreadRendersIsSafe)
{
    // Each block owns data that dies with it; a block freed while a render still runs it shows up under
    // the address sanitizer.
    RenderBlockSlot slot;
    std::atomic<bool> run{true};
    std::atomic<long> calls{0};
    std::thread audio([&] {
        Render r;
        while (run) {
            r(slot);
            calls++;
        }
    });
    for (int i = 0; i < 20000; i++) {
        auto data = std::make_shared<std::vector<std::int16_t>>(64, std::int16_t(i));
        // Each third round clears the slot, so the change to and from no block is raced as well.
        if (i % 3 == 0) {
            slot.set(nullptr);
            continue;
        }
        slot.set([data](AudioUnitPlayer *, std::uint32_t *, const RenderTimeStamp *, std::uint32_t, std::uint32_t,
                        PcmBufferList *list) {
            std::memcpy(list->buffers[0].data, data->data(), list->buffers[0].dataByteSize);
            return 0;
        });
    }
    // The loop above may end before the thread has got going; waiting for 1000 renders makes sure
    // that it really ran.
    while (calls < 1000)
        std::this_thread::yield();
    run = false;
    audio.join();
}
