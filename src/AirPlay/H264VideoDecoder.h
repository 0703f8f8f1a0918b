#pragma once
// The decoder of a mirrored video stream: set up from the parameter sets of a codec record, it decodes
// one access unit at a time, synchronously, and hands each picture to newFrameAvailable before
// decodeFrame returns. The pictures are 32ARGB PixelBuffers in the byte order H264Decoder.h states (B, G,
// R, A in memory); a caller that keeps one keeps a reference to it.
//
// Used on one thread at a time: the video connection's delegate queue of its session.
#include "platform/media/H264Decoder.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace zv {

class H264VideoDecoder {
public:
    std::function<void(const PixelBuffer &buffer)> newFrameAvailable;

    // Ready for these parameter sets. The same ones as before keep the running decoder; others replace
    // it. False (and no decoder) when they cannot configure one.
    bool setupWithSPS(const QByteArray &sps, const QByteArray &pps);
    // One length-prefixed access unit; the bytes must be followed by H264Decoder::kInputPadding zero
    // bytes. Nothing without a decoder; a unit that fails gives no picture.
    void decodeFrame(const std::uint8_t *bytes, std::size_t length);
    // Drops the decoder and the parameter sets.
    void clean();
    bool isReady() const { return bool(m_decoder); }
    // How many decoders were made (a codec record equal to the last one makes none).
    int sessionsMade() const { return m_sessionsMade; }

private:
    std::unique_ptr<H264Decoder> m_decoder;
    QByteArray m_sps, m_pps;
    int m_sessionsMade = 0;
};

} // namespace zv
