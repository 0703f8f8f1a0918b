#pragma once
// The framing of a mirrored video connection: every payload follows a fixed 128-byte header,
//   bytes 0-3  payload size, unsigned 32-bit little-endian
//   byte 4     payload type, read as a signed byte: 0 video data (AES-128-CTR encrypted; H.264 with 4-byte
//              big-endian NAL lengths), 1 codec record (in the clear), any other value read and ignored
//   5-127      not interpreted
// and the codec record of type 1, an AVC decoder configuration record:
//   0-5 version, profile, compatibility, level, length size, parameter-set count (not read)
//   6-7 SPS length L1 (big-endian), 8.. the SPS, 8+L1 PPS count (not read), 9+L1.. PPS length L2, then the PPS.
// Sizes come from the sender: a payload larger than kMaxVideoPayload is refused before anything is
// allocated for it, and a codec record whose lengths run past its end gives nothing.
#include <QByteArray>

#include <cstdint>
#include <optional>

namespace zv {

constexpr int kVideoHeaderSize = 128;
// Far above what one H.264 picture of the largest accepted size (4096 x 4096) takes at any sane rate.
constexpr std::uint32_t kMaxVideoPayload = 16u * 1024 * 1024;
// A codec record carries two parameter sets of a few dozen bytes.
constexpr std::uint32_t kMaxCodecRecord = 64 * 1024;

enum VideoPayloadType : std::int8_t { VideoData = 0, VideoCodecRecord = 1 };

struct VideoFrameHeader {
    std::uint32_t d_size = 0;
    std::int8_t d_type = 0;
};

inline VideoFrameHeader parseVideoFrameHeader(const std::uint8_t header[kVideoHeaderSize])
{
    VideoFrameHeader h;
    h.d_size = std::uint32_t(header[0]) | std::uint32_t(header[1]) << 8 | std::uint32_t(header[2]) << 16 | std::uint32_t(header[3]) << 24;
    h.d_type = std::int8_t(header[4]);
    return h;
}

struct CodecRecord {
    QByteArray sps, pps;
};

inline std::optional<CodecRecord> parseCodecRecord(const std::uint8_t *record, std::size_t length)
{
    auto be16 = [record](std::size_t at) { return std::size_t(record[at]) << 8 | record[at + 1]; };
    if (length < 8)
        return std::nullopt;
    const std::size_t spsLength = be16(6);
    if (spsLength == 0 || 8 + spsLength + 3 > length)
        return std::nullopt;
    const std::size_t ppsLength = be16(9 + spsLength);
    if (ppsLength == 0 || 11 + spsLength + ppsLength > length)
        return std::nullopt;
    CodecRecord r;
    r.sps = QByteArray(reinterpret_cast<const char *>(record + 8), qsizetype(spsLength));
    r.pps = QByteArray(reinterpret_cast<const char *>(record + 11 + spsLength), qsizetype(ppsLength));
    return r;
}

} // namespace zv
