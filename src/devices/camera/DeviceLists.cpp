/*
 * Fills the four callbacks of DeviceLists with queries that run when they are called, so no list
 * is cached here. Picture devices come from the registry, sound inputs from AudioCaptureDevice,
 * and both end up as CaptureDevice values that can be compared by id. The callbacks hold the
 * registry by reference, so it must outlive the DeviceLists value and its copies.
 */
#include "devices/camera/DeviceLists.h"

#include "audio/AVCaptureDevice+Plug.h"
#include "audio/AudioCaptureDevice.h"
#include "platform/capture/DeviceRegistry.h"

namespace zv {

namespace {

std::vector<CaptureDevice> soundInputs()
{
    std::vector<CaptureDevice> out;
    for (const AudioCaptureDevice &d : AudioCaptureDevice::devices())
        out.push_back(DeviceRegistry::soundDevice(d.uniqueID, d.localizedName));
    return out;
}

std::optional<CaptureDevice> first(const std::vector<CaptureDevice> &list)
{
    return list.empty() ? std::nullopt : std::optional<CaptureDevice>(list.front());
}

} // namespace

std::vector<CaptureDevice> connectedPictureDevices(DeviceWindowKind kind, DeviceRegistry &registry)
{
    std::vector<CaptureDevice> out;
    for (const CaptureDevice &d : registry.videoDevices()) {
        // The conditional splits this into two whole cases: a cable window asks for muxed alone, a
        // camera window for video without muxed. A muxed device that also has video is therefore
        // offered to cable windows only.
        const bool wanted = kind == DeviceWindowKind::Cable ? d.muxed : d.hasVideo && !d.muxed;
        if (wanted && d.connected)
            out.push_back(d);
    }
    return out;
}

DeviceLists DeviceLists::machine(DeviceWindowKind kind, DeviceRegistry &registry)
{
    DeviceLists lists;
    lists.allVideoDevices = [kind, &registry] { return connectedPictureDevices(kind, registry); };
    lists.defaultVideoDevice = [kind, &registry] { return first(connectedPictureDevices(kind, registry)); };
    if (kind == DeviceWindowKind::Camera) {
        lists.allAudioDevices = [] { return soundInputs(); };
        lists.defaultAudioDevice = []() -> std::optional<CaptureDevice> {
            const auto mic = defaultMicDevice();
            if (!mic)
                return std::nullopt;
            // Built the same way as the entries of soundInputs(), so the default can be found in
            // that list by its id.
            return DeviceRegistry::soundDevice(mic->uniqueID, mic->localizedName);
        };
    } else {
        lists.allAudioDevices = [&registry] {
            std::vector<CaptureDevice> all = soundInputs();
            for (const CaptureDevice &d : connectedPictureDevices(DeviceWindowKind::Cable, registry))
                all.push_back(d);
            return all;
        };
        lists.defaultAudioDevice = [&registry] { return first(connectedPictureDevices(DeviceWindowKind::Cable, registry)); };
    }
    return lists;
}

} // namespace zv
