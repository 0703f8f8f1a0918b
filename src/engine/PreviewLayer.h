#pragma once
// What a recording window shows of its engine's capture: the latest picture of whichever session the
// engine runs now (the same layer object across sessions). Frames arrive on capture threads; the layer
// keeps the newest and tells its handler on the main queue, at most one notice outstanding, so a slow
// window sees fewer frames rather than a growing queue. Frames are kept as they come (the screen's
// are YUV) and made into an image only when one is asked for.
#include <QImage>

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/capture/CaptureSession.h"

namespace zv {

class PreviewLayer final : public CaptureSink, public std::enable_shared_from_this<PreviewLayer> {
public:
    using FrameHander = std::function<void(const QImage &frame)>;
    // Main thread. Called on the main queue with the newest frame.
    void setFrameHander(FrameHander hander);
    // The newest frame as an image (null before the first); any thread.
    QImage currentFrame() const;

    void captureVideo(const VideoFrame &frame) override;

private:
    mutable std::mutex m_mutex;
    PixelBuffer m_frame;
    FrameHander m_hander;
    std::atomic<bool> m_noticePending{false};
};

} // namespace zv
