// The program's own devices on the server: building, updating, finding and removing them
// (PulseAudioSystem.h tells what each is made of).
#include "platform/sound/PulseAudioSystem.h"

#include "platform/sound/PulseContext.h"
#include "platform/sound/PulseMarkers.h"
#include "platform/sound/PulseNames.h"

#include <pulse/introspect.h>

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <set>

namespace zv {

namespace {

const char *roleOf(OwnDeviceKind kind)
{
    switch (kind) {
    case OwnDeviceKind::Loopback: return "loopback";
    case OwnDeviceKind::MultiOutput: return "multi-output";
    case OwnDeviceKind::AggregateInput: return "aggregate";
    }
    return "";
}

QString roleIn(const PulseModule &m) { return marker::argumentValue(m.argument, marker::kRole); }
QString mixName(const QString &pulseName) { return pulseName + QStringLiteral(".mix"); }
// The second server name of a multi-output while it is being rebuilt beside the first.
QString otherName(const QString &pulseName, const QString &current)
{
    // The two names alternate: "x" gives "x-b", and "x-b" gives "x" again, so repeated rebuilds
    // never pile up suffixes.
    return current == pulseName ? pulseName + QStringLiteral("-b") : pulseName;
}

// One loopback module of an aggregate, with the uid of the input it reads and its position in the
// sub-device list. The order stays -1 when the module's order marker is not a number, and
// updateFeeds then replaces the feed.
struct Feed {
    PulseModule module;
    QString sub;
    int order = -1;
};

// Finds a device's feeds by the markers in their module arguments.
std::vector<Feed> feedsIn(const std::vector<PulseModule> &modules, const QString &pulseName)
{
    std::vector<Feed> out;
    for (const PulseModule &m : modules)
        if (marker::argumentValue(m.argument, marker::kDevice) == pulseName && roleIn(m) == marker::kFeed) {
            bool ok = false;
            const int order = marker::argumentValue(m.argument, marker::kOrder).toInt(&ok);
            out.push_back({m, uidForPulseName(marker::argumentValue(m.argument, marker::kSub)), ok ? order : -1});
        }
    // Module order need not be sub-device order: when updateFeeds replaces the feed at position 0,
    // the new module is loaded after the one at position 1. Sorting by the marker restores the
    // order the caller gave, and equal orders keep the server's sequence.
    std::stable_sort(out.begin(), out.end(), [](const Feed &a, const Feed &b) { return a.order < b.order; });
    return out;
}

// A feed lives while its sub-device does: both servers unload a loopback whose source went away, so a
// sub-device that comes back has none until it is fed again.
bool isAlive(const Feed &feed, const PulseServerState &state) { return state.sourceFor(feed.sub) != nullptr; }

} // namespace

// Asks for the module list at every call, so the result follows what was loaded or unloaded
// before. An empty role matches every part of the device. A list that cannot be read counts as
// empty, which callers see as a device without modules.
std::vector<PulseModule> PulseAudioSystem::modulesOf(const QString &pulseName, const QString &role)
{
    std::vector<PulseModule> out;
    for (const PulseModule &m : modules().value_or(std::vector<PulseModule>{}))
        if (marker::argumentValue(m.argument, marker::kDevice) == pulseName && (role.isEmpty() || roleIn(m) == role))
            out.push_back(m);
    return out;
}

// Loads one combine sink over the given outputs. sinkName may be either of the device's two server
// names, while the marker always carries pulseName, so the uid read back stays the same under
// both.
bool PulseAudioSystem::loadMultiOutput(const QString &pulseName, const QString &sinkName, const QString &description,
                                       const std::vector<QString> &subDevices, const PulseServerState &state)
{
    QStringList slaves;
    for (const QString &s : subDevices) {
        if (s.isEmpty())
            continue;
        // The caller names sub-devices by uid, but the module's slaves argument takes server
        // names. One unknown output gives up the whole device before anything is loaded.
        const PulseDevice *sink = state.find(false, s);
        if (!sink) {
            qWarning() << "sound server: no output" << s << "to build the multi-output device on";
            return false;
        }
        slaves << sink->name;
    }
    // Empty uids were skipped above, so a list of nothing but empty uids also ends here.
    if (slaves.isEmpty())
        return false;
    return loadModule(QStringLiteral("module-combine-sink"),
                      QStringLiteral("sink_name=%1 slaves=%2 sink_properties=%3")
                          .arg(sinkName, slaves.join(QLatin1Char(',')),
                               marker::deviceProperties(description, pulseName, marker::kMultiOutput)))
        .has_value();
}

// Brings the loopbacks that play into the mix in line with subDevices, touching only the positions
// that differ. With feeds a, b and the list {a, c}, a's feed stays, b's is unloaded and c gets a
// new one with order 1. With {b, a} neither position matches, so both feeds are replaced.
bool PulseAudioSystem::updateFeeds(const QString &pulseName, const std::vector<QString> &subDevices)
{
    const auto state = PulseServerState::read(true);
    if (!state || !state->findByName(false, mixName(pulseName)))
        return false;
    // Every input is checked before the first feed is unloaded, so a missing one leaves the
    // present feeds as they were.
    for (const QString &sub : subDevices)
        if (!sub.isEmpty() && !state->sourceFor(sub)) {
            qWarning() << "sound server: no input" << sub << "to feed the aggregate input from";
            return false;
        }
    std::vector<bool> fed(subDevices.size(), false);
    for (const Feed &feed : feedsIn(state->modules, pulseName)) {
        // A feed counts only at its own position. The range tests come before the indexing because
        // order can be -1, or lie past the end when the list got shorter: order 2 is out of range
        // for two sub-devices.
        const bool wanted = feed.order >= 0 && std::size_t(feed.order) < subDevices.size() &&
                            subDevices[std::size_t(feed.order)] == feed.sub;
        if (wanted && isAlive(feed, *state))
            fed[std::size_t(feed.order)] = true;
        else
            unloadModule(feed.module.index);
    }
    for (std::size_t i = 0; i < subDevices.size(); ++i) {
        if (fed[i] || subDevices[i].isEmpty())
            continue;
        // sourceFor cannot give null here: the check above returned for any non-empty uid without
        // a source, and this is the same reading. The source may be an output's monitor, so an
        // aggregate can also record what an output plays. The dont_move arguments pin both ends of
        // the loopback, as the server could otherwise move it to another device.
        const QString source = state->sourceFor(subDevices[i])->name;
        // The feeds' latency is what keeps both servers from running dry under load; the recording takes
        // it off again (inputDelay).
        const QString args =
            QStringLiteral("source=%1 sink=%2 latency_msec=%3 source_dont_move=true sink_dont_move=true remix=true "
                           "sink_input_properties=\"%4 %5=%6 %7=%8\"")
                .arg(source, mixName(pulseName))
                .arg(kFeedLatencyMs)
                .arg(marker::of(pulseName, marker::kFeed), marker::kSub, pulseNameForUID(subDevices[i]), marker::kOrder)
                .arg(i);
        // Feeds loaded before a failure stay loaded. createOwnDevice then removes the whole
        // device, while after a failed update the next call finds the matching feeds by their
        // markers and keeps them.
        if (!loadModule(QStringLiteral("module-loopback"), args))
            return false;
    }
    return true;
}

// Builds a device from server modules whose arguments carry its markers; the other methods find it
// again by these alone.
bool PulseAudioSystem::createOwnDevice(OwnDeviceKind kind, const QString &uid, const QString &name,
                                       const std::vector<QString> &subDevices)
{
    const QString p = pulseNameForUID(uid);
    // This returns ahead of the cleanup at the end, which would otherwise tear down the device
    // that already has this uid.
    if (uid.isEmpty() || !modulesOf(p, {}).empty())
        return false; // one device per uid
    const auto state = PulseServerState::read(true);
    if (!state)
        return false;
    bool ok = false;
    switch (kind) {
    case OwnDeviceKind::Loopback:
        // At the rate the program records (and most outputs play) at: no resampling on the way.
        ok = loadModule(QStringLiteral("module-null-sink"),
                        QStringLiteral("sink_name=%1 rate=48000 sink_properties=%2")
                            .arg(p, marker::deviceProperties(name, p, QLatin1String(roleOf(kind)))))
                 .has_value();
        break;
    case OwnDeviceKind::MultiOutput:
        // No module with this uid's marker was found, yet a sink may still hold the plain name.
        // The device then starts under its second name.
        ok = loadMultiOutput(p, state->findByName(false, p) ? otherName(p, p) : p, name, subDevices, *state);
        break;
    case OwnDeviceKind::AggregateInput:
        // Checked before the mix is loaded, so that a missing input leaves nothing to take down.
        for (const QString &sub : subDevices)
            if (!sub.isEmpty() && !state->sourceFor(sub)) {
                qWarning() << "sound server: no input" << sub << "to build the aggregate input on";
                return false;
            }
        // The order is fixed by what each part needs: updateFeeds looks for the mix in a new
        // reading of the server, and the remapped source has the mix's monitor as its master. The
        // chain stops at the first failure. The source gets the plain name and the mix the ".mix"
        // one, so the uid leads to the side that is recorded from.
        ok = loadModule(QStringLiteral("module-null-sink"),
                        QStringLiteral("sink_name=%1 rate=48000 sink_properties=%2")
                            .arg(mixName(p), marker::deviceProperties(name + QStringLiteral(" (mix)"), p, marker::kMix)))
                 .has_value() &&
             updateFeeds(p, subDevices) &&
             loadModule(QStringLiteral("module-remap-source"),
                        QStringLiteral("source_name=%1 master=%2.monitor source_properties=%3")
                            .arg(p, mixName(p), marker::deviceProperties(name, p, QLatin1String(roleOf(kind)))))
                 .has_value();
        break;
    }
    if (!ok)
        removeOwnDevice(uid); // leave no half-built device behind
    return ok;
}

// Changes the outputs by building a second sink beside the old one, then handing over the default
// and the playing streams, and unloading the old one last. Streams thus have a sink to go to
// throughout.
bool PulseAudioSystem::rebuildMultiOutput(const PulseModule &old, const QString &uid,
                                          const std::vector<QString> &subDevices)
{
    const QString p = pulseNameForUID(uid);
    // The old name is read from the module, because after an odd number of rebuilds the device
    // stands under its second name.
    const QString oldName = marker::argumentValue(old.argument, QStringLiteral("sink_name"));
    const QString newName = otherName(p, oldName);
    const auto before = PulseServerState::read(false);
    if (!before || !loadMultiOutput(p, newName, marker::descriptionIn(old.argument), subDevices, *before))
        return false; // the old device stays as it was
    // The first reading was taken before the new sink existed, and moveStreams needs that sink's
    // index, so the server is read again.
    const auto after = PulseServerState::read(false);
    const PulseDevice *fresh = after ? after->findByName(false, newName) : nullptr;
    const PulseDevice *stale = after ? after->findByName(false, oldName) : nullptr;
    // Without a visible new sink nothing can be handed over. Every multi-output module under this
    // marker except the old one is unloaded, which leaves the device as it was before the call.
    if (!fresh) {
        for (const PulseModule &m : modulesOf(p, marker::kMultiOutput))
            if (m.index != old.index)
                unloadModule(m.index);
        return false;
    }
    // Done while the old sink still exists, since the server chooses a default by itself once the
    // default sink is gone.
    if (defaultName(false) == oldName)
        setDefaultName(false, newName);
    if (stale)
        moveStreams(stale->index, fresh->index);
    unloadModule(old.index);
    return true;
}

// Picks the way to update from the roles of the modules that carry the uid's marker. Mix and feed
// modules match no branch, so a device of which only those are left gives false, as does an
// unknown uid.
bool PulseAudioSystem::updateOwnDevice(const QString &uid, const std::vector<QString> &subDevices)
{
    const QString p = pulseNameForUID(uid);
    const auto mods = modulesOf(p, {});
    // Collected ahead of the loop, because the aggregate's module may be listed before its mix and
    // the branch below must know whether there is one.
    std::set<QString> roles;
    for (const PulseModule &m : mods)
        roles.insert(roleIn(m));
    for (const PulseModule &m : mods) {
        const QString role = roleIn(m);
        if (role == marker::kMultiOutput)
            return rebuildMultiOutput(m, uid, subDevices);
        if (role == marker::kLoopback)
            return true; // nothing below it
        if (role == marker::kAggregate) {
            if (!roles.count(marker::kMix)) {
                // Its mix was removed from outside: build it whole again under its own description.
                const QString description = marker::descriptionIn(m.argument);
                // The description is kept only in the module's argument, so it is read out before
                // the removal. The removal has to come first, as createOwnDevice refuses a uid
                // that still has modules.
                removeOwnDevice(uid);
                return createOwnDevice(OwnDeviceKind::AggregateInput, uid, description, subDevices);
            }
            return updateFeeds(p, subDevices);
        }
    }
    return false;
}

bool PulseAudioSystem::removeOwnDevice(const QString &uid)
{
    const auto mods = modulesOf(pulseNameForUID(uid), {});
    // What reads a part goes before the part: the aggregate's remapped source, then its feeds, then the
    // mix they play into; a device of one module has nothing to order.
    auto rank = [](const PulseModule &m) {
        const QString role = roleIn(m);
        return role == marker::kAggregate ? 0 : role == marker::kFeed ? 1 : role == marker::kMix ? 2 : 3;
    };
    std::vector<PulseModule> ordered = mods;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const PulseModule &a, const PulseModule &b) { return rank(a) < rank(b); });
    for (const PulseModule &m : ordered) {
        // Streams still playing into the multi-output go to the default output first: left for the
        // server to move while it tears the device down, a playing stream can bring PulseAudio down.
        if (roleIn(m) == marker::kMultiOutput) {
            // Taken from the module's argument, since the sink may stand under either of the
            // device's two names.
            const QString sinkName = marker::argumentValue(m.argument, QStringLiteral("sink_name"));
            const auto state = PulseServerState::read(false);
            const auto target = defaultName(false);
            const PulseDevice *from = state ? state->findByName(false, sinkName) : nullptr;
            const PulseDevice *to = state && target ? state->findByName(false, *target) : nullptr;
            if (from && to && to->index != from->index)
                moveStreams(from->index, to->index);
        }
        unloadModule(m.index);
    }
    // Tells whether there was anything to remove, not whether each unload succeeded.
    return !mods.empty();
}

// Rebuilds the list from the markers on the server, with nothing remembered between calls. Mix and
// feed modules fall through every branch, so an aggregate is listed once, by its remapped source.
std::vector<OwnDevice> PulseAudioSystem::ownDevices()
{
    std::vector<OwnDevice> out;
    const auto state = PulseServerState::read(true);
    if (!state)
        return out;
    for (const PulseModule &m : state->modules) {
        const QString p = marker::argumentValue(m.argument, marker::kDevice);
        const QString role = roleIn(m);
        if (p.isEmpty())
            continue;
        if (role == marker::kLoopback) {
            out.push_back({OwnDeviceKind::Loopback, uidForPulseName(p), {}});
        } else if (role == marker::kMultiOutput) {
            std::vector<QString> subs;
            // The slaves are server names. A sink that is present gives its uid through its
            // markers, which also holds for one under a second name; for one that is gone,
            // decoding the name is all that is left.
            for (const QString &s : marker::argumentValue(m.argument, QStringLiteral("slaves")).split(QLatin1Char(',')))
                if (const PulseDevice *sink = state->findByName(false, s))
                    subs.push_back(state->uidOf(*sink, false));
                else
                    subs.push_back(uidForPulseName(s));
            // During a rebuild the device is there twice for a moment: it is one device.
            if (std::none_of(out.begin(), out.end(), [&](const OwnDevice &d) { return d.uid == uidForPulseName(p); }))
                out.push_back({OwnDeviceKind::MultiOutput, uidForPulseName(p), subs});
        } else if (role == marker::kAggregate) {
            std::vector<QString> subs;
            for (const Feed &feed : feedsIn(state->modules, p))
                if (isAlive(feed, *state))
                    subs.push_back(feed.sub);
            out.push_back({OwnDeviceKind::AggregateInput, uidForPulseName(p), subs});
        }
    }
    return out;
}

// In seconds. Only an aggregate's sound passes through the feeds, so any other input has no delay
// to take off. Each call reads the module list from the server.
double PulseAudioSystem::inputDelay(const QString &uid)
{
    const QString p = pulseNameForUID(uid);
    return modulesOf(p, marker::kAggregate).empty() ? 0.0 : kFeedLatencyMs / 1000.0;
}

} // namespace zv
