#pragma once
// Single-window capture: the picture of one window, grabbed on a frame clock of the main thread and fed
// to the frame encoder (AVEncoder), beside an optional sound file written by the capture session
// (a RecordingSink of kind sound file). A recording yields the video file and, with sound, the sound
// file; the result comes once both parts are complete, with the first error either part met.
//
// Frame clock: a repeating timer of 0.2 / fps s on the main clock (monotonic; tests use the virtual
// one). A tick takes one frame when fps x (now - start) >= frames since start, so frames follow the clock
// within a fifth of a frame and each carries its nominal time frameIndex / fps: when the main thread
// falls behind, the due frames follow one per tick. While paused the clock keeps ticking (for the
// visibility test) and encodes nothing; resuming restarts the count, so the video has no gap.
//
// The window counts as invisible while its picture is under 10 pixels or it is not viewable; the pause
// handler hears NO once when it goes and YES once when it is back while paused. An unmapped window's
// last picture is repeated, so the timeline keeps running. A destroyed window ends the recording with
// kCaptureWindowGone; what was recorded stays playable.
//
// Main thread only.
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/RecordingSink.h"
#include "platform/capture/WindowGrabber.h"
#include "platform/core/Dispatch.h"
#include "platform/media/MediaTime.h"

namespace zv {

class AVEncoder;

// The encoder size for a window picture: the shorter side brought to 2160, 1080 or 720 (levels 0, 1,
// others) unless that would enlarge it, then rounded down to even sides. An empty source is 1280 x 960.
QSize windowEncoderSize(QSize source, int level);

class WindowCapture {
public:
    // grab: the window's picture and its state; listedVisible: whether the window list shows the window
    // larger than 10 pixels.
    struct Window {
        std::function<QImage(bool bestResolution, WindowGrabber::Status *)> grab;
        std::function<bool()> listedVisible;
    };
    using Result = std::function<void(const QString &video, const QString &sound, const MaybeError &error)>;
    using PauseHander = std::function<void(std::uint32_t windowNumber, bool visible)>;

    WindowCapture(std::uint32_t windowNumber, Window window);
    ~WindowCapture();

    // Probes the window, picks the rate (the held one when 2 or more, else the encoder's default for the
    // size; at most 15) and the encoder size, and starts the encoder and the frame clock. The sound
    // sink, when given, is already attached to the session. An error when the encoder cannot be made.
    MaybeError start(const QString &videoPath, int level, bool needBestResolution, unsigned heldFps,
                     std::shared_ptr<RecordingSink> sound, MediaTime limit, Result result);
    void setPauseHander(PauseHander hander) { m_pauseHander = std::move(hander); }
    void pause();
    void resume();
    // Ends the recording; the result follows once both parts are complete.
    void stop(const MaybeError &error = std::nullopt);

    unsigned fps() const { return m_fps; }
    QSize encoderSize() const { return m_encoderSize; }
    bool isPaused() const { return m_paused; }
    bool isRecording() const { return m_recording; }
    std::int64_t frameIndex() const { return m_frameIndex; }
    // frameIndex / fps, 0 before the first frame.
    float duration() const;

private:
    void tick();
    void takeFrame();
    void finishVideo();
    void finishSound();
    void partDone(const MaybeError &error);

    std::uint32_t m_windowNumber;
    Window m_window;
    PauseHander m_pauseHander;
    Result m_result;
    std::shared_ptr<AVEncoder> m_encoder;
    std::shared_ptr<AVEncoder> m_finishing;
    std::shared_ptr<RecordingSink> m_sound;
    RepeatingTimer m_timer;
    QString m_videoPath, m_soundPath;
    QImage m_last;
    MediaTime m_limit;
    bool m_needBest = false;
    unsigned m_fps = 0;
    QSize m_encoderSize;
    std::int64_t m_frameIndex = -1;
    std::int64_t m_startFrameIndex = 0;
    double m_startTime = 0;
    bool m_recording = false;
    bool m_paused = false;
    bool m_didSendPause = false;
    bool m_videoStopping = false, m_soundStopping = false;
    int m_partsLeft = 0;
    MaybeError m_error;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zv
