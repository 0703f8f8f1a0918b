#pragma once
// The RTP session of a mirrored sound stream: its run state, the flush a FLUSH request asked for, and the
// handling of the datagrams of its three UDP sockets.
//
// The owner (the mirroring session) makes, starts, flushes, stops and destroys it on its main thread; the
// datagrams of the data, timing and control sockets come in on their sockets' delegate queues. One
// datagram is handled at a time per sound session (a lock of its own, which stop also takes, so that a
// stop or destroy takes effect between two datagrams); a flush is one value the datagram path takes and
// clears atomically. The datagram path never waits for the owner's thread.
//
// Decoded PCM leaves through the callbacks' audio_process, in sequence order, on the data socket's delegate
// queue. Resend requests for missing packets (8 bytes: 0x80, 0xD5, the session's own request counter, the
// first missing number and the count, big-endian) go out through the control sender, when the sender gave
// a control port.
#include "raop/raop_buffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zv {

// What the sound session calls back; cls is the owner's. Only audio_process is used by the stream itself,
// the others are offered to owners and are not called here.
struct raop_callbacks_s {
    void *cls = nullptr;
    std::function<void(void *cls, const std::uint8_t *pcm, int length)> audio_process;
    std::function<void(void *cls)> audio_flush;
    std::function<void(void *cls, float volume)> audio_set_volume;
    std::function<void(void *cls, const void *metadata, int length)> audio_set_metadata;
    std::function<void(void *cls, const void *image, int length)> audio_set_coverart;
    std::function<void(void *cls, const char *dacpId, const char *activeRemote)> audio_remote_control_id;
    std::function<void(void *cls, unsigned start, unsigned current, unsigned end)> audio_set_progress;
};

// Sends one datagram to the sender's control port (without waiting for it to go out).
using raop_control_sender = std::function<void(const std::uint8_t *bytes, std::size_t length)>;

struct raop_rtp_s;

// A stopped sound session with a new buffer; null when the buffer cannot be made. The codec is AAC-ELD
// when the format parameters text contains "AAC-eld", else ALAC read from the text.
raop_rtp_s *raop_rtp_init(const raop_callbacks_s *callbacks, const char *fmtp, const std::uint8_t aeskey[16],
                          const std::uint8_t aesiv[16], raop_control_sender sendControl);
// Starts a stopped session with the sender's ports; a control port of 0 means no resend requests.
void raop_rtp_start(raop_rtp_s *rtp, std::uint16_t control_rport, std::uint16_t timing_rport, std::uint16_t data_rport);
// Stops a running session and empties its buffer; waits for a datagram in hand.
void raop_rtp_stop(raop_rtp_s *rtp);
// Stops and frees; nothing for null.
void raop_rtp_destroy(raop_rtp_s *rtp);
// Records a flush to the next sequence number (-1: empty the buffer), applied at the next datagram.
void raop_rtp_flush(raop_rtp_s *rtp, int next_seq);
const alac_config *raop_rtp_get_config(const raop_rtp_s *rtp);

// The datagram path (each takes the session's lock for the whole datagram):
// a datagram of the data socket: queued, every packet due is handed to audio_process, then the resends;
void raop_rtp_receive_data(raop_rtp_s *rtp, const std::uint8_t *data, std::size_t length);
// a datagram of the timing or control socket: it only lets a pending flush apply.
void raop_rtp_receive_other(raop_rtp_s *rtp);

// Parts of the datagram path, with the lock held: 1 when not running; else applies a pending flush (and
// calls audio_flush) and gives 0.
int raop_rtp_process_events(raop_rtp_s *rtp);
// Builds and sends one resend request (opaque is the sound session).
void raop_rtp_resend_callback(void *opaque, void *opaque2, std::uint16_t seqnum, std::uint16_t count);

} // namespace zv
