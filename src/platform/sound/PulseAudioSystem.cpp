#include "platform/sound/PulseAudioSystem.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Error.h"
#include "platform/sound/PulseContext.h"
#include "platform/sound/PulseNames.h"
#include "platform/sound/TransportMap.h"

#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <QRegularExpression>

#include <set>

namespace zv {

namespace {

AudioSystem *g_installed = nullptr;

// Inputs carry a high bit so that no input shares an id with an output.
constexpr std::uint32_t kInputBit = 0x40000000U;
std::uint32_t deviceID(bool input, std::uint32_t index) { return (index + 1) | (input ? kInputBit : 0); }
// The server index of an id of that direction, PA_INVALID_INDEX when the id is not one.
std::uint32_t serverIndex(bool input, std::uint32_t id)
{
    if (id == 0 || bool(id & kInputBit) != input)
        return PA_INVALID_INDEX;
    return (id & ~kInputBit) - 1;
}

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

AudioChannel channelOf(pa_channel_position_t pos)
{
    switch (pos) {
    case PA_CHANNEL_POSITION_MONO: return AudioChannel::Mono;
    case PA_CHANNEL_POSITION_FRONT_LEFT: return AudioChannel::FrontLeft;
    case PA_CHANNEL_POSITION_FRONT_RIGHT: return AudioChannel::FrontRight;
    default: return AudioChannel::Other;
    }
}

// Fills the common fields of a sink or a source.
template <class Info, class Port> AudioDeviceInfo infoFrom(const Info *i, Port **ports, bool input)
{
    AudioDeviceInfo d;
    d.id = deviceID(input, i->index);
    d.isInput = input;
    d.uid = uidForPulseName(QString::fromUtf8(i->name));
    d.name = QString::fromUtf8(i->description ? i->description : i->name);
    for (std::uint32_t p = 0; p < i->n_ports; ++p) {
        const QString portName = QString::fromUtf8(ports[p]->name);
        d.ports.push_back({portName, QString::fromUtf8(ports[p]->description), portCode(portName)});
    }
    const QString active = i->active_port ? QString::fromUtf8(i->active_port->name) : QString();
    d.activePort = active.isEmpty() ? 0 : portCode(active);
    d.muted = i->mute != 0;
    for (std::uint8_t c = 0; c < i->volume.channels; ++c)
        d.volume.push_back(i->volume.values[c]);
    for (std::uint8_t c = 0; c < i->channel_map.channels; ++c)
        d.channels.push_back(channelOf(i->channel_map.map[c]));
    d.transport = transportFor(propertiesOf(i->proplist), QString::fromUtf8(i->driver ? i->driver : ""), active);
    return d;
}

struct ListResult {
    std::vector<AudioDeviceInfo> devices;
    bool failed = false;
};

void onSink(pa_context *, const pa_sink_info *i, int eol, void *ud)
{
    auto *r = static_cast<ListResult *>(ud);
    if (eol < 0)
        r->failed = true;
    if (eol != 0 || !i)
        return;
    r->devices.push_back(infoFrom(i, i->ports, false));
}

void onSource(pa_context *, const pa_source_info *i, int eol, void *ud)
{
    auto *r = static_cast<ListResult *>(ud);
    if (eol < 0)
        r->failed = true;
    if (eol != 0 || !i)
        return;
    AudioDeviceInfo d = infoFrom(i, i->ports, true);
    if (i->monitor_of_sink != PA_INVALID_INDEX && i->monitor_of_sink_name)
        d.monitorOf = uidForPulseName(QString::fromUtf8(i->monitor_of_sink_name));
    r->devices.push_back(std::move(d));
}

void onSuccess(pa_context *, int success, void *ud) { *static_cast<int *>(ud) = success; }

QString quoteless(QString s)
{
    // Module arguments quote with ' and "; a description must not end them early.
    s.remove(QLatin1Char('\'')).remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    return s;
}

const char *roleName(OwnDeviceKind kind)
{
    switch (kind) {
    case OwnDeviceKind::Loopback: return "loopback";
    case OwnDeviceKind::MultiOutput: return "multi-output";
    case OwnDeviceKind::AggregateInput: return "aggregate";
    }
    return "";
}

QString marker(const QString &pulseName, const char *role)
{
    return QStringLiteral("zorvane.device=%1 zorvane.role=%2").arg(pulseName, QLatin1String(role));
}

QString deviceProperties(const QString &description, const QString &pulseName, const char *role)
{
    return QStringLiteral("\"device.description='%1' %2\"").arg(quoteless(description), marker(pulseName, role));
}

// Reads "key=value" of a module argument (values unquoted, as this file writes them).
QString argumentValue(const QString &argument, const QString &key)
{
    const QRegularExpression re(QStringLiteral("(?:^|[\\s\"'])%1=([^\\s\"']+)").arg(QRegularExpression::escape(key)));
    const auto m = re.match(argument);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

AudioSystem &AudioSystem::shared() { return g_installed ? *g_installed : PulseAudioSystem::instance(); }
void AudioSystem::setShared(AudioSystem *system) { g_installed = system; }

QString fourCCString(std::uint32_t code)
{
    QString s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s.append(QChar(char((code >> shift) & 0xff)));
    return s;
}

std::uint32_t portCode(const QString &portName)
{
    // FNV-1a: the same port name gives the same code in every run.
    std::uint32_t h = 2166136261U;
    for (char c : portName.toUtf8()) {
        h ^= std::uint8_t(c);
        h *= 16777619U;
    }
    return h ? h : 1;
}

PulseAudioSystem &PulseAudioSystem::instance()
{
    static PulseAudioSystem *system = new PulseAudioSystem; // lives as long as the process
    return *system;
}

PulseAudioSystem::PulseAudioSystem()
{
    PulseContext::shared().setEventHandler([this](int event, std::uint32_t) {
        const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        const bool plug = (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE) &&
                          type != PA_SUBSCRIPTION_EVENT_CHANGE;
        if (!plug && facility != PA_SUBSCRIPTION_EVENT_SERVER)
            return;
        // One main-queue hop for a burst of events: loading a module reports several at once.
        if (!m_deliveryPending.exchange(true))
            Dispatch::main([this] { deliverEvents(); });
    });
}

void PulseAudioSystem::deliverEvents()
{
    m_deliveryPending = false;
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(m_observerMutex);
        for (auto &[token, fn] : m_observers)
            observers.push_back(fn);
    }
    for (auto &fn : observers)
        fn();
}

AudioSystem::ObserverToken PulseAudioSystem::addObserver(std::function<void()> changed)
{
    {
        PulseContext::Lock lock(PulseContext::shared());
        PulseContext::shared().connected(); // events flow only once connected
    }
    std::lock_guard lock(m_observerMutex);
    const ObserverToken token = m_nextToken++;
    m_observers[token] = std::move(changed);
    return token;
}

void PulseAudioSystem::removeObserver(ObserverToken token)
{
    std::lock_guard lock(m_observerMutex);
    m_observers.erase(token);
}

bool PulseAudioSystem::isAvailable()
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    return pc.connected() != nullptr;
}

std::optional<std::vector<AudioDeviceInfo>> PulseAudioSystem::devices(bool input)
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    pa_context *c = pc.connected();
    if (!c)
        return std::nullopt;
    ListResult result;
    pa_operation *op = input ? pa_context_get_source_info_list(c, &onSource, &result)
                             : pa_context_get_sink_info_list(c, &onSink, &result);
    if (!op)
        return std::nullopt;
    pc.wait(op);
    if (result.failed)
        return std::nullopt;
    return std::move(result.devices);
}

std::optional<AudioDefaults> PulseAudioSystem::defaults()
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    pa_context *c = pc.connected();
    if (!c)
        return std::nullopt;
    struct R {
        AudioDefaults d;
        bool ok = false;
    } r;
    pa_operation *op = pa_context_get_server_info(
        c,
        [](pa_context *, const pa_server_info *i, void *ud) {
            auto *r = static_cast<R *>(ud);
            if (!i)
                return;
            r->ok = true;
            if (i->default_sink_name)
                r->d.output = uidForPulseName(QString::fromUtf8(i->default_sink_name));
            if (i->default_source_name)
                r->d.input = uidForPulseName(QString::fromUtf8(i->default_source_name));
        },
        &r);
    if (!op)
        return std::nullopt;
    pc.wait(op);
    if (!r.ok)
        return std::nullopt;
    return r.d;
}

bool PulseAudioSystem::setDefaultDevice(bool input, const QString &uid)
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    pa_context *c = pc.connected();
    if (!c || uid.isEmpty())
        return false;
    const QByteArray name = pulseNameForUID(uid).toUtf8();
    int ok = 0;
    pc.wait(input ? pa_context_set_default_source(c, name.constData(), &onSuccess, &ok)
                  : pa_context_set_default_sink(c, name.constData(), &onSuccess, &ok));
    return ok != 0;
}

bool PulseAudioSystem::setMuted(bool input, std::uint32_t id, bool muted)
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    pa_context *c = pc.connected();
    const std::uint32_t index = serverIndex(input, id);
    if (!c || index == PA_INVALID_INDEX)
        return false;
    int ok = 0;
    pc.wait(input ? pa_context_set_source_mute_by_index(c, index, muted, &onSuccess, &ok)
                  : pa_context_set_sink_mute_by_index(c, index, muted, &onSuccess, &ok));
    return ok != 0;
}

bool PulseAudioSystem::setVolume(bool input, std::uint32_t id, const std::vector<std::uint32_t> &volume)
{
    const std::uint32_t index = serverIndex(input, id);
    if (volume.empty() || volume.size() > PA_CHANNELS_MAX || index == PA_INVALID_INDEX)
        return false;
    std::size_t channels = volume.size();
    if (channels == 1) {
        // One value for every channel: the device tells how many it has.
        auto list = devices(input);
        if (!list)
            return false;
        auto it = std::find_if(list->begin(), list->end(), [&](const AudioDeviceInfo &d) { return d.id == id; });
        if (it == list->end() || it->volume.empty())
            return false;
        channels = it->volume.size();
    }
    pa_cvolume cv;
    pa_cvolume_init(&cv);
    cv.channels = std::uint8_t(channels);
    for (std::size_t i = 0; i < channels; ++i)
        cv.values[i] = std::min<std::uint32_t>(volume.size() == 1 ? volume[0] : volume[i], PA_VOLUME_MAX);
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    pa_context *c = pc.connected();
    if (!c)
        return false;
    int ok = 0;
    pc.wait(input ? pa_context_set_source_volume_by_index(c, index, &cv, &onSuccess, &ok)
                  : pa_context_set_sink_volume_by_index(c, index, &cv, &onSuccess, &ok));
    return ok != 0;
}

bool PulseAudioSystem::setActivePort(bool input, std::uint32_t id, const QString &portName)
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    pa_context *c = pc.connected();
    const std::uint32_t index = serverIndex(input, id);
    if (!c || index == PA_INVALID_INDEX || portName.isEmpty())
        return false;
    const QByteArray port = portName.toUtf8();
    int ok = 0;
    pc.wait(input ? pa_context_set_source_port_by_index(c, index, port.constData(), &onSuccess, &ok)
                  : pa_context_set_sink_port_by_index(c, index, port.constData(), &onSuccess, &ok));
    return ok != 0;
}

std::optional<std::uint32_t> PulseAudioSystem::loadModule(const QString &name, const QString &argument)
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    pa_context *c = pc.connected();
    if (!c)
        return std::nullopt;
    std::uint32_t index = PA_INVALID_INDEX;
    const QByteArray n = name.toUtf8(), a = argument.toUtf8();
    pc.wait(pa_context_load_module(
        c, n.constData(), a.constData(),
        [](pa_context *, std::uint32_t idx, void *ud) { *static_cast<std::uint32_t *>(ud) = idx; }, &index));
    if (index == PA_INVALID_INDEX) {
        logFailure("pa_context_load_module", pa_context_errno(c), name + QLatin1Char(' ') + argument);
        return std::nullopt;
    }
    return index;
}

bool PulseAudioSystem::unloadModule(std::uint32_t index)
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    pa_context *c = pc.connected();
    if (!c)
        return false;
    int ok = 0;
    pc.wait(pa_context_unload_module(c, index, &onSuccess, &ok));
    return ok != 0;
}

std::optional<std::vector<PulseModule>> PulseAudioSystem::modules()
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    pa_context *c = pc.connected();
    if (!c)
        return std::nullopt;
    struct R {
        std::vector<PulseModule> modules;
        bool failed = false;
    } r;
    pa_operation *op = pa_context_get_module_info_list(
        c,
        [](pa_context *, const pa_module_info *i, int eol, void *ud) {
            auto *r = static_cast<R *>(ud);
            if (eol < 0)
                r->failed = true;
            if (eol != 0 || !i)
                return;
            r->modules.push_back({i->index, QString::fromUtf8(i->name),
                                  QString::fromUtf8(i->argument ? i->argument : "")});
        },
        &r);
    if (!op)
        return std::nullopt;
    pc.wait(op);
    if (r.failed)
        return std::nullopt;
    return std::move(r.modules);
}

std::vector<std::uint32_t> PulseAudioSystem::modulesOf(const QString &pulseName, const QString &role)
{
    std::vector<std::uint32_t> out;
    for (const PulseModule &m : modules().value_or(std::vector<PulseModule>{})) {
        if (argumentValue(m.argument, QStringLiteral("zorvane.device")) == pulseName &&
            (role.isEmpty() || argumentValue(m.argument, QStringLiteral("zorvane.role")) == role))
            out.push_back(m.index);
    }
    return out;
}

bool PulseAudioSystem::loadAggregateFeeds(const QString &pulseName, const std::vector<QString> &subDevices)
{
    // A sub-device that names an output stands for that output's monitor.
    const auto sources = devices(true).value_or(std::vector<AudioDeviceInfo>{});
    for (const QString &sub : subDevices) {
        if (sub.isEmpty())
            continue;
        QString source = sub;
        const bool isSource = std::any_of(sources.begin(), sources.end(),
                                          [&](const AudioDeviceInfo &d) { return d.uid == sub; });
        if (!isSource)
            source = monitorUIDForOutput(sub);
        const QString args = QStringLiteral("source=%1 sink=%2.mix latency_msec=20 source_dont_move=true "
                                            "sink_dont_move=true remix=true sink_input_properties=\"%3 zorvane.sub=%4\"")
                                 .arg(pulseNameForUID(source), pulseName, marker(pulseName, "feed"),
                                      pulseNameForUID(sub));
        if (!loadModule(QStringLiteral("module-loopback"), args))
            return false;
    }
    return true;
}

bool PulseAudioSystem::createOwnDevice(OwnDeviceKind kind, const QString &uid, const QString &name,
                                       const std::vector<QString> &subDevices)
{
    const QString p = pulseNameForUID(uid);
    if (uid.isEmpty() || !modulesOf(p, {}).empty())
        return false; // one device per uid
    const char *role = roleName(kind);
    bool ok = false;
    switch (kind) {
    case OwnDeviceKind::Loopback:
        ok = loadModule(QStringLiteral("module-null-sink"),
                        QStringLiteral("sink_name=%1 sink_properties=%2").arg(p, deviceProperties(name, p, role)))
                 .has_value();
        break;
    case OwnDeviceKind::MultiOutput: {
        QStringList slaves;
        for (const QString &s : subDevices)
            if (!s.isEmpty())
                slaves << pulseNameForUID(s);
        if (slaves.isEmpty())
            return false;
        ok = loadModule(QStringLiteral("module-combine-sink"),
                        QStringLiteral("sink_name=%1 slaves=%2 sink_properties=%3")
                            .arg(p, slaves.join(QLatin1Char(',')), deviceProperties(name, p, role)))
                 .has_value();
        break;
    }
    case OwnDeviceKind::AggregateInput:
        ok = loadModule(QStringLiteral("module-null-sink"),
                        QStringLiteral("sink_name=%1.mix sink_properties=%2")
                            .arg(p, deviceProperties(name + QStringLiteral(" (mix)"), p, "mix")))
                 .has_value() &&
             loadAggregateFeeds(p, subDevices) &&
             loadModule(QStringLiteral("module-remap-source"),
                        QStringLiteral("source_name=%1 master=%1.mix.monitor source_properties=%2")
                            .arg(p, deviceProperties(name, p, role)))
                 .has_value();
        break;
    }
    if (!ok)
        removeOwnDevice(uid); // leave no half-built device behind
    return ok;
}

bool PulseAudioSystem::updateOwnDevice(const QString &uid, const std::vector<QString> &subDevices)
{
    const QString p = pulseNameForUID(uid);
    const auto mods = modules();
    if (!mods)
        return false;
    for (const PulseModule &m : *mods) {
        if (argumentValue(m.argument, QStringLiteral("zorvane.device")) != p)
            continue;
        const QString role = argumentValue(m.argument, QStringLiteral("zorvane.role"));
        if (role == QLatin1String("multi-output")) {
            const auto d = defaults();
            const bool wasDefault = d && d->output == uid;
            QString description = QRegularExpression(QStringLiteral("device.description='([^']*)'"))
                                      .match(m.argument)
                                      .captured(1);
            unloadModule(m.index);
            if (!createOwnDevice(OwnDeviceKind::MultiOutput, uid, description, subDevices))
                return false;
            if (wasDefault)
                setDefaultDevice(false, uid);
            return true;
        }
        if (role == QLatin1String("aggregate")) {
            for (std::uint32_t feed : modulesOf(p, QStringLiteral("feed")))
                unloadModule(feed);
            return loadAggregateFeeds(p, subDevices);
        }
        if (role == QLatin1String("loopback"))
            return true; // nothing below it
    }
    return false;
}

bool PulseAudioSystem::removeOwnDevice(const QString &uid)
{
    const QString p = pulseNameForUID(uid);
    auto mods = modulesOf(p, {});
    // Newest first: the remapped source goes before the feeds and the mix it reads.
    std::sort(mods.rbegin(), mods.rend());
    for (std::uint32_t m : mods)
        unloadModule(m);
    return !mods.empty();
}

std::vector<OwnDevice> PulseAudioSystem::ownDevices()
{
    std::vector<OwnDevice> out;
    const auto mods = modules();
    if (!mods)
        return out;
    std::map<QString, std::vector<QString>> feeds; // aggregate name -> its sources, in load order
    for (const PulseModule &m : *mods) {
        if (argumentValue(m.argument, QStringLiteral("zorvane.role")) == QLatin1String("feed"))
            feeds[argumentValue(m.argument, QStringLiteral("zorvane.device"))].push_back(
                uidForPulseName(argumentValue(m.argument, QStringLiteral("zorvane.sub"))));
    }
    for (const PulseModule &m : *mods) {
        const QString p = argumentValue(m.argument, QStringLiteral("zorvane.device"));
        const QString role = argumentValue(m.argument, QStringLiteral("zorvane.role"));
        if (p.isEmpty())
            continue;
        if (role == QLatin1String("loopback")) {
            out.push_back({OwnDeviceKind::Loopback, uidForPulseName(p), {}});
        } else if (role == QLatin1String("multi-output")) {
            std::vector<QString> subs;
            for (const QString &s : argumentValue(m.argument, QStringLiteral("slaves")).split(QLatin1Char(',')))
                subs.push_back(uidForPulseName(s));
            out.push_back({OwnDeviceKind::MultiOutput, uidForPulseName(p), subs});
        } else if (role == QLatin1String("aggregate")) {
            out.push_back({OwnDeviceKind::AggregateInput, uidForPulseName(p), feeds[p]});
        }
    }
    return out;
}

} // namespace zv
