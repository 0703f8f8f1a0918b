#include "app/CaptureDeviceSources.h"

#include "app/DeviceSources.h"
#include "devices/camera/DeviceLists.h"
#include "platform/capture/DeviceRegistry.h"

namespace zv {

void installCaptureDeviceSources()
{
    DeviceRegistry::shared().startWatching();
    DeviceSources &sources = DeviceSources::shared();
    sources.cameraCount = [] { return int(connectedPictureDevices(DeviceWindowKind::Camera).size()); };
    sources.cableDevices = [] {
        QList<RecordDevice> out;
        for (const CaptureDevice &d : connectedPictureDevices(DeviceWindowKind::Cable))
            out << RecordDevice{RecordDevice::Type::Capture, d.uniqueID, d.localizedName};
        return out;
    };
}

} // namespace zv
