/*
 * Looks a device up in the list that matches its type, asking the slots afresh, and holds the
 * shared slots.
 */
#include "app/DeviceSources.h"

namespace zv {

bool DeviceSources::contains(const RecordDevice &device) const
{
    if (device.isNone())
        return false;
    const auto list = device.type == RecordDevice::Type::Capture ? cables() : senders();
    return list.contains(device);
}

DeviceSources &DeviceSources::shared()
{
    static DeviceSources sources;
    return sources;
}

} // namespace zv
