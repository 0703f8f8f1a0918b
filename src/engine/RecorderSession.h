#pragma once
// One session of the capture engine (ScreenRecorder), by what it captures: a display cut to a crop
// rectangle (DisplaySession), a capture device (DeviceSession) or one window (WindowSession); see
// RecorderSessions.h. The engine picks the kind once, when the session starts, and asks it everything that
// depends on the kind: the frame rate it starts from, what the quality plan is made of, the picture size,
// and how a recording is written, paused and ended. The engine keeps what all kinds share: the capture
// session with its sound inputs, the settings, the handlers and the recording state its owner sees.
//
// Main thread only.
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "engine/QualityPlan.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/core/Error.h"
#include "platform/media/MediaTime.h"

namespace zv {

class CaptureSession;

// The engine's settings, which the sessions read (and a window session's rate, which it sets).
struct RecorderSetup {
    int quality = RecordQuality1080P;
    QualityPlan plan;
    unsigned fps = 0;
    QString defaultSavePath;
    MediaTime maxRecordedDuration = MediaTime::invalid();
    bool needBestResolution = false;
};

class RecorderSession {
public:
    using Result = std::function<void(const QString &video, const QString &audio, const MaybeError &error)>;

    // What a session reaches of its engine.
    class Host {
    public:
        virtual CaptureSession &capture() = 0;
        virtual RecorderSetup &setup() = 0;
        // Adds the usable ones of these sound inputs to the capture session; how many were added.
        virtual std::size_t addSoundInputs(const std::vector<CaptureDevice> &audios) = 0;
        // The sound inputs the session was started with.
        virtual const std::vector<CaptureDevice> &soundInputs() const = 0;
        // Makes the quality plan again from the settings and the session's source.
        virtual void applyQuality() = 0;
        // Tells the session handler whether the session is ready.
        virtual void sessionReady(bool ready) = 0;
        virtual void setSessionError(const MaybeError &error) = 0;
        // The recording has ended; its result follows.
        virtual void recordingEnded() = 0;
        // Hands a recording's result to the owner; call it on the main queue. It may outlive the session
        // (a movie is finished off the main thread) and does nothing once the engine is gone.
        virtual Result resultHandler() = 0;

    protected:
        ~Host() = default;
    };

    explicit RecorderSession(Host &host) : m_host(host) {}
    virtual ~RecorderSession() = default;
    RecorderSession(const RecorderSession &) = delete;
    RecorderSession &operator=(const RecorderSession &) = delete;

    // The frame rate the session starts with, from the one the engine holds.
    virtual unsigned startingFps(unsigned held, int quality) const = 0;
    // Fills in what the quality plan is made for: by default the captured area.
    virtual void describeSource(QualityInput &in) const { in.sourceSize = captureArea().size(); }
    // The quality level changed while the session runs (not while it records).
    virtual void qualityChanged(CapturePreset before) { (void)before; }
    virtual QSize videoSize() const { return {0, 0}; }
    virtual bool canStartRecord() const { return true; }
    virtual QRect captureArea() const { return {}; }
    // The session was stopped: what it holds open besides the capture session is let go.
    virtual void close() {}

    // Starts writing the recording to videoPath; files beside it are named name. soundPath is set to the
    // separate sound file, when the kind writes one. On an error nothing records.
    virtual MaybeError startRecording(const QString &videoPath, const QString &name, QString *soundPath) = 0;
    // false when nothing records.
    virtual bool pauseRecording() = 0;
    virtual void resumeRecording() = 0;
    // Ends the recording (its result follows); false when nothing records.
    virtual bool stopRecording() = 0;
    virtual float duration() const = 0;
    // The source is gone: the recording ends with the error.
    virtual void sourceLost(const Error &error) = 0;

protected:
    Host &m_host;
    // Guards the session's own tasks: they are dropped once it is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zv
