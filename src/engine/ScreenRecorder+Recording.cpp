#include "engine/ScreenRecorder.h"

// Recording within a running session: the file it goes to, pausing and resuming, stopping, and handing
// the result to the owner. How each session kind writes its recording is in RecorderSessions.h.
#include <QDir>

#include "engine/RecorderSessions.h"
#include "platform/capture/CaptureSession.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RecordingJournal.h"

namespace zv {

QString ScreenRecorder::makeRecordingPath(const QString &extension, QString *name, MaybeError *error) const
{
    const QString &folder = m_setup.defaultSavePath;
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        *error = Error(kScreenRecorderErrorDomain, kRecordingNotStarted,
                       QStringLiteral("The folder \"%1\" cannot be created").arg(folder));
        return {};
    }
    if (name->isEmpty())
        *name = rawRecordingName();
    return QDir(folder).filePath(*name + QLatin1Char('.') + extension);
}

bool ScreenRecorder::startRecordScreenWithComplention(ScreenRecorderFinishHandler complention)
{
    if (!m_session->isRunning() || m_isRecording || !m_kind)
        return false;
    m_hander = std::move(complention);
    QString name;
    MaybeError error;
    const QString videoPath = makeRecordingPath(QStringLiteral("mp4"), &name, &error);
    QString soundPath;
    if (!error)
        error = m_kind->startRecording(videoPath, name, &soundPath);
    if (error) {
        // A refused start leaves nothing recording; the caller hears why.
        logFailure(*error);
        m_isRecording = false;
        m_isPaused = false;
        std::weak_ptr<Shared> alive = m_shared;
        Dispatch::main(Dispatch::guarded(alive, [this, error] { deliver(QString(), QString(), error); }));
        return true;
    }
    // Until the owner has given them their final names, the files are left ones for the next start
    // should this run end first.
    RecordingJournal::begin(videoPath, RecordingJournal::Kind::Movie, name);
    if (!soundPath.isEmpty())
        RecordingJournal::begin(soundPath, RecordingJournal::Kind::Movie, name);
    m_isRecording = true;
    m_isPaused = false;
    return true;
}

void ScreenRecorder::pauseRecording()
{
    if (!m_isRecording || m_isPaused || !m_kind || !m_kind->pauseRecording())
        return;
    m_isPaused = true;
}

void ScreenRecorder::resumeRecording()
{
    if (!m_isRecording || !m_isPaused)
        return;
    if (m_kind)
        m_kind->resumeRecording();
    m_isPaused = false;
}

void ScreenRecorder::stopRecording()
{
    if (!m_kind || !m_kind->stopRecording())
        return;
    m_isRecording = false;
    m_isPaused = false;
}

void ScreenRecorder::recordingEnded()
{
    m_isRecording = false;
    m_isPaused = false;
}

RecorderSession::Result ScreenRecorder::resultHandler()
{
    std::weak_ptr<Shared> alive = m_shared;
    return Dispatch::guarded(alive, [this](const QString &video, const QString &audio, const MaybeError &error) {
        deliver(video, audio, error);
    });
}

void ScreenRecorder::deliver(const QString &video, const QString &audio, const MaybeError &error)
{
    if (error && !isMaximumDurationReached(error))
        logFailure(*error);
    m_isRecording = false;
    m_isPaused = false;
    auto hander = m_hander;
    if (hander)
        hander(video, audio, error);
}

float ScreenRecorder::duration() const
{
    return m_kind ? m_kind->duration() : 0;
}

void ScreenRecorder::sourceLost(const Error &error)
{
    // The display, window or device is gone: the recording ends with the error, what it holds stays.
    if (m_kind)
        m_kind->sourceLost(error);
    m_session->stopRunning();
}

void ScreenRecorder::stopSession()
{
    if (m_session->isRunning() && m_isRecording)
        stopRecording();
    if (m_kind)
        m_kind->close();
    m_session->stopRunning();
}

} // namespace zv
