/*
 * Adapts the screen recorder to the interface that the recording flow drives: RecorderEngine adds
 * the resolution switch and the two ways to start a session to what RecorderCaptureEngine
 * supplies, and hands back the recorder's own answer.
 */
#include "screen/window/ScreenCaptureEngine.h"

namespace zv {

namespace {

class RecorderEngine final : public RecorderCaptureEngine<ScreenCaptureEngine> {
public:
    using RecorderCaptureEngine::RecorderCaptureEngine;

    void setNeedBestResolution(bool need) override { m_recorder.setNeedBestResolution(need); }
    bool startSessionWithDisplayID(std::uint32_t displayID, const std::optional<CaptureDevice> &audio, QRectF crop,
                                   bool captureMouseClick, Ready ready) override
    {
        return m_recorder.startSessionWithDisplayID(displayID, audio, crop, captureMouseClick, std::move(ready));
    }
    bool startSessionWithWindow(std::uint32_t windowNumber, const std::optional<CaptureDevice> &audio,
                                Ready ready) override
    {
        // The interface has no parameters for the third and fourth arguments, so every window
        // session gets these fixed values.
        return m_recorder.startSessionWithWindow(windowNumber, audio, false, nullptr, std::move(ready));
    }
};

} // namespace

std::unique_ptr<ScreenCaptureEngine> makeScreenCaptureEngine(const QString &saveFolder)
{
    return std::make_unique<RecorderEngine>(saveFolder);
}

} // namespace zv
