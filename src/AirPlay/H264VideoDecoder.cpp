/*
 * Keeps one H264Decoder for as long as the parameter sets stay the same and passes its pictures
 * on; until setupWithSPS succeeds, decodeFrame drops its input.
 */
#include "AirPlay/H264VideoDecoder.h"

#include <cstdio>

namespace zv {

bool H264VideoDecoder::setupWithSPS(const QByteArray &sps, const QByteArray &pps)
{
    if (m_decoder && sps == m_sps && pps == m_pps)
        return true;
    // The old decoder goes before the new one is tried, so a failed open leaves no decoder and
    // empty stored sets.
    clean();
    QString error;
    m_decoder = H264Decoder::open(sps, pps, &error);
    if (!m_decoder) {
        std::fprintf(stderr, "H264VideoDecoder: no decoder for the codec record: %s\n", qPrintable(error));
        return false;
    }
    m_sps = sps;
    m_pps = pps;
    ++m_sessionsMade;
    return true;
}

void H264VideoDecoder::decodeFrame(const std::uint8_t *bytes, std::size_t length)
{
    if (!m_decoder)
        return;
    m_decoder->decode(bytes, length, [this](const PixelBuffer &buffer) {
        if (newFrameAvailable)
            newFrameAvailable(buffer);
    });
}

void H264VideoDecoder::clean()
{
    m_decoder.reset();
    m_sps.clear();
    m_pps.clear();
}

} // namespace zv
