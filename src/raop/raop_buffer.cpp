/*
 * Puts encrypted sound packets back in order and hands them out as PCM, with silence for a lost or
 * broken one. Queueing checks a packet's number against the window, then store decrypts and
 * decodes it straight into its slot, so taking it out only moves the window and returns the slot's
 * memory. A packet too far ahead is kept undecoded in held_packet, and dequeue first tries to
 * place it. The calls share the window bounds and the slots. The window never spans more than 32
 * numbers, so no two of its numbers meet in one slot.
 */
#include "raop/raop_buffer.h"

#include "platform/media/SoundPacketDecoders.h"

#include <openssl/evp.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zv {

namespace {

// The 16-bit difference b - a read as a signed number: positive when b is after a.
int seqDiff(std::uint16_t a, std::uint16_t b) { return std::int16_t(std::uint16_t(b - a)); }

std::uint16_t seqOf(const std::uint8_t *packet) { return std::uint16_t(packet[2] << 8 | packet[3]); }
// The first byte is widened before its shift, since as a plain int it could run into the sign bit;
// the other three shifts fit.
std::uint32_t be32(const std::uint8_t *p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Splits a copy of the text at single blanks, each blank ending one field.
std::vector<std::string> utils_strsep(const char *text)
{
    // Two blanks in a row give an empty field, which decimalField refuses later. A null text gives
    // one empty field, too few for a configuration.
    std::vector<std::string> fields;
    std::string copy = text ? text : "";
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = copy.find(' ', start);
        fields.push_back(copy.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos)
            return fields;
        start = blank + 1;
    }
}

// A field that is a whole decimal number within the range; nothing else is read as one.
bool decimalField(const std::string &field, unsigned long max, unsigned long *out)
{
    // strtoul would also accept leading blanks and a sign, so only digits are let through. Ten
    // digits are enough for the largest 32-bit value.
    if (field.empty() || field.size() > 10 || field.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    const unsigned long value = std::strtoul(field.c_str(), nullptr, 10);
    // Ten digits can still be too large: 4294967296 fails the range test where unsigned long has
    // 64 bits, and sets errno where it has 32.
    if (errno != 0 || value > max)
        return false;
    *out = value;
    return true;
}

bool readAlacConfig(const char *fmtp, alac_config *config)
{
    const std::vector<std::string> fields = utils_strsep(fmtp);
    if (fields.size() < 12)
        return false;
    unsigned long v[12];
    const unsigned long limits[12] = {0xFFFFFFFFul, 0xFFFFFFFFul, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFFFF, 0xFFFFFFFFul, 0xFFFFFFFFul, 0xFFFFFFFFul};
    for (int i = 0; i < 12; ++i)
        if (!decimalField(fields[std::size_t(i)], limits[i], &v[i]))
            return false;
    // v[0] is checked but not kept. The record is filled before the last test, so after a false
    // return it may hold refused values; raop_buffer_init then drops the whole buffer.
    config->frameLength = std::uint32_t(v[1]);
    config->compatibleVersion = std::uint8_t(v[2]);
    config->bitDepth = std::uint8_t(v[3]);
    config->pb = std::uint8_t(v[4]);
    config->mb = std::uint8_t(v[5]);
    config->kb = std::uint8_t(v[6]);
    config->numChannels = std::uint8_t(v[7]);
    config->maxRun = std::uint16_t(v[8]);
    config->maxFrameBytes = std::uint32_t(v[9]);
    config->avgBitRate = std::uint32_t(v[10]);
    config->sampleRate = std::uint32_t(v[11]);
    // One slot holds one frame of 16-bit stereo: a frame length beyond what ALAC uses is refused too.
    return config->bitDepth == 16 && config->numChannels == 2 && config->frameLength > 0 && config->frameLength <= 16384;
}

// The ALAC specific configuration, multi-byte values big-endian.
void alacSpecificConfig(const alac_config &c, std::uint8_t out[AlacDecoder::kConfigSize])
{
    auto put32 = [](std::uint8_t *p, std::uint32_t v) {
        p[0] = std::uint8_t(v >> 24);
        p[1] = std::uint8_t(v >> 16);
        p[2] = std::uint8_t(v >> 8);
        p[3] = std::uint8_t(v);
    };
    // The fields lie without gaps: frame length in bytes 0 to 3, six single bytes, maxRun in 10
    // and 11, then three 32-bit values from 12, 20 being the last offset. A frame length of 352 is
    // written as 0, 0, 1, 96.
    put32(out, c.frameLength);
    out[4] = c.compatibleVersion;
    out[5] = c.bitDepth;
    out[6] = c.pb;
    out[7] = c.mb;
    out[8] = c.kb;
    out[9] = c.numChannels;
    out[10] = std::uint8_t(c.maxRun >> 8);
    out[11] = std::uint8_t(c.maxRun);
    put32(out + 12, c.maxFrameBytes);
    put32(out + 16, c.avgBitRate);
    put32(out + 20, c.sampleRate);
}

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

} // namespace

struct raop_buffer_entry_s {
    bool available = false;        // a packet is in the slot
    bool resend_requested = false; // a resend request has covered its number
    bool decoded = false;          // its payload gave PCM
    std::uint8_t flags = 0, type = 0;
    std::uint16_t seqnum = 0;
    std::uint32_t timestamp = 0, ssrc = 0;
    int audio_buffer_size = 0; // capacity: one frame
    int audio_buffer_len = 0;  // decoded PCM
    std::uint8_t *audio_buffer = nullptr;
};

// The slots point into output, so that vector must not be resized after raop_buffer_init, nor the
// structure copied.
struct raop_buffer_s {
    std::uint8_t aeskey[16];
    std::uint8_t aesiv[16];
    std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> aes;
    int codec = RAOP_CODEC_ALAC;
    alac_config config;
    std::unique_ptr<AlacDecoder> alac;
    aac_eld_file *aac_eld = nullptr;

    bool is_empty = true;
    std::uint16_t first_seqnum = 0, last_seqnum = 0;
    raop_buffer_entry_s entries[kRaopSlots];
    std::vector<std::uint8_t> output; // kRaopSlots capacities, one part per slot
    int packet_bytes = 0;             // PCM of one packet, and of one lost packet's silence

    // A packet beyond the window, waiting until the window has made room for it.
    enum class Held { None, Advance, Resync } held = Held::None;
    std::vector<std::uint8_t> held_packet;
    std::vector<std::uint8_t> payload; // the decrypted payload being decoded
    unsigned failures = 0;             // packets that did not decode, for the log

    ~raop_buffer_s()
    {
        destroy_aac_eld(aac_eld);
        // A plain memset just before the memory is freed may be optimised away; OPENSSL_cleanse is
        // not.
        OPENSSL_cleanse(aeskey, sizeof aeskey);
    }
};

raop_buffer_s *raop_buffer_init(const char *fmtp, const std::uint8_t aeskey[16], const std::uint8_t aesiv[16], int codec)
{
    assert(aeskey && aesiv);
    // Until the release at the end the unique_ptr owns everything, so each early return frees what
    // was made so far. Afterwards the caller owns the buffer and ends it with raop_buffer_destroy.
    auto buffer = std::make_unique<raop_buffer_s>();
    buffer->codec = codec;
    alac_config &c = buffer->config;
    if (codec == RAOP_CODEC_AAC_ELD) {
        c.frameLength = 4096;
        c.compatibleVersion = 0;
        c.bitDepth = 16;
        c.pb = 40;
        c.mb = 10;
        c.kb = 14;
        c.numChannels = 2;
        c.maxRun = 255;
        c.maxFrameBytes = 0;
        c.avgBitRate = 0;
        c.sampleRate = 44100;
        // 480 frames of two channels with two bytes each, 1920 bytes. The slot capacity comes from
        // frameLength instead, 4096 * 4 = 16384 bytes, so the silence of one packet fits.
        buffer->packet_bytes = 480 * 2 * 2;
    } else if (codec == RAOP_CODEC_ALAC) {
        if (!readAlacConfig(fmtp, &c)) {
            std::fprintf(stderr, "raop_buffer: the ALAC format \"%.64s\" is not supported\n", fmtp ? fmtp : "");
            return nullptr;
        }
        buffer->packet_bytes = int(c.frameLength) * 4;
    } else {
        return nullptr;
    }
    const int capacity = int(c.frameLength) * 4;
    buffer->output.assign(std::size_t(capacity) * kRaopSlots, 0);
    for (int i = 0; i < kRaopSlots; ++i) {
        buffer->entries[i].audio_buffer_size = capacity;
        buffer->entries[i].audio_buffer = buffer->output.data() + std::size_t(i) * std::size_t(capacity);
    }
    if (codec == RAOP_CODEC_ALAC) {
        std::uint8_t specific[AlacDecoder::kConfigSize];
        alacSpecificConfig(c, specific);
        buffer->alac = AlacDecoder::create(specific);
        if (!buffer->alac) {
            std::fprintf(stderr, "raop_buffer: no ALAC decoder for the format\n");
            return nullptr;
        }
    } else {
        buffer->aac_eld = create_aac_eld();
        if (!buffer->aac_eld)
            return nullptr;
    }
    std::memcpy(buffer->aeskey, aeskey, 16);
    std::memcpy(buffer->aesiv, aesiv, 16);
    buffer->aes.reset(EVP_CIPHER_CTX_new());
    // The key is set up once here; store later resets only the chain.
    if (!buffer->aes || EVP_DecryptInit_ex(buffer->aes.get(), EVP_aes_128_cbc(), nullptr, buffer->aeskey, buffer->aesiv) != 1)
        return nullptr;
    // With padding on, EVP_DecryptUpdate would keep back the last whole block for a final call,
    // which store never makes.
    EVP_CIPHER_CTX_set_padding(buffer->aes.get(), 0);
    buffer->held_packet.reserve(kRaopMaxPacket);
    buffer->payload.resize(kRaopMaxPacket);
    return buffer.release();
}

void raop_buffer_destroy(raop_buffer_s *buffer) { delete buffer; }

const alac_config *raop_buffer_get_config(const raop_buffer_s *buffer)
{
    assert(buffer);
    return &buffer->config;
}

int raop_buffer_packet_bytes(const raop_buffer_s *buffer)
{
    assert(buffer);
    return buffer->packet_bytes;
}

namespace {

// Decrypts and decodes one packet into its slot and moves the window.
void store(raop_buffer_s *buffer, const std::uint8_t *data, std::size_t length)
{
    // Callers make sure that the packet has its 12 header bytes and that its number is less than
    // 32 after the first number, unless the buffer is empty.
    const std::uint16_t seqnum = seqOf(data);
    raop_buffer_entry_s &entry = buffer->entries[seqnum % kRaopSlots];
    entry.flags = data[0];
    entry.type = data[1];
    entry.seqnum = seqnum;
    entry.timestamp = be32(data + 4);
    entry.ssrc = be32(data + 8);
    // Set whatever the decoding gives: a broken packet counts as received, so it is neither asked
    // for again nor replaced by a second copy.
    entry.available = true;
    entry.resend_requested = false;

    const std::uint8_t *payload = data + 12;
    const int payloadLength = int(length - 12);
    // Rounds down to whole blocks: of 100 payload bytes 96 are decrypted, and the last 4 are
    // copied as they are.
    const int encrypted = payloadLength & ~15;
    std::uint8_t *plain = buffer->payload.data();
    int out = 0;
    // Null cipher and key keep those set at the start, and only the vector is loaded again.
    // Without this a packet would continue the chain of the one decoded before it, which may be
    // another than its neighbour in sequence.
    bool ok = EVP_DecryptInit_ex(buffer->aes.get(), nullptr, nullptr, nullptr, buffer->aesiv) == 1;
    ok = ok && (encrypted == 0 || EVP_DecryptUpdate(buffer->aes.get(), plain, &out, payload, encrypted) == 1);
    std::memcpy(plain + encrypted, payload + encrypted, std::size_t(payloadLength - encrypted));

    int pcm = -1;
    if (ok && payloadLength > 0) {
        if (buffer->codec == RAOP_CODEC_ALAC) {
            pcm = buffer->alac->decode(plain, std::size_t(payloadLength), entry.audio_buffer, std::size_t(entry.audio_buffer_size));
        } else if (aac_eld_decode_frame(buffer->aac_eld, plain, payloadLength, entry.audio_buffer, entry.audio_buffer_size, &pcm) != 0) {
            pcm = -1;
        }
    }
    // A decoder that succeeds but gives no bytes counts as a failure too, so dequeue never returns
    // a block of length zero.
    entry.decoded = pcm > 0;
    entry.audio_buffer_len = entry.decoded ? pcm : 0;
    if (!entry.decoded) {
        // Bounded: a stream of broken packets writes a few lines, then one in 500.
        if (buffer->failures < 5 || buffer->failures % 500 == 0)
            std::fprintf(stderr, "raop_buffer: packet %u of %d bytes does not decode; silence in its place\n", seqnum, payloadLength);
        // Counted after the test, so the first five failures are logged, then the 501st, the
        // 1001st and so on.
        ++buffer->failures;
    }

    if (buffer->is_empty) {
        buffer->first_seqnum = buffer->last_seqnum = seqnum;
        buffer->is_empty = false;
    } else if (seqDiff(buffer->last_seqnum, seqnum) > 0) {
        // A late packet that fills a gap leaves the last number alone.
        buffer->last_seqnum = seqnum;
    }
}

// Stores the held-back packet once the window has room for it.
void placeHeld(raop_buffer_s *buffer)
{
    // Needs a packet in held_packet. Advance waits until the number is less than 32 after the
    // first one; Resync waits until the window is used up, with the first number just past the
    // last.
    const std::uint16_t seqnum = seqOf(buffer->held_packet.data());
    if (buffer->held == raop_buffer_s::Held::Advance) {
        if (seqDiff(buffer->first_seqnum, seqnum) >= kRaopSlots)
            return;
    } else if (seqDiff(buffer->first_seqnum, buffer->last_seqnum) >= 0) {
        return; // the window still holds numbers to take out
    } else {
        // Makes store take both bounds from this packet, so the skipped numbers are never handed
        // out as silence.
        buffer->is_empty = true; // a fresh start at the held packet
    }
    buffer->held = raop_buffer_s::Held::None;
    store(buffer, buffer->held_packet.data(), buffer->held_packet.size());
}

} // namespace

int raop_buffer_queue(raop_buffer_s *buffer, const std::uint8_t *data, std::size_t length)
{
    assert(buffer);
    if (length < kRaopMinPacket || length > kRaopMaxPacket)
        return -1;
    if (buffer->held != raop_buffer_s::Held::None)
        return 0;
    const std::uint16_t seqnum = seqOf(data);
    if (!buffer->is_empty) {
        // With a first number of 65534, packet 1 is 3 ahead and packet 65530 is 4 behind.
        const int ahead = seqDiff(buffer->first_seqnum, seqnum);
        if (ahead < 0)
            return 0;
        if (ahead >= kRaopSlots) {
            // With a window of 100 to 110, packet 135 is 35 ahead but 25 past the last: Advance,
            // placed once the first number reaches 104. Packet 150 is 40 past the last: Resync.
            // Advance always finds room before the window runs out, because its packet is at most
            // 31 past the last number.
            const int beyondLast = seqDiff(buffer->last_seqnum, seqnum);
            buffer->held = beyondLast >= kRaopSlots ? raop_buffer_s::Held::Resync : raop_buffer_s::Held::Advance;
            if (buffer->held == raop_buffer_s::Held::Resync)
                std::fprintf(stderr, "raop_buffer: the sequence jumped from %u to %u; starting afresh there\n",
                             buffer->last_seqnum, seqnum);
            // Copied, because the packet may wait beyond this call while the caller reuses its
            // memory.
            buffer->held_packet.assign(data, data + length);
            placeHeld(buffer);
            return 1;
        }
    }
    const raop_buffer_entry_s &entry = buffer->entries[seqnum % kRaopSlots];
    if (entry.available && entry.seqnum == seqnum)
        return 0;
    store(buffer, data, length);
    return 1;
}

const std::uint8_t *raop_buffer_dequeue(raop_buffer_s *buffer, int *length, bool noResend)
{
    assert(buffer && length);
    *length = 0;
    if (buffer->held != raop_buffer_s::Held::None) {
        // Placed here and not at the end of the previous call, because the held packet may need
        // the very slot whose memory that call returned: 135 and 103 both use slot 7.
        placeHeld(buffer);
        noResend = noResend || buffer->held != raop_buffer_s::Held::None; // making room: nothing is waited for
    }
    if (buffer->is_empty || seqDiff(buffer->first_seqnum, buffer->last_seqnum) < 0)
        return nullptr;
    raop_buffer_entry_s &entry = buffer->entries[buffer->first_seqnum % kRaopSlots];
    const bool present = entry.available && entry.seqnum == buffer->first_seqnum;
    // With 10 missing and 41 received the span is 32 and waiting ends: packet 42 would need the
    // slot of 10.
    const int spanned = seqDiff(buffer->first_seqnum, buffer->last_seqnum) + 1;
    if (!present && !noResend && spanned < kRaopSlots)
        return nullptr;
    // After the last packet the first number is one past the last, a difference of -1. This
    // used-up window is not the empty state: it still turns away numbers already passed.
    buffer->first_seqnum = std::uint16_t(buffer->first_seqnum + 1);
    const bool sound = present && entry.decoded;
    entry.available = false;
    entry.resend_requested = false;
    entry.decoded = false;
    if (!sound) {
        // Clears what an earlier packet or a failed decode left in the slot.
        std::memset(entry.audio_buffer, 0, std::size_t(buffer->packet_bytes));
        entry.audio_buffer_len = 0;
        *length = buffer->packet_bytes;
        return entry.audio_buffer;
    }
    *length = entry.audio_buffer_len;
    entry.audio_buffer_len = 0;
    return entry.audio_buffer;
}

void raop_buffer_handle_resends(raop_buffer_s *buffer, raop_resend_cb_t callback, void *opaque, void *opaque2)
{
    assert(buffer && callback);
    // The last number is always one that arrived, so a window of a single number has nothing
    // missing.
    if (buffer->is_empty || seqDiff(buffer->first_seqnum, buffer->last_seqnum) <= 0)
        return;
    std::uint16_t seqnum = buffer->first_seqnum;
    int count = 0;
    while (seqDiff(seqnum, buffer->last_seqnum) > 0) {
        raop_buffer_entry_s &entry = buffer->entries[seqnum % kRaopSlots];
        // Stops at the first number that is here or already asked for, so gaps further on wait
        // until the window has moved up to them.
        if ((entry.available && entry.seqnum == seqnum) || entry.resend_requested)
            break;
        entry.resend_requested = true;
        // The slot is free here, and with available unset this number alone does not make the
        // packet count as present.
        entry.seqnum = seqnum;
        ++count;
        seqnum = std::uint16_t(seqnum + 1);
    }
    // The count includes the first missing number: with 10 to 12 missing and 13 received, the
    // callback gets 10 and 3.
    if (count > 0)
        callback(opaque, opaque2, buffer->first_seqnum, std::uint16_t(count));
}

void raop_buffer_flush(raop_buffer_s *buffer, int next)
{
    assert(buffer);
    for (auto &entry : buffer->entries) {
        entry.available = false;
        entry.resend_requested = false;
        entry.decoded = false;
        entry.audio_buffer_len = 0;
    }
    // A packet still waiting is dropped with the rest.
    buffer->held = raop_buffer_s::Held::None;
    if (next >= 0 && next <= 0xFFFF) {
        buffer->first_seqnum = std::uint16_t(next);
        // One behind the first number, so nothing is due; a next number of 0 gives 65535 here,
        // still a difference of -1.
        buffer->last_seqnum = std::uint16_t(next - 1);
    } else {
        // The old bounds stay but are not used: the other calls test this flag first, and store
        // sets both anew.
        buffer->is_empty = true;
    }
}

} // namespace zv
