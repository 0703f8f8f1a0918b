#pragma once
// The sound server as the program sees it: input and output devices, their ports, mute and volume, the
// default input and output, and the program's own virtual devices. One implementation talks to PulseAudio
// (PulseAudioSystem, the one `shared()` returns); tests install an in-memory one with setShared().
//
// Contract of every implementation:
//  - Calls are synchronous: each one reads or changes the server and returns when the server answered.
//    Nothing is cached; a device plugged in a moment ago is in the next list.
//  - Calls may come from any thread except the sound server's own callback thread (the record and
//    playback callbacks must never call in here). The device model calls them on the main thread.
//  - Without a server (no daemon, connection lost) queries answer std::nullopt and changes answer false;
//    nothing throws and nothing crashes. The next call tries to connect again.
//  - Observers are called on the main thread, through the main queue, after the server reported a change
//    of devices, defaults or modules, and when the server came back after it had gone away (a restart:
//    everything loaded into it is gone). Several changes may arrive as several calls.
//  - A change that the server accepted is in force when the call returns: a new default is reported by
//    defaults() (PipeWire reports it a moment after it accepted it; the call waits for that).
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zv {

// Four-character codes of transports, as the device model reports them.
constexpr std::uint32_t fourCC(const char (&c)[5])
{
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}
QString fourCCString(std::uint32_t code);

namespace Transport {
constexpr std::uint32_t BuiltIn = fourCC("bltn");   // device.form_factor internal, or on the PCI/platform bus
constexpr std::uint32_t USB = fourCC("usb ");       // device.bus usb
constexpr std::uint32_t Bluetooth = fourCC("blue"); // device.bus bluetooth (bluez)
constexpr std::uint32_t HDMI = fourCC("hdmi");      // an HDMI or DisplayPort output of a sound card
constexpr std::uint32_t AirPlay = fourCC("airp");   // a RAOP (AirPlay) sink
constexpr std::uint32_t Virtual = fourCC("virt");   // a null sink, remap or other software device
constexpr std::uint32_t Aggregate = fourCC("grup"); // a combine sink
} // namespace Transport

// Volume steps of the server: VolumeNorm is 100 % (PulseAudio's PA_VOLUME_NORM).
constexpr std::uint32_t VolumeNorm = 0x10000U;

// Channel positions the volume code needs to find the stereo pair.
enum class AudioChannel { Mono, FrontLeft, FrontRight, Other };

// A port of a device (a PulseAudio port: "analog-output-speaker", "analog-output-headphones"). The device
// model's data sources are ports; code is a stable non-zero number made from the port name.
struct AudioPort {
    QString name;
    QString description;
    std::uint32_t code = 0;
    bool operator==(const AudioPort &) const = default;
};
std::uint32_t portCode(const QString &portName);

struct AudioDeviceInfo {
    // Made from the server index, never 0, and no input shares an id with an output. Valid for one
    // connection to the server; a device unplugged and plugged again gets a new id.
    std::uint32_t id = 0;
    bool isInput = false;
    QString uid;  // the server's name; for the program's own devices their logical UID (PulseNames.h)
    QString serverName; // what the server calls it (a rebuilt own device may have a second name)
    QString name; // the description the user sees
    std::uint32_t transport = 0;
    std::vector<AudioPort> ports;
    std::uint32_t activePort = 0; // code of the active port; 0 when the device has no ports
    bool muted = false;
    std::vector<std::uint32_t> volume; // one raw value per channel, VolumeNorm = 100 %
    std::vector<AudioChannel> channels;
    QString monitorOf; // inputs only: uid of the output this source monitors, else empty
};

struct AudioDefaults {
    QString output; // uid of the default output, empty when the server has none
    QString input;
};

// The program's own devices, as the routing centre asks for them. Each is made of server modules that the
// implementation loads and marks as the program's, so that a later run finds them.
enum class OwnDeviceKind {
    Loopback,       // an output that hands everything played to it back as an input (a null sink)
    MultiOutput,    // an output that plays to every sub-device (module-combine-sink)
    AggregateInput, // an input that mixes its sub-devices (null sink fed by loopbacks, remapped monitor)
};

struct OwnDevice {
    OwnDeviceKind kind;
    QString uid;
    std::vector<QString> subDevices; // uids as they were given at creation or last update
};

class AudioSystem {
public:
    using ObserverToken = std::uint64_t;

    virtual ~AudioSystem() = default;

    // The system the program uses: PulseAudio unless a test installed another.
    static AudioSystem &shared();
    // Installs an implementation (not owned); nullptr restores PulseAudio. Tests only.
    static void setShared(AudioSystem *system);

    virtual bool isAvailable() = 0;
    // Counts the connections made to the server so far (0 before the first). A count higher than an
    // earlier one means the server was away in between, and everything loaded into it went with it.
    virtual std::uint64_t connectionCount() = 0;

    // Devices of one direction in the server's order; nullopt when the list cannot be read. Inputs include
    // the monitor sources of outputs (monitorOf set).
    virtual std::optional<std::vector<AudioDeviceInfo>> devices(bool input) = 0;
    virtual std::optional<AudioDefaults> defaults() = 0;

    virtual bool setDefaultDevice(bool input, const QString &uid) = 0;
    virtual bool setMuted(bool input, std::uint32_t id, bool muted) = 0;
    // volume: one raw value per channel of the device (a single value applies to all channels).
    virtual bool setVolume(bool input, std::uint32_t id, const std::vector<std::uint32_t> &volume) = 0;
    virtual bool setActivePort(bool input, std::uint32_t id, const QString &portName) = 0;

    // Creates one of the program's devices under the uid and name. subDevices: for a MultiOutput the
    // uids of its outputs; for an AggregateInput the uids of what it mixes, where an output's uid stands
    // for that output's monitor; empty for a Loopback. False when a sub-device is not there or the server
    // refused; nothing is left.
    virtual bool createOwnDevice(OwnDeviceKind kind, const QString &uid, const QString &name,
                                 const std::vector<QString> &subDevices) = 0;
    // Replaces the sub-devices of an own device of that uid, and brings back a part of it that went away
    // (a sub-device that was removed and came back). Nothing the user hears is cut off: a new device is
    // made before the old one goes, what plays on the old one is moved to it, and a device that was the
    // default stays so; an aggregate input keeps the feeds of sub-devices that stay, so a recording from
    // it goes on. False (and the device as it was) when a sub-device is not there or the server refused.
    virtual bool updateOwnDevice(const QString &uid, const std::vector<QString> &subDevices) = 0;
    // Removes an own device and every module of it; false when none has that uid. Whatever plays on it is
    // moved by the server to its default output.
    virtual bool removeOwnDevice(const QString &uid) = 0;
    // The program's devices present on the server, this run's and those left from an earlier one. An
    // aggregate input lists the sub-devices it is fed from now (a feed whose sub-device went away is gone).
    virtual std::vector<OwnDevice> ownDevices() = 0;
    // Seconds by which the sound of an input reaches it later than it reached the devices it is made
    // of: the feeds of the program's aggregate input; 0 for any other input.
    virtual double inputDelay(const QString &uid) = 0;

    virtual ObserverToken addObserver(std::function<void()> changed) = 0;
    virtual void removeObserver(ObserverToken token) = 0;
};

} // namespace zv
