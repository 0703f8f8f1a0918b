#pragma once
// The capture engine as the screen-recording flow drives it: one session on a display (cut to a crop)
// or on one window, besides what every recording window has of the engine (engine/CaptureEngine.h).
// makeScreenCaptureEngine() gives the real engine. Main thread only.
#include "engine/CaptureEngine.h"

#include <QRectF>

#include <cstdint>
#include <memory>
#include <optional>

namespace zv {

class ScreenCaptureEngine : public CaptureEngine {
public:
    virtual void setNeedBestResolution(bool need) = 0;
    // crop: in the display's own pixels, y up (ScreenRecorder's frame).
    virtual bool startSessionWithDisplayID(std::uint32_t displayID, const std::optional<CaptureDevice> &audio,
                                           QRectF crop, bool captureMouseClick, Ready ready) = 0;
    virtual bool startSessionWithWindow(std::uint32_t windowNumber, const std::optional<CaptureDevice> &audio,
                                        Ready ready) = 0;
};

// The real engine, writing into saveFolder.
std::unique_ptr<ScreenCaptureEngine> makeScreenCaptureEngine(const QString &saveFolder);

} // namespace zv
