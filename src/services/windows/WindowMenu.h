#pragma once
// The application's Window menu as the program's windows see it: a list of open windows, each under a
// title of its own. A window adds itself (or, added again, gets the new title), retitles its entry when
// its title changes and removes it when it goes away; an entry of a destroyed window goes by itself.
// The shell attaches its "Window" menu, which then lists the entries below its own items, in the order
// they were added; choosing one brings that window to the front.
//
//   context.windowMenu.addWindowsItem(this, localized("Screen Recorder"));
//   context.windowMenu.changeWindowsItem(this, title);
//   context.windowMenu.removeWindowsItem(this);
//
// Removing or retitling a window that is not listed does nothing. Main thread only.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace zv {

class WindowMenu : public QObject {
    Q_OBJECT
public:
    // The program's one menu is its context's (AppContext::windowMenu).
    WindowMenu() = default;
    ~WindowMenu() override;

    // activate: how choosing the entry brings the window up; empty: un-minimize, show, raise, activate.
    void addWindowsItem(QWidget *window, const QString &title, std::function<void()> activate = {});
    void changeWindowsItem(QWidget *window, const QString &title);
    void removeWindowsItem(QWidget *window);

    bool contains(const QWidget *window) const;
    QString titleOf(const QWidget *window) const;
    QList<QWidget *> windows() const;

    // menu lists the entries after the items it holds now (one separator between). One menu at a time;
    // attaching another moves the entries there, nullptr detaches.
    void attach(QMenu *menu);
    // The menu's actions standing for the entries, in order.
    QList<QAction *> entryActions() const;
    // Brings a window up: out of the minimized state, shown, raised and activated.
    static void bringToFront(QWidget *window);

signals:
    void changed();

private:
    struct Entry {
        QPointer<QWidget> window;
        QString title;
        std::function<void()> activate;
        QMetaObject::Connection destroyed;
    };
    std::vector<Entry>::iterator find(const QWidget *window);
    std::vector<Entry>::const_iterator find(const QWidget *window) const;
    void rebuildMenu();
    void dropActions();

    std::vector<Entry> m_entries;
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_separator;
    QList<QPointer<QAction>> m_actions;
};

} // namespace zv
