#pragma once
// The application delegate: start-up in its order, the main window's close button, the menus' actions,
// and the paths out of the program (quit, signals), which finish running recordings and put the user's
// own audio devices back.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;

namespace zv {

class AppContext;
class MainWindow;
class QuitSequence;
class ViewController;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The delegate of the running program, reached by the single-instance callback (a later launch
    // asking this one to show itself) and the main window; nullptr before one is made.
    static AppDelegate *shared();
    // On the program's services (the context outlives it).
    explicit AppDelegate(AppContext &context);
    ~AppDelegate() override;

    // The launch sequence.
    void applicationDidFinishLaunching();
    // The close button: never closes; hides the window only while nothing records.
    bool windowShouldClose();
    // Puts the user's audio devices back.
    void applicationWillTerminate();
    // Sets "kEnableAudioPlugKey" to YES and stores the defaults.
    static void fetchSysConfigInfo();
    // A quit from a menu, the keyboard, a signal or the session's end (QuitSequence): running recordings
    // are finished and saved first, then every window closes and the program ends. A second request
    // while finishing ends it at once.
    void requestQuit();
    // A later launch on this display (the reopen of the running program): with no window of the program
    // in view and the main window hidden, the main window is shown; a shown main window comes to the
    // front.
    void applicationShouldHandleReopen(bool hasVisibleWindows);
    // Whether a window of the program is in view (shown and not minimized).
    static bool hasVisibleWindows();

    // Menu actions (the menu's items are built in MainMenu.cpp).
    void m_ScreenRecord();
    void m_CameraRecord();
    void m_iOSRecord(QAction *sender);
    void m_AudioRecord();
    void moreAction();
    void faqAction();
    void reportABug();
    void proposeANewFeature();
    void generalQuestions();
    void prefrenceAction();
    static void mailTo(const QString &address, const QString &title);
    // The subject of a feedback mail with the given (untranslated) title.
    static QString feedbackSubject(const char *title);

    // Outlets.
    MainWindow *window = nullptr;
    ViewController *viewController = nullptr;
    QMenuBar *menu = nullptr;
    QAction *pauseSeplineItem = nullptr, *pauseMenuItem = nullptr, *stopMenuItem = nullptr;
    QAction *openRecentMenuItem = nullptr;
    QMenu *windowMenu = nullptr;

    AppContext &context() const { return m_context; }

    // Builds the main window, its controller and the main menu and sets the controller's views up (the
    // part of the launch that tests also run on their own).
    void loadMainInterface();

private:
    QMenuBar *buildMainMenu();
    // The program's mirroring receiver: its options, and the shell's view of its senders.
    void wireReceiver();
    // The status item reaches the controller only through its handler and follows the mask and the main
    // window's state.
    void wireStatusItem();
    // Recordings a killed run left: final names, the recent list, one notice.
    void recoverLeftRecordings();
    AppContext &m_context;
    std::unique_ptr<QuitSequence> m_quit;
};

} // namespace zv
