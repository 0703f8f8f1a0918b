#include "engine/ScreenRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

#include <algorithm>
#include <cmath>

#include "engine/H264OutputSettings.h"
#include "engine/WindowCapture.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/capture/Displays.h"
#include "platform/capture/ScreenGrabber.h"
#include "platform/capture/WindowGrabber.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"

namespace zv {

// What the capture threads reach of the engine: the preview and the level.
struct ScreenRecorder::Shared : CaptureSink, std::enable_shared_from_this<Shared> {
    std::shared_ptr<PreviewLayer> preview;
    std::atomic<float> averagePower{0};
    std::atomic<bool> levelPending{false}; // a level task is on its way to the main thread
    ScreenRecorderPowerHandler powerHander;  // main thread only

    void captureVideo(const VideoFrame &frame) override { preview->captureVideo(frame); }
    void captureSound(const SoundBuffer &buffer) override
    {
        averagePower = levelForChannelPowers(buffer.channelPowerDb);
        // A source can hand on hundreds of small pieces a second: the main thread gets the latest level
        // once it has taken the one before, not a task per piece (a flood of them would hold up the
        // clicks and keys it has to answer, the stop button's among them).
        if (levelPending.exchange(true))
            return;
        std::weak_ptr<Shared> weak = weak_from_this();
        Dispatch::main([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->levelPending = false;
            if (self->powerHander)
                self->powerHander(self->averagePower.load());
        });
    }
};

ScreenRecorder::ScreenRecorder()
    : m_shared(std::make_shared<Shared>()), m_session(std::make_unique<CaptureSession>()),
      m_previewLayer(std::make_shared<PreviewLayer>())
{
    m_shared->preview = m_previewLayer;
    // Cameras come and go through udev; the registry watches once the first engine exists.
    DeviceRegistry::shared().startWatching();
    setQuality(RecordQuality1080P);
}

ScreenRecorder::~ScreenRecorder()
{
    if (m_connectObserver)
        NotificationCenter::defaultCenter().removeObserver(m_connectObserver);
    // A recording still running is ended without a result: its window is gone.
    m_hander = nullptr;
    m_windowCapture.reset();
    m_session->stopRunning();
    if (m_recording)
        m_recording->finish();
}

bool ScreenRecorder::useHignQuality()
{
    // The model test only ever said NO on systems older than every Linux desktop this runs on.
    return useHignQualityFor(QString(), true);
}

float ScreenRecorder::levelForChannelPowers(const std::vector<float> &powersDb)
{
    double sum = 0;
    int count = 0;
    for (float db : powersDb)
        if (std::isfinite(db)) {
            sum += double(db) + 100;
            ++count;
        }
    if (!std::isfinite(sum))
        sum = 0;
    const double level = sum / (count ? 2.0 * count : 2.0);
    return float(std::clamp(level, 0.0, 50.0));
}

QString ScreenRecorder::rawRecordingName()
{
    return QStringLiteral("%1-%2")
        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
        .arg(QDateTime::currentSecsSinceEpoch());
}

bool ScreenRecorder::isRunning() const
{
    return m_session->isRunning();
}

bool ScreenRecorder::refuse(const ScreenRecorderSessionHandler &complention)
{
    // The running session is fine; only the caller whose start was refused is told.
    if (complention)
        complention(false);
    return false;
}

void ScreenRecorder::resetSession()
{
    if (m_connectObserver) {
        NotificationCenter::defaultCenter().removeObserver(m_connectObserver);
        m_connectObserver = 0;
    }
    m_windowCapture.reset();
    m_session->stopRunning();
    m_session = std::make_unique<CaptureSession>();
    m_kind = Kind::None;
    m_screenInputAccepted = false;
    m_captureArea = QRect();
    m_recodeNumber.reset();
    m_windowGrabber.reset();
}

void ScreenRecorder::beginSession(Kind kind, ScreenRecorderSessionHandler complention)
{
    resetSession();
    m_sessionError.reset();
    m_kind = kind;
    if (kind == Kind::Display && m_fps <= 1)
        m_fps = m_quality == RecordQuality4K ? 25 : 30;
    if (kind == Kind::Device && m_fps < 2)
        m_fps = 25;
    if (kind == Kind::Window)
        m_needAudio = false;
    m_session->setPreviewSink(m_shared);
    std::weak_ptr<Shared> alive = m_shared;
    m_session->setFailureHandler(Dispatch::guarded(alive, [this](const Error &e) { sourceLost(e); }));
    m_sessionHander = std::move(complention);
}

std::size_t ScreenRecorder::addSoundInputs(const std::vector<CaptureDevice> &audios)
{
    m_audioDevices.clear();
    std::size_t added = 0;
    for (const CaptureDevice &d : audios) {
        if (!d.isValid() || !d.carriesAudio())
            continue;
        auto source = DeviceRegistry::shared().makeSoundSource(d);
        if (!source)
            continue;
        m_session->addSoundSource(std::move(source));
        m_audioDevices.push_back(d);
        ++added;
    }
    return added;
}

bool ScreenRecorder::startSessionWithDisplayID(std::uint32_t displayID, const std::optional<CaptureDevice> &audio,
                                               QRectF cropRect, bool captureMouseClick,
                                               ScreenRecorderSessionHandler complention)
{
    return startSessionWithDisplayID(displayID, audio ? std::vector<CaptureDevice>{*audio} : std::vector<CaptureDevice>{},
                                     cropRect, captureMouseClick, std::move(complention));
}

bool ScreenRecorder::startSessionWithDisplayID(std::uint32_t displayID, const std::vector<CaptureDevice> &audios,
                                               QRectF cropRect, bool captureMouseClick,
                                               ScreenRecorderSessionHandler complention)
{
    if (m_isRecording)
        return refuse(complention);
    beginSession(Kind::Display, std::move(complention));
    // Click highlighting stays off whatever the flag says: X draws no click marks into the grab.
    (void)captureMouseClick;
    MaybeError error;
    if (auto display = Displays::find(displayID, &error)) {
        // The crop is captured as it is: a 16:9 one too (the movie has the size that was chosen).
        const QRect area = cropToRootPixels(cropRect, display->bounds);
        if (!area.isEmpty()) {
            auto grabber = std::make_unique<ScreenGrabber>(display->id, area, true);
            error = m_session->setVideoSource(std::move(grabber));
            if (!error) {
                m_screenInputAccepted = true;
                m_captureArea = area;
            }
        }
    }
    if (error)
        logFailure(*error);
    addSoundInputs(audios);
    applyQuality();
    m_session->startRunning(m_fps);
    if (m_sessionHander)
        m_sessionHander(m_screenInputAccepted && m_session->isRunning());
    return true;
}

bool ScreenRecorder::startSessionWithDevice(const std::optional<CaptureDevice> &device,
                                            const std::optional<CaptureDevice> &audio,
                                            ScreenRecorderSessionHandler complention)
{
    return startSessionWithDevice(device, audio ? std::vector<CaptureDevice>{*audio} : std::vector<CaptureDevice>{},
                                  std::move(complention));
}

bool ScreenRecorder::startSessionWithDevice(const std::optional<CaptureDevice> &device,
                                            const std::vector<CaptureDevice> &audios,
                                            ScreenRecorderSessionHandler complention)
{
    if (m_isRecording || !device || !device->isValid())
        return refuse(complention);
    beginSession(Kind::Device, std::move(complention));
    m_videoInput = DeviceRegistry::shared().device(device->uniqueID).value_or(*device);
    addSoundInputs(withOwnSound(*m_videoInput, audios));
    if (m_videoInput->connected || !m_videoInput->carriesVideo()) {
        const bool ready = connectDevice();
        if (m_sessionHander)
            m_sessionHander(ready);
        return true;
    }
    // Wait for the device; no time-out applies.
    const QString id = m_videoInput->uniqueID;
    std::weak_ptr<Shared> alive = m_shared;
    m_connectObserver = NotificationCenter::defaultCenter().addObserver(
        kCaptureDeviceWasConnectedNotification, Dispatch::guarded(alive, [this, alive, id](const Notification &n) {
            if (n.userInfo.value(kCaptureDeviceUniqueIDKey).toString() != id)
                return;
            Dispatch::main(Dispatch::guarded(alive, [this, id] {
                if (!m_connectObserver || m_kind != Kind::Device || m_videoInput->uniqueID != id)
                    return;
                NotificationCenter::defaultCenter().removeObserver(m_connectObserver);
                m_connectObserver = 0;
                if (auto now = DeviceRegistry::shared().device(id))
                    m_videoInput = *now;
                // A muxed device that was away could not give its sound at the start.
                if (m_session->soundSourceCount() == 0 && m_videoInput->muxed)
                    addSoundInputs(withOwnSound(*m_videoInput, m_audioDevices));
                const bool ready = connectDevice();
                if (m_sessionHander)
                    m_sessionHander(ready);
            }));
        }));
    return true;
}

std::vector<CaptureDevice> ScreenRecorder::withOwnSound(const CaptureDevice &device, const std::vector<CaptureDevice> &audios)
{
    // A muxed device (picture and sound in one, as a cabled phone) records its own sound first.
    std::vector<CaptureDevice> sounds = audios;
    const bool listed = std::any_of(sounds.begin(), sounds.end(),
                                    [&](const CaptureDevice &d) { return d.uniqueID == device.uniqueID; });
    if (device.muxed && !listed)
        sounds.insert(sounds.begin(), device);
    return sounds;
}

bool ScreenRecorder::connectDevice()
{
    bool ready = m_session->soundSourceCount() > 0;
    applyQuality();
    if (m_videoInput->carriesVideo()) {
        const QSize preset = presetSize(m_plan.preset, m_videoInput->formatSizes);
        auto source = DeviceRegistry::shared().makeVideoSource(*m_videoInput, preset);
        const MaybeError e = source ? m_session->setVideoSource(std::move(source))
                                    : MaybeError(captureError(kCaptureDeviceUnavailable,
                                                              QStringLiteral("%1 cannot be opened").arg(m_videoInput->localizedName)));
        if (e) {
            logFailure(*e);
            m_sessionError = e;
        }
        ready = !e;
        if (!e) {
            DeviceRegistry::shared().setActiveFormatSize(m_videoInput->uniqueID, m_session->videoSource()->frameSize());
            m_videoInput->activeFormatSize = m_session->videoSource()->frameSize();
            applyQuality();
        }
    }
    m_session->startRunning(m_fps);
    // A sound input that cannot be opened is left out; a sound-only device is ready with one that runs.
    if (!m_videoInput->carriesVideo()) {
        ready = m_session->soundSourceCount() > 0;
        if (!ready && !m_session->soundErrors().empty())
            m_sessionError = m_session->soundErrors().front();
    }
    return ready;
}

bool ScreenRecorder::startSessionWithWindow(std::optional<std::uint32_t> windowNumber,
                                            const std::optional<CaptureDevice> &audio, bool discardStatusBar,
                                            ScreenRecorderPauseHandler pauseHander,
                                            ScreenRecorderSessionHandler complention)
{
    return startSessionWithWindow(windowNumber, audio ? std::vector<CaptureDevice>{*audio} : std::vector<CaptureDevice>{},
                                  discardStatusBar, std::move(pauseHander), std::move(complention));
}

bool ScreenRecorder::startSessionWithWindow(std::optional<std::uint32_t> windowNumber,
                                            const std::vector<CaptureDevice> &audios, bool discardStatusBar,
                                            ScreenRecorderPauseHandler pauseHander,
                                            ScreenRecorderSessionHandler complention)
{
    if (m_isRecording || !windowNumber)
        return refuse(complention);
    beginSession(Kind::Window, std::move(complention));
    m_recodeNumber = windowNumber;
    m_discardStatusBar = discardStatusBar;
    m_pauseHander = std::move(pauseHander);
    m_windowGrabber = std::make_unique<WindowGrabber>(*windowNumber);
    const MaybeError e = m_windowGrabber->open();
    if (e) {
        logFailure(*e);
        m_windowGrabber.reset();
    }
    addSoundInputs(audios);
    m_session->startRunning(0);
    // The sound file is made for inputs that run; one that cannot be opened is left out.
    m_needAudio = m_session->soundSourceCount() > 0;
    // A window that does not exist cannot be recorded: that is not a ready session.
    if (m_sessionHander)
        m_sessionHander(!e);
    return true;
}

void ScreenRecorder::applyQuality()
{
    QualityInput in;
    in.level = m_quality;
    in.fps = m_fps ? m_fps : 30;
    in.highQuality = useHignQuality();
    if (m_kind == Kind::Device && m_videoInput) {
        in.display = false;
        in.deviceSizes = m_videoInput->formatSizes;
        in.sourceSize = m_videoInput->videoSize();
        in.transportType = m_videoInput->transportType;
        in.muxed = m_videoInput->muxed;
    } else {
        in.sourceSize = m_captureArea.size();
    }
    m_plan = planQuality(in);
}

void ScreenRecorder::setQuality(int quality)
{
    const CapturePreset before = m_plan.preset;
    m_quality = quality;
    applyQuality();
    // A running camera is opened again at the size of the new level (not while it records).
    if (m_kind == Kind::Device && m_session->isRunning() && !m_isRecording && m_plan.preset != before &&
        m_videoInput && m_videoInput->carriesVideo()) {
        m_session->stopRunning();
        connectDevice();
    }
}

QSize ScreenRecorder::videoSize() const
{
    if (m_kind == Kind::Device && m_session->videoSource())
        return m_session->videoSource()->frameSize();
    if (m_videoInput)
        return m_videoInput->videoSize();
    return {0, 0};
}

bool ScreenRecorder::canStartRecord() const
{
    if (m_videoInput && m_videoInput->transportType == QString::fromLatin1(kTransportUSB)) {
        const QSize s = videoSize();
        return s.width() != 0 || s.height() != 0;
    }
    return true;
}

unsigned ScreenRecorder::audioChannelCount() const
{
    return unsigned(m_session->soundChannelCount());
}

void ScreenRecorder::setVolume(float volume, unsigned channel)
{
    m_session->setVolume(int(channel), volume);
}

float ScreenRecorder::volumeForChannel(unsigned channel) const
{
    return m_session->volume(int(channel));
}

void ScreenRecorder::setPowerHander(ScreenRecorderPowerHandler hander)
{
    m_shared->powerHander = std::move(hander);
}

float ScreenRecorder::averagePower() const
{
    return m_shared->averagePower;
}

} // namespace zv
