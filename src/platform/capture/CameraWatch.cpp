/*
 * Turns udev's video4linux devices into registry entries. start() puts a monitor on the Qt event
 * loop and then feeds the devices already present to added(), the method readMonitor() also calls
 * for newly plugged ones, so both paths filter and describe a camera alike. added() records the ID
 * under the device node, and removed() uses that record to mark the right registry entry as
 * disconnected. The registry pointer in Impl must be set before a device is handled.
 */
#include "platform/capture/CameraWatch.h"

#include <libudev.h>

#include <QSocketNotifier>

#include <cstring>
#include <map>

#include "platform/capture/DeviceRegistry.h"
#include "platform/capture/V4L2Camera.h"
#include "platform/core/Error.h"

namespace zv {

struct CameraWatch::Impl {
    udev *context = nullptr;
    udev_monitor *monitor = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    DeviceRegistry *registry = nullptr;
    std::map<QString, QString> idOfNode;  // devnode -> uniqueID, to find a removed camera again

    ~Impl()
    {
        // The notifier goes first because it watches a descriptor that belongs to the monitor.
        notifier.reset();
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }

    static QString property(udev_device *dev, const char *key)
    {
        const char *v = udev_device_get_property_value(dev, key);
        return v ? QString::fromUtf8(v) : QString();
    }

    void added(udev_device *dev)
    {
        const char *node = udev_device_get_devnode(dev);
        if (!node)
            return;
        const QString devnode = QString::fromUtf8(node);
        // Cameras also expose metadata nodes; only capture nodes are cameras for the recorder.
        if (!property(dev, "ID_V4L_CAPABILITIES").contains(QStringLiteral(":capture:")))
            return;
        // The udev tag is only a first filter; the probe has the last word on whether the node
        // captures.
        const V4L2Camera::Probe probe = V4L2Camera::probe(devnode);
        if (!probe.capture)
            return;
        CaptureDevice d;
        // ID_PATH names the port, ID_SERIAL the camera; together they tell two equal cameras apart and
        // stay the same across a replug into the same port.
        const QString serial = property(dev, "ID_SERIAL"), path = property(dev, "ID_PATH");
        // Serial "ABC" on port "p1" gives "ABC@p1", and without a serial "@p1". The node name
        // serves only when both are missing.
        d.uniqueID = serial.isEmpty() && path.isEmpty() ? devnode : serial + QLatin1Char('@') + path;
        d.localizedName = probe.card.isEmpty() ? property(dev, "ID_V4L_PRODUCT") : probe.card;
        d.hasVideo = true;
        // Laptop cameras sit on an internal USB bus too; the kernel marks those ports "fixed".
        const char *removable = udev_device_get_sysattr_value(udev_device_get_parent(dev), "removable");
        // A USB camera counts as built in only if the attribute reads exactly "fixed"; when it is
        // missing, the camera stays USB. Whatever is not on the USB bus is built in.
        const bool usb = property(dev, "ID_BUS") == QStringLiteral("usb");
        d.transportType = QString::fromLatin1(usb && !(removable && QByteArray(removable) == "fixed") ? kTransportUSB
                                                                                                     : kTransportBuiltIn);
        d.formatSizes = probe.sizes;
        d.activeFormatSize = probe.sizes.empty() ? QSize() : probe.sizes.front();
        idOfNode[devnode] = d.uniqueID;
        CaptureDeviceBackend backend;
        // The node and the name are captured as copies, since dev may be released as soon as
        // added() returns. The V4L2Camera object is made only when this function is called.
        backend.makeVideo = [devnode, name = d.localizedName](QSize preferred) -> std::unique_ptr<VideoSource> {
            return std::make_unique<V4L2Camera>(devnode, preferred, name);
        };
        registry->add(d, std::move(backend));
    }

    void removed(udev_device *dev)
    {
        const char *node = udev_device_get_devnode(dev);
        if (!node)
            return;
        // Nodes that added() turned down are not in the map, so the removal of a metadata node
        // ends here.
        auto it = idOfNode.find(QString::fromUtf8(node));
        if (it == idOfNode.end())
            return;
        registry->setConnected(it->second, false);
        idOfNode.erase(it);
    }

    void readMonitor()
    {
        // One activation can stand for several events, so the queue is read until it yields no
        // device. Each device comes with a reference that is dropped below, also for actions that
        // are ignored, such as "change".
        while (udev_device *dev = udev_monitor_receive_device(monitor)) {
            const char *action = udev_device_get_action(dev);
            if (action && std::strcmp(action, "add") == 0)
                added(dev);
            else if (action && std::strcmp(action, "remove") == 0)
                removed(dev);
            udev_device_unref(dev);
        }
    }
};

CameraWatch::CameraWatch() : m(std::make_unique<Impl>()) {}
CameraWatch::~CameraWatch() = default;

void CameraWatch::start(DeviceRegistry &registry)
{
    m->registry = &registry;
    m->context = udev_new();
    if (!m->context) {
        logFailure("udev_new", 0);
        return;
    }
    // "udev" selects the events sent after the udev rules have run; added() depends on properties
    // set by them, such as ID_V4L_CAPABILITIES.
    m->monitor = udev_monitor_new_from_netlink(m->context, "udev");
    if (m->monitor) {
        udev_monitor_filter_add_match_subsystem_devtype(m->monitor, "video4linux", nullptr);
        // Listening begins before the enumeration below, so a camera plugged in between is not
        // missed. It may then reach added() twice, and idOfNode still holds one entry for its
        // node.
        if (udev_monitor_enable_receiving(m->monitor) == 0) {
            m->notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m->monitor), QSocketNotifier::Read);
            // A raw pointer will do: Impl owns the notifier, so the connection ends before Impl
            // does.
            QObject::connect(m->notifier.get(), &QSocketNotifier::activated, [impl = m.get()] { impl->readMonitor(); });
        } else {
            logFailure("udev_monitor_enable_receiving", 0);
        }
    }
    udev_enumerate *en = udev_enumerate_new(m->context);
    udev_enumerate_add_match_subsystem(en, "video4linux");
    udev_enumerate_scan_devices(en);
    udev_list_entry *entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en))
    {
        if (udev_device *dev = udev_device_new_from_syspath(m->context, udev_list_entry_get_name(entry))) {
            m->added(dev);
            udev_device_unref(dev);
        }
    }
    udev_enumerate_unref(en);
}

} // namespace zv
