#pragma once
// One reading of the server's modules, outputs (sinks) and inputs (sources), taken together so that each
// device can be told by what made it, and the rules that turn a server device into the device the
// program sees. Internal to src/platform/sound.
//
// Uids: a device of the program's own carries the marker "zorvane.device=<name>" among its properties
// (PulseMarkers.h); its uid is the one that name encodes, whatever the server calls the device, so that
// a rebuilt device may come up under a second name before the first is gone. A monitor's uid is its
// output's uid and ".monitor". Any other device's uid is its decoded server name (PulseNames.h).
//
// Transports come from what both servers report alike: the module that made the device and the device's
// properties (TransportMap.h); PipeWire names "PipeWire" as every device's driver.
#include "platform/sound/AudioSystem.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace zv {

struct PulseModule {
    std::uint32_t index = 0;
    QString name;
    QString argument;
};

struct PulseDevice {
    std::uint32_t index = 0;
    QString name;
    QString description;
    std::map<QString, QString> properties;
    QString driver;
    std::uint32_t ownerModule = 0xffffffffU;
    std::vector<AudioPort> ports;
    QString activePort;
    bool muted = false;
    std::vector<std::uint32_t> volume;
    std::vector<AudioChannel> channels;
    std::uint32_t monitorOfSink = 0xffffffffU; // sources only: the sink it monitors
    QString monitorSource;                      // sinks only: the name of its monitor source
};

struct PulseServerState {
    std::vector<PulseModule> modules;
    std::vector<PulseDevice> sinks, sources;

    // Reads the modules, the sinks and (withSources) the sources; nullopt without a server or when a list
    // cannot be read. Takes the context lock itself: never call it with the lock held.
    static std::optional<PulseServerState> read(bool withSources);

    QString moduleName(std::uint32_t index) const;
    QString uidOf(const PulseDevice &device, bool input) const;
    const PulseDevice *find(bool input, const QString &uid) const;
    const PulseDevice *findByName(bool input, const QString &name) const;
    // The source that records an input of that uid, or the monitor of an output of that uid.
    const PulseDevice *sourceFor(const QString &uid) const;
    AudioDeviceInfo info(const PulseDevice &device, bool input) const;
};

// Ids of AudioDeviceInfo: made from the server index, inputs with a high bit, never 0.
std::uint32_t deviceID(bool input, std::uint32_t index);
// The server index of an id of that direction, 0xffffffff when the id is not one.
std::uint32_t serverIndex(bool input, std::uint32_t id);

} // namespace zv
