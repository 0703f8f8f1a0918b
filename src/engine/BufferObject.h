#pragma once
// One frame on its way from the mirroring receiver to the previews and the frame encoder: a pixel buffer
// kept alive for as long as the object lives (whatever the receiver does with its own reference), and the
// frame's presentation time in seconds. Shared by reference (std::shared_ptr); every accessor may be
// called from any thread.
#include "platform/media/PixelBuffer.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace zv {

class BufferObject {
public:
    // A new object holding the buffer (a null buffer gives an object without one); duration 0.
    static std::shared_ptr<BufferObject> objectForPixbuffer(const PixelBuffer &buffer);

    // Readers share the buffer; setting another gives the old one up.
    PixelBuffer pixBuffer() const;
    void setPixBuffer(const PixelBuffer &buffer);
    float duration() const { return m_duration.load(); }
    void setDuration(float seconds) { m_duration.store(seconds); }

private:
    mutable std::mutex m_mutex;
    PixelBuffer m_buffer;
    std::atomic<float> m_duration{0.0f};
};

} // namespace zv
