/*
 * Opens and keeps the single server connection, and lets other threads wait for answers that
 * arrive on the sound thread. connected() returns the live context or builds a new one, then
 * subscribes to events and reports the connection. wait() and waitUntil() sleep on the mainloop's
 * condition, which releases the lock meanwhile, and callbacks or a timer wake them by signalling.
 * The context and the handlers are used under that lock.
 */
#include "platform/sound/PulseContext.h"

#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/subscribe.h>

#include <QDebug>

namespace zv {

namespace {
// A server that stops answering (stopped, wedged) must not hang the caller: connecting and each
// operation get this long.
constexpr pa_usec_t kOperationTimeout = 5 * 1000 * 1000; // microseconds

// Lives on the stack of waitUntil(), which frees the timer before returning so that onTimeout()
// cannot reach it later.
struct Waiter {
    pa_threaded_mainloop *mainloop;
    bool timedOut = false;
};

void onOperationState(pa_operation *, void *mainloop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(mainloop), 0);
}

void onTimeout(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *waiter)
{
    auto *w = static_cast<Waiter *>(waiter);
    w->timedOut = true;
    pa_threaded_mainloop_signal(w->mainloop, 0);
}
} // namespace

PulseContext &PulseContext::shared()
{
    // Lives as long as the process: streams and queries may still run while static objects are being
    // destroyed, and the sound thread must not outlive its mainloop.
    static PulseContext *pc = new PulseContext;
    return *pc;
}

PulseContext::PulseContext()
{
    m_mainloop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(m_mainloop, "zorvane-sound");
    if (pa_threaded_mainloop_start(m_mainloop) < 0)
        qWarning() << "PulseAudio: the sound thread did not start";
}

PulseContext::Lock::Lock(PulseContext &pc) : m_pc(pc) { pa_threaded_mainloop_lock(m_pc.m_mainloop); }
PulseContext::Lock::~Lock() { pa_threaded_mainloop_unlock(m_pc.m_mainloop); }

bool PulseContext::inThread() const { return pa_threaded_mainloop_in_thread(m_mainloop) != 0; }

void PulseContext::onState(pa_context *c, void *self)
{
    auto *pc = static_cast<PulseContext *>(self);
    pc->signal();
    // m_ready is still false while connected() is connecting, so a failed attempt is not reported
    // as a loss. Clearing it before the handler runs reports a loss once, even if FAILED is
    // followed by TERMINATED.
    if (pc->m_ready && !PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) {
        pc->m_ready = false;
        if (pc->m_connectionHandler)
            pc->m_connectionHandler(false);
    }
}

void PulseContext::onEvent(pa_context *, pa_subscription_event_type_t t, std::uint32_t idx, void *self)
{
    auto *pc = static_cast<PulseContext *>(self);
    if (pc->m_eventHandler)
        pc->m_eventHandler(int(t), idx);
}

void PulseContext::setEventHandler(std::function<void(int, std::uint32_t)> handler)
{
    // The callbacks read the handler with the lock held, so replacing it needs the lock as well.
    Lock lock(*this);
    m_eventHandler = std::move(handler);
}

void PulseContext::setConnectionHandler(std::function<void(bool)> handler)
{
    Lock lock(*this);
    m_connectionHandler = std::move(handler);
}

pa_context *PulseContext::connected()
{
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return m_context;
    m_ready = false;
    if (m_context) {
        // Detached first: disconnecting moves the context to TERMINATED, which would otherwise
        // call onState() for a context being thrown away.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Zorvane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "org.zorvane.Zorvane");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop), "Zorvane", props);
    pa_proplist_free(props);
    if (!m_context)
        return nullptr;
    pa_context_set_state_callback(m_context, &PulseContext::onState, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        pa_context_unref(m_context);
        m_context = nullptr;
        return nullptr;
    }
    // True for a refused connection too, because FAILED also ends the wait; hence the second look
    // at the state below. Only silence for the full 5 s gives false and the warning.
    const bool ready = waitUntil([this] {
        const pa_context_state_t state = pa_context_get_state(m_context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!ready || pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        if (!ready)
            qWarning() << "PulseAudio: the server did not answer the connection in time";
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
        return nullptr;
    }
    // Counted only after READY: failed attempts leave the number alone, and the first connection
    // makes it 1.
    ++m_generation;
    pa_context_set_subscribe_callback(m_context, &PulseContext::onEvent, this);
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                             PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_MODULE);
    // Not waited for: dropping the reference does not cancel the request.
    if (pa_operation *op = pa_context_subscribe(m_context, mask, nullptr, nullptr))
        pa_operation_unref(op);
    m_ready = true;
    if (m_connectionHandler)
        m_connectionHandler(true);
    return m_context;
}

bool PulseContext::waitUntil(const std::function<bool()> &done)
{
    if (done())
        return true;
    Waiter waiter{m_mainloop};
    // One timer covers the whole wait, so wakes meant for other waiters do not extend it.
    pa_time_event *timer =
        m_context ? pa_context_rttime_new(m_context, pa_rtclock_now() + kOperationTimeout, &onTimeout, &waiter)
                  : nullptr;
    bool result = false;
    // Signals are shared by all waiters, so each wake tests done() again. It is tested before
    // timedOut, so a result that arrives together with the timeout still counts.
    while (!(result = done()) && !waiter.timedOut)
        waitSignal();
    if (timer)
        pa_threaded_mainloop_get_api(m_mainloop)->time_free(timer);
    return result;
}

void PulseContext::wait(pa_operation *op)
{
    if (!op)
        return;
    // The state callback wakes us also when the operation is cancelled (connection lost), in which case
    // the result callback never runs. On a timeout the operation is cancelled, so its callback will not
    // run later against a result the caller no longer holds.
    pa_operation_set_state_callback(op, &onOperationState, m_mainloop);
    // An operation that has already finished passes the first test in waitUntil() and costs no
    // sleep.
    if (!waitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; })) {
        qWarning() << "PulseAudio: the server did not answer in time";
        pa_operation_cancel(op);
    }
    pa_operation_set_state_callback(op, nullptr, nullptr);
    pa_operation_unref(op);
}

} // namespace zv
