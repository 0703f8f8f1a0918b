/*
 * Runs a recording from its start to its result, along one of two paths. A display or device
 * session writes through m_recording, a sink fed by the capture session; a window session writes
 * through m_windowCapture, with an optional sound sink attached to the session. Stopping, the
 * length limit and a lost source all end in deliver, which clears the flags and calls the owner's
 * handler. The movie path reaches it through endMovieRecording, which closes the file on a global
 * queue first.
 */
#include "engine/ScreenRecorder.h"

// Recording within a running session: the file it goes to (a movie, or a window capture with its sound
// file), pausing and resuming, stopping, and handing the result to the owner. The session kinds and
// their sources are in ScreenRecorder.cpp.
#include <QDir>

#include "engine/H264OutputSettings.h"
#include "engine/WindowCapture.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/WindowGrabber.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RecordingJournal.h"

namespace zv {

// An empty name is filled in and handed back, so that the caller can give the sound file and the
// journal entries the same base name as the video. On failure the path is empty and the error is
// set.
QString ScreenRecorder::makeRecordingPath(const QString &extension, QString *name, MaybeError *error) const
{
    if (m_defaultSavePath.isEmpty() || !QDir().mkpath(m_defaultSavePath)) {
        *error = Error(kScreenRecorderErrorDomain, kRecordingNotStarted,
                       QStringLiteral("The folder \"%1\" cannot be created").arg(m_defaultSavePath));
        return {};
    }
    if (name->isEmpty())
        *name = rawRecordingName();
    return QDir(m_defaultSavePath).filePath(*name + QLatin1Char('.') + extension);
}

bool ScreenRecorder::startRecordScreenWithComplention(ScreenRecorderFinishHandler complention)
{
    // Checked before the handler is stored, so a refused second start leaves the running recording
    // its own handler.
    if (!m_session->isRunning() || m_isRecording)
        return false;
    if (m_kind == Kind::Window && !m_recodeNumber)
        return false;
    m_hander = std::move(complention);
    QString name;
    MaybeError error;
    const QString videoPath = makeRecordingPath(QStringLiteral("mp4"), &name, &error);
    // Handed to each guarded callback below, since these can come due after the engine is gone.
    std::weak_ptr<Shared> alive = m_shared;
    if (!error && m_kind == Kind::Window) {
        std::shared_ptr<RecordingSink> sound;
        // The sound sink is made first, and its failure keeps the window capture from being
        // created at all.
        if (m_needAudio) {
            RecordingSink::Options o;
            o.movie = false;
            o.path = QDir(m_defaultSavePath).filePath(name + QStringLiteral(".m4a"));
            o.soundSettings = SoundSettings{44100, 2, 256000};
            o.limit = m_maxRecordedDuration;
            Error e;
            sound = RecordingSink::create(o, &e);
            if (!sound)
                error = e;
        }
        if (!error && !m_windowGrabber)
            error = captureError(kCaptureWindowGone, QStringLiteral("Window %1 does not exist").arg(*m_recodeNumber));
        if (!error) {
            WindowGrabber *grabber = m_windowGrabber.get();
            WindowCapture::Window window;
            window.grab = [grabber](bool, WindowGrabber::Status *status) { return grabber->grab(status); };
            window.listedVisible = [grabber] {
                const WindowInfo info = grabber->info();
                return info.viewable && info.bounds.width() * info.bounds.height() > 10;
            };
            m_windowCapture = std::make_unique<WindowCapture>(*m_recodeNumber, std::move(window));
            m_windowCapture->setPauseHander(m_pauseHander);
            // Attached before the capture starts, so sound is not missed at the beginning; a
            // failed start takes it off again below.
            if (sound)
                m_session->setRecordingSink(sound);
            error = m_windowCapture->start(videoPath, m_quality, m_needBestResolution, m_fps, sound, m_maxRecordedDuration,
                                           Dispatch::guarded(alive, [this](const QString &v, const QString &a,
                                                                           const MaybeError &e) {
                                               m_session->setRecordingSink(nullptr);
                                               deliver(v, a, e);
                                           }));
            // The capture may settle on another rate than the one asked for, so the rate it
            // reports is taken over.
            if (!error)
                m_fps = m_windowCapture->fps();
            else
                m_session->setRecordingSink(nullptr);
        }
    } else if (!error) {
        RecordingSink::Options o;
        o.path = videoPath;
        QSize size = m_plan.encodeSize;
        // A plan without a size falls back on the source's own frame size. Without a source as
        // well, the size stays empty.
        if (size.isEmpty() && m_session->videoSource())
            size = fitEven(m_session->videoSource()->frameSize(), m_session->videoSource()->frameSize());
        o.video = VideoSettings{};
        o.video.width = size.width();
        o.video.height = size.height();
        o.video.fps = m_fps;
        o.video.bitRate = averageBitRate(size.width(), size.height(), m_fps, 0.3);
        o.video.keyFrameInterval = m_plan.maxKeyFrameInterval;
        o.video.bFrames = false;
        o.sound = m_session->soundSourceCount() > 0;
        o.limit = m_maxRecordedDuration;
        Error e;
        m_recording = RecordingSink::create(o, &e);
        if (!m_recording) {
            error = e;
        } else {
            // The sink can end by itself, for instance at the length limit. The handler is set
            // before the sink is attached, so an end right after the first frames is not missed.
            m_recording->setEndHandler(Dispatch::guarded(alive, [this](const Error &err) { endMovieRecording(err); }));
            m_session->setRecordingSink(m_recording);
        }
    }
    if (error) {
        // A refused start leaves nothing recording; the caller hears why.
        logFailure(*error);
        m_isRecording = false;
        m_isPaused = false;
        m_recording.reset();
        m_windowCapture.reset();
        // Delivered on a later pass, so the caller has the return value before its handler runs.
        // That value is true because the handler was stored and will be called.
        Dispatch::main(Dispatch::guarded(alive, [this, error] { deliver(QString(), QString(), error); }));
        return true;
    }
    // Until the owner has given them their final names, the files are left ones for the next start
    // should this run end first.
    RecordingJournal::begin(videoPath, RecordingJournal::Kind::Movie, name);
    if (m_kind == Kind::Window && m_needAudio)
        RecordingJournal::begin(QDir(m_defaultSavePath).filePath(name + QStringLiteral(".m4a")),
                                RecordingJournal::Kind::Movie, name);
    m_isRecording = true;
    m_isPaused = false;
    return true;
}

void ScreenRecorder::pauseRecording()
{
    if (!m_isRecording || m_isPaused)
        return;
    // The movie sink is told the capture-clock time of the pause, as its frames and sound carry
    // times of that clock and may arrive late. The window capture takes no time from here.
    if (m_recording)
        m_recording->pause(captureNow());
    else if (m_windowCapture)
        m_windowCapture->pause();
    else
        return;
    m_isPaused = true;
}

void ScreenRecorder::resumeRecording()
{
    if (!m_isRecording || !m_isPaused)
        return;
    if (m_recording)
        m_recording->resume(captureNow());
    else if (m_windowCapture)
        m_windowCapture->resume();
    m_isPaused = false;
}

void ScreenRecorder::stopRecording()
{
    // Neither path hands over its result through this method's return: the file still has to be
    // closed, and the handler gets it from deliver.
    if (m_recording)
        endMovieRecording(std::nullopt);
    else if (m_windowCapture)
        m_windowCapture->stop();
    else
        return;
    m_isRecording = false;
    m_isPaused = false;
}

void ScreenRecorder::endMovieRecording(const MaybeError &error)
{
    // Whoever comes first takes the sink, and a later call finds none and returns. A stop followed
    // by the length limit thus gives one result, not two.
    auto recording = std::move(m_recording);
    m_recording.reset();
    if (!recording)
        return;
    // Detached before finish, so that the session hands no more pictures or sound to a file being
    // closed.
    m_session->setRecordingSink(nullptr);
    m_isRecording = false;
    m_isPaused = false;
    std::weak_ptr<Shared> alive = m_shared;
    // Closing the file can take time and is kept off the main thread. The task holds the sink
    // itself, and this is used only in the guarded callback.
    Dispatch::global([this, alive, recording, error] {
        const MaybeError finished = recording->finish();
        const QString path = recording->path();
        Dispatch::main(Dispatch::guarded(alive, [this, path, error, finished] {
            // The reason for the end goes before an error from closing: a recording that reached
            // its limit reports the limit even if finish fails too.
            deliver(path, QString(), error ? error : finished);
        }));
    });
}

void ScreenRecorder::deliver(const QString &video, const QString &audio, const MaybeError &error)
{
    // Reaching the length limit is an expected end and is not logged as a failure.
    if (error && !isMaximumDurationReached(error))
        logFailure(*error);
    m_isRecording = false;
    m_isPaused = false;
    // The window capture may be the caller: it goes on a later pass.
    if (m_windowCapture) {
        std::shared_ptr<WindowCapture> finished(std::move(m_windowCapture));
        Dispatch::main([finished] {});
    }
    // Called through a copy, because the handler may start the next recording and so replace
    // m_hander while it runs. The flags are already cleared for that.
    auto hander = m_hander;
    if (hander)
        hander(video, audio, error);
}

float ScreenRecorder::duration() const
{
    if (m_recording)
        return float(m_recording->duration());
    if (m_windowCapture)
        return m_windowCapture->duration();
    return 0;
}

void ScreenRecorder::sourceLost(const Error &error)
{
    // The display, window or device is gone: the recording ends with the error, what it holds stays.
    if (m_recording)
        endMovieRecording(error);
    else if (m_windowCapture)
        m_windowCapture->stop(error);
    // Comes after the recording has been ended, and also applies when the source is lost with
    // nothing being recorded.
    m_session->stopRunning();
}

void ScreenRecorder::stopSession()
{
    // The recording ends while its session still runs. If a lost source stopped the session,
    // sourceLost has ended the recording already.
    if (m_session->isRunning() && m_isRecording)
        stopRecording();
    // Without this, a device connecting later would still reach an engine whose session was
    // stopped. 0 means that no observer is registered.
    if (m_connectObserver) {
        NotificationCenter::defaultCenter().removeObserver(m_connectObserver);
        m_connectObserver = 0;
    }
    m_session->stopRunning();
    m_kind = Kind::None;
    m_captureArea = QRect();
    m_recodeNumber.reset();
    m_windowGrabber.reset();
}

} // namespace zv
