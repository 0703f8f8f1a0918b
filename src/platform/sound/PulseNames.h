#pragma once
// Device UIDs and PulseAudio names. PulseAudio accepts only [A-Za-z0-9._-] in sink and source names, and
// the program's own devices have logical UIDs such as "~:Veltrin_Aggregate:0". A UID that is already a
// valid name is its own name; any other is encoded reversibly under the prefix "zv-uid-": letters,
// digits, "." and "-" stay, every other byte becomes "_" and two hex digits. So the UID the device model reads back
// from the server is exactly the one it created the device with.
#include <QString>

namespace zv {

QString pulseNameForUID(const QString &uid);
// The UID a server name stands for (the name itself unless it carries the encoding).
QString uidForPulseName(const QString &name);
// The input side of an output: PulseAudio's monitor source of the sink.
QString monitorUIDForOutput(const QString &outputUID);

} // namespace zv
