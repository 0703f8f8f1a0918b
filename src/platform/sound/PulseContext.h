#pragma once
// The program's one connection to the PulseAudio server: a pa_threaded_mainloop (the "sound thread") and
// one pa_context on it, shared by the device queries (PulseAudioSystem) and the record and playback
// streams. Internal to src/platform/sound; other layers use AudioSystem, AudioRecordStream and
// AudioPlaybackStream.
//
// Threads: every PulseAudio callback runs on the sound thread with the mainloop lock held. Code on any
// other thread takes the lock with Lock before it touches the context or a stream. Never take the lock on
// the sound thread (inThread() tells), and never wait for an operation there.
//
// Connection: made on first use, without autospawning a daemon, given up after 5 s without an answer. When it fails or is lost, the next
// connected() call tries once more, so a daemon that starts later is found.
#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <cstdint>
#include <functional>
#include <mutex>

namespace zv {

class PulseContext {
public:
    static PulseContext &shared();

    class Lock {
    public:
        explicit Lock(PulseContext &pc);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        PulseContext &m_pc;
    };

    bool inThread() const;
    // With the lock held: the context, connecting first when needed; nullptr without a server.
    pa_context *connected();
    pa_threaded_mainloop *mainloop() const { return m_mainloop; }
    // With the lock held: waits until the operation is done or cancelled (its callback has run or never
    // will), then unrefs it; after 5 s without an answer it is cancelled. A null operation returns at once.
    void wait(pa_operation *op);
    // With the lock held: waits, woken by signal() from callbacks, until done() holds or 5 s pass without
    // it (a server that stopped answering); answers done().
    bool waitUntil(const std::function<bool()> &done);
    void signal() { pa_threaded_mainloop_signal(m_mainloop, 0); }

private:
    void waitSignal() { pa_threaded_mainloop_wait(m_mainloop); }

public:

    // Called on the sound thread, lock held, for every server event (facility and type bits of
    // pa_subscription_event_type_t, and the object's index). One handler; PulseAudioSystem sets it.
    void setEventHandler(std::function<void(int event, std::uint32_t index)> handler);
    // Called with the lock held when a connection is made (true, on the connecting thread) and when a
    // made connection is lost (false, on the sound thread): the server stopped or restarted. One handler;
    // PulseAudioSystem sets it.
    void setConnectionHandler(std::function<void(bool connected)> handler);
    // Counts connections made; a stream or id from an older connection is stale.
    std::uint64_t generation() const { return m_generation; }

private:
    PulseContext();
    static void onState(pa_context *c, void *self);
    static void onEvent(pa_context *c, pa_subscription_event_type_t t, std::uint32_t idx, void *self);

    pa_threaded_mainloop *m_mainloop = nullptr;
    pa_context *m_context = nullptr;
    std::uint64_t m_generation = 0;
    std::function<void(int, std::uint32_t)> m_eventHandler;
    std::function<void(bool)> m_connectionHandler;
    bool m_ready = false; // the context reached READY and has not failed since
};

} // namespace zv
