// The camera and cabled-device windows' rules without a window: the time text, fitting, live resize,
// the settings menu and its picks, and the failure texts.
#include "devices/camera/DeviceWindowRules.h"
#include "engine/RecordingSink.h"
#include "platform/capture/CaptureTypes.h"
#include "services/status/RecordTimeText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zv {
namespace {

// Fractions are cut, not rounded, so 59.9 s is still 00:00:59. Hours go on counting past a day:
// 90000 s is 25 hours. Negative and not-a-number durations show as zero.
TEST(DeviceWindowRules, TimeTextTruncatesAndHoursDoNotWrap)
{
    const struct {
        double seconds;
        const char *text;
    } rows[] = {
        {0, "00:00:00"},       {59.9, "00:00:59"},     {60, "00:01:00"},  {3599.99, "00:59:59"},
        {3600, "01:00:00"},    {86399, "23:59:59"},    {90000, "25:00:00"}, {-1, "00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(recordTimeText(durationSeconds(r.seconds)), QString::fromLatin1(r.text)) << r.seconds;
}

// The frame's width is kept and the height follows the picture: 800 x 1080 / 1920 = 450, centred
// at (1920 - 800) / 2 = 560. On the 400 high screen 450 is too tall, so the width shrinks to 800 x
// 400 / 450 = 711 as well. The old position plays no part.
TEST(DeviceWindowRules, CameraFitKeepsWidthFitsTheScreenAndSitsTopCentre)
{
    const QRect screen(0, 0, 1920, 1080), shortScreen(0, 25, 1440, 400);
    const struct {
        const char *what;
        QSize picture;
        QRect frame, visible, fallback;
        std::optional<QRect> fitted;
    } rows[] = {
        {"1080p in 800 wide", {1920, 1080}, {50, 300, 800, 600}, screen, screen, QRect(560, 0, 800, 450)},
        {"too tall: both sides shrink by one factor", {1920, 1080}, {0, 0, 800, 600}, shortScreen, screen,
         QRect(364, 25, 711, 400)},
        {"portrait camera", {1080, 1920}, {0, 0, 800, 600}, screen, screen, QRect(656, 0, 608, 1080)},
        {"no screen yet: the fallback area, not a division by zero", {1920, 1080}, {0, 0, 800, 600}, QRect(), screen,
         QRect(560, 0, 800, 450)},
        {"no area at all", {1920, 1080}, {0, 0, 800, 600}, QRect(), QRect(), std::nullopt},
        {"picture size unknown", {0, 0}, {0, 0, 800, 600}, screen, screen, std::nullopt},
    };
    for (const auto &r : rows)
        EXPECT_EQ(cameraFitFrame(r.picture, r.frame, r.visible, r.fallback), r.fitted) << r.what;
}

// The screen only ever shrinks the picture: 2532 rows into 875 turn 1170 columns into 404, while
// 390 x 844 stays as it is. An empty picture or screen gives no size at all, so the caller must be
// ready for none.
TEST(DeviceWindowRules, CableFitIsOnePointPerPixelShrunkToTheScreen)
{
    const struct {
        const char *what;
        QSize picture;
        QRect visible;
        std::optional<QSize> size;
    } rows[] = {
        {"a phone on a short screen", {1170, 2532}, {0, 25, 1440, 875}, QSize(404, 875)},
        {"a small device keeps its pixel size", {390, 844}, {0, 0, 1920, 1040}, QSize(390, 844)},
        {"a landscape device", {2532, 1170}, {0, 0, 1440, 875}, QSize(1440, 665)},
        {"no size yet", {0, 0}, {0, 0, 1440, 875}, std::nullopt},
        {"no screen: shrinks to nothing", {1170, 2532}, QRect(), std::nullopt},
    };
    for (const auto &r : rows)
        EXPECT_EQ(cableFitSize(r.picture, r.visible), r.size) << r.what;
    // The area's own offset counts: 100 + (1440 - 404) / 2 = 618 from the left, and the top edge
    // is the area's 25.
    EXPECT_EQ(topCentredFrame({404, 875}, {100, 25, 1440, 875}), QRect(618, 25, 404, 875));
}

// With the notice up only the minimum size applies. Otherwise the proposed width leads and the
// proposed height is ignored: 4000 wide gives 4000 x 9 / 16 = 2250. The cable is limited to the
// screen too: 600 wide would need 1298 rows, so 1080 rows set the width, 1080 x 390 / 844 = 499.
TEST(DeviceWindowRules, LiveResizeKeepsTheNoticeAndThePictureAspect)
{
    const auto camera = DeviceWindowKind::Camera, cable = DeviceWindowKind::Cable;
    const QSize screen(1920, 1080);
    const struct {
        const char *what;
        DeviceWindowKind kind;
        QSize proposed;
        bool notice;
        QSize picture, answer;
    } rows[] = {
        {"notice: never below 452 x 552", camera, {300, 700}, true, {1920, 1080}, {452, 700}},
        {"notice: a large size stays", cable, {900, 900}, true, {390, 844}, {900, 900}},
        {"camera: height from the aspect", camera, {800, 100}, false, {1920, 1080}, {800, 450}},
        {"camera: not limited to the screen", camera, {4000, 100}, false, {1920, 1080}, {4000, 2250}},
        {"cable: height from the aspect", cable, {390, 100}, false, {390, 844}, {390, 844}},
        {"cable: kept inside the main screen", cable, {600, 100}, false, {390, 844}, {499, 1080}},
        {"no picture: as proposed", camera, {640, 321}, false, {0, 0}, {640, 321}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(resizeAnswer(r.kind, r.proposed, r.notice, r.picture, screen), r.answer) << r.what;
}

// Sets only the id and the name; the other fields keep their defaults.
CaptureDevice device(const char *id, const char *name)
{
    CaptureDevice d;
    d.uniqueID = QString::fromLatin1(id);
    d.localizedName = QString::fromLatin1(name);
    return d;
}

// "Group: row*, row" for every group of a menu, a star after a ticked row.
QString describe(const MenuItems &items)
{
    QStringList groups;
    for (const auto &g : items) {
        QStringList rows;
        // The sub-list is dereferenced unchecked, so each group must have one, even if empty. An
        // empty group prints as its title and ": ", which is why the expected texts have two
        // spaces before the bar.
        for (const auto &r : *g->subItems)
            rows << r->title + (r->isCheck ? QStringLiteral("*") : QString());
        groups << g->groupTitle + QStringLiteral(": ") + rows.join(QStringLiteral(", "));
    }
    return groups.join(QStringLiteral(" | "));
}

// The ticks come from comparing ids with the lists, and from the quality number: 1 ticks 1080P and
// 2 ticks 720P. The cable rows pass microphones too, to show that no sound group appears for them.
TEST(DeviceWindowRules, SettingMenuRowsFollowTheListsAndTheChoices)
{
    const std::vector<CaptureDevice> cams{device("c1", "Front"), device("c2", "Desk")};
    const std::vector<CaptureDevice> mics{device("m1", "Headset")};
    const struct {
        const char *what;
        SettingMenuInput in;
        const char *menu;
    } rows[] = {
        {"camera", {DeviceWindowKind::Camera, cams, mics, "c2", "m1", 1, true},
         "Video Sources: Front, Desk* | Audio Sources: Headset* | Quality: 1080P*, 720P"},
        {"camera without devices", {DeviceWindowKind::Camera, {}, {}, "", "", 2, true},
         "Video Sources:  | Audio Sources:  | Quality: 1080P, 720P*"},
        {"cable with the quality choice", {DeviceWindowKind::Cable, cams, mics, "c1", "m1", 1, true},
         "iOS devices: Front*, Desk | Quality: 1080P*, 720P"},
        {"cable without it", {DeviceWindowKind::Cable, cams, mics, "c1", "m1", 1, false}, "iOS devices: Front*, Desk"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(describe(settingMenuItems(r.in)), QString::fromLatin1(r.menu)) << r.what;
}

// A menu may be older than the device list, so a row can point past its end. The camera window
// then falls back to the default camera, given as index -1; a sound row or a cable row picks
// nothing.
TEST(DeviceWindowRules, APickNamesADeviceInItsListOrTheQuality)
{
    const auto camera = DeviceWindowKind::Camera, cable = DeviceWindowKind::Cable;
    const struct {
        const char *what;
        DeviceWindowKind kind;
        std::int64_t group;
        std::size_t row;
        bool quality;
        SettingPick::Kind pick;
        int index, level;
    } rows[] = {
        {"camera row", camera, 0, 1, true, SettingPick::VideoDevice, 1, 0},
        {"camera row past the list: the default camera", camera, 0, 5, true, SettingPick::VideoDevice, -1, 0},
        {"sound row", camera, 1, 0, true, SettingPick::AudioDevice, 0, 0},
        {"sound row of a shrunk list: nothing", camera, 1, 3, true, SettingPick::Nothing, -1, 0},
        {"camera 720P", camera, 2, 1, true, SettingPick::Quality, -1, 2},
        {"cable device", cable, 0, 0, true, SettingPick::VideoDevice, 0, 0},
        {"cable device past the list: nothing", cable, 0, 2, true, SettingPick::Nothing, -1, 0},
        {"cable 1080P", cable, 1, 0, true, SettingPick::Quality, -1, 1},
        {"cable without a quality group", cable, 1, 0, false, SettingPick::Nothing, -1, 0},
    };
    for (const auto &r : rows) {
        // Two picture devices and one sound device are assumed in all rows, so sound row 3 and
        // device rows 2 and 5 lie past the end.
        const SettingPick p = settingPick(r.kind, r.group, r.row, 2, 1, r.quality);
        EXPECT_EQ(p.kind, r.pick) << r.what;
        // The index means something only for a device pick, and the level only for a quality pick;
        // in the other rows those columns are fillers.
        if (p.kind == SettingPick::VideoDevice || p.kind == SettingPick::AudioDevice)
            EXPECT_EQ(p.index, r.index) << r.what;
        if (p.kind == SettingPick::Quality)
            EXPECT_EQ(p.quality, r.level) << r.what;
    }
}

// The camera's title puts the error's user text after "ERROR." if there is one, then falls back to
// a fixed sentence for a lost device, then to "ERROR." alone. The cable's titles ignore the
// error's own words and depend on whether the device is gone and whether a file exists.
TEST(DeviceWindowRules, FailureTitlesSayWhatHappened)
{
    const MaybeError lost = captureError(kCaptureDeviceLost, "gone");
    const MaybeError disk = Error("MovieWriter", 28, "av_write_frame: No space left on device", "The disk is full.");
    const MaybeError plain = Error("MovieWriter", 5, "av_write_frame: I/O error");
    MaybeError micGone = captureError(kCaptureDeviceLost, "Sound input zv_mic ended");
    micGone->userText = "The sound input “Headset” stopped.";
    const struct {
        const char *what;
        DeviceWindowKind kind;
        MaybeError error;
        bool device, file;
        const char *title;
    } rows[] = {
        {"camera unplugged", DeviceWindowKind::Camera, lost, true, true,
         "ERROR.\nThe camera or the microphone was disconnected. What was recorded is kept."},
        {"camera, disk full: the user's words, not the log's", DeviceWindowKind::Camera, disk, true, true,
         "ERROR.\nThe disk is full."},
        {"camera, a failure without words for the user", DeviceWindowKind::Camera, plain, true, true, "ERROR."},
        {"microphone gone, named", DeviceWindowKind::Camera, micGone, true, true, "ERROR.\nThe sound input “Headset” stopped."},
        {"cable device gone", DeviceWindowKind::Cable, lost, false, true,
         "Recording paused, or data connection failed. Would you like to save the clips?"},
        {"cable, partial file", DeviceWindowKind::Cable, disk, true, true,
         "%1 record error. Please keep your device stable in case it pauses recording."},
        {"cable, nothing written", DeviceWindowKind::Cable, disk, true, false, "ERROR! Please keep your device active."},
    };
    // The device's name is data: a name holding the format's own marker is shown as it is.
    const QString name = QStringLiteral("Phone %@ %1");
    // The expected text gets the name by plain replacement, which does not look again at what it
    // inserted. A title function that formatted the name a second time would change the markers
    // inside it and fail here.
    for (const auto &r : rows)
        EXPECT_EQ(failureTitle(r.kind, r.error, r.device, r.file, name), QString::fromUtf8(r.title).replace("%1", name))
            << r.what;
    EXPECT_TRUE(recordingSucceeded(std::nullopt));
    EXPECT_TRUE(recordingSucceeded(Error(kScreenRecorderErrorDomain, kMaximumDurationReached, "limit")));
    // Error codes are only unique within their domain, so the length limit counts as success only
    // when domain and code both match.
    EXPECT_FALSE(recordingSucceeded(Error("Other", kMaximumDurationReached, "same code, another domain")));
    EXPECT_FALSE(recordingSucceeded(lost));
}

// Without a device, or with one whose name is empty, the title falls back to a word for the kind
// of window. Format markers in a name are shown as they are.
TEST(DeviceWindowRules, TitlesNameTheDeviceOrTheKind)
{
    EXPECT_EQ(recordByTitle(DeviceWindowKind::Camera, device("c", "Front")), QStringLiteral("Record by Front"));
    EXPECT_EQ(recordByTitle(DeviceWindowKind::Camera, std::nullopt), QStringLiteral("Record by Camera"));
    EXPECT_EQ(recordByTitle(DeviceWindowKind::Cable, device("p", "")), QStringLiteral("Record by iOS Device"));
    EXPECT_EQ(recordByTitle(DeviceWindowKind::Cable, device("p", "%@%@")), QStringLiteral("Record by %@%@"));
}

} // namespace
} // namespace zv
