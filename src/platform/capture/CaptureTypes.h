#pragma once
// What the capture layer hands on: picture frames and sound buffers, each stamped on one monotonic clock
// (captureNow), so that the recording side can line picture and sound up and cut pauses out of both.
#include <QImage>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/Error.h"
#include "platform/media/PixelBuffer.h"

namespace zv {

// Monotonic seconds shared by every source of the layer; a change of the wall clock does not move it.
double captureNow();

// One picture and the capture time of the moment it shows. The screen delivers YUV 4:2:0 in the
// encoder's format, cameras and test devices their 32-bit images wrapped without a copy
// (PixelBuffer::fromImage). The pixels are shared, never written once delivered, so frames travel
// between threads by value.
struct VideoFrame {
    PixelBuffer picture;
    double time = 0;
};

// One piece of sound: interleaved 32-bit float samples in [-1, 1], the time of its first sample, and,
// once the capture session has applied its channel volumes, the average power of each channel in
// decibels of full scale (-inf for silence).
struct SoundBuffer {
    std::vector<float> samples;
    int channels = 2;
    int sampleRate = 48000;
    double time = 0;
    std::vector<float> channelPowerDb;

    std::size_t frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
    double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0; }
};

using VideoHandler = std::function<void(const VideoFrame &)>;
using SoundHandler = std::function<void(const SoundBuffer &)>;
using FailureHandler = std::function<void(const Error &)>;

// Error codes of the layer (domain "Capture").
enum CaptureErrorCode {
    kCaptureNoDisplay = 1,      // the X display cannot be opened
    kCaptureMissingExtension,   // SHM, XFixes, Composite or RandR is missing
    kCaptureDisplayGone,        // the recorded monitor is no longer there
    kCaptureWindowGone,         // the recorded window was destroyed
    kCaptureGrabFailed,         // the server refused a grab
    kCaptureDeviceLost,         // a camera or sound device went away while running
    kCaptureDeviceUnavailable,  // a device could not be opened
    kCaptureDeviceDenied,       // the user may not open it (EACCES: not in the "video" group)
    kCaptureDeviceBusy,         // another program holds it (EBUSY)
};
Error captureError(int code, const QString &message);

} // namespace zv
