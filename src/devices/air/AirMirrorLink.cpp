#include "devices/air/AirMirrorLink.h"

#include "devices/air/AirSoundSegments.h"
#include "platform/core/Dispatch.h"

#include <QCoreApplication>
#include <QEvent>

namespace zv {

namespace {

AirSoundFormat formatOf(const DeviceControl &control)
{
    AirSoundFormat f;
    f.sampleRate = control.a_samplerate;
    f.channels = int(control.a_channels);
    f.bitsPerChannel = control.a_bits > 0 ? int(control.a_bits) : 16;
    f.frameSize = int(control.a_frame_size);
    return f;
}

const QEvent::Type kFrameEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

AirMirrorLink::AirMirrorLink(AirSoundPlayback &playback, AirSoundSegments &segments, Events events)
    : m_playback(playback), m_segments(segments), m_events(std::move(events))
{
    m_shared->link = this;
}

AirMirrorLink::~AirMirrorLink() { detach(); }

void AirMirrorLink::attach(const std::shared_ptr<AirDevice> &device)
{
    if (!device || m_control)
        return;
    m_device = device;
    m_control = device->deviceControl;
    if (!m_control)
        return;
    DeviceControl &control = *m_control;
    m_soundConnected = control.audioDidConnect;
    m_soundFormat = formatOf(control);
    m_playback.setStream(m_soundConnected, m_soundFormat);

    // Main-thread handlers hold the link weakly: one may still be installed for a moment after the link
    // went (when it let the session go from inside a call of it), and then only chains.
    std::weak_ptr<Shared> weak = m_shared;
    m_previousConnect = control.connectHander;
    control.connectHander = [weak, previous = m_previousConnect](DeviceControl &session, bool connected) {
        if (previous)
            previous(session, connected);
        if (auto shared = weak.lock(); shared && !shared->closed)
            shared->link->connectEvent(connected);
    };
    control.audioConnectHander = [weak](DeviceControl &session, bool started, int, int, int, int) {
        if (auto shared = weak.lock(); shared && !shared->closed)
            shared->link->soundStreamEvent(started, formatOf(session));
    };
    // The stream-side slots hold their calls against detach(): the link is there for every call.
    control.videoBufferHander = [this](DeviceControl &, const PixelBuffer &buffer) { frameArrived(buffer); };
    control.audioHander = [this](DeviceControl &, const QByteArray &pcm, double, unsigned) { soundPacket(pcm); };
}

void AirMirrorLink::detach()
{
    m_shared->closed = true;
    if (!m_control)
        return;
    const std::shared_ptr<DeviceControl> control = std::move(m_control);
    m_device.reset();
    // Each returns once no call of the old handler runs; none follows.
    control->videoBufferHander = nullptr;
    control->audioHander = nullptr;
    control->videoHander = nullptr;
    auto restore = [control, previous = std::move(m_previousConnect)] {
        control->connectHander = previous;
        control->audioConnectHander = nullptr;
        control->setParamsHander = nullptr;
    };
    // A handler that is running cannot be replaced under itself: then right after it.
    if (m_inCall > 0)
        Dispatch::main(std::move(restore));
    else
        restore();
}

void AirMirrorLink::connectEvent(bool connected)
{
    if (m_shared->closed)
        return;
    ++m_inCall;
    if (m_events.connect)
        m_events.connect(connected);
    --m_inCall;
}

void AirMirrorLink::soundStreamEvent(bool started, const AirSoundFormat &format)
{
    if (m_shared->closed)
        return;
    ++m_inCall;
    m_soundConnected = started;
    if (started)
        m_soundFormat = format;
    m_playback.streamChanged(started, format);
    if (m_events.soundStream)
        m_events.soundStream(started);
    --m_inCall;
}

void AirMirrorLink::frameArrived(const PixelBuffer &buffer)
{
    Shared &s = *m_shared;
    if (s.stopRender.load() || buffer.isNull())
        return;
    auto object = BufferObject::objectForPixbuffer(buffer);
    bool post = false;
    {
        std::lock_guard lock(s.frameMutex);
        s.videoBuffer = std::move(object);
        post = !s.framePosted;
        s.framePosted = true;
    }
    // One event waits at a time, however fast frames come: it reads the newest when it runs. The inbox
    // lives until the link goes, which is after its handlers were cleared.
    if (post)
        QCoreApplication::postEvent(&m_inbox, new QEvent(kFrameEvent));
}

bool AirMirrorLink::Inbox::event(QEvent *event)
{
    if (event->type() != kFrameEvent)
        return QObject::event(event);
    m_link.frameEvent();
    return true;
}

void AirMirrorLink::frameEvent()
{
    {
        std::lock_guard lock(m_shared->frameMutex);
        m_shared->framePosted = false;
    }
    if (!m_shared->closed && m_events.frame)
        m_events.frame();
}

void AirMirrorLink::soundPacket(const QByteArray &pcm)
{
    m_segments.packet(pcm, [this] { return m_playback.queued(); });
    m_playback.packet(pcm);
}

std::shared_ptr<BufferObject> AirMirrorLink::videoBuffer() const
{
    std::lock_guard lock(m_shared->frameMutex);
    return m_shared->videoBuffer;
}

} // namespace zv
