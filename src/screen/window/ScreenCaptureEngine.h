#pragma once
// The capture engine as the screen-recording flow drives it: one session on a display (cut to a crop)
// or on one window, then record, pause, resume and stop, with one result per recording.
//
// The flow talks to this small face rather than to ScreenRecorder itself, so that its timed steps can be
// run against a recording stand-in in virtual time. makeScreenCaptureEngine() gives the real engine.
//
// Ready and result handlers: as ScreenRecorder has them (ready at once or on the main queue; the result
// once per started recording, on the main queue). Main thread only.
#include "engine/ScreenRecorder.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace zv {

class ScreenCaptureEngine {
public:
    using Ready = std::function<void(bool ready)>;
    using Result = ScreenRecorderFinishHandler;

    virtual ~ScreenCaptureEngine() = default;

    virtual void setQuality(int quality) = 0;
    virtual void setNeedBestResolution(bool need) = 0;
    // crop: in the display's own pixels, y up (ScreenRecorder's frame).
    virtual bool startSessionWithDisplayID(std::uint32_t displayID, const std::optional<CaptureDevice> &audio,
                                           QRectF crop, bool captureMouseClick, Ready ready) = 0;
    virtual bool startSessionWithWindow(std::uint32_t windowNumber, const std::optional<CaptureDevice> &audio,
                                        Ready ready) = 0;
    virtual void setMaxRecordedDuration(MediaTime limit) = 0;
    virtual bool startRecordScreenWithComplention(Result result) = 0;
    virtual void pauseRecording() = 0;
    virtual void resumeRecording() = 0;
    virtual void stopRecording() = 0;
    virtual void stopSession() = 0;
    virtual bool isRunning() const = 0;
    virtual float duration() const = 0;
    virtual unsigned fps() const = 0;
    virtual unsigned audioChannelCount() const = 0;
    virtual void setVolume(float volume, unsigned channel) = 0;
};

// The real engine, writing into saveFolder.
std::unique_ptr<ScreenCaptureEngine> makeScreenCaptureEngine(const QString &saveFolder);

} // namespace zv
