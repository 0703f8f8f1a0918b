// The overlay's picking and adjusting rules on a fake desktop of two screens: gestures, handle drags,
// cancelling, the event dispatch, the visibility of its parts and the rectangle handed to the recorder.
#include <gtest/gtest.h>

#include "FakeDesktop.h"
#include "screen/overlay/SelectRectModel.h"

using namespace zv::overlay;
using namespace zv::overlay::test;

namespace {

struct Call {
    bool finished;
    std::uint32_t window;
    QRectF rect;
    bool operator==(const Call &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Call &c)
{
    return os << "(" << c.finished << ", " << c.window << ", " << c.rect << ")";
}

// Global y-up positions: on the left screen unless x >= 1920.
OverlayEvent ev(OverlayEvent::Kind kind, QPointF global, OverlayEvent::Origin origin = OverlayEvent::OverlayWindow)
{
    OverlayEvent e;
    e.kind = kind;
    e.global = global;
    e.origin = origin;
    return e;
}

OverlayEvent key(bool escape, bool modifiers = false, OverlayEvent::Origin origin = OverlayEvent::OverlayWindow)
{
    OverlayEvent e;
    e.kind = OverlayEvent::KeyDown;
    e.escape = escape;
    e.modifiers = modifiers;
    e.origin = origin;
    return e;
}

class SelectRectModelTest : public ::testing::Test {
protected:
    FakeDesktop desk;
    std::unique_ptr<SelectRectModel> model;
    std::vector<Call> calls;
    int quits = 0;

    void SetUp() override
    {
        // A normal window, a window covering the whole left screen (skipped), a menu (not pickable),
        // and one window on the right screen that reaches past its right edge.
        desk.windowList = {
            {5, {200, 300, 400, 300}, true, true},
            {6, {1700, 500, 400, 200}, true, false},
            {8, {3000, 100, 1000, 400}, true, true},
            {7, {0, 0, 1920, 1080}, true, true},
        };
        model = std::make_unique<SelectRectModel>(desk);
        calls.clear();
        quits = 0;
        model->selectHander = [this](bool f, std::uint32_t w, QRectF r) { calls.push_back({f, w, r}); };
        model->quitHander = [this] { ++quits; };
    }

    void drag(QPointF from, QPointF to)
    {
        model->handleLocal(ev(OverlayEvent::LeftDown, from));
        model->handleLocal(ev(OverlayEvent::LeftDragged, (from + to) / 2));
        model->handleLocal(ev(OverlayEvent::LeftDragged, to));
        model->handleLocal(ev(OverlayEvent::LeftUp, to));
    }
    void click(QPointF at) { drag(at, at); }
};

} // namespace

TEST_F(SelectRectModelTest, StartsHoveringWithNothingShown)
{
    EXPECT_TRUE(model->enabled());
    EXPECT_FALSE(model->didFinishPicker());
    EXPECT_EQ(model->cropRect(), QRectF());
    EXPECT_TRUE(model->handlesHidden());
    EXPECT_TRUE(model->moveViewHidden());
    EXPECT_TRUE(model->qualityHidden());
    EXPECT_TRUE(model->windowAlertHidden());
    EXPECT_FALSE(model->markerHidden());
    EXPECT_FALSE(model->hintHidden());
    EXPECT_TRUE(model->monitoring());
    EXPECT_EQ(model->minSize(), QSizeF(20, 20));
    EXPECT_EQ(model->maxSize(), QSizeF(1920, 1080));
}

TEST_F(SelectRectModelTest, HoveringOffersTheWindowOrTheScreenUnderThePointer)
{
    struct Case { QPointF at; QRectF rect; };
    const Case cases[] = {
        {{300, 400}, {200, 300, 400, 300}}, // the window
        {{1000, 900}, {0, 0, 1920, 1080}},  // the full-screen window is skipped: the whole screen
        {{1800, 600}, {0, 0, 1920, 1080}},  // a menu is never offered
    };
    for (const Case &c : cases) {
        calls.clear();
        model->handleLocal(ev(OverlayEvent::Moved, c.at));
        EXPECT_EQ(model->cropRect(), c.rect) << c.at;
        EXPECT_EQ(calls, (std::vector<Call>{{false, 0, c.rect}}));
    }
    // Onto the right screen: the overlay's window follows the pointer there, and the window is offered
    // relative to that screen, not clipped to it.
    model->handleLocal(ev(OverlayEvent::Moved, {3100, 200}, OverlayEvent::OtherProgram));
    EXPECT_EQ(desk.frame, QRectF(1920, 0, 1920, 1080));
    EXPECT_EQ(model->cropRect(), QRectF(1080, 100, 1000, 400));
    // Moving within the same screen does not move it again.
    model->handleLocal(ev(OverlayEvent::Moved, {3000, 900}));
    EXPECT_EQ(desk.moves, 1);
}

TEST_F(SelectRectModelTest, ClicksAndDrawnRegionsConfirmASelection)
{
    struct Case { const char *name; QPointF from, to; std::uint32_t window; QRectF rect; };
    const Case cases[] = {
        {"click on a window", {300, 400}, {300, 400}, 5, {200, 300, 400, 300}},
        {"click on the desktop", {1000, 900}, {1000, 900}, 0, {0, 0, 1920, 1080}},
        {"15 x 200 drawn is a click", {300, 380}, {315, 580}, 5, {200, 300, 400, 300}},
        {"100 x 100 drawn", {900, 100}, {1000, 200}, 0, {900, 100, 100, 100}},
        {"drawn from top right to bottom left", {1000, 200}, {900, 100}, 0, {900, 100, 100, 100}},
    };
    for (const Case &c : cases) {
        SetUp();
        model->handleLocal(ev(OverlayEvent::Moved, c.from));
        calls.clear();
        drag(c.from, c.to);
        EXPECT_TRUE(model->didFinishPicker()) << c.name;
        EXPECT_EQ(model->selectWindow(), c.window) << c.name;
        EXPECT_EQ(model->cropRect(), c.rect) << c.name;
        EXPECT_EQ(model->selectRect(), c.rect) << c.name;
        EXPECT_EQ(model->displayID(), kLeftDisplay) << c.name;
        EXPECT_EQ(calls.back(), (Call{true, c.window, c.rect})) << c.name;
        EXPECT_FALSE(model->handlesHidden()) << c.name;
        EXPECT_EQ(model->windowAlertHidden(), c.window == 0) << c.name;
        EXPECT_EQ(model->moveViewHidden(), c.window != 0 || c.rect == QRectF(0, 0, 1920, 1080)) << c.name;
    }
}

TEST_F(SelectRectModelTest, RegionDrawnAcrossTwoScreensStaysOnTheOverlaysScreen)
{
    model->handleLocal(ev(OverlayEvent::Moved, {1800, 500}));
    drag({1800, 500}, {2500, 300}); // the button goes up on the right screen
    EXPECT_EQ(model->cropRect(), QRectF(1800, 300, 120, 200));
    EXPECT_EQ(model->displayID(), kLeftDisplay);
    const OverlayChoice choice = model->chosenArea();
    EXPECT_EQ(choice.displayID, kLeftDisplay);
    EXPECT_EQ(choice.crop, QRect(1800, 300, 120, 200));
}

TEST_F(SelectRectModelTest, ChosenAreaIsClippedToItsDisplay)
{
    model->handleLocal(ev(OverlayEvent::Moved, {3100, 200}, OverlayEvent::OtherProgram));
    click({3100, 200});
    ASSERT_EQ(model->selectWindow(), 8u);
    EXPECT_EQ(model->cropRect(), QRectF(1080, 100, 1000, 400)); // the window, past the screen's edge
    model->setCancelWindowRecord(true);                          // recorded as a custom area
    const OverlayChoice choice = model->chosenArea();
    EXPECT_EQ(choice.displayID, kRightDisplay);
    EXPECT_EQ(choice.crop, QRect(1080, 100, 840, 400));
}

TEST_F(SelectRectModelTest, HandlesAdjustAConfirmedArea)
{
    drag({500, 500}, {700, 600}); // (500, 500, 200, 100)
    const QRectF start = model->cropRect();
    struct Case { Grab grab; QPointF by; QRectF rect; };
    const Case cases[] = {
        {Grab::L, {400, 0}, {680, 500, 20, 100}},        // left handle to the right: 20 wide
        {Grab::L, {-900, 0}, {0, 500, 700, 100}},        // past the view's left edge: x = 0
        {Grab::RT, {30, 2000}, {500, 500, 230, 580}},
        {Grab::Move, {-5000, -5000}, {0, 0, 200, 100}},  // into a corner, the size kept
        {Grab::Move, {15, 10}, {515, 510, 200, 100}},
    };
    for (const Case &c : cases) {
        model->setCropRect(start);
        model->setSelectRect(start);
        const QPointF at = c.grab == Grab::Move ? start.center() + QPointF(30, 20)
                                                : model->layout().handles[int(c.grab)].center();
        calls.clear();
        model->handleLocal(ev(OverlayEvent::LeftDown, at));
        EXPECT_EQ(model->grabbed(), c.grab);
        model->handleLocal(ev(OverlayEvent::LeftDragged, at + c.by));
        model->handleLocal(ev(OverlayEvent::LeftUp, at + c.by));
        EXPECT_EQ(model->cropRect(), c.rect) << int(c.grab) << c.by;
        EXPECT_EQ(model->selectRect(), c.rect);
        EXPECT_EQ(model->grabbed(), Grab::None);
        EXPECT_EQ(calls.back(), (Call{true, 0, c.rect}));
    }
    // A press outside the rectangle and its handles changes nothing.
    model->handleLocal(ev(OverlayEvent::LeftDown, {1500, 1000}));
    EXPECT_EQ(model->grabbed(), Grab::None);
}

TEST_F(SelectRectModelTest, WindowPickTurnsIntoAnAreaOnlyByHandlesOrTypedSizes)
{
    click({300, 400});
    ASSERT_EQ(model->selectWindow(), 5u);
    // Inside the window's rectangle away from the handles: no move.
    model->handleLocal(ev(OverlayEvent::LeftDown, {250, 350}));
    EXPECT_EQ(model->grabbed(), Grab::None);
    model->handleLocal(ev(OverlayEvent::LeftUp, {250, 350}));
    EXPECT_EQ(model->selectWindow(), 5u);
    // Pressing a handle and letting go without moving: an area now.
    const QPointF handle = model->layout().handles[int(Grab::T)].center();
    model->handleLocal(ev(OverlayEvent::LeftDown, handle));
    model->handleLocal(ev(OverlayEvent::LeftUp, handle));
    EXPECT_EQ(model->selectWindow(), 0u);
    EXPECT_EQ(model->cropRect(), QRectF(200, 300, 400, 300));
    EXPECT_TRUE(model->windowAlertHidden());

    // A typed size on a window pick: an area, and the window notice goes with the window.
    SetUp();
    click({300, 400});
    EXPECT_FALSE(model->windowAlertHidden());
    EXPECT_EQ(model->updateCropSize({400, 300}), QRectF(200, 300, 400, 300)); // same size: nothing
    EXPECT_EQ(model->selectWindow(), 5u);
    EXPECT_EQ(model->updateCropSize({5, 5}), QRectF(390, 440, 20, 20));
    EXPECT_EQ(model->selectWindow(), 0u);
    EXPECT_TRUE(model->windowAlertHidden());
    EXPECT_FALSE(model->moveViewHidden());
}

TEST_F(SelectRectModelTest, AChosenWindowIsFollowed)
{
    click({300, 400});
    calls.clear();
    // Any pointer move reports the window twice while it is on screen.
    model->handleLocal(ev(OverlayEvent::Moved, {1500, 100}));
    const QRectF r(200, 300, 400, 300);
    EXPECT_EQ(calls, (std::vector<Call>{{true, 0, r}, {true, 5, r}}));
    // The user drags it by its title bar (a global drag): the rectangle follows.
    desk.windowList[0].bounds = {260, 280, 400, 300};
    calls.clear();
    model->handleGlobal(ev(OverlayEvent::LeftDragged, {400, 570}, OverlayEvent::OtherProgram));
    EXPECT_EQ(model->cropRect(), QRectF(260, 280, 400, 300));
    EXPECT_EQ(calls, (std::vector<Call>{{true, 5, {260, 280, 400, 300}}}));
    // Off screen: no reports.
    desk.windowList[0].onScreen = false;
    calls.clear();
    model->handleLocal(ev(OverlayEvent::Moved, {1500, 100}));
    EXPECT_TRUE(calls.empty());
}

TEST_F(SelectRectModelTest, DispatchOfKeysAndButtons)
{
    using O = OverlayEvent;
    struct Case { const char *name; OverlayEvent e; bool enabled; bool swallowed; int quits; };
    const Case cases[] = {
        {"Escape in the overlay", key(true), true, true, 1},
        {"Escape with a modifier", key(true, true), true, false, 0},
        {"Escape while disabled", key(true), false, false, 0},
        {"another key", key(false), true, false, 0},
        {"right button in the overlay", ev(O::RightDown, {5, 5}), true, true, 1},
        {"right button while disabled", ev(O::RightDown, {5, 5}), false, false, 0},
        // Escape typed into the program's settings or scheduling window is that window's.
        {"Escape in another window of the program", key(true, false, O::OtherProgramWindow), true, false, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        model->setEnabled(c.enabled);
        EXPECT_EQ(model->handleLocal(c.e), c.swallowed) << c.name;
        EXPECT_EQ(quits, c.quits) << c.name;
    }
    // Escape grabbed from another program cancels too.
    SetUp();
    model->handleGlobal(key(true, false, O::OtherProgram));
    EXPECT_EQ(quits, 1);
    // Once a selection exists, pointer events of other program windows pass untouched, and events of
    // no window are swallowed.
    SetUp();
    click({300, 400});
    EXPECT_FALSE(model->handleLocal(ev(O::LeftDown, {250, 350}, O::OtherProgramWindow)));
    EXPECT_TRUE(model->handleLocal(ev(O::LeftDown, {250, 350}, O::NoWindow)));
}

TEST_F(SelectRectModelTest, CancellingAsksTheOwnerOnceSomethingIsChosen)
{
    std::vector<bool> hooks;
    model->monitorHook = [&](bool on) { hooks.push_back(on); };
    // Nothing chosen: the owner quits, the monitors go.
    model->cancelPickerAction();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(model->monitoring());
    EXPECT_EQ(hooks, std::vector<bool>{false});
    EXPECT_FALSE(model->handleLocal(key(true)));
    EXPECT_EQ(quits, 1);

    SetUp();
    std::function<void(bool)> reply;
    model->shouldUpdateHander = [&](bool first, std::function<void(bool)> r) {
        EXPECT_FALSE(first);
        reply = std::move(r);
    };
    click({300, 400});
    model->cancelPickerAction();
    ASSERT_TRUE(reply);
    reply(false); // the owner keeps it
    EXPECT_TRUE(model->didFinishPicker());
    EXPECT_EQ(model->selectWindow(), 5u);
    EXPECT_FALSE(model->handlesHidden());
    calls.clear();
    model->cancelPickerAction();
    reply(true); // the owner lets it go: hovering again
    EXPECT_FALSE(model->didFinishPicker());
    EXPECT_EQ(model->selectWindow(), 0u);
    EXPECT_EQ(model->selectRect(), QRectF());
    EXPECT_TRUE(model->handlesHidden());
    EXPECT_TRUE(model->windowAlertHidden());
    EXPECT_EQ(calls, (std::vector<Call>{{false, 0, QRectF(200, 300, 400, 300)}}));
    EXPECT_EQ(quits, 0);
    // A reply after the overlay is gone does nothing.
    model->cancelPickerAction(); // nothing chosen now: quits
    click({300, 400});
    model->cancelPickerAction();
    model.reset();
    reply(true);
}

TEST_F(SelectRectModelTest, DisablingHidesTheDecorationsAndIgnoresClicks)
{
    drag({500, 500}, {700, 600});
    model->setEnabled(false);
    EXPECT_TRUE(model->handlesHidden());
    EXPECT_TRUE(model->moveViewHidden());
    EXPECT_TRUE(model->qualityHidden());
    EXPECT_TRUE(model->markerHidden());
    model->handleLocal(ev(OverlayEvent::LeftDown, model->layout().handles[0].center()));
    EXPECT_EQ(model->grabbed(), Grab::None);
    model->setEnabled(true);
    EXPECT_FALSE(model->handlesHidden());
    EXPECT_FALSE(model->qualityHidden());
    model->hiddenSelectViews(true);
    EXPECT_TRUE(model->handlesHidden());
    EXPECT_TRUE(model->qualityHidden());
}
