// The pop-up menu drawn on the X display: the dark panel, and the accent colour at the selected row's
// tick only, read back from the rendered pixels.
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "support/EventLoop.h"
#include "ui/menus/BasePopMenuCell.h"
#include "ui/menus/PopMenu.h"
#include "ui/base/KitTheme.h"

using namespace zv;

namespace {

bool near(const QColor &c, const QColor &want, int tolerance = 2)
{
    return std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance
           && std::abs(c.blue() - want.blue()) <= tolerance && c.alpha() == 255;
}

int countNear(const QImage &image, const QRect &area, const QColor &want)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += near(image.pixelColor(x, y), want) ? 1 : 0;
    return n;
}

} // namespace

TEST(PopMenuScreenshot, TwoGroupsInTheDarkThemeWithTheAccentAtTheSelectedTick)
{
    kit::applyKitTheme(); // the program's look, as the shell applies it at start-up
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    // Away from the middle of the display, where the pointer rests, so that no row is hovered.
    QWidget host;
    host.setGeometry(60, 60, 360, 200);
    auto *anchor = new QPushButton("Sound", &host);
    anchor->setGeometry(20, 20, 200, 30);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    auto menu = PopMenu::menu();
    menu->setItems({groupForGroupTitle("Quality", {itemForTitle("4K", false), itemForTitle("1080P", true)}),
                    groupForGroupTitle("Sound", {itemForTitle("None", false), itemForTitle("Microphone", false)})});
    menu->showInView(anchor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    test::spin(0.2);

    const qreal dpr = menu->devicePixelRatioF();
    const QImage shot = menu->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    auto toPixels = [&](const QRect &logical) {
        return QRect((logical.topLeft() * dpr), (logical.size() * dpr)).intersected(shot.rect());
    };
    auto tickArea = [&](int row) {
        QLabel *tick = menu->views()[std::size_t(row)]->toggleIV();
        return toPixels(QRect(tick->mapTo(menu.get(), QPoint(0, 0)), tick->size()));
    };
    const QColor accent("#3B99FC"), panel("#333333");

    // The panel's own colour, inside its border, right of the first row's text.
    BasePopMenuCell *first = menu->views()[0];
    const QPoint inside = first->mapTo(menu.get(), QPoint(first->width() - 6, first->height() / 2)) * dpr;
    EXPECT_TRUE(near(shot.pixelColor(inside), panel)) << shot.pixelColor(inside).name().toStdString();

    // The selected row (the second of the first group) shows the accent at its tick ...
    const QRect selected = tickArea(1);
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_GT(countNear(shot, selected, accent), selected.width() * selected.height() / 3);
    // ... and no other row does.
    for (int row : {0, 2, 3})
        EXPECT_EQ(countNear(shot, tickArea(row), accent), 0) << row;
    EXPECT_EQ(countNear(shot, shot.rect(), accent), countNear(shot, selected, accent));
}

TEST(PopMenuOnTwoMonitors, AnUpwardPanelOnTheSecondMonitorStaysWithItsAnchor)
{
    kit::applyKitTheme(); // the program's look, as the shell applies it at start-up
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() < 2)
        GTEST_SKIP() << "needs the two monitors of the test display";
    const QRect second = screens[1]->geometry();
    auto menu = PopMenu::menu();
    MenuItems rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(itemForTitle(QString("Built-in microphone %1").arg(i), i == 0));
    menu->setItems(rows);

    struct Case {
        const char *what;
        int anchorRightInset; // distance of the anchor's right edge from the monitor's right edge
        bool rightAligned;
    } cases[] = {
        {"room to the right: left edges line up", 1000, false},
        {"at the monitor's right edge: right edges line up", 10, true},
    };
    for (const Case &c : cases) {
        QWidget host;
        host.setWindowFlags(Qt::FramelessWindowHint);
        // At the bottom of the second monitor, so the panel has to open upward.
        host.setGeometry(second.right() - c.anchorRightInset - 60, second.bottom() - 60, 60, 40);
        auto *anchor = new QPushButton("Sound", &host);
        anchor->setGeometry(0, 0, 60, 30);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        ASSERT_EQ(host.screen(), screens[1]) << c.what;

        menu->showInView(anchor);
        const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        const QRect m = menu->geometry();
        ASSERT_GT(m.width(), a.width()); // else both alignments agree
        EXPECT_EQ(m.bottom() + 1, a.top()) << c.what;
        EXPECT_TRUE(second.contains(m)) << c.what;
        if (c.rightAligned)
            EXPECT_EQ(m.right(), a.right()) << c.what;
        else
            EXPECT_EQ(m.left(), a.left()) << c.what;
        menu->hidden();
    }
}
