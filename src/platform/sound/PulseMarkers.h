#pragma once
// How the program marks the server modules of its own devices, so that this run and a later one find
// them again by what they are, never by their module index (PipeWire hands freed indices out again).
// Every module of an own device carries, in its arguments and in the properties of what it makes,
//   zorvane.device=<server name of the device's uid>  zorvane.role=<role>
// and a feed of an aggregate input also zorvane.sub=<server name of the sub-device> and
// zorvane.order=<its place among the sub-devices>. Internal to src/platform/sound.
#include <QString>

namespace zv::marker {

inline const QString kDevice = QStringLiteral("zorvane.device");
inline const QString kRole = QStringLiteral("zorvane.role");
inline const QString kSub = QStringLiteral("zorvane.sub");
inline const QString kOrder = QStringLiteral("zorvane.order");

// Roles: the device itself (loopback, multi-output, aggregate) and the parts of an aggregate input.
inline const QString kLoopback = QStringLiteral("loopback");
inline const QString kMultiOutput = QStringLiteral("multi-output");
inline const QString kAggregate = QStringLiteral("aggregate");
inline const QString kMix = QStringLiteral("mix");
inline const QString kFeed = QStringLiteral("feed");

// "zorvane.device=<name> zorvane.role=<role>".
QString of(const QString &pulseName, const QString &role);
// A device's properties argument: its description (quotes removed, they would end the argument) and the marker.
QString deviceProperties(const QString &description, const QString &pulseName, const QString &role);
// The value of key=value in a module argument as this layer writes them (unquoted values); empty when absent.
QString argumentValue(const QString &argument, const QString &key);
// The description written into a module argument by deviceProperties.
QString descriptionIn(const QString &argument);
// Whether a role names a device of its own (as opposed to a part of the aggregate input).
bool namesDevice(const QString &role);

} // namespace zv::marker
