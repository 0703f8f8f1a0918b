#pragma once
// The three session kinds of the capture engine. A display session and a device session write one movie
// (picture and sound) through a RecordingSink (MovieSession); a window session grabs its window on a
// frame clock (WindowCapture) and writes its sound into a file of its own.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/RecorderSession.h"
#include "engine/ScreenRecorder.h"

namespace zv {

class RecordingSink;
class WindowCapture;
class WindowGrabber;

class MovieSession : public RecorderSession {
public:
    using RecorderSession::RecorderSession;
    ~MovieSession() override;

    MaybeError startRecording(const QString &videoPath, const QString &name, QString *soundPath) override;
    bool pauseRecording() override;
    void resumeRecording() override;
    bool stopRecording() override;
    float duration() const override;
    void sourceLost(const Error &error) override;

private:
    void endMovieRecording(const MaybeError &error);

    std::shared_ptr<RecordingSink> m_recording;
};

class DisplaySession : public MovieSession {
public:
    using MovieSession::MovieSession;
    // Captures the crop of the display (clipped to it) with these sound inputs; whether it is ready.
    bool open(std::uint32_t displayID, const std::vector<CaptureDevice> &audios, QRectF cropRect);

    unsigned startingFps(unsigned held, int quality) const override;
    QRect captureArea() const override { return m_captureArea; }
    void close() override { m_captureArea = QRect(); }

private:
    QRect m_captureArea;
};

class DeviceSession : public MovieSession {
public:
    using MovieSession::MovieSession;
    ~DeviceSession() override;
    // Opens the device with these sound inputs (a muxed device's own sound first); one that is not
    // connected is waited for. The session handler hears of readiness once the device is open.
    void open(const CaptureDevice &device, const std::vector<CaptureDevice> &audios);

    unsigned startingFps(unsigned held, int quality) const override;
    void describeSource(QualityInput &in) const override;
    void qualityChanged(CapturePreset before) override;
    QSize videoSize() const override;
    bool canStartRecord() const override;
    void close() override;

private:
    bool connectDevice();
    void removeConnectObserver();
    static std::vector<CaptureDevice> withOwnSound(const CaptureDevice &device, const std::vector<CaptureDevice> &audios);

    CaptureDevice m_videoInput;
    std::uint64_t m_connectObserver = 0;
    bool m_closed = false;
};

class WindowSession : public RecorderSession {
public:
    explicit WindowSession(Host &host);
    ~WindowSession() override;
    // Opens the window by its number with these sound inputs; ready when the window exists.
    bool open(std::uint32_t windowNumber, const std::vector<CaptureDevice> &audios, bool discardStatusBar,
              ScreenRecorderPauseHandler pauseHander);

    unsigned startingFps(unsigned held, int quality) const override;
    void close() override;

    MaybeError startRecording(const QString &videoPath, const QString &name, QString *soundPath) override;
    bool pauseRecording() override;
    void resumeRecording() override;
    bool stopRecording() override;
    float duration() const override;
    void sourceLost(const Error &error) override;

private:
    std::optional<std::uint32_t> m_recodeNumber;
    bool m_discardStatusBar = false;
    bool m_needAudio = false;
    ScreenRecorderPauseHandler m_pauseHander;
    // The capture reads the grabber: it goes first.
    std::unique_ptr<WindowGrabber> m_windowGrabber;
    std::unique_ptr<WindowCapture> m_windowCapture;
};

} // namespace zv
