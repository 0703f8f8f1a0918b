// The countdown and the level graph as the X server shows them: pixel colours read back from the screen.
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "support/EventLoop.h"
#include "ui/alerts/TimerView.h"
#include "ui/base/PlainLabel.h"
#include "ui/controls/GraphView.h"
#include "ui/base/KitTheme.h"

using namespace zv;

namespace {

const QColor kBackdrop(0x20, 0x50, 0xA0);

// A plain window filled with the backdrop colour. Each test puts its own at another place on the second
// monitor's left half, away from where the menu tests open theirs, since a grab reads whatever lies on top.
struct Backdrop {
    QWidget window;
    explicit Backdrop(QPoint at)
    {
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window.setGeometry(QRect(at, QSize(600, 400)));
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kBackdrop);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
    }
    QImage shoot()
    {
        window.show();
        EXPECT_TRUE(test::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10));
        test::spin(0.2);
        // Paint and flush now: the grab goes over the same X connection, after the drawn image.
        window.raise();
        window.repaint();
        test::spin(0.1);
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(QColor c) { return c.name().toStdString(); }

} // namespace

TEST(Screenshot, CountdownPanelDigitsAndSurroundings)
{
    kit::applyKitTheme(); // the program's look, as the shell applies it at start-up
    test::ScopedVirtualClock clock; // the count stays at 3 while we look
    Backdrop backdrop({1920 + 100, 60});
    TimerView *countdown = TimerView::view();
    countdown->setSeconds(3);
    countdown->setAlertString("Get Ready to Record...");
    countdown->showInView(&backdrop.window, QRectF(50, 50, 500, 300));
    countdown->startTimer();
    ASSERT_EQ(countdown->timeLbl()->text(), "3");
    const QImage shot = backdrop.shoot();
    ASSERT_EQ(shot.size(), QSize(600, 400));

    const QRect panel(countdown->mapTo(&backdrop.window, countdown->contentView()->pos()), TimerView::kPanelSize);
    EXPECT_EQ(panel, QRect(180, 110, 240, 180)); // centred in the requested rectangle

    // Outside the panel the view is see-through: the backdrop shows.
    EXPECT_TRUE(near(shot.pixelColor(60, 60), kBackdrop)) << describe(shot.pixelColor(60, 60));
    EXPECT_TRUE(near(shot.pixelColor(panel.left() - 5, panel.center().y()), kBackdrop));
    // The panel: black at alpha 0.6 over the backdrop, clear of text near its left edge.
    const QColor dimmed(kBackdrop.red() * 0.4, kBackdrop.green() * 0.4, kBackdrop.blue() * 0.4);
    const QColor atEdge = shot.pixelColor(panel.left() + 6, panel.center().y());
    EXPECT_TRUE(near(atEdge, dimmed)) << describe(atEdge) << " vs " << describe(dimmed);
    // Rounded corners: the very corner pixel is the backdrop.
    EXPECT_TRUE(near(shot.pixelColor(panel.topLeft()), kBackdrop)) << describe(shot.pixelColor(panel.topLeft()));

    // The digit: white pixels in the middle of the digits' field, none near its sides.
    const QRect digits(countdown->timeLbl()->mapTo(&backdrop.window, QPoint(0, 0)), countdown->timeLbl()->size());
    int white = 0, whiteAtSides = 0;
    for (int y = digits.top(); y <= digits.bottom(); ++y) {
        for (int x = digits.left(); x <= digits.right(); ++x) {
            if (!near(shot.pixelColor(x, y), Qt::white, 30))
                continue;
            ++white;
            if (std::abs(x - digits.center().x()) > 60)
                ++whiteAtSides;
        }
    }
    EXPECT_GT(white, 200);
    EXPECT_EQ(whiteAtSides, 0);
}

TEST(Screenshot, LevelGraphBars)
{
    kit::applyKitTheme(); // the program's look, as the shell applies it at start-up
    Backdrop backdrop({1920 + 100, 520});
    auto *graph = new GraphView(&backdrop.window);
    graph->setGeometry(20, 20, 140, 43); // 20 bars, 43 high
    graph->setStep(20);
    // Newest first: bar 0 full, bar 1 half, bar 2 silent; bars past the values stand at 3 points.
    graph->setItems({1.0f, 0.5f, 0.0f});
    const QImage shot = backdrop.shoot();
    auto at = [&](int x, int y) { return shot.pixelColor(20 + x, 20 + y); };

    // Bar i is 3 wide at x = 7 i + 2; its middle column is x = 7 i + 3.
    EXPECT_TRUE(near(at(3, 2), Qt::white, 40)) << describe(at(3, 2));   // full bar near its top
    EXPECT_TRUE(near(at(3, 40), Qt::white, 40)) << describe(at(3, 40)); // and near its bottom
    EXPECT_TRUE(near(at(10, 21), Qt::white, 40));                       // half bar: middle
    EXPECT_TRUE(near(at(10, 4), kBackdrop)) << describe(at(10, 4));     // above its 23 points
    EXPECT_TRUE(near(at(17, 21), Qt::white, 60)) << describe(at(17, 21)); // silent bar: 3 points
    EXPECT_TRUE(near(at(17, 15), kBackdrop));
    EXPECT_TRUE(near(at(129, 21), Qt::white, 60)) << describe(at(129, 21)); // bar 18 without a value
    // Gaps between bars show the backdrop.
    EXPECT_TRUE(near(at(6, 21), kBackdrop)) << describe(at(6, 21));
    EXPECT_TRUE(near(at(0, 21), kBackdrop));
}
