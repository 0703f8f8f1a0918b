/*
 * Runs the program's sound device requests over the shared PulseContext connection and turns
 * server events into observer calls. A direct request takes the mainloop lock, asks connected()
 * for the context, starts an operation and waits until its callback has filled a local variable.
 * Events go the other way: they arrive on the sound thread with that lock held, are merged by an
 * atomic flag and hop to the main queue, where the observers run. A lost connection takes the same
 * hop and starts a retry that repeats until the server answers.
 */
#include "platform/sound/PulseAudioSystem.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Error.h"
#include "platform/sound/PulseContext.h"
#include "platform/sound/PulseNames.h"

#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <QDebug>

#include <chrono>
#include <thread>

namespace zv {

namespace {

// Not owned: setShared() stores the pointer and never deletes it. While it is null, shared() falls
// back to PulseAudioSystem, which is built on that first use.
AudioSystem *g_installed = nullptr;

// PipeWire reports a new default some milliseconds after it accepted it.
constexpr auto kDefaultReportWait = std::chrono::seconds(2);
constexpr auto kDefaultReportPoll = std::chrono::milliseconds(5);
constexpr double kReconnectInterval = 0.5;

// ud points to an int on the caller's stack that starts at 0. A request cancelled by a timeout or
// a lost connection never gets here, so the 0 stays and reads as a refusal.
void onSuccess(pa_context *, int success, void *ud) { *static_cast<int *>(ud) = success; }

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
        // char may be signed: without the cast the UTF-8 byte 0xC3 could widen to 0xFFFFFFC3 and
        // give another code on another platform.
        h ^= std::uint8_t(c);
        h *= 16777619U;
    }
    // 0 is never returned: a hash of 0 becomes 1. An empty name skips the loop and gives the start
    // value.
    return h ? h : 1;
}

PulseAudioSystem &PulseAudioSystem::instance()
{
    static PulseAudioSystem *system = new PulseAudioSystem; // lives as long as the process
    return *system;
}

PulseAudioSystem::PulseAudioSystem()
{
    // The handler runs on the sound thread, where waiting for an operation is forbidden, so it
    // only sorts the event and posts to the main queue. The captured this stays valid because the
    // instance is never deleted.
    PulseContext::shared().setEventHandler([this](int event, std::uint32_t) {
        const int facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // Devices that appear or go pass, and so do server events, which report a new default.
        // Change events of a sink or source, such as a volume step, are dropped, and so are module
        // events.
        const bool plug = (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE) &&
                          type != PA_SUBSCRIPTION_EVENT_CHANGE;
        if (!plug && facility != PA_SUBSCRIPTION_EVENT_SERVER)
            return;
        // One main-queue hop for a burst of events: loading a module reports several at once.
        if (!m_deliveryPending.exchange(true))
            Dispatch::main([this] { deliverEvents(); });
    });
    PulseContext::shared().setConnectionHandler([this](bool connected) {
        if (!connected)
            Dispatch::main([this] { connectionLost(); });
    });
}

void PulseAudioSystem::deliverEvents()
{
    // Cleared before the observers are copied and run: an event that arrives meanwhile then posts
    // another delivery instead of being lost.
    m_deliveryPending = false;
    std::vector<std::function<void()>> observers;
    {
        // Observers run from a copy, outside the mutex, because one that calls addObserver() or
        // removeObserver() would otherwise lock the same non-recursive mutex twice.
        std::lock_guard lock(m_observerMutex);
        for (auto &[token, fn] : m_observers)
            observers.push_back(fn);
    }
    for (auto &fn : observers)
        fn();
}

void PulseAudioSystem::connectionLost()
{
    // Only one retry chain runs at a time; the flag stays set until reconnect() succeeds.
    if (m_reconnecting.exchange(true))
        return;
    qWarning() << "sound server: the connection was lost; trying again";
    deliverEvents(); // what depended on the server's devices hears that they are gone
    Dispatch::after(kReconnectInterval, [this] { reconnect(); });
}

void PulseAudioSystem::reconnect()
{
    // isAvailable() makes the attempt itself, since connected() opens a new connection when there
    // is none.
    if (!isAvailable()) {
        Dispatch::after(kReconnectInterval, [this] { reconnect(); });
        return;
    }
    m_reconnecting = false;
    qInfo() << "sound server: connected again";
    deliverEvents();
}

AudioSystem::ObserverToken PulseAudioSystem::addObserver(std::function<void()> changed)
{
    {
        // The block releases the mainloop lock before m_observerMutex is taken, so this method
        // never holds both. The result of connected() is ignored: an observer is registered
        // without a server too.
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

std::uint64_t PulseAudioSystem::connectionCount()
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    return pc.generation();
}

std::optional<std::vector<AudioDeviceInfo>> PulseAudioSystem::devices(bool input)
{
    const auto state = PulseServerState::read(input);
    if (!state)
        return std::nullopt;
    std::vector<AudioDeviceInfo> out;
    for (const PulseDevice &d : input ? state->sources : state->sinks)
        out.push_back(state->info(d, input));
    return out;
}

std::optional<QString> PulseAudioSystem::serverName(bool input, const QString &uid)
{
    const auto state = PulseServerState::read(input);
    if (!state)
        return std::nullopt;
    const PulseDevice *d = state->find(input, uid);
    return d ? std::optional<QString>(d->name) : std::nullopt;
}

// nullopt is a failed query, an empty string a server that answered without naming a default;
// defaults() and setDefaultName() depend on the difference.
std::optional<QString> PulseAudioSystem::defaultName(bool input)
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    pa_context *c = pc.connected();
    if (!c)
        return std::nullopt;
    struct R {
        QString sink, source;
        bool ok = false;
    } r;
    pa_operation *op = pa_context_get_server_info(
        c,
        [](pa_context *, const pa_server_info *i, void *ud) {
            auto *r = static_cast<R *>(ud);
            if (!i)
                return;
            r->ok = true;
            r->sink = QString::fromUtf8(i->default_sink_name ? i->default_sink_name : "");
            r->source = QString::fromUtf8(i->default_source_name ? i->default_source_name : "");
        },
        &r);
    if (!op)
        return std::nullopt;
    // r lives on this stack frame, which works because wait() returns only when the callback has
    // run or can no longer run.
    pc.wait(op);
    if (!r.ok)
        return std::nullopt;
    return input ? r.source : r.sink;
}

std::optional<AudioDefaults> PulseAudioSystem::defaults()
{
    const auto output = defaultName(false), input = defaultName(true);
    if (!output || !input)
        return std::nullopt;
    // Names to uids: an own device may run under its second name.
    const auto state = PulseServerState::read(true);
    auto uidOf = [&](bool isInput, const QString &name) {
        const PulseDevice *d = state ? state->findByName(isInput, name) : nullptr;
        return d ? state->uidOf(*d, isInput) : uidForPulseName(name);
    };
    AudioDefaults d;
    d.output = output->isEmpty() ? QString() : uidOf(false, *output);
    d.input = input->isEmpty() ? QString() : uidOf(true, *input);
    return d;
}

bool PulseAudioSystem::setDefaultName(bool input, const QString &name)
{
    {
        // The lock covers the request only. Held during the sleeps below, it would keep the sound
        // thread from running its callbacks.
        auto &pc = PulseContext::shared();
        PulseContext::Lock lock(pc);
        pa_context *c = pc.connected();
        if (!c || name.isEmpty())
            return false;
        const QByteArray n = name.toUtf8();
        int ok = 0;
        pc.wait(input ? pa_context_set_default_source(c, n.constData(), &onSuccess, &ok)
                      : pa_context_set_default_sink(c, n.constData(), &onSuccess, &ok));
        if (!ok)
            return false;
    }
    // Accepted; in force once the server reports it.
    const auto until = std::chrono::steady_clock::now() + kDefaultReportWait;
    for (;;) {
        const auto now = defaultName(input);
        if (now && *now == name)
            return true;
        // A failed query ends the wait at once; a different or empty name is polled again every 5
        // ms until the 2 s are over.
        if (!now || std::chrono::steady_clock::now() > until) {
            qWarning() << "sound server: the new default" << name << "was accepted but not reported";
            return false;
        }
        std::this_thread::sleep_for(kDefaultReportPoll);
    }
}

bool PulseAudioSystem::setDefaultDevice(bool input, const QString &uid)
{
    if (uid.isEmpty())
        return false;
    const auto name = serverName(input, uid);
    return name && setDefaultName(input, *name);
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
    // cv.values is a fixed array of PA_CHANNELS_MAX entries, so a longer list would be written
    // past its end.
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
    // {32768} for a stereo device becomes {32768, 32768}; a longer list is copied entry by entry.
    // Values are cut to PA_VOLUME_MAX because libpulse rejects a volume above it.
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

bool PulseAudioSystem::moveStreams(std::uint32_t fromSink, std::uint32_t toSink)
{
    auto &pc = PulseContext::shared();
    PulseContext::Lock lock(pc);
    pa_context *c = pc.connected();
    if (!c)
        return false;
    struct R {
        std::uint32_t sink;
        std::vector<std::uint32_t> streams;
    } r{fromSink, {}};
    // Only indices are collected here, because i is valid just during the callback and the
    // callback must not wait for a move. The closing call has a nonzero eol and no entry.
    pc.wait(pa_context_get_sink_input_info_list(
        c,
        [](pa_context *, const pa_sink_input_info *i, int eol, void *ud) {
            auto *r = static_cast<R *>(ud);
            if (eol == 0 && i && i->sink == r->sink)
                r->streams.push_back(i->index);
        },
        &r));
    bool all = true;
    for (std::uint32_t stream : r.streams) {
        int ok = 0;
        pc.wait(pa_context_move_sink_input_by_index(c, stream, toSink, &onSuccess, &ok));
        // One refused move does not stop the rest: with streams 12 and 15, a failure for 12 still
        // tries 15 and the answer is false. No streams on the sink gives true.
        all = all && ok;
    }
    return all;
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
    // libpulse passes PA_INVALID_INDEX for a refused module, and a cancelled request leaves the
    // initial one in place. The error code is read under the same lock, before another request can
    // replace it.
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
    const auto state = PulseServerState::read(false);
    if (!state)
        return std::nullopt;
    return state->modules;
}

} // namespace zv
