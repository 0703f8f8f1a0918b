#pragma once
// H.264 decoding of a mirrored screen: access units in length-prefixed form (each NAL unit preceded by
// its length as a 4-byte big-endian number, as in MP4), decoded by libavcodec and converted to 32-bit
// pixels with alpha.
//
// Pixels handed out: AV_PIX_FMT_BGRA, that is the bytes B, G, R, A in memory, one 32-bit word 0xAARRGGBB
// on the little-endian machines the program runs on (what QImage::Format_ARGB32 holds), alpha 255. Each
// picture is a PixelBuffer of its own from a pool: a caller may keep it as long as it likes, and the pool
// hands its memory out again only once the last reference has gone.
//
// Decoding is synchronous: decode() returns once the unit's picture (if any) was handed out, and the
// decoder keeps no frame back (low delay, no frame threads). Pictures of a size outside kMinSide..kMaxSide
// on either side are refused before the decoder allocates memory for them. Not thread-safe: one thread at
// a time.
#include "platform/media/FrameScaler.h"
#include "platform/media/PixelBuffer.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace zv {

class H264Decoder {
public:
    // Readable zero bytes that must follow the bytes given to decode() (libavcodec reads ahead).
    static constexpr std::size_t kInputPadding = 64;
    static constexpr int kMinSide = 16;
    static constexpr int kMaxSide = 4096;

    // A decoder for the sequence and picture parameter sets (NAL units without start codes or lengths);
    // null, with *error set, when they cannot configure one.
    static std::unique_ptr<H264Decoder> open(const QByteArray &sps, const QByteArray &pps, QString *error);
    ~H264Decoder();
    H264Decoder(const H264Decoder &) = delete;
    H264Decoder &operator=(const H264Decoder &) = delete;

    // Decodes one access unit; bytes[length .. length + kInputPadding) must be readable zeros. The picture
    // goes to the handler before decode() returns. False when the unit gave no picture.
    bool decode(const std::uint8_t *bytes, std::size_t length, const std::function<void(const PixelBuffer &)> &picture);

private:
    H264Decoder() = default;
    PixelBuffer convert(const AVFrame *frame);

    AVCodecContext *m_codec = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
    AVBufferPool *m_pool = nullptr;
    int m_poolWidth = 0, m_poolHeight = 0, m_poolStride = 0;
    FrameScaler m_scaler;
    bool m_refusedSize = false; // logged once
};

} // namespace zv
