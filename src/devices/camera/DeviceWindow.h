#pragma once
// DeviceWindow: the one base of the camera window (CameraRecorderWindow) and the cabled-device window
// (DeviceRecorderWindow). A window whose content is the live picture of one capture session, with a
// title strip and a control bar over it (record and stop, pause and resume, elapsed time, sound level,
// sound switch and volume, the settings menu), the permission notice when the device cannot be opened,
// and the failure overlay after a recording that went wrong. The strip and the bar show while the
// pointer is over the window (or its menu is open, or it is full screen) and hide when it leaves.
//
// The state and every step are DeviceWindowModel's; this class is the widget side: it builds the views,
// draws the model's look, forwards the device notifications and the pointer to the model, and carries
// out what the model asks of a window (showing it, fitting its frame). The wiring it shares with the
// mirrored-device window (the chrome and its controls, the Window menu, the overlay, the status item,
// the close sequence) is DeviceWindowBase's.
//
// The owner (the main controller) makes it through the subclass's window(), sets complention, calls
// start() or startWithDevice(), stops it with finishWithComplention(nullptr) and gets the recorded files
// only through complention; it hides the window and calls close() 0.1 s later. close() removes
// everything the window installed (pointer watch, observers, Window-menu entry) and ends the session:
// nothing of a closed window runs afterwards. Main thread only.
#include "devices/camera/DeviceTouchBar.h"
#include "devices/camera/DeviceWindowModel.h"
#include "devices/common/DeviceWindowBase.h"
#include "platform/core/NotificationCenter.h"

#include <memory>
#include <vector>

namespace zv {

class DeviceNotice;
class FrameView;

class DeviceWindow : public DeviceWindowBase<DeviceWindowModel, DeviceWindowView> {
    Q_OBJECT
public:
    ~DeviceWindow() override;

    // Recorder.
    void start() override;
    void startWithDevice(const RecordDevice &device) override;
    void pauseRecording() override { m_model->pauseRecording(); }
    void resumeRecording() override { m_model->resumeRecording(); }
    void pauseAction() override { m_model->pauseAction(); }
    float fps() const override { return m_model->fps(); }

    // "Go to Settings": the help text for the notice's reason.
    void systemPrefanceAction();

    DeviceTouchBar touchBar() const { return DeviceTouchBar::forLook(m_model->look()); }
    // The pointer moved to a global position: the strip and the bar follow (Algorithms of the monitors).
    void trackPointer(QPoint globalPos) override;

    // Outlets.
    FrameView *previewView = nullptr;
    DeviceNotice *alertView = nullptr;

protected:
    DeviceWindow(const AppContext &context, DeviceWindowKind kind, DeviceLists lists, DeviceWindowModel::EngineMaker makeEngine);
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void stopWatching() override;

    // DeviceWindowView.
    void lookChanged() override;
    void present() override;
    void fitToPicture(QSize picture) override;
    QRect mainScreenVisible() const override;
    void placeAtTop(QSize size) override;
    void addLevel(float value) override;
    void showFrame(const QImage &frame) override;

private:
    void buildViews();
    void layoutViews();
    void watchDevices();

    DeviceWindowKind m_kind;
    std::vector<NotificationCenter::Token> m_observers;
    std::uint64_t m_soundObserver = 0;
};

} // namespace zv
