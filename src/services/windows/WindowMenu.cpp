/*
 * Keeps an ordered list of windows and mirrors it as actions at the end of an attached menu.
 * Adding, retitling, removing or destroying a window edits the list first, then rebuildMenu
 * replaces the old actions with new ones made from it, and changed() is emitted last, so listeners
 * find list and menu in agreement. Without a menu the list is still kept, and a later attach fills
 * the menu from it.
 */
#include "services/windows/WindowMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace zv {

WindowMenu::~WindowMenu()
{
    for (Entry &e : m_entries)
        disconnect(e.destroyed);
    // With a null menu the rebuild inside returns at once, so this only takes the actions and the
    // separator out of the old menu.
    attach(nullptr);
}

std::vector<WindowMenu::Entry>::iterator WindowMenu::find(const QWidget *window)
{
    return std::find_if(m_entries.begin(), m_entries.end(), [window](const Entry &e) { return e.window == window; });
}

std::vector<WindowMenu::Entry>::const_iterator WindowMenu::find(const QWidget *window) const
{
    return std::find_if(m_entries.begin(), m_entries.end(), [window](const Entry &e) { return e.window == window; });
}

void WindowMenu::addWindowsItem(QWidget *window, const QString &title, std::function<void()> activate)
{
    if (!window)
        return;
    auto it = find(window);
    if (it != m_entries.end()) {
        it->title = title;
        // An empty callback leaves the earlier one in place, so adding a window again with just a
        // new title does not lose how it is brought up.
        if (activate)
            it->activate = std::move(activate);
    } else {
        Entry e{window, title, std::move(activate), {}};
        // A window freed without removing itself takes its entry with it.
        e.destroyed = connect(window, &QObject::destroyed, this, [this](QObject *gone) {
            const auto before = m_entries.size();
            // The QPointer is already null when destroyed is emitted, so the null test is what
            // finds the dying window's entry.
            m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                           [gone](const Entry &x) { return x.window.isNull() || x.window == gone; }),
                            m_entries.end());
            if (m_entries.size() != before) {
                rebuildMenu();
                emit changed();
            }
        });
        m_entries.push_back(std::move(e));
    }
    rebuildMenu();
    emit changed();
}

void WindowMenu::changeWindowsItem(QWidget *window, const QString &title)
{
    auto it = find(window);
    if (it == m_entries.end() || it->title == title)
        return;
    it->title = title;
    rebuildMenu();
    emit changed();
}

void WindowMenu::removeWindowsItem(QWidget *window)
{
    auto it = find(window);
    if (it == m_entries.end())
        return;
    disconnect(it->destroyed);
    m_entries.erase(it);
    rebuildMenu();
    emit changed();
}

// An entry whose window has just died holds null, which find(nullptr) would match; hence the test
// of window first.
bool WindowMenu::contains(const QWidget *window) const { return window && find(window) != m_entries.end(); }

QString WindowMenu::titleOf(const QWidget *window) const
{
    auto it = find(window);
    return it == m_entries.end() ? QString() : it->title;
}

QList<QWidget *> WindowMenu::windows() const
{
    QList<QWidget *> out;
    for (const Entry &e : m_entries)
        if (e.window)
            out << e.window.data();
    return out;
}

void WindowMenu::attach(QMenu *menu)
{
    // Has to come before m_menu changes, because dropActions takes the actions out of the menu
    // m_menu points to.
    dropActions();
    if (m_menu && m_separator) {
        m_menu->removeAction(m_separator);
        m_separator->deleteLater();
    }
    m_menu = menu;
    m_separator = nullptr;
    rebuildMenu();
}

QList<QAction *> WindowMenu::entryActions() const
{
    QList<QAction *> out;
    for (const QPointer<QAction> &a : m_actions)
        if (a)
            out << a.data();
    return out;
}

void WindowMenu::bringToFront(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void WindowMenu::dropActions()
{
    // An entry may go while its own action is being triggered: actions are taken out now, freed later.
    for (const QPointer<QAction> &a : std::as_const(m_actions)) {
        if (a) {
            if (m_menu)
                m_menu->removeAction(a);
            a->deleteLater();
        }
    }
    m_actions.clear();
}

void WindowMenu::rebuildMenu()
{
    if (!m_menu)
        return;
    dropActions();
    // Made once per menu and kept over rebuilds, so it holds its place while the entry actions are
    // appended after it.
    if (!m_separator)
        m_separator = m_menu->addSeparator();
    m_separator->setVisible(!m_entries.empty());
    for (const Entry &e : m_entries) {
        QAction *a = m_menu->addAction(e.title);
        // Copies, since the entry may be moved, retitled or erased while its action still waits to
        // be freed.
        QPointer<QWidget> window = e.window;
        std::function<void()> activate = e.activate;
        connect(a, &QAction::triggered, this, [window, activate] {
            if (!window)
                return;
            if (activate)
                activate();
            else
                bringToFront(window);
        });
        m_actions << a;
    }
}

} // namespace zv
