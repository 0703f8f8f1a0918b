#pragma once
// The word tables that tell devices apart by UID and transport: which devices the reports know
// (recognised), which are virtual devices of the program or of other makers (filtered), and the kinds the
// routing centre prefers as the user's real input and output. Each rule keeps the words of the Mac
// program's tables and adds the Linux form beside them:
//
//   built-in      'bltn': an ALSA card on the PCI or platform bus ("alsa_input.pci-...", "alsa_output.pci-...")
//   USB           'usb ': "alsa_...usb-..." (not recognised, as the Mac's USB interfaces were not)
//   Bluetooth     'blue': a bluez device ("bluez_sink....", "bluez_source....", "bluez_input....")
//   display       'hdmi': an HDMI/DisplayPort output of a card (the Mac's "...-screen" outputs)
//   headphones    a built-in output whose active port is a headphone port
//   filtered      also the program's own devices ("~:Veltrin_..." and its loopback "zorvane_loopback")
//                 and the monitors of outputs ("<output>.monitor"), which are never a user's input
#include <QString>

#include <cstdint>

namespace zv {

// The program's own loopback device (a null sink): its UID and the name it is known by.
inline const QString kZorvaneLoopbackUID = QStringLiteral("zorvane_loopback");
inline const QString kZorvaneLoopbackName = QStringLiteral("Zorvane Loopback");

bool isRecognizedInputUID(const QString &uid, std::uint32_t transport);
bool isRecognizedOutputUID(const QString &uid, std::uint32_t transport);
bool isFilteredUID(const QString &uid);

// Kinds of the real-device choice, in the order of preference below each.
enum class OutputKind { Other, Headphone, External, Display, BuiltIn };
// activePortName: the name of the entry's data source when it is the device's active port, else empty.
OutputKind outputKindOf(const QString &uid, std::uint32_t transport, const QString &activePortName);
enum class InputKind { Other, Headphone, BuiltInMicrophone };
InputKind inputKindOf(const QString &uid, std::uint32_t transport);

// Rank of a loopback device name: 0 for the best, -1 for a name that is not a loopback device.
int loopbackRank(const QString &name);

} // namespace zv
