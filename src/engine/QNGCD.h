#pragma once
// Shorthands for putting a task on a queue at once, synchronously or after a delay, over the program's
// queues (platform/core/Dispatch.h).
//
// Delays are seconds; a task runs no earlier than now + delay, the delay taken in single precision and
// truncated to whole nanoseconds. A task meant for a serial queue that is gone by the time it would be
// queued is dropped, so no task runs after its queue has been destroyed.
#include "platform/core/Dispatch.h"

#include <memory>

namespace zv {

// Names one queue: the main queue, the global queue, or a serial queue (held weakly).
class QNQueue {
public:
    static QNQueue main() { return QNQueue(Kind::Main); }
    static QNQueue global() { return QNQueue(Kind::Global); }
    QNQueue(const std::shared_ptr<SerialQueue> &serial) : m_kind(Kind::Serial), m_serial(serial) {}

private:
    friend class QNGCD;
    enum class Kind { Main, Global, Serial };
    explicit QNQueue(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    std::weak_ptr<SerialQueue> m_serial;
};

class QNGCD {
public:
    static void asyncRunInQueue(const QNQueue &queue, Task block);
    static void asyncRunInGlobalThreadWithBlock(Task block);
    static void asyncRunInMainThreadWithBlock(Task block);

    // Waits until the block has run. On the queue's own thread (the main thread for the main queue, the
    // serial queue's thread for it) the block runs inline instead of waiting for itself.
    static void syncRunInQueue(const QNQueue &queue, Task block);
    static void syncRunInGlobalThreadWithBlock(Task block);
    static void syncRunInMainThreadWithBlock(Task block);

    static void afterRunInQueue(const QNQueue &queue, float delay, Task block);
    static void afterRunInMainThreadWithDelay(float delay, Task block);
    static void afterRunInGlobalThreadWithDelay(float delay, Task block);
    // On the main queue when called on the main thread, else on the global queue.
    static void afterRunInCurrentThreadWithDelay(float delay, Task block);
    // On the main queue after 1/60 s.
    static void afterRunInMainThreadBlock(Task block);

    // The delay in seconds as the after-calls take it: (delay x 10^9 in single precision, truncated) ns.
    static double delaySeconds(float delay);
};

} // namespace zv
