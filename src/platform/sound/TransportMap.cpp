#include "platform/sound/TransportMap.h"

#include "platform/sound/AudioSystem.h"

namespace zv {

std::uint32_t transportFor(const std::map<QString, QString> &properties, const QString &driver,
                           const QString &activePort)
{
    auto prop = [&](const char *key) {
        auto it = properties.find(QString::fromLatin1(key));
        return it == properties.end() ? QString() : it->second.toLower();
    };
    const QString bus = prop("device.bus");
    const QString api = prop("device.api");
    if (bus == QLatin1String("bluetooth") || api == QLatin1String("bluez"))
        return Transport::Bluetooth;
    if (bus == QLatin1String("usb"))
        return Transport::USB;
    const QString profile = prop("device.profile.name");
    const QString port = activePort.toLower();
    auto isDisplay = [](const QString &s) {
        return s.contains(QLatin1String("hdmi")) || s.contains(QLatin1String("displayport"));
    };
    if (isDisplay(profile) || isDisplay(port))
        return Transport::HDMI;
    const QString drv = driver.toLower();
    if (drv.contains(QLatin1String("raop")) || api == QLatin1String("raop"))
        return Transport::AirPlay;
    if (drv.contains(QLatin1String("combine")))
        return Transport::Aggregate;
    if (bus == QLatin1String("pci") || bus == QLatin1String("platform") ||
        prop("device.form_factor") == QLatin1String("internal"))
        return Transport::BuiltIn;
    if (prop("device.class") == QLatin1String("abstract") || drv.contains(QLatin1String("null")) ||
        drv.contains(QLatin1String("remap")) || drv.contains(QLatin1String("loopback")))
        return Transport::Virtual;
    return 0;
}

} // namespace zv
