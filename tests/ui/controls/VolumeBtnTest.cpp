// The volume button: mute and level rules, the slider window and its closing by clicks.
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ControlsTestSupport.h"
#include "ui/base/KitImages.h"
#include "ui/controls/VolumeBtn.h"
#include "ui/controls/VolumeState.h"

using namespace zv;
using zv::kit::VolumeState;

// Each row replays its steps in order on a new VolumeState, so no row depends on another. The rows
// pin the mute limit on both sides: a level of 0.001 is still off, while 0.0011 is on.
TEST(VolumeState, CallSequences)
{
    using Step = std::function<void(VolumeState &)>;
    // These helpers wrap one call each, so a table row can hold a whole sequence as data. The
    // argument is captured by copy because the step runs long after the helper has returned.
    auto vol = [](float v) -> Step { return [v](VolumeState &s) { s.setVolume(v); }; };
    auto audio = [](bool on) -> Step { return [on](VolumeState &s) { s.setAudioEnabled(on); }; };
    auto slide = [](float v) -> Step { return [v](VolumeState &s) { s.sliderMoved(v); }; };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        // latest is the level that switching on restores. setVolume changes it, and so does a drag
        // that mutes, but a drag that stays on does not: 0.6 then a slide to 0.4 gives volume 0.4
        // and latest still 0.6.
        float slider, volume, latest;
        bool on;
    } cases[] = {
        {"new button", {}, 1.0f, 0.0f, 1.0f, false},
        {"volume 0 mutes", {vol(0)}, 0, 0, 0, false},
        {"volume 0 then on restores 0", {vol(0), audio(true)}, 0, 0, 0, true},
        {"0.5, off, on restores 0.5", {vol(0.5f), audio(false), audio(true)}, 0.5f, 0.5f, 0.5f, true},
        {"off keeps the level", {vol(0.8f), audio(false)}, 0, 0.8f, 0.8f, false},
        {"0.001 is muted", {vol(0.001f)}, 0, 0.001f, 0.001f, false},
        {"0.0011 is on", {vol(0.0011f)}, 0.0011f, 0.0011f, 0.0011f, true},
        {"drag to 0.001 mutes", {vol(0.6f), slide(0.001f)}, 0, 0.001f, 0.001f, false},
        {"drag to zero mutes", {vol(0.6f), slide(0.3f), slide(0)}, 0, 0, 0, false},
        // Unmuting by a drag moves the knob to the remembered level for that one event.
        {"drag up while muted unmutes", {vol(0.6f), audio(false), slide(0.0011f)}, 0.6f, 0.0011f, 0.6f, true},
        {"drag within on", {vol(0.6f), slide(0.4f)}, 0.4f, 0.4f, 0.6f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VolumeState s;
        for (const Step &step : c.steps)
            step(s);
        // Once muted, the knob reads 0 although the level is kept: 0.8 then off gives slider 0 and
        // volume 0.8. The new button is the exception, being off with its knob at 1.
        EXPECT_FLOAT_EQ(s.sliderValue(), c.slider);
        EXPECT_FLOAT_EQ(s.volume(), c.volume);
        EXPECT_FLOAT_EQ(s.latestValue(), c.latest);
        EXPECT_EQ(s.audioEnabled(), c.on);
        // The picture depends on the on/off flag alone, so 0.0011 already shows the sounding one.
        EXPECT_EQ(s.imageName(), c.on ? "record_ic_sound.pdf" : "record_ic_sound_none.pdf");
    }
}

// The centre of the button is x 112, so a 32 wide window starts at 112 - 16 = 96. Its bottom is
// 124 - 15 = 109, and its size passes through unchanged.
TEST(VolumeState, PopupIsCentredAboveTheButton)
{
    // y-up screen frame: the button's top edge is at y 124; the window's bottom edge 15 below it.
    EXPECT_EQ(kit::volumePopupFrame(QRectF(100, 100, 24, 24), QSizeF(32, 120)), QRectF(96, 109, 32, 120));
}

// Shows a button at level 0.6 in a small window and records what its hander receives, in order.
struct VolumeBtnTest : ::testing::Test {
    QWidget window;
    // The window is declared first, so it exists when the button is made as its child. Being the
    // parent, it also deletes the button.
    VolumeBtn *button = new VolumeBtn(&window);
    std::vector<std::pair<float, ProgressViewState>> calls;
    VolumeBtnTest()
    {
        window.resize(200, 100);
        button->setGeometry(80, 40, 24, 24);
        window.show();
        button->setVolume(0.6f);
        button->setValueHander([this](float v, ProgressViewState s) { calls.emplace_back(v, s); });
    }
    ProgressView *slider() { return button->sliderView(); }
    // Turns a level into a point on the slider, whose y grows downwards and whose track stops 10
    // short of both ends. At a height of 104, level 0 is y 94, 0.5 is y 52 and 1 is y 10.
    QPointF at(float value) { return {10, slider()->height() - (10 + value * (slider()->height() - 20))}; }
};

TEST_F(VolumeBtnTest, DraggingTheSliderMutesAndUnmutes)
{
    EXPECT_TRUE(calls.empty()); // setVolume does not report
    EXPECT_TRUE(button->isChecked());
    EXPECT_FALSE(kit::kitPixmap(button->imageName(), {24, 24}).isNull());
    button->click();
    ASSERT_TRUE(button->isExpend());
    ASSERT_EQ(calls.size(), 1u); // opening reports (volume, mouse up) with nothing moved
    EXPECT_FLOAT_EQ(calls[0].first, 0.6f);
    EXPECT_EQ(calls[0].second, ProgressViewState::MouseUp);
    EXPECT_TRUE(button->isExpend()); // a click toggles the window, not the sound
    EXPECT_TRUE(button->audioEnabled());

    calls.clear();
    // The press itself reports the level under the pointer, so calls[0] is 0.5 with MouseDown
    // before the first drag.
    test::press(slider(), at(0.5f));
    test::drag(slider(), at(0)); // drag to zero
    EXPECT_FALSE(button->audioEnabled());
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->imageName(), "record_ic_sound_none.pdf");
    EXPECT_FALSE(kit::kitPixmap(button->imageName(), {24, 24}).isNull());
    EXPECT_FLOAT_EQ(slider()->currentValue(), 0);
    test::drag(slider(), at(0.25f)); // and up again: on, knob at the level remembered at the mute (0)
    EXPECT_TRUE(button->audioEnabled());
    test::release(slider(), at(0.25f));
    // Press, two drags and release make one report each. The count is asserted because calls[3] is
    // read below.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], std::make_pair(0.5f, ProgressViewState::MouseDown));
    EXPECT_EQ(calls[1], std::make_pair(0.0f, ProgressViewState::Dragged));
    EXPECT_EQ(calls[3].second, ProgressViewState::MouseUp);
    // The release level is compared with the button's own volume, so the hander and the button
    // must agree on where the drag ended.
    EXPECT_FLOAT_EQ(button->volume(), calls[3].first);
}

TEST_F(VolumeBtnTest, ClicksOutsideCloseTheSliderWindowInsideDoNot)
{
    QWidget other;
    other.resize(50, 50);
    other.show();
    button->click();
    ASSERT_TRUE(button->sliderWindow()->isVisible());
    // QRect::bottom() is top + height - 1, hence the + 1. Global y grows downwards here, so the
    // window ends 15 below the button's top edge, the same overlap that volumePopupFrame gives.
    EXPECT_DOUBLE_EQ(button->sliderWindow()->geometry().bottom() + 1, button->mapToGlobal(QPoint(0, 0)).y() + 15);

    test::click(button->sliderCV(), {2, 2}); // inside the slider window
    EXPECT_TRUE(button->isExpend());
    // A press without a release is enough to close the window.
    test::press(&window, {5, 5}); // elsewhere in the button's own window
    EXPECT_FALSE(button->isExpend());
    EXPECT_FALSE(button->sliderWindow()->isVisible());

    // One click opens it again, which holds only if the outside press also reset the button's
    // expanded state.
    button->click();
    test::press(&other, {5, 5}); // another window of the program
    EXPECT_FALSE(button->isExpend());
}

// The hander deletes the button's parent, and so the button, while the slider is still handling
// the press. Code that runs after the hander must not touch the button or its slider.
TEST_F(VolumeBtnTest, HanderThatFreesTheWindowDoesNotCrashTheButton)
{
    auto *owner = new QWidget;
    auto *own = new VolumeBtn(owner);
    own->setVolume(1);
    // A QPointer becomes null when its object is destroyed, so it can be tested after the delete,
    // unlike the raw pointers beside it.
    QPointer<QWidget> sliderWindow = own->sliderWindow();
    ProgressView *ownSlider = own->sliderView();
    own->setValueHander([&](float, ProgressViewState) { delete owner; });
    // The slider window is not opened here, so the slider gets its size by hand. With a height of
    // 104, y 50 falls well inside the track.
    ownSlider->resize(20, 104);
    test::press(ownSlider, {10, 50});
    EXPECT_TRUE(sliderWindow.isNull()); // went with its button
}
