/*
 * Opens and closes PulseAudio streams, reports when one ends by itself, and turns the server's
 * timing reports into frame positions on the monotonic clock. open waits under the context lock
 * until the stream is ready or has failed; from then on onState watches it and passes a failure to
 * the main thread. The run number ties such a report to the stream it came from: open and close
 * both raise it, so a late report finds a different number and is dropped.
 */
#include "platform/sound/PulseStream.h"

#include "platform/core/Dispatch.h"
#include "platform/sound/PulseAudioSystem.h"
#include "platform/sound/PulseContext.h"
#include "platform/sound/PulseNames.h"

#include <pulse/error.h>

#include <ctime>

namespace zv {

namespace {
pa_sample_format_t sampleFormat(SampleFormat f)
{
    switch (f) {
    case SampleFormat::UInt8: return PA_SAMPLE_U8;
    case SampleFormat::Int16: return PA_SAMPLE_S16LE;
    case SampleFormat::Int24: return PA_SAMPLE_S24LE;
    case SampleFormat::Int32: return PA_SAMPLE_S32LE;
    case SampleFormat::Float32: return PA_SAMPLE_FLOAT32LE;
    }
    // Reached only by a value outside the enum; pa_sample_spec_valid then makes open fail.
    return PA_SAMPLE_INVALID;
}
} // namespace

std::optional<StreamTiming> StreamTimingReader::latest(pa_stream *s, std::size_t frameBytes, bool record)
{
    const double now = audioClockNow();
    // Asks for a new report at most once per kInterval and does not wait for it. What is returned
    // below is the latest report that has arrived, possibly from an earlier request.
    if (now - m_requested >= kInterval) {
        if (pa_operation *op = pa_stream_update_timing_info(s, nullptr, nullptr)) {
            pa_operation_unref(op);
            m_requested = now;
        }
    }
    const pa_timing_info *ti = pa_stream_get_timing_info(s);
    if (!ti || !frameBytes || ti->read_index_corrupt || ti->write_index_corrupt)
        return std::nullopt;
    // The report's time is on the wall clock (and the server's, on the same machine): its age is taken
    // over to the monotonic clock.
    const long long stamp = (long long)(ti->timestamp.tv_sec) * 1000000 + ti->timestamp.tv_usec;
    // The serial rises only when the stamp changes, so a caller can tell a new report from the
    // same one read again.
    if (stamp != m_lastStamp) {
        m_lastStamp = stamp;
        ++m_serial;
    }
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const double age = double(wall.tv_sec) + double(wall.tv_nsec) / 1e9 - double(stamp) / 1e6;
    StreamTiming t;
    // With now at 50.00 and a report stamped 0.02 s before the current wall time, the positions
    // belong to 49.98.
    t.at = now - age;
    // The server counts bytes: with 8 bytes per frame, index 9600 is frame 1200.
    t.readFrame = ti->read_index / std::int64_t(frameBytes);
    t.writeFrame = ti->write_index / std::int64_t(frameBytes);
    t.deviceLatency = double(record ? ti->source_usec : ti->sink_usec) / 1e6;
    t.monitoredLatency = record ? double(ti->sink_usec) / 1e6 : 0;
    t.serial = m_serial;
    return t;
}

QByteArray streamDevice(bool input, const QString &uid)
{
    // The empty result stands for no particular device. For a uid the server does not know, the
    // encoded name is used instead.
    if (uid.isEmpty())
        return {};
    return PulseAudioSystem::instance().serverName(input, uid).value_or(pulseNameForUID(uid)).toUtf8();
}

void PulseStreamState::onState(pa_stream *s, void *self)
{
    auto *st = static_cast<PulseStreamState *>(self);
    // Wakes open, which waits for the state to settle. While it waits running is still false, so a
    // failed connect is told by open's return value and not by the handler.
    PulseContext::shared().signal();
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (!st->running || PA_STREAM_IS_GOOD(state))
        return;
    // Ended without stop(): the device went away or the server did. Report it once, on the main thread.
    st->running = false;
    const int err = pa_context_errno(pa_stream_get_context(s));
    Error error(QStringLiteral("PulseAudio"), err, QString::fromUtf8(pa_strerror(err)));
    // Weak, so that a waiting report does not keep a discarded stream state alive.
    std::weak_ptr<PulseStreamState> weak = st->weak_from_this();
    const std::uint64_t run = st->run;
    Dispatch::main([weak, run, error] {
        auto alive = weak.lock();
        if (!alive)
            return;
        std::function<void(const Error &)> handler;
        {
            PulseContext::Lock lock(PulseContext::shared());
            if (alive->run != run)
                return; // stopped or restarted meanwhile
            alive->lastError = error;
            handler = alive->failure;
        }
        // Copied under the lock but called after its release, so the handler does not run with the
        // context lock held.
        if (handler)
            handler(error);
    });
}

bool PulseStreamState::open(const char *streamName, const AudioStreamFormat &f,
                            std::function<void(const Error &)> onFailure,
                            const std::function<int(pa_stream *)> &connect)
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    closeLocked();
    // Raised before anything can fail, so a report from the previous stream is void even if this
    // open does not succeed.
    ++run;
    format = f;
    failure = std::move(onFailure);
    lastError.reset();
    const pa_sample_spec pulseFormat{sampleFormat(f.sample), f.rate, std::uint8_t(f.channels)};
    if (!pa_sample_spec_valid(&pulseFormat)) {
        lastError = Error(QStringLiteral("PulseAudio"), PA_ERR_INVALID, QStringLiteral("unsupported stream format"));
        return false;
    }
    pa_context *c = pc.connected();
    if (!c) {
        lastError = Error(QStringLiteral("PulseAudio"), PA_ERR_CONNECTIONREFUSED, QStringLiteral("no sound server"));
        return false;
    }
    stream = pa_stream_new(c, streamName, &pulseFormat, nullptr);
    if (!stream) {
        const int err = pa_context_errno(c);
        lastError = Error(QStringLiteral("PulseAudio"), err, QString::fromUtf8(pa_strerror(err)));
        return false;
    }
    // Set before connecting so that no state change is missed.
    pa_stream_set_state_callback(stream, &PulseStreamState::onState, this);
    if (connect(stream) < 0) {
        const int err = pa_context_errno(c);
        lastError = Error(QStringLiteral("PulseAudio"), err, QString::fromUtf8(pa_strerror(err)));
        closeLocked();
        return false;
    }
    const bool settled = pc.waitUntil([this] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled || pa_stream_get_state(stream) != PA_STREAM_READY) {
        // When the wait ends unsettled the context need not hold any error, so a timeout is
        // reported instead.
        const int err = settled ? pa_context_errno(c) : PA_ERR_TIMEOUT;
        lastError = Error(QStringLiteral("PulseAudio"), err, QString::fromUtf8(pa_strerror(err)));
        closeLocked();
        return false;
    }
    running = true;
    return true;
}

// The caller must hold the context lock. The callbacks are cleared before the disconnect, which
// would otherwise call onState during the teardown. A stream that has already failed or ended is
// not disconnected again, but its reference is still released. Without a stream only the flag is
// reset, so repeated calls do no harm.
void PulseStreamState::closeLocked()
{
    running = false;
    if (!stream)
        return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

void PulseStreamState::close()
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    closeLocked();
    ++run; // a failure report already on its way belongs to the closed stream
}

} // namespace zv
