/*
 * Checks the recording clock, which passes whole elapsed seconds to a handler about 30 times a
 * second. Ticks come from the main clock, but the handler call is queued and runs when events are
 * processed. Most tests therefore move a virtual clock by hand and then process events; the last
 * one uses the real clock.
 */
#include "engine/RecordTimer.h"

#include "support/EventLoop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zv;

namespace {

// Runs the clock on a virtual main clock, so the test decides what time it is.
class VirtualTime : public ::testing::Test {
protected:
    void SetUp() override { setMainClock(&clock); }
    // The main clock must be reset before the fixture goes, because it points at a member of it.
    void TearDown() override { setMainClock(nullptr); }
    void advance(double seconds)
    {
        // Moving the clock just queues the handler calls; values does not change until events are
        // processed.
        clock.advance(seconds);
        QCoreApplication::processEvents(); // queued handler calls
    }
    VirtualMainClock clock;
    std::vector<std::uint64_t> values;
    RecordTimer::Hander record = [this](std::uint64_t s) { values.push_back(s); };
};

} // namespace

TEST_F(VirtualTime, FirstCallIsQueuedAndValuesAreWholeSeconds)
{
    auto t = RecordTimer::timer();
    t->startTimerWithBlock(record);
    EXPECT_TRUE(values.empty()); // not inline
    QCoreApplication::processEvents();
    ASSERT_EQ(values, std::vector<std::uint64_t>{0});

    advance(2.99);
    // 2.99 s times 30 is 89.7, so 89 ticks have come, plus the first call at 0.
    EXPECT_EQ(values.size(), 1u + 89u); // one call per 1/30 s
    EXPECT_EQ(values.back(), 2u);
    // Reaching 3.00 s brings tick 90 and the change from 2 to 3, as fractions are cut off.
    advance(0.01);
    EXPECT_EQ(values.back(), 3u);
    advance(57);
    EXPECT_EQ(values.back(), 60u);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_GT(t->startTimeInterval(), 1.6e9);
}

TEST_F(VirtualTime, StopEndsTheTicksButAQueuedCallStillRuns)
{
    auto t = RecordTimer::timer();
    t->startTimerWithBlock(record);
    advance(1.0);
    const size_t before = values.size();
    // Uses the clock directly, since advance() would also run the queued call.
    clock.advance(1.0 / 30); // one tick queues a call...
    t->stop();               // ...and the clock stops before it runs
    QCoreApplication::processEvents();
    EXPECT_EQ(values.size(), before + 1);
    advance(5);
    EXPECT_EQ(values.size(), before + 1);
    EXPECT_FALSE(t->isRunning());
    // Stopping must also take the timer off the clock, not merely ignore its ticks.
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(VirtualTime, ElapsedTimeIgnoresTheWallClock)
{
    auto t = RecordTimer::timer();
    t->startTimerWithBlock(record);
    QCoreApplication::processEvents();
    // Real time passes (the wall clock moves) while the monotonic clock does not: nothing changes.
    zv::test::spin(0.3);
    EXPECT_EQ(values, std::vector<std::uint64_t>{0});
    advance(1.5);
    EXPECT_EQ(values.back(), 1u);
    // A negative time counts as 0 instead of wrapping to a huge unsigned value.
    EXPECT_EQ(RecordTimer::wholeSeconds(-3.0), 0u);
    EXPECT_EQ(RecordTimer::wholeSeconds(59.999), 59u);
}

TEST_F(VirtualTime, DestroyedClockStopsTicking)
{
    {
        // The inner scope destroys the timer without a call to stop().
        auto t = RecordTimer::timer();
        t->startTimerWithBlock(record);
        advance(0.5);
    }
    const size_t before = values.size();
    advance(2);
    EXPECT_EQ(values.size(), before);
}

TEST(RecordTimerRealClock, TicksOnTheMainThreadAndStopsCleanly)
{
    auto t = RecordTimer::timer();
    int calls = 0;
    bool allOnMain = true;
    t->startTimerWithBlock([&](std::uint64_t s) {
        ++calls;
        allOnMain = allOnMain && Dispatch::isMainThread() && s == 0;
    });
    ASSERT_TRUE(zv::test::waitUntil([&] { return calls >= 5; }, 30));
    t->stop();
    // A call queued before the stop still runs, so it is let through before the count is taken.
    QCoreApplication::processEvents();
    const int atStop = calls;
    zv::test::spin(0.3);
    EXPECT_EQ(calls, atStop);
    EXPECT_TRUE(allOnMain);
}
