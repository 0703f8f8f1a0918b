/*
 * Sorts a sound device into a transport code through a chain of tests in which the first match
 * wins, so the order of the tests is part of the result. Signs of a particular connection come
 * first, and the general bus and software signs are tried only when none of those matched.
 */
#include "platform/sound/TransportMap.h"

#include "platform/sound/AudioSystem.h"

namespace zv {

std::uint32_t transportFor(const std::map<QString, QString> &properties, const QString &driver,
                           const QString &moduleName, const QString &activePort)
{
    // A missing key reads as an empty string, which matches none of the tests below; values are
    // lowercased, so the literals compared with them must be lower case.
    auto prop = [&](const char *key) {
        auto it = properties.find(QString::fromLatin1(key));
        return it == properties.end() ? QString() : it->second.toLower();
    };
    const QString bus = prop("device.bus");
    const QString api = prop("device.api");
    if (bus == QLatin1String("bluetooth") || api.startsWith(QLatin1String("bluez")))
        return Transport::Bluetooth;
    if (bus == QLatin1String("usb"))
        return Transport::USB;
    const QString profile = prop("device.profile.name");
    const QString port = activePort.toLower();
    auto isDisplay = [](const QString &s) {
        return s.contains(QLatin1String("hdmi")) || s.contains(QLatin1String("displayport"));
    };
    // Has to come before the pci test: bus "pci" with port "hdmi-output-0" gives HDMI here, but
    // would give BuiltIn further down.
    if (isDisplay(profile) || isDisplay(port))
        return Transport::HDMI;
    // What made the device: the module both servers name alike, else the driver PulseAudio names.
    const QString maker = (moduleName.isEmpty() ? driver : moduleName).toLower();
    if (maker.contains(QLatin1String("raop")) || api == QLatin1String("raop"))
        return Transport::AirPlay;
    if (maker.contains(QLatin1String("combine")))
        return Transport::Aggregate;
    if (bus == QLatin1String("pci") || bus == QLatin1String("platform") ||
        prop("device.form_factor") == QLatin1String("internal"))
        return Transport::BuiltIn;
    if (prop("device.class") == QLatin1String("abstract") || maker.contains(QLatin1String("null")) ||
        maker.contains(QLatin1String("remap")) || maker.contains(QLatin1String("loopback")) ||
        prop("factory.name").startsWith(QLatin1String("support.null")))
        return Transport::Virtual;
    return 0;
}

} // namespace zv
