#pragma once
// One input or output of one audio device of the sound server, and one data source (port) of it when the
// device has several. An immutable value of three fields; everything else is read from the server
// (AudioSystem::shared()) on every call, so an entry of a device that has gone away simply answers
// nothing (empty name and UID, transport 0, not muted).
//
// Used on the main thread (the routing centre is its user), like the rest of the device model.
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zv {

struct AudioDeviceInfo;

class TDAudioDevice {
public:
    // The entry, or nothing for device id 0.
    static std::optional<TDAudioDevice> initWithAudioDeviceID(std::uint32_t deviceID, std::uint32_t source,
                                                              bool isInput);

    std::uint32_t coreAudioDeviceID() const { return m_id; }
    std::uint32_t coreAudioSourceType() const { return m_source; }
    bool coreAudioIsInput() const { return m_isInput; }

    // "Device: Source" when the source's name differs from the device's and the device has more than one
    // source (or plays over AirPlay); else the source's name; else the device's name.
    QString name() const;
    // The server's name of the device; a null string when it cannot be read.
    QString coreAudioDeviceUID() const;
    std::uint32_t coreAudioTransportType() const;
    // Code of the device's active port, 0 when it has none or cannot be read.
    std::uint32_t selectedCoreAudioSourceType() const;
    bool isMuted() const;
    bool setMuted(bool muted) const;
    // The raw volume of each channel (AudioSystem's steps), empty when it cannot be read, and writing it
    // back: what the routing centre remembers and restores exactly.
    std::vector<std::uint32_t> channelVolumes() const;
    bool setChannelVolumes(const std::vector<std::uint32_t> &volumes) const;

    // Same device, source and direction.
    bool operator==(const TDAudioDevice &o) const = default;
    bool isEqual(const TDAudioDevice &o) const { return *this == o; }
    // Orders by name, case-insensitively (-1, 0, 1).
    int compare(const TDAudioDevice &o) const;
    // "<TDAudioDevice: name (id) tran/srce>"
    QString description() const;

    // The server's current view of the device, nothing when it is gone.
    std::optional<AudioDeviceInfo> info() const;

private:
    TDAudioDevice(std::uint32_t id, std::uint32_t source, bool isInput) : m_id(id), m_source(source), m_isInput(isInput) {}
    std::uint32_t m_id;
    std::uint32_t m_source;
    bool m_isInput;
};

using TDAudioDeviceRef = std::optional<TDAudioDevice>;

// The display name rule on its own (device name, the entry's source name or empty, number of sources,
// transport), for the device model and its tests.
QString audioDeviceDisplayName(const QString &deviceName, const QString &sourceName, std::size_t sourceCount,
                               std::uint32_t transport);

} // namespace zv

template <> struct std::hash<zv::TDAudioDevice> {
    std::size_t operator()(const zv::TDAudioDevice &d) const noexcept
    {
        return (std::size_t(d.coreAudioDeviceID()) * 1000003u) ^ (std::size_t(d.coreAudioSourceType()) << 1) ^
               std::size_t(d.coreAudioIsInput());
    }
};
