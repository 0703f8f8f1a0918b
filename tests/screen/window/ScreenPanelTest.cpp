// Where the panel and the control window go beside a selection, and the sound menu's rows and picks.
#include "screen/window/ScreenPlacement.h"
#include "screen/window/ScreenSoundSource.h"

#include <QSizeF>

#include <gtest/gtest.h>

namespace zv {
namespace {

// Frames here are y-up: a place below a crop has the smaller y, so topLeft() of a QRectF, its
// smallest x and y, is the lower-left corner on screen.
const QSizeF kWindow{1920, 1080};

TEST(ScreenPlacement, PanelTriesBelowLeftRightInsideAboveAndStaysInTheWindow)
{
    const QRectF panel{0, 0, 330, 165};
    struct Case { QRectF crop; QPointF origin; const char *why; };
    // Below and above, the panel's right edge sits 5 inside the crop's: 1000 - 330 - 5 = 665.
    // Below needs y > 0 after the gap: a crop at y 170 leaves 170 - 165 - 5 = 0, which is refused.
    // A crop reaching x 2000 would put the panel at 1665, so it is held at 1920 - 330 = 1590.
    const Case cases[] = {
        {{600, 400, 400, 300}, {1000 - 330 - 5, 400 - 165 - 5}, "below"},
        {{600, 170, 400, 300}, {600 - 330 - 5, 175}, "y = H + 5 is not room below: left"},
        {{100, 100, 400, 300}, {505, 105}, "right"},
        {{0, 0, 1920, 1080}, {1920 - 330 - 5, 5}, "whole window: inside, 5 from right and bottom"},
        {{0, 0, 1920, 150}, {1920 - 330 - 5, 155}, "above"},
        {{1800, 500, 200, 400}, {1920 - 330, 500 - 165 - 5}, "reaching past the right edge: pushed back"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(settingPanelFrame(c.crop, kWindow, panel, 165).topLeft(), c.origin) << c.why;
    // Larger than the window: pinned to the bottom-left corner.
    EXPECT_EQ(settingPanelFrame({0, 0, 100, 100}, {200, 100}, {50, 50, 330, 165}, 165).topLeft(), QPointF(0, 0));
}

TEST(ScreenPlacement, PanelHeightByShorterSideAndPick)
{
    // With a shorter side of 1080 the pick adds 34 (165 to 199); with 720 it adds only 16 (149 to
    // 165), the difference between the two parts.
    const PanelParts parts{50, 34};
    EXPECT_EQ(settingPanelHeight(1080, false, parts), 165);
    EXPECT_EQ(settingPanelHeight(1080, true, parts), 199);
    EXPECT_EQ(settingPanelHeight(720, true, parts), 165);
    EXPECT_EQ(settingPanelHeight(720, false, parts), 149);
}

TEST(ScreenPlacement, ControlWindowTriesBelowAboveLeftRightAndInsideOnlyForAWindow)
{
    const QSizeF control{210, 40};
    struct Case { QRectF crop; bool recordWindow; std::optional<QPointF> origin; const char *why; };
    // An empty origin means the control window is hidden. In the last row the crop ends at x 150,
    // so 150 - 210 - 5 = -65 is raised to 0.
    const Case cases[] = {
        {{600, 400, 400, 300}, false, QPointF(1000 - 210 - 5, 400 - 40 - 5), "below"},
        {{600, 0, 400, 300}, false, QPointF(1000 - 210 - 5, 305), "above"},
        {{600, 0, 400, 1080}, false, QPointF(600 - 210 - 5, 5), "full height with room left"},
        {{0, 0, 400, 1080}, false, QPointF(405, 5), "right"},
        {{0, 0, 1920, 1080}, false, std::nullopt, "whole window, an area: hidden"},
        {{0, 0, 1920, 1080}, true, QPointF(1920 - 210 - 5, 5), "whole window, a window: inside"},
        {{-100, 500, 250, 300}, false, QPointF(0, 455), "left of the screen: kept on it"},
    };
    for (const Case &c : cases) {
        const auto f = controlWindowFrame(c.crop, kWindow, control, c.recordWindow);
        // A mismatch ends the test here, so c.origin is dereferenced below only when both sides
        // hold a value.
        ASSERT_EQ(f.has_value(), c.origin.has_value()) << c.why;
        if (f) {
            EXPECT_EQ(f->topLeft(), *c.origin) << c.why;
        }
    }
}

// Flattens one group's rows to their titles, with a trailing * on checked rows, so text and mark
// are compared together. The group must exist and have subItems.
std::vector<QString> titles(const MenuItems &items, std::size_t group)
{
    std::vector<QString> out;
    for (const auto &row : *items[group]->subItems)
        out.push_back(row->title + (row->isCheck ? "*" : ""));
    return out;
}

TEST(ScreenSoundSource, MenuRowsMarksAndPicks)
{
    const AudioCaptureDevice mic{"zv_mic", "Test Mic", 0};
    const AudioCaptureDevice line{"line", "<b>Line</b>", 0};
    ScreenSoundState s;
    s.audioDevices = {mic, line};
    s.plugKey = true;
    s.recordType = 4;
    // The id picks the entry already in audioDevices, so the listed name stays and "renamed" is
    // dropped.
    s.setAudioDevice(AudioCaptureDevice{"line", "renamed", 0}); // known by its id
    ASSERT_TRUE(s.audioDevice);
    EXPECT_EQ(s.audioDevice->localizedName, "<b>Line</b>");

    MenuItems items = screenSoundMenuItems(s);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(titles(items, 0), (std::vector<QString>{"Microphone (needs setup)",
                                                      "System Sound (needs setup)",
                                                      "System Sound & Microphone (needs setup)"}));
    EXPECT_EQ(titles(items, 1), (std::vector<QString>{"None", "Test Mic", "<b>Line</b>*"}));
    // The last argument matches the number of groups in the menu, 2 here. Without loopback,
    // picking an automatic row leads to the setup instead of a source.
    EXPECT_EQ(screenSoundPick(s, 0, 2, 2).kind, ScreenSoundPick::InstallPlugins);

    s.hasLoopback = true;
    s.recordType = 3;
    items = screenSoundMenuItems(s);
    EXPECT_EQ(titles(items, 0)[2], "System Sound & Microphone*");
    EXPECT_EQ(titles(items, 1)[2], "<b>Line</b>"); // an automatic source marks no device
    EXPECT_EQ(screenSoundTitle(s), "System Sound & Microphone");
    EXPECT_TRUE(s.soundChosen());

    const ScreenSoundPick automatic = screenSoundPick(s, 0, 1, 2);
    EXPECT_EQ(automatic.kind, ScreenSoundPick::Automatic);
    // Rows count from 0 and types from 1 in this group: row 1 gives type 2, and type 3 marks row 2
    // above.
    EXPECT_EQ(automatic.recordType, 2);
    EXPECT_EQ(screenSoundPick(s, 1, 0, 2).kind, ScreenSoundPick::NoSound);
    // Row 0 is "None", so device n of the list is row n + 1; with two devices row 3 is past the
    // end and picks nothing.
    EXPECT_EQ(screenSoundPick(s, 1, 1, 2).device.uniqueID, "zv_mic");
    EXPECT_EQ(screenSoundPick(s, 1, 3, 2).kind, ScreenSoundPick::Nothing);
    // Without the automatic group the only group is the device group.
    s.plugKey = false;
    EXPECT_EQ(screenSoundMenuItems(s).size(), 1u);
    // The device group has moved to index 0, and the same row arithmetic makes row 2 the second
    // device.
    EXPECT_EQ(screenSoundPick(s, 0, 2, 1).device.uniqueID, "line");

    // Unplugged: the choice goes, type 4 then reads "None" with the volume off.
    s.recordType = 4;
    // Replacing the list drops a chosen device whose id is no longer in it; recordType stays 4, so
    // the title and soundChosen() depend on the device alone.
    s.setAudioDevices({mic});
    EXPECT_FALSE(s.audioDevice);
    EXPECT_EQ(screenSoundTitle(s), "None");
    EXPECT_FALSE(s.soundChosen());
}

} // namespace
} // namespace zv
