#pragma once
// The main menu's Open Recent submenu: one entry per recording of the recent list, newest first, and
// "Clear Menu"; a pick reopens the recording (a video in the player, with the main window put away
// meanwhile; a sound-only file in the file manager) or, when its file is gone, asks whether to drop the
// entry. Main thread only.
#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QWidget;

namespace zv {

class Player;
class ShellHost;

class RecentMenu : public QObject {
    Q_OBJECT
public:
    // `item` is the main menu's Open Recent item (none in a build without a main menu); the submenus
    // are children of `parent`.
    RecentMenu(ShellHost &host, QAction *item, QWidget *parent);

    // Rebuilds the submenu from the recent list; the item is disabled while the list is empty.
    void updateOpenRecentMenuItemStatus();
    void openRecentRecordFile(const QString &path);
    void clearAllProjectAction();

private:
    ShellHost &m_host;
    QWidget *m_parent;
    QPointer<QAction> m_item;
    std::shared_ptr<Player> m_recentPlayer;
};

} // namespace zv
