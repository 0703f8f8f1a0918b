/*
 * Hands out frames whose memory comes from one reference-counted buffer pool, laid out for a
 * single size and format at a time. When a request differs from that layout, get() works out row
 * lengths, plane offsets and buffer size anew and starts another pool. The buffer is taken under
 * the mutex, which guards pool and layout, and wrapped in a frame after it is released.
 */
#include "platform/media/FramePool.h"

#include "platform/media/LibAv.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavutil/buffer.h>
}

namespace zv {
namespace {
constexpr int kAlign = 64; // rows and planes start on cache lines, as SIMD code wants them
// Rounds up to a multiple of 64: 0 stays 0, 1 gives 64 and 65 gives 128.
std::size_t aligned(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
} // namespace

FramePool::~FramePool()
{
    av_buffer_pool_uninit(&m_pool);
}

PixelBuffer FramePool::get(int width, int height, AVPixelFormat format)
{
    if (width <= 0 || height <= 0)
        return {};
    AVBufferRef *buffer = nullptr;
    int linesize[4];
    std::size_t offset[4];
    {
        std::lock_guard lock(m_mutex);
        if (!m_pool || width != m_width || height != m_height || format != m_format) {
            int lines[4];
            if (av_image_fill_linesizes(lines, format, width) < 0)
                return {};
            ptrdiff_t strides[4];
            for (int i = 0; i < 4; ++i) {
                m_linesize[i] = int(aligned(std::size_t(lines[i])));
                strides[i] = m_linesize[i];
            }
            std::size_t sizes[4];
            if (av_image_fill_plane_sizes(sizes, format, height, strides) < 0)
                return {};
            m_bytes = 0;
            for (int i = 0; i < 4; ++i) {
                m_planeOffset[i] = m_bytes;
                m_bytes += aligned(sizes[i]);
            }
            // The pool in use until now is freed once its last frame is given up.
            av_buffer_pool_uninit(&m_pool);
            // The spare kAlign bytes leave room to move the start of the picture up to a boundary,
            // by 63 bytes at most.
            m_pool = av_buffer_pool_init(m_bytes + kAlign, nullptr);
            m_width = width;
            m_height = height;
            m_format = format;
        }
        buffer = m_pool ? av_buffer_pool_get(m_pool) : nullptr;
        // Copied under the lock, since another thread may switch the layout once it is released.
        std::copy(m_linesize, m_linesize + 4, linesize);
        std::copy(m_planeOffset, m_planeOffset + 4, offset);
    }
    if (!buffer)
        return {};
    AVFrame *frame = av_frame_alloc();
    if (!frame) {
        av_buffer_unref(&buffer);
        return {};
    }
    frame->width = width;
    frame->height = height;
    frame->format = format;
    frame->buf[0] = buffer;
    // A buffer that starts 16 bytes past a boundary skips (64 - 16) % 64 = 48 bytes; an aligned
    // one skips 0.
    std::uint8_t *base = buffer->data + (kAlign - reinterpret_cast<std::uintptr_t>(buffer->data) % kAlign) % kAlign;
    for (int i = 0; i < 4; ++i) {
        frame->linesize[i] = linesize[i];
        // A row length of 0 marks a plane that the format does not have.
        frame->data[i] = linesize[i] ? base + offset[i] : nullptr;
    }
    PixelBuffer picture = PixelBuffer::fromFrame(frame);
    av_frame_free(&frame);
    return picture;
}

} // namespace zv
