// Frames whose memory is used again once given up.
#include "platform/media/FramePool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

extern "C" {
#include <libavutil/frame.h>
}

using namespace zv;

namespace {

// Writes every byte of every plane (the sanitizer checks the bounds).
void fill(PixelBuffer &frame, int value)
{
    AVFrame *f = frame.mutableFrame();
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma rows round up: a height of 17 gives 9 rows in planes 1 and 2, so the last odd
        // luma row still has chroma.
        const int h = plane ? (f->height + 1) / 2 : f->height;
        for (int y = 0; y < h; ++y)
            std::memset(f->data[plane] + y * f->linesize[plane], value, std::size_t(f->linesize[plane]));
    }
}

} // namespace

TEST(FramePool, GivenUpFramesAreUsedAgainHeldOnesNeverAndFramesOutliveThePool)
{
    // Held in an optional so that the pool can be destroyed midway while frames from it are still
    // alive.
    std::optional<FramePool> pool(std::in_place);
    PixelBuffer first = pool->get(64, 48, AV_PIX_FMT_YUV420P);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(64, 48));
    EXPECT_TRUE(first.isSoleOwner());
    fill(first, 1);
    const std::uint8_t *memory = first.frame()->data[0];
    // Drops the sole reference; while it was held, the next get() could not hand out the same
    // memory.
    first = PixelBuffer();

    PixelBuffer again = pool->get(64, 48, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(again.frame()->data[0], memory);
    PixelBuffer other = pool->get(64, 48, AV_PIX_FMT_YUV420P);
    EXPECT_NE(other.frame()->data[0], memory);
    for (const PixelBuffer *f : {&again, &other})
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f->frame()->data[1]) % 64, 0u);

    // Another size: frames of that size, the earlier ones untouched.
    fill(again, 2);
    PixelBuffer odd = pool->get(33, 17, AV_PIX_FMT_YUV420P);
    ASSERT_FALSE(odd.isNull());
    EXPECT_EQ(odd.size(), QSize(33, 17));
    fill(odd, 3);
    // Plane 2 is written last by fill(), so a 3 here would mean that odd shares memory with again.
    EXPECT_EQ(again.frame()->data[2][0], 2);

    // From here the frames alone must keep their memory alive; the fills below write through it
    // after the pool is gone.
    pool.reset();
    fill(odd, 4);
    fill(again, 5);
}
