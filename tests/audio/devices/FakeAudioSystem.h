/*
 * Keeps the state of a sound server in plain vectors and maps and answers the AudioSystem
 * interface from them. Constructing a fake installs it as the shared system and destroying it
 * takes it out again, so the code under test reaches it in between. Devices enter through add(),
 * called by the test or by createOwnDevice(), and the setters alter the same entries that
 * devices() copies out. Observers are only stored, so a test that wants a change announced calls
 * them itself. There is no locking: a test has to wait for other threads before it reads.
 */
#pragma once
// An in-memory sound server for the device-model and routing tables: devices are what the test puts in,
// changes are applied and counted.
#include "platform/sound/AudioSystem.h"

#include <map>

namespace zv::test {

class FakeAudioSystem final : public AudioSystem {
public:
    // The destructor clears the shared pointer without looking at what it holds, so only one fake
    // should be alive at a time.
    FakeAudioSystem() { AudioSystem::setShared(this); }
    ~FakeAudioSystem() override { AudioSystem::setShared(nullptr); }

    // Adds a device; ports by name (the description is the name with its first letter upper-cased).
    AudioDeviceInfo &add(bool input, const QString &uid, const QString &name, std::uint32_t transport = 0,
                         const std::vector<QString> &ports = {}, int activePort = 0)
    {
        AudioDeviceInfo d;
        // One counter serves both directions and bit 30 marks inputs, so ids never collide: a
        // first device that is an input gets 0x40000001, an output after it gets 2.
        d.id = (input ? 0x40000000U : 0U) | m_next++;
        d.isInput = input;
        d.uid = uid;
        d.name = name;
        d.transport = transport;
        for (const QString &p : ports)
            d.ports.push_back({p, p.left(1).toUpper() + p.mid(1), portCode(p)});
        // activePort is an index into ports and must lie within it; it is ignored when there are
        // no ports.
        d.activePort = d.ports.empty() ? 0 : d.ports[std::size_t(activePort)].code;
        d.volume = {VolumeNorm / 2, VolumeNorm / 2};
        d.channels = {AudioChannel::FrontLeft, AudioChannel::FrontRight};
        list(input).push_back(d);
        // The reference points into a vector, so it holds only until the next device is added or
        // removed in the same direction. The same goes for the pointers from find() and byID().
        return list(input).back();
    }
    std::vector<AudioDeviceInfo> &list(bool input) { return input ? m_inputs : m_outputs; }
    AudioDeviceInfo *find(bool input, const QString &uid)
    {
        for (auto &d : list(input))
            if (d.uid == uid)
                return &d;
        return nullptr;
    }

    AudioDefaults current;
    int changes = 0; // calls that would change the server
    // When false, devices() and defaults() return no value, as if the server were gone. The
    // changing calls do not look at it.
    bool available = true;

    bool isAvailable() override { return available; }
    std::optional<std::vector<AudioDeviceInfo>> devices(bool input) override
    {
        if (!available)
            return std::nullopt;
        return list(input);
    }
    std::optional<AudioDefaults> defaults() override
    {
        if (!available)
            return std::nullopt;
        return current;
    }
    bool setDefaultDevice(bool input, const QString &uid) override
    {
        ++changes;
        // An unknown uid leaves the default as it was, though the attempt has been counted.
        if (!find(input, uid))
            return false;
        (input ? current.input : current.output) = uid;
        return true;
    }
    AudioDeviceInfo *byID(bool input, std::uint32_t id)
    {
        for (auto &d : list(input))
            if (d.id == id)
                return &d;
        return nullptr;
    }
    bool setMuted(bool input, std::uint32_t id, bool muted) override
    {
        ++changes;
        auto *d = byID(input, id);
        // The comma expression makes the result true for a device that was found, even when it is
        // being unmuted; the assignment alone would then yield false.
        return d && ((d->muted = muted), true);
    }
    bool setVolume(bool input, std::uint32_t id, const std::vector<std::uint32_t> &volume) override
    {
        ++changes;
        auto *d = byID(input, id);
        if (!d)
            return false;
        // A single value goes to every channel: {v} on a stereo device becomes {v, v}. A longer
        // list is stored as it is.
        d->volume = volume.size() == 1 ? std::vector<std::uint32_t>(d->volume.size(), volume[0]) : volume;
        return true;
    }
    bool setActivePort(bool input, std::uint32_t id, const QString &portName) override
    {
        ++changes;
        auto *d = byID(input, id);
        if (!d)
            return false;
        d->activePort = portCode(portName);
        return true;
    }
    bool createOwnDevice(OwnDeviceKind kind, const QString &uid, const QString &name,
                         const std::vector<QString> &subDevices) override
    {
        ++changes;
        ++creations;
        // Both counters have gone up by now, so creations counts refused attempts too.
        if (failCreation || own.count(uid))
            return false;
        own[uid] = {kind, uid, subDevices};
        if (kind == OwnDeviceKind::AggregateInput)
            add(true, uid, name, Transport::Virtual);
        else
            add(false, uid, name, kind == OwnDeviceKind::MultiOutput ? Transport::Aggregate : Transport::Virtual);
        // A loopback also appears as a source, named after the sink with ".monitor" added, so that
        // what is played into it can be recorded.
        if (kind == OwnDeviceKind::Loopback)
            add(true, uid + ".monitor", "Monitor of " + name, Transport::Virtual).monitorOf = uid;
        return true;
    }
    bool updateOwnDevice(const QString &uid, const std::vector<QString> &subDevices) override
    {
        ++changes;
        if (!own.count(uid))
            return false;
        own[uid].subDevices = subDevices;
        return true;
    }
    bool removeOwnDevice(const QString &uid) override
    {
        ++changes;
        if (!own.erase(uid))
            return false;
        // Both directions are searched because a loopback has its sink among the outputs and its
        // monitor among the inputs. The defaults are left alone, even if they name the removed
        // device.
        for (bool input : {true, false})
            std::erase_if(list(input), [&](const AudioDeviceInfo &d) { return d.uid == uid || d.uid == uid + ".monitor"; });
        return true;
    }
    std::vector<OwnDevice> ownDevices() override
    {
        std::vector<OwnDevice> out;
        for (auto &[uid, d] : own)
            out.push_back(d);
        return out;
    }
    double inputDelay(const QString &) override { return 0; }
    std::uint64_t connectionCount() override { return 1; }
    ObserverToken addObserver(std::function<void()> changed) override
    {
        // Tokens start at 1, so 0 is never handed out.
        observers[++m_token] = std::move(changed);
        return m_token;
    }
    void removeObserver(ObserverToken token) override { observers.erase(token); }

    std::map<QString, OwnDevice> own;
    std::map<ObserverToken, std::function<void()>> observers;
    int creations = 0;
    bool failCreation = false;

private:
    std::vector<AudioDeviceInfo> m_inputs, m_outputs;
    std::uint32_t m_next = 1;
    ObserverToken m_token = 0;
};

} // namespace zv::test
