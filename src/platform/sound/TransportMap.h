#pragma once
// The transport type of a PulseAudio device, as a four-character code of AudioSystem.h, from what the
// server tells about it: its properties (device.bus, device.form_factor, device.api, device.class,
// device.profile.name), the driver that made it and its active port.
//
//   bluetooth bus or the bluez api                 -> Bluetooth
//   usb bus                                        -> USB
//   an hdmi/DisplayPort profile or port            -> HDMI
//   a RAOP sink (module-raop-sink)                 -> AirPlay
//   a combine sink                                 -> Aggregate
//   pci/platform bus, internal form factor         -> BuiltIn
//   anything else made in software (null, remap)   -> Virtual
//   nothing known                                  -> 0
#include <QString>

#include <cstdint>
#include <map>

namespace zv {

std::uint32_t transportFor(const std::map<QString, QString> &properties, const QString &driver,
                           const QString &activePort);

} // namespace zv
