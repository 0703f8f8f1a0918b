/*
 * Rebuilds the submenu from the stored list whenever that list changes here, and carries out a
 * click on one of its entries. A click is checked against the current list and then turned into a
 * plan: ask whether to drop the entry, reveal the file, or play it. While a recording plays, the
 * controller holds the player and the main window is out of the way; the player's completion
 * brings the window back and releases the player.
 */
#include "app/ViewController.h"

#include "app/AppDelegate.h"
#include "app/RecentRecordings.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"

#include <QAction>
#include <QMenu>

// The Open Recent submenu: its entries, reopening one (or dropping it when its file is gone) and clearing it.
namespace zv {

void ViewController::updateOpenRecentMenuItemStatus()
{
    QAction *item = m_owner ? m_owner->openRecentMenuItem : nullptr;
    if (!item)
        return;
    const QStringList list = recentList();
    QMenu *old = item->menu();
    if (list.isEmpty()) {
        item->setEnabled(false);
        item->setMenu(nullptr);
        // Deletion is deferred because this method can be running from an action of that very
        // menu, as with the clear entry.
        if (old)
            old->deleteLater();
        return;
    }
    item->setEnabled(true);
    auto *menu = new QMenu(this);
    for (const RecentMenuEntry &entry : recentMenuEntries(list)) {
        QAction *a = menu->addAction(entry.title);
        a->setData(entry.path);
        // The handler needs its own copy of the path, since the list of entries lives only as long
        // as this loop.
        const QString path = entry.path;
        connect(a, &QAction::triggered, this, [this, path] { openRecentRecordFile(path); });
    }
    menu->addSeparator();
    connect(menu->addAction(localized("Clear Menu")), &QAction::triggered, this, [this] { clearAllProjectAction(); });
    item->setMenu(menu);
    if (old)
        old->deleteLater();
}

void ViewController::openRecentRecordFile(const QString &path)
{
    // The menu may have been built from an older list, so a path no longer in it is ignored.
    if (!recentList().contains(path))
        return;
    const ReopenPlan plan = planReopen(path);
    switch (plan.action) {
    case ReopenPlan::Action::AskToDrop:
        // Runs after the menu action has returned. The list is read again after the answer, so
        // entries added meanwhile are kept and only this path is removed.
        Dispatch::after(0.3, this, [this, plan] {
            if (askToDrop && askToDrop(plan.question)) {
                setRecentList(withoutEntry(recentList(), plan.path));
                updateOpenRecentMenuItemStatus();
            }
        });
        return;
    case ReopenPlan::Action::Reveal:
        if (revealInFileManager)
            revealInFileManager(path);
        return;
    case ReopenPlan::Action::Play: {
        const auto &factory = WindowFactories::shared().playWindowWithFile;
        std::shared_ptr<Player> player = factory ? factory(path) : nullptr;
        if (!player) {
            // This build has no player: show the file where it lies.
            if (revealInFileManager)
                revealInFileManager(path);
            return;
        }
        miniaturizeMainWindow();
        if (!plan.soundPath.isEmpty())
            player->setAudioURL(plan.soundPath);
        // This reference keeps the player alive after the method returns, until its completion
        // resets it.
        m_recentPlayer = player;
        QPointer<ViewController> self = this;
        player->setComplention([self] {
            // Releasing the player later, not inside its own completion, avoids destroying it
            // while that callback is still running.
            Dispatch::after(0.3, self.data(), [self] {
                if (!self)
                    return;
                self->restoreMainWindow();
                self->m_recentPlayer.reset();
            });
        });
        player->present();
        // Held weakly, so the pending start neither prolongs the player's life nor touches one
        // that is already gone.
        std::weak_ptr<Player> weak = player;
        Dispatch::after(0.15, this, [weak] {
            if (auto p = weak.lock())
                p->autoPlay();
        });
        return;
    }
    }
}

void ViewController::clearAllProjectAction()
{
    setRecentList({});
    updateOpenRecentMenuItemStatus();
}

} // namespace zv
