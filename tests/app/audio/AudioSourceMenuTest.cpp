// The Audio tab's rules without a sound server: the source menu's records and picks, sound on/off with
// the volume slider, the clock's text and the set length.
#include "app/audio/AudioTabRules.h"
#include "services/devices/SoundSources.h"
#include "ui/base/KitImages.h"

#include <gtest/gtest.h>

using namespace zv;

namespace {

AudioCaptureDevice dev(const char *id, const char *name) { return {QString::fromLatin1(id), QString::fromLatin1(name), 0}; }

// Titles of one group in menu order. Checked titles are appended to ticked without clearing it, so
// one list can gather the ticks of several groups; a missing group throws through at().
QStringList rows(const MenuItems &items, std::size_t group, QStringList *ticked = nullptr)
{
    QStringList titles;
    for (const auto &r : *items.at(group)->subItems) {
        titles << r->title;
        if (ticked && r->isCheck)
            *ticked << r->title;
    }
    return titles;
}

} // namespace

// The device group is always last, and plugKey alone puts the automatic group before it. With
// record type 4 the tick follows the device; with 1 or 2 it sits on an automatic row, although a
// device is set as well.
TEST(AudioSourceMenuTest, GroupsRowsTicksAndSuffix)
{
    const std::vector<AudioCaptureDevice> devices{dev("mic", "Mic"), dev("line", "Line In")};
    struct Case {
        const char *name;
        bool plugKey, loopback;
        int recordType;
        std::optional<AudioCaptureDevice> device;
        std::size_t groups;
        QStringList ticked;
    } cases[] = {
        {"device group only", false, true, 4, devices[1], 1, {"Line In"}},
        {"automatic source ticked", true, true, 2, devices[0], 2, {"System Sound"}},
        {"no loopback: suffix", true, false, 1, devices[0], 2, {"Microphone (needs setup)"}},
        {"listed device with automatic group", true, true, 4, devices[0], 2, {"Mic"}},
        {"no device", false, true, 4, std::nullopt, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SoundSourceState s{c.recordType, c.device, devices, c.plugKey, c.loopback};
        const MenuItems items = soundSourceMenuItems(s, NoneRow::Without);
        ASSERT_EQ(items.size(), c.groups);
        // Gathered over all groups, so a second tick anywhere in the menu fails the case.
        QStringList ticked;
        for (std::size_t g = 0; g < items.size(); ++g)
            rows(items, g, &ticked);
        EXPECT_EQ(ticked, c.ticked);
        EXPECT_EQ(items.back()->groupTitle, QStringLiteral("Audio Sources (More)"));
        EXPECT_EQ(rows(items, items.size() - 1), (QStringList{"Mic", "Line In"}));
        if (c.groups == 2) {
            EXPECT_EQ(items[0]->groupTitle, QStringLiteral("Audio Sources (Auto)"));
        }
    }
}

// A pick arrives as a position, so its meaning depends on which groups are shown: group 0, row 1
// is System Sound when the automatic group exists, but the second device, "line", when it doesn't.
// A row beyond the two devices must yield Nothing instead of reading past the list.
TEST(AudioSourceMenuTest, PicksMapToSources)
{
    const std::vector<AudioCaptureDevice> devices{dev("mic", "Mic"), dev("line", "Line In")};
    struct Case {
        const char *name;
        bool plugKey, loopback;
        std::int64_t group;
        std::size_t row;
        SoundSourcePick::Kind kind;
        int recordType;
        const char *device;
    } cases[] = {
        {"automatic System Sound", true, true, 0, 1, SoundSourcePick::Automatic, 2, ""},
        {"automatic without loopback installs", true, false, 0, 2, SoundSourcePick::InstallPlugins, 0, ""},
        {"group 0 is the device group without the key", false, false, 0, 1, SoundSourcePick::Device, 4, "line"},
        {"device group with the key", true, true, 1, 0, SoundSourcePick::Device, 4, "mic"},
        {"row past the list", true, true, 1, 5, SoundSourcePick::Nothing, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The current source is the same in each case, type 4 on "mic", so a result of "line" or
        // type 2 can only come from the pick.
        SoundSourceState s{4, devices[0], devices, c.plugKey, c.loopback};
        const SoundSourcePick pick = soundSourcePick(s, c.group, c.row, NoneRow::Without);
        EXPECT_EQ(pick.kind, c.kind);
        EXPECT_EQ(pick.recordType, c.recordType);
        EXPECT_EQ(pick.device.uniqueID, QString::fromLatin1(c.device));
    }
}

// One object goes through the whole sequence, and each step builds on the state the previous one
// left; the steps can't be reordered.
TEST(AudioSourceMenuTest, VolumeSequences)
{
    AudioVolume v;
    v.sliderMoved(0.4f);
    EXPECT_TRUE(v.audioEnable);
    EXPECT_FLOAT_EQ(v.captureVolume(), 0.4f);
    v.toggle(); // mute
    EXPECT_FALSE(v.audioEnable);
    EXPECT_FLOAT_EQ(v.slider, 0.0f);
    EXPECT_FLOAT_EQ(v.captureVolume(), 0.0f);
    EXPECT_STREQ(v.imageName(), "ic_sound_none.pdf");
    // Muting set the slider to 0, so the 0.4 that returns must have been remembered apart from it.
    v.toggle(); // unmute restores the slider
    EXPECT_FLOAT_EQ(v.slider, 0.4f);
    EXPECT_STREQ(v.imageName(), "ic_sound_nor.pdf");
    // Not exactly 0, yet it counts as 0: a slider dragged to its end may stop a hair short.
    v.sliderMoved(0.0005f);
    EXPECT_FALSE(v.audioEnable) << "moving the slider to 0 turns the sound off";
    // Raising the slider is enough to turn the sound on again, with no toggle between.
    v.sliderMoved(0.3f);
    EXPECT_TRUE(v.audioEnable);
    EXPECT_FLOAT_EQ(v.captureVolume(), 0.3f);
}

// 3725 seconds are 1 × 3600 + 2 × 60 + 5, hence 01:02:05. Hours are padded to two digits but
// neither wrap at 24 nor get cut at 99.
TEST(AudioSourceMenuTest, ClockTextAndSetLength)
{
    EXPECT_EQ(audioRecordTimeText(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(audioRecordTimeText(3725), QStringLiteral("01:02:05"));
    EXPECT_EQ(audioRecordTimeText(100 * 3600), QStringLiteral("100:00:00"));
    // The set length comes first, the elapsed time second. The limit is exceeded only beyond it: 5
    // of 5 seconds still runs, 6 doesn't. A length of 0 or -1 sets no limit.
    EXPECT_FALSE(recordLengthExceeded(5, 5));
    EXPECT_TRUE(recordLengthExceeded(5, 6));
    EXPECT_FALSE(recordLengthExceeded(-1, 1000));
    EXPECT_FALSE(recordLengthExceeded(0, 1000));
}

// An image that can't be found gives an empty path, which would otherwise show only as a blank
// button. Names with and without an extension must both resolve.
TEST(AudioSourceMenuTest, EveryImageTheTabNamesIsCompiledIn)
{
    for (const char *name : {"Group 4.pdf", "rec.pdf", "record_btn_pause_44.pdf", "record_btn_resume_44.pdf",
                             "record_ic_timing", "record_ic_timing_blue_18", "ic_sound_nor.pdf", "ic_sound_none.pdf",
                             "set_ic_general.pdf", "set_ic_shortcuts.pdf"})
        EXPECT_FALSE(kit::kitImagePath(QString::fromUtf8(name)).isEmpty()) << name;
}
