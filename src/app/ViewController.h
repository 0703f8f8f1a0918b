#pragma once
// The controller of the main window and the hub of the shell: it builds the window's views, keeps the
// running-recordings mask (recodeType) and mirrors it to the cards, buttons and menu items, holds the
// no-display-sleep assertion while a screen or iOS-device recording runs, launches the recording windows
// and receives their results, and keeps the Open Recent submenu.
//
// The parts of the program it reaches are ports set when the program is put together (AppDelegate):
// the recording windows and the player (WindowFactories), the devices and the receiver (DeviceSources),
// the permission probe, the joiner, the bubble, the audio routing reset and the sound-only recording of
// the Audio tab. A port that is not set means this build lacks the part; its launchers stay disabled.
//
// The status item and the hot keys reach the controller only through statusHander(); the status item
// follows the mask through recodeTypeChanged. Main thread only.
#include "services/contracts/Recorder.h"
#include "services/devices/ConnectedSenders.h"
#include "app/RecordingCompletion.h"
#include "app/RecordingState.h"
#include "app/WindowFactories.h"
#include "services/devices/IOSDeviceChoice.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace zv {

class AppDelegate;
class AudioTabController;
class AVCombiner;
class AlertWindow;
class BasePopView;
class ExportProgressPanel;
class SRMenuView;

class ViewController : public QWidget, public ConnectedSendersDelegate {
    Q_OBJECT
public:
    // The shared instance, once the views are set up; nullptr before.
    static ViewController *shared();

    explicit ViewController(AppDelegate *owner, QWidget *parent = nullptr);
    ~ViewController() override;

    // --- ports (see the header comment) ---
    std::function<void(std::function<void(bool allowed)>)> screenAccessProbe;
    std::function<void(const QString &text, QWidget *anchor)> showBubble; // message bubble at a control
    std::function<void()> hideBubble;                                       // hides and drops it
    std::function<bool()> bubbleShown;
    // (The probe and the bubble are the engine's and the kit's unless a test puts others in.)
    std::function<void()> resetAudioConfig;     // puts the user's own audio devices back
    std::function<void(const QString &file)> revealInFileManager;
    std::function<void(const QString &text)> showMessage; // a short notice to the user
    std::function<bool(const QString &question)> askToDrop; // modal "Note" with "YES"/"NO"
    std::function<void()> hideSchedulingWindow;
    std::function<QString()> modelName;        // the machine's model name
    std::function<void()> refreshDeviceLists;  // hands the device lists to the status item again
    std::function<void(const QString &event, const QVariantMap &properties)> postUsageEvent; // any thread
    struct SoundRecording {
        std::function<void()> start; // starts the sound-only recording (sets bit 8)
        std::function<void()> stop;  // stops it; its result clears bit 8
    } soundRecording;

    // initViews, as its steps; runs again harmlessly.
    void initViews();
    // Resets the iOS drop-down and hides the bubble (the main window was miniaturized).
    void hiddenSubViews();

    int selectType() const { return m_selectType; }
    void setSelectType(int tab) { setSelectType(tab, true); }
    void setSelectType(int tab, bool animated);

    int recodeType() const { return m_recodeType; }
    // Stores and applies the mask. Every launcher and completion changes it only here.
    void setRecodeType(int mask);
    const RecordingControls &controls() const { return m_controls; }

    // Main-menu items by tag (1 screen, 2 camera, 3 iOS device, 4 audio).
    QAction *nSRMenuItem() const { return menuItemWithTag(1); }
    QAction *nCRMenuItem() const { return menuItemWithTag(2); }
    QAction *nIOSRMenuItem() const { return menuItemWithTag(3); }
    QAction *nARMenuItem() const { return menuItemWithTag(4); }

    // Launchers.
    void screenRecord();
    void cameraRecod();
    // A menu choice of a device: the item carries the device's identity.
    void m_iOSRecord(QAction *sender);
    void iOSRecod();
    // Starts the sound-only recording unless one runs (switching to the Audio tab first).
    void startSoundRecording();

    // The status item's handler: (kind, action, device), carried out 1/30 s later on the main queue.
    std::function<void(int kind, int action, const RecordDevice &device)> statusHander();

    // The device lists (ViewController+iOS.cpp): observed as devices come and go; each change refreshes
    // the iOS choice, its drop-down, the main menu's iOS submenu and the cards.
    void registerDeviceNotifications();
    void unregisterDeviceNotifications();
    void deviceListsChanged();
    void setIOSDevices(const QList<RecordDevice> &cables);

    // Whether this Mac-class machine can record a cabled iOS device (model-name rule).
    static bool enableiOSRecorder(const QString &modelName);

    // Joins video and sound without re-encoding behind the progress panel; reports (empty, none) at once
    // when there is no sound file. Reports on the main queue.
    void combineVideo(const QString &video, const QString &sound, RecordingCompletion::JoinDone complention);
    ExportProgressPanel *progressPanel() const;
    const AVCombiner *combiner() const { return m_combiner.get(); }

    // Open Recent.
    void updateOpenRecentMenuItemStatus();
    void openRecentRecordFile(const QString &path);
    void clearAllProjectAction();

    // The receiver's reports (ConnectedSenders): a sender's session is ready, or its connection ended. Both
    // refresh the device lists and every control that follows them.
    void didConnectToClient(const RecordDevice &sender) override;
    void didDisconnectToClient(const RecordDevice &sender, const MaybeError &error) override;

    // The program is ending: finishes every running recording; done runs once the mask is 0 (or at once
    // when it is). From then on a result is saved and listed, and nothing opens (no player, no main
    // window, no message).
    void finishAllRecordings(std::function<void()> done);
    bool quitting() const { return m_quitting; }

    // The chosen device of the iOS card.
    RecordDevice iOSDevice, airDevice;
    // The running windows.
    std::shared_ptr<Recorder> screenRecorder, cameraRecorder, deviceRecorder, airDeviceRecorder;

    // Views.
    SRMenuView *menuView = nullptr;
    QWidget *videoCV = nullptr, *audioCV = nullptr;
    QWidget *screenRecodCV = nullptr, *cameraRecodCV = nullptr, *iOSRecodCV = nullptr;
    QLabel *screenRecodTitleLbl = nullptr, *cameraRecodTitleLbl = nullptr, *iOSRecodTitleLbl = nullptr;
    QPushButton *screenRecodBtn = nullptr, *cameraRecodBtn = nullptr, *iOSRecordBtn = nullptr;
    BasePopView *iOSDeviceBtn = nullptr;
    QWidget *deviceStatusView = nullptr;
    QLabel *audioRecordTimeLbl = nullptr;
    QPushButton *audioRecordBtn = nullptr, *volumeBtn = nullptr;
    AudioTabController *audioTab = nullptr; // the Audio tab (app/audio)

    // The alpha a card was last given.
    static double cardAlpha(const QWidget *card);

signals:
    void recodeTypeChanged(int mask);

private:
    void buildViews();
    QWidget *makeCard(QWidget *parent, int x, const char *image, QLabel *&title, QPushButton *&button);
    static void setCardAlpha(QWidget *card, double alpha);
    void carryOut(int kind, int action, const RecordDevice &device);
    void launch(int kind, std::shared_ptr<Recorder> &slot, const WindowFactories::RecorderFactory &factory,
                const RecordDevice *device);
    void applyControls();
    QAction *menuItemWithTag(int tag) const;
    void miniaturizeMainWindow();
    void restoreMainWindow();
    void clearKind(int kind);
    RecordingInputs inputs() const;

    AppDelegate *m_owner;
    int m_recodeType = 0;
    int m_selectType = 0;
    bool m_didStartAirplay = false;
    RecordingControls m_controls;
    std::unique_ptr<RecordingCompletion> m_completion;
    std::shared_ptr<Player> m_recentPlayer;
    std::unique_ptr<AVCombiner> m_combiner;
    QPointer<ExportProgressPanel> m_progressPanel;
    QPointer<AlertWindow> m_alertWindow;
    std::function<void()> m_allFinished;
    bool m_quitting = false;
    void showIOSChoice();
    IOSDeviceChoice m_iOSChoice;
    std::vector<std::uint64_t> m_deviceObservers;
};

} // namespace zv
