#pragma once
// What a device window's model asks of its window, the same for the camera and cable windows and the
// mirrored-device window; each model's own view interface adds what only its window does.
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>

namespace zv {

class DeviceWindowCommonView {
public:
    virtual ~DeviceWindowCommonView() = default;
    virtual void lookChanged() = 0;
    // Shows the window and makes it the main window.
    virtual void present() = 0;
    // Fits the window to a picture of that size (each window by its own rule).
    virtual void fitToPicture(QSize picture) = 0;
    // Adds the window to the Window menu under the title, or retitles its entry.
    virtual void setWindowsMenuTitle(const QString &title) = 0;
    // The failure overlay over the window; choice gets an ErrorAlertAction once.
    virtual void showFailure(const QString &title, const QString &videoPath, std::function<void(int action)> choice) = 0;
    virtual void dismissFailure() = 0;
    // The status item's running-time entry of this kind of recording.
    virtual void updateRecordTime(std::uint64_t seconds, int kind) = 0;
    // Posts a usage event (from a background queue).
    virtual void postUsageEvent(const QString &event, const QVariantMap &properties) = 0;
};

} // namespace zv
