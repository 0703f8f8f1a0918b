/*
 * Checks where and when dispatched work runs, on the main thread and on serial queues. Tests in
 * real time must let the event loop turn, through waitUntil or spin, before a queued task can run.
 * Timer tests install a VirtualMainClock instead, so time moves only through advance, and
 * uninstall it at the end because the clock is a local.
 */
#include "platform/core/Dispatch.h"
#include "support/EventLoop.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace zv;

TEST(Dispatch, MainIsQueuedNeverInline)
{
    bool ran = false;
    Dispatch::main([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(test::waitUntil([&] { return ran; }));
}

TEST(Dispatch, MainSyncFromMainThreadRunsInlineAndFromWorkerWaits)
{
    bool inlineRan = false;
    Dispatch::mainSync([&] { inlineRan = true; });
    EXPECT_TRUE(inlineRan);

    std::atomic<bool> workerDone{false};
    std::atomic<bool> ranOnMain{false};
    // mainSync holds the worker until the main thread has run the task, so the main thread must
    // keep serving its queue in waitUntil; blocking it here would deadlock both.
    Dispatch::global([&] {
        Dispatch::mainSync([&] { ranOnMain = Dispatch::isMainThread(); });
        workerDone = true;
    });
    EXPECT_TRUE(test::waitUntil([&] { return workerDone.load(); }));
    EXPECT_TRUE(ranOnMain);
}

TEST(Dispatch, GuardedTasksDropWhenOwnerIsGone)
{
    int runs = 0;
    auto *context = new QObject;
    Dispatch::main(context, [&] { runs++; });
    // Deleted before the event loop has turned, so the task is still queued and has to be dropped.
    delete context;
    auto owner = std::make_shared<int>(1);
    Dispatch::main(Dispatch::guarded(std::weak_ptr<int>(owner), [&] { runs++; }));
    owner.reset();
    test::spin(0.05);
    EXPECT_EQ(runs, 0);
}

TEST(Dispatch, AfterRunsOnMainAfterTheDelay)
{
    const double start = mainClock().now();
    double at = -1;
    Dispatch::after(0.05, [&] { at = mainClock().now(); });
    EXPECT_TRUE(test::waitUntil([&] { return at >= 0; }));
    EXPECT_GE(at - start, 0.045);
    bool cancelled = true;
    const TimerId id = Dispatch::after(0.01, [&] { cancelled = false; });
    Dispatch::cancel(id);
    test::spin(0.05);
    EXPECT_TRUE(cancelled);
}

TEST(VirtualMainClock, RunsDueTasksInTimeOrderAtTheirOwnTime)
{
    VirtualMainClock clock;
    setMainClock(&clock);
    std::vector<std::pair<int, double>> log;
    Dispatch::after(0.3, [&] { log.push_back({3, clock.now()}); });
    Dispatch::after(0.1, [&] {
        log.push_back({1, clock.now()});
        Dispatch::after(0.1, [&] { log.push_back({2, clock.now()}); });
    });
    // Runs the task at 0.1 and the one it adds for 0.1 + 0.1 = 0.2, still within 0.25; the one at
    // 0.3 waits.
    clock.advance(0.25);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].first, 1);
    EXPECT_DOUBLE_EQ(log[1].second, 0.2);
    clock.advance(0.05);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].first, 3);
    setMainClock(nullptr);
}

TEST(RepeatingTimer, TicksAtFixedRateAndNeverAfterStop)
{
    VirtualMainClock clock;
    setMainClock(&clock);
    int ticks = 0;
    RepeatingTimer timer;
    timer.start(0.1, [&] {
        if (++ticks == 5)
            timer.stop();
    });
    clock.advance(0.35);
    EXPECT_EQ(ticks, 3);
    // Ticks at 0.4 and 0.5 bring the count to 5, where the callback stops its own timer; the rest
    // of the 10 s adds none.
    clock.advance(10);
    EXPECT_EQ(ticks, 5);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(clock.pending(), 0u);
    setMainClock(nullptr);
}

TEST(SerialQueue, RunsInOrderOnOneThreadAndDrainsOnDestruction)
{
    std::vector<int> order;
    std::atomic<int> distinctThreadChanges{0};
    {
        SerialQueue queue("com.zorvane.test");
        std::thread::id first;
        for (int i = 0; i < 1000; i++)
            queue.async([&, i] {
                if (i == 0)
                    first = std::this_thread::get_id();
                else if (std::this_thread::get_id() != first)
                    distinctThreadChanges++;
                order.push_back(i);
            });
        int seen = -1;
        // Waits behind the 1000 queued tasks, and reads order on the thread that fills it.
        queue.sync([&] { seen = int(order.size()); });
        EXPECT_EQ(seen, 1000);
        // Nothing waits for these, so the queue's destructor has to finish them before order is
        // checked.
        for (int i = 1000; i < 1100; i++)
            queue.async([&, i] { order.push_back(i); });
    }
    ASSERT_EQ(order.size(), 1100u);
    for (int i = 0; i < 1100; i++)
        ASSERT_EQ(order[i], i);
    EXPECT_EQ(distinctThreadChanges, 0);
}

TEST(SerialQueue, SyncFromItsOwnThreadDoesNotDeadlock)
{
    SerialQueue queue("com.zorvane.nested");
    bool inner = false;
    // Queuing the inner call and waiting would never end, so it has to run at once.
    queue.sync([&] { queue.sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}
