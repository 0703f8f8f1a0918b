#include "audio/AutoAudioCenter.h"

#include "audio/AudioCaptureDevice.h"
#include "audio/AudioDeviceReport.h"
#include "audio/AudioDeviceWords.h"
#include "platform/core/ShutdownHooks.h"
#include "platform/core/Strings.h"
#include "platform/core/UserDefaults.h"

#include <QDebug>

namespace zv {

namespace {
constexpr double kCheckInterval = 0.5;
constexpr double kRestoreInterval = 1.0;

QString uidOf(const TDAudioDeviceRef &d) { return d ? d->coreAudioDeviceUID() : QString(); }

// The centre's own devices (and the parts they are made of). Whatever else the user had chosen is put
// back as it was, a monitor or a loopback included.
bool isCentresOwn(const TDAudioDeviceRef &d) { return uidOf(d).startsWith(QLatin1String("~:Veltrin_")); }

QString ownName(const char *kind)
{
    return QStringLiteral("%1 %2").arg(localized("Veltrin Zorvane"), localized(kind));
}
} // namespace

AutoAudioCenter &AutoAudioCenter::defaultCenter()
{
    // Made once, on the main thread (its timer and observer live there), whichever thread asks first.
    static AutoAudioCenter *center = [] {
        AutoAudioCenter *c = nullptr;
        Dispatch::mainSync([&] { c = new AutoAudioCenter; });
        ShutdownHooks::add("audio routing", [c] { c->shutdown(); });
        return c;
    }();
    return *center;
}

AutoAudioCenter::AutoAudioCenter()
{
    restoreFromEarlierRun();
    // The loopback is the program's "installed driver": a server restart drops it, so bring it back.
    if (UserDefaults::standard().boolForKey(QStringLiteral("kAudioLoopbackInstalledKey")) && !plugDevice())
        AudioSystem::shared().createOwnDevice(OwnDeviceKind::Loopback, kZorvaneLoopbackUID, kZorvaneLoopbackName, {});
    noteSystemOutput();
    m_memory.originInputUID = uidOf(m_deviceCenter.selectedInputDevice());
    m_memory.originOutputUID = uidOf(m_deviceCenter.selectedOutputDevice());
    m_memory.originSystemUID = uidOf(m_deviceCenter.selectedSystemDevice());
    updateAggDevices();
    m_observer = AudioSystem::shared().addObserver([this] { deviceUpdate(); });
}

AutoAudioCenter::~AutoAudioCenter()
{
    AudioSystem::shared().removeObserver(m_observer);
    m_checkTimer.stop();
}

void AutoAudioCenter::restoreFromEarlierRun()
{
    const auto memory = AudioRoutingMemory::load();
    if (!memory)
        return;
    qInfo() << "audio routing of an earlier run was not undone; restoring the user's devices";
    m_memory = *memory;
    m_isAutoMode = true;
    resetAudioConfig();
}

bool AutoAudioCenter::isUsersDevice(const QString &uid, const QString &name) const
{
    return !uid.isEmpty() && !isFilteredUID(uid) && loopbackRank(name) < 0;
}

void AutoAudioCenter::noteSystemOutput()
{
    if (const auto out = m_deviceCenter.selectedOutputDevice(); out && isUsersDevice(uidOf(out), out->name()))
        TDAudioDeviceCenter::rememberSystemDevice(uidOf(out));
}

TDAudioDeviceRef AutoAudioCenter::deviceWithID(std::uint32_t deviceID, bool isInput) const
{
    for (const TDAudioDevice &d : m_deviceCenter.devices(isInput).value_or(std::vector<TDAudioDevice>{}))
        if (d.coreAudioDeviceID() == deviceID)
            return d;
    return std::nullopt;
}

TDAudioDeviceRef AutoAudioCenter::deviceWithUID(const QString &uid, bool isInput) const
{
    if (uid.isEmpty())
        return std::nullopt;
    for (const TDAudioDevice &d : m_deviceCenter.devices(isInput).value_or(std::vector<TDAudioDevice>{}))
        if (d.coreAudioDeviceUID() == uid)
            return d;
    return std::nullopt;
}

TDAudioDeviceRef AutoAudioCenter::entryForUID(const QString &uid, bool isInput) const
{
    const auto first = deviceWithUID(uid, isInput);
    return first ? m_deviceCenter.deviceWithID(first->coreAudioDeviceID(), isInput) : std::nullopt;
}

TDAudioDeviceRef AutoAudioCenter::defaultInputDevice()
{
    const std::vector<AudioCaptureDevice> captures = AudioCaptureDevice::devices();
    AudioDeviceReport::reportInputDevices(captures);
    std::optional<AudioCaptureDevice> headphone, builtIn, first;
    for (const AudioCaptureDevice &c : captures) {
        if (!isUsersDevice(c.uniqueID, c.localizedName))
            continue; // never the program's own, the loopback or an output's monitor
        switch (inputKindOf(c.uniqueID, c.transportType)) {
        case InputKind::Headphone: headphone = c; break;
        case InputKind::BuiltInMicrophone: builtIn = c; break;
        case InputKind::Other: break;
        }
        if (!first)
            first = c;
    }
    const auto choice = headphone ? headphone : (builtIn ? builtIn : first);
    return choice ? entryForUID(choice->uniqueID, true) : std::nullopt;
}

TDAudioDeviceRef AutoAudioCenter::defaultOutputDevice()
{
    const auto entries = m_deviceCenter.outputDevices();
    if (!entries)
        return std::nullopt;
    AudioDeviceReport::reportOutputDevices(*entries);
    const auto infos = AudioSystem::shared().devices(false).value_or(std::vector<AudioDeviceInfo>{});
    TDAudioDeviceRef headphone, external, display, builtIn, first;
    for (const TDAudioDevice &e : *entries) {
        const auto info = std::find_if(infos.begin(), infos.end(),
                                       [&](const AudioDeviceInfo &i) { return i.id == e.coreAudioDeviceID(); });
        if (info == infos.end() || !isUsersDevice(info->uid, info->name))
            continue; // never the program's own devices or the loopback
        QString activePort;
        for (const AudioPort &p : info->ports)
            if (p.code == e.coreAudioSourceType() && p.code == info->activePort)
                activePort = p.name;
        switch (outputKindOf(info->uid, info->transport, activePort)) {
        case OutputKind::Headphone: headphone = e; break;
        case OutputKind::External: external = e; break;
        case OutputKind::Display: display = e; break;
        case OutputKind::BuiltIn: builtIn = e; break;
        case OutputKind::Other: break;
        }
        if (!first)
            first = e;
    }
    if (headphone)
        return headphone;
    if (external)
        return external;
    if (display)
        return display;
    if (builtIn)
        return builtIn;
    // A device without a kind: its entry of the selected port, not simply its first one.
    return first ? m_deviceCenter.deviceWithID(first->coreAudioDeviceID(), false) : std::nullopt;
}

TDAudioDeviceRef AutoAudioCenter::plugDevice()
{
    TDAudioDeviceRef best;
    int bestRank = -1;
    for (const TDAudioDevice &d : m_deviceCenter.outputDevices().value_or(std::vector<TDAudioDevice>{})) {
        const int rank = loopbackRank(d.name());
        if (rank >= 0 && (bestRank < 0 || rank <= bestRank)) {
            best = d;
            bestRank = rank;
        }
    }
    return best;
}

TDAudioDeviceRef AutoAudioCenter::createAggregateDevice()
{
    TDAudioDeviceRef current;
    for (const TDAudioDevice &d : m_deviceCenter.inputDevices().value_or(std::vector<TDAudioDevice>{}))
        if (d.coreAudioDeviceUID() == kAggregateUID)
            current = d;
    const auto real = defaultInputDevice();
    const auto plug = plugDevice();
    m_defaultInputUID = uidOf(real);
    if (!real || !plug)
        return current;
    const QString realUID = uidOf(real), plugUID = uidOf(plug);
    if (current) {
        m_deviceCenter.updateForDeviceID(current->coreAudioDeviceID(), {realUID, plugUID});
        return current;
    }
    m_deviceCenter.createAggDevice({{realUID}, {plugUID}}, kAggregateUID, realUID, ownName("Aggregate Device"));
    return deviceWithUID(kAggregateUID, true);
}

TDAudioDeviceRef AutoAudioCenter::createMultOutputDevice()
{
    TDAudioDeviceRef current;
    for (const TDAudioDevice &d : m_deviceCenter.outputDevices().value_or(std::vector<TDAudioDevice>{}))
        if (d.coreAudioDeviceUID() == kMultiOutputUID)
            current = d;
    const auto real = defaultOutputDevice();
    const auto plug = plugDevice();
    m_defaultOutputUID = uidOf(real);
    if (!real || !plug)
        return current;
    const QString realUID = uidOf(real), plugUID = uidOf(plug);
    if (current) {
        m_deviceCenter.updateForDeviceID(current->coreAudioDeviceID(), {realUID, plugUID});
        return deviceWithUID(kMultiOutputUID, false); // reloaded under a new id
    }
    const QString master = !realUID.isEmpty() ? realUID : plugUID;
    m_deviceCenter.createMultOutputDevice({{realUID, 2, 2}, {plugUID, 2, 2}}, kMultiOutputUID, master,
                                          ownName("Multi-Output Device"));
    return deviceWithUID(kMultiOutputUID, false);
}

TDAudioDeviceRef AutoAudioCenter::aggregateDevice()
{
    if (auto d = deviceWithUID(kAggregateUID, true))
        return d;
    return createAggregateDevice();
}

TDAudioDeviceRef AutoAudioCenter::multOutputDevice()
{
    if (auto d = deviceWithUID(kMultiOutputUID, false))
        return d;
    return createMultOutputDevice();
}

void AutoAudioCenter::updateAggDevices()
{
    // On this server the aggregate input records from the microphone for as long as it exists, so it is
    // built only while routing is in force; one that exists is kept current.
    if (m_defaultInputUID != uidOf(defaultInputDevice()) && (m_isAutoMode || deviceWithUID(kAggregateUID, true)))
        createAggregateDevice();
    if (m_defaultOutputUID != uidOf(defaultOutputDevice()))
        createMultOutputDevice();
}

void AutoAudioCenter::deviceUpdate()
{
    lookAtServer();
    if (m_serverWasAway)
        noteSystemSound(); // what was recorded from the routing ended with it, even when it is made again
    if (!m_isAutoMode)
        noteSystemOutput();
    restoreOwnDevices();
    updateAggDevices();
    lookAtServer();
    checkAudioSetting();
    noteSystemSound();
}

void AutoAudioCenter::lookAtServer()
{
    AudioSystem &sys = AudioSystem::shared();
    ServerView view;
    view.available = sys.isAvailable();
    view.connections = sys.connectionCount();
    if (m_isAutoMode && m_view.connections != 0 && view.connections != m_view.connections)
        m_serverWasAway = true;
    if (view.available) {
        const auto defs = sys.defaults();
        view.defaultOutput = defs ? std::optional<QString>(defs->output) : std::nullopt;
        view.loopback = plugDevice().has_value();
        view.multi = deviceWithUID(kMultiOutputUID, false).has_value();
        for (const OwnDevice &d : sys.ownDevices())
            if (d.uid == kAggregateUID) {
                view.aggregate = true;
                view.aggregateFeeds = d.subDevices.size();
            }
    }
    m_view = view;
}

bool AutoAudioCenter::ownDevicesMissing() const
{
    if (!m_view.available)
        return false; // nothing can be made until the server is back (its return is an event)
    const bool installed = UserDefaults::standard().boolForKey(QStringLiteral("kAudioLoopbackInstalledKey"));
    const bool loopbackGone = (installed || m_isAutoMode) && !m_view.loopback;
    // A feed of the aggregate goes with its sub-device; the sub-device may be back by now.
    const bool feedGone = m_isAutoMode && m_view.aggregate && m_defaultInputUID && m_view.aggregateFeeds < 2;
    return loopbackGone || feedGone || m_multiStale || (m_isAutoMode && (!m_view.multi || !m_view.aggregate));
}

void AutoAudioCenter::restoreOwnDevices()
{
    if (!ownDevicesMissing())
        return;
    // A device that cannot be made again must not be tried on every event its own attempt causes.
    const double now = mainClock().now();
    if (now - m_lastRestore < kRestoreInterval)
        return;
    lookAtServer(); // the view may be from before the last attempt's devices were listed
    if (!ownDevicesMissing())
        return;
    m_lastRestore = now;
    AudioSystem &sys = AudioSystem::shared();
    const bool installed = UserDefaults::standard().boolForKey(QStringLiteral("kAudioLoopbackInstalledKey"));
    const bool loopbackGone = (installed || m_isAutoMode) && !m_view.loopback;
    const bool multiGone = m_isAutoMode && !m_view.multi;
    const bool aggregateGone = m_isAutoMode && !m_view.aggregate;
    const bool feedGone = m_isAutoMode && m_view.aggregate && m_defaultInputUID && m_view.aggregateFeeds < 2;
    qInfo() << "audio routing: bringing back the program's devices that went away";
    if (loopbackGone) {
        sys.createOwnDevice(OwnDeviceKind::Loopback, kZorvaneLoopbackUID, kZorvaneLoopbackName, {});
        // A multi-output that played into the loopback that went away is built again on the new one
        // once the server lists it: not every server's multi-output takes up a successor by itself.
        m_multiStale = m_isAutoMode && !multiGone;
    }
    if (multiGone || (m_multiStale && plugDevice())) {
        m_multiStale = false;
        createMultOutputDevice();
        lookAtServer();
        setDefaultOutputBack();
    }
    if (aggregateGone)
        createAggregateDevice();
    else if (feedGone)
        if (const auto agg = deviceWithUID(kAggregateUID, true); agg && plugDevice())
            m_deviceCenter.updateForDeviceID(agg->coreAudioDeviceID(), {*m_defaultInputUID, uidOf(plugDevice())});
    lookAtServer();
}

void AutoAudioCenter::noteSystemSound()
{
    if (!m_isAutoMode) {
        m_toldMissing = m_serverWasAway = false;
        return;
    }
    const bool present = !m_serverWasAway && m_view.available && m_view.loopback && m_view.multi && m_view.aggregate;
    m_serverWasAway = false;
    if (present) {
        m_toldMissing = false;
    } else if (!m_toldMissing) {
        m_toldMissing = true;
        qWarning() << "audio routing: the system sound cannot be recorded: the program's devices are gone";
        if (systemSoundMissingHander)
            systemSoundMissingHander();
    }
}

void AutoAudioCenter::rememberMuteAndUnmute(const TDAudioDeviceRef &device)
{
    if (!device || !device->isMuted())
        return;
    const QString uid = uidOf(device);
    if (!m_memory.remembersMute(uid, device->coreAudioIsInput())) {
        m_memory.mutes.push_back({uid, device->coreAudioIsInput(), true});
        m_memory.save(); // before the change
    }
    device->setMuted(false);
}

bool AutoAudioCenter::configAudioForType(int type)
{
    (void)type;
    if (!m_isAutoMode) {
        noteSystemOutput();
        m_memory = {};
        m_memory.originInputUID = uidOf(m_deviceCenter.selectedInputDevice());
        m_memory.originOutputUID = uidOf(m_deviceCenter.selectedOutputDevice());
        m_memory.originSystemUID = uidOf(m_deviceCenter.selectedSystemDevice());
    }
    // Everything that will be changed is known before the first change and stored with the origins.
    const auto realOutput = defaultOutputDevice();
    const auto realInput = defaultInputDevice();
    m_memory.selectOutputUID = kMultiOutputUID;
    m_memory.selectInputUID = uidOf(realInput);
    m_memory.save();

    rememberMuteAndUnmute(realOutput);

    const auto multi = multOutputDevice();
    aggregateDevice();
    m_deviceCenter.setSelectedOutputDevice(multi);
    const auto plug = plugDevice();
    const bool result = plug.has_value();
    m_memory.selectOutputUID = uidOf(multi);

    m_deviceCenter.setSelectedInputDevice(realInput);
    rememberMuteAndUnmute(realInput);
    rememberMuteAndUnmute(plug);

    if (const auto input = m_deviceCenter.selectedInputDevice()) {
        const QString uid = uidOf(input);
        if (!m_memory.remembersVolume(uid, true)) {
            m_memory.volumes.push_back({uid, true, input->channelVolumes(), {}});
            m_memory.save();
        }
        m_deviceCenter.setInputVolume(1.0f);
        for (auto &v : m_memory.volumes)
            if (v.uid == uid && v.isInput)
                v.after = input->channelVolumes();
    }
    lookAtServer(); // before routing is in force: a server that was away before it is no loss
    m_isAutoMode = true;
    m_memory.save();

    m_checkTimer.stop();
    m_checkTimer.start(kCheckInterval, [this] { checkAudioSetting(); });
    return result;
}

void AutoAudioCenter::checkAudioSetting()
{
    // Runs on the main thread's timer: it acts on what the server's events last showed and asks the
    // server only when something must change, so a recording's frames and clicks are never held up.
    if (!m_isAutoMode || m_memory.selectOutputUID.isEmpty())
        return;
    restoreOwnDevices();
    setDefaultOutputBack();
    noteSystemSound();
}

void AutoAudioCenter::setDefaultOutputBack()
{
    if (!m_isAutoMode || !m_view.available || !m_view.defaultOutput || *m_view.defaultOutput == m_memory.selectOutputUID)
        return;
    m_deviceCenter.setSelectedOutputDevice(entryForUID(m_memory.selectOutputUID, false));
    const auto defs = AudioSystem::shared().defaults();
    m_view.defaultOutput = defs ? std::optional<QString>(defs->output) : std::nullopt;
}

void AutoAudioCenter::restoreMutesAndVolumes()
{
    // Only what routing changed, and only while it is still as routing left it.
    for (const AudioRoutingMemory::Mute &m : m_memory.mutes) {
        const auto d = entryForUID(m.uid, m.isInput);
        if (d && m.wasMuted && !d->isMuted())
            d->setMuted(true);
    }
    for (const AudioRoutingMemory::Volume &v : m_memory.volumes) {
        const auto d = entryForUID(v.uid, v.isInput);
        if (d && !v.before.empty() && (v.after.empty() || d->channelVolumes() == v.after))
            d->setChannelVolumes(v.before);
    }
}

void AutoAudioCenter::resetAudioConfig()
{
    if (!m_isAutoMode)
        return;
    m_isAutoMode = false;
    m_checkTimer.stop();
    const auto defs = AudioSystem::shared().defaults();
    if (!defs) {
        qWarning() << "audio routing: no sound server to restore the devices on; kept for the next start";
        return;
    }
    if (!m_memory.selectInputUID.isEmpty() && defs->input == m_memory.selectInputUID) {
        auto target = entryForUID(m_memory.originInputUID, true);
        if (!target || isCentresOwn(target))
            target = defaultInputDevice(); // the remembered input is gone, or was the centre's own
        m_deviceCenter.setSelectedInputDevice(target);
    }
    if (!m_memory.selectOutputUID.isEmpty() && defs->output == m_memory.selectOutputUID) {
        auto target = entryForUID(m_memory.originOutputUID, false);
        if (uidOf(target) == kMultiOutputUID)
            target = entryForUID(m_memory.originSystemUID, false);
        if (!target || isCentresOwn(target))
            target = defaultOutputDevice();
        m_deviceCenter.setSelectedOutputDevice(target);
    }
    restoreMutesAndVolumes();
    AudioSystem::shared().removeOwnDevice(kAggregateUID); // let go of the microphone
    m_defaultInputUID.reset();
    AudioRoutingMemory::clear();
}

void AutoAudioCenter::shutdown()
{
    resetAudioConfig();
    AudioDeviceReport::waitForReports();
    // The aggregate holds the microphone open and mixes it with the system's sound; it must not outlive
    // the program. configAudioForType builds both devices again.
    AudioSystem::shared().removeOwnDevice(kAggregateUID);
    AudioSystem::shared().removeOwnDevice(kMultiOutputUID);
    m_defaultInputUID.reset();
    m_defaultOutputUID.reset();
}

} // namespace zv
