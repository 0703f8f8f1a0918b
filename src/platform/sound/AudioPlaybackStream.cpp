/*
 * Plays sound by letting the server ask for frames: each request reaches onWrite, which has the
 * render callback fill the server's own buffer and tells it when those frames will be heard. That
 * time comes from the count of frames written so far, set against the server's timing reports.
 * start resets the count and the timing together before it connects, and the public methods take
 * the sound lock where they touch the render callback or the running state.
 */
#include "platform/sound/AudioPlaybackStream.h"

#include "platform/sound/PulseContext.h"
#include "platform/sound/PulseStream.h"

#include <algorithm>
#include <cstring>

namespace zv {

struct AudioPlaybackStream::State : PulseStreamState {
    Render render;
    StreamTimingReader timing;
    std::int64_t written = 0; // frames written since the stream began

    // When the next frame written will be heard: the frame at the report's read position was then
    // handed to the output, which plays it after what it still holds; those after it follow one by
    // one. Before the first report, libpulse's own estimate.
    double heardAt(pa_stream *s, std::size_t frameBytes)
    {
        const double now = audioClockNow();
        // For example, at 48000 Hz with 9600 frames written, a report at 10.0 s with read position
        // 4800 and 0.02 s of device latency gives 10.0 + 0.02 + 4800 / 48000 = 10.12 s. The result
        // is never earlier than now, even when the report is old or the stream ran dry.
        if (const auto t = timing.latest(s, frameBytes, false))
            return std::max(now, t->at + t->deviceLatency + double(written - t->readFrame) / format.rate);
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(s, &latency, &negative) != 0)
            return now;
        // The latency comes as an unsigned count of microseconds with its sign apart: 30000 and
        // not negative means 0.03 s from now.
        return now + (negative ? -1.0 : 1.0) * double(latency) / 1e6;
    }

    static void onWrite(pa_stream *s, std::size_t wanted, void *self)
    {
        auto *st = static_cast<State *>(self);
        const std::size_t frameBytes = st->format.bytesPerFrame();
        // A request may take several rounds, as the server can lend a smaller buffer than was
        // asked for. The second test keeps a frame size of zero away from the divisions below.
        while (wanted >= frameBytes && frameBytes) {
            void *buffer = nullptr;
            std::size_t bytes = wanted;
            if (pa_stream_begin_write(s, &buffer, &bytes) < 0 || !buffer)
                return;
            // Only whole frames are written: with 8-byte frames, 4100 bytes become 4096.
            bytes -= bytes % frameBytes;
            // A write that was begun has to be cancelled when nothing is to be written.
            if (bytes == 0) {
                pa_stream_cancel_write(s);
                return;
            }
            // The time is taken before the count moves on, so it belongs to the first frame of
            // this buffer.
            if (st->render) {
                const double heardAt = st->heardAt(s, frameBytes);
                st->render(buffer, bytes / frameBytes, heardAt);
            }
            else
                std::memset(buffer, st->format.sample == SampleFormat::UInt8 ? 0x80 : 0, bytes);
            if (pa_stream_write(s, buffer, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            // Counted only after the server took the data, so a failed write does not shift later
            // times.
            st->written += std::int64_t(bytes / frameBytes);
            // The buffer can also be larger than asked for; the unsigned subtraction would then
            // wrap round.
            wanted = bytes >= wanted ? 0 : wanted - bytes;
        }
    }
};

AudioPlaybackStream::AudioPlaybackStream() : m_state(std::make_shared<State>()) {}
AudioPlaybackStream::~AudioPlaybackStream() { stop(); }

bool AudioPlaybackStream::start(const QString &sinkUID, const AudioStreamFormat &format, Render render,
                                Failure failure, double latencySeconds)
{
    State *st = m_state.get();
    const QByteArray device = streamDevice(false, sinkUID);
    return st->open("Zorvane playback", format, std::move(failure), [&](pa_stream *s) {
        // All of this is set before the connect, since requests for frames can follow it. A count
        // left from an earlier stream would not match the new stream's read position.
        st->render = std::move(render);
        st->timing.reset();
        st->written = 0;
        pa_stream_set_write_callback(s, &State::onWrite, st);
        pa_buffer_attr attr;
        attr.maxlength = std::uint32_t(-1);
        attr.prebuf = attr.minreq = attr.fragsize = std::uint32_t(-1);
        // 0.05 s at 48000 Hz with 8-byte frames gives 2400 frames, or 19200 bytes. The lower bound
        // keeps at least one frame for a tiny or negative latency.
        attr.tlength = std::uint32_t(std::max(1.0, latencySeconds * format.rate) * format.bytesPerFrame());
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                             PA_STREAM_INTERPOLATE_TIMING | (device.isEmpty() ? 0 : PA_STREAM_DONT_MOVE));
        return pa_stream_connect_playback(s, device.isEmpty() ? nullptr : device.constData(), &attr, flags,
                                          nullptr, nullptr);
    });
}

void AudioPlaybackStream::stop() { m_state->close(); }

void AudioPlaybackStream::setRender(Render render)
{
    // The render callback runs only with the lock held, so it is not running while we swap it. The old
    // callback is destroyed after the lock is released.
    Render old;
    {
        PulseContext::Lock lock(PulseContext::shared());
        old = std::exchange(m_state->render, std::move(render));
    }
}

bool AudioPlaybackStream::setPaused(bool paused)
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    if (!m_state->stream || !m_state->running)
        return false;
    int ok = 0;
    // The callback writes into ok on this stack, so the wait has to come before the return.
    // Starting from 0, ok turns true only when the server reports success.
    pc.wait(pa_stream_cork(
        m_state->stream, paused ? 1 : 0, [](pa_stream *, int success, void *ud) { *static_cast<int *>(ud) = success; },
        &ok));
    return ok != 0;
}

bool AudioPlaybackStream::isRunning() const
{
    PulseContext::Lock lock(PulseContext::shared());
    return m_state->running;
}

// These references point into the shared state, so they must not outlive the stream object.
const AudioStreamFormat &AudioPlaybackStream::format() const { return m_state->format; }
const MaybeError &AudioPlaybackStream::lastError() const { return m_state->lastError; }

} // namespace zv
