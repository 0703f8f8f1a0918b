#pragma once
// ScreenRecorderWindow: the window in which a screen, region or single-window recording is set up,
// counted down, recorded, paused and stopped. It covers the first screen, holds the region-selection
// overlay, the settings panel beside the selection (size, sound source, quality, record type, volume,
// settings, schedule, cancel, record) and, while recording, a small control window (time, pause, stop).
//
// The owner (the main controller) creates it with window(), sets complention, calls start(), stops it
// with finishWithComplention(nullptr) and gets the recorded files only through complention; it hides
// the window and calls close() afterwards. The timed steps are ScreenRecordFlow's; this class is the
// widget side and the glue to the shared windows (scheduling, settings) and the status item.
//
// Every handler the window leaves on a shared window (the scheduling and the settings window) is bound
// to it and dropped in close(), so nothing of a closed window runs. Main thread only.
#include "services/contracts/Recorder.h"
#include "screen/window/ScreenRecordFlow.h"
#include "screen/window/ScreenSoundSource.h"
#include "services/contracts/AppContext.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace zv {

class AlertWindow;
class BasePopView;
class PopMenu;
class ScreenCaptureEngine;
class SizeInputView;
class TimerView;
class VolumeBtn;
namespace overlay { class SelectRectView; }

// The control window's Touch Bar: no such hardware here, so only its model is kept (the one item, the
// record button's image and colour, and the clock text it shares with the control window).
struct ScreenTouchBar {
    static QString identifier() { return QStringLiteral("com.caldrith.screenrecord.recording"); }
    static QStringList defaultItemIdentifiers() { return {identifier()}; }
    // Whether the bar makes an item for the identifier: only its own.
    static bool makesItemForIdentifier(const QString &id) { return id == identifier(); }
    static QColor recordButtonColor() { return QColor(74, 75, 77); }
    static constexpr double kRecordButtonCornerRadius = 4.0;
    QString recordImage = QStringLiteral("record_btn_start");
    QString timeText = QStringLiteral("00:00:00");
};

class ScreenRecorderWindow final : public QWidget, public Recorder, public ScreenFlowView {
    Q_OBJECT
public:
    // A new window on every call, not shown yet, on the services of the context (the program's own
    // without one).
    static ScreenRecorderWindow *window(const AppContext &context);
    static ScreenRecorderWindow *window();
    ~ScreenRecorderWindow() override;

    // Recorder.
    void start() override;
    void pauseRecording() override;
    void resumeRecording() override;
    void pauseAction() override;
    void finishWithComplention(RecordComplention block) override;
    float fps() const override;
    bool isRecording() const override;
    void setIsVisible(bool visible) override { setVisible(visible); }
    void close() override;

    // Actions of the panel and the control window.
    void recordAction();
    void exit() { finishWithComplention([](const QString &, const QString &, const MaybeError &) {}); }
    void cancelAction();
    void durationControlAction();
    void settingAction();
    void sizeSelectAction();
    void audiosSelect();

    void setStartSeconds(std::int64_t seconds);
    void setRecordDuration(std::int64_t seconds);
    std::int64_t startSeconds() const { return m_flow ? m_flow->startSeconds() : -1; }
    std::int64_t recordDuration() const { return m_flow ? m_flow->recordDuration() : -1; }

    // The sound source.
    RecordAudioType recordType() const { return m_sound.recordType; }
    void setRecordType(RecordAudioType type);
    void setAudioDevice(const std::optional<AudioCaptureDevice> &device);
    void setAudioDevices(const std::vector<AudioCaptureDevice> &devices);
    const ScreenSoundState &soundState() const { return m_sound; }
    void updateAudioDevicesMenu();

    // The size step: every change of the selection's size goes through it.
    void sizeStep(double width, double height);
    bool canShowControlWindow() const override;
    // Keeps the window, and with it the control window, on every workspace or on the current one only.
    void setJoinsAllSpaces(bool on);
    bool joinsAllSpaces() const override { return m_joinsAllSpaces; }
    void updateControlWindowFrame();

    ScreenRecordFlow *flow() const { return m_flow.get(); }
    // 24 keeps the window above others; 8 lets a window of its own (alert, settings, schedule), `front`,
    // in front of it.
    void setLevel(int level, QWidget *front = nullptr);
    int level() const { return m_level; }

    // Outlets.
    overlay::SelectRectView *selectView = nullptr;
    QWidget *settingView = nullptr;
    QLabel *sizeTitleLbl = nullptr;
    QPushButton *sizeSelectBtn = nullptr;
    SizeInputView *widthInput = nullptr, *heightInput = nullptr;
    QWidget *extendSettingView = nullptr, *exportSettingView = nullptr, *rtSettingView = nullptr;
    BasePopView *exportSelectPop = nullptr, *recordTypePop = nullptr;
    QLabel *audioDeviceTitleLbl = nullptr, *audioDeviceSelectTitleTF = nullptr;
    QWidget *audioDeviceSelectItemView = nullptr;
    QPushButton *audioDeviceSelectBtn = nullptr;
    QWidget *timerSettingView = nullptr;
    QPushButton *gobleSettingBtn = nullptr, *timeSettingBtn = nullptr;
    VolumeBtn *volumeBtn = nullptr;
    QLabel *timerAlertLbl = nullptr;
    QPushButton *cancelBtn = nullptr, *recordBtn = nullptr;
    QWidget *recordControlWindow = nullptr;
    QPushButton *rcStartBtn = nullptr, *rcPauseBtn = nullptr;
    QLabel *rcTimeLbl = nullptr;
    QPointer<TimerView> timerView;
    const ScreenTouchBar &touchBar() const { return m_touchBar; }

protected:
    // windowShouldClose: a request while shown ends the window's work (exit) and leaves it open.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ScreenRecorderWindow(const AppContext &context);
    const AppContext &m_context;
    void buildPanel();
    void buildControlWindow();
    void pickHandler(bool done, std::uint32_t windowNumber, QRectF rect);
    void updateSettingViewWithCropRect(const QRectF &rect);
    void layoutTimerRow();
    void applyVolumeButton();
    bool windowMode() const;
    QRectF toQt(const QRectF &r) const;
    void confirmGiveUp(std::function<void(bool exit)> block);
    void stackBelowFront();
    void raiseAbove();
    // Shown only on its own workspace while it does not follow the user.
    void followWorkspace();
    void hideMenus();

    // ScreenFlowView.
    ScreenRecordSetup recordSetup() override;
    void closeMenus() override;
    void hideSchedulingWindow() override;
    std::optional<CaptureDevice> soundDevice() override;
    bool showTimerAnimated() const override;
    void enterRecordingLook(bool windowMode) override;
    void showCountdown(const QString &hint, std::function<void()> end) override;
    void removeCountdown() override;
    bool countdownShown() const override;
    void switchToRecording() override;
    void setEnableControl(bool on) override;
    void setIsPausing(bool on) override;
    void setRecordEnabled(bool on) override;
    void updateTimeLine(std::uint64_t shown) override;
    void setStartAlert(std::int64_t secondsLeft) override;
    void showRecordDuration(std::int64_t seconds) override;
    void recordingEnded() override;
    void showStartFailure(const QString &text) override;
    void showRecordingFailure(const Error &error, const QString &video, std::function<void(int)> choice) override;

    std::unique_ptr<ScreenStatusPort> m_status; // the context's status item, as the flow drives it
    std::unique_ptr<ScreenCaptureEngine> m_recorder;
    std::unique_ptr<ScreenRecordFlow> m_flow;
    ScreenSoundState m_sound;
    ScreenTouchBar m_touchBar;
    std::unique_ptr<PopMenu> m_sizeSelectPopMenu, m_audioDeviceSelectPopMenu;
    QStringList m_sizeSelectPopMenuItems;
    std::size_t m_sizeSelectIndex = 0;
    std::vector<std::uint64_t> m_observers;
    int m_level = 24;
    QPointer<QWidget> m_front;
    std::optional<std::uint32_t> m_homeWorkspace;
    bool m_hiddenByWorkspace = false;
    bool m_joinsAllSpaces = false;
    bool m_closed = false;
    bool m_confirming = false;
};

} // namespace zv
