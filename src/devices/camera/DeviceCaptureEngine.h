#pragma once
// The capture engine as the camera and cabled-device windows drive it: one session on a picture device
// (a camera with a sound input, or a muxed device that brings its own sound), its preview frames and
// sound levels, besides what every recording window has of the engine (engine/CaptureEngine.h).
// makeDeviceCaptureEngine() gives the real engine.
//
// A device that is not connected yet is waited for: the session answer then comes on the main queue.
// Levels (0 to 50) and preview frames come on the main queue. Main thread only.
#include "engine/CaptureEngine.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class DeviceCaptureEngine : public CaptureEngine {
public:
    // Replaces the running session; refused (answer NO) while a recording runs or without a device.
    virtual bool startSessionWithDevice(const std::optional<CaptureDevice> &device,
                                        const std::optional<CaptureDevice> &audio, Ready ready) = 0;
    // Why the last session could not start (kCaptureDeviceDenied, kCaptureDeviceBusy, ...).
    virtual MaybeError sessionError() const = 0;

    virtual int quality() const = 0;
    // The picture size of the session's device; empty while it is not known.
    virtual QSize videoSize() const = 0;
    virtual bool canStartRecord() const = 0;

    virtual float volumeForChannel(unsigned channel) const = 0;
    virtual void setPowerHander(std::function<void(float level)> hander) = 0;
    virtual void setFrameHander(std::function<void(const QImage &frame)> hander) = 0;
};

// The real engine, writing into saveFolder.
std::unique_ptr<DeviceCaptureEngine> makeDeviceCaptureEngine(const QString &saveFolder);

} // namespace zv
