/*
 * Works out sizes, menu rows, picks and wording for the camera and cable windows from the
 * arguments alone, so the answers can be checked without a display or a device. The functions keep
 * no state; the model passes in what it knows and applies the answer. Sizes that cannot be worked
 * out come back as an empty optional or as the proposal unchanged. Menu building and menu picking
 * are two halves of one contract: the order of groups and rows built here is what a picked group
 * and row number is decoded against.
 */
#include "devices/camera/DeviceWindowRules.h"

#include "engine/RecordingSink.h"
#include "platform/capture/CaptureTypes.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// The position is the export quality minus one: row 0 is quality 1, row 1 is quality 2.
// settingPick turns the row back with row + 1, so reordering these titles changes what a pick
// means.
const QStringList kQualityTitles{QStringLiteral("1080P"), QStringLiteral("720P")};

int roundInt(double v) { return int(std::nearbyint(v)); }

// Rows keep the order of the device list, because settingPick hands the row number back as the
// index into that list. An empty chosen id marks no row, even if a device has an empty id itself.
MenuItemsPtr deviceRows(const std::vector<CaptureDevice> &devices, const QString &chosen)
{
    auto rows = std::make_shared<MenuItems>();
    for (const CaptureDevice &d : devices)
        rows->push_back(itemForTitle(d.localizedName, !chosen.isEmpty() && d.uniqueID == chosen));
    return rows;
}

} // namespace

std::uint64_t durationSeconds(double seconds)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(seconds > 0))
        return 0;
    // The cap keeps the conversion defined, since a double too large for the integer type
    // (infinity included) must not be cast. The fraction is dropped: 59.9 shows as 59.
    return std::uint64_t(std::min(seconds, 1e15));
}

// Keeps the frame's width and derives the height from the picture, then shrinks both by one factor
// if either side exceeds the visible area. A 1920x1080 picture in a frame 800 wide gives 800x450;
// in a 640x400 area the factor is max(1.25, 1.125) = 1.25, so 640x360.
std::optional<QRect> cameraFitFrame(QSize s, QRect frame, QRect screenVisible, QRect fallbackVisible)
{
    if (s.width() <= 0 || s.height() <= 0)
        return std::nullopt;
    // Without a screen of its own the window is measured against the one it will be placed on, never
    // against an empty area (which would divide by zero).
    const QRect v = screenVisible.isEmpty() ? fallbackVisible : screenVisible;
    if (v.isEmpty())
        return std::nullopt;
    double w = frame.width();
    const float r = float(s.width()) / float(s.height());
    double h = std::nearbyint(w / double(r));
    if (w > v.width() || h > v.height()) {
        const float f = float(std::max(w / v.width(), h / v.height()));
        w = std::nearbyint(w / double(f));
        h = std::nearbyint(h / double(f));
    }
    // A very flat picture can round to nothing: 4000x1 at width 800 gives height 0, hence no
    // frame.
    if (w < 1 || h < 1)
        return std::nullopt;
    return topCentredFrame(QSize(int(w), int(h)), v);
}

std::optional<QSize> cableFitSize(QSize s, QRect v)
{
    if (s.width() <= 0 || s.height() <= 0)
        return std::nullopt;
    double w = s.width(), h = s.height();
    if (w > v.width() || h > v.height()) {
        // The tighter side decides: 1170x2532 in 1440x900 gives k = 900/2532, so 416x900. An empty
        // area gives k = 0 and ends in the check below with no size.
        const double k = std::min(double(v.width()) / w, double(v.height()) / h);
        w = std::nearbyint(w * k);
        h = std::nearbyint(h * k);
    }
    if (w < 1 || h < 1)
        return std::nullopt;
    return QSize(int(w), int(h));
}

QRect topCentredFrame(QSize size, QRect v)
{
    // An odd leftover is cut by the integer division, so the spare point falls on the right.
    return QRect(v.x() + (v.width() - size.width()) / 2, v.y(), size.width(), size.height());
}

QSize resizeAnswer(DeviceWindowKind kind, QSize proposed, bool noticeShown, QSize s, QSize screen)
{
    const int w = proposed.width(), h = proposed.height();
    // The notice needs room for its text, so the minimum size applies and the picture's aspect
    // does not.
    if (noticeShown)
        return {std::max(w, kNoticeMinimumSize.width()), std::max(h, kNoticeMinimumSize.height())};
    if (s.width() <= 0 || s.height() <= 0 || w <= 0)
        return proposed;
    // The proposed width leads and the proposed height is dropped. The camera answer is not
    // limited to the screen here, unlike the cable's below.
    if (kind == DeviceWindowKind::Camera) {
        const float r = float(s.width()) / float(s.height());
        return {w, roundInt(w / double(r))};
    }
    double cw = w, ch = std::nearbyint(w / (double(s.width()) / s.height()));
    if (screen.width() > 0 && screen.height() > 0 && (cw > screen.width() || ch > screen.height())) {
        // For a 1170x2532 picture and a proposed width of 500 the height is 1082; a 1440x900
        // screen shrinks that to 416x900.
        const double k = std::min(screen.width() / cw, screen.height() / ch);
        cw = std::nearbyint(cw * k);
        ch = std::nearbyint(ch * k);
    }
    return {int(cw), int(ch)};
}

MenuItems settingMenuItems(const SettingMenuInput &in)
{
    const bool camera = in.kind == DeviceWindowKind::Camera;
    MenuItems groups;
    groups.push_back(groupForGroupTitle(camera ? localized("Video Sources") : localized("iOS devices"),
                                        deviceRows(in.videoDevices, in.videoDevice)));
    if (camera)
        groups.push_back(groupForGroupTitle(localized("Audio Sources"), deviceRows(in.audioDevices, in.audioDevice)));
    // Must stay the last group: its number is 2 for the camera and 1 for the cable, which has no
    // audio group. settingPick relies on both numbers.
    if (camera || in.qualityOffered)
        groups.push_back(groupForGroupTitle(localized("Quality"),
                                            MenuItems{itemForTitle(kQualityTitles[0], in.exportQuality == 1),
                                                      itemForTitle(kQualityTitles[1], in.exportQuality == 2)}));
    return groups;
}

SettingPick settingPick(DeviceWindowKind kind, std::int64_t group, std::size_t row, std::size_t videoCount,
                        std::size_t audioCount, bool qualityOffered)
{
    SettingPick pick;
    if (group == 0) {
        if (row < videoCount) {
            pick.kind = SettingPick::VideoDevice;
            pick.index = int(row);
        } else if (kind == DeviceWindowKind::Camera) {
            // The index stays unset, which tells this pick from a listed camera. With two cameras,
            // row 2 or higher lands here; for a cable such a row picks nothing.
            pick.kind = SettingPick::VideoDevice; // the default camera
        }
        return pick;
    }
    const std::int64_t qualityGroup = kind == DeviceWindowKind::Camera ? 2 : 1;
    if (kind == DeviceWindowKind::Camera && group == 1) {
        // A row of a list that shrank since the menu was shown picks nothing.
        if (row < audioCount) {
            pick.kind = SettingPick::AudioDevice;
            pick.index = int(row);
        }
        return pick;
    }
    if (group == qualityGroup && (kind == DeviceWindowKind::Camera || qualityOffered) && row < 2) {
        pick.kind = SettingPick::Quality;
        pick.quality = int(row) + 1;
    }
    return pick;
}

// Reaching the maximum duration arrives as an error but is a normal end, so the model delivers the
// file instead of showing the failure overlay.
bool recordingSucceeded(const MaybeError &error) { return !error || isMaximumDurationReached(error); }

QString failureTitle(DeviceWindowKind kind, const MaybeError &error, bool hasVideoDevice, bool fileExists,
                     const QString &deviceName)
{
    if (kind == DeviceWindowKind::Camera) {
        // "ERROR." alone does not say what happened; the reason follows on its own line, in the words
        // the failing layer has for the user (never its log line).
        QString reason = error ? error->userText : QString();
        // The domain is compared along with the code because a code number has meaning only within
        // its domain.
        if (reason.isEmpty() && error && error->domain == QStringLiteral("Capture") && error->code == kCaptureDeviceLost)
            reason = localized("The camera or the microphone was disconnected. What was recorded is kept.");
        return reason.isEmpty() ? localized("ERROR.") : localized("ERROR.") + QLatin1Char('\n') + reason;
    }
    // Tested before the file, so a lost device gets this question whether or not a file exists.
    if (!hasVideoDevice)
        return localized("Recording paused, or data connection failed. Would you like to save the clips?");
    if (fileExists)
        return localized("%@ record error. Please keep your device stable in case it pauses recording.")
            .replace(QStringLiteral("%@"), deviceName);
    return localized("ERROR! Please keep your device active.");
}

QString recordByTitle(DeviceWindowKind kind, const std::optional<CaptureDevice> &device)
{
    QString name = device ? device->localizedName : QString();
    // Covers both no device and a device that reports no name.
    if (name.isEmpty())
        name = kind == DeviceWindowKind::Cable ? localized("iOS Device") : localized("Camera");
    // The name is data: it fills the one placeholder and is never read as a format itself.
    return localized("Record by %@").replace(QStringLiteral("%@"), name);
}

} // namespace zv
