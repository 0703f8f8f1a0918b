// The countdown: placement, counting on the injected monotonic clock, the block run once at zero and
// never after an early removal.
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ControlsTestSupport.h"
#include "ui/alerts/Countdown.h"
#include "ui/alerts/TimerView.h"
#include "ui/base/PlainLabel.h"

using namespace zv;

TEST(Countdown, CountFollowsTheClock)
{
    kit::Countdown c;
    c.setSeconds(3);
    c.start(100.0);
    struct Case {
        double now;
        long long shown;
        bool finished;
    } cases[] = {
        {100.0, 3, false}, {100.999, 2, false}, // a tick a little early counts as on time
        {101.0, 2, false}, {101.5, 2, false},   {102.0, 1, false}, {103.0, 0, true},
        {105.5, 0, true},                       // a late tick never shows a stale or negative count
        {40.0, 3, false},                       // time before the start counts as none elapsed
    };
    for (const Case &k : cases) {
        EXPECT_EQ(c.remaining(k.now), k.shown) << k.now;
        EXPECT_EQ(c.finished(k.now), k.finished) << k.now;
    }
    kit::Countdown none;
    EXPECT_TRUE(none.finished(0));
}

TEST(Countdown, PlacementGrowsToThePanelAndStaysInside)
{
    const QSizeF panel(240, 180);
    const QRectF container(0, 0, 1000, 800);
    struct Case {
        QRectF requested, frame;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},      // large enough: as asked
        {{400, 300, 100, 100}, {330, 260, 240, 180}},      // grown about its centre
        {{400, 300, 400, 100}, {400, 260, 400, 180}},      // only the short side grows
        {{900, 700, 300, 300}, {0, 0, 1000, 800}},         // reaches outside: the whole container
        {{-10, 10, 50, 50}, {0, 0, 1000, 800}},            // grown past the edge
    };
    for (const Case &c : cases)
        EXPECT_EQ(kit::countdownFrame(c.requested, panel, container), c.frame) << c.requested.x();
    // A container smaller than the panel is grown as well.
    EXPECT_EQ(kit::countdownFrame({0, 0, 500, 500}, panel, {0, 0, 200, 100}), QRectF(-20, -40, 240, 180));
}

struct TimerViewTest : ::testing::Test {
    test::ScopedVirtualClock clock;
    QWidget window;
    QWidget *content = new QWidget(&window);
    std::vector<QString> shown;
    int calls = 0;
    QPointer<TimerView> countdown = TimerView::view();

    TimerViewTest()
    {
        window.resize(1000, 800);
        content->setGeometry(0, 0, 1000, 800);
        window.show();
        countdown->setSeconds(3);
        countdown->setAlertString("Get Ready to Record...");
        countdown->setHander([this] {
            ++calls;
            EXPECT_FALSE(countdown && countdown->isVisable()); // the view is gone before the block runs
        });
        countdown->showInView(content, QRectF(100, 100, 500, 400));
    }
    ~TimerViewTest() override
    {
        delete countdown.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString digits() const { return countdown ? countdown->timeLbl()->text() : QString("<gone>"); }
    void record() { shown.push_back(digits()); }
};

TEST_F(TimerViewTest, CountsThreeTwoOneZeroAndRunsTheBlockOnce)
{
    EXPECT_TRUE(countdown->isVisable());
    EXPECT_EQ(countdown->geometry(), QRect(100, 100, 500, 400));
    EXPECT_EQ(countdown->alertLbl()->text(), "Get Ready to Record...");
    countdown->startTimer();
    record();
    for (int i = 0; i < 3; ++i) {
        clock.advance(1.0);
        record();
    }
    EXPECT_EQ(shown, (std::vector<QString>{"3", "2", "1", "0"}));
    // At zero: out of its parent first, the block in a further turn (both queued on the clock).
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(countdown->isVisable());
    clock.advance(10);
    EXPECT_EQ(calls, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(countdown.isNull()); // freed itself after the block
}

TEST_F(TimerViewTest, ZeroSecondsShowsZeroAndEndsAtOnce)
{
    countdown->setSeconds(0);
    countdown->startTimer();
    EXPECT_EQ(digits(), "0");
    EXPECT_EQ(calls, 0); // never inline
    clock.advance(0);
    EXPECT_EQ(calls, 1);
}

// A clock whose tasks run late: advance() moves the time first and only then runs what fell due, as a
// main thread that was blocked does.
class LateClock final : public MainClock {
public:
    double now() const override { return m_now; }
    TimerId schedule(double delay, Task task) override
    {
        m_tasks.emplace(m_next, std::make_pair(m_now + std::max(0.0, delay), std::move(task)));
        return m_next++;
    }
    void cancel(TimerId id) override { m_tasks.erase(id); }
    void advance(double seconds)
    {
        m_now += seconds;
        for (bool ran = true; ran;) {
            ran = false;
            for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
                if (it->second.first <= m_now) {
                    Task task = std::move(it->second.second);
                    m_tasks.erase(it);
                    task();
                    ran = true;
                    break;
                }
            }
        }
    }

private:
    double m_now = 1000;
    TimerId m_next = 1;
    std::map<TimerId, std::pair<double, Task>> m_tasks;
};

TEST_F(TimerViewTest, DelayedTickShowsTheCountFromTheClock)
{
    LateClock late;
    setMainClock(&late);
    countdown->startTimer();
    EXPECT_EQ(digits(), "3");
    late.advance(2.2); // the tick due at 1 s comes at 2.2 s
    EXPECT_EQ(digits(), "1");
    late.advance(0.9);
    EXPECT_EQ(digits(), "0");
    EXPECT_EQ(calls, 1);
    delete countdown.data(); // before its clock goes
    setMainClock(&clock.clock);
}

TEST_F(TimerViewTest, RemovedEarlyNeverRunsTheBlock)
{
    countdown->startTimer();
    clock.advance(1.0);
    countdown->removeFromSuperview(); // the recording was stopped before it started
    clock.advance(10);
    EXPECT_EQ(calls, 0);

    // Taken out of its parent by other means, or its window freed, it stays silent as well.
    QPointer<TimerView> other = TimerView::view();
    other->setSeconds(2);
    other->setHander([this] { ++calls; });
    other->showInView(content, QRectF(0, 0, 300, 300));
    other->startTimer();
    other->setParent(nullptr);
    clock.advance(5);
    EXPECT_EQ(calls, 0);
    delete other.data();

    auto *owner = new QWidget;
    TimerView *third = TimerView::view();
    third->setSeconds(1);
    third->setHander([this] { ++calls; });
    third->showInView(owner, QRectF(0, 0, 300, 300));
    third->startTimer();
    delete owner;
    clock.advance(5);
    EXPECT_EQ(calls, 0);
}

TEST_F(TimerViewTest, UpdateFrameWithoutParentUsesThePrimaryScreen)
{
    countdown->updateFrame(QRectF(400, 300, 10, 10)); // against its parent: grown to the panel
    EXPECT_EQ(countdown->geometry(), QRect(285, 215, 240, 180));
    countdown->updateFrame(QRectF(50, 50, 10, 10)); // grown past the parent's edge: the parent's bounds
    EXPECT_EQ(countdown->geometry(), QRect(0, 0, 1000, 800));
    TimerView *loose = TimerView::view();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    loose->updateFrame(QRectF(screen.right() + 100, 0, 50, 50)); // outside the screen: the whole screen
    EXPECT_EQ(loose->geometry(), screen);
    delete loose;
}
