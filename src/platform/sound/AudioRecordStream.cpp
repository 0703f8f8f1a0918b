#include "platform/sound/AudioRecordStream.h"

#include "platform/sound/PulseContext.h"
#include "platform/sound/PulseStream.h"
#include "platform/sound/RecordClock.h"

#include <optional>
#include <vector>

namespace zv {

namespace {
constexpr double kMaxHoldSeconds = 0.5;
} // namespace

struct AudioRecordStream::State : PulseStreamState {
    Frames frames;
    std::int64_t position = 0; // frames since the stream began, holes included
    std::optional<RecordClock> clock;
    StreamTimingReader timing;
    std::uint64_t usedTiming = 0; // the serial of the report the clock was last given
    // The stream's first pieces, held back until its timing has settled.
    struct Held {
        std::vector<std::uint8_t> data;
        std::int64_t position;
        std::size_t count;
    };
    std::vector<Held> held;
    bool holding = false;
    double holdingSince = 0; // audioClockNow() of the first piece held

    void deliver(const void *data, std::size_t count, std::int64_t at, double stamp)
    {
        if (!holding) {
            frames(data, count, stamp);
            return;
        }
        const auto *bytes = static_cast<const std::uint8_t *>(data);
        if (held.empty())
            holdingSince = audioClockNow();
        held.push_back({std::vector<std::uint8_t>(bytes, bytes + count * format.bytesPerFrame()), at, count});
        // Held no longer than kMaxHoldSeconds: a recording stopped soon after its start still gets its
        // sound (held pieces would reach it only after it has ended).
        if (!clock->hasSettled() && audioClockNow() - holdingSince < kMaxHoldSeconds)
            return;
        // Every held piece by the settled timing, which their own first timings did not yet know.
        holding = false;
        for (const Held &h : held)
            frames(h.data.data(), h.count, clock->timeOf(h.position));
        held.clear();
    }

    // The capture time of the frame at `position`, from the server's latest report of the stream, when
    // it is a new one: the frame at the report's write position was then still in the source for its
    // latency (for a monitor, what its output still holds is yet to be heard). Before the first report,
    // libpulse's own estimate.
    bool measure(pa_stream *s, std::size_t frameBytes, double &measured)
    {
        if (const auto t = timing.latest(s, frameBytes, true)) {
            if (t->serial == usedTiming)
                return false;
            usedTiming = t->serial;
            measured = t->at + double(position - t->writeFrame) / format.rate - t->deviceLatency + t->monitoredLatency;
            return true;
        }
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(s, &latency, &negative) != 0)
            return false;
        // The latency of the first frame not yet read; negative for a monitor whose output renders ahead.
        measured = audioClockNow() - (negative ? -1.0 : 1.0) * double(latency) / 1e6;
        return true;
    }

    static void onRead(pa_stream *s, std::size_t, void *self)
    {
        auto *st = static_cast<State *>(self);
        const std::size_t frameBytes = st->format.bytesPerFrame();
        while (pa_stream_readable_size(s) > 0) {
            const void *data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            const std::size_t count = frameBytes ? bytes / frameBytes : 0;
            // data is null for a hole in the stream (nothing was captured there): it takes its place on
            // the stream's time line all the same, so the times of what follows show the gap.
            if (data && st->frames && count) {
                double measured = 0;
                const bool timed = st->measure(s, frameBytes, measured);
                st->deliver(data, count, st->position, st->clock->stamp(st->position, timed ? &measured : nullptr));
            }
            st->position += std::int64_t(count);
            pa_stream_drop(s);
        }
    }
};

AudioRecordStream::AudioRecordStream() : m_state(std::make_shared<State>()) {}
AudioRecordStream::~AudioRecordStream() { stop(); }

bool AudioRecordStream::start(const QString &sourceUID, const AudioStreamFormat &format, Frames frames,
                              Failure failure, double fragmentSeconds, bool holdUntilSettled)
{
    State *st = m_state.get();
    const QByteArray device = streamDevice(true, sourceUID);
    return st->open("Zorvane capture", format, std::move(failure), [&](pa_stream *s) {
        st->frames = std::move(frames);
        st->position = 0;
        st->clock.emplace(double(format.rate));
        st->timing.reset();
        st->usedTiming = 0;
        st->held.clear();
        st->holding = holdUntilSettled;
        pa_stream_set_read_callback(s, &State::onRead, st);
        pa_buffer_attr attr;
        attr.maxlength = std::uint32_t(-1);
        attr.tlength = attr.prebuf = attr.minreq = std::uint32_t(-1);
        attr.fragsize = std::uint32_t(std::max(1.0, fragmentSeconds * format.rate) * format.bytesPerFrame());
        // PA_STREAM_ADJUST_LATENCY asks the source to hand its sound on within about a fragment: without
        // it, a monitor of an output that renders seconds ahead delivers in bursts that long, and a level
        // meter lags by as much. Fragments of 40 ms stay above PipeWire's smallest quantum on a virtual
        // machine (1024 frames), so its graph is not driven faster than it can go.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                             PA_STREAM_INTERPOLATE_TIMING | (device.isEmpty() ? 0 : PA_STREAM_DONT_MOVE));
        return pa_stream_connect_record(s, device.isEmpty() ? nullptr : device.constData(), &attr, flags);
    });
}

void AudioRecordStream::stop()
{
    m_state->close();
    Frames old;
    {
        PulseContext::Lock lock(PulseContext::shared());
        // A stream stopped before it settled hands on what it held, by the best timing it had.
        State &st = *m_state;
        if (st.frames && st.clock)
            for (const State::Held &h : st.held)
                st.frames(h.data.data(), h.count, st.clock->timeOf(h.position));
        st.held.clear();
        old = std::exchange(m_state->frames, nullptr);
    }
}

bool AudioRecordStream::isRunning() const
{
    PulseContext::Lock lock(PulseContext::shared());
    return m_state->running;
}

const AudioStreamFormat &AudioRecordStream::format() const { return m_state->format; }
const MaybeError &AudioRecordStream::lastError() const { return m_state->lastError; }

} // namespace zv
