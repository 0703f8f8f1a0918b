/*
 * Handles a sound session's datagrams one at a time: under the session's mutex a pending flush is
 * applied, the packet is queued, the PCM that is due goes to the owner, and missing packets are
 * asked for. Start and stop take the same mutex, so ports and run state can't change in the middle
 * of a datagram. A flush request goes through an atomic instead, so recording one takes no lock. A
 * new session is stopped, and its datagrams are dropped until it is started.
 */
#include "raop/raop_rtp.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <mutex>

namespace zv {

namespace {
// Lies outside both the 16-bit sequence numbers and -1, which empties the buffer, so no real
// request reads as "none".
constexpr int kNoFlush = -42;
} // namespace

struct raop_rtp_s {
    raop_callbacks_s callbacks;
    raop_buffer_s *buffer = nullptr;
    raop_control_sender send_control;
    std::mutex mutex; // one datagram at a time; stop between two
    bool running = false;
    bool stopped = true;
    std::atomic<int> flush{kNoFlush};
    std::uint16_t control_rport = 0, timing_rport = 0, data_rport = 0;
    std::uint16_t resend_seqnum = 0;
};

raop_rtp_s *raop_rtp_init(const raop_callbacks_s *callbacks, const char *fmtp, const std::uint8_t aeskey[16],
                          const std::uint8_t aesiv[16], raop_control_sender sendControl)
{
    assert(callbacks);
    const bool eld = fmtp && std::strstr(fmtp, "AAC-eld");
    raop_buffer_s *buffer = raop_buffer_init(fmtp, aeskey, aesiv, eld ? RAOP_CODEC_AAC_ELD : RAOP_CODEC_ALAC);
    if (!buffer)
        return nullptr;
    auto *rtp = new raop_rtp_s;
    rtp->callbacks = *callbacks;
    rtp->buffer = buffer;
    rtp->send_control = std::move(sendControl);
    return rtp;
}

void raop_rtp_start(raop_rtp_s *rtp, std::uint16_t control_rport, std::uint16_t timing_rport, std::uint16_t data_rport)
{
    assert(rtp);
    std::lock_guard lock(rtp->mutex);
    // Starting a running session changes nothing: the ports of the first start stay.
    if (rtp->running || !rtp->stopped)
        return;
    rtp->control_rport = control_rport;
    rtp->timing_rport = timing_rport;
    rtp->data_rport = data_rport;
    rtp->running = true;
    rtp->stopped = false;
}

void raop_rtp_stop(raop_rtp_s *rtp)
{
    assert(rtp);
    std::lock_guard lock(rtp->mutex);
    if (!rtp->running || rtp->stopped)
        return;
    rtp->running = false;
    raop_buffer_flush(rtp->buffer, -1);
    rtp->stopped = true;
}

void raop_rtp_destroy(raop_rtp_s *rtp)
{
    if (!rtp)
        return;
    // Takes and releases the mutex, which is freed with the session below, so no other call may
    // still be using rtp or waiting for it.
    raop_rtp_stop(rtp);
    raop_buffer_destroy(rtp->buffer);
    delete rtp;
}

void raop_rtp_flush(raop_rtp_s *rtp, int next_seq)
{
    assert(rtp);
    rtp->flush.store(next_seq);
}

const alac_config *raop_rtp_get_config(const raop_rtp_s *rtp)
{
    assert(rtp);
    return raop_buffer_get_config(rtp->buffer);
}

int raop_rtp_process_events(raop_rtp_s *rtp)
{
    assert(rtp);
    if (!rtp->running)
        return 1;
    // Taking and clearing are one step, so a flush stored meanwhile is kept for the next datagram.
    const int flush = rtp->flush.exchange(kNoFlush);
    if (flush != kNoFlush) {
        raop_buffer_flush(rtp->buffer, flush);
        if (rtp->callbacks.audio_flush)
            rtp->callbacks.audio_flush(rtp->callbacks.cls);
    }
    return 0;
}

void raop_rtp_resend_callback(void *opaque, void *opaque2, std::uint16_t seqnum, std::uint16_t count)
{
    (void)opaque2;
    auto *rtp = static_cast<raop_rtp_s *>(opaque);
    assert(rtp);
    const std::uint16_t request = rtp->resend_seqnum++;
    // With request 1, seqnum 0x1234 and count 2 the bytes are 80 D5 00 01 12 34 00 02.
    const std::uint8_t packet[8] = {0x80, 0xD5, std::uint8_t(request >> 8), std::uint8_t(request), std::uint8_t(seqnum >> 8),
                                    std::uint8_t(seqnum), std::uint8_t(count >> 8), std::uint8_t(count)};
    if (rtp->send_control)
        rtp->send_control(packet, sizeof packet);
}

void raop_rtp_receive_data(raop_rtp_s *rtp, const std::uint8_t *data, std::size_t length)
{
    assert(rtp);
    std::lock_guard lock(rtp->mutex);
    if (raop_rtp_process_events(rtp))
        return;
    if (raop_buffer_queue(rtp->buffer, data, length) < 0)
        return;
    const bool noResend = rtp->control_rport == 0;
    int pcmLength = 0;
    // The callback runs with the mutex held, and the mutex isn't recursive: calling start, stop or
    // destroy from it would deadlock.
    while (const std::uint8_t *pcm = raop_buffer_dequeue(rtp->buffer, &pcmLength, noResend)) {
        if (rtp->callbacks.audio_process)
            rtp->callbacks.audio_process(rtp->callbacks.cls, pcm, pcmLength);
    }
    if (!noResend)
        raop_buffer_handle_resends(rtp->buffer, raop_rtp_resend_callback, rtp, nullptr);
}

void raop_rtp_receive_other(raop_rtp_s *rtp)
{
    assert(rtp);
    std::lock_guard lock(rtp->mutex);
    raop_rtp_process_events(rtp);
}

} // namespace zv
