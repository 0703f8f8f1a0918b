/*
 * Takes a snapshot of the server's modules, sinks and, on request, sources, and answers questions
 * about it without asking the server again. read starts the list requests under the context lock,
 * the callbacks copy each entry into one shared Lists, and the snapshot is handed out only if
 * every list came through. The lookups then work on those copies: uidOf turns a server device into
 * the uid the program uses, find and sourceFor go the other way, and info builds the description
 * that leaves this layer. Pointers they return point into the snapshot and end with it.
 */
#include "platform/sound/PulseServerState.h"

#include "platform/sound/PulseContext.h"
#include "platform/sound/PulseMarkers.h"
#include "platform/sound/PulseNames.h"
#include "platform/sound/TransportMap.h"

#include <pulse/introspect.h>

namespace zv {

namespace {

// Sinks and sources are numbered separately, so sink 5 and source 5 can both exist; this bit keeps
// their ids apart.
constexpr std::uint32_t kInputBit = 0x40000000U;

// pa_proplist_gets gives null for a value that is not text, and such entries are left out.
std::map<QString, QString> propertiesOf(const pa_proplist *p)
{
    std::map<QString, QString> out;
    void *state = nullptr;
    while (const char *key = pa_proplist_iterate(p, &state)) {
        if (const char *value = pa_proplist_gets(p, key))
            out[QString::fromUtf8(key)] = QString::fromUtf8(value);
    }
    return out;
}

// Positions other than mono and the front pair become Other instead of being dropped, so the list
// keeps one entry per channel.
AudioChannel channelOf(pa_channel_position_t pos)
{
    switch (pos) {
    case PA_CHANNEL_POSITION_MONO: return AudioChannel::Mono;
    case PA_CHANNEL_POSITION_FRONT_LEFT: return AudioChannel::FrontLeft;
    case PA_CHANNEL_POSITION_FRONT_RIGHT: return AudioChannel::FrontRight;
    default: return AudioChannel::Other;
    }
}

// A template because pa_sink_info and pa_source_info share these field names but have different
// port types. Everything is copied, as libpulse keeps the info valid only during the callback.
template <class Info, class Port> PulseDevice deviceFrom(const Info *i, Port **ports)
{
    PulseDevice d;
    d.index = i->index;
    d.name = QString::fromUtf8(i->name);
    d.description = QString::fromUtf8(i->description ? i->description : i->name);
    d.properties = propertiesOf(i->proplist);
    d.driver = QString::fromUtf8(i->driver ? i->driver : "");
    d.ownerModule = i->owner_module;
    for (std::uint32_t p = 0; p < i->n_ports; ++p) {
        const QString portName = QString::fromUtf8(ports[p]->name);
        d.ports.push_back({portName, QString::fromUtf8(ports[p]->description), portCode(portName)});
    }
    d.activePort = i->active_port ? QString::fromUtf8(i->active_port->name) : QString();
    d.muted = i->mute != 0;
    for (std::uint8_t c = 0; c < i->volume.channels; ++c)
        d.volume.push_back(i->volume.values[c]);
    for (std::uint8_t c = 0; c < i->channel_map.channels; ++c)
        d.channels.push_back(channelOf(i->channel_map.map[c]));
    return d;
}

// Lives on the stack of read() while the callbacks write to it, so read() must not return before
// its requests have ended.
struct Lists {
    PulseServerState state;
    bool failed = false;
};

void onModule(pa_context *, const pa_module_info *i, int eol, void *ud)
{
    auto *r = static_cast<Lists *>(ud);
    // libpulse calls with eol 0 for each entry, then once with a positive eol at the end or a
    // negative one on an error. The other two callbacks follow the same pattern.
    if (eol < 0)
        r->failed = true;
    if (eol != 0 || !i)
        return;
    r->state.modules.push_back({i->index, QString::fromUtf8(i->name), QString::fromUtf8(i->argument ? i->argument : "")});
}

void onSink(pa_context *, const pa_sink_info *i, int eol, void *ud)
{
    auto *r = static_cast<Lists *>(ud);
    if (eol < 0)
        r->failed = true;
    if (eol != 0 || !i)
        return;
    PulseDevice d = deviceFrom(i, i->ports);
    d.monitorSource = QString::fromUtf8(i->monitor_source_name ? i->monitor_source_name : "");
    r->state.sinks.push_back(std::move(d));
}

void onSource(pa_context *, const pa_source_info *i, int eol, void *ud)
{
    auto *r = static_cast<Lists *>(ud);
    if (eol < 0)
        r->failed = true;
    if (eol != 0 || !i)
        return;
    PulseDevice d = deviceFrom(i, i->ports);
    d.monitorOfSink = i->monitor_of_sink;
    r->state.sources.push_back(std::move(d));
}

} // namespace

// Sink 0 becomes 1 and source 0 becomes 0x40000001; adding one keeps 0 free to mean no device.
std::uint32_t deviceID(bool input, std::uint32_t index) { return (index + 1) | (input ? kInputBit : 0); }

std::uint32_t serverIndex(bool input, std::uint32_t id)
{
    // The direction must match too: 0x40000001 gives index 0 when asked for as an input, and
    // PA_INVALID_INDEX as an output.
    if (id == 0 || bool(id & kInputBit) != input)
        return PA_INVALID_INDEX;
    return (id & ~kInputBit) - 1;
}

std::optional<PulseServerState> PulseServerState::read(bool withSources)
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    pa_context *c = pc.connected();
    if (!c)
        return std::nullopt;
    Lists lists;
    pa_operation *modules = pa_context_get_module_info_list(c, &onModule, &lists);
    pa_operation *sinks = pa_context_get_sink_info_list(c, &onSink, &lists);
    pa_operation *sources = withSources ? pa_context_get_source_info_list(c, &onSource, &lists) : nullptr;
    const bool started = modules && sinks && (sources || !withSources);
    // The server answers in order; each wait returns once its list is complete.
    pc.wait(modules);
    pc.wait(sinks);
    pc.wait(sources);
    // Judged only after the waits, because requests that did start still write into lists when
    // another could not be started.
    if (!started || lists.failed)
        return std::nullopt;
    return std::move(lists.state);
}

QString PulseServerState::moduleName(std::uint32_t index) const
{
    for (const PulseModule &m : modules)
        if (m.index == index)
            return m.name;
    return {};
}

QString PulseServerState::uidOf(const PulseDevice &device, bool input) const
{
    // A monitor of a sink with uid "a" becomes "a.monitor", whatever its server name. If its sink
    // is not in the snapshot, the rules below apply to the monitor itself.
    if (input && device.monitorOfSink != PA_INVALID_INDEX) {
        for (const PulseDevice &sink : sinks)
            if (sink.index == device.monitorOfSink)
                return uidOf(sink, false) + QStringLiteral(".monitor");
    }
    const auto marked = device.properties.find(marker::kDevice);
    const auto role = device.properties.find(marker::kRole);
    // The device marker alone does not decide, since an aggregate's mix sink carries it as well;
    // the role must also be one that namesDevice accepts.
    if (marked != device.properties.end() && role != device.properties.end() && marker::namesDevice(role->second))
        return uidForPulseName(marked->second);
    return uidForPulseName(device.name);
}

// The first match wins. During a rebuild two sinks share one uid, which is why rebuildMultiOutput
// tells them apart with findByName.
const PulseDevice *PulseServerState::find(bool input, const QString &uid) const
{
    for (const PulseDevice &d : input ? sources : sinks)
        if (uidOf(d, input) == uid)
            return &d;
    return nullptr;
}

const PulseDevice *PulseServerState::findByName(bool input, const QString &name) const
{
    for (const PulseDevice &d : input ? sources : sinks)
        if (d.name == name)
            return &d;
    return nullptr;
}

// An input with this uid is preferred; otherwise the uid is taken as an output's and leads to its
// monitor. Needs a snapshot read with sources, as both ways end in that list.
const PulseDevice *PulseServerState::sourceFor(const QString &uid) const
{
    if (const PulseDevice *source = find(true, uid))
        return source;
    if (const PulseDevice *sink = find(false, uid))
        return findByName(true, sink->monitorSource);
    return nullptr;
}

AudioDeviceInfo PulseServerState::info(const PulseDevice &device, bool input) const
{
    AudioDeviceInfo d;
    d.id = deviceID(input, device.index);
    d.isInput = input;
    d.uid = uidOf(device, input);
    d.serverName = device.name;
    d.name = device.description;
    d.ports = device.ports;
    d.activePort = device.activePort.isEmpty() ? 0 : portCode(device.activePort);
    d.muted = device.muted;
    d.volume = device.volume;
    d.channels = device.channels;
    d.transport = transportFor(device.properties, device.driver, moduleName(device.ownerModule), device.activePort);
    if (input && device.monitorOfSink != PA_INVALID_INDEX)
        for (const PulseDevice &sink : sinks)
            if (sink.index == device.monitorOfSink)
                d.monitorOf = uidOf(sink, false);
    return d;
}

} // namespace zv
