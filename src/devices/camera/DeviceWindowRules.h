#pragma once
// The rules of the camera and cabled-device windows that need no window: the time text, the fitting of
// a window to its picture, the answer to a live resize, the settings menu's groups and what a pick in
// it means, and the texts of a failed recording. Geometry is in Qt's screen coordinates (y down): a
// window placed "at the top" of a visible area has its top edge on the area's top edge.
#include "platform/capture/CaptureDevice.h"
#include "platform/core/Error.h"
#include "ui/menus/PopMenu+Data.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace zv {

// The two windows built on one base; where they differ, the rules take the kind.
enum class DeviceWindowKind { Camera, Cable };

// The whole seconds of a duration, truncated toward zero; 0 for a negative or undefined one. Shown as
// recordTimeText (services/status/RecordTimeText.h), whose hours do not wrap.
std::uint64_t durationSeconds(double seconds);

// The camera window fitted to its picture: the window's width kept, the height from the picture's
// aspect, both shrunk by one factor when that does not fit the visible area of the window's screen,
// then placed centred at the top of that area. A window that has no screen yet uses the fallback area
// (the primary screen's). Nothing for an unknown picture size or when there is no area at all.
std::optional<QRect> cameraFitFrame(QSize picture, QRect windowFrame, QRect screenVisible, QRect fallbackVisible);
// The cabled-device window's size for its picture: one point per pixel, shrunk by one factor to fit the
// visible area of the main screen; nothing for an unknown size or one that shrinks to nothing.
std::optional<QSize> cableFitSize(QSize picture, QRect mainVisible);
// A frame of that size, centred horizontally at the top of the visible area.
QRect topCentredFrame(QSize size, QRect visible);

// The notice always fits: while it shows the window is at least this large.
inline constexpr QSize kNoticeMinimumSize{452, 552};
// The size a live resize to `proposed` ends at: at least the notice's size while it shows; else, with a
// known picture, the height from the picture's aspect (the cabled device's also kept inside the main
// screen); else the proposed size.
QSize resizeAnswer(DeviceWindowKind kind, QSize proposed, bool noticeShown, QSize picture, QSize mainScreen);

// The settings menu: the picture sources ("Video Sources" or "iOS devices"), the sound sources (the
// camera only) and the quality ("1080P", "720P"; the cable only when the quality choice is offered).
struct SettingMenuInput {
    DeviceWindowKind kind = DeviceWindowKind::Camera;
    std::vector<CaptureDevice> videoDevices, audioDevices;
    QString videoDevice, audioDevice; // the chosen devices' unique ids
    int exportQuality = 1;            // RecordQuality: 1 1080P, 2 720P
    bool qualityOffered = true;
};
MenuItems settingMenuItems(const SettingMenuInput &in);

// What a pick in the settings menu asks for: the group is its position in the menu, the row the
// position of the ticked row in that group. A device row past the end of its list picks nothing, except
// that the camera falls back to its default camera (index -1).
struct SettingPick {
    enum Kind { Nothing, VideoDevice, AudioDevice, Quality } kind = Nothing;
    int index = -1;  // the device's position in its list; -1 for the default camera
    int quality = 0; // RecordQuality
};
SettingPick settingPick(DeviceWindowKind kind, std::int64_t group, std::size_t row, std::size_t videoCount,
                        std::size_t audioCount, bool qualityOffered);

// A recording ended well: no error, or the length limit reached.
bool recordingSucceeded(const MaybeError &error);
// The title of the failure overlay. Camera: "ERROR." and, on a line of its own, what went wrong (the
// error's words for the user; a lost device says so when it has none). Cable:
// the device is gone, the partial file names the device, or the device went idle.
QString failureTitle(DeviceWindowKind kind, const MaybeError &error, bool hasVideoDevice, bool fileExists,
                     const QString &deviceName);

// The window title for a device: "Record by <name>", with the kind's own word when it has no name.
QString recordByTitle(DeviceWindowKind kind, const std::optional<CaptureDevice> &device);

} // namespace zv
