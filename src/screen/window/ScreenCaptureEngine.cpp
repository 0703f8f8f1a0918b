#include "screen/window/ScreenCaptureEngine.h"

namespace zv {

namespace {

class RecorderEngine final : public ScreenCaptureEngine {
public:
    explicit RecorderEngine(const QString &saveFolder) { m_recorder.setDefaultSavePath(saveFolder); }

    void setQuality(int quality) override { m_recorder.setQuality(quality); }
    void setNeedBestResolution(bool need) override { m_recorder.setNeedBestResolution(need); }
    bool startSessionWithDisplayID(std::uint32_t displayID, const std::optional<CaptureDevice> &audio, QRectF crop,
                                   bool captureMouseClick, Ready ready) override
    {
        return m_recorder.startSessionWithDisplayID(displayID, audio, crop, captureMouseClick, std::move(ready));
    }
    bool startSessionWithWindow(std::uint32_t windowNumber, const std::optional<CaptureDevice> &audio,
                                Ready ready) override
    {
        return m_recorder.startSessionWithWindow(windowNumber, audio, false, nullptr, std::move(ready));
    }
    void setMaxRecordedDuration(MediaTime limit) override { m_recorder.setMaxRecordedDuration(limit); }
    bool startRecordScreenWithComplention(Result result) override
    {
        return m_recorder.startRecordScreenWithComplention(std::move(result));
    }
    void pauseRecording() override { m_recorder.pauseRecording(); }
    void resumeRecording() override { m_recorder.resumeRecording(); }
    void stopRecording() override { m_recorder.stopRecording(); }
    void stopSession() override { m_recorder.stopSession(); }
    bool isRunning() const override { return m_recorder.isRunning(); }
    float duration() const override { return m_recorder.duration(); }
    unsigned fps() const override { return m_recorder.fps(); }
    unsigned audioChannelCount() const override { return m_recorder.audioChannelCount(); }
    void setVolume(float volume, unsigned channel) override { m_recorder.setVolume(volume, channel); }

private:
    ScreenRecorder m_recorder;
};

} // namespace

std::unique_ptr<ScreenCaptureEngine> makeScreenCaptureEngine(const QString &saveFolder)
{
    return std::make_unique<RecorderEngine>(saveFolder);
}

} // namespace zv
