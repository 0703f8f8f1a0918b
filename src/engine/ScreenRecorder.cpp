/*
 * Sets up and replaces the engine's sessions and carries sound levels to the main thread. Each
 * start checks for refusal, then beginSession drops the old session, installs the new one in
 * m_kind and wires a fresh CaptureSession, and only then is the source opened. What differs
 * between displays, devices and windows is asked of m_kind, with fixed answers when there is none.
 * Capture threads touch only Shared, which they reach through the preview sink.
 */
#include "engine/ScreenRecorder.h"

#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <cmath>

#include "engine/RecorderSessions.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/core/Dispatch.h"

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
        // Stored before the flag is tested, so a task already on its way picks up this newer
        // level.
        averagePower = levelForChannelPowers(buffer.channelPowerDb);
        // A source can hand on hundreds of small pieces a second: the main thread gets the latest level
        // once it has taken the one before, not a task per piece (a flood of them would hold up the
        // clicks and keys it has to answer, the stop button's among them).
        if (levelPending.exchange(true))
            return;
        // Weak, so that a queued task does not keep this object alive after its engine.
        std::weak_ptr<Shared> weak = weak_from_this();
        Dispatch::main([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared before the level is read: a piece arriving from here on queues a task of its
            // own, and its level is not lost.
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
    // captureVideo uses the layer without a check, so it has to be set before a session can
    // deliver frames.
    m_shared->preview = m_previewLayer;
    // Cameras come and go through udev; the registry watches once the first engine exists.
    DeviceRegistry::shared().startWatching();
    // Makes a first plan; with no session yet, it is worked out from a source size of 0 by 0.
    setQuality(RecordQuality1080P);
}

ScreenRecorder::~ScreenRecorder()
{
    // A recording still running is ended without a result: its window is gone.
    m_hander = nullptr;
    m_kind.reset();
    m_session->stopRunning();
}

bool ScreenRecorder::useHignQuality()
{
    // The model test only ever said NO on systems older than every Linux desktop this runs on.
    return useHignQualityFor(QString(), true);
}

// Channels at -20 and -40 dB give (80 + 60) / 4 = 35, and a single one at 0 dB gives 50. Infinite
// and NaN powers are left out of both sum and count. A channel at -120 dB gives -10, which is
// clamped to 0.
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

// A new CaptureSession is made rather than the old one reused, so no sound source, preview sink or
// failure handler carries over.
void ScreenRecorder::resetSession()
{
    m_kind.reset();
    m_session->stopRunning();
    m_session = std::make_unique<CaptureSession>();
}

// Must run before the source is opened: it replaces m_session, so anything added earlier would be
// lost with the old one. The session handler is stored here for sessionReady, which the opening
// leads to.
void ScreenRecorder::beginSession(std::unique_ptr<RecorderSession> session, ScreenRecorderSessionHandler complention)
{
    resetSession();
    m_sessionError.reset();
    m_kind = std::move(session);
    // The new session picks its rate from the previous one and the quality, so m_kind has to be
    // set first.
    m_setup.fps = m_kind->startingFps(m_setup.fps, m_setup.quality);
    m_session->setPreviewSink(m_shared);
    std::weak_ptr<Shared> alive = m_shared;
    m_session->setFailureHandler(Dispatch::guarded(alive, [this](const Error &e) { sourceLost(e); }));
    m_sessionHander = std::move(complention);
}

void ScreenRecorder::sessionReady(bool ready)
{
    if (m_sessionHander)
        m_sessionHander(ready);
}

// Inputs that are invalid, carry no sound or yield no source are skipped, and the start goes on
// without them. Three inputs with one of them silent by nature give 2. m_audioDevices lists just
// the accepted ones, in the order their sources were added.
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

// One optional input becomes a list of one or none, and the list overload does the work.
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
    // Refused before beginSession, which would tear down the session being recorded.
    if (m_isRecording)
        return refuse(complention);
    auto session = std::make_unique<DisplaySession>(host());
    // The reference is taken before the pointer is moved away; it stays valid because m_kind then
    // owns the object.
    DisplaySession &display = *session;
    beginSession(std::move(session), std::move(complention));
    // Click highlighting stays off whatever the flag says: X draws no click marks into the grab.
    (void)captureMouseClick;
    // The handler learns whether the display opened. The return value only says that the start was
    // accepted, so it is true even when opening fails.
    sessionReady(display.open(displayID, audios, cropRect));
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
    auto session = std::make_unique<DeviceSession>(host());
    DeviceSession &deviceSession = *session;
    beginSession(std::move(session), std::move(complention));
    // Readiness is not reported here, unlike for displays and windows: the device may still have
    // to connect, so the answer can come later.
    deviceSession.open(*device, audios);
    return true;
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
    auto session = std::make_unique<WindowSession>(host());
    WindowSession &window = *session;
    beginSession(std::move(session), std::move(complention));
    // The pause handler goes to the window session, which can pass it on when a recording starts.
    sessionReady(window.open(*windowNumber, audios, discardStatusBar, std::move(pauseHander)));
    return true;
}

void ScreenRecorder::applyQuality()
{
    QualityInput in;
    in.level = m_setup.quality;
    // A rate of 0 means none is chosen yet, and the plan is made for 30.
    in.fps = m_setup.fps ? m_setup.fps : 30;
    in.highQuality = useHignQuality();
    in.sourceSize = QSize(0, 0);  // nothing captured yet
    // Lets the session put in what it knows of its source, so this must come before planQuality.
    if (m_kind)
        m_kind->describeSource(in);
    m_setup.plan = planQuality(in);
}

void ScreenRecorder::setQuality(int quality)
{
    // Read before applyQuality overwrites the plan, so the session can compare the old preset with
    // the new one.
    const CapturePreset before = m_setup.plan.preset;
    m_setup.quality = quality;
    applyQuality();
    // During a recording the new plan is stored, but the session is not told, so the running
    // capture keeps its settings.
    if (m_kind && !m_isRecording)
        m_kind->qualityChanged(before);
}

QSize ScreenRecorder::videoSize() const
{
    return m_kind ? m_kind->videoSize() : QSize(0, 0);
}

QRect ScreenRecorder::captureArea() const
{
    return m_kind ? m_kind->captureArea() : QRect();
}

bool ScreenRecorder::canStartRecord() const
{
    // True without a session, since starting a recording checks for a running session itself.
    return m_kind ? m_kind->canStartRecord() : true;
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
    // Replaced without a lock, because the level task that calls it runs on the main thread too.
    m_shared->powerHander = std::move(hander);
}

float ScreenRecorder::averagePower() const
{
    // The newest level from the capture threads, which may be ahead of the last one given to the
    // power handler.
    return m_shared->averagePower;
}

} // namespace zv
