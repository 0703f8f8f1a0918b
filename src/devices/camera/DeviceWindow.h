#pragma once
// DeviceWindow: the one base of the camera window (CameraRecorderWindow) and the cabled-device window
// (DeviceRecorderWindow). A window whose content is the live picture of one capture session, with a
// title strip and a control bar over it (record and stop, pause and resume, elapsed time, sound level,
// sound switch and volume, the settings menu), the permission notice when the device cannot be opened,
// and the failure overlay after a recording that went wrong. The strip and the bar show while the
// pointer is over the window (or its menu is open, or it is full screen) and hide when it leaves.
//
// The state and every step are DeviceWindowModel's; this class is the widget side: it builds the views,
// draws the model's look, forwards the controls, the device notifications and the pointer to the model,
// and carries out what the model asks of a window (showing it, fitting its frame, the Window menu, the
// overlay, the status item).
//
// The owner (the main controller) makes it through the subclass's window(), sets complention, calls
// start() or startWithDevice(), stops it with finishWithComplention(nullptr) and gets the recorded files
// only through complention; it hides the window and calls close() 0.1 s later. close() removes
// everything the window installed (pointer watch, observers, Window-menu entry) and ends the session:
// nothing of a closed window runs afterwards. Main thread only.
#include "devices/camera/DeviceTouchBar.h"
#include "devices/camera/DeviceWindowModel.h"
#include "devices/common/DeviceWindowChrome.h"
#include "devices/common/PointerWatch.h"
#include "platform/core/NotificationCenter.h"
#include "services/contracts/Recorder.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class QLabel;

namespace zv {

class DeviceControlBar;
class DeviceNotice;
class FrameView;
class PopMenu;

class DeviceWindow : public QWidget, public Recorder, protected DeviceWindowView {
    Q_OBJECT
public:
    static constexpr int kTitleBarHeight = DeviceWindowChrome::kTitleBarHeight;
    ~DeviceWindow() override;

    // Recorder.
    void start() override;
    void startWithDevice(const RecordDevice &device) override;
    void pauseRecording() override { m_model->pauseRecording(); }
    void resumeRecording() override { m_model->resumeRecording(); }
    void pauseAction() override { m_model->pauseAction(); }
    void finishWithComplention(RecordComplention block) override { m_model->finishWithComplention(std::move(block)); }
    float fps() const override { return m_model->fps(); }
    bool isRecording() const override { return m_model->isRecording(); }
    void setIsVisible(bool visible) override { setVisible(visible); }
    void close() override;

    // Actions of the controls.
    void recordAction() { m_model->recordAction(); }
    void settingAction();
    void audioVolumeAction() { m_model->audioVolumeAction(); }
    // "Go to Settings": the help text for the notice's reason.
    void systemPrefanceAction();
    void exit() { m_model->exit(); }

    DeviceWindowModel &model() const { return *m_model; }
    DeviceTouchBar touchBar() const { return DeviceTouchBar::forLook(m_model->look()); }
    bool isFullScreen() const { return m_isFullScreen; }
    // The pointer moved to a global position: the strip and the bar follow (Algorithms of the monitors).
    void trackPointer(QPoint globalPos);

    // Outlets.
    FrameView *previewView = nullptr;
    QWidget *titleBarView = nullptr;
    QLabel *titleLbl = nullptr;
    DeviceControlBar *settingCV = nullptr;
    DeviceNotice *alertView = nullptr;
    PopMenu *settingMenu() const { return m_chrome->settingMenu(); }
    ErrorAlertView *failureView() const { return m_chrome->failureView(); }

protected:
    DeviceWindow(DeviceWindowKind kind, DeviceLists lists, DeviceWindowModel::EngineMaker makeEngine);
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

    // DeviceWindowView.
    void lookChanged() override;
    void present() override;
    void fitToPicture(QSize picture) override;
    QRect mainScreenVisible() const override;
    void placeAtTop(QSize size) override;
    void setWindowsMenuTitle(const QString &title) override;
    void showFailure(const QString &title, const QString &videoPath, std::function<void(int)> choice) override;
    void dismissFailure() override;
    void addLevel(float value) override;
    void showFrame(const QImage &frame) override;
    void updateRecordTime(std::uint64_t seconds, int kind) override;
    void postUsageEvent(const QString &event, const QVariantMap &properties) override;

private:
    void buildViews();
    void layoutViews();
    void watchDevices();

    DeviceWindowKind m_kind;
    std::unique_ptr<DeviceWindowModel> m_model;
    std::unique_ptr<DeviceWindowChrome> m_chrome;
    PointerWatch m_pointer;
    std::vector<NotificationCenter::Token> m_observers;
    std::uint64_t m_soundObserver = 0;
    bool m_isFullScreen = false;
    bool m_closed = false;
};

} // namespace zv
