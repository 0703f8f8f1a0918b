#pragma once
// The state and steps of the mirrored-device window, without a display: loading, the start on a sender,
// the preview (at most 12 draws a second, the last frame of a burst drawn 1/12 s after it), fitting the
// window to the mirrored picture, the connection's state, the recording (a 12-per-second timeline on the
// H.264 writer, WAVE segments per run of the sound stream, their mix and the join, the result), the loss
// of the sender during a recording with its save question, finishing and closing, and the controls
// (record, sound switch and slider, quality menu, the bars that follow the pointer).
//
// What the window shows is look(); every change of it is followed by the view's lookChanged(). Delayed
// steps run on zv::mainClock() and belong to the model: after close() none runs, no handler of the sender
// reaches the window, and the sender's session gets its receiver's handler back.
//
// Beyond the steps themselves the model holds these guarantees: complention runs at most once, and after
// it the window hides and closes itself once (the owner only lets go of it); the window records at most
// once; a sender's picture size reaches the encoder bounded and even; times come from a monotonic clock.
//
// Main thread only (the link's handlers run where the session calls them, see AirMirrorLink.h).
#include "devices/air/AirDeviceRules.h"
#include "devices/air/AirMirrorLink.h"
#include "devices/air/AirRecordingParts.h"
#include "devices/air/AirSoundPlayback.h"
#include "devices/air/AirSoundSegments.h"
#include "devices/common/DeviceWindowCommonView.h"
#include "platform/core/Dispatch.h"
#include "services/contracts/Recorder.h"
#include "ui/menus/PopMenu+Data.h"

#include <QRect>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace zv {

// The window side of the model. fitToPicture fits the window to a picture of that size: at most the
// visible area of its screen (the screen in full-screen mode), placed centred at the top, shown again
// when it was shown, and re-entered in the Window menu.
class AirDeviceWindowView : public DeviceWindowCommonView {
public:
    // The preview draws this frame now.
    virtual void drawFrame(const std::shared_ptr<BufferObject> &frame) = 0;
    virtual bool isMiniaturized() const = 0;
    // Tells the user something went wrong (not modal).
    virtual void showMessage(const QString &text) = 0;
    // Hides the window; the model closes it 0.1 s later.
    virtual void hideWindow() = 0;
    virtual void closeWindow() = 0;
};

struct AirDeviceWindowLook {
    QString title;
    bool placeholderShown = false;  // alertMessageTF: "Please Connect ... via AirPlay."
    bool previewShown = true;       // playerView
    bool processing = false;        // the processing card and its spinner
    bool recordEnabled = false;     // audioRecordBtn
    bool touchRecordEnabled = false; // tb_recordBtn follows it
    bool isRecording = false;       // the record buttons' look: "Group 4" (stop) or "rec"
    bool timeEnabled = false;       // audioRecordTimeLbl
    QString timeText = QStringLiteral("00:00:00");      // audioRecordTimeLbl
    QString touchTimeText = QStringLiteral("00:00:00"); // timeLbl
    float volume = 1.0f;            // volumePV
    bool volumeEnabled = false;     // volumePV and volumeBtn
    bool audioEnable = true;        // volumeBtn: "ic_sound_nor" on, "ic_sound_none" off
    bool closable = true;
    bool miniaturizable = true;
    bool barsShown = true;          // the title strip and the control bar
    bool menuVisible = false;
    bool menuEditEnable = true;
    MenuItems menuItems;
    int menuGeneration = 0;         // grows at every rebuild of menuItems
};

class AirDeviceWindowModel {
public:
    static constexpr double kCloseDelay = 0.1;       // result -> the window closes
    static constexpr double kResizeRedraw = 0.3;     // a live resize -> one redraw
    static constexpr double kFullScreenBarsHide = 3.0;

    struct Options {
        AirRecordingParts parts = AirRecordingParts::standard();
        AirSoundOutputMaker output = AirSoundPlayback::standardOutput();
        QString videoFolder;                 // where recordings go
        std::function<double()> soundClock = AirSoundPlayback::steadySeconds; // the pacing's, any thread
    };

    AirDeviceWindowModel(AirDeviceWindowView &view, Options options);
    ~AirDeviceWindowModel();
    AirDeviceWindowModel(const AirDeviceWindowModel &) = delete;
    AirDeviceWindowModel &operator=(const AirDeviceWindowModel &) = delete;

    RecordComplention complention;

    void load();
    // Shows the window on the sender (null: the window waits, showing how to connect).
    void startWithDevice(const std::shared_ptr<AirDevice> &device);

    // Recorder.
    void recordAction();
    void finishWithComplention(RecordComplention block);
    void exit() { finishWithComplention([](const QString &, const QString &, const MaybeError &) {}); }
    bool isRecording() const { return m_timer.isActive(); }
    static float fps() { return float(kAirFramesPerSecond); }
    // The close button of a visible window ends it through exit and keeps it (false); a hidden one closes.
    bool shouldClose(bool visible);
    void close();
    bool isClosed() const { return m_closed; }

    // The window.
    void updatePlayview();
    void deminiaturized() { updatePlayview(); }
    void setFullScreen(bool fullScreen);
    void liveResized();
    // The pointer moved: inside the window or not.
    void pointerMoved(bool inside);

    // Controls (AirDeviceWindowModel+Setting.cpp).
    void settingAction();
    void hideSettings();
    void menuHidden();
    void menuPicked(std::int64_t group, std::size_t row);
    void audioVolumeAction();
    void sliderMoved(float value);
    void setExportQuality(int quality);
    void setDidConnect(bool connected);

    // The sender's events (through the link; tests call them too).
    void frameArrived();
    void connectionChanged(bool connected);
    void soundStreamChanged(bool started);

    const AirDeviceWindowLook &look() const { return m_look; }
    AirMirrorLink &link() { return *m_link; }
    AirSoundPlayback &playback() { return m_playback; }
    QSize videoSize() const { return m_videoSize; }
    int exportQuality() const { return m_exportQuality; }
    bool didConnect() const { return m_didConnect; }
    bool isProcessing() const { return m_isProcessing; }
    bool enableAudioPlay() const { return m_enableAudioPlay; }
    float latestVolume() const { return m_latestVolume; }
    const std::vector<AudioSegmentInfo> &audioFiles() const { return m_audioFiles; }
    QSize movieSize() const { return m_movieSize; }

private:
    void changed();
    TimerId after(double seconds, std::function<void()> step);
    void cancelRedraw();
    void resetSize();
    void setIsProcessing(bool processing);
    void setAudioEnable(bool on);
    void applyGain();
    void updateSettingMenu();
    void startRecording();
    void tick(bool fromTimer);
    void processFinishedImage();
    void startAudioRecord();
    void stopAudioRecord();
    void endRecording(bool cancelRedraw);
    void finishMovie(std::function<void(const QString &mixPath, const MaybeError &mixError)> mixed);
    void joinAndDeliver(const QString &mixPath, const MaybeError &mixError, bool lookAtDelivery);
    void deliver(const QString &video, const QString &sound, const MaybeError &error);
    void connectionLostWhileRecording();
    void closeLater();

    AirDeviceWindowView &m_view;
    Options m_options;
    AirDeviceWindowLook m_look;
    AirSoundPlayback m_playback;
    AirSoundSegments m_segments;
    std::unique_ptr<AirMirrorLink> m_link;

    // Preview and window.
    AirPreviewThrottle m_throttle;
    TimerId m_redraw = 0;
    QSize m_videoSize;
    bool m_didConnect = false;
    bool m_isProcessing = false;
    bool m_enableAudioPlay = true;
    bool m_isFullScreen = false;
    bool m_pointerInside = false;
    TimerId m_barsHide = 0;
    TimerId m_resizeRedraw = 0;

    // Controls.
    int m_exportQuality = 1;
    float m_latestVolume = 0;

    // Recording.
    RepeatingTimer m_timer;
    AirFrameClock m_clock;
    std::unique_ptr<AirMovieWriter> m_encoder;
    QString m_videoPath;
    QString m_baseAPath;
    QSize m_movieSize;
    std::vector<AudioSegmentInfo> m_audioFiles;
    MaybeError m_encoderError;
    bool m_movieFinishing = false; // the writer was asked to finish
    bool m_recorded = false;   // a recording started: the window records once
    bool m_ending = false;     // the window is ending: no further finish or record press
    bool m_finished = false;   // complention ran
    bool m_closed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zv
