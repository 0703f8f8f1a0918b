// Feeds arbitrary bytes to what the receiver parses from the network. The input's first byte chooses:
//  - below 0x80: the control connection's framing, as TCP might deliver the bytes (the byte also says how
//    they are cut into reads), every request read the way the receiver does: its views, and its body as a
//    property list walked for the keys of SETUP, TEARDOWN and "play";
//  - 0x80 to 0xBF: a mirrored video connection's byte stream: 128-byte frame headers, their payloads and
//    the codec records among them;
//  - 0xC0 and above: RTP datagrams into a sound packet buffer (ALAC below 0xE0, AAC-ELD above), each taken
//    out as the receiver does, with resends and flushes in between.
#include "AirPlay/AirRequest.h"
#include "AirPlay/VideoFrames.h"
#include "platform/net/Plist.h"
#include "raop/raop_buffer.h"

#include <cstddef>
#include <cstdint>

namespace {

// Touches what the session reads of a list, with the types it checks.
std::size_t walk(const zv::PlistValue &v, int depth = 0)
{
    std::size_t seen = 1 + v.toString().size() + std::size_t(v.toData().size());
    for (const char *key : {"streams", "type", "streamConnectionID", "ekey", "eiv", "name", "model", "timingPort",
                            "controlPort", "audioFormat", "Content-Location"})
        seen += v.value(QString::fromLatin1(key)).toUInt64() & 1;
    if (depth < 64) {
        for (const auto &item : v.items())
            seen += walk(item, depth + 1);
        for (const auto &entry : v.entries())
            seen += walk(entry.second, depth + 1);
    }
    return seen;
}

std::size_t read(const zv::AirRequest &r)
{
    std::size_t seen = std::size_t(r.cseq() & 1) + std::size_t(r.path.size());
    for (const char *name : {"Content-Type", "User-Agent", "Transport", "RTP-Info", "Content-Length"})
        seen += std::size_t(r.header(name).size());
    seen += std::size_t(r.infos().size()) + std::size_t(r.bytes().size());
    if (auto list = zv::plistFromBytes(r.contentData))
        seen += walk(*list);
    return seen;
}

// A video connection's stream: frame after frame while whole ones are there.
std::size_t videoStream(const std::uint8_t *data, std::size_t size)
{
    std::size_t seen = 0, at = 0;
    while (size - at >= std::size_t(zv::kVideoHeaderSize)) {
        const zv::VideoFrameHeader h = zv::parseVideoFrameHeader(data + at);
        at += zv::kVideoHeaderSize;
        const std::uint32_t limit = h.d_type == zv::VideoCodecRecord ? zv::kMaxCodecRecord : zv::kMaxVideoPayload;
        if (h.d_size > limit || h.d_size > size - at)
            break; // the receiver closes the connection, or waits for more
        if (h.d_type == zv::VideoCodecRecord) {
            if (auto record = zv::parseCodecRecord(data + at, h.d_size))
                seen += std::size_t(record->sps.size() + record->pps.size());
        }
        at += h.d_size;
    }
    return seen;
}

void noResend(void *, void *, std::uint16_t, std::uint16_t) {}

// Datagrams for a sound buffer: each a control byte (bit 0: resends wanted; bit 1: a flush first, to the
// next two bytes or, with bit 2, to -1), two bytes of length and the datagram.
std::size_t soundStream(const std::uint8_t *data, std::size_t size, bool eld)
{
    static const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    static const std::uint8_t iv[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    static zv::raop_buffer_s *alac = zv::raop_buffer_init("96 352 0 16 40 10 14 2 255 0 0 44100", key, iv, zv::RAOP_CODEC_ALAC);
    static zv::raop_buffer_s *aac = zv::raop_buffer_init("96 mode=AAC-eld; constantDuration=480", key, iv, zv::RAOP_CODEC_AAC_ELD);
    zv::raop_buffer_s *buffer = eld ? aac : alac;
    zv::raop_buffer_flush(buffer, -1);
    std::size_t seen = 0, at = 0;
    while (size - at >= 3) {
        const std::uint8_t control = data[at];
        std::size_t length = std::size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        if (control & 2)
            zv::raop_buffer_flush(buffer, (control & 4) || size - at < 2 ? -1 : int(data[at] << 8 | data[at + 1]));
        length = std::min(length, size - at);
        zv::raop_buffer_queue(buffer, data + at, length);
        at += length;
        int pcm = 0;
        while (const std::uint8_t *out = zv::raop_buffer_dequeue(buffer, &pcm, !(control & 1)))
            seen += std::size_t(pcm) + out[0];
        if (control & 1)
            zv::raop_buffer_handle_resends(buffer, noResend, nullptr, nullptr);
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] >= 0x80) {
        volatile std::size_t seen = data[0] < 0xC0 ? videoStream(data + 1, size - 1) : soundStream(data + 1, size - 1, data[0] >= 0xE0);
        (void)seen;
        return 0;
    }
    const int piece = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // Small bounds, so that the fuzzer reaches them with short inputs.
    zv::RequestFramer::Limits limits;
    limits.maxLine = 512;
    limits.maxHeaders = 16;
    limits.maxHead = 2048;
    limits.maxBody = 8192;
    zv::RequestFramer framer(limits);
    volatile std::size_t seen = 0;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        framer.feed(bytes.mid(at, piece));
        while (auto request = framer.next())
            seen = seen + read(*request);
    }
    // The whole input as a body of its own, in both forms.
    if (auto list = zv::plistFromBytes(bytes))
        seen = seen + walk(*list);
    return 0;
}
