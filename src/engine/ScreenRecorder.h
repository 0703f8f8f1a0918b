#pragma once
// ScreenRecorder: the capture engine of the screen-recording, camera and cable windows, one per window.
//
// A session at a time: on a display (cut to a crop rectangle), on a capture device (a camera), or on one
// window by its number (the window's picture grabbed on a frame clock, its sound into a separate file).
// Each may take any number of sound inputs, which are mixed into one stereo track. Then record, pause,
// resume, stop: a display or device session writes one movie (picture and sound) named
// "<UUID>-<seconds since 1970>.mp4" in defaultSavePath; a window session writes that movie without
// sound and, with sound inputs, the sound beside it as ".m4a".
// Each kind is a RecorderSession of its own (engine/RecorderSessions.h), picked when the session starts.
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
#include "engine/RecorderSession.h"
#include "engine/RecordingSink.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/core/Error.h"
#include "platform/media/MediaTime.h"

namespace zv {

class CaptureSession;

using ScreenRecorderSessionHandler = std::function<void(bool ready)>;
// video and audio are file paths; audio is empty when the sound is inside the video (or there is none).
using ScreenRecorderFinishHandler = std::function<void(const QString &video, const QString &audio, const MaybeError &error)>;
using ScreenRecorderPowerHandler = std::function<void(float level)>;
using ScreenRecorderPauseHandler = std::function<void(std::uint32_t windowNumber, bool visible)>;

class ScreenRecorder : private RecorderSession::Host {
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
    QRect captureArea() const;

    void setQuality(int quality);
    int quality() const { return m_setup.quality; }
    static bool useHignQuality();
    unsigned fps() const { return m_setup.fps; }
    void setDefaultSavePath(const QString &path) { m_setup.defaultSavePath = path; }
    const QString &defaultSavePath() const { return m_setup.defaultSavePath; }
    void setMaxRecordedDuration(MediaTime limit) { m_setup.maxRecordedDuration = limit; }
    MediaTime maxRecordedDuration() const { return m_setup.maxRecordedDuration; }
    void setNeedBestResolution(bool need) { m_setup.needBestResolution = need; }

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
    struct Shared;
    bool refuse(const ScreenRecorderSessionHandler &complention);
    void resetSession();
    void beginSession(std::unique_ptr<RecorderSession> session, ScreenRecorderSessionHandler complention);
    void sourceLost(const Error &error);
    void deliver(const QString &video, const QString &audio, const MaybeError &error);
    QString makeRecordingPath(const QString &extension, QString *name, MaybeError *error) const;

    // What the session kinds reach of the engine.
    Host &host() { return *this; }
    CaptureSession &capture() override { return *m_session; }
    RecorderSetup &setup() override { return m_setup; }
    std::size_t addSoundInputs(const std::vector<CaptureDevice> &audios) override;
    const std::vector<CaptureDevice> &soundInputs() const override { return m_audioDevices; }
    void applyQuality() override;
    void sessionReady(bool ready) override;
    void setSessionError(const MaybeError &error) override { m_sessionError = error; }
    void recordingEnded() override;
    RecorderSession::Result resultHandler() override;

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<CaptureSession> m_session;
    // The kind of the current (or last) session; it goes before the capture session it works on.
    std::unique_ptr<RecorderSession> m_kind;
    std::shared_ptr<PreviewLayer> m_previewLayer;
    ScreenRecorderSessionHandler m_sessionHander;
    ScreenRecorderFinishHandler m_hander;
    std::vector<CaptureDevice> m_audioDevices;
    MaybeError m_sessionError;
    RecorderSetup m_setup;

    bool m_isRecording = false;
    bool m_isPaused = false;
};

} // namespace zv
