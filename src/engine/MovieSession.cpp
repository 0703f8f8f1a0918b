/*
 * Records what the host's capture session delivers into a movie file, and opens a display as that
 * session's picture source. DisplaySession::open attaches a screen grabber and the sound inputs
 * and starts capturing; startRecording builds a sink from the host's setup and hands it to the
 * session. A stop, a lost source and the sink's own end all meet in endMovieRecording, which
 * detaches the sink, finishes the file in the background and passes the result on from the main
 * thread.
 */
#include "engine/RecorderSessions.h"

// The movie of a display or device session, and the display session itself.
#include "engine/H264OutputSettings.h"
#include "engine/RecordingSink.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/Displays.h"
#include "platform/capture/ScreenGrabber.h"
#include "platform/core/Dispatch.h"

namespace zv {

MovieSession::~MovieSession()
{
    // A recording still running when its engine goes is ended without a result: its window is gone.
    if (m_recording) {
        m_host.capture().stopRunning();
        m_recording->finish();
    }
}

MaybeError MovieSession::startRecording(const QString &videoPath, const QString &name, QString *soundPath)
{
    (void)name;
    (void)soundPath;
    CaptureSession &session = m_host.capture();
    const RecorderSetup &setup = m_host.setup();
    RecordingSink::Options o;
    o.path = videoPath;
    QSize size = setup.plan.encodeSize;
    if (size.isEmpty() && session.videoSource())
        size = fitEven(session.videoSource()->frameSize(), session.videoSource()->frameSize());
    o.video = VideoSettings{};
    o.video.width = size.width();
    o.video.height = size.height();
    o.video.fps = setup.fps;
    o.video.bitRate = averageBitRate(size.width(), size.height(), setup.fps, 0.3);
    o.video.keyFrameInterval = setup.plan.maxKeyFrameInterval;
    o.video.bFrames = false;
    // Decided once from the sources present now, so sound inputs have to be in the session before
    // recording starts.
    o.sound = session.soundSourceCount() > 0;
    o.limit = setup.maxRecordedDuration;
    Error e;
    m_recording = RecordingSink::create(o, &e);
    if (!m_recording)
        return e;
    // Set before the session gets the sink, so an end during the first frames already has its
    // handler. The handler captures this, hence the tie to m_alive.
    m_recording->setEndHandler(Dispatch::guarded(std::weak_ptr<bool>(m_alive), [this](const Error &err) {
        endMovieRecording(err);
    }));
    session.setRecordingSink(m_recording);
    return std::nullopt;
}

bool MovieSession::pauseRecording()
{
    if (!m_recording)
        return false;
    m_recording->pause(captureNow());
    return true;
}

void MovieSession::resumeRecording()
{
    if (m_recording)
        m_recording->resume(captureNow());
}

bool MovieSession::stopRecording()
{
    if (!m_recording)
        return false;
    endMovieRecording(std::nullopt);
    return true;
}

float MovieSession::duration() const
{
    return m_recording ? float(m_recording->duration()) : 0;
}

void MovieSession::sourceLost(const Error &error)
{
    if (m_recording)
        endMovieRecording(error);
}

void MovieSession::endMovieRecording(const MaybeError &error)
{
    // Taking the sink out first makes a second end request find nothing and return, so one
    // recording gives one result even when a stop and a lost source both arrive.
    auto recording = std::move(m_recording);
    m_recording.reset();
    if (!recording)
        return;
    m_host.capture().setRecordingSink(nullptr);
    m_host.recordingEnded();
    // The movie is finished off the main thread; its result reaches the engine even when a new session
    // has replaced this one by then.
    Dispatch::global([recording, error, result = m_host.resultHandler()] {
        const MaybeError finished = recording->finish();
        const QString path = recording->path();
        Dispatch::main([result, path, error, finished] { result(path, QString(), error ? error : finished); });
    });
}

unsigned DisplaySession::startingFps(unsigned held, int quality) const
{
    // A held rate of 0 or 1 counts as none: it gives 25 at 4K quality and 30 otherwise, while a
    // held 24 is kept.
    if (held <= 1)
        return quality == RecordQuality4K ? 25 : 30;
    return held;
}

bool DisplaySession::open(std::uint32_t displayID, const std::vector<CaptureDevice> &audios, QRectF cropRect)
{
    CaptureSession &session = m_host.capture();
    bool screenInputAccepted = false;
    MaybeError error;
    if (auto display = Displays::find(displayID, &error)) {
        // The crop is captured as it is: a 16:9 one too (the movie has the size that was chosen).
        const QRect area = cropToRootPixels(cropRect, display->bounds);
        if (!area.isEmpty()) {
            auto grabber = std::make_unique<ScreenGrabber>(display->id, area, true);
            error = session.setVideoSource(std::move(grabber));
            if (!error) {
                screenInputAccepted = true;
                m_captureArea = area;
            }
        }
    }
    // A failed picture source does not end the method: the sound inputs are still added and the
    // session is started, and the caller learns of it from the false result.
    if (error)
        logFailure(*error);
    m_host.addSoundInputs(audios);
    m_host.applyQuality();
    session.startRunning(m_host.setup().fps);
    return screenInputAccepted && session.isRunning();
}

} // namespace zv
