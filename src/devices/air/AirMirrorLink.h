#pragma once
// What ties the mirrored-device window to its sender's session: the four handlers on the session
// (connection, decoded frames, the sound stream's start and stop, sound packets), the latest frame,
// and the sound's two roads (the open recording segment first, then playback).
//
// The session calls its frame and sound handlers on threads of its own. The latest frame is published
// under a lock, so that the main thread always reads a whole, retained frame; every event a window
// acts on (a frame came, the connection changed, the sound stream started or stopped) reaches it on the
// main thread, and only while the link lives and is attached.
//
// The receiver's own connection handler tells the shell when a sender's session becomes ready; the link
// calls it before its own and gives it back when it lets the session go.
//
// detach() clears every handler the link set and returns once no call of them runs: none runs
// afterwards, and no event of them reaches the window. The link detaches itself when it goes away.
//
// Threads: attach, detach and the accessors of the session's state on the main thread; frameArrived and
// soundPacket on any thread (they are what the session's handlers call).
#include "AirPlay/AirDevice.h"
#include "AirPlay/DeviceControl.h"
#include "devices/air/AirSoundPlayback.h"
#include "engine/BufferObject.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace zv {

class AirSoundSegments;

class AirMirrorLink {
public:
    // What the window hears, on the main thread.
    struct Events {
        std::function<void()> frame;                // a new latest frame (read it with videoBuffer())
        std::function<void(bool connected)> connect;
        std::function<void(bool started)> soundStream;
    };

    AirMirrorLink(AirSoundPlayback &playback, AirSoundSegments &segments, Events events);
    ~AirMirrorLink();
    AirMirrorLink(const AirMirrorLink &) = delete;
    AirMirrorLink &operator=(const AirMirrorLink &) = delete;

    // Installs the handlers on the sender's session, replacing what was there (the receiver's connection
    // handler is kept and called first), and takes its sound stream's state as it is now.
    void attach(const std::shared_ptr<AirDevice> &device);
    void detach();
    const std::shared_ptr<AirDevice> &device() const { return m_device; }

    // The session's sound stream and its format as last reported (main thread).
    bool soundConnected() const { return m_soundConnected; }
    const AirSoundFormat &soundFormat() const { return m_soundFormat; }

    // What the session's main-thread handlers call (tests call them too): the connection's state, and
    // the sound stream set up (with its format) or torn down. Playback follows the stream first, then
    // the window hears of it.
    void connectEvent(bool connected);
    void soundStreamEvent(bool started, const AirSoundFormat &format);

    // A decoded frame from the session (or a test). Nothing while rendering is stopped.
    void frameArrived(const PixelBuffer &buffer);
    // A sound packet from the session (or a test): the open segment, then playback.
    void soundPacket(const QByteArray &pcm);

    std::shared_ptr<BufferObject> videoBuffer() const;
    // Later frames are neither kept nor reported (a recording ended).
    void setStopRender(bool stop) { m_shared->stopRender.store(stop); }
    bool stopRender() const { return m_shared->stopRender.load(); }

private:
    // Takes the frame events to the main thread: an empty event posted to it, the frame handed over under
    // the frame lock (so that thread checkers see the hand-over, which Qt's own queue hides from them).
    class Inbox : public QObject {
    public:
        explicit Inbox(AirMirrorLink &link) : m_link(link) {}
        bool event(QEvent *event) override;

    private:
        AirMirrorLink &m_link;
    };
    void frameEvent();

    // What the handlers reach; they hold it weakly, and the main-thread events check it is still there.
    struct Shared {
        AirMirrorLink *link = nullptr;
        std::atomic<bool> stopRender{false};
        mutable std::mutex frameMutex;
        std::shared_ptr<BufferObject> videoBuffer;
        bool framePosted = false; // a frame event waits on the main queue
        bool closed = false;      // main thread: the link let the session go; no event reaches the window
    };

    AirSoundPlayback &m_playback;
    AirSoundSegments &m_segments;
    Events m_events;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    Inbox m_inbox{*this};
    std::shared_ptr<AirDevice> m_device;
    std::shared_ptr<DeviceControl> m_control;
    std::function<void(DeviceControl &, bool)> m_previousConnect;
    int m_inCall = 0; // main thread: depth of calls inside the installed main-thread handlers
    bool m_soundConnected = false;
    AirSoundFormat m_soundFormat;
};

} // namespace zv
