#pragma once
// The capture devices of the machine: cameras found through udev (V4L2 capture nodes, watched for
// hot-plug), test devices that tests install through TestCaptureDevice, and sound inputs named by
// their PulseAudio source. Connects and disconnects are posted on the main thread to the notification
// centre as kCaptureDeviceWasConnectedNotification / kCaptureDeviceWasDisconnectedNotification with
// the user info kCaptureDeviceUniqueIDKey = the device's uniqueID.
//
// Threading: every call is safe from any thread (one lock); the udev watch runs on the main thread.
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/capture/CaptureDevice.h"
#include "platform/capture/SoundSource.h"
#include "platform/capture/VideoSource.h"


namespace zv {

inline const QString kCaptureDeviceWasConnectedNotification = QStringLiteral("kCaptureDeviceWasConnectedNotification");
inline const QString kCaptureDeviceWasDisconnectedNotification = QStringLiteral("kCaptureDeviceWasDisconnectedNotification");
inline const QString kCaptureDeviceUniqueIDKey = QStringLiteral("uniqueID");

// How one registered device is opened. Either part may be empty.
struct CaptureDeviceBackend {
    std::function<std::unique_ptr<VideoSource>(QSize preferred)> makeVideo;
    std::function<std::unique_ptr<SoundSource>()> makeSound;
};

class DeviceRegistry {
public:
    static DeviceRegistry &shared();

    // Every known picture device (cameras and test devices), connected or not, in the order found.
    std::vector<CaptureDevice> videoDevices();
    // The device of a uniqueID, with its current state; empty when unknown.
    std::optional<CaptureDevice> device(const QString &uniqueID);
    // A sound input on the PulseAudio source of that name (a registered device of that id is returned
    // as it is, so the test device's sound is found the same way).
    static CaptureDevice soundDevice(const QString &sourceName, const QString &description = {});

    // Sources for a device; nullptr when the device is unknown, disconnected or lacks that medium.
    std::unique_ptr<VideoSource> makeVideoSource(const CaptureDevice &device, QSize preferred = {});
    std::unique_ptr<SoundSource> makeSoundSource(const CaptureDevice &device);

    // Adds or replaces a device; posts the connect notification when it is connected.
    void add(const CaptureDevice &device, CaptureDeviceBackend backend);
    // Changes the connected state and posts the matching notification.
    void setConnected(const QString &uniqueID, bool connected);
    // Updates the size a device reports once its format is known.
    void setActiveFormatSize(const QString &uniqueID, QSize size);
    void remove(const QString &uniqueID);

    // Starts the udev watch of cameras (once; later calls do nothing). Main thread.
    void startWatching();

private:
    struct Entry {
        CaptureDevice device;
        CaptureDeviceBackend backend;
    };
    void post(const QString &name, const QString &uniqueID);
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    struct Watch;
    std::unique_ptr<Watch> m_watch;
    DeviceRegistry();
    ~DeviceRegistry();
};

} // namespace zv
