#pragma once
// ScreenRecorder: the capture engine of the screen-recording, camera and cable windows, one per window.
//
// A session at a time: on a display (cut to a crop rectangle), on a capture device (a camera), or on one
// window by its number (the window's picture grabbed on a frame clock, its sound into a separate file).
// Each may take any number of sound inputs, which are mixed into one stereo track. Then record, pause,
// resume, stop: a display or device session writes one movie (picture and sound) named
// "<UUID>-<seconds since 1970>.mp4" in defaultSavePath; a window session writes that movie without
// sound and, with sound inputs, the sound beside it as ".m4a".
//
// Results. Every recording that started ends with exactly one call of its finish handler, on the main
// queue, with (video file, separate sound file or empty, error): after stopRecording, at the length
// limit (error kMaximumDurationReached, which callers treat as success), when a source is lost (the
// display or window went away, the camera was unplugged: kCaptureDisplayGone, kCaptureWindowGone,
// kCaptureDeviceLost), when the disk is full (the writer's error), and also when it ends while paused.
// What was written up to the end stays playable. The files are noted in the RecordingJournal when
// recording starts; the owner ends those entries once it has given the files their final names.
//
// Readiness goes to the session handler once per session start: at once on the calling thread, or on
// the main queue when the session waited for its device to connect. Levels (0 to 50) go to the power
// handler on the main queue for every captured sound buffer.
//
// Coordinates: the crop rectangle is in the display's own frame, y up with the origin at its bottom-left
// corner, in pixels (the frame the recording windows work in); a crop reaching outside the display is
// clipped to it. Display ids are those of platform/capture/Displays.h (0: the main display); window
// numbers are X window ids.
//
// Main thread only.
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/PreviewLayer.h"
#include "engine/QualityPlan.h"
#include "engine/RecordingSink.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/core/Error.h"
#include "platform/media/MediaTime.h"

namespace zv {

class CaptureSession;
class WindowCapture;
class WindowGrabber;

using ScreenRecorderSessionHandler = std::function<void(bool ready)>;
// video and audio are file paths; audio is empty when the sound is inside the video (or there is none).
using ScreenRecorderFinishHandler = std::function<void(const QString &video, const QString &audio, const MaybeError &error)>;
using ScreenRecorderPowerHandler = std::function<void(float level)>;
using ScreenRecorderPauseHandler = std::function<void(std::uint32_t windowNumber, bool visible)>;

class ScreenRecorder {
public:
    ScreenRecorder();
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder &) = delete;
    ScreenRecorder &operator=(const ScreenRecorder &) = delete;

    // Session starts. Refused (false, and the given handler told NO; the running session is left alone)
    // while a recording runs or without a device or window number.
    bool startSessionWithDisplayID(std::uint32_t displayID, const std::optional<CaptureDevice> &audio, QRectF cropRect,
                                   bool captureMouseClick, ScreenRecorderSessionHandler complention);
    bool startSessionWithDisplayID(std::uint32_t displayID, const std::vector<CaptureDevice> &audios, QRectF cropRect,
                                   bool captureMouseClick, ScreenRecorderSessionHandler complention);
    bool startSessionWithDevice(const std::optional<CaptureDevice> &device, const std::optional<CaptureDevice> &audio,
                                ScreenRecorderSessionHandler complention);
    bool startSessionWithDevice(const std::optional<CaptureDevice> &device, const std::vector<CaptureDevice> &audios,
                                ScreenRecorderSessionHandler complention);
    bool startSessionWithWindow(std::optional<std::uint32_t> windowNumber, const std::optional<CaptureDevice> &audio,
                                bool discardStatusBar, ScreenRecorderPauseHandler pauseHander,
                                ScreenRecorderSessionHandler complention);
    bool startSessionWithWindow(std::optional<std::uint32_t> windowNumber, const std::vector<CaptureDevice> &audios,
                                bool discardStatusBar, ScreenRecorderPauseHandler pauseHander,
                                ScreenRecorderSessionHandler complention);
    // Ends a running recording (its result follows), stops the session and resets it.
    void stopSession();
    bool isRunning() const;
    // Why the last device session could not open its device or start (kCaptureDeviceDenied,
    // kCaptureDeviceBusy, ...); empty when it started or is still waiting for the device.
    const MaybeError &sessionError() const { return m_sessionError; }

    // The same layer for every session of this engine.
    std::shared_ptr<PreviewLayer> previewLayer() const { return m_previewLayer; }
    // Pixel size of the device session's picture; empty when there is none (yet).
    QSize videoSize() const;
    // The root-window pixels a display session records.
    QRect captureArea() const { return m_captureArea; }

    void setQuality(int quality);
    int quality() const { return m_quality; }
    static bool useHignQuality();
    unsigned fps() const { return m_fps; }
    void setDefaultSavePath(const QString &path) { m_defaultSavePath = path; }
    const QString &defaultSavePath() const { return m_defaultSavePath; }
    void setMaxRecordedDuration(MediaTime limit) { m_maxRecordedDuration = limit; }
    MediaTime maxRecordedDuration() const { return m_maxRecordedDuration; }
    void setNeedBestResolution(bool need) { m_needBestResolution = need; }

    // Starts recording; false when the session does not run (the handler is then neither stored nor
    // called). A file that cannot be made is reported through the handler, and no recording runs.
    bool startRecordScreenWithComplention(ScreenRecorderFinishHandler complention);
    void pauseRecording();
    void resumeRecording();
    void stopRecording();
    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    // Seconds recorded so far, pauses not counted.
    float duration() const;
    // NO only while a USB camera has not reported its picture size.
    bool canStartRecord() const;

    unsigned audioChannelCount() const;
    void setVolume(float volume, unsigned channel);
    float volumeForChannel(unsigned channel) const;
    void setPowerHander(ScreenRecorderPowerHandler hander);
    float averagePower() const;

    // The level of a sound buffer from its channels' average powers (dB): the mean of (power + 100) / 2
    // over the finite ones, 0 when there are none, clamped to 0..50.
    static float levelForChannelPowers(const std::vector<float> &powersDb);
    // The raw recording name "<UUID>-<seconds>" (upper-case UUID with hyphens).
    static QString rawRecordingName();

private:
    enum class Kind { None, Display, Device, Window };
    struct Shared;
    bool refuse(const ScreenRecorderSessionHandler &complention);
    void resetSession();
    void beginSession(Kind kind, ScreenRecorderSessionHandler complention);
    std::size_t addSoundInputs(const std::vector<CaptureDevice> &audios);
    void applyQuality();
    bool connectDevice();
    static std::vector<CaptureDevice> withOwnSound(const CaptureDevice &device, const std::vector<CaptureDevice> &audios);
    void sourceLost(const Error &error);
    void endMovieRecording(const MaybeError &error);
    void deliver(const QString &video, const QString &audio, const MaybeError &error);
    QString makeRecordingPath(const QString &extension, QString *name, MaybeError *error) const;

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<CaptureSession> m_session;
    std::shared_ptr<PreviewLayer> m_previewLayer;
    Kind m_kind = Kind::None;
    ScreenRecorderSessionHandler m_sessionHander;
    ScreenRecorderFinishHandler m_hander;
    std::optional<CaptureDevice> m_videoInput;
    std::vector<CaptureDevice> m_audioDevices;
    std::uint64_t m_connectObserver = 0;
    bool m_screenInputAccepted = false;
    MaybeError m_sessionError;
    QRect m_captureArea;

    int m_quality = RecordQuality1080P;
    QualityPlan m_plan;
    unsigned m_fps = 0;
    QString m_defaultSavePath;
    MediaTime m_maxRecordedDuration = MediaTime::invalid();
    bool m_needBestResolution = false;
    bool m_discardStatusBar = false;

    bool m_isRecording = false;
    bool m_isPaused = false;
    std::shared_ptr<RecordingSink> m_recording;  // the movie of a display or device session
    std::optional<std::uint32_t> m_recodeNumber;
    ScreenRecorderPauseHandler m_pauseHander;
    std::unique_ptr<WindowGrabber> m_windowGrabber;
    std::unique_ptr<WindowCapture> m_windowCapture;
    bool m_needAudio = false;
};

} // namespace zv
