#pragma once
// The packet buffer of a mirrored sound stream.
//
// RTP packets (one UDP datagram each, 12 to 32768 bytes: two header bytes, the sequence number, the
// timestamp and the synchronisation source, big-endian, then the payload) are put back into sequence
// order in 32 slots, the slot of a number being the number modulo 32. Each packet is decrypted and
// decoded once, on arrival: the whole 16-byte blocks of its payload are AES-128-CBC encrypted, every
// packet a new chain from the stream's initialisation vector, and the 0 to 15 bytes behind them are in the
// clear; the payload is one Apple Lossless frame or one AAC-ELD access unit. Packets are taken out in
// order as interleaved signed 16-bit PCM; a number that never came is taken out as one packet's worth of
// silence (1408 bytes for the ALAC stream, 1920 for AAC-ELD), and so is a packet that does not decode.
//
// Sequence numbers are 16-bit and compared by their difference read as a signed number ("after": a
// positive difference), so that they survive the wrap at 65535. The window runs from the first number
// (the next to take out) to the last number (the highest received):
//  - a packet before the first number, or one already held, is ignored;
//  - with resends wanted, a missing first number is waited for until the window spans 32 numbers;
//  - a packet 32 or more numbers after the first number is held back until the numbers before it have
//    been taken out (those in the window as they stand, a missing one as silence); when it comes 32 or more
//    numbers after the last number (a run of 31 or more lost or skipped numbers), the buffer takes out
//    what the window holds and starts afresh at that packet instead of giving silence for every number
//    skipped.
//
// The caller queues one packet and then takes packets out until there is none, before it queues the
// next (a packet queued while one is held back is ignored). Not thread-safe: one thread at a time.
#include <cstddef>
#include <cstdint>

namespace zv {

enum raop_codec { RAOP_CODEC_ALAC = 1, RAOP_CODEC_AAC_ELD = 3 };

// The ALAC configuration record (also filled in for AAC-ELD, with fixed values).
struct alac_config {
    std::uint32_t frameLength = 0;
    std::uint8_t compatibleVersion = 0, bitDepth = 0, pb = 0, mb = 0, kb = 0, numChannels = 0;
    std::uint16_t maxRun = 0;
    std::uint32_t maxFrameBytes = 0, avgBitRate = 0, sampleRate = 0;
};

struct raop_buffer_s;

constexpr std::size_t kRaopMinPacket = 12;
constexpr std::size_t kRaopMaxPacket = 32768;
constexpr int kRaopSlots = 32;

// A buffer for the codec: for ALAC the format parameters text gives the configuration (twelve decimal
// fields separated by single blanks: payload type, frame length, compatible version, bit depth, pb, mb, kb,
// channels, max run, max frame bytes, average bit rate, sample rate; 16-bit stereo only); for AAC-ELD the
// text is not read. Null when the text is refused or a decoder cannot be made.
raop_buffer_s *raop_buffer_init(const char *fmtp, const std::uint8_t aeskey[16], const std::uint8_t aesiv[16], int codec);
void raop_buffer_destroy(raop_buffer_s *buffer);
const alac_config *raop_buffer_get_config(const raop_buffer_s *buffer);
// The bytes of PCM one packet carries (and one lost packet's silence).
int raop_buffer_packet_bytes(const raop_buffer_s *buffer);

// 1 queued (or held back), 0 ignored (before the window, a duplicate, or while one is held back), -1
// refused (shorter than 12 or longer than 32768 bytes).
int raop_buffer_queue(raop_buffer_s *buffer, const std::uint8_t *data, std::size_t length);
// The next packet's PCM in order, or null when none is due. The memory is the buffer's and valid until the
// next call. noResend: a missing number is not waited for.
const std::uint8_t *raop_buffer_dequeue(raop_buffer_s *buffer, int *length, bool noResend);
// Asks once for the run of missing numbers that begins at the first number: calls the callback with the
// first missing number and how many follow it, at most once per call and once per number.
using raop_resend_cb_t = void (*)(void *opaque, void *opaque2, std::uint16_t seqnum, std::uint16_t count);
void raop_buffer_handle_resends(raop_buffer_s *buffer, raop_resend_cb_t callback, void *opaque, void *opaque2);
// Every slot freed. A next number in 0..65535 moves the window there (packets before it are ignored from
// then on); any other value (-1) empties the buffer, so that the next packet starts it afresh.
void raop_buffer_flush(raop_buffer_s *buffer, int next);

} // namespace zv
