#include "engine/RecorderSessions.h"

// A session on a capture device: a camera, a cabled phone (picture and sound in one), a sound-only
// device. A device that is not connected yet is waited for, without a time-out.
#include <algorithm>

#include "platform/capture/CaptureSession.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"

namespace zv {

DeviceSession::~DeviceSession()
{
    removeConnectObserver();
}

void DeviceSession::removeConnectObserver()
{
    if (m_connectObserver) {
        NotificationCenter::defaultCenter().removeObserver(m_connectObserver);
        m_connectObserver = 0;
    }
}

unsigned DeviceSession::startingFps(unsigned held, int quality) const
{
    (void)quality;
    return held < 2 ? 25 : held;
}

void DeviceSession::open(const CaptureDevice &device, const std::vector<CaptureDevice> &audios)
{
    m_videoInput = DeviceRegistry::shared().device(device.uniqueID).value_or(device);
    m_host.addSoundInputs(withOwnSound(m_videoInput, audios));
    if (m_videoInput.connected || !m_videoInput.carriesVideo()) {
        m_host.sessionReady(connectDevice());
        return;
    }
    // Wait for the device; no time-out applies.
    const QString id = m_videoInput.uniqueID;
    std::weak_ptr<bool> alive = m_alive;
    m_connectObserver = NotificationCenter::defaultCenter().addObserver(
        kCaptureDeviceWasConnectedNotification, Dispatch::guarded(alive, [this, alive, id](const Notification &n) {
            if (n.userInfo.value(kCaptureDeviceUniqueIDKey).toString() != id)
                return;
            Dispatch::main(Dispatch::guarded(alive, [this, id] {
                if (!m_connectObserver || m_videoInput.uniqueID != id)
                    return;
                removeConnectObserver();
                if (auto now = DeviceRegistry::shared().device(id))
                    m_videoInput = *now;
                // A muxed device that was away could not give its sound at the start.
                if (m_host.capture().soundSourceCount() == 0 && m_videoInput.muxed)
                    m_host.addSoundInputs(withOwnSound(m_videoInput, m_host.soundInputs()));
                m_host.sessionReady(connectDevice());
            }));
        }));
}

std::vector<CaptureDevice> DeviceSession::withOwnSound(const CaptureDevice &device, const std::vector<CaptureDevice> &audios)
{
    // A muxed device (picture and sound in one, as a cabled phone) records its own sound first.
    std::vector<CaptureDevice> sounds = audios;
    const bool listed = std::any_of(sounds.begin(), sounds.end(),
                                    [&](const CaptureDevice &d) { return d.uniqueID == device.uniqueID; });
    if (device.muxed && !listed)
        sounds.insert(sounds.begin(), device);
    return sounds;
}

bool DeviceSession::connectDevice()
{
    CaptureSession &session = m_host.capture();
    bool ready = session.soundSourceCount() > 0;
    m_host.applyQuality();
    if (m_videoInput.carriesVideo()) {
        const QSize preset = presetSize(m_host.setup().plan.preset, m_videoInput.formatSizes);
        auto source = DeviceRegistry::shared().makeVideoSource(m_videoInput, preset);
        const MaybeError e = source ? session.setVideoSource(std::move(source))
                                    : MaybeError(captureError(kCaptureDeviceUnavailable,
                                                              QStringLiteral("%1 cannot be opened").arg(m_videoInput.localizedName)));
        if (e) {
            logFailure(*e);
            m_host.setSessionError(e);
        }
        ready = !e;
        if (!e) {
            DeviceRegistry::shared().setActiveFormatSize(m_videoInput.uniqueID, session.videoSource()->frameSize());
            m_videoInput.activeFormatSize = session.videoSource()->frameSize();
            m_host.applyQuality();
        }
    }
    session.startRunning(m_host.setup().fps);
    // A sound input that cannot be opened is left out; a sound-only device is ready with one that runs.
    if (!m_videoInput.carriesVideo()) {
        ready = session.soundSourceCount() > 0;
        if (!ready && !session.soundErrors().empty())
            m_host.setSessionError(session.soundErrors().front());
    }
    return ready;
}

void DeviceSession::describeSource(QualityInput &in) const
{
    if (m_closed) {
        RecorderSession::describeSource(in);
        return;
    }
    in.display = false;
    in.deviceSizes = m_videoInput.formatSizes;
    in.sourceSize = m_videoInput.videoSize();
    in.transportType = m_videoInput.transportType;
    in.muxed = m_videoInput.muxed;
}

void DeviceSession::qualityChanged(CapturePreset before)
{
    // A running camera is opened again at the size of the new level.
    CaptureSession &session = m_host.capture();
    if (!m_closed && session.isRunning() && m_host.setup().plan.preset != before && m_videoInput.carriesVideo()) {
        session.stopRunning();
        connectDevice();
    }
}

QSize DeviceSession::videoSize() const
{
    if (!m_closed && m_host.capture().videoSource())
        return m_host.capture().videoSource()->frameSize();
    return m_videoInput.videoSize();
}

bool DeviceSession::canStartRecord() const
{
    // NO only while a USB camera has not reported its picture size.
    if (m_videoInput.transportType == QString::fromLatin1(kTransportUSB)) {
        const QSize s = videoSize();
        return s.width() != 0 || s.height() != 0;
    }
    return true;
}

void DeviceSession::close()
{
    removeConnectObserver();
    m_closed = true;
}

} // namespace zv
