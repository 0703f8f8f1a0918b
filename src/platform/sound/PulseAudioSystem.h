#pragma once
// AudioSystem on the PulseAudio protocol (libpulse), which PulseAudio serves and so does PipeWire's
// pipewire-pulse. Sinks are outputs, sources are inputs; ids are made from the server index; uids and
// transports follow PulseServerState.h; ports are the data sources.
//
// Only what both servers do alike is relied on: the program's own devices are found by the markers of
// their modules (PulseMarkers.h), never by module index order; a sub-device is checked to be there before
// anything is built on it (PipeWire accepts a loopback from a source that does not exist); a new default
// is waited for until the server reports it.
//
// The program's own devices, each a set of server modules:
//   Loopback       module-null-sink            (role loopback)
//   MultiOutput    module-combine-sink slaves= (role multi-output); a combine sink cannot change its
//                  outputs while loaded, so an update loads a new one beside it (under a second server
//                  name), makes it the default if the old one was, moves the old one's streams to it and
//                  only then unloads the old one: the server never has to rescue a stream itself
//   AggregateInput module-null-sink "<name>.mix" (role mix), one module-loopback per sub-device into it
//                  (role feed), and module-remap-source of the mix's monitor under the device's own name
//                  (role aggregate); an update touches only the feeds that change, so a recording from
//                  it goes on
//
// When the connection to the server is lost (the server stopped or restarted), the layer tries again
// every half second on the main queue and tells the observers once the server is back.
#include "platform/sound/AudioSystem.h"
#include "platform/sound/PulseServerState.h"

#include <QString>

#include <atomic>
#include <map>
#include <mutex>

namespace zv {

class PulseAudioSystem final : public AudioSystem {
public:
    static PulseAudioSystem &instance();

    bool isAvailable() override;
    std::uint64_t connectionCount() override;
    std::optional<std::vector<AudioDeviceInfo>> devices(bool input) override;
    std::optional<AudioDefaults> defaults() override;
    bool setDefaultDevice(bool input, const QString &uid) override;
    bool setMuted(bool input, std::uint32_t id, bool muted) override;
    bool setVolume(bool input, std::uint32_t id, const std::vector<std::uint32_t> &volume) override;
    bool setActivePort(bool input, std::uint32_t id, const QString &portName) override;
    bool createOwnDevice(OwnDeviceKind kind, const QString &uid, const QString &name,
                         const std::vector<QString> &subDevices) override;
    bool updateOwnDevice(const QString &uid, const std::vector<QString> &subDevices) override;
    bool removeOwnDevice(const QString &uid) override;
    std::vector<OwnDevice> ownDevices() override;
    double inputDelay(const QString &uid) override;
    ObserverToken addObserver(std::function<void()> changed) override;
    void removeObserver(ObserverToken token) override;

    // Raw module access. loadModule answers the module index, or nullopt when the server refused.
    std::optional<std::uint32_t> loadModule(const QString &name, const QString &argument);
    bool unloadModule(std::uint32_t index);
    std::optional<std::vector<PulseModule>> modules();
    // What the server calls the device of that uid (the streams open it by this name); nullopt when the
    // server has no such device.
    std::optional<QString> serverName(bool input, const QString &uid);

    // The latency the feeds of an aggregate input are built with.
    static constexpr int kFeedLatencyMs = 100;

private:
    PulseAudioSystem();
    void deliverEvents();
    void connectionLost();
    void reconnect();
    std::optional<QString> defaultName(bool input);
    bool setDefaultName(bool input, const QString &name);
    bool moveStreams(std::uint32_t fromSink, std::uint32_t toSink);
    bool loadMultiOutput(const QString &pulseName, const QString &sinkName, const QString &description,
                         const std::vector<QString> &subDevices, const PulseServerState &state);
    bool rebuildMultiOutput(const PulseModule &old, const QString &uid, const std::vector<QString> &subDevices);
    bool updateFeeds(const QString &pulseName, const std::vector<QString> &subDevices);
    std::vector<PulseModule> modulesOf(const QString &pulseName, const QString &role);

    std::mutex m_observerMutex;
    std::map<ObserverToken, std::function<void()>> m_observers;
    ObserverToken m_nextToken = 1;
    std::atomic<bool> m_deliveryPending{false};
    std::atomic<bool> m_reconnecting{false};
};

} // namespace zv
