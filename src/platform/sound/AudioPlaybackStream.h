#pragma once
// Playback to one output of the sound server in pull mode: the server asks for frames and the render
// callback writes them.
//
// Threads and ownership:
//  - start(), stop(), setRender(), setPaused() and the destructor are called on any thread except the
//    sound thread (never from inside the render callback). After stop() (or the destructor) returns, the
//    render callback is not running and will not run again.
//  - The render callback runs on the sound thread with the server's lock held. It must fill exactly
//    `frames` frames at `out` without allocating, locking or blocking (read from a lock-free ring, or
//    synthesise). A null render callback plays silence. setRender() swaps the callback between two
//    calls of it, so the old one is not running once setRender() returns.
//  - The failure handler runs on the main thread, at most once per start(), when the stream ends without
//    stop() (the output was removed, the server went away).
//
// Devices: a stream on a named device stays on it and ends (failure handler) when the device goes away;
// a stream on the default output (empty uid) follows the default when it changes.
//
// Errors: start() answers false when there is no server, the output does not exist or the server refused
// the format; the reason is in lastError(). Nothing throws.
#include "platform/core/Error.h"
#include "platform/sound/AudioStreamFormat.h"

#include <QString>

#include <functional>
#include <memory>

namespace zv {

class AudioPlaybackStream {
public:
    // heardAt: audioClockNow() seconds at which the first of these frames will be heard (now, plus
    // what the stream and the output hold before it, from the stream's timing info).
    using Render = std::function<void(void *out, std::size_t frames, double heardAt)>;
    using Failure = std::function<void(const Error &)>;

    AudioPlaybackStream();
    ~AudioPlaybackStream();
    AudioPlaybackStream(const AudioPlaybackStream &) = delete;
    AudioPlaybackStream &operator=(const AudioPlaybackStream &) = delete;

    // Starts playing to the output of that uid (empty: the default output) and waits until the server
    // has accepted the stream. latencySeconds is the buffer the server keeps filled ahead.
    bool start(const QString &sinkUID, const AudioStreamFormat &format, Render render, Failure failure = {},
               double latencySeconds = 0.05);
    void stop();
    void setRender(Render render);
    // Pauses (corks) and resumes the stream; a paused stream asks for no frames.
    bool setPaused(bool paused);
    bool isRunning() const;
    const AudioStreamFormat &format() const;
    const MaybeError &lastError() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace zv
