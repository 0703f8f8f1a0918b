// Loading, the start on a sender, the preview and the fitting, the connection, the recording and its
// result, finishing and closing. The controls are in AirDeviceWindowModel+Setting.cpp.
#include "devices/air/AirDeviceWindowModel.h"

#include "engine/ScreenRecorder.h"
#include "platform/core/Strings.h"
#include "services/contracts/RecordKind.h"
#include "services/status/RecordTimeText.h"
#include "ui/alerts/ErrorAlertLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zv {

namespace {

void removeIfPresent(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
        logFailure("remove", 0, path);
}

} // namespace

AirDeviceWindowModel::AirDeviceWindowModel(AirDeviceWindowView &view, Options options)
    : m_view(view), m_options(std::move(options)), m_playback(m_options.output, m_options.soundClock)
{
    // The link reports only while it is attached and alive, and the model outlives it.
    m_link = std::make_unique<AirMirrorLink>(m_playback, m_segments,
                                             AirMirrorLink::Events{[this] { frameArrived(); },
                                                                   [this](bool connected) { connectionChanged(connected); },
                                                                   [this](bool started) { soundStreamChanged(started); }});
}

AirDeviceWindowModel::~AirDeviceWindowModel() { close(); }

void AirDeviceWindowModel::changed()
{
    if (!m_closed)
        m_view.lookChanged();
}

TimerId AirDeviceWindowModel::after(double seconds, std::function<void()> step)
{
    std::weak_ptr<bool> alive = m_alive;
    return Dispatch::after(seconds, [this, alive, step = std::move(step)] {
        if (alive.lock() && !m_closed)
            step();
    });
}

void AirDeviceWindowModel::load()
{
    // "Air Device" names no device of the user's: it is not translated.
    m_look.title = localized("Record by %@").replace(QStringLiteral("%@"), QStringLiteral("Air Device"));
    m_view.setWindowsMenuTitle(localized("Record iOS Device"));
    // The controls are off until the connection's state turns them on.
    m_look.recordEnabled = m_look.touchRecordEnabled = false;
    m_look.timeEnabled = false;
    m_look.volumeEnabled = false;
    m_look.volume = 1.0f;
    setAudioEnable(true);
    m_look.timeText = m_look.touchTimeText = recordTimeText(0);
    setExportQuality(1);
    setDidConnect(true);
    m_enableAudioPlay = true;
    m_playback.setPlaying(true);
    setIsProcessing(false);
    changed();
}

void AirDeviceWindowModel::startWithDevice(const std::shared_ptr<AirDevice> &device)
{
    if (m_closed || m_ending || m_link->device())
        return;
    m_view.present();
    if (!device || !device->deviceControl) {
        // Nothing to show yet: the window says how to connect and waits.
        setDidConnect(false);
        return;
    }
    // The name comes from the sender: it fills the one place and is never read as a format.
    m_look.title = QStringLiteral("[WiFi]%@").replace(QStringLiteral("%@"), device->name());
    changed();
    m_link->attach(device);
}

// --- preview and fitting ---

void AirDeviceWindowModel::cancelRedraw()
{
    if (m_redraw)
        Dispatch::cancel(m_redraw);
    m_redraw = 0;
}

void AirDeviceWindowModel::frameArrived()
{
    if (m_closed || m_link->stopRender())
        return;
    const std::shared_ptr<BufferObject> buffer = m_link->videoBuffer();
    if (!buffer)
        return;
    // At most one draw per 1/12 s; a frame too soon is drawn 1/12 s later unless a newer one comes.
    cancelRedraw();
    const double now = mainClock().now();
    if (m_throttle.frameArrived(now, m_view.isMiniaturized())) {
        m_view.drawFrame(buffer);
        m_throttle.drawn(now);
    } else {
        m_redraw = after(AirPreviewThrottle::kInterval, [this] {
            m_redraw = 0;
            updatePlayview();
        });
    }
    // The size is read from the published frame, on this thread.
    const QSize size = buffer->pixBuffer().size();
    if (size != m_videoSize) {
        m_videoSize = size;
        if (!isRecording())
            after(0, [this] { resetSize(); });
    }
}

void AirDeviceWindowModel::updatePlayview()
{
    if (m_closed)
        return;
    const std::shared_ptr<BufferObject> buffer = m_link->videoBuffer();
    if (buffer && !m_view.isMiniaturized() && !m_link->stopRender())
        m_view.drawFrame(buffer);
    m_throttle.drawn(mainClock().now());
}

void AirDeviceWindowModel::resetSize()
{
    if (m_videoSize.isEmpty())
        return;
    setDidConnect(true);
    m_view.fitToPicture(m_videoSize);
    m_look.recordEnabled = !m_isProcessing;
    m_look.touchRecordEnabled = m_look.recordEnabled;
    changed();
}

void AirDeviceWindowModel::liveResized()
{
    if (m_closed)
        return;
    // One redraw once the size has settled.
    if (m_resizeRedraw)
        Dispatch::cancel(m_resizeRedraw);
    m_resizeRedraw = after(kResizeRedraw, [this] {
        m_resizeRedraw = 0;
        const auto buffer = m_link->videoBuffer();
        if (buffer && !m_link->stopRender())
            m_view.drawFrame(buffer);
    });
}

void AirDeviceWindowModel::setIsProcessing(bool processing)
{
    m_isProcessing = processing;
    m_look.processing = processing;
    changed();
}

// --- the connection ---

void AirDeviceWindowModel::connectionChanged(bool connected)
{
    if (m_closed || m_isProcessing)
        return;
    setDidConnect(connected);
    if (connected)
        return;
    if (isRecording())
        connectionLostWhileRecording();
    else
        exit(); // the window never reconnects
}

void AirDeviceWindowModel::soundStreamChanged(bool started)
{
    // Playback already followed the stream (the link); a recording has one segment per run of it.
    if (!isRecording())
        return;
    if (started)
        startAudioRecord();
    else
        stopAudioRecord();
}

// --- recording ---

void AirDeviceWindowModel::recordAction()
{
    if (m_closed)
        return;
    m_look.menuVisible = false;
    changed();
    const std::shared_ptr<BufferObject> buffer = m_link->videoBuffer();
    const QSize picture = buffer ? buffer->pixBuffer().size() : QSize();
    if (!m_look.recordEnabled || m_isProcessing || std::min(picture.width(), picture.height()) <= 0)
        return;
    if (isRecording()) {
        endRecording(/*cancelRedraw=*/true);
        m_look.isRecording = false;
        changed();
        finishMovie([this](const QString &mixPath, const MaybeError &mixError) { joinAndDeliver(mixPath, mixError, false); });
        return;
    }
    if (m_recorded || m_ending)
        return; // a window records once
    startRecording();
}

void AirDeviceWindowModel::startRecording()
{
    const QString folder = m_options.videoFolder;
    const QString name = ScreenRecorder::rawRecordingName();
    const QString video = QDir(folder).filePath(name + QStringLiteral(".mp4"));
    const QString sound = QDir(folder).filePath(name + QStringLiteral(".wav"));
    QDir().mkpath(QFileInfo(video).absolutePath());
    QDir().mkpath(QFileInfo(sound).absolutePath());

    m_movieSize = airMovieSize(m_videoSize, m_exportQuality);
    m_encoder = m_options.parts.makeWriter ? m_options.parts.makeWriter(video, m_movieSize) : nullptr;
    if (!m_encoder) {
        // Nothing could be written: the window stays as it was and says so.
        logFailure("prepareRecordingForVPath", 0, QStringLiteral("cannot create %1").arg(video));
        m_view.showMessage(localized("The recording cannot start: no movie can be written in %1.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    m_view.postUsageEvent(QStringLiteral("iOS_Record"), {{QStringLiteral("Status"), QStringLiteral("Start_Record")},
                                                          {QStringLiteral("Mode"), QStringLiteral("Airplay")}});
    m_recorded = true;
    m_videoPath = video;
    m_baseAPath = sound;
    m_audioFiles.clear();
    m_encoderError.reset();

    // The first segment begins at frame 0, then the clock starts with one step at once.
    m_clock.start(mainClock().now());
    startAudioRecord();
    m_timer.start(1.0 / kAirFramesPerSecond, [this] { tick(true); });
    tick(false);

    m_look.menuEditEnable = false;
    m_look.volumeEnabled = false;
    m_look.closable = false;
    m_look.miniaturizable = false;
    m_look.isRecording = true;
    changed();
}

void AirDeviceWindowModel::tick(bool fromTimer)
{
    if (const auto submit = m_clock.tick(mainClock().now(), m_link->videoBuffer(), fromTimer))
        m_encoder->encode(submit->buffer, submit->frame);
    const std::uint64_t seconds = m_clock.seconds();
    m_view.updateRecordTime(seconds, kRecordKindIOSDevice);
    const QString text = recordTimeText(seconds);
    if (text != m_look.timeText) {
        m_look.timeText = m_look.touchTimeText = text;
        changed();
    }
}

void AirDeviceWindowModel::processFinishedImage()
{
    if (const auto submit = m_clock.finish(m_link->videoBuffer()))
        m_encoder->encode(submit->buffer, submit->frame);
}

void AirDeviceWindowModel::startAudioRecord()
{
    if (m_segments.isOpen() || !m_link->soundConnected())
        return;
    const AirSoundFormat f = m_link->soundFormat();
    m_segments.open(airSegmentPath(m_baseAPath, int(m_audioFiles.size())), PcmFormat{f.sampleRate, f.channels, f.bitsPerChannel},
                    std::max<std::int64_t>(m_clock.frameIndex(), 0));
}

void AirDeviceWindowModel::stopAudioRecord()
{
    if (const auto info = m_segments.close(m_clock.frameIndex()))
        m_audioFiles.push_back(*info);
}

void AirDeviceWindowModel::endRecording(bool cancel)
{
    m_timer.stop();
    processFinishedImage();
    stopAudioRecord();
    // The preview freezes on the last frame and nothing more is queued for playing.
    m_link->setStopRender(true);
    if (cancel)
        cancelRedraw();
    m_enableAudioPlay = false;
    m_playback.setPlaying(false);
    m_ending = true;
    m_look.recordEnabled = m_look.touchRecordEnabled = false;
    setIsProcessing(true);
}

void AirDeviceWindowModel::finishMovie(std::function<void(const QString &, const MaybeError &)> mixed)
{
    std::weak_ptr<bool> alive = m_alive;
    m_movieFinishing = true;
    m_encoder->finish([this, alive, mixed](const MaybeError &error) {
        if (!alive.lock() || m_closed)
            return;
        // A movie the writer could not complete still holds what was written; the result says so.
        m_encoderError = error;
        if (error)
            logFailure(*error);
        m_options.parts.mix(m_audioFiles, [this, alive, mixed](const QString &path, const MaybeError &mixError) {
            if (alive.lock() && !m_closed)
                mixed(path, mixError);
        });
    });
}

void AirDeviceWindowModel::joinAndDeliver(const QString &mixPath, const MaybeError &mixError, bool lookAtDelivery)
{
    std::weak_ptr<bool> alive = m_alive;
    m_options.parts.join(m_videoPath, mixPath, [this, alive, mixPath, mixError, lookAtDelivery](const QString &joined,
                                                                                                const MaybeError &joinError) {
        if (!alive.lock() || m_closed)
            return;
        if (joinError || joined.isEmpty()) {
            if (joined != m_videoPath)
                removeIfPresent(joined);
            // Only a sound file that is there is handed over, and the reason there is none otherwise.
            const QString sound = !mixPath.isEmpty() && QFileInfo::exists(mixPath) ? mixPath : QString();
            const MaybeError error = joinError ? joinError : mixError ? mixError : m_encoderError;
            deliver(m_videoPath, sound, error);
        } else {
            removeIfPresent(m_videoPath);
            removeIfPresent(mixPath);
            deliver(joined, QString(), m_encoderError);
        }
        if (lookAtDelivery) {
            m_look.isRecording = false;
            changed();
        }
    });
}

void AirDeviceWindowModel::deliver(const QString &video, const QString &sound, const MaybeError &error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_ending = true;
    m_look.closable = m_look.miniaturizable = true;
    changed();
    if (complention)
        complention(video, sound, error);
    closeLater();
}

void AirDeviceWindowModel::closeLater()
{
    m_view.hideWindow();
    after(kCloseDelay, [this] { m_view.closeWindow(); });
}

void AirDeviceWindowModel::connectionLostWhileRecording()
{
    endRecording(/*cancelRedraw=*/false);
    finishMovie([this](const QString &mixPath, const MaybeError &mixError) {
        m_look.isRecording = false;
        changed();
        m_view.showFailure(localized("Recording paused, or data connection failed. Would you like to save the clips?"),
                           m_videoPath, [this, mixPath, mixError](int action) {
                               if (m_closed)
                                   return;
                               m_look.timeText = m_look.touchTimeText = recordTimeText(0);
                               changed();
                               if (action == ErrorAlertActionSave) {
                                   joinAndDeliver(mixPath, mixError, false);
                               } else {
                                   // Declined: the window ends with nothing; the files stay where they are.
                                   after(0, [this, mixError] {
                                       if (m_finished)
                                           return;
                                       m_finished = true;
                                       m_look.closable = m_look.miniaturizable = true;
                                       changed();
                                       if (complention)
                                           complention(QString(), QString(), mixError);
                                       closeLater();
                                   });
                               }
                               setIsProcessing(false);
                           });
    });
}

void AirDeviceWindowModel::finishWithComplention(RecordComplention block)
{
    if (m_closed || m_isProcessing || m_ending)
        return; // ending already: the result comes once, and the given block is not called
    if (isRecording()) {
        endRecording(/*cancelRedraw=*/false);
        finishMovie([this](const QString &mixPath, const MaybeError &mixError) { joinAndDeliver(mixPath, mixError, true); });
        return;
    }
    m_ending = true;
    after(0, [this, block] {
        if (block)
            block(QString(), QString(), std::nullopt);
        if (m_finished)
            return;
        m_finished = true;
        if (complention)
            complention(QString(), QString(), std::nullopt);
        closeLater();
    });
}

bool AirDeviceWindowModel::shouldClose(bool visible)
{
    if (!visible || m_closed)
        return true;
    exit();
    return false;
}

void AirDeviceWindowModel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_alive = std::make_shared<bool>(true); // every delayed step of the window is dropped
    cancelRedraw();
    for (TimerId id : {m_barsHide, m_resizeRedraw})
        if (id)
            Dispatch::cancel(id);
    m_enableAudioPlay = false;
    m_timer.stop();
    // No handler of the sender runs once this returns; the receiver has its own handler back.
    m_link->detach();
    m_playback.close();
    m_segments.close(m_clock.frameIndex());
    if (m_encoder && !m_movieFinishing) {
        // A window closed in the middle of a recording still completes what it wrote.
        m_encoder->finish(nullptr);
    }
}

} // namespace zv
