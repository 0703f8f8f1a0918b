/*
 * Lays the title strip, the control bar and the failure overlay over a window's picture and turns
 * menu picks and the end of a live resize into calls on functions the window supplies. Those
 * functions are empty until set and are emptied again on closing, so each is tested before it is
 * called. Resizes by the user restart a timer, and when it runs out the window is asked for its
 * final size. Closing may be repeated: the destructor does it once more.
 */
#include "devices/common/DeviceWindowChrome.h"

#include "devices/common/DeviceControlBar.h"
#include "ui/menus/PopMenu.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace zv {

DeviceWindowChrome::DeviceWindowChrome(QWidget *window) : QObject(window), m_window(window)
{
    titleBarView = new QWidget(window);
    titleBarView->setObjectName(QStringLiteral("titleBarView"));
    titleBarView->setAttribute(Qt::WA_StyledBackground);
    titleBarView->setStyleSheet(QStringLiteral("#titleBarView { background: #000000; }"));
    titleLbl = new QLabel(titleBarView);
    titleLbl->setTextFormat(Qt::PlainText); // device and sender names come from outside the program
    titleLbl->setAlignment(Qt::AlignCenter);
    titleLbl->setStyleSheet(QStringLiteral("color: rgba(255,255,255,178); background: transparent;"));
    settingCV = new DeviceControlBar(window);

    m_settingMenu = PopMenu::menu();
    // The menu reports the group and a text; the text is ignored and the row is read back from the
    // menu's ticked entry.
    m_settingMenu->complention = [this](PopMenu *menu, std::int64_t group, const QString &) {
        if (m_picked)
            m_picked(group, menu->indexOfSelectedForGroup(group));
    };
    // The settings button brightens again here, however the menu was hidden, so showMenu need not
    // do it when it hides the menu.
    m_settingMenu->hiddenHander = [this](PopMenu *) {
        settingCV->setMenuOpen(false);
        if (m_hidden)
            m_hidden();
    };
    m_resizeSettle.setSingleShot(true);
    m_resizeSettle.setInterval(300);
    connect(&m_resizeSettle, &QTimer::timeout, this, [this] { settle(); });
}

DeviceWindowChrome::~DeviceWindowChrome() { close(); }

void DeviceWindowChrome::setMenuHandlers(std::function<void(std::int64_t, std::size_t)> picked, std::function<void()> hidden)
{
    m_picked = std::move(picked);
    m_hidden = std::move(hidden);
}

void DeviceWindowChrome::layout()
{
    const int width = m_window->width(), height = m_window->height();
    titleBarView->setGeometry(0, 0, width, kTitleBarHeight);
    titleLbl->setGeometry(QRect(0, 0, width, kTitleBarHeight).adjusted(80, 1, -80, -1));
    // Leaves at least 8 points on each side: a window 424 wide gets a bar of 408, one 800 wide
    // gets the full 424 at x 188.
    const int barWidth = std::min(DeviceControlBar::kSize.width(), width - 16);
    settingCV->setGeometry((width - barWidth) / 2, height - DeviceControlBar::kSize.height() - kBarBottom, barWidth,
                           DeviceControlBar::kSize.height());
    // The order of raising is the stacking order, so an overlay that is showing ends up above the
    // strip and the bar.
    titleBarView->raise();
    settingCV->raise();
    if (m_failure)
        m_failure->raise();
}

void DeviceWindowChrome::setTitle(const QString &title)
{
    titleLbl->setText(title);
    m_window->setWindowTitle(title);
}

void DeviceWindowChrome::setBarsShown(bool shown)
{
    // A child of a hidden window reports itself as not visible, so the comparison with the wanted
    // state means something only while the window is shown.
    if (!m_window->isVisible() || (settingCV->isVisible() == shown && titleBarView->isVisible() == shown))
        return;
    titleBarView->setVisible(shown);
    settingCV->setVisible(shown);
}

void DeviceWindowChrome::setButtonHints(bool closable, bool miniaturizable)
{
    if (closable == m_closeButton && miniaturizable == m_minimizeButton)
        return;
    m_closeButton = closable;
    m_minimizeButton = miniaturizable;
    // Through the platform window, so that the window is not hidden and mapped again.
    if (QWindow *w = m_window->windowHandle()) {
        w->setFlag(Qt::WindowCloseButtonHint, closable);
        w->setFlag(Qt::WindowMinimizeButtonHint, miniaturizable);
    } else {
        // QWidget::setWindowFlag hides a shown widget; without a platform window there is nothing
        // on screen to lose.
        m_window->setWindowFlag(Qt::WindowCloseButtonHint, closable);
        m_window->setWindowFlag(Qt::WindowMinimizeButtonHint, miniaturizable);
    }
}

void DeviceWindowChrome::showMenu(const MenuItems &items, int generation, bool editEnable, bool visible)
{
    // The rows are compared by generation alone: new items under an unchanged number are not taken
    // up. The stored number starts at -1, so a first call with 0 fills the menu.
    if (generation != m_shownMenuGeneration) {
        m_shownMenuGeneration = generation;
        m_settingMenu->setItems(items);
    }
    m_settingMenu->setEditEnable(editEnable);
    if (visible && !m_settingMenu->isVisible()) {
        m_settingMenu->showInView(settingCV->settingBtn);
        settingCV->setMenuOpen(true);
    } else if (!visible && m_settingMenu->isVisible()) {
        m_settingMenu->hidden();
    }
}

void DeviceWindowChrome::showFailure(const QString &title, const QString &videoPath, std::function<void(int)> choice)
{
    // Takes away an earlier card first, so that at most one is tracked and the old one can no
    // longer report a choice.
    dismissFailure();
    ErrorAlertView *card = ErrorAlertView::view();
    card->setAlertTitle(title);
    card->setFileURL(videoPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(videoPath));
    card->setHander(std::move(choice));
    card->showInView(m_window);
    m_failure = card;
    layout();
}

void DeviceWindowChrome::dismissFailure()
{
    if (m_failure) {
        // Cleared before hiding, so that a dismissal from code does not reach the caller as the
        // user's choice.
        m_failure->setHander(nullptr);
        m_failure->hidden();
    }
    m_failure.clear();
}

void DeviceWindowChrome::settleResizes(std::function<QSize(QSize)> answer) { m_answer = std::move(answer); }

void DeviceWindowChrome::userResized()
{
    // Starting a running timer restarts its 300 ms, so a drag settles once, after its last change.
    if (m_answer)
        m_resizeSettle.start();
}

void DeviceWindowChrome::settle()
{
    if (!m_answer)
        return;
    const QSize now = m_window->size(), answer = m_answer(now);
    // A difference of one pixel, such as 640 by 481 against 640 by 480, is left alone, so rounding
    // in the answer causes no further resize.
    if (std::abs(answer.width() - now.width()) <= 1 && std::abs(answer.height() - now.height()) <= 1)
        return;
    // The top left corner stays put. Inside fit() the window can tell this resize from the user's
    // and does not start the timer again.
    fit([&] { m_window->setGeometry(QRect(m_window->geometry().topLeft(), answer)); });
}

void DeviceWindowChrome::close()
{
    // The functions go before the menu is hidden: DeviceWindowBase has closed its model by then,
    // and hiding must not call back into it.
    m_resizeSettle.stop();
    m_answer = nullptr;
    m_picked = nullptr;
    m_hidden = nullptr;
    if (m_settingMenu) {
        m_settingMenu->complention = nullptr;
        m_settingMenu->hiddenHander = nullptr;
        m_settingMenu->hidden();
    }
    dismissFailure();
}

} // namespace zv
