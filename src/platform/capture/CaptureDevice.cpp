/*
 * Picks a device's picture size; one counts only if both sides are positive, so 640x0 is passed
 * over.
 */
#include "platform/capture/CaptureDevice.h"

namespace zv {

QSize CaptureDevice::videoSize() const
{
    if (!carriesVideo())
        return {0, 0};
    if (activeFormatSize.width() > 0 && activeFormatSize.height() > 0)
        return activeFormatSize;
    for (const QSize &s : formatSizes)
        if (s.width() > 0 && s.height() > 0)
            return s;
    return {0, 0};
}

} // namespace zv
