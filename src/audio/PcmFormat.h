#pragma once
// The raw sound format of the mirrored device: packed, interleaved, signed-integer linear PCM of any rate,
// channel count and sample width. The PCM player and the WAVE writer both take it.
#include <QString>

namespace zv {

struct PcmFormat {
    double sampleRate = 0;
    int channels = 0;
    int bitsPerChannel = 0;

    // One frame holds one sample of every channel; with packed samples a packet is one frame.
    int bytesPerFrame() const { return channels > 0 && bitsPerChannel > 0 ? channels * bitsPerChannel / 8 : 0; }

    // Empty when the format can be stored as signed-integer PCM in whole bytes, otherwise why not. Signed
    // 8-bit samples are refused too: 8-bit PCM is unsigned in every container and device we feed.
    QString invalidReason() const;
};

} // namespace zv
