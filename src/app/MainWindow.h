#pragma once
// The program's main window: one per process, dark, holding the main controller's view and the main
// menu. Its close button only hides it, and only while nothing records (the delegate decides). It keeps
// whoever shows the main-window item of the status item informed whether it is hidden (not visible, or
// minimized), and closes the main controller's drop-down and bubble when any window of the program is
// minimized.
#include <QMainWindow>
#include <QPointer>

#include <functional>

namespace zv {

class AppDelegate;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The shared instance once one was made; nullptr before.
    static MainWindow *shared();
    explicit MainWindow(AppDelegate *delegate);
    ~MainWindow() override;

    void setIsVisible(bool visible);
    void setIsMiniaturized(bool miniaturized);
    bool isMiniaturized() const { return isMinimized(); }
    // Hidden for the status item: not visible, or minimized.
    bool isHiddenForStatusItem() const { return !isVisible() || isMinimized(); }

    // The status item's main-window item: show brings the window up and out of the task bar, hide
    // minimizes it (it stays in the task bar).
    void windowHander(bool show);

signals:
    void mainWindowHideChanged(bool hidden);

protected:
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void initWindow();
    void reportHiddenState();
    AppDelegate *m_delegate;
    bool m_lastReported = true;
};

} // namespace zv
