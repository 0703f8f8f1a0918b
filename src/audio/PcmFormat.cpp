#include "audio/PcmFormat.h"

#include <cmath>

namespace zv {

QString PcmFormat::invalidReason() const
{
    if (!std::isfinite(sampleRate) || sampleRate < 1 || sampleRate > 4294967295.0)
        return QStringLiteral("sample rate %1 Hz is out of range").arg(sampleRate);
    if (channels < 1 || channels > 65535)
        return QStringLiteral("%1 channels cannot be stored").arg(channels);
    if (bitsPerChannel != 16 && bitsPerChannel != 24 && bitsPerChannel != 32)
        return QStringLiteral("%1-bit signed samples cannot be stored").arg(bitsPerChannel);
    // A frame's size is a 16-bit field and the byte rate a 32-bit one in the formats that carry them.
    if (bytesPerFrame() > 65535 || std::round(sampleRate) * bytesPerFrame() > 4294967295.0)
        return QStringLiteral("%1 channels of %2 bits at %3 Hz is too wide").arg(channels).arg(bitsPerChannel).arg(sampleRate);
    return {};
}

} // namespace zv
