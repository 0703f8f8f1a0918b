#pragma once
// DeviceWindowChrome: what every device window lays over and around its picture: the title strip with its
// label, the control bar (DeviceControlBar) with its settings menu, the failure overlay, the window's
// close and minimize buttons, and the settling of a live resize at the picture's aspect.
//
// The window builds it once, calls layout() whenever its size changes, and feeds it what its look says.
// The window's own geometry changes are made inside fit(), so that they are not taken for the user's.
//
//   m_chrome = std::make_unique<DeviceWindowChrome>(this);
//   m_chrome->setMenuHandlers([this](auto group, auto row) { ... }, [this] { ... });
//   m_chrome->settleResizes([this](QSize now) { return resizeAnswer(...); });
//   ... resizeEvent: m_chrome->layout(); if (spontaneous && !m_chrome->fitting()) m_chrome->userResized();
//   ... close(): m_chrome->close();
//
// Main thread only.
#include "ui/alerts/ErrorAlertView.h"
#include "ui/menus/PopMenu+Data.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QWidget;

namespace zv {

class DeviceControlBar;
class PopMenu;

class DeviceWindowChrome : public QObject {
    Q_OBJECT
public:
    static constexpr int kTitleBarHeight = 28;
    static constexpr int kBarBottom = 16; // the bar's distance from the window's bottom edge

    explicit DeviceWindowChrome(QWidget *window);
    ~DeviceWindowChrome() override;

    QWidget *titleBarView = nullptr;
    QLabel *titleLbl = nullptr;
    DeviceControlBar *settingCV = nullptr;
    PopMenu *settingMenu() const { return m_settingMenu.get(); }
    ErrorAlertView *failureView() const { return m_failure.data(); }

    // A pick in the settings menu (its group and the ticked row's position), and the menu going away.
    void setMenuHandlers(std::function<void(std::int64_t group, std::size_t row)> picked, std::function<void()> hidden);
    // The title strip across the top, the bar centred above the bottom, both over the picture.
    void layout();
    // The label and the window's own title (a name from outside the program is shown as plain text).
    void setTitle(const QString &title);
    // The strip and the bar, shown or hidden (only while the window itself is shown).
    void setBarsShown(bool shown);
    void setButtonHints(bool closable, bool miniaturizable);
    // The menu as the window's look has it: its rows (rebuilt when the generation changed), whether it
    // takes picks, and whether it is open (under the bar's settings button).
    void showMenu(const MenuItems &items, int generation, bool editEnable, bool visible);
    void showFailure(const QString &title, const QString &videoPath, std::function<void(int action)> choice);
    void dismissFailure();

    // A live resize by the user ends, 0.3 s after its last change, at answer(size now); nothing when the
    // answer is within a pixel of it.
    void settleResizes(std::function<QSize(QSize now)> answer);
    void userResized();
    // Geometry changes of the window's own; they are not live resizes.
    template <class F> void fit(F &&change)
    {
        m_fitting = true;
        change();
        m_fitting = false;
    }
    bool fitting() const { return m_fitting; }

    // The menu closed for good, the overlay gone, no more settling.
    void close();

private:
    void settle();

    QWidget *m_window;
    std::unique_ptr<PopMenu> m_settingMenu;
    QPointer<ErrorAlertView> m_failure;
    std::function<void(std::int64_t, std::size_t)> m_picked;
    std::function<void()> m_hidden;
    std::function<QSize(QSize)> m_answer;
    QTimer m_resizeSettle;
    int m_shownMenuGeneration = -1;
    bool m_closeButton = true, m_minimizeButton = true;
    bool m_fitting = false;
};

} // namespace zv
