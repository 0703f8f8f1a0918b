// The overlay's geometry rules in its own y-up frame: rounding, the layout of its parts, typed sizes,
// handle drags and the aspect lock.
#include <gtest/gtest.h>

#include "OverlayPrinters.h"
#include "screen/overlay/OverlayGeometry.h"

using namespace zv::overlay;

namespace {
const QSizeF kView(1440, 900);
}

TEST(OverlayGeometry, RoundsEachComponentHalvesToEven)
{
    struct Case { QRectF in, out; };
    const Case cases[] = {
        {{10.5, 3.5, 99.5, 0.4}, {10, 4, 100, 0}},
        {{0.5, 1.5, 2.5, 3.5}, {0, 2, 2, 4}},
        {{-0.5, 7.49, 20.51, 1e-9}, {0, 7, 21, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(roundedRect(c.in), c.out) << c.in;
}

TEST(OverlayGeometry, LayoutOfStripsBorderHandlesAndLabels)
{
    LayoutMetrics m;
    m.qualitySize = {90, 24};
    m.noticeWide = 400;  // one line needs a rectangle wider than 400 + 30 + 50
    m.noticeNarrow = 170;

    // In the middle: strips around the rectangle grown by one, label above it, one-line notice.
    SelectRectLayout a = layoutFor({100, 200, 600, 300}, kView, m);
    EXPECT_EQ(a.cropView, QRectF(98, 198, 604, 304));
    EXPECT_EQ(a.topView, QRectF(0, 0, 1440, 199));      // below the rectangle (y-up)
    EXPECT_EQ(a.leftView, QRectF(0, 199, 99, 302));
    EXPECT_EQ(a.rightView, QRectF(701, 199, 739, 302));
    EXPECT_EQ(a.bottomView, QRectF(0, 501, 1440, 399)); // above it
    EXPECT_EQ(a.handles[int(Grab::LT)].center(), QPointF(100, 500));
    EXPECT_EQ(a.handles[int(Grab::L)].center(), QPointF(100, 350));
    EXPECT_EQ(a.handles[int(Grab::RB)].center(), QPointF(700, 200));
    EXPECT_EQ(a.handles[int(Grab::B)].center(), QPointF(400, 200));
    EXPECT_EQ(a.handles[int(Grab::T)].size(), QSizeF(10, 10));
    EXPECT_EQ(a.moveView.center(), QPointF(400, 350));
    EXPECT_EQ(a.qualityView, QRectF(98, 502, 90, 24));
    EXPECT_EQ(a.qualityText, "600x300");
    EXPECT_EQ(a.windowAlertView, QRectF(700 - 430, 500, 430, 25));

    // Touching the left and bottom edges and the top: strips of width and height 0, label inside under
    // the top edge, never left of 0; narrow rectangle: two-line notice, right-aligned, never left of 0.
    SelectRectLayout b = layoutFor({0, 0, 150, 890}, kView, m);
    EXPECT_EQ(b.topView.height(), 0);
    EXPECT_EQ(b.leftView.width(), 0);
    EXPECT_EQ(b.qualityView, QRectF(0, 892 - 24, 90, 24));
    EXPECT_EQ(b.windowAlertView, QRectF(0, 890 - 40, 200, 40));

    // At the right edge the label ends at the view's edge.
    SelectRectLayout c = layoutFor({1400, 100, 40, 40}, kView, m);
    EXPECT_EQ(c.qualityView.right(), 1440);
}

TEST(OverlayGeometry, TypedSizeSpreadsAroundTheCentreWithinTheView)
{
    struct Case { QRectF current; QSizeF typed; QRectF result; };
    const Case cases[] = {
        {{100, 100, 200, 100}, {5, 5}, {190, 140, 20, 20}},         // smallest size, old centre kept
        {{100, 100, 200, 100}, {5000, 5000}, {0, 0, 1440, 900}},    // the whole view at most
        {{0, 100, 200, 100}, {400, 100}, {0, 100, 400, 100}},       // at the left edge: grows right only
        {{1340, 800, 100, 100}, {300, 300}, {1140, 600, 300, 300}}, // at the top-right: grows down-left
        {{100, 100, 200, 100}, {301, 100}, {49.5, 100, 301, 100}},  // not yet rounded
    };
    for (const Case &c : cases)
        EXPECT_EQ(typedCropRect(c.current, c.typed, kView), c.result) << c.current << c.typed;
}

TEST(OverlayGeometry, HandleDragsStopAtTheSmallestSideAndTheViewEdges)
{
    const Edges e{100, 100, 300, 200};
    struct Case { Grab grab; float dx, dy; Edges out; };
    const Case cases[] = {
        {Grab::L, 500, 0, {280, 100, 300, 200}},    // left handle to the right: 20 wide
        {Grab::L, -500, 0, {0, 100, 300, 200}},     // past the left edge: x = 0
        {Grab::LT, -10, 1000, {90, 100, 300, 900}}, // top to the view's top
        {Grab::LB, 0, 500, {100, 180, 300, 200}},
        {Grab::RT, 5000, -500, {100, 100, 1440, 120}},
        {Grab::R, -500, 0, {100, 100, 120, 200}},
        {Grab::RB, 7, -500, {100, 0, 307, 200}},
        {Grab::T, 99, 3, {100, 100, 300, 203}},
        {Grab::B, 99, -3, {100, 97, 300, 200}},
        {Grab::Move, -5000, 5000, {0, 800, 200, 900}}, // into a corner, same size
        {Grab::Move, 12, -4, {112, 96, 312, 196}},
    };
    for (const Case &c : cases) {
        const Edges got = dragEdges(c.grab, e, c.dx, c.dy, kView);
        EXPECT_EQ(got, c.out) << int(c.grab) << " " << got.L << "," << got.B << "," << got.R << "," << got.T;
    }
}

TEST(OverlayGeometry, AspectLockSizesAndDrags)
{
    EXPECT_EQ(minSizeForLockScale({16, 9}), QSizeF(36, 20));
    EXPECT_EQ(maxSizeForLockScale({16, 9}, kView), QSizeF(1440, 810));

    const QSizeF lock(16, 9);
    const Edges o{100, 100, 260, 190}; // 160 x 90
    // The right handle 80 further: 240 wide, the height follows, the top edge stays.
    const Edges r = lockEdges(Grab::R, o, dragEdges(Grab::R, o, 80, 0, kView), lock, kView);
    EXPECT_EQ(r, (Edges{100, 55, 340, 190}));
    // The left-top handle: the smaller scale of the two sides wins.
    const Edges lt = lockEdges(Grab::LT, o, dragEdges(Grab::LT, o, -160, 10, kView), lock, kView);
    EXPECT_EQ(lt, (Edges{260 - 178, 100, 260, 200}));
    // The bottom handle shrinks to the smallest size of the proportion at most.
    const Edges b = lockEdges(Grab::B, o, dragEdges(Grab::B, o, 0, 500, kView), lock, kView);
    EXPECT_EQ(b.R - b.L, 36);
    EXPECT_EQ(b.T - b.B, 20);
    // A typed width under the lock sets the height from the proportion; the width is bounded by the
    // right edge's distance from the view's left edge (260 here).
    EXPECT_EQ(roundedRect(typedCropRect(o.rect(), {320, 90}, kView, lock)), QRectF(50, 72, 260, 146));
    // Only the height typed: the width follows it.
    EXPECT_EQ(roundedRect(typedCropRect(o.rect(), {160, 180}, kView, lock)), QRectF(20, 55, 320, 180));
}
