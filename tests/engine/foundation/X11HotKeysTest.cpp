// Global hot keys on the test display: synthetic key presses through XTEST, grabs checked from a second
// X client.
#include "engine/GeneralSettings.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"

#include "support/EventLoop.h"
#include "support/XTestClient.h"

#include <QTemporaryDir>

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace zv;
using zv::test::waitUntil;

namespace {

using OtherClient = zv::test::XTestClient;

// Collects each hot key notification in presses, in order of arrival. The tests send keys through
// client, a separate X connection, and then wait for the list to grow.
class X11HotKeys : public ::testing::Test {
protected:
    struct Press {
        std::uint32_t keyCode, mask;
    };
    void SetUp() override
    {
        ASSERT_TRUE(client.ok()) << "no X display";
        token = NotificationCenter::defaultCenter().addObserver(kHotKeyReceivedNotificationKey, [this](const Notification &n) {
            // Stays false after a single delivery off the main thread, so one check at the end of
            // a test covers every press.
            onMain = onMain && Dispatch::isMainThread();
            presses.push_back({n.userInfo.value(kHotKeyIDKey).toUInt(), n.userInfo.value(kModifiersKey).toUInt()});
        });
    }
    // The observer captures this, so it has to go before the fixture does.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token); }
    // Waits for one more press than expected to show that exactly `count` came.
    bool pressesSettleAt(size_t count)
    {
        // The result is ignored because a timeout is the good case. For a count of 3 the wait ends
        // early on a fourth press, or after half a second with three.
        waitUntil([&] { return presses.size() > count; }, 0.5);
        return presses.size() == count;
    }

    QTemporaryDir dir;
    // Takes its path from dir, so it must stay declared after it.
    UserDefaults store{dir.filePath("d.ini")};
    OtherClient client;
    std::vector<Press> presses;
    bool onMain = true;
    NotificationCenter::Token token = 0;
};

} // namespace

TEST_F(X11HotKeys, PressesOfTheDefaultShortcutsPostTheirKeyCodeAndMask)
{
    GeneralSettings s(store, dir.filePath("base"));
    // Built on s and declared after it, so it is destroyed first.
    SettingsEffects effects(s);
    s.setRegistShortCuts(true);
    client.sync();

    client.chord(XK_Control_L, XK_KP_2);
    ASSERT_TRUE(waitUntil([&] { return presses.size() == 1; }, 30));
    EXPECT_EQ(presses[0].keyCode, 84u);
    EXPECT_EQ(presses[0].mask, 256u);

    // The main-row key gives another key code with the same mask, so the receiver can tell the two
    // presses apart.
    client.chord(XK_Control_L, XK_1);
    ASSERT_TRUE(waitUntil([&] { return presses.size() == 2; }, 30));
    EXPECT_EQ(presses[1].keyCode, 18u);
    EXPECT_EQ(presses[1].mask, 256u);

    // With Num Lock on the same shortcut still works.
    client.key(XK_Num_Lock, true);
    client.key(XK_Num_Lock, false);
    client.sync();
    // Without this check a lock that did not switch on would turn the next chord into a repeat of
    // the first case.
    EXPECT_TRUE(client.modifierState() & XCB_MOD_MASK_2); // Num Lock is on
    client.chord(XK_Control_L, XK_KP_2);
    // Num Lock goes off again before the next assertion, since its state belongs to the display
    // and would otherwise carry over into later tests.
    client.key(XK_Num_Lock, true);
    client.key(XK_Num_Lock, false);
    client.sync();
    ASSERT_TRUE(waitUntil([&] { return presses.size() == 3; }, 30));
    EXPECT_EQ(presses[2].keyCode, 84u);

    // A key without the shortcut's modifier is not a hot key.
    client.key(XK_1, true);
    client.key(XK_1, false);
    client.sync();
    EXPECT_TRUE(pressesSettleAt(3));
    EXPECT_TRUE(onMain);
}

TEST_F(X11HotKeys, AHeldShortcutIsOnePress)
{
    GeneralSettings s(store, dir.filePath("base"));
    SettingsEffects effects(s);
    s.setRegistShortCuts(true);
    client.key(XK_Control_L, true);
    client.key(XK_2, true);
    client.sync();
    zv::test::spin(1.5); // longer than the server's auto-repeat delay
    // Both keys go up before anything is asserted, so a failure can't leave them held on the
    // display.
    client.key(XK_2, false);
    client.key(XK_Control_L, false);
    client.sync();
    ASSERT_TRUE(waitUntil([&] { return !presses.empty(); }, 30));
    ASSERT_TRUE(pressesSettleAt(1)) << presses.size() << " presses";
    client.chord(XK_Control_L, XK_2); // a new press counts again
    EXPECT_TRUE(waitUntil([&] { return presses.size() == 2; }, 30));
}

TEST_F(X11HotKeys, NothingIsGrabbedAfterTheSwitchGoesOff)
{
    GeneralSettings s(store, dir.filePath("base"));
    SettingsEffects effects(s);
    // Set before the switch goes on, so the grab is made for this combination instead of the
    // default one.
    s.setPausingCuts(QStringList{"⌃", "⌥", "⇧", "⌘", "a"});
    s.setRegistShortCuts(true);
    const std::uint16_t ctrl = XCB_MOD_MASK_CONTROL;
    // X refuses a grab that another client already holds for the same key and modifiers, so a
    // failed grab here shows that the program holds it.
    EXPECT_FALSE(client.canGrab(XK_2, ctrl));
    EXPECT_FALSE(client.canGrab(XK_KP_2, ctrl | XCB_MOD_MASK_2)); // the Num Lock variant is held too
    EXPECT_FALSE(client.canGrab(XK_a, ctrl | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4));

    // The first three modifiers are held around the chord, so all four are down at the moment the
    // letter is pressed.
    client.key(XK_Super_L, true);
    client.key(XK_Alt_L, true);
    client.key(XK_Shift_L, true);
    client.chord(XK_Control_L, XK_a);
    client.key(XK_Shift_L, false);
    client.key(XK_Alt_L, false);
    client.key(XK_Super_L, false);
    client.sync();
    ASSERT_TRUE(waitUntil([&] { return presses.size() == 1; }, 30));
    // 0 is the real key code expected for this letter, not a sign of a missing value. The mask
    // 6912 is 4096 + 2048 + 512 + 256, four bits for four modifiers, with 256 again standing for
    // Control.
    EXPECT_EQ(presses[0].keyCode, 0u);
    EXPECT_EQ(presses[0].mask, 6912u);

    s.setRegistShortCuts(false);
    // A reference of 0 marks an empty slot.
    for (HotKeyRef ref : s.pausingHotKeyRef())
        EXPECT_EQ(ref, 0u);
    for (HotKeyRef ref : s.stopHotKeyRef())
        EXPECT_EQ(ref, 0u);
    EXPECT_TRUE(client.canGrab(XK_2, ctrl));
    EXPECT_TRUE(client.canGrab(XK_KP_2, ctrl));
    // The variants with lock modifiers have to be given back too, not just the plain combination.
    EXPECT_TRUE(client.canGrab(XK_KP_2, ctrl | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK));
    EXPECT_TRUE(client.canGrab(XK_a, ctrl | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4));
    client.chord(XK_Control_L, XK_2);
    EXPECT_TRUE(pressesSettleAt(1));
}

TEST_F(X11HotKeys, ACombinationHeldByAnotherProgramLeavesItsSlotEmpty)
{
    // Taken before the switch goes on, so the program's own grab of this one combination is
    // refused while the other three succeed.
    ASSERT_TRUE(client.grab(XK_KP_1, XCB_MOD_MASK_CONTROL));
    GeneralSettings s(store, dir.filePath("base"));
    SettingsEffects effects(s);
    s.setRegistShortCuts(true);
    EXPECT_NE(s.pausingHotKeyRef()[0], 0u); // main-row 1
    EXPECT_EQ(s.pausingHotKeyRef()[1], 0u); // keypad 1 is taken
    EXPECT_NE(s.stopHotKeyRef()[0], 0u);
    EXPECT_NE(s.stopHotKeyRef()[1], 0u);
    // The main-row key keeps working although its keypad twin is taken.
    client.chord(XK_Control_L, XK_1);
    ASSERT_TRUE(waitUntil([&] { return presses.size() == 1; }, 30));
    EXPECT_EQ(presses[0].keyCode, 18u);
}
