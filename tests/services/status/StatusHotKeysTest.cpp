// Hot keys of the status item: held only while a screen recording is shown and the shortcut switch is
// on; a press becomes a pause or a stop request by the stored shortcuts.
#include "StatusTestSupport.h"

#include "services/status/HotKeyMatch.h"
#include "platform/desktop/GlobalHotKeys.h"


#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace {

class StatusHotKeys : public StatusItemTest {
protected:
    void startScreenRecording()
    {
        bar.setRecordtype(1);
        bar.setScreenRecording(true);
    }
};

using Combos = std::multiset<FakeHotKeys::Combo>;
const Combos kDefaultCombos = {{XK_1, HotKeyControl}, {XK_KP_1, HotKeyControl}, {XK_2, HotKeyControl},
                               {XK_KP_2, HotKeyControl}};

} // namespace

TEST_F(StatusHotKeys, HeldOnlyWhileAScreenRecordingIsShownAndTheSwitchIsOn)
{
    // The switch on: the keys are held from the start of the recording to its end.
    startScreenRecording();
    EXPECT_EQ(keys.combos(), kDefaultCombos);
    bar.setRecordtype(3); // a camera recording joins: nothing changes
    EXPECT_EQ(keys.combos(), kDefaultCombos);
    bar.setRecordtype(2);
    EXPECT_TRUE(keys.combos().empty());

    // The switch off: no key is taken from other programs at all.
    settings.setEnabledRecordShortCut(false);
    startScreenRecording();
    EXPECT_TRUE(bar.screenRecording());
    EXPECT_TRUE(keys.combos().empty());
    // Switched on during the recording, the keys are taken; off again, they are let go.
    settings.setEnabledRecordShortCut(true);
    bar.updateShortCuts();
    EXPECT_EQ(keys.combos(), kDefaultCombos);
    settings.setEnabledRecordShortCut(false);
    bar.updateShortCuts();
    EXPECT_TRUE(keys.combos().empty());
    bar.setScreenRecording(false);

    // A recording announced before bit 1 is set does not count.
    settings.setEnabledRecordShortCut(true);
    bar.setRecordtype(0);
    bar.setScreenRecording(true);
    EXPECT_FALSE(bar.screenRecording());
    EXPECT_TRUE(keys.combos().empty());
    bar.updateShortCuts();
    EXPECT_TRUE(keys.combos().empty());
}

TEST_F(StatusHotKeys, PressesBecomePauseOrStopRequests)
{
    startScreenRecording();
    ASSERT_TRUE(keys.press(XK_1, HotKeyControl));
    ASSERT_TRUE(keys.press(XK_KP_2, HotKeyControl));
    EXPECT_EQ(requests, (std::vector<Request>{{1, 1, ""}, {1, 2, ""}}));

    struct Case {
        const char *name;
        std::uint32_t mask, keyCode;
        QStringList pausing, stop;
        int expected; // action, -1 none
    };
    const Case cases[] = {
        {"⌘1", 256, 18, {"⌘", "1"}, {"⌘", "2"}, 1},
        {"⌘ keypad 2", 256, 84, {"⌘", "1"}, {"⌘", "2"}, 2},
        {"⌘⇧1 is neither", 256 | 512, 18, {"⌘", "1"}, {"⌘", "2"}, -1},
        {"order does not matter", 4096 | 2048, 0, {"⌘", "1"}, {"a", "⌥", "⌃"}, 2},
        {"pause equal to stop: always pause", 256, 19, {"⌘", "2"}, {"⌘", "2"}, 1},
        {"a deleted shortcut matches nothing", 256, 18, {}, {}, -1},
        {"a repeated glyph is not the key", 256, 18, {"⌘", "⌘"}, {}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.setPausingCuts(c.pausing);
        settings.setStopCuts(c.stop);
        requests.clear();
        GlobalHotKeyHandler(c.mask, c.keyCode);
        const std::vector<Request> expected =
            c.expected < 0 ? std::vector<Request>{} : std::vector<Request>{{1, c.expected, ""}};
        EXPECT_EQ(requests, expected);
        EXPECT_EQ(hotKeyAction(pressedShortcut(c.mask, c.keyCode), c.pausing, c.stop), c.expected);
    }
}

TEST_F(StatusHotKeys, PressesAreDroppedOutsideAScreenRecordingOrWithTheSwitchOff)
{
    GlobalHotKeyHandler(256, 18); // idle
    startScreenRecording();
    settings.setEnabledRecordShortCut(false);
    GlobalHotKeyHandler(256, 18); // switched off since
    settings.setEnabledRecordShortCut(true);
    bar.hander = nullptr;
    GlobalHotKeyHandler(256, 18); // no handler
    recordRequests(bar, requests);
    bar.setRecordtype(0);
    GlobalHotKeyHandler(256, 19); // ended
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(pressedShortcut(4096 | 2048 | 512 | 256 | 0x10000, 0x10000 | 116),
              (QStringList{"⌃", "⌥", "⇧", "⌘", "PGUP"}));
}
