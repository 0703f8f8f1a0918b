#pragma once
// AirDeviceRecorderWindow: the window that shows a phone mirrored over the network, plays its sound and
// records both. Its content is the mirrored picture (PlayerView: aspect-fit on black), the message that
// tells how to connect while nothing is connected, the processing card while a stopped recording is
// finished, a title strip and the control bar (record with the elapsed time, the sound switch and its
// slider, the quality menu), which show while the pointer is over the window.
//
// The state and every step are AirDeviceWindowModel's; this class is the widget side: it builds the
// views, draws the model's look, forwards the pointer to the model, and does what the model asks of a
// window (showing it, fitting it to the picture). The wiring it shares with the camera and cable windows
// (the chrome and its controls, the Window menu, the failure overlay, the status item, the close
// sequence) is DeviceWindowBase's.
//
// The owner makes it with window(), sets complention and calls startWithDevice() with the chosen sender
// (or start() for none); it stops it with finishWithComplention(nullptr). Unlike the other recording
// windows this one hides and closes itself 0.1 s after its result: the owner only lets go of it.
// close() clears the sender's handlers (the receiver gets its own back), stops the sound and removes
// everything the window installed; nothing of a closed window runs afterwards. Main thread only.
#include "devices/air/AirDeviceWindowModel.h"
#include "devices/common/DeviceWindowBase.h"

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

namespace zv {

class AirDevice;
class FrameView;

// The Touch Bar item of the window: no such hardware here, so only its model, read from the look.
struct AirTouchBar {
    static QString identifier() { return QStringLiteral("com.caldrith.airplayRecord.recording"); }
    static constexpr double kButtonCornerRadius = 4.0;
    QString recordImage; // the record button's: "Group 4" while recording, "rec" otherwise
    bool recordEnabled = false;
    static AirTouchBar forLook(const AirDeviceWindowLook &look)
    {
        return {look.isRecording ? QStringLiteral("Group 4") : QStringLiteral("rec"), look.touchRecordEnabled};
    }
};

class AirDeviceRecorderWindow final : public DeviceWindowBase<AirDeviceWindowModel, AirDeviceWindowView> {
    Q_OBJECT
public:
    // Finds an open sender of the receiver by its connection's identity (null when it has gone).
    using SenderLookup = std::function<std::shared_ptr<AirDevice>(const QString &identity)>;

    // On the program's receiver, recording into the settings' video folder. A new window per call.
    static AirDeviceRecorderWindow *window(const AppContext &context);
    // On a lookup and parts of the caller's (tests).
    static AirDeviceRecorderWindow *window(const AppContext &context, SenderLookup lookup,
                                           AirDeviceWindowModel::Options options);
    ~AirDeviceRecorderWindow() override;

    // Recorder. The window has no pause: those three do nothing.
    void start() override { startWithAirDevice(nullptr); }
    void startWithDevice(const RecordDevice &device) override;
    void startWithAirDevice(const std::shared_ptr<AirDevice> &device);
    void pauseRecording() override {}
    void resumeRecording() override {}
    void pauseAction() override {}
    float fps() const override { return AirDeviceWindowModel::fps(); }

    void trackPointer(QPoint globalPos) override;

    AirTouchBar touchBar() const { return AirTouchBar::forLook(m_model->look()); }

    // Outlets.
    QWidget *previewView = nullptr;
    FrameView *playerView = nullptr;
    QLabel *alertMessageTF = nullptr;
    QWidget *processAlertContentView = nullptr;
    QLabel *processVideoAlert = nullptr;
    QProgressBar *indicator = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    AirDeviceRecorderWindow(const AppContext &context, SenderLookup lookup, AirDeviceWindowModel::Options options);
    void buildViews();
    void layoutViews();

    // AirDeviceWindowView.
    void lookChanged() override;
    void present() override;
    void drawFrame(const std::shared_ptr<BufferObject> &frame) override;
    bool isMiniaturized() const override { return isMinimized(); }
    void fitToPicture(QSize picture) override;
    void showMessage(const QString &text) override;
    void hideWindow() override { hide(); }
    void closeWindow() override { close(); }

    SenderLookup m_lookup;
};

} // namespace zv
