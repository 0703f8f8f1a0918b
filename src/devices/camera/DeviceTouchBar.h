#pragma once
// The Touch Bar group of the camera and cabled-device windows: no such hardware here, so only its model
// is kept, read from the window's look: the one item and its identifier, the record and pause twins
// with their images and enables, and the group's width.
#include "devices/camera/DeviceWindowModel.h"

#include <QColor>
#include <QStringList>

namespace zv {

struct DeviceTouchBar {
    static QString identifier(DeviceWindowKind kind)
    {
        return kind == DeviceWindowKind::Camera ? QStringLiteral("com.caldrith.cameraRecord.recording")
                                                : QStringLiteral("com.caldrith.iosRecord.recording");
    }
    static QStringList defaultItemIdentifiers(DeviceWindowKind kind) { return {identifier(kind)}; }
    static bool makesItemForIdentifier(DeviceWindowKind kind, const QString &id) { return id == identifier(kind); }
    static QColor buttonColor() { return QColor(74, 75, 77); }
    static constexpr double kButtonCornerRadius = 4.0;

    QString recordImage;  // "Group 4" while recording, "rec" otherwise (the record button's)
    QString pauseImage;   // "record_btn_resume_32" while paused, "record_btn_pause_32" otherwise
    bool recordEnabled = false;
    bool pauseShown = false;
    bool pauseEnabled = true;
    int width = 152;      // 214 while recording

    static DeviceTouchBar forLook(const DeviceWindowLook &look)
    {
        DeviceTouchBar bar;
        bar.recordImage = look.isRecording ? QStringLiteral("Group 4") : QStringLiteral("rec");
        bar.pauseImage = look.isPausing ? QStringLiteral("record_btn_resume_32") : QStringLiteral("record_btn_pause_32");
        bar.recordEnabled = look.touchRecordEnabled;
        bar.pauseShown = look.isRecording;
        bar.pauseEnabled = look.pauseEnabled;
        bar.width = look.isRecording ? 214 : 152;
        return bar;
    }
};

} // namespace zv
