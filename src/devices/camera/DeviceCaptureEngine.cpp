/*
 * Puts a ScreenRecorder behind the capture engine interface, so callers depend only on that
 * interface and the factory function at the end. Session, recording and volume calls go straight
 * to one recorder, and its answers come back unchanged. Preview frames take another way: their
 * handler is set on the recorder's preview layer, not on the recorder itself.
 */
#include "devices/camera/DeviceCaptureEngine.h"

namespace zv {

namespace {

class RecorderEngine final : public DeviceCaptureEngine {
public:
    // The folder is set before any session can start. The class offers no way to change it later,
    // so another folder takes a new engine.
    explicit RecorderEngine(const QString &saveFolder) { m_recorder.setDefaultSavePath(saveFolder); }
    ~RecorderEngine() override
    {
        // The preview layer outlives no window: its handler goes before the engine does.
        m_recorder.previewLayer()->setFrameHander(nullptr);
        // Members are destroyed after this body has run, so both handlers are already gone when
        // the recorder is torn down.
        m_recorder.setPowerHander(nullptr);
    }

    bool startSessionWithDevice(const std::optional<CaptureDevice> &device, const std::optional<CaptureDevice> &audio,
                                Ready ready) override
    {
        return m_recorder.startSessionWithDevice(device, audio, std::move(ready));
    }
    void stopSession() override { m_recorder.stopSession(); }
    bool isRunning() const override { return m_recorder.isRunning(); }
    MaybeError sessionError() const override { return m_recorder.sessionError(); }
    void setQuality(int quality) override { m_recorder.setQuality(quality); }
    int quality() const override { return m_recorder.quality(); }
    unsigned fps() const override { return m_recorder.fps(); }
    QSize videoSize() const override { return m_recorder.videoSize(); }
    bool canStartRecord() const override { return m_recorder.canStartRecord(); }
    void setMaxRecordedDuration(MediaTime limit) override { m_recorder.setMaxRecordedDuration(limit); }
    bool startRecordScreenWithComplention(Result result) override
    {
        return m_recorder.startRecordScreenWithComplention(std::move(result));
    }
    void pauseRecording() override { m_recorder.pauseRecording(); }
    void resumeRecording() override { m_recorder.resumeRecording(); }
    void stopRecording() override { m_recorder.stopRecording(); }
    float duration() const override { return m_recorder.duration(); }
    unsigned audioChannelCount() const override { return m_recorder.audioChannelCount(); }
    void setVolume(float volume, unsigned channel) override { m_recorder.setVolume(volume, channel); }
    float volumeForChannel(unsigned channel) const override { return m_recorder.volumeForChannel(channel); }
    void setPowerHander(std::function<void(float)> hander) override { m_recorder.setPowerHander(std::move(hander)); }
    void setFrameHander(std::function<void(const QImage &)> hander) override
    {
        // Replaces the handler on the layer; the destructor clears the same one by passing null.
        m_recorder.previewLayer()->setFrameHander(std::move(hander));
    }

private:
    // Held by value, so the recorder lives exactly as long as its engine.
    ScreenRecorder m_recorder;
};

} // namespace

std::unique_ptr<DeviceCaptureEngine> makeDeviceCaptureEngine(const QString &saveFolder)
{
    // The caller owns the engine, and each call gives a separate one with its own recorder.
    return std::make_unique<RecorderEngine>(saveFolder);
}

} // namespace zv
