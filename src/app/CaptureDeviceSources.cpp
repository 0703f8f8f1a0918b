/*
 * Connects two of the shell's device slots to the registry through lambdas that query it on each
 * call, so nothing is cached here and the registry must outlive the slots.
 */
#include "app/CaptureDeviceSources.h"

#include "app/DeviceSources.h"
#include "devices/camera/DeviceLists.h"
#include "platform/capture/DeviceRegistry.h"

namespace zv {

void installCaptureDeviceSources(DeviceRegistry &registry)
{
    registry.startWatching();
    DeviceSources &sources = DeviceSources::shared();
    sources.cameraCount = [&registry] { return int(connectedPictureDevices(DeviceWindowKind::Camera, registry).size()); };
    sources.cableDevices = [&registry] {
        QList<RecordDevice> out;
        for (const CaptureDevice &d : connectedPictureDevices(DeviceWindowKind::Cable, registry))
            out << RecordDevice{RecordDevice::Type::Capture, d.uniqueID, d.localizedName};
        return out;
    };
}

} // namespace zv
