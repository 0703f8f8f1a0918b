#pragma once
// AudioSystem on PulseAudio (libpulse). Sinks are outputs, sources are inputs; ids are made from the server index;
// uids are server names (decoded, see PulseNames.h); ports are the data sources; the transport comes from
// the device's properties (TransportMap.h).
//
// The program's own devices are server modules whose arguments carry "zorvane.device=<name>" and
// "zorvane.role=<role>", which is how ownDevices() finds them again, also after a crash:
//   Loopback       module-null-sink            (role loopback)
//   MultiOutput    module-combine-sink slaves= (role multi-output); updating reloads it, since a combine
//                  sink cannot change its outputs while loaded
//   AggregateInput module-null-sink "<name>.mix" (role mix), one module-loopback per sub-device into it
//                  (role feed), and module-remap-source of the mix's monitor under the device's own name
//                  (role aggregate); updating replaces only the feeds, so a recording from it goes on
#include "platform/sound/AudioSystem.h"

#include <QString>

#include <atomic>
#include <map>
#include <mutex>

namespace zv {

struct PulseModule {
    std::uint32_t index = 0;
    QString name;
    QString argument;
};

class PulseAudioSystem final : public AudioSystem {
public:
    static PulseAudioSystem &instance();

    bool isAvailable() override;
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
    ObserverToken addObserver(std::function<void()> changed) override;
    void removeObserver(ObserverToken token) override;

    // Raw module access. loadModule answers the module index, or nullopt when the server refused.
    std::optional<std::uint32_t> loadModule(const QString &name, const QString &argument);
    bool unloadModule(std::uint32_t index);
    std::optional<std::vector<PulseModule>> modules();

private:
    PulseAudioSystem();
    void deliverEvents();
    bool loadAggregateFeeds(const QString &pulseName, const std::vector<QString> &subDevices);
    std::vector<std::uint32_t> modulesOf(const QString &pulseName, const QString &role);

    std::mutex m_observerMutex;
    std::map<ObserverToken, std::function<void()>> m_observers;
    ObserverToken m_nextToken = 1;
    std::atomic<bool> m_deliveryPending{false};
};

} // namespace zv
