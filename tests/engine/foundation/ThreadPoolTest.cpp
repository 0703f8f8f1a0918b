/*
 * Exercises the job pool, the single-job thread and the dispatch wrappers with real threads and
 * short waits. The pool's slots and handlers are static and shared by the tests, so each pool test
 * drains it before reading its final counts and before its captured locals go out of scope. Jobs
 * report back through atomics, and the test body polls them with waitUntil, which also lets blocks
 * sent to the main thread run there. The last tests move to the wrappers and serial queues,
 * checking the thread, the delay, the order and what happens once a queue is destroyed.
 */
#include "engine/QNGCD.h"
#include "engine/QNThreadManager.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace zv;
using zv::test::waitUntil;

namespace {

// Returns once every job started before has ended completely (handlers run, slot given back): it takes
// every slot of the pool itself, then lets its own jobs go.
void drainPool()
{
    // The latch opens only when n jobs are inside it at once. With n = 4, an earlier job still
    // holding a slot leaves room for three of these, so the fourth start waits until that job has
    // given its slot back.
    const unsigned n = QNThreadManager::maxThreads();
    std::latch allStarted(n);
    for (unsigned i = 0; i < n; ++i)
        QNThreadManager::startThreadWithContent([&allStarted] { allStarted.arrive_and_wait(); });
    // The jobs may still be waking inside the latch when this returns, and the latch lives on this
    // stack. Waiting for a count of zero keeps it alive until they have left.
    allStarted.wait();
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(waitUntil([] { return QNThreadManager::countOfThreads() == 0; }, 30));
}

} // namespace

TEST(QNThreadManager, NeverRunsMoreJobsThanProcessorsAndCallersWaitForASlot)
{
    const unsigned n = QNThreadManager::maxThreads();
    EXPECT_EQ(n, countOfCores());
    std::atomic<bool> release{false};
    std::atomic<unsigned> running{0}, peak{0};
    auto blocker = [&] {
        // Raises peak to the highest number of bodies seen at once. If now is 3 and another thread
        // has just stored 4, the exchange fails and loads 4 into seen, 3 > 4 is false, and the
        // loop ends without lowering the peak.
        const unsigned now = ++running;
        unsigned seen = peak;
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --running;
    };
    // Exactly n starts fit without waiting. One more from this thread would block it before it
    // could set release, which is why the extra job is started from a thread of its own.
    for (unsigned i = 0; i < n; ++i)
        QNThreadManager::startThreadWithContent(blocker);
    // The slot is counted by the start call itself, so this holds even if some bodies have not
    // begun yet.
    EXPECT_EQ(QNThreadManager::countOfThreads(), n);

    std::atomic<bool> extraStarted{false}, callerReturned{false};
    std::thread caller([&] {
        QNThreadManager::startThreadWithContent([&] { extraStarted = true; });
        callerReturned = true;
    });
    // Gives the caller time to reach its wait; a start that did not block would set both flags
    // well within it.
    zv::test::spin(0.2);
    EXPECT_FALSE(callerReturned); // every slot is taken: the caller waits
    EXPECT_FALSE(extraStarted);
    release = true;
    caller.join();
    EXPECT_TRUE(waitUntil([&] { return extraStarted.load(); }, 30));
    // extraStarted is set inside the body, when that job still holds its slot, so the count can be
    // read as zero only after draining.
    drainPool();
    EXPECT_EQ(QNThreadManager::countOfThreads(), 0u);
    EXPECT_LE(peak.load(), n);
    EXPECT_EQ(QNThreadManager::maxThreads(), n);
    QNThreadManager::startThreadWithContent(nullptr); // ignored
    EXPECT_EQ(QNThreadManager::countOfThreads(), 0u);
}

TEST(QNThreadManager, KeyHandlerFiresOnceAfterTheLastJobOfItsKeyEvenWhenJobsEndTogether)
{
    // Both jobs of a round are held where they race: each has left the running list and neither has
    // called its key's handlers yet. A pool that looks for the handlers only after that point finds
    // them twice; the handler takes a little while, so a second look would still see it listed.
    constexpr int kRounds = 10;
    // Each round has its own key, so a handler or probe can't be confused with those of the round
    // before.
    for (int round = 0; round < kRounds; ++round) {
        const QString key = QStringLiteral("round-%1").arg(round);
        std::atomic<int> fired{0}, bodiesDone{0}, bodiesDoneWhenFired{-1};
        QString firedKey;
        std::latch bothLeft(2);
        // The key test matters: a job without this key, such as one of drainPool's, must not count
        // the latch below zero.
        QNThreadManager::setEndOfJobProbe([&](const QString &k) {
            if (k == key)
                bothLeft.arrive_and_wait();
        });
        // Registered before the jobs start, because a handler added after they end would wait for
        // the next job of its key.
        QNThreadManager::setThreadFinishedHander(
            [&](const QString &k) {
                bodiesDoneWhenFired = bodiesDone.load();
                firedKey = k;
                ++fired;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            },
            key);
        // Neither body can end before the other has begun, so the key really has two running jobs
        // at the same time.
        std::latch together(2);
        for (int j = 0; j < 2; ++j)
            QNThreadManager::startThreadWithContent(
                [&] {
                    ++bodiesDone;
                    together.arrive_and_wait(); // both jobs end at the same moment
                },
                key);
        // The slot is given back after the handlers have run, so from here on the plain QString
        // firedKey can be read without a lock.
        drainPool();
        // The probe refers to key and bothLeft of this round and must be removed before they go
        // out of scope.
        QNThreadManager::setEndOfJobProbe(nullptr);
        ASSERT_EQ(fired, 1) << "round " << round;
        // 1 would mean the handler ran after the first job, and -1 that it did not run.
        EXPECT_EQ(bodiesDoneWhenFired, 2);
        EXPECT_EQ(firedKey, key);
    }
}

TEST(QNThreadManager, HandlerRegisteredAfterItsJobsWaitsForTheNextJob)
{
    std::atomic<int> fired{0};
    QNThreadManager::startThreadWithContent([] {}, "late");
    // Without this the first job could still be ending when the handler is registered, and would
    // fire it.
    drainPool();
    QNThreadManager::setThreadFinishedHander([&](const QString &) { ++fired; }, "late");
    // Adding 100 instead of 1 makes a wrong call stand out in the same counter.
    QNThreadManager::setThreadFinishedHander([&](const QString &) { fired += 100; }, QString()); // no key: ignored
    QNThreadManager::startThreadWithContent([] {}, "other");
    drainPool();
    EXPECT_EQ(fired, 0);
    QNThreadManager::startThreadWithContent([] {}, "late");
    drainPool();
    EXPECT_EQ(fired, 1);
    QNThreadManager::startThreadWithContent([] {}, "late");
    drainPool();
    EXPECT_EQ(fired, 1); // fired handlers are gone
}

TEST(QNThread, RunsBodyThenFinishedHandlerOnItsOwnThreadOnce)
{
    std::atomic<int> bodies{0};
    std::atomic<bool> finished{false}, sameThread{false};
    std::thread::id bodyThread;
    // Despite its name this call only builds the job; the body runs after start().
    auto job = QNThread::startThreadWithContent(
        [&] {
            bodyThread = std::this_thread::get_id();
            ++bodies;
        },
        [&](const std::shared_ptr<QNThread> &self) {
            // The comparison with a default id rules out a match when the body has not run and
            // bodyThread is still unset.
            sameThread = self && bodyThread == std::this_thread::get_id() && bodyThread != std::thread::id();
            finished = true;
        });
    EXPECT_FALSE(job->isExecuting());
    job->start();
    // The second start must have no effect; the body count of 1 below shows it.
    job->start();
    // isFinished() may turn true only after the finished handler has returned, since finished is
    // checked right after it without another wait.
    ASSERT_TRUE(waitUntil([&] { return job->isFinished(); }, 30));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(sameThread);
    // A job that ended normally also reports itself as cancelled; nothing here cancels it.
    EXPECT_TRUE(job->isCancelled());
    EXPECT_EQ(bodies, 1);
}

TEST(QNGCD, EachWrapperRunsOnItsQueueAndNotBeforeItsDelay)
{
    auto serial = std::make_shared<SerialQueue>("com.zorvane.test.gcd");
    struct Case {
        const char *name;
        std::function<void(Task)> run;
        double minDelay;
        std::function<bool()> onExpectedThread;
    };
    const auto onMain = [] { return Dispatch::isMainThread(); };
    const auto offMain = [] { return !Dispatch::isMainThread(); };
    const auto onSerial = [serial] { return serial->isCurrent(); };
    // onExpectedThread is called inside the block, on the thread the wrapper picked.
    // afterMainBlock takes no delay argument, yet is expected to wait at least one sixtieth of a
    // second.
    const Case cases[] = {
        {"asyncMain", [](Task t) { QNGCD::asyncRunInMainThreadWithBlock(t); }, 0, onMain},
        {"asyncGlobal", [](Task t) { QNGCD::asyncRunInGlobalThreadWithBlock(t); }, 0, offMain},
        {"asyncSerial", [serial](Task t) { QNGCD::asyncRunInQueue(serial, t); }, 0, onSerial},
        {"afterMain", [](Task t) { QNGCD::afterRunInMainThreadWithDelay(0.05f, t); }, 0.05, onMain},
        {"afterGlobal", [](Task t) { QNGCD::afterRunInGlobalThreadWithDelay(0.05f, t); }, 0.05, offMain},
        {"afterSerial", [serial](Task t) { QNGCD::afterRunInQueue(serial, 0.05f, t); }, 0.05, onSerial},
        {"afterCurrentOnMain", [](Task t) { QNGCD::afterRunInCurrentThreadWithDelay(0.05f, t); }, 0.05, onMain},
        {"afterMainBlock", [](Task t) { QNGCD::afterRunInMainThreadBlock(t); }, 1.0 / 60, onMain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> ran{false}, rightThread{false};
        std::atomic<double> at{0};
        const double start = mainClock().now();
        // ran is set last, so once the wait sees it, rightThread and at are already stored.
        c.run([&] {
            rightThread = c.onExpectedThread();
            at = mainClock().now();
            ran = true;
        });
        ASSERT_TRUE(waitUntil([&] { return ran.load(); }, 30));
        EXPECT_TRUE(rightThread);
        // Only running too early fails: with a delay of 0.05 s anything from 0.048 s on passes,
        // however late.
        EXPECT_GE(at - start, c.minDelay - 0.002);
    }
    // From a thread other than the main one, "current" means the global queue.
    std::atomic<bool> ran{false}, offMainThread{false};
    QNGCD::asyncRunInGlobalThreadWithBlock([&] {
        QNGCD::afterRunInCurrentThreadWithDelay(0.01f, [&] {
            offMainThread = !Dispatch::isMainThread();
            ran = true;
        });
    });
    ASSERT_TRUE(waitUntil([&] { return ran.load(); }, 30));
    EXPECT_TRUE(offMainThread);
    // 1.5 is exact as a float, so the widened value can be compared directly. A negative delay
    // becomes zero.
    EXPECT_DOUBLE_EQ(QNGCD::delaySeconds(1.5f), 1.5);
    EXPECT_EQ(QNGCD::delaySeconds(-1.0f), 0.0);
}

TEST(QNGCD, SyncCallsWaitAndDoNotDeadlockOnTheirOwnThread)
{
    int order = 0;
    // Posting this block and waiting for it would make the main thread wait for itself.
    QNGCD::syncRunInMainThreadWithBlock([&] { order = 1; }); // on the main thread: inline
    EXPECT_EQ(order, 1);

    std::atomic<bool> delivered{false}, deliveredBeforeReturn{false}, done{false};
    // The worker blocks until the main thread has run the inner block, so the main thread has to
    // keep serving its queue, which it does inside waitUntil.
    QNGCD::asyncRunInGlobalThreadWithBlock([&] {
        QNGCD::syncRunInMainThreadWithBlock([&] { delivered = Dispatch::isMainThread(); });
        // Read right after the call on the worker: true only if the block had finished before the
        // call returned.
        deliveredBeforeReturn = delivered.load();
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }, 30));
    EXPECT_TRUE(deliveredBeforeReturn);

    std::atomic<bool> onPool{false};
    QNGCD::syncRunInGlobalThreadWithBlock([&] { onPool = !Dispatch::isMainThread(); });
    EXPECT_TRUE(onPool);

    auto serial = std::make_shared<SerialQueue>("com.zorvane.test.sync");
    bool nested = false;
    // The inner call comes from the queue itself. Queued, it would stand behind the outer block,
    // which is waiting for it, so it has to run in place.
    QNGCD::syncRunInQueue(serial, [&] { QNGCD::syncRunInQueue(serial, [&] { nested = serial->isCurrent(); }); });
    EXPECT_TRUE(nested);
}

TEST(QNGCD, SerialQueueKeepsOrderAndNothingRunsAfterItIsGone)
{
    auto serial = std::make_shared<SerialQueue>("com.zorvane.test.order");
    std::vector<int> seen;
    std::mutex m;
    for (int i = 0; i < 200; ++i)
        QNGCD::asyncRunInQueue(serial, [&, i] {
            std::lock_guard lock(m);
            seen.push_back(i);
        });
    // This empty block lines up behind the 200 others, so its return means they have run and seen
    // can be read without the lock.
    QNGCD::syncRunInQueue(serial, [] {});
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(seen[size_t(i)], i);

    std::atomic<bool> lateRan{false};
    QNGCD::afterRunInQueue(serial, 0.05f, [&] { lateRan = true; });
    // This reference must not keep the queue alive, or the reset on the next line would destroy
    // nothing.
    const QNQueue gone(serial);
    serial.reset(); // the queue is destroyed before the delay is over
    // Well past the 0.05 s delay, so a block that was kept would have run by now.
    zv::test::spin(0.3);
    EXPECT_FALSE(lateRan);
    QNGCD::asyncRunInQueue(gone, [&] { lateRan = true; });
    // A synchronous call on a destroyed queue has to return without running its block instead of
    // waiting for it.
    QNGCD::syncRunInQueue(gone, [&] { lateRan = true; });
    EXPECT_FALSE(lateRan);
}
