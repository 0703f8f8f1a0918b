#pragma once
// Queues of the program.
//
//  - main queue: the Qt event loop of the main (GUI) thread. Dispatch::main posts; it never runs the task
//    inline, even when called on the main thread, so a task always runs after the current pass of the
//    event loop.
//  - global queue: Qt's global thread pool. Tasks run concurrently, in no particular order.
//  - serial queue: SerialQueue, one worker thread with a FIFO, named by its label.
//  - delays and repeating timers on the main queue go through MainClock, which tests replace with a
//    virtual clock (VirtualMainClock) to run timed flows without waiting.
//
// Tasks that belong to an object which may go away (a window, a recorder) are guarded: the overloads that
// take a QObject context, and tasks wrapped by Dispatch::guarded with a std::weak_ptr, are dropped when
// their owner is gone by the time they would run.
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zv {

using Task = std::function<void()>;
using TimerId = std::uint64_t;

// Source of time and of delayed calls for the main queue. All calls are made on the main thread, and
// scheduled tasks run there.
class MainClock {
public:
    virtual ~MainClock() = default;
    // Monotonic seconds; a change of the wall clock does not move it.
    virtual double now() const = 0;
    // Runs task once, delaySeconds from now (0 or less: at the next pass of the loop). Never inline.
    virtual TimerId schedule(double delaySeconds, Task task) = 0;
    // Cancels a scheduled task that has not run yet; unknown or already-run ids are ignored.
    virtual void cancel(TimerId id) = 0;
};

// The clock in force: the real one unless a test installed another with setMainClock.
MainClock &mainClock();
// Installs a clock (not owned); nullptr restores the real clock. Tests only.
void setMainClock(MainClock *clock);

// A clock the test moves by hand. advance() runs every task that falls due, in time order, each at its
// own due time (now() answers that time while the task runs), including tasks scheduled by those tasks.
class VirtualMainClock final : public MainClock {
public:
    double now() const override { return m_now; }
    TimerId schedule(double delaySeconds, Task task) override;
    void cancel(TimerId id) override;
    void advance(double seconds);
    std::size_t pending() const { return m_tasks.size(); }

private:
    double m_now = 0;
    TimerId m_next = 1;
    std::multimap<std::pair<double, TimerId>, Task> m_tasks;
};

class Dispatch {
public:
    static bool isMainThread();

    // Main queue, asynchronous.
    static void main(Task task);
    static void main(const QObject *context, Task task);
    // Main queue, synchronous: runs inline when already on the main thread (so it cannot deadlock),
    // else waits until the main thread has run it.
    static void mainSync(Task task);

    // Global queue (Qt's thread pool).
    static void global(Task task);
    // Runs on the global queue and waits for it to finish.
    static void globalSync(Task task);

    // Main queue after a delay in seconds, through mainClock(). Returns an id for cancel().
    static TimerId after(double seconds, Task task);
    static TimerId after(double seconds, const QObject *context, Task task);
    static void cancel(TimerId id);
    // Global queue after a delay in seconds (timed on the main clock, then handed to the pool).
    static void afterGlobal(double seconds, Task task);

    // Wraps a task, or a handler taking arguments, so that it does nothing once the owner behind the
    // weak pointer is gone. This is the one way a task or handler that uses an object outlives it safely:
    // QObjects pass themselves as the context of main() and after(); other objects hold a shared token
    // (or are shared themselves) and wrap what they hand out with guarded().
    template <class T, class F> static auto guarded(std::weak_ptr<T> owner, F handler)
    {
        return [owner = std::move(owner), handler = std::move(handler)](auto &&...args) mutable {
            if (auto alive = owner.lock())
                handler(std::forward<decltype(args)>(args)...);
        };
    }
    static Task guarded(const QObject *context, Task task);
};

// A repeating timer on the main queue, driven by mainClock(). Ticks at start + n * interval, so the rate
// does not drift. Stopping (or destroying) it cancels the next tick; a tick never runs after stop().
class RepeatingTimer {
public:
    RepeatingTimer() = default;
    ~RepeatingTimer() { stop(); }
    RepeatingTimer(const RepeatingTimer &) = delete;
    RepeatingTimer &operator=(const RepeatingTimer &) = delete;

    void start(double intervalSeconds, Task tick);
    void stop();
    bool isActive() const { return m_state != nullptr; }

private:
    struct State;
    static void arm(const std::shared_ptr<State> &state);
    std::shared_ptr<State> m_state;
};

// A serial queue: one thread, tasks in FIFO order. The destructor runs the tasks already queued and then
// joins the thread, so no task of a queue runs after the queue is gone.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const std::string &label() const { return m_label; }
    // Queues the task; false (and the task dropped) once the queue is being destroyed.
    bool async(Task task);
    // Waits until the task has run. Called from the queue's own thread, runs it inline.
    void sync(Task task);
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();
    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Task> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace zv
