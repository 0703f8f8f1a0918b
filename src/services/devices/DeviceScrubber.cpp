#include "services/devices/DeviceScrubber.h"

#include "ui/base/TextMeasurer.h"

namespace zv {

bool DeviceScrubber::makesItemForIdentifier(const QString &identifier)
{
    return identifier == QLatin1String(kTouchBarDeviceIdentifier);
}

DeviceScrubberItem DeviceScrubber::itemAtIndex(int index) const
{
    const RecordDevice device = m_list.at(index);
    return {IOSDeviceList::isAirplay(device), device.name, IOSDeviceList::imageName(device)};
}

QSizeF DeviceScrubber::sizeForItemAtIndex(int index) const
{
    // The title's bounding box within the largest possible size: in practice one line, never wrapped.
    constexpr qreal kUnbounded = 1e7;
    const QSizeF title = kit::textMeasurer().sizeOf(m_list.at(index).name, kit::kitFont(14), kUnbounded);
    return {title.width() + 30 + 5, 30};
}

} // namespace zv
