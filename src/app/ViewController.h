#pragma once
// The controller of the main window and the hub of the shell. It links three parts of its own:
//  - the main view (MainView): the tab switch, the cards and their buttons, the Audio tab;
//  - the recording launcher (RecordingLauncher): the recording windows, the status item's requests, the
//    join behind the progress panel;
//  - the Open Recent menu (RecentMenu).
// It keeps what they share: the running-recordings mask (recodeType), mirrored to the view, the main
// menu's items and the status item (recodeTypeChanged), and the no-display-sleep assertion while a
// screen or iOS-device recording runs; the shown tab; the iOS device lists (ViewController+iOS.cpp);
// the main window's hiding and return; and the end of the program.
//
// What it asks of the desktop goes through its ShellPorts (the program's own unless a test puts others
// in). The status item and the hot keys reach the controller only through statusHander(). Main thread
// only.
#include "app/MainView.h"
#include "app/RecordingCompletion.h"
#include "app/RecordingLauncher.h"
#include "app/RecordingState.h"
#include "app/ShellPorts.h"
#include "services/devices/ConnectedSenders.h"
#include "services/devices/IOSDeviceChoice.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenuBar;

namespace zv {

class AppDelegate;
class RecentMenu;

class ViewController : public QWidget, public ConnectedSendersDelegate, public ShellHost {
    Q_OBJECT
public:
    // The shared instance, once the views are set up; nullptr before.
    static ViewController *shared();

    // `mainMenu` holds the launch items found by tag, `openRecentItem` the Open Recent submenu.
    ViewController(AppDelegate *owner, QMenuBar *mainMenu, QAction *openRecentItem, QWidget *parent = nullptr);
    ~ViewController() override;

    // The desktop the controller talks to; replacing them drops a bubble the old ones showed.
    ShellPorts &ports() override { return *m_ports; }
    void setPorts(std::unique_ptr<ShellPorts> ports);
    // The sound-only recording started and stopped from the menus and the status item (the Audio tab's
    // unless a test puts another in).
    void setSoundRecording(std::unique_ptr<SoundOnlyRecording> recording) { m_sound = std::move(recording); }

    MainView &view() { return *m_view; }
    RecordingLauncher &launcher() { return *m_launcher; }
    RecentMenu &recentMenu() { return *m_recent; }

    // initViews, as its steps; runs again harmlessly.
    void initViews();
    // Resets the iOS drop-down and hides the bubble (the main window was miniaturized).
    void hiddenSubViews();

    int selectType() const { return m_selectType; }
    void setSelectType(int tab) { setSelectType(tab, true); }
    void setSelectType(int tab, bool animated);

    int recodeType() const override { return m_recodeType; }
    // Stores and applies the mask. Every launcher and completion changes it only here.
    void setRecodeType(int mask) override;
    const RecordingControls &controls() const { return m_controls; }

    // Main-menu items by tag (1 screen, 2 camera, 3 iOS device, 4 audio).
    QAction *nSRMenuItem() const { return menuItemWithTag(1); }
    QAction *nCRMenuItem() const { return menuItemWithTag(2); }
    QAction *nIOSRMenuItem() const { return menuItemWithTag(3); }
    QAction *nARMenuItem() const { return menuItemWithTag(4); }

    // Launchers (the launcher's).
    void screenRecord() { m_launcher->screenRecord(); }
    void cameraRecod() { m_launcher->cameraRecod(); }
    // A menu choice of a device: the item carries the device's identity; the card's drop-down shows it.
    void m_iOSRecord(QAction *sender);
    void iOSRecod() { m_launcher->iOSRecod(); }
    // Starts the sound-only recording unless one runs (switching to the Audio tab first).
    void startSoundRecording() { m_launcher->startSoundRecording(); }
    // The status item's handler: (kind, action, device), carried out 1/30 s later on the main queue.
    std::function<void(int kind, int action, const RecordDevice &device)> statusHander()
    {
        return m_launcher->statusHander();
    }

    // The device lists (ViewController+iOS.cpp): observed as devices come and go; each change refreshes
    // the iOS choice, its drop-down, the main menu's iOS submenu and the cards, and is announced by
    // deviceListsRefreshed.
    void registerDeviceNotifications();
    void unregisterDeviceNotifications();
    void deviceListsChanged();
    void setIOSDevices(const QList<RecordDevice> &cables);

    // Whether this machine can record a cabled iOS device (model-name rule).
    static bool enableiOSRecorder(const QString &modelName) { return RecordingLauncher::enableiOSRecorder(modelName); }

    // The join of a recording's video and sound (the launcher's).
    ExportProgressPanel *progressPanel() const { return m_launcher->progressPanel(); }
    const AVCombiner *combiner() const { return m_launcher->combiner(); }

    // Open Recent (the recent menu's).
    void updateOpenRecentMenuItemStatus();

    // The receiver's reports (ConnectedSenders): a sender's session is ready, or its connection ended. Both
    // refresh the device lists and every control that follows them.
    void didConnectToClient(const RecordDevice &sender) override;
    void didDisconnectToClient(const RecordDevice &sender, const MaybeError &error) override;

    // The program is ending: finishes every running recording; done runs once the mask is 0 (or at once
    // when it is). From then on a result is saved and listed, and nothing opens (no player, no main
    // window, no message).
    void finishAllRecordings(std::function<void()> done);
    bool quitting() const override { return m_quitting; }

    // ShellHost.
    void miniaturizeMainWindow() override;
    void restoreMainWindow() override;
    void showAudioTab() override;
    void startSoundOnly() override;
    void stopSoundOnly() override;

signals:
    void recodeTypeChanged(int mask);
    // The cable list was handed out again (the status item shows it too).
    void deviceListsRefreshed();

private:
    void applyControls();
    QAction *menuItemWithTag(int tag) const;
    RecordingInputs inputs() const;
    void showIOSChoice();

    AppDelegate *m_owner;
    QPointer<QMenuBar> m_mainMenu;
    std::unique_ptr<ShellPorts> m_ports;
    std::unique_ptr<SoundOnlyRecording> m_sound;
    MainView *m_view = nullptr;
    RecordingLauncher *m_launcher = nullptr;
    RecentMenu *m_recent = nullptr;
    int m_recodeType = 0;
    int m_selectType = 0;
    bool m_didStartAirplay = false;
    RecordingControls m_controls;
    std::function<void()> m_allFinished;
    bool m_quitting = false;
    IOSDeviceChoice m_iOSChoice;
    std::vector<std::uint64_t> m_deviceObservers;
};

} // namespace zv
