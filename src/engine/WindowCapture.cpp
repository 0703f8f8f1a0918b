/*
 * Records one window by grabbing pictures on a timer and numbering them for the encoder. start()
 * probes the window, fixes the rate and size and takes the first frame; after that tick() decides
 * when a frame is due and takeFrame() grabs, reports visibility and encodes. Every ending goes
 * through stop(), which finishes sound and video separately. partDone() counts the finished parts
 * and hands over the result when none is left.
 */
#include "engine/WindowCapture.h"

#include <cmath>

#include "engine/AVEncoder.h"
#include "platform/capture/CaptureTypes.h"
#include "platform/core/Strings.h"

namespace zv {

// A 2560 x 1440 source at level 1 has scale 1.333 and becomes 1920 x 1080. An 801 x 600 source at
// level 2 would grow to 961 x 720, so it keeps its size and is only evened to 800 x 600.
QSize windowEncoderSize(QSize source, int level)
{
    // Replaced only when both sides are empty. With one empty side the scale is 0, the size is
    // kept, and the last line raises that side to 2.
    if (source.width() <= 0 && source.height() <= 0)
        source = QSize(1280, 960);
    const float divisor = level == 0 ? 2160.f : level == 1 ? 1080.f : 720.f;
    const float scale = float(std::min(source.width(), source.height())) / divisor;
    QSize size = source;
    if (scale > 0) {
        const QSize candidate(int(std::lround(source.width() / scale)), int(std::lround(source.height() / scale)));
        if (candidate.width() <= source.width() && candidate.height() <= source.height())
            size = candidate;
    }
    return QSize(std::max(2, size.width() & ~1), std::max(2, size.height() & ~1));
}

WindowCapture::WindowCapture(std::uint32_t windowNumber, Window window)
    : m_windowNumber(windowNumber), m_window(std::move(window))
{
}

WindowCapture::~WindowCapture()
{
    *m_alive = false;
    // The timer's callback holds a bare this without the m_alive guard the finish callbacks have,
    // so it is stopped before the members go.
    m_timer.stop();
}

MaybeError WindowCapture::start(const QString &videoPath, int level, bool needBestResolution, unsigned heldFps,
                                std::shared_ptr<RecordingSink> sound, MediaTime limit, Result result)
{
    m_videoPath = videoPath;
    m_needBest = needBestResolution;
    m_limit = limit;
    m_result = std::move(result);
    WindowGrabber::Status status;
    const QImage probe = m_window.grab(true, &status);
    const QSize source = probe.isNull() ? QSize(0, 0) : probe.size();
    // 15 is both the fallback and the ceiling: a held rate of 30 gives 15, 10 stays 10, and 1 asks
    // the encoder for its default. Without a probe picture or encode acceleration the held rate is
    // not looked at.
    unsigned fps = 15;
    if (!probe.isNull() && AVEncoder::enableEncodeAccelerationForImage(probe))
        fps = heldFps >= 2 ? heldFps
                           : AVEncoder::defaultFPSForVideoSize(QSizeF(source) * (needBestResolution ? 2 : 1), false);
    m_fps = std::min(fps, 15u);
    m_encoderSize = windowEncoderSize(source, level);
    m_encoder = AVEncoder::encoderWithFilePath(videoPath, QSizeF(m_encoderSize), float(m_fps));
    if (!m_encoder)
        return Error(kScreenRecorderErrorDomain, kRecordingNotStarted,
                     QStringLiteral("The video file %1 cannot be created").arg(videoPath));
    m_encoder->setScaleType(1);
    m_encoder->startSession();
    m_last = probe;
    // One before the first frame, so that the increment in takeFrame() gives that frame index 0
    // and time 0.
    m_frameIndex = -1;
    m_sound = std::move(sound);
    m_partsLeft = m_sound ? 2 : 1;
    if (m_sound) {
        m_soundPath = m_sound->path();
        // The sound file ends by itself at its limit or on a failure: then the video is finished too.
        m_sound->setEndHandler(Dispatch::guarded(std::weak_ptr<bool>(m_alive), [this](const Error &e) {
            // Reaching the limit is a normal end, so it is passed on as no error; other errors go
            // along to the result.
            stop(isMaximumDurationReached(e) ? MaybeError() : MaybeError(e));
        }));
    }
    m_recording = true;
    m_paused = false;
    m_startFrameIndex = m_frameIndex;
    m_startTime = mainClock().now();
    takeFrame();
    m_timer.start(0.2 / m_fps, [this] { tick(); });
    return std::nullopt;
}

void WindowCapture::tick()
{
    const double now = mainClock().now();
    // At 15 fps with frame 0 taken, the right side is 0 - (-1) = 1, so the next frame is due 1/15
    // s after the start. The comparison uses the total count, so timer jitter does not add up.
    if (double(m_fps) * (now - m_startTime) >= double(m_frameIndex - m_startFrameIndex))
        takeFrame();
}

void WindowCapture::takeFrame()
{
    WindowGrabber::Status status = WindowGrabber::Status::Ok;
    QImage image = m_window.grab(m_needBest, &status);
    if (status == WindowGrabber::Status::Gone) {
        Error gone = captureError(kCaptureWindowGone, QStringLiteral("The recorded window was closed"));
        gone.userText = localized("The recorded window was closed.");
        stop(gone);
        return;
    }
    const bool invisible = image.isNull() || image.width() * image.height() < 10 || !m_window.listedVisible();
    if (m_pauseHander) {
        // m_didSendPause limits the handler to one call per disappearance. A visible picture
        // clears it, and the handler hears true only if the capture is paused at that moment.
        if (invisible && !m_paused && !m_didSendPause) {
            m_pauseHander(m_windowNumber, false);
            m_didSendPause = true;
        } else if (!invisible) {
            if (m_paused && m_didSendPause)
                m_pauseHander(m_windowNumber, true);
            m_didSendPause = false;
        }
    }
    // Tested after the handler, which may have called pause() just now; the frame is then not
    // encoded. The encoder is null once finishVideo() has taken it.
    if (m_paused || !m_encoder)
        return;
    if (!image.isNull())
        m_last = image;
    ++m_frameIndex;
    // Frame 30 at 15 fps is stamped 3000 / 1500, which is 2 s.
    m_encoder->encodeFrameWithImage(m_last.isNull() ? image : m_last,
                                    MediaTime{m_frameIndex * 100, std::int32_t(m_fps * 100)});
    // With sound, the sink watches the limit instead. A 10 s limit at 15 fps is not passed by
    // frame 150 (exactly 10 s) but by frame 151.
    if (!m_sound && m_limit.isValid() && m_limit.seconds() < double(m_frameIndex) / m_fps)
        stop(Error(kScreenRecorderErrorDomain, kMaximumDurationReached,
                   QStringLiteral("The recording reached its maximum duration")));
}

void WindowCapture::pause()
{
    if (!m_recording || m_paused)
        return;
    if (m_sound)
        m_sound->pause(captureNow());
    m_paused = true;
}

void WindowCapture::resume()
{
    if (!m_recording || !m_paused)
        return;
    // Counting starts anew from here. After a 10 s pause at 15 fps the old start would make about
    // 150 frames due at once.
    m_startFrameIndex = m_frameIndex;
    m_startTime = mainClock().now();
    m_paused = false;
    if (m_sound)
        m_sound->resume(captureNow());
}

float WindowCapture::duration() const
{
    return m_frameIndex < 0 || m_fps == 0 ? 0.f : float(m_frameIndex) / float(m_fps);
}

void WindowCapture::stop(const MaybeError &error)
{
    // The first error wins, and it is noted even when the recording has already stopped.
    if (error && !m_error)
        m_error = error;
    if (!m_recording)
        return;
    m_recording = false;
    m_paused = false;
    finishSound();
    finishVideo();
}

void WindowCapture::finishVideo()
{
    if (m_videoStopping)
        return;
    m_videoStopping = true;
    m_timer.stop();
    // Kept until the encoder has reported; released on a later pass, outside its own callback.
    m_finishing = std::move(m_encoder);
    m_encoder.reset();
    m_finishing->finishSessionWithHander(Dispatch::guarded(std::weak_ptr<bool>(m_alive), [this](const QString &path,
                                                                                              const MaybeError &e) {
        if (!path.isEmpty())
            m_videoPath = path;
        // The queued empty closure holds the last reference kept here, so the encoder is not
        // destroyed inside its own callback.
        Dispatch::main([finished = std::move(m_finishing)] {});
        m_finishing.reset();
        partDone(e);
    }));
}

void WindowCapture::finishSound()
{
    if (!m_sound || m_soundStopping)
        return;
    m_soundStopping = true;
    auto sound = m_sound;
    Dispatch::global([this, alive = std::weak_ptr<bool>(m_alive), sound] {
        // finish() runs off the main thread, with the sink kept alive by the captured copy;
        // m_partsLeft is touched back on the main queue.
        const MaybeError e = sound->finish();
        Dispatch::main(Dispatch::guarded(alive, [this, e] { partDone(e); }));
    });
}

void WindowCapture::partDone(const MaybeError &error)
{
    if (error && !m_error)
        m_error = error;
    // With sound the count goes 2, 1, 0 and the second part to finish delivers, whichever it is.
    if (--m_partsLeft > 0 || !m_result)
        return;
    auto result = std::move(m_result);
    m_result = nullptr;
    result(m_videoPath, m_sound ? m_soundPath : QString(), m_error);
}

} // namespace zv
