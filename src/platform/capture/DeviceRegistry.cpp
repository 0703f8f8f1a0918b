/*
 * Keeps the table of capture devices and the factories that open them behind one mutex. Lookups
 * copy what they need under the lock; factories and notifications run only after it is released,
 * so either may call back into the registry. Changes come in through add, setConnected,
 * setActiveFormatSize and remove, and a change that connects or disconnects a device ends in post,
 * which delivers on the main thread. The camera watch is given this same registry when
 * startWatching creates it.
 */
#include "platform/capture/DeviceRegistry.h"

#include "platform/capture/CameraWatch.h"
#include "platform/capture/PulseSoundSource.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"

namespace zv {

// Defined here so that the header needs no CameraWatch. The destructor follows it because
// unique_ptr can delete only a complete type.
struct DeviceRegistry::Watch {
    CameraWatch cameras;
};

DeviceRegistry::DeviceRegistry() = default;
DeviceRegistry::~DeviceRegistry() = default;

DeviceRegistry &DeviceRegistry::shared()
{
    // Never destroyed: sources opened from it may outlive static destruction order.
    static DeviceRegistry *registry = new DeviceRegistry;
    return *registry;
}

std::vector<CaptureDevice> DeviceRegistry::videoDevices()
{
    std::lock_guard lock(m_mutex);
    std::vector<CaptureDevice> out;
    for (const auto &e : m_entries)
        if (e.device.carriesVideo())
            out.push_back(e.device);
    return out;
}

std::optional<CaptureDevice> DeviceRegistry::device(const QString &uniqueID)
{
    std::lock_guard lock(m_mutex);
    for (const auto &e : m_entries)
        if (e.device.uniqueID == uniqueID)
            return e.device;
    return std::nullopt;
}

CaptureDevice DeviceRegistry::soundDevice(const QString &sourceName, const QString &description)
{
    // A registered device wins even when it is disconnected, and the description is then ignored.
    // Otherwise the result is only a descriptor: it is not added to the registry, and nothing has
    // checked that the source exists.
    if (auto known = shared().device(sourceName))
        return *known;
    CaptureDevice d;
    d.uniqueID = sourceName;
    d.localizedName = description.isEmpty() ? sourceName : description;
    d.hasAudio = true;
    d.transportType = QString::fromLatin1(kTransportVirtual);
    return d;
}

std::unique_ptr<VideoSource> DeviceRegistry::makeVideoSource(const CaptureDevice &device, QSize preferred)
{
    // The factory is copied out and called without the lock, since a factory that used the
    // registry would deadlock on the non-recursive mutex. It stays empty for an unknown,
    // disconnected or pictureless device.
    std::function<std::unique_ptr<VideoSource>(QSize)> make;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &e : m_entries)
            if (e.device.uniqueID == device.uniqueID && e.device.connected && e.device.carriesVideo())
                make = e.backend.makeVideo;
    }
    return make ? make(preferred) : nullptr;
}

std::unique_ptr<SoundSource> DeviceRegistry::makeSoundSource(const CaptureDevice &device)
{
    std::function<std::unique_ptr<SoundSource>()> make;
    // Tells a known device that cannot give sound now from an id nobody registered: the first
    // yields nullptr, the second is tried as a PulseAudio source name.
    bool registered = false;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &e : m_entries)
            if (e.device.uniqueID == device.uniqueID) {
                registered = true;
                if (e.device.connected && e.device.carriesAudio())
                    make = e.backend.makeSound;
            }
    }
    if (make)
        return make();
    if (registered || !device.carriesAudio())
        return nullptr;
    return std::make_unique<PulseSoundSource>(device.uniqueID, device.localizedName);
}

void DeviceRegistry::add(const CaptureDevice &device, CaptureDeviceBackend backend)
{
    {
        std::lock_guard lock(m_mutex);
        bool replaced = false;
        for (auto &e : m_entries)
            if (e.device.uniqueID == device.uniqueID) {
                // Assigned in place, so a replaced device keeps its position in the order that
                // videoDevices returns.
                e = Entry{device, std::move(backend)};
                replaced = true;
                break;
            }
        if (!replaced)
            m_entries.push_back(Entry{device, std::move(backend)});
    }
    if (device.connected)
        post(kCaptureDeviceWasConnectedNotification, device.uniqueID);
}

void DeviceRegistry::setConnected(const QString &uniqueID, bool connected)
{
    // Only a real flip is announced: an unknown id, or a state that is already set, posts nothing.
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        for (auto &e : m_entries)
            if (e.device.uniqueID == uniqueID && e.device.connected != connected) {
                e.device.connected = connected;
                changed = true;
            }
    }
    if (changed)
        post(connected ? kCaptureDeviceWasConnectedNotification : kCaptureDeviceWasDisconnectedNotification, uniqueID);
}

void DeviceRegistry::setActiveFormatSize(const QString &uniqueID, QSize size)
{
    std::lock_guard lock(m_mutex);
    for (auto &e : m_entries)
        if (e.device.uniqueID == uniqueID)
            e.device.activeFormatSize = size;
}

void DeviceRegistry::remove(const QString &uniqueID)
{
    bool wasConnected = false;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->device.uniqueID == uniqueID) {
                // Read before the erase, which destroys the entry and invalidates the iterator;
                // hence also the break.
                wasConnected = it->device.connected;
                m_entries.erase(it);
                break;
            }
    }
    if (wasConnected)
        post(kCaptureDeviceWasDisconnectedNotification, uniqueID);
}

void DeviceRegistry::startWatching()
{
    if (m_watch)
        return;
    m_watch = std::make_unique<Watch>();
    m_watch->cameras.start(*this);
}

void DeviceRegistry::post(const QString &name, const QString &uniqueID)
{
    // Captures copies, because a send queued for the main thread can outlive the caller's
    // references.
    auto send = [name, uniqueID] {
        NotificationCenter::defaultCenter().post(name, {{kCaptureDeviceUniqueIDKey, uniqueID}});
    };
    if (Dispatch::isMainThread())
        send();
    else
        Dispatch::main(send);
}

} // namespace zv
