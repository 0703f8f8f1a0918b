#pragma once
// The program's one settings window: a pane selector on top and two panes, General (the countdown
// switch and the video and audio folders) and Shortcuts (the switch of the global shortcuts, and the
// pause/resume and stop shortcuts with key capture). Every edit goes straight into the settings model;
// the window keeps no settings of its own and is hidden rather than closed. Each show and each hide
// returns it to the General pane.
//
// Key capture: while a shortcut field is being edited, the window watches key presses in every window
// of the program; a press with at least one modifier becomes the shortcut at once, and the press is
// consumed, so capturing a combination never also triggers what it stands for elsewhere in the program.
// A left click outside both shortcut fields ends the edit.
//
// Callers (the main menu, the screen-recording window, the player's prompt):
//   auto *settings = GeneralSettingWindow::window();
//   settings->setLevel(24);
//   settings->setDisapperHander(this, [this](GeneralSettingWindow *w) { w->setLevel(0); ... });
//   Dispatch::after(0.3, this, [settings] { settings->setIsVisible(true); settings->orderFront(); });
// The disappear handler runs when the user closes the window (not when a caller hides it), and never
// once its owner is gone. Main thread only.
#include "services/contracts/AppContext.h"
#include "services/settings/ShortcutsPaneModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zv {

class GeneralSettingMenu;
class GeneralSettings;
class PopMenu;

// The alpha a view was given (an opacity effect), 1.0 when none.
void setViewAlpha(QWidget *view, double alpha);
double viewAlpha(const QWidget *view);

class GeneralSettingWindow : public QWidget {
    Q_OBJECT
public:
    using DisapperHander = std::function<void(GeneralSettingWindow *)>;
    enum Pane { General = 0, Shortcuts = 1 };

    // The shared window on the program's settings model, made on the first call; not shown.
    static GeneralSettingWindow *window(const AppContext &context);
    static GeneralSettingWindow *window(); // on the program's services
    // A window on a settings model of the caller's choice (tests).
    explicit GeneralSettingWindow(GeneralSettings &settings);
    ~GeneralSettingWindow() override;

    void setType(int pane, bool animated = false);
    int type() const { return m_type; }
    void setIsVisible(bool visible) { setVisible(visible); }
    // Every show or hide, however it comes, returns the window to the General pane.
    void setVisible(bool visible) override;
    void orderFront();
    void setLevel(int level);
    int level() const { return m_level; }
    void setDisapperHander(const QObject *owner, DisapperHander hander);
    bool hasDisapperHander() const { return bool(m_disapperHander); }

    // General pane.
    void loadGeneralSettingViews();
    bool showTimerAnimated() const;
    void setShowTimerAnimated(bool on);
    void videoSavedPathSelected() { folderButtonAction(Video); }
    void audioSavedPathSelected() { folderButtonAction(Audio); }
    // The pick of a folder menu's row (the folder itself, or "Other...").
    void folderMenuPicked(int which, const QString &title);

    // Shortcuts pane.
    void loadShortCutsSettingViews();
    void setEnabledRecordShortCut(bool on, bool animated = false);
    void setIsModifyPausingShortCut(bool on);
    void setIsModifyStopShortCut(bool on);
    void showShortCuts();
    void resetShortCutAction();
    ShortcutsPaneModel &shortcuts() { return m_shortcuts; }

    // Ports: the folder-choosing dialog (calls back with the chosen folder, or not at all on cancel) and
    // opening a folder in the file manager.
    std::function<void(QWidget *parent, const QString &start, std::function<void(const QString &)> chosen)> chooseFolder;
    std::function<void(const QString &folder)> openFolder;

    // Views.
    QLabel *titleLbl = nullptr;
    QWidget *menuView = nullptr, *settingContentView = nullptr;
    GeneralSettingMenu *settingMenu = nullptr;
    QWidget *generalSettingView = nullptr, *shortCutSettingView = nullptr;
    QLabel *recodeTitlelbl = nullptr, *recodeDeslbl = nullptr, *fileTitleLbl = nullptr;
    QCheckBox *showTimerEnabledBtn = nullptr;
    QLabel *videoSaveTitleLbl = nullptr, *audioSaveTitleLbl = nullptr;
    QWidget *videoSavedView = nullptr, *audioSavedView = nullptr;
    QLabel *videoSavedField = nullptr, *audioSavedField = nullptr;
    QPushButton *videoSavedBtn = nullptr, *audioSavedBtn = nullptr;
    std::unique_ptr<PopMenu> videoSavedPathPopMenu, audioSavedPathPopMenu;
    QLabel *noteLbl = nullptr;
    QCheckBox *shortCutSwitch = nullptr;
    QWidget *shortCutSettingViewCV = nullptr, *sepLine = nullptr;
    QWidget *pauseItemView = nullptr, *stopItemView = nullptr;
    QLabel *pauseTitleLbl = nullptr, *stopTitleLbl = nullptr;
    QPushButton *pauseBtn = nullptr, *stopBtn = nullptr, *pauseDelBtn = nullptr, *stopDelBtn = nullptr;
    QPushButton *pauseBacBtn = nullptr, *stopBacBtn = nullptr, *resetDefaultBtn = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Folder { Video = 0, Audio = 1 };
    void buildGeneralPane();
    void buildShortcutsPane();
    void folderButtonAction(int which);
    void applyPaneHeight(bool animated);
    void showShortCut(ShortcutsPaneModel::Action a);
    bool keyPress(QKeyEvent *event);

    GeneralSettings &m_settings;
    ShortcutsPaneModel m_shortcuts;
    int m_type = 0;
    int m_level = 0;
    DisapperHander m_disapperHander;
    QPointer<const QObject> m_owner;
};

} // namespace zv
