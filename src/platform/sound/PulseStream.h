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
#include <optional>

namespace zv {

// The server name a stream opens for the device of that uid (own devices may run under a second name
// while they are rebuilt); empty for the default device.
QByteArray streamDevice(bool input, const QString &uid);

// A stream's timing as the server last reported it, on the audioClockNow() clock. libpulse's
// interpolation between reports is not used: on PipeWire its estimate of the stream's rate goes astray
// (a record stream's capture times moved by 25 ms a second, a playback stream's heard times likewise),
// while each report on its own stays within a few milliseconds.
struct StreamTiming {
    double at = 0;                    // when the server took it
    std::int64_t readFrame = 0;       // the stream's read and write positions then, in frames
    std::int64_t writeFrame = 0;
    double deviceLatency = 0;         // what the source (record) or the output (playback) still holds
    double monitoredLatency = 0;      // record from a monitor: what the monitored output holds
    std::uint64_t serial = 0;         // a new number for each report
};

// Keeps a stream's reports coming: a fresh one asked for at most every kInterval seconds (called from
// the stream's callbacks, lock held), and the latest one read out.
class StreamTimingReader {
public:
    static constexpr double kInterval = 0.1;
    void reset() { *this = StreamTimingReader(); }
    // The latest report; nothing before the first.
    std::optional<StreamTiming> latest(pa_stream *s, std::size_t frameBytes, bool record);

private:
    double m_requested = -1e9;
    long long m_lastStamp = -1;
    std::uint64_t m_serial = 0;
};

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
