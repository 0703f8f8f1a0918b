// The status-item tip: shown once per user, ever; the handler runs on "OK" or at once; hidden() runs
// nothing; the balloon fits its text around its centre.
#include "services/status/MenuAlertWindow.h"
#include "services/status/TipPlacement.h"
#include "platform/core/UserDefaults.h"
#include "ui/base/TextMeasurer.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

using namespace zv;

namespace {

struct FreshUser {
    FreshUser() { UserDefaults::standard().remove(kShowMenuAlertKey); }
    ~FreshUser() { MenuAlertWindow::window()->hidden(); }
};

bool storedOnDisk()
{
    QSettings file(UserDefaults::standard().fileName(), QSettings::IniFormat);
    return file.value(kShowMenuAlertKey).toBool();
}

} // namespace

TEST(MenuAlertWindow, ShownOnceEverThenOnlyAGate)
{
    FreshUser fresh;
    const QRect statusItem(300, 0, 120, 30); // a tray along the top of the (800 x 600) screen
    int runs = 0;

    // First recording: the balloon shows under the status item and waits for "OK".
    MenuAlertWindow::window()->hidden();
    MenuAlertWindow *tip = MenuAlertWindow::window();
    tip->hander = [&] { ++runs; };
    tip->showForMenu(statusItem);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(storedOnDisk());
    EXPECT_EQ(tip->geometry().top(), 30);
    EXPECT_LE(std::abs(tip->geometry().center().x() - statusItem.center().x()), 1);
    EXPECT_EQ(tip->arrowSide(), TipSide::Top);
    EXPECT_EQ(MenuAlertWindow::window(), tip); // still the current tip
    tip->closeBtn()->click();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_FALSE(MenuAlertWindow::hasCurrent());

    // Every later recording passes straight through, without a balloon.
    MenuAlertWindow *next = MenuAlertWindow::window();
    EXPECT_FALSE(static_cast<bool>(next->hander)); // a fresh tip has no handler
    next->hander = [&] { runs += 10; };
    next->showForMenu(statusItem);
    EXPECT_EQ(runs, 11);
    EXPECT_FALSE(next->isVisible());
}

TEST(MenuAlertWindow, TheWindowClosingTakesTheBalloonDownWithoutRunningTheHandler)
{
    FreshUser fresh;
    int runs = 0;
    MenuAlertWindow *tip = MenuAlertWindow::window();
    tip->hander = [&] { ++runs; };
    tip->showForMenu({0, 0, 100, 20});
    ASSERT_TRUE(tip->isVisible());
    MenuAlertWindow::window()->hidden();
    EXPECT_FALSE(tip->isVisible());
    EXPECT_FALSE(MenuAlertWindow::hasCurrent());
    EXPECT_EQ(runs, 0);
}

TEST(MenuAlertWindow, FitsItsTextAroundItsCentre)
{
    kit::FixedWidthMeasurer fake; // 14-pixel font: 7 per character, 16 per line
    kit::ScopedTextMeasurer use(fake);
    MenuAlertWindow *tip = MenuAlertWindow::window();
    tip->setAlertString("short");
    const QRect before = tip->geometry();
    const QSize margins = before.size() - tip->alertLbl()->size();
    EXPECT_EQ(tip->alertLbl()->size(), QSize(5 * 7 + 4, 16 + 4));

    tip->setAlertString(QString(100, 'x')); // 700 pixels of text wrap at 300: three lines of 42
    EXPECT_EQ(tip->alertLbl()->size(), QSize(42 * 7 + 4, 3 * 16 + 4));
    EXPECT_EQ(tip->size(), margins + tip->alertLbl()->size());
    EXPECT_LE(std::abs(tip->geometry().center().x() - before.center().x()), 1);
    EXPECT_LE(std::abs(tip->geometry().center().y() - before.center().y()), 1);
    // The button stays inside the balloon, below the text.
    EXPECT_TRUE(tip->rect().contains(tip->closeBtn()->geometry()));
    EXPECT_GE(tip->closeBtn()->y(), tip->alertLbl()->geometry().bottom());
    tip->hidden();
}

TEST(TipPlacement, BesideTheTrayAtEachEdgeAndWhollyOnTheFreeArea)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize body(260, 80);
    const int arrow = 8;
    struct Case { const char *tray; QRect item, available; TipSide side; };
    const Case cases[] = {
        {"top", {1800, 0, 24, 28}, {0, 28, 1920, 1052}, TipSide::Top},
        {"bottom, in the corner", {1890, 1052, 24, 28}, {0, 0, 1920, 1052}, TipSide::Bottom},
        {"left", {0, 500, 28, 24}, {28, 0, 1892, 1080}, TipSide::Left},
        {"right, at the bottom", {1892, 1050, 28, 24}, {0, 0, 1892, 1080}, TipSide::Right},
        {"left, in the bottom corner", {0, 1056, 28, 24}, {28, 0, 1892, 1080}, TipSide::Left},
    };
    for (const Case &c : cases) {
        const TipPlacement t = placeTip(c.item, screen, c.available, body, arrow);
        EXPECT_TRUE(c.available.contains(t.frame)) << c.tray;
        EXPECT_EQ(t.arrowSide, c.side) << c.tray;
        const bool across = c.side == TipSide::Top || c.side == TipSide::Bottom;
        EXPECT_EQ(t.frame.size(), across ? QSize(260, 88) : QSize(268, 80)) << c.tray;
        // It touches the item's side away from the edge, its arrow on the balloon and as near the item's
        // middle as the balloon reaches.
        switch (c.side) {
        case TipSide::Top: EXPECT_EQ(t.frame.top(), c.item.bottom() + 1) << c.tray; break;
        case TipSide::Bottom: EXPECT_EQ(t.frame.bottom(), c.item.top() - 1) << c.tray; break;
        case TipSide::Left: EXPECT_EQ(t.frame.left(), c.item.right() + 1) << c.tray; break;
        case TipSide::Right: EXPECT_EQ(t.frame.right(), c.item.left() - 1) << c.tray; break;
        }
        const int length = across ? t.frame.width() : t.frame.height();
        EXPECT_GT(t.arrowAt, 0) << c.tray;
        EXPECT_LT(t.arrowAt, length) << c.tray;
        const int itemMiddle = across ? c.item.center().x() - t.frame.x() : c.item.center().y() - t.frame.y();
        EXPECT_EQ(t.arrowAt, std::clamp(itemMiddle, 14, length - 14)) << c.tray;
    }
}
