// The overlay widget's event path on the offscreen platform, on a fake desktop: Qt's pointer and key
// events of the program's windows reach the rules with the right kind, origin and position.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "FakeDesktop.h"
#include "screen/overlay/SelectRectView.h"
#include "support/EventLoop.h"

using namespace zv;
using namespace zv::overlay;
namespace fake = zv::overlay::test;
using fake::FakeDesktop;
using fake::kLeftDisplay;

TEST(SelectRectView, QtEventsDrawARegionAndEscapeStaysWithItsWindow)
{
    // The overlay covers the offscreen platform's one screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen.topLeft(), QPoint(0, 0));
    const int H = screen.height();
    auto fake = std::make_unique<FakeDesktop>();
    fake->screenList = {{kLeftDisplay, QRectF(screen), 1}};
    fake->frame = QRectF(screen);
    SelectRectView view(nullptr, std::move(fake));
    view.setGeometry(screen);
    view.show();
    ASSERT_TRUE(zv::test::waitUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
    int asked = 0;
    view.setShouldUpdateHander([&](bool, std::function<void(bool)> reply) {
        ++asked;
        reply(false);
    });

    QWindow *w = view.windowHandle();
    QTest::mouseMove(w, {100, 100});
    QTest::mousePress(w, Qt::LeftButton, {}, {100, 100});
    QTest::mouseMove(w, {200, 180});
    QTest::mouseMove(w, {300, 250});
    QTest::mouseRelease(w, Qt::LeftButton, {}, {300, 250});
    ASSERT_TRUE(view.model().didFinishPicker());
    EXPECT_EQ(view.selectRect(), QRectF(100, H - 250, 200, 150)); // y-up in the screen's frame
    EXPECT_EQ(view.chosenArea().crop, QRect(100, H - 250, 200, 150));
    EXPECT_EQ(view.displayID(), kLeftDisplay);

    // Escape in another window of the program is that window's.
    QWidget settings;
    settings.setGeometry(100, 100, 200, 100);
    settings.show();
    ASSERT_TRUE(zv::test::waitUntil([&] { return settings.windowHandle() && settings.windowHandle()->isExposed(); }));
    QTest::keyClick(settings.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(asked, 0);
    // In the overlay it asks the owner (who keeps the region here); with a modifier it does nothing.
    QTest::keyClick(w, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(asked, 0);
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(view.selectRect(), QRectF(100, H - 250, 200, 150));
}
