#include "platform/core/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <future>
#include <mutex>
#include <unordered_map>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace zv {

namespace {

class RealMainClock final : public MainClock {
public:
    RealMainClock() { m_elapsed.start(); }
    double now() const override { return m_elapsed.nsecsElapsed() / 1e9; }

    TimerId schedule(double delaySeconds, Task task) override
    {
        const TimerId id = m_next++;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        timer->moveToThread(QCoreApplication::instance()->thread());
        m_timers[id] = timer;
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, task = std::move(task)] {
            m_timers.erase(id);
            timer->deleteLater();
            task();
        });
        const int ms = delaySeconds <= 0 ? 0 : int(delaySeconds * 1000.0 + 0.5);
        timer->start(ms);
        return id;
    }

    void cancel(TimerId id) override
    {
        auto it = m_timers.find(id);
        if (it == m_timers.end())
            return;
        it->second->stop();
        it->second->deleteLater();
        m_timers.erase(it);
    }

private:
    QElapsedTimer m_elapsed;
    TimerId m_next = 1;
    std::unordered_map<TimerId, QTimer *> m_timers;
};

RealMainClock &realClock()
{
    static RealMainClock *clock = new RealMainClock; // lives as long as the process
    return *clock;
}

MainClock *g_clock = nullptr;

} // namespace

MainClock &mainClock() { return g_clock ? *g_clock : realClock(); }
void setMainClock(MainClock *clock) { g_clock = clock; }

TimerId VirtualMainClock::schedule(double delaySeconds, Task task)
{
    const TimerId id = m_next++;
    m_tasks.emplace(std::make_pair(m_now + std::max(0.0, delaySeconds), id), std::move(task));
    return id;
}

void VirtualMainClock::cancel(TimerId id)
{
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it->first.second == id) {
            m_tasks.erase(it);
            return;
        }
    }
}

void VirtualMainClock::advance(double seconds)
{
    const double end = m_now + std::max(0.0, seconds);
    while (!m_tasks.empty() && m_tasks.begin()->first.first <= end + 1e-12) {
        auto node = m_tasks.extract(m_tasks.begin());
        m_now = std::max(m_now, node.key().first);
        node.mapped()();
    }
    m_now = end;
}

bool Dispatch::isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

// A task for the main thread travels as a posted event of its own, so that it takes its place in the main
// thread's event queue among everything else posted there. Qt hands posted events over under its own
// locks, which ThreadSanitizer cannot see (Qt is not built with it); the hand-off of the task is told to
// it, so what the poster wrote before posting counts as seen by the task.
class MainTaskEvent final : public QEvent {
public:
    explicit MainTaskEvent(Task task) : QEvent(type()), m_task(std::move(task))
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    void run()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
        m_task();
    }

private:
    Task m_task;
};

class MainTaskReceiver final : public QObject {
public:
    bool event(QEvent *event) override
    {
        if (event->type() != MainTaskEvent::type())
            return QObject::event(event);
        static_cast<MainTaskEvent *>(event)->run();
        return true;
    }
};

// The one receiver of main-thread tasks, on the application's thread; it lives as long as the process.
// None while there is no application (before it is made and after it is gone).
QObject *mainTaskReceiver()
{
    static std::mutex lock;
    static QPointer<MainTaskReceiver> receiver;
    const std::lock_guard<std::mutex> guard(lock);
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    QThread *mainThread = app->thread();
    if (!receiver || receiver->thread() != mainThread) {
        receiver = new MainTaskReceiver;
        receiver->moveToThread(mainThread);
    }
    return receiver;
}

} // namespace

void Dispatch::main(Task task)
{
    // Without an application there is no main queue left to run the task: it is dropped, as Qt drops
    // what is posted to it then.
    if (QObject *receiver = mainTaskReceiver())
        QCoreApplication::postEvent(receiver, new MainTaskEvent(std::move(task)));
}

void Dispatch::main(const QObject *context, Task task)
{
    main(guarded(context, std::move(task)));
}

void Dispatch::mainSync(Task task)
{
    if (isMainThread()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    main([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

void Dispatch::global(Task task)
{
#if defined(__SANITIZE_THREAD__)
    // The pool hands tasks over under Qt's own locks as well (see MainTaskEvent).
    auto handOff = std::make_shared<char>();
    task = [handOff, task = std::move(task)] {
        __tsan_acquire(handOff.get());
        task();
    };
    __tsan_release(handOff.get());
#endif
    QThreadPool::globalInstance()->start(std::move(task));
}

void Dispatch::globalSync(Task task)
{
    std::promise<void> done;
    auto finished = done.get_future();
    global([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

TimerId Dispatch::after(double seconds, Task task)
{
    if (!isMainThread()) {
        // The clock belongs to the main thread; hop there first. The id cannot be returned then.
        main([seconds, task = std::move(task)]() mutable { mainClock().schedule(seconds, std::move(task)); });
        return 0;
    }
    return mainClock().schedule(seconds, std::move(task));
}

TimerId Dispatch::after(double seconds, const QObject *context, Task task)
{
    return after(seconds, guarded(context, std::move(task)));
}

void Dispatch::cancel(TimerId id)
{
    if (id)
        mainClock().cancel(id);
}

void Dispatch::afterGlobal(double seconds, Task task)
{
    after(seconds, [task = std::move(task)]() mutable { global(std::move(task)); });
}

Task Dispatch::guarded(const QObject *context, Task task)
{
    return [ctx = QPointer<const QObject>(context), task = std::move(task)] {
        if (ctx)
            task();
    };
}

struct RepeatingTimer::State {
    double interval = 0;
    double start = 0;
    std::uint64_t ticks = 0;
    TimerId pending = 0;
    bool stopped = false;
    Task tick;
};

void RepeatingTimer::arm(const std::shared_ptr<State> &state)
{
    MainClock &clock = mainClock();
    const double due = state->start + double(state->ticks + 1) * state->interval;
    std::weak_ptr<State> weak = state;
    state->pending = clock.schedule(due - clock.now(), [weak] {
        auto s = weak.lock();
        if (!s || s->stopped)
            return;
        s->pending = 0;
        s->ticks++;
        // Skip ticks that fell behind (a blocked main thread) rather than firing them in a burst.
        const double now = mainClock().now();
        while (s->start + double(s->ticks + 1) * s->interval <= now)
            s->ticks++;
        auto keep = s; // the tick may stop the timer
        keep->tick();
        if (!keep->stopped)
            arm(keep);
    });
}

void RepeatingTimer::start(double intervalSeconds, Task tick)
{
    stop();
    m_state = std::make_shared<State>();
    m_state->interval = intervalSeconds;
    m_state->start = mainClock().now();
    m_state->tick = std::move(tick);
    arm(m_state);
}

void RepeatingTimer::stop()
{
    if (!m_state)
        return;
    m_state->stopped = true;
    if (m_state->pending)
        mainClock().cancel(m_state->pending);
    m_state.reset();
}

SerialQueue::SerialQueue(std::string label) : m_label(std::move(label)), m_thread([this] { run(); }) {}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool SerialQueue::async(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_tasks.push_back(std::move(task));
    }
    m_cv.notify_one();
    return true;
}

void SerialQueue::sync(Task task)
{
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    if (async([&] {
            task();
            done.set_value();
        }))
        finished.wait();
}

void SerialQueue::run()
{
    pthread_setname_np(pthread_self(), m_label.substr(0, 15).c_str());
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return; // stopping and drained
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace zv
