#pragma once
// Frames whose memory is used again: once every holder of a frame from the pool has let go, its memory
// goes back to the pool instead of to the allocator, and the next frame of that size and format takes
// it. For streams of frames made on many threads (the frame encoder converts each image on a pool
// thread of its own), whose freed buffers the C allocator would otherwise keep in one arena per thread,
// tens of megabytes that stay resident.
//
// Thread-safe. Frames may outlive the pool; their memory is freed when the last one goes.
#include "platform/media/PixelBuffer.h"

#include <mutex>

struct AVBufferPool;

namespace zv {

class FramePool {
public:
    FramePool() = default;
    ~FramePool();
    FramePool(const FramePool &) = delete;
    FramePool &operator=(const FramePool &) = delete;

    // A frame of the given size and format with uninitialised pixels (rows aligned for SIMD code), as
    // PixelBuffer::allocate gives; null when there is no memory. A new size or format starts a new pool.
    PixelBuffer get(int width, int height, AVPixelFormat format);

private:
    std::mutex m_mutex;
    AVBufferPool *m_pool = nullptr;
    int m_width = 0, m_height = 0;
    AVPixelFormat m_format = AV_PIX_FMT_NONE;
    int m_linesize[4] = {};
    std::size_t m_planeOffset[4] = {};
    std::size_t m_bytes = 0;
};

} // namespace zv
