/*
 * Routes a task to the main queue, the global queue or a serial queue: at once, synchronously or
 * after a delay. The three methods that take a queue switch on its kind and pass the block to
 * Dispatch or to the serial queue itself; the other run methods only pick the queue or the delay.
 * A block for a serial queue that is gone is dropped without a sign to the caller, so even a
 * synchronous call can return without having run it.
 */
#include "engine/QNGCD.h"

#include <cmath>
#include <cstdint>

namespace zv {

double QNGCD::delaySeconds(float delay)
{
    // The product is rounded to a float before it is truncated: 0.1f times 1e9f is about
    // 100000001.49, but floats of that size are 8 apart, so it becomes 100000000 ns, or 0.1 s.
    const float nanoseconds = delay * 1e9f;
    if (!(nanoseconds > 0)) // negative, zero or NaN: at once
        return 0;
    return double(std::int64_t(std::trunc(nanoseconds))) / 1e9;
}

void QNGCD::asyncRunInQueue(const QNQueue &queue, Task block)
{
    switch (queue.m_kind) {
    case QNQueue::Kind::Main:
        Dispatch::main(std::move(block));
        return;
    case QNQueue::Kind::Global:
        Dispatch::global(std::move(block));
        return;
    case QNQueue::Kind::Serial:
        if (auto serial = queue.m_serial.lock())
            serial->async(std::move(block));
        return;
    }
}

void QNGCD::asyncRunInGlobalThreadWithBlock(Task block) { asyncRunInQueue(QNQueue::global(), std::move(block)); }
void QNGCD::asyncRunInMainThreadWithBlock(Task block) { asyncRunInQueue(QNQueue::main(), std::move(block)); }

void QNGCD::syncRunInQueue(const QNQueue &queue, Task block)
{
    switch (queue.m_kind) {
    case QNQueue::Kind::Main:
        Dispatch::mainSync(std::move(block)); // inline on the main thread, where waiting would deadlock
        return;
    case QNQueue::Kind::Global:
        Dispatch::globalSync(std::move(block));
        return;
    case QNQueue::Kind::Serial:
        if (auto serial = queue.m_serial.lock())
            serial->sync(std::move(block));
        return;
    }
}

void QNGCD::syncRunInGlobalThreadWithBlock(Task block) { syncRunInQueue(QNQueue::global(), std::move(block)); }
void QNGCD::syncRunInMainThreadWithBlock(Task block) { syncRunInQueue(QNQueue::main(), std::move(block)); }

void QNGCD::afterRunInQueue(const QNQueue &queue, float delay, Task block)
{
    const double seconds = delaySeconds(delay);
    switch (queue.m_kind) {
    case QNQueue::Kind::Main:
        Dispatch::after(seconds, std::move(block));
        return;
    case QNQueue::Kind::Global:
        Dispatch::afterGlobal(seconds, std::move(block));
        return;
    case QNQueue::Kind::Serial:
        // Dispatch does the timing, and the lambda carries only the weak reference, so a pending
        // delay does not keep the serial queue alive. It is mutable so that the block can be moved
        // out of the capture.
        Dispatch::after(seconds, [serial = queue.m_serial, block = std::move(block)]() mutable {
            if (auto q = serial.lock())
                q->async(std::move(block));
        });
        return;
    }
}

void QNGCD::afterRunInMainThreadWithDelay(float delay, Task block) { afterRunInQueue(QNQueue::main(), delay, std::move(block)); }
void QNGCD::afterRunInGlobalThreadWithDelay(float delay, Task block)
{
    afterRunInQueue(QNQueue::global(), delay, std::move(block));
}
void QNGCD::afterRunInCurrentThreadWithDelay(float delay, Task block)
{
    // The thread is checked at the time of the call. A call from a serial queue's thread goes to
    // the global queue, not back to that serial queue.
    afterRunInQueue(Dispatch::isMainThread() ? QNQueue::main() : QNQueue::global(), delay, std::move(block));
}
void QNGCD::afterRunInMainThreadBlock(Task block) { afterRunInMainThreadWithDelay(0.016666668f, std::move(block)); }

} // namespace zv
