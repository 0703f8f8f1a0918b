#pragma once
// The state and steps of a camera or cabled-device window, without a display: loading, the start on a
// device, the session's answer with the permission notice, the recording with its clock, pause and
// resume, the result with the failure overlay, finishing, the settings menu with the device lists and
// the quality, the sound switch and slider, and (cable) the readiness of the device, the fitting of the
// window to its picture, format changes and the device going away.
//
// The two windows share every step; where they differ the kind decides (DeviceWindowKind):
//
//   point                        camera                               cable
//   session sound                the chosen sound input               none (the muxed device's own)
//   preview                      shown at once                        hidden until the first picture
//   record button at load        disabled                             disabled, with the time label
//   window fit                   its width kept, height by aspect     one point per pixel, on readiness
//   Window menu title            the title ("Record by <camera>")     "Record iOS Device"
//   first second of recording    record and pause locked              -
//   stop pressed                 -                                    record buttons off until the result
//   failure title                "ERROR." and the reason              names the device, or its loss
//   own device unplugged         the default camera takes over        the window ends
//
// What the window shows is `look()`; every change of it is followed by the view's lookChanged(). The
// rest reaches the window through DeviceWindowView. Delayed steps run on zv::mainClock() and belong to
// the model: after close() (or once the model is gone) none runs, no engine handler reaches the window,
// and no device change starts a session.
//
// Beyond the steps themselves the model holds these guarantees: complention runs at most once; a device
// list change never switches the device of a running recording or of a window that is ending; a stop
// cannot be pressed twice; a recording that the engine refuses to start leaves the window as it was;
// every session answer, also after a device change, shows or hides the permission notice; a failed
// recording's file is handed over whenever the window ends while the failure overlay is up.
//
// Main thread only.
#include "devices/camera/DeviceCaptureEngine.h"
#include "devices/camera/DeviceLists.h"
#include "devices/common/DeviceWindowCommonView.h"
#include "services/contracts/Recorder.h"

#include <QImage>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

class RecordTimer;

// The window side of the model. Camera: fitToPicture fits the window to a picture of that size
// (cameraFitFrame against its screen).
class DeviceWindowView : public DeviceWindowCommonView {
public:
    // Cable: the main screen's visible area, and the window hidden, placed at the top centre of its own
    // screen's visible area at that size, and shown again.
    virtual QRect mainScreenVisible() const = 0;
    virtual void placeAtTop(QSize size) = 0;
    // A sound level for the graph (0 to 0.5) and a preview picture.
    virtual void addLevel(float value) = 0;
    virtual void showFrame(const QImage &frame) = 0;
};

// What the window shows.
struct DeviceWindowLook {
    QString title;
    bool noticeShown = false;
    int noticeReason = 0;           // the CaptureErrorCode of a session that could not start, 0 unknown
    bool recordEnabled = false;     // audioRecordBtn
    bool touchRecordEnabled = false; // tb_recordBtn
    bool pauseEnabled = true;       // audioRecordPauseBtn and tb_recordPauseBtn
    bool isRecording = false;       // record image "Group 4" (stop) and the pause button shown
    bool isPausing = false;         // the pause buttons show "resume"
    bool timeEnabled = true;        // audioRecordTimeLbl
    QString timeText = QStringLiteral("00:00:00");      // audioRecordTimeLbl
    QString touchTimeText = QStringLiteral("00:00:00"); // timeLbl
    float volume = 1.0f;            // the slider volumePV
    bool volumeEnabled = false;     // volumePV and volumeBtn
    bool audioEnable = true;        // volumeBtn: "ic_sound_nor" on, "ic_sound_none" muted
    bool closable = true;           // the close button
    double previewOpacity = 1.0;
    bool menuVisible = false;
    bool menuEditEnable = true;
    MenuItems menuItems;
    int menuGeneration = 0;         // grows at every rebuild of menuItems
};

class DeviceWindowModel {
public:
    using EngineMaker = std::function<std::unique_ptr<DeviceCaptureEngine>()>;
    static constexpr double kReadinessDelay = 0.1;  // session answer -> controls
    static constexpr double kRecordLockSeconds = 1.0; // camera: no stop or pause in the first second
    static constexpr double kFormatHideSeconds = 1.0; // cable: preview hidden after a format change

    DeviceWindowModel(DeviceWindowKind kind, DeviceLists lists, EngineMaker makeEngine, DeviceWindowView &view);
    ~DeviceWindowModel();
    DeviceWindowModel(const DeviceWindowModel &) = delete;
    DeviceWindowModel &operator=(const DeviceWindowModel &) = delete;

    // The Recorder's result handler, set by the window's owner.
    RecordComplention complention;

    // Loading: the look, the lists and the menu (the window calls it once, when built).
    void load();
    // Starts once: the engine, the preview, the quality and the session on the chosen devices. The
    // cable takes the given device as its picture source; the camera ignores it.
    void start(const std::optional<CaptureDevice> &device = std::nullopt);

    void recordAction();
    void pauseAction();
    void pauseRecording();
    void resumeRecording();
    void finishWithComplention(RecordComplention block);
    void exit();
    float fps() const;
    bool isRecording() const { return m_look.isRecording; }
    bool isFinished() const { return m_finished; }
    // The close button of a visible window ends it through exit and keeps it open (false); a hidden
    // window closes (true). While recording there is no close button.
    bool shouldClose(bool visible);
    // Nothing of the model runs afterwards; the session ends.
    void close();

    // Settings.
    void settingAction();
    void menuHidden();
    void menuPicked(std::int64_t group, std::size_t row);
    void audioVolumeAction();
    void sliderMoved(float value);
    void setVideoDevice(const std::optional<CaptureDevice> &device);
    void setAudioDevice(const std::optional<CaptureDevice> &device);
    void setExportQuality(int quality);
    void updateSettingMenu();
    // A device was plugged in or out (the unique id of the one that went; empty for a connect).
    void devicesChanged(const QString &disconnectedID = {});

    // Cable.
    void setDidConnect(bool connected);
    void resetSize();
    void formatDescriptionChange();

    const DeviceWindowLook &look() const { return m_look; }
    DeviceWindowKind kind() const { return m_kind; }
    const std::optional<CaptureDevice> &videoDevice() const { return m_videoDevice; }
    const std::optional<CaptureDevice> &audioDevice() const { return m_audioDevice; }
    const std::vector<CaptureDevice> &videoDevices() const { return m_videoDevices; }
    const std::vector<CaptureDevice> &audioDevices() const { return m_audioDevices; }
    int exportQuality() const { return m_exportQuality; }
    float latestVolume() const { return m_latestVolume; }
    bool didConnect() const { return m_didConnect; }
    QSize videoSize() const { return m_videoSize; }
    DeviceCaptureEngine *engine() const { return m_engine.get(); }
    // The picture size the window is fitted to (resize rule): the device's, or the engine's for a cable.
    QSize pictureSize() const;

private:
    bool camera() const { return m_kind == DeviceWindowKind::Camera; }
    void changed();
    void after(double seconds, std::function<void()> step);
    bool alive() const { return !m_closed; }
    void startSession();
    void sessionAnswered(bool ok);
    void setAudioEnable(bool on);
    void applyVolumes(float value);
    void refreshLists();
    void startRecording();
    void tick();
    void result(const QString &video, const QString &sound, const MaybeError &error);
    void overlayChoice(int action, const QString &video, const QString &sound, const MaybeError &error);
    void deliver(const QString &video, const QString &sound, const MaybeError &error);
    void setIsRecording(bool on);
    void setIsPausing(bool on);
    void frameArrived(const QImage &frame);
    bool deviceConnected(const std::optional<CaptureDevice> &device) const;

    DeviceWindowKind m_kind;
    DeviceLists m_lists;
    EngineMaker m_makeEngine;
    DeviceWindowView &m_view;
    DeviceWindowLook m_look;
    std::unique_ptr<DeviceCaptureEngine> m_engine;
    std::unique_ptr<RecordTimer> m_clock;

    std::optional<CaptureDevice> m_videoDevice, m_audioDevice;
    std::vector<CaptureDevice> m_videoDevices, m_audioDevices;
    int m_exportQuality = 1;
    float m_latestVolume = 0;
    bool m_didConnect = false;
    QSize m_videoSize;         // cable: the size last fitted to
    QSize m_frameSize;         // cable: the size of the last preview picture
    QString m_recordingDevice; // cable: the device's name when the recording started

    bool m_stopping = false;   // a stop was asked and its result has not come
    bool m_overlayShown = false;
    bool m_ending = false;     // exit or finish was asked: device changes no longer switch anything
    bool m_finished = false;   // complention ran
    bool m_listsStale = false; // a device change came while recording; applied when it ends
    bool m_closed = false;
    std::uint64_t m_run = 0;   // the current recording; delayed steps of an earlier one do nothing
    std::uint64_t m_shownSeconds = 0;
    struct Overlay {
        QString video, sound;
        MaybeError error;
    } m_overlay;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zv
