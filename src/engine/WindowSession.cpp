/*
 * Ties a window to the host's capture session and result handler. open() prepares the grabber and
 * the running sound inputs, startRecording() builds the sound sink and a WindowCapture over that
 * grabber, and the remaining calls are passed to the capture while it exists. The capture's result
 * detaches the sink, retires the capture and then informs the host. A new capture is made for each
 * recording, while the grabber lasts until close().
 */
#include "engine/RecorderSessions.h"

// A session on one window: its picture grabbed on a frame clock, its sound into a file beside the video.
#include <QDir>

#include "engine/WindowCapture.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/WindowGrabber.h"
#include "platform/core/Dispatch.h"

namespace zv {

WindowSession::WindowSession(Host &host) : RecorderSession(host) {}

WindowSession::~WindowSession() = default;

// The held rate passes unchanged, because WindowCapture::start() settles the real one from the
// probed picture and startRecording() stores it in the setup.
unsigned WindowSession::startingFps(unsigned held, int quality) const
{
    (void)quality;
    return held;
}

bool WindowSession::open(std::uint32_t windowNumber, const std::vector<CaptureDevice> &audios, bool discardStatusBar,
                         ScreenRecorderPauseHandler pauseHander)
{
    m_recodeNumber = windowNumber;
    m_discardStatusBar = discardStatusBar;
    m_pauseHander = std::move(pauseHander);
    m_windowGrabber = std::make_unique<WindowGrabber>(windowNumber);
    const MaybeError e = m_windowGrabber->open();
    // A failure does not end the method: the sound inputs are still added and started, and false
    // is returned at the end. The null grabber is what startRecording() later tests.
    if (e) {
        logFailure(*e);
        m_windowGrabber.reset();
    }
    m_host.addSoundInputs(audios);
    m_host.capture().startRunning(0);
    // The sound file is made for inputs that run; one that cannot be opened is left out.
    m_needAudio = m_host.capture().soundSourceCount() > 0;
    // A window that does not exist cannot be recorded: that is not a ready session.
    return !e;
}

void WindowSession::close()
{
    m_recodeNumber.reset();
    m_windowGrabber.reset();
}

MaybeError WindowSession::startRecording(const QString &videoPath, const QString &name, QString *soundPath)
{
    if (!m_recodeNumber)
        return captureError(kCaptureWindowGone, QStringLiteral("No window to record"));
    RecorderSetup &setup = m_host.setup();
    const QString soundFile = QDir(setup.defaultSavePath).filePath(name + QStringLiteral(".m4a"));
    std::shared_ptr<RecordingSink> sound;
    if (m_needAudio) {
        RecordingSink::Options o;
        o.movie = false;
        o.path = soundFile;
        o.soundSettings = SoundSettings{44100, 2, 256000};
        o.limit = setup.maxRecordedDuration;
        Error e;
        sound = RecordingSink::create(o, &e);
        if (!sound)
            return e;
    }
    if (!m_windowGrabber)
        return captureError(kCaptureWindowGone, QStringLiteral("Window %1 does not exist").arg(*m_recodeNumber));
    WindowGrabber *grabber = m_windowGrabber.get();
    WindowCapture::Window window;
    // The closures borrow the grabber that m_windowGrabber owns, so it has to live as long as the
    // capture grabs. The resolution flag is ignored here; it still counts in the choice of the
    // frame rate.
    window.grab = [grabber](bool, WindowGrabber::Status *status) { return grabber->grab(status); };
    window.listedVisible = [grabber] {
        const WindowInfo info = grabber->info();
        // The area must exceed 10 pixels: a 5 x 2 window counts as hidden.
        return info.viewable && info.bounds.width() * info.bounds.height() > 10;
    };
    m_windowCapture = std::make_unique<WindowCapture>(*m_recodeNumber, std::move(window));
    m_windowCapture->setPauseHander(m_pauseHander);
    CaptureSession &session = m_host.capture();
    // Attached before start(), which expects a sink that already belongs to the session.
    if (sound)
        session.setRecordingSink(sound);
    const MaybeError error = m_windowCapture->start(
        videoPath, setup.quality, setup.needBestResolution, setup.fps, sound, setup.maxRecordedDuration,
        Dispatch::guarded(std::weak_ptr<bool>(m_alive), [this](const QString &v, const QString &a, const MaybeError &e) {
            m_host.capture().setRecordingSink(nullptr);
            // The window capture is the caller: it goes on a later pass.
            std::shared_ptr<WindowCapture> finished(std::move(m_windowCapture));
            // Besides putting off the destruction, finished keeps v and e valid for the handler
            // below, since both refer to members of the capture.
            Dispatch::main([finished] {});
            m_host.resultHandler()(v, a, e);
        }));
    // When the encoder cannot be made the result callback is not called, so the sink is detached
    // and the capture dropped here, and the returned error is the sole report.
    if (error) {
        session.setRecordingSink(nullptr);
        m_windowCapture.reset();
        return error;
    }
    setup.fps = m_windowCapture->fps();
    // Written only on success with sound; otherwise the caller's string stays as it was.
    if (sound)
        *soundPath = soundFile;
    return std::nullopt;
}

// True means that a capture exists, not that its state changed: pausing twice returns true both
// times.
bool WindowSession::pauseRecording()
{
    if (!m_windowCapture)
        return false;
    m_windowCapture->pause();
    return true;
}

void WindowSession::resumeRecording()
{
    if (m_windowCapture)
        m_windowCapture->resume();
}

bool WindowSession::stopRecording()
{
    if (!m_windowCapture)
        return false;
    // Only asks for the end. The capture stays in place until its result callback has run, and the
    // files are reported through the host's result handler.
    m_windowCapture->stop();
    return true;
}

float WindowSession::duration() const
{
    return m_windowCapture ? m_windowCapture->duration() : 0;
}

void WindowSession::sourceLost(const Error &error)
{
    // The error travels with the stop and reaches the result unless an earlier one was noted.
    if (m_windowCapture)
        m_windowCapture->stop(error);
}

} // namespace zv
