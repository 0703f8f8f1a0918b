#pragma once
// The capture engine as the camera and cabled-device windows drive it: one session on a picture device
// (a camera with a sound input, or a muxed device that brings its own sound), its preview frames and
// sound levels, then record, pause, resume and stop, with one result per recording.
//
// The window's model talks to this small face rather than to ScreenRecorder itself, so that its steps
// can run against a stand-in in virtual time. makeDeviceCaptureEngine() gives the real engine.
//
// Handlers, as ScreenRecorder has them: the session answer at once or on the main queue (a device that
// is not connected yet is waited for); the result once per started recording on the main queue; levels
// (0 to 50) and preview frames on the main queue. Main thread only.
#include "engine/ScreenRecorder.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class DeviceCaptureEngine {
public:
    using Ready = std::function<void(bool ready)>;
    using Result = ScreenRecorderFinishHandler;

    virtual ~DeviceCaptureEngine() = default;

    // Replaces the running session; refused (answer NO) while a recording runs or without a device.
    virtual bool startSessionWithDevice(const std::optional<CaptureDevice> &device,
                                        const std::optional<CaptureDevice> &audio, Ready ready) = 0;
    virtual void stopSession() = 0;
    virtual bool isRunning() const = 0;
    // Why the last session could not start (kCaptureDeviceDenied, kCaptureDeviceBusy, ...).
    virtual MaybeError sessionError() const = 0;

    virtual void setQuality(int quality) = 0;
    virtual int quality() const = 0;
    virtual unsigned fps() const = 0;
    // The picture size of the session's device; empty while it is not known.
    virtual QSize videoSize() const = 0;
    virtual bool canStartRecord() const = 0;

    virtual void setMaxRecordedDuration(MediaTime limit) = 0;
    // False when the session does not run: nothing records and the result never comes.
    virtual bool startRecordScreenWithComplention(Result result) = 0;
    virtual void pauseRecording() = 0;
    virtual void resumeRecording() = 0;
    virtual void stopRecording() = 0;
    virtual float duration() const = 0;

    virtual unsigned audioChannelCount() const = 0;
    virtual void setVolume(float volume, unsigned channel) = 0;
    virtual float volumeForChannel(unsigned channel) const = 0;
    virtual void setPowerHander(std::function<void(float level)> hander) = 0;
    virtual void setFrameHander(std::function<void(const QImage &frame)> hander) = 0;
};

// The real engine, writing into saveFolder.
std::unique_ptr<DeviceCaptureEngine> makeDeviceCaptureEngine(const QString &saveFolder);

} // namespace zv
