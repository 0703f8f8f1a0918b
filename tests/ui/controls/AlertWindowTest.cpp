// The message bubble: sizing with an injected measurer, placement, and going away exactly once.
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "support/EventLoop.h"
#include "ui/alerts/AlertWindow.h"
#include "ui/alerts/BubbleLayout.h"
#include "ui/base/KitGeometry.h"
#include "ui/base/PlainLabel.h"
#include "ui/base/TextMeasurer.h"

using namespace zv;

namespace {
// Every character 10 points wide at the bubble's 14: 30 characters fill the 300-point wrap width.
const kit::FixedWidthMeasurer kTenPerChar(10.0 / 14.0);
} // namespace

TEST(BubbleLayout, SizeFollowsTheMeasuredText)
{
    kit::ScopedTextMeasurer use(kTenPerChar);
    const qreal margins = AlertWindow::kInitialSize.width() - AlertWindow::kFieldWidth;
    struct Case {
        QString text;
        qreal width;
    } cases[] = {
        {"", margins + 4},
        {"twelve chars", margins + 124},
        {QString(50, QLatin1Char('x')), margins + 304},        // wraps at 300
        {"short\n" + QString(45, QLatin1Char('y')), margins + 304}, // line feeds allowed
    };
    for (const Case &c : cases) {
        std::unique_ptr<AlertWindow> bubble(AlertWindow::window());
        bubble->move(400, 300);
        const QPoint centre = bubble->geometry().center();
        bubble->setAlertString(c.text);
        EXPECT_EQ(bubble->width(), c.width) << c.text.toStdString();
        EXPECT_EQ(bubble->height(), AlertWindow::kInitialSize.height()); // the height stays
        EXPECT_LE(std::abs(bubble->geometry().center().x() - centre.x()), 1);
        EXPECT_EQ(bubble->alertLbl()->text(), c.text);
    }
    // Placement in the y-up screen frame: top edge on the view's bottom edge, centred on it.
    EXPECT_EQ(kit::bubbleFrameBelow(QRectF(100, 500, 80, 30), QSizeF(144, 50)), QRectF(68, 450, 144, 50));
}

struct AlertWindowTest : ::testing::Test {
    test::ScopedVirtualClock clock;
    QWidget window;
    QPushButton *anchor = new QPushButton("anchor", &window);
    AlertWindowTest()
    {
        window.setGeometry(200, 200, 400, 300);
        anchor->setGeometry(100, 50, 80, 30);
        window.show();
    }
    ~AlertWindowTest() override
    {
        if (AlertWindow *open = AlertWindow::current())
            delete open;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A shown bubble whose block counts into calls.
    QPointer<AlertWindow> bubble(int &calls)
    {
        AlertWindow *b = AlertWindow::window();
        b->setAlertString("Saved in Movies");
        b->setHander([&calls] { ++calls; });
        b->showForView(anchor);
        return b;
    }
};

TEST_F(AlertWindowTest, ShownBelowTheViewAndGoneAfterThreeSeconds)
{
    int calls = 0;
    QPointer<AlertWindow> b = bubble(calls);
    ASSERT_TRUE(b->isVisible());
    EXPECT_EQ(AlertWindow::current(), b.data());
    const QRect anchorOnScreen(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    EXPECT_EQ(b->geometry().top(), anchorOnScreen.bottom() + 1);
    EXPECT_LE(std::abs(b->geometry().center().x() - anchorOnScreen.center().x()), 1);

    clock.advance(2.9);
    EXPECT_EQ(calls, 0);
    clock.advance(0.2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(AlertWindow::current(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(b.isNull()); // freed itself
}

TEST_F(AlertWindowTest, EveryWayOfGoingAwayRunsTheBlockOnce)
{
    int calls = 0;
    QPointer<AlertWindow> b = bubble(calls);
    test::click(&window, {10, 10}); // a click in the program
    EXPECT_EQ(calls, 1);
    b->hidden(); // the owner drops it as well
    test::click(&window, {10, 10});
    clock.advance(5); // and the time-out would have come
    EXPECT_EQ(calls, 1);

    int never = 0;
    QPointer<AlertWindow> idle = AlertWindow::window();
    idle->setHander([&never] { ++never; });
    test::click(&window, {10, 10}); // not shown: reacts to no click
    clock.advance(5);
    EXPECT_EQ(never, 0);
    idle->hidden();
    idle->hidden();
    EXPECT_EQ(never, 1);
}

TEST_F(AlertWindowTest, TheNextBubbleClosesThePreviousOne)
{
    int first = 0, second = 0;
    QPointer<AlertWindow> a = bubble(first);
    QPointer<AlertWindow> b = bubble(second);
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(AlertWindow::current(), b.data());
    clock.advance(3.5);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 1);
}

TEST_F(AlertWindowTest, BlockThatShowsTheNextBubbleKeepsItCurrent)
{
    int second = 0;
    QPointer<AlertWindow> next;
    AlertWindow *a = AlertWindow::window();
    a->setHander([&] { next = bubble(second); });
    a->showForView(anchor);
    a->hidden();
    ASSERT_TRUE(next);
    EXPECT_EQ(AlertWindow::current(), next.data()); // not orphaned by the first one's teardown
    QPointer<AlertWindow> third = bubble(second);     // so the next bubble still closes it
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(next->isVisible());
    third->hidden();
}

TEST_F(AlertWindowTest, BlockThatFreesTheBubbleOrItsWindow)
{
    auto *owner = new QWidget;
    auto *ownerAnchor = new QPushButton(owner);
    owner->show();
    AlertWindow *b = AlertWindow::window();
    b->setHander([&] {
        delete owner;
        delete b;
    });
    b->showForView(ownerAnchor);
    clock.advance(3.1); // time-out: the block frees everything; nothing may touch the bubble afterwards
    EXPECT_EQ(AlertWindow::current(), nullptr);
}
