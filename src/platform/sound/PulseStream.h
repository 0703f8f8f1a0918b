#pragma once
// What the record and the playback stream share: opening a pa_stream on the shared context and waiting
// until it is ready, closing it so that no callback runs afterwards, and reporting a stream that ended on
// its own. Internal to src/platform/sound.
#include "platform/core/Error.h"
#include "platform/sound/AudioStreamFormat.h"

#include <pulse/stream.h>

#include <QString>

#include <functional>
#include <memory>

namespace zv {

// The server name a stream opens for the device of that uid (own devices may run under a second name
// while they are rebuilt); empty for the default device.
QByteArray streamDevice(bool input, const QString &uid);

struct PulseStreamState : std::enable_shared_from_this<PulseStreamState> {
    virtual ~PulseStreamState() = default;
    pa_stream *stream = nullptr; // guarded by the mainloop lock
    AudioStreamFormat format;
    std::function<void(const Error &)> failure;
    MaybeError lastError;
    std::uint64_t run = 0; // which start() the stream belongs to
    bool running = false;

    // Creates and connects the stream (connect is called with the lock held on the new stream) and waits
    // for it to become ready. Installs the state callback; the caller's data callbacks are installed by
    // connect itself. Closes any stream before.
    bool open(const char *streamName, const AudioStreamFormat &format, std::function<void(const Error &)> failure,
              const std::function<int(pa_stream *)> &connect);
    // Disconnects and releases the stream; afterwards no callback of it runs.
    void close();
    // close() for callers that already hold the lock.
    void closeLocked();

private:
    static void onState(pa_stream *s, void *self);
};

} // namespace zv
