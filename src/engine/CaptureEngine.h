#pragma once
// The capture engine as a recording window drives it: the part every window's face shares (quality,
// length limit, record, pause, resume, stop, the session's state and its sound channels). Each window
// adds the sessions it starts: the screen window a display or a window (ScreenCaptureEngine), the camera
// and cable windows a device (DeviceCaptureEngine).
//
// The windows talk to these small faces rather than to ScreenRecorder itself, so that their steps can run
// against a stand-in in virtual time. RecorderCaptureEngine is the real engine behind either face.
//
// Handlers, as ScreenRecorder has them: the session answer at once or on the main queue; the result once
// per started recording, on the main queue. Main thread only.
#include "engine/ScreenRecorder.h"

#include <QString>

#include <functional>

namespace zv {

class CaptureEngine {
public:
    using Ready = std::function<void(bool ready)>;
    using Result = ScreenRecorderFinishHandler;

    virtual ~CaptureEngine() = default;

    virtual void setQuality(int quality) = 0;
    virtual void setMaxRecordedDuration(MediaTime limit) = 0;
    // False when the session does not run: nothing records and the result never comes.
    virtual bool startRecordScreenWithComplention(Result result) = 0;
    virtual void pauseRecording() = 0;
    virtual void resumeRecording() = 0;
    virtual void stopRecording() = 0;
    virtual void stopSession() = 0;
    virtual bool isRunning() const = 0;
    virtual float duration() const = 0;
    virtual unsigned fps() const = 0;
    virtual unsigned audioChannelCount() const = 0;
    virtual void setVolume(float volume, unsigned channel) = 0;
};

// The shared part of the real engine behind a window's face (a CaptureEngine), writing into saveFolder;
// the face's own session starts are added on top.
template <class Face> class RecorderCaptureEngine : public Face {
public:
    explicit RecorderCaptureEngine(const QString &saveFolder) { m_recorder.setDefaultSavePath(saveFolder); }

    void setQuality(int quality) override { m_recorder.setQuality(quality); }
    void setMaxRecordedDuration(MediaTime limit) override { m_recorder.setMaxRecordedDuration(limit); }
    bool startRecordScreenWithComplention(typename Face::Result result) override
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

protected:
    ScreenRecorder m_recorder;
};

} // namespace zv
