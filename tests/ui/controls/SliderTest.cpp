// The slider: value <-> knob position, mouse phases, disabled input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ControlsTestSupport.h"
#include "ui/controls/ProgressView.h"
#include "ui/controls/SliderGeometry.h"

using namespace zv;
using zv::kit::SliderGeometry;

// Checks the slider from its arithmetic up to its mouse handling. SliderGeometry turns a pointer
// position into a value and a value into the filled part, the rest and the knob, in a y-up frame.
// ProgressView is then sent mouse events directly and must report a clamped value with the phase
// of each event, and give its rectangles in Qt's y-down frame. The last test lets the block
// destroy the slider during a press.
TEST(SliderGeometry, PointerPositionToValue)
{
    // The knob's centre travels from 10 to 110, so the value is (pos - 10) / 100: 35 gives 0.25,
    // while 5 and 115 are clamped to the ends.
    const SliderGeometry h(QSizeF(120, 20), 4, QSizeF(12, 12), false); // L = 100
    struct Case {
        qreal pos;
        float value;
    } cases[] = {{-30, 0}, {5, 0}, {10, 0}, {60, 0.5f}, {35, 0.25f}, {110, 1}, {115, 1}, {400, 1}};
    for (const Case &c : cases)
        EXPECT_FLOAT_EQ(h.valueAt(c.pos), c.value) << "pos " << c.pos;

    // Too short to travel: 0, never NaN or infinity handed to a volume.
    for (qreal length : {0.0, 12.0, 20.0}) {
        // With 10 taken at each end as above, these lengths leave -20, -8 and 0 to travel. At
        // length 20 the probe at 13 would then divide 3 by zero.
        const SliderGeometry tiny(QSizeF(length, 10), 4, QSizeF(8, 8), false);
        const float v = tiny.valueAt(length / 2 + 3);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(v, 0.0f) << "length " << length;
    }
}

TEST(SliderGeometry, ValueToPartsHorizontalAndVertical)
{
    // Length 120 (L = 100), track 4 thick, knob 12: rectangles in the y-up frame.
    const SliderGeometry h(QSizeF(120, 20), 4, QSizeF(12, 12), false);
    const SliderGeometry v(QSizeF(20, 120), 4, QSizeF(12, 12), true);
    // P is the knob's distance from its low end in whole points: the value is clamped to 0..1,
    // multiplied by 100 and rounded. NaN ends at 0.
    struct Case {
        float value;
        qreal P;
    } cases[] = {
        {0, 0}, {1, 100}, {0.5f, 50}, {-0.5f, 0}, {1.7f, 100},
        {0.125f, 12}, {0.135f, 14}, // 12.5 rounds to even 12; 13.5 to even 14
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const auto lh = h.layout(c.value);
        // The two parts meet at the knob's centre. For 0.5, P is 50: filled runs from 5 to 60, the
        // rest from 60 to 115, and the centre is at 60.
        EXPECT_EQ(lh.filled, QRectF(5, 8, c.P + 5, 4));
        EXPECT_EQ(lh.rest, QRectF(c.P + 10, 8, 105 - c.P, 4));
        EXPECT_EQ(lh.knob.center(), QPointF(c.P + 10, 10));
        EXPECT_EQ(lh.knob.size(), QSizeF(12, 12));
        const auto lv = v.layout(c.value);
        EXPECT_EQ(lv.filled, QRectF(8, 5, 4, c.P + 5)); // filled part at the bottom
        EXPECT_EQ(lv.rest, QRectF(8, c.P + 10, 4, 105 - c.P));
        EXPECT_EQ(lv.knob.center(), QPointF(10, c.P + 10));
    }
    // The track always spans 5 .. length - 5.
    EXPECT_EQ(h.layout(0.3f).rest.right(), 115);
}

TEST(ProgressView, MouseSequenceReportsPhasesAndClampedValues)
{
    ProgressView slider;
    slider.resize(120, 20);
    EXPECT_FLOAT_EQ(slider.currentValue(), 1.0f);
    // The orientation follows from the size alone: 120 by 20 is horizontal, and 20 by 120 in the
    // next test is vertical.
    EXPECT_FALSE(slider.isVertical());
    std::vector<std::pair<float, ProgressViewState>> calls;
    slider.setValueHander([&](float value, ProgressViewState state) { calls.emplace_back(value, state); });

    // The positions map to 0.5, 0.25, 0, 1 and 1. The drag to 500 lies far outside the widget and
    // is still reported, clamped to the end.
    test::press(&slider, {60, 10});
    test::drag(&slider, {35, 10});
    test::drag(&slider, {0, 10});
    test::drag(&slider, {500, 10});
    test::release(&slider, {110, 10});
    const std::vector<std::pair<float, ProgressViewState>> expected = {
        {0.5f, ProgressViewState::MouseDown}, {0.25f, ProgressViewState::Dragged}, {0.0f, ProgressViewState::Dragged},
        {1.0f, ProgressViewState::Dragged},   {1.0f, ProgressViewState::MouseUp},
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(slider.state(), ProgressViewState::MouseUp);

    // setCurrentValue moves the knob (Qt frame) without calling the block, and clamps.
    calls.clear();
    slider.setCurrentValue(-3);
    EXPECT_EQ(slider.currentValue(), 0.0f);
    EXPECT_EQ(slider.barFrame().center(), QPointF(10, 10));
    slider.setCurrentValue(7);
    EXPECT_EQ(slider.currentValue(), 1.0f);
    // Even at full value the track runs on from the knob's centre at 110 to its end at 115.
    EXPECT_EQ(slider.rightFrame().width(), 5);
    EXPECT_TRUE(calls.empty());
}

TEST(ProgressView, VerticalRunsBottomToTopAndDisabledTakesNoInput)
{
    QWidget window;
    auto *slider = new ProgressView(&window);
    slider->resize(20, 120);
    EXPECT_TRUE(slider->isVertical());
    int calls = 0;
    slider->setValueHander([&](float, ProgressViewState) { ++calls; });

    test::press(slider, {10, 90}); // 30 from the bottom
    // The pointer is 120 - 90 = 30 from the bottom, so the value is (30 - 10) / 100.
    EXPECT_FLOAT_EQ(slider->currentValue(), 0.2f);
    // P is 20, so the filled part runs from 5 to 30 above the bottom. In Qt's frame its top is at
    // 120 - 30 = 90.
    EXPECT_EQ(slider->leftFrame(), QRectF(8, 120 - 5 - 25, 4, 25)); // filled part at the bottom in Qt's frame
    test::release(slider, {10, 90});
    EXPECT_EQ(calls, 2);

    // Disabling stops only the mouse: the value can still be set from code, as the last two lines
    // show.
    slider->setEnabled(false);
    test::press(slider, {10, 10});
    test::release(slider, {10, 10});
    EXPECT_FLOAT_EQ(slider->currentValue(), 0.2f);
    EXPECT_EQ(calls, 2);
    slider->setCurrentValue(0.9f);
    EXPECT_FLOAT_EQ(slider->currentValue(), 0.9f);
}

TEST(ProgressView, BlockThatFreesTheSliderDoesNotCrashIt)
{
    auto *window = new QWidget;
    auto *slider = new ProgressView(window);
    slider->resize(120, 20);
    int calls = 0;
    slider->setValueHander([&](float, ProgressViewState) {
        ++calls;
        // The slider is a child of the window, so it is destroyed inside its own press handling
        // and must not use its members afterwards. The count is raised first because the block may
        // go together with the slider.
        delete window; // the owner goes away inside the block
    });
    test::press(slider, {60, 10});
    EXPECT_EQ(calls, 1);
}
