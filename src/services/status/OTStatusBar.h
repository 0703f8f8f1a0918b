#pragma once
// OTStatusBar: the program's one status item, a tray icon with its menu.
//
// While no screen recording is shown it offers the idle icon (light or dark by the desktop's appearance)
// and the status menu: a launcher per kind of recording, the running camera, iOS-device and sound
// recordings with their elapsed time (picking one stops it), the main window's show/hide item and Quit.
// While a screen recording runs it shows the recording controls instead: the control window beside the
// tray (StatusControlWindow: stop, pause or resume, elapsed time) and, in the tray's menu, the same
// three as entries.
//
// It never starts, pauses or stops a recorder itself. Every request leaves through hander as
// (kind, action, device): kind one RecordKind value, action a StatusAction, device set only for a start
// of kind 4 (the device of the picked entry, by identity). The main controller sets hander once and
// carries the requests out; it also tells the status item which recordings run (setRecordtype) and which
// cable devices exist (setIOSDevices); the senders are read from the receiver (ConnectedSenders).
// The recording windows report their time (updateRecordTime) and the screen-recording window drives the
// controls (setScreenRecording, setScreenPausing, setEnabled).
//
// Global hot keys: held only while a screen recording is shown and the user's shortcut switch is on; a
// press that matches the stored pause or stop shortcut becomes (1, 1) or (1, 2).
//
// Everything runs on the main thread, and every handler is called there, synchronously.
#include "services/contracts/RecordDevice.h"
#include "services/contracts/RecordKind.h"
#include "services/devices/IOSDeviceList.h"
#include "platform/core/NotificationCenter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace zv {

class ConnectedSenders;
class DesktopAppearance;
class GeneralSettings;
class StatusControlWindow;

class OTStatusBar : public QObject {
    Q_OBJECT
public:
    // The program's one status item is its context's (AppContext::statusItem()), made after the
    // application object. receiver nullptr reads ConnectedSenders::receiver(), appearance nullptr follows
    // the desktop's through the session bus (one given is owned from then on).
    explicit OTStatusBar(GeneralSettings &settings, const ConnectedSenders *receiver = nullptr,
                         DesktopAppearance *appearance = nullptr);
    ~OTStatusBar() override;

    using Hander = std::function<void(int kind, int action, const RecordDevice &device)>;
    // Requests: see the class comment. Nothing beyond activating the program happens while it is empty.
    Hander hander;
    // The main-window item: called with true to show the main window, false to hide it.
    std::function<void(bool show)> windowHander;

    // The running recordings (RecordKind bits). Switches between the idle form and the recording
    // controls, and sets the menu's enables.
    void setRecordtype(int mask);
    int recordtype() const { return m_recordtype; }
    // The kinds of recording whose windows this build has (RecordKind bits; all of them until told). A
    // launcher of any other kind stays disabled: it would do nothing. The shell tells it from its window
    // factories, so that a window added to the build turns its launcher on.
    void setLaunchableKinds(int kinds);
    int launchableKinds() const { return m_launchable; }
    // Elapsed (or remaining) whole seconds of a running recording: kind 1 the controls, 2, 4 and 8 the
    // running-time items; any other kind is ignored.
    void updateRecordTime(std::uint64_t seconds, int type);
    // The cable devices (in the order the device list shows them); rebuilds the iOS submenu with them and
    // the receiver's open senders.
    void setIOSDevices(const QList<RecordDevice> &cables);
    const QList<RecordDevice> &iOSDevices() const { return m_iOSDevices; }
    // The main window's state as the main-window item shows it.
    void setMainWindowHide(bool hidden);
    bool mainWindowHide() const;

    // Screen-recording window side.
    void setScreenRecording(bool on); // takes effect only while bit 1 is set
    bool screenRecording() const { return m_screenRecording; }
    void setScreenPausing(bool on);
    bool screenPausing() const { return m_screenPausing; }
    void setEnabled(bool on);
    bool enabled() const;

    // The user's shortcut switch may have changed (the settings window calls this after storing it):
    // takes the hot keys or lets them go to match it while a screen recording runs.
    void updateShortCuts();

    // The main menu's pause/resume item, the separator above it and its stop item, owned by the main
    // menu: shown only while a screen recording is shown, enabled with the controls, and the pause item
    // retitled by the pause state.
    void setMainMenuItems(QAction *pauseItem, QAction *pauseSepline, QAction *stopItem);

    // The tray icon, and the rectangle the tip balloon and the controls are placed against.
    QSystemTrayIcon *mainItem() const { return m_mainItem; }
    QRect mainItemFrame() const;

    // The status menu, built on the first call.
    QMenu *menu();
    // The tray's menu while a screen recording is shown: elapsed time, pause or resume, stop.
    QMenu *controlMenu() const { return m_controlMenu.get(); }
    StatusControlWindow *controlWindow() const { return m_controlWindow.get(); }
    // Whether the recording controls are shown (else the idle form, once a mask was applied).
    bool controlViewShown() const { return m_controlShown; }
    // The image the tray shows now ("top_ic_normal.pdf", ...; empty before the first mask).
    QString iconName() const { return m_iconName; }

    // Menu items (built with the menu) and the running-time items.
    QAction *srMenuItem = nullptr, *crMenuItem = nullptr, *irMenuItem = nullptr, *arMenuItem = nullptr;
    QAction *showMainItem = nullptr, *quitItem = nullptr;
    QAction *cameraRecordItem = nullptr, *iOSRecordItem = nullptr, *audioRecordItem = nullptr;
    QAction *sepLineItem = nullptr;
    // The control menu's entries.
    QAction *controlTimeItem = nullptr, *controlPauseItem = nullptr, *controlStopItem = nullptr;

    // Actions of the items and the control buttons. Each but exit() first activates the program.
    void screenRecordAction();
    void cameraRecordAction();
    void iOSRecordAction(QAction *entry);
    void audioRecordAction();
    void screenPauseAction();
    void stopRecordAction(QObject *sender);
    void showMainWindow();
    void exit();
    // Before the status menu opens: "Record Screen" is off while another program is full screen on the
    // main display (fullScreenBackdrop answers that; the X11 check unless a test replaced it).
    void menuWillOpen();
    std::function<bool()> fullScreenBackdrop;

    // Refreshes the images of the form in force.
    void updateIcon();

private:
    // Activates the program, then tells the handler, if one is set.
    void request(int kind, int action, const RecordDevice &device = {});
    void onHotKey(const Notification &note);
    void showControlView();
    void removeControlView();
    void applyIdleAppearance();
    void setTrayVisible();
    void applyPauseTitles();
    QAction *runningItem(int kind) const;
    static const char *runningItemFormat(int kind); // kinds 2, 4 and 8
    static void activateApplication();

    GeneralSettings &m_settings;
    const ConnectedSenders *m_receiver;
    QSystemTrayIcon *m_mainItem;
    DesktopAppearance *m_appearance;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QMenu> m_iOSMenu;
    std::unique_ptr<QMenu> m_controlMenu;
    std::unique_ptr<StatusControlWindow> m_controlWindow;
    QPointer<QAction> m_pauseMenuItem, m_pauseSeplineItem, m_stopMenuItem;
    NotificationCenter::Token m_notificationObser = 0;

    bool m_screenRecording = false;
    bool m_screenPausing = false;
    int m_recordtype = 0;
    int m_launchable = kRecordKindScreen | kRecordKindCamera | kRecordKindIOSDevice | kRecordKindSoundOnly;
    bool m_controlShown = false;
    QList<RecordDevice> m_iOSDevices;
    IOSDeviceList m_shownDevices; // what the iOS submenu shows, entry by entry
    QString m_iconName;
};

} // namespace zv
