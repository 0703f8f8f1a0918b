/*
 * Maps the sound server's device lists to TDAudioDevice entries and carries choices of default
 * device, port and volume back to the server. Lookups of a single device go through findInfo,
 * which reads a fresh list on each call, so a device can vanish between two steps and the later
 * step then finds nothing. Input and output variants share setSelected and volumeRoutine, told
 * apart by a direction flag. The one value kept between calls is the remembered system output uid,
 * in the user defaults.
 */
#include "audio/TDAudioDeviceCenter.h"

#include "platform/core/UserDefaults.h"
#include "platform/sound/AudioSystem.h"

#include <QDebug>

#include <cmath>
#include <cstdio>

namespace zv {

namespace {
const QString kSystemOutputKey = QStringLiteral("kAudioSystemOutputUIDKey");

// An unreadable list and an unknown id both give nullopt, so callers cannot tell the two apart.
std::optional<AudioDeviceInfo> findInfo(bool isInput, std::uint32_t id)
{
    const auto list = AudioSystem::shared().devices(isInput);
    if (!list)
        return std::nullopt;
    for (const AudioDeviceInfo &d : *list)
        if (d.id == id)
            return d;
    return std::nullopt;
}

std::optional<AudioDeviceInfo> findInfo(bool isInput, const QString &uid)
{
    const auto list = AudioSystem::shared().devices(isInput);
    if (!list || uid.isEmpty())
        return std::nullopt;
    for (const AudioDeviceInfo &d : *list)
        if (d.uid == uid)
            return d;
    return std::nullopt;
}

// Gives 0 for a device without ports, the same code devices() puts in such a device's entry. With
// ports 5 and 9, an activePort of 9 gives 9, while 7 matches neither and gives 5.
std::uint32_t entryFor(const AudioDeviceInfo &d)
{
    // The selected source when it is one of the device's, else its first.
    for (const AudioPort &p : d.ports)
        if (p.code == d.activePort)
            return p.code;
    return d.ports.empty() ? 0 : d.ports.front().code;
}
} // namespace

std::optional<std::vector<TDAudioDevice>> TDAudioDeviceCenter::devices(bool isInput) const
{
    const auto list = AudioSystem::shared().devices(isInput);
    if (!list)
        return std::nullopt;
    std::vector<TDAudioDevice> out;
    for (const AudioDeviceInfo &d : *list) {
        // A device without ports still gets one entry, with source code 0, and the port loop below
        // then adds nothing. A device with two ports yields two entries that share its id.
        if (d.ports.empty())
            out.push_back(*TDAudioDevice::initWithAudioDeviceID(d.id, 0, isInput));
        for (const AudioPort &p : d.ports)
            out.push_back(*TDAudioDevice::initWithAudioDeviceID(d.id, p.code, isInput));
    }
    return out;
}

TDAudioDeviceRef TDAudioDeviceCenter::deviceWithID(std::uint32_t deviceID, bool isInput) const
{
    const auto d = findInfo(isInput, deviceID);
    if (!d)
        return std::nullopt;
    return TDAudioDevice::initWithAudioDeviceID(d->id, entryFor(*d), isInput);
}

// The default's id is checked against the input list here and again in deviceWithID, so a default
// that disappears in between gives nullopt.
TDAudioDeviceRef TDAudioDeviceCenter::selectedInputDevice() const
{
    const auto defs = AudioSystem::shared().defaults();
    if (!defs)
        return std::nullopt;
    const auto d = findInfo(true, defs->input);
    return d ? deviceWithID(d->id, true) : std::nullopt;
}

TDAudioDeviceRef TDAudioDeviceCenter::selectedOutputDevice() const
{
    const auto defs = AudioSystem::shared().defaults();
    if (!defs)
        return std::nullopt;
    const auto d = findInfo(false, defs->output);
    return d ? deviceWithID(d->id, false) : std::nullopt;
}

// The remembered uid counts only while its device is among the outputs. When the device is missing
// the uid stays stored, so the choice takes effect again once the device is back.
TDAudioDeviceRef TDAudioDeviceCenter::selectedSystemDevice() const
{
    const QString remembered = UserDefaults::standard().object(kSystemOutputKey).toString();
    if (const auto d = findInfo(false, remembered))
        return deviceWithID(d->id, false);
    return selectedOutputDevice();
}

void TDAudioDeviceCenter::rememberSystemDevice(const QString &uid)
{
    if (uid.isEmpty() || UserDefaults::standard().object(kSystemOutputKey).toString() == uid)
        return;
    UserDefaults::standard().setObject(kSystemOutputKey, uid);
    UserDefaults::standard().synchronize();
}

void TDAudioDeviceCenter::setSelectedInputDevice(const TDAudioDeviceRef &device) const { setSelected(true, device); }
void TDAudioDeviceCenter::setSelectedOutputDevice(const TDAudioDeviceRef &device) const { setSelected(false, device); }

// Works in two steps: the device becomes the default, then its port is switched. A failure in the
// first step returns before the port is touched; a failure in the second is logged and the new
// default stays.
void TDAudioDeviceCenter::setSelected(bool isInput, const TDAudioDeviceRef &device) const
{
    if (!device || device->coreAudioDeviceID() == 0)
        return;
    const auto d = findInfo(isInput, device->coreAudioDeviceID());
    const QString cls = isInput ? QStringLiteral("dIn ") : QStringLiteral("dOut");
    if (!d || !AudioSystem::shared().setDefaultDevice(isInput, d->uid)) {
        // The number is not a server error code: 0 means the device was not found in this
        // direction, 1 that the server refused it.
        qWarning().noquote() << QStringLiteral("AudioHardwareSetProperty(%1) Error: %2").arg(cls).arg(d ? 1 : 0);
        return;
    }
    if (device->coreAudioSourceType() != 0 && device->coreAudioSourceType() != d->activePort) {
        // The entry carries the port's code but setActivePort takes a name, so the code is
        // translated through the port list. A code that is not listed changes nothing.
        for (const AudioPort &p : d->ports) {
            if (p.code != device->coreAudioSourceType())
                continue;
            if (!AudioSystem::shared().setActivePort(isInput, d->id, p.name))
                qWarning().noquote() << QStringLiteral("AudioObjectSetPropertyData(%1) Error: %2")
                                            .arg(fourCCString(p.code))
                                            .arg(1);
        }
    }
}

// A NaN value only reads the volume; a number is written first and the level the server then holds
// is read back.
float TDAudioDeviceCenter::volumeRoutine(bool isInput, float value) const
{
    AudioSystem &sys = AudioSystem::shared();
    const auto defs = sys.defaults();
    if (!defs)
        return NAN;
    auto d = findInfo(isInput, isInput ? defs->input : defs->output);
    if (!d) {
        qWarning().noquote() << QStringLiteral("error %1 getting device object").arg(QStringLiteral("!obj"));
        return NAN;
    }
    if (d->volume.empty())
        return NAN;
    // The "master" of a mono device is its one channel; otherwise the front pair, else the first two.
    std::size_t first = 0, second = d->volume.size() > 1 ? 1 : 0;
    // Each index is replaced on its own when its channel is found. With FrontLeft at 2 and
    // FrontRight at 3 the pair becomes 2 and 3; a single channel leaves both at 0.
    for (std::size_t c = 0; c < d->channels.size(); ++c) {
        if (d->channels[c] == AudioChannel::FrontLeft)
            first = c;
        if (d->channels[c] == AudioChannel::FrontRight)
            second = c;
    }
    if (!std::isnan(value)) {
        // setVolume takes the levels of the whole device, so the copy lets channels outside the
        // pair keep theirs.
        std::vector<std::uint32_t> vol = d->volume;
        // A value of 0.5 becomes half of VolumeNorm, and 1.7 is clamped to VolumeNorm itself.
        const auto raw = std::uint32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * double(VolumeNorm)));
        vol[first] = vol[second] = raw;
        if (!sys.setVolume(isInput, d->id, vol)) {
            qWarning().noquote() << QStringLiteral("error %1 setting device volume for channel %2u")
                                        .arg(QStringLiteral("!set"))
                                        .arg(first);
            return NAN;
        }
        d = findInfo(isInput, d->id);
        // first and second come from the earlier snapshot, so the new one must still be long
        // enough for them.
        if (!d || d->volume.size() <= std::max(first, second)) {
            qWarning().noquote() << QStringLiteral("error %1 getting device volume for channel %2")
                                        .arg(QStringLiteral("!get"))
                                        .arg(first);
            return NAN;
        }
    }
    // Summed in double, so two large 32-bit levels cannot wrap around. Levels of 0.4 and 0.6 read
    // as 0.5; for a mono device both indices name the same channel.
    return float((double(d->volume[first]) + double(d->volume[second])) / 2.0 / double(VolumeNorm));
}

float TDAudioDeviceCenter::inputVolume() const { return volumeRoutine(true, NAN); }
float TDAudioDeviceCenter::outputVolume() const { return volumeRoutine(false, NAN); }

// The unmute follows the requested value, not the result. 0 leaves the mute state alone, and so
// does NaN, which fails the comparison.
float TDAudioDeviceCenter::setOutputVolume(float volume) const
{
    const float result = volumeRoutine(false, volume);
    if (volume > 0) {
        if (const auto out = selectedOutputDevice(); out && out->isMuted())
            out->setMuted(false);
    }
    return result;
}

namespace {
std::uint32_t createOwn(OwnDeviceKind kind, const std::vector<TDSubDevice> &subDevices, const QString &uid,
                        const QString &name)
{
    std::vector<QString> subs;
    for (const TDSubDevice &s : subDevices)
        subs.push_back(s.uid);
    if (!AudioSystem::shared().createOwnDevice(kind, uid, name, subs)) {
        std::printf("Error: %d\n", -1);
        std::fflush(stdout);
        return 0;
    }
    // Creation answers no id, so the new device is found again by its uid, among the inputs for an
    // aggregate and among the outputs otherwise.
    const auto d = findInfo(kind == OwnDeviceKind::AggregateInput, uid);
    return d ? d->id : 0;
}
} // namespace

std::uint32_t TDAudioDeviceCenter::createAggDevice(const std::vector<TDSubDevice> &subDevices, const QString &uid,
                                                   const QString &master, const QString &name) const
{
    (void)master; // the server mixes on the aggregate's own clock
    return createOwn(OwnDeviceKind::AggregateInput, subDevices, uid, name);
}

std::uint32_t TDAudioDeviceCenter::createMultOutputDevice(const std::vector<TDSubDevice> &subDevices,
                                                          const QString &uid, const QString &master,
                                                          const QString &name) const
{
    (void)master; // a combine sink clocks on its first output, which is the master given first
    return createOwn(OwnDeviceKind::MultiOutput, subDevices, uid, name);
}

bool TDAudioDeviceCenter::updateForDeviceID(std::uint32_t deviceID, const std::vector<QString> &subDevices) const
{
    for (bool isInput : {true, false}) {
        if (const auto d = findInfo(isInput, deviceID)) {
            // Only a device on the server's own-device list can be changed. An equal sub-device
            // list succeeds without an update, but order counts: going from A, B to B, A sends
            // one.
            for (const OwnDevice &own : AudioSystem::shared().ownDevices())
                if (own.uid == d->uid)
                    return own.subDevices == subDevices || AudioSystem::shared().updateOwnDevice(d->uid, subDevices);
        }
    }
    return false;
}

} // namespace zv

