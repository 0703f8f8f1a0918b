#pragma once
// The transport type of a sound-server device, as a four-character code of AudioSystem.h, from what both
// PulseAudio and PipeWire's PulseAudio server tell about it: the module that made it (PipeWire names
// "PipeWire" as every device's driver, so the driver counts only when the module is unknown), its
// properties (device.bus, device.api, device.form_factor, device.class, device.profile.name,
// factory.name) and its active port.
//
//   bluetooth bus or a bluez api                   -> Bluetooth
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
                           const QString &moduleName, const QString &activePort);

} // namespace zv
