#pragma once
// The main window's view: the Video/Audio tab switch, the three launch cards of the Video tab (their
// titles, buttons, alpha and the iOS card's device drop-down and status mark) and the Audio tab with its
// controller. It shows what it is told (the tab, the controls of the mask, the iOS choice) and reports
// the user's clicks and picks as signals; it decides nothing. Main thread only.
#include "app/RecordingState.h"

#include <QObject>

class QLabel;
class QPushButton;
class QWidget;

namespace zv {

class AppContext;
class AudioTabController;
class BasePopView;
class IOSDeviceChoice;
class SRMenuView;

class MainView : public QObject {
    Q_OBJECT
public:
    // Builds the views into `root` (the main controller's widget, which it sizes).
    MainView(QWidget *root, const AppContext &context);

    // The view set-up's steps that are the view's: card titles, the volume controls, the status mark,
    // the sound clock. Runs again harmlessly.
    void initViews();
    // Shows the tab (0 Video, 1 Audio) and tells the Audio tab which one shows.
    void showTab(int tab);
    // The tab switch moves to the Audio tab as if clicked there (nothing is reported).
    void selectAudioTab();
    // The cards' alpha and the launch buttons' enables.
    void applyControls(const RecordingControls &controls);
    // The iOS card's drop-down filled from the choice, and its status mark shown or hidden.
    void showIOSChoice(const IOSDeviceChoice &choice, bool statusMarkVisible);
    // Resets the iOS drop-down (the main window was miniaturized).
    void resetDeviceDropDown();

    // The alpha a card was last given.
    static double cardAlpha(const QWidget *card);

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

signals:
    void screenClicked();
    void cameraClicked();
    void iOSClicked();
    // The tab switch's click (0 Video, 1 Audio).
    void tabClicked(int tab);
    // A row of the iOS card's drop-down was picked.
    void deviceRowPicked(int row);

private:
    QWidget *makeCard(QWidget *parent, int x, const char *image, QLabel *&title, QPushButton *&button);
    static void setCardAlpha(QWidget *card, double alpha);
    QWidget *m_root;
};

} // namespace zv
