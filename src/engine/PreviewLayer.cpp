/*
 * Stores the newest captured picture under a mutex and relays it to a handler through a main-queue
 * task, with an atomic flag keeping further tasks from piling up.
 */
#include "engine/PreviewLayer.h"

#include "platform/core/Dispatch.h"

namespace zv {

void PreviewLayer::setFrameHander(FrameHander hander)
{
    std::lock_guard lock(m_mutex);
    m_hander = std::move(hander);
}

QImage PreviewLayer::currentFrame() const
{
    PixelBuffer frame;
    {
        std::lock_guard lock(m_mutex);
        frame = m_frame;
    }
    return frame.toImage();
}

void PreviewLayer::captureVideo(const VideoFrame &frame)
{
    {
        std::lock_guard lock(m_mutex);
        m_frame = frame.picture;
        if (!m_hander)
            return;
    }
    if (m_noticePending.exchange(true))
        return;
    std::weak_ptr<PreviewLayer> weak = weak_from_this();
    Dispatch::main([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared before the frame is read, so a frame stored after the read queues a new notice
        // instead of going unannounced.
        self->m_noticePending = false;
        FrameHander hander;
        PixelBuffer frame;
        {
            std::lock_guard lock(self->m_mutex);
            hander = self->m_hander;
            frame = self->m_frame;
        }
        // Called outside the lock, so the handler may itself use currentFrame or setFrameHander
        // without deadlocking.
        if (hander && !frame.isNull())
            hander(frame.toImage());
    });
}

} // namespace zv
