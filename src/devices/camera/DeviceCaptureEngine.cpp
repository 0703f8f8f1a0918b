#include "devices/camera/DeviceCaptureEngine.h"

namespace zv {

namespace {

class RecorderEngine final : public RecorderCaptureEngine<DeviceCaptureEngine> {
public:
    using RecorderCaptureEngine::RecorderCaptureEngine;
    ~RecorderEngine() override
    {
        // The preview layer outlives no window: its handler goes before the engine does.
        m_recorder.previewLayer()->setFrameHander(nullptr);
        m_recorder.setPowerHander(nullptr);
    }

    bool startSessionWithDevice(const std::optional<CaptureDevice> &device, const std::optional<CaptureDevice> &audio,
                                Ready ready) override
    {
        return m_recorder.startSessionWithDevice(device, audio, std::move(ready));
    }
    MaybeError sessionError() const override { return m_recorder.sessionError(); }
    int quality() const override { return m_recorder.quality(); }
    QSize videoSize() const override { return m_recorder.videoSize(); }
    bool canStartRecord() const override { return m_recorder.canStartRecord(); }
    float volumeForChannel(unsigned channel) const override { return m_recorder.volumeForChannel(channel); }
    void setPowerHander(std::function<void(float)> hander) override { m_recorder.setPowerHander(std::move(hander)); }
    void setFrameHander(std::function<void(const QImage &)> hander) override
    {
        m_recorder.previewLayer()->setFrameHander(std::move(hander));
    }
};

} // namespace

std::unique_ptr<DeviceCaptureEngine> makeDeviceCaptureEngine(const QString &saveFolder)
{
    return std::make_unique<RecorderEngine>(saveFolder);
}

} // namespace zv
