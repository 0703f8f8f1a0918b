// Screens and windows under the pointer: the hit test and which screen a window belongs to.
#include <gtest/gtest.h>

#include "FakeDesktop.h"
#include "screen/overlay/OverlayScreens.h"

using namespace zv::overlay;
using namespace zv::overlay::test;

TEST(OverlayScreens, WindowUnderThePointer)
{
    FakeDesktop desk;
    OverlayScreens s(desk);
    struct Case { const char *name; std::vector<OverlayWindowInfo> windows; QPointF at; std::uint32_t expected; };
    const Case cases[] = {
        {"bare desktop", {}, {100, 100}, 0},
        {"front-most of two", {{1, {0, 0, 500, 500}, true, true}, {2, {50, 50, 500, 500}, true, true}}, {100, 100}, 1},
        {"full screen skipped", {{1, {0, 0, 1920, 1080}, true, true}, {2, {50, 50, 500, 500}, true, true}}, {100, 100}, 2},
        {"overlay itself skipped", {{kOverlayNumber, {0, 0, 900, 900}, true, true}, {2, {50, 50, 500, 500}, true, true}}, {100, 100}, 2},
        {"not pickable skipped", {{1, {0, 0, 500, 500}, true, false}}, {100, 100}, 0},
        {"off screen skipped", {{1, {0, 0, 500, 500}, false, true}}, {100, 100}, 0},
        {"edge is half open", {{1, {0, 0, 100, 100}, true, true}}, {100, 50}, 0},
        {"on the second screen", {{3, {2000, 10, 100, 100}, true, true}}, {2050, 50}, 3},
    };
    for (const Case &c : cases) {
        desk.windowList = c.windows;
        EXPECT_EQ(s.windowAt(c.at), c.expected) << c.name;
    }
}

TEST(OverlayScreens, AWindowBelongsToTheScreenOfItsCentreThenItsTopCorners)
{
    FakeDesktop desk;
    desk.screenList.push_back({33, {0, 1080, 1920, 1080}, 1}); // a third screen above the left one
    OverlayScreens s(desk);
    desk.windowList = {
        {1, {1800, 100, 400, 100}, true, true},   // centre on the right screen
        {2, {1500, 1000, 200, 200}, true, true},  // centre on the upper screen
        {3, {-300, 500, 400, 100}, true, true},   // centre off screen, top-left too; top-right on the left
        {4, {-900, -900, 100, 100}, true, true},  // on no screen
    };
    EXPECT_EQ(s.screenOfWindow(1)->displayID, kRightDisplay);
    EXPECT_EQ(s.localRectForWindow(1, {}), QRectF(-120, 100, 400, 100)); // not clipped
    EXPECT_EQ(s.screenOfWindow(2)->displayID, 33u);
    EXPECT_EQ(s.localRectForWindow(2, {}), QRectF(1500, -80, 200, 200));
    EXPECT_EQ(s.screenOfWindow(3)->displayID, kLeftDisplay);
    EXPECT_FALSE(s.screenOfWindow(4));
    EXPECT_EQ(s.localRectForWindow(4, {1, 2, 3, 4}), QRectF(1, 2, 3, 4));
    EXPECT_EQ(s.localRectForWindow(77, {1, 2, 3, 4}), QRectF(1, 2, 3, 4));

    // The overlay moves only when shown and onto another frame.
    s.updateScreenForWindow(1);
    EXPECT_EQ(desk.frame, QRectF(1920, 0, 1920, 1080));
    s.updateScreenForWindow(1);
    EXPECT_EQ(desk.moves, 1);
    desk.visible = false;
    s.updateScreenForPoint({100, 100});
    EXPECT_EQ(desk.moves, 1);
    EXPECT_EQ(s.displayIDAt({-5, -5}), 0u);
    EXPECT_EQ(s.localPosition({-5, -5}), QPointF(-5, -5));
}
