#pragma once
// The program's own pop-up menu: a borderless dark panel with rounded corners listing rows (title,
// optional second line, optional image, tick) under optional group headers, opened under or over an
// anchor widget above the anchor's window.
//
// Usage (a window creates it once and keeps it):
//   m_menu = PopMenu::menu();
//   m_menu->complention = [this](PopMenu *menu, std::int64_t group, const QString &title) { ... };
//   m_menu->hiddenHander = [this](PopMenu *) { m_arrow->setOpacity(1.0); };
//   m_menu->setItems({groupForGroupTitle(tr("Quality"), {itemForTitle("1080P", true), ...})});
//   if (m_menu->isVisible()) m_menu->setIsVisible(false); else m_menu->showInView(m_button);
//
// A pick ticks the row (radio per group, or among the bare items), writes the ticks into the caller's
// records (ui/menus/PopMenu+Data.h) and then calls complention with the row's group index (-1 for a
// bare item) and title; the menu stays open. It closes when the owner hides it, on a left click
// outside it (in any window of the program other than the anchor, whose own action toggles it), when
// the program loses focus, on Escape, when another menu opens, and when the notification
// "KHiddenBasePopViewNoti" is posted. At most one menu is open in the process.
//
// Handlers run on the main thread; they may hide, refill or reopen the menu, but must not free it
// synchronously (use deleteLater). Main thread only.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/NotificationCenter.h"
#include "ui/menus/PopMenu+Data.h"

class QScrollArea;

namespace zv {

namespace kit { class OutsideClickWatcher; }
class BasePopMenuCell;
class BasePopMenuTopCell;

inline const QString KHiddenBasePopViewNoti = QStringLiteral("KHiddenBasePopViewNoti");

class PopMenu final : public QWidget {
public:
    // A new, hidden menu; the caller owns it.
    static std::unique_ptr<PopMenu> menu();
    ~PopMenu() override;

    // Adopts a list, unless it equals the current one record by record: then the current records are
    // kept (later picks write into them) and only the layout runs again.
    void setItems(const MenuItems &items);
    const MenuItems &items() const { return m_items; }
    // Measures and lays out the list; an open panel keeps its top edge and its scroll distance from
    // the top, and only widens (up to maxWidth).
    void updateViews();
    // Closes any other open menu, then opens this one below the anchor (above it when there is no
    // room below; over it with needCover), on the screen of the anchor's window.
    void showInView(QWidget *anchor);
    // Detaches from the anchor's window, hides (running hiddenHander) and leaves the open-menu slot.
    void hidden();
    // Shows or hides the panel; hiding always runs hiddenHander, even when already hidden. Hiding
    // this way keeps the menu in the open-menu slot, so the next menu that opens closes it properly.
    void setIsVisible(bool visible);
    void setEditEnable(bool enable);
    bool editEnable() const { return m_editEnable; }
    // The position of the first ticked row of a group, 0 when none is ticked or out of range (see
    // indexOfSelectedForGroup in PopMenu+Data.h).
    std::size_t indexOfSelectedForGroup(std::int64_t groupIndex) const;

    qreal maxWidth() const { return m_maxWidth; }
    void setMaxWidth(qreal w) { m_maxWidth = w; }
    qreal maxHeight() const { return m_maxHeight; }
    void setMaxHeight(qreal h) { m_maxHeight = h; }
    qreal minWidth() const { return m_minWidth; }
    void setMinWidth(qreal w) { m_minWidth = w; }
    bool needCover() const { return m_needCover; }
    void setNeedCover(bool cover) { m_needCover = cover; }

    std::function<void(PopMenu *, std::int64_t, const QString &)> complention;
    std::function<void(PopMenu *)> hiddenHander;

    // The views, in display order.
    const std::vector<BasePopMenuCell *> &views() const { return m_views; }
    const std::vector<BasePopMenuTopCell *> &groupViews() const { return m_groupViews; }
    QWidget *contentCV() const { return m_contentCV; }
    QScrollArea *contentScroll() const { return m_contentScroll; }
    QWidget *bgView() const { return m_bgView; }
    // The menu opened last, if it is still there.
    static PopMenu *openMenu();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    PopMenu();
    void pick(BasePopMenuCell *row);
    void scrollFromTop(qreal distance);

    MenuItems m_items;
    qreal m_maxWidth = 400;
    qreal m_maxHeight = 400;
    qreal m_minWidth = 0;
    bool m_needCover = false;
    bool m_editEnable = true;
    QWidget *m_bgView;
    QScrollArea *m_contentScroll;
    QWidget *m_contentCV;
    std::vector<BasePopMenuCell *> m_views;
    std::vector<BasePopMenuTopCell *> m_groupViews;
    kit::OutsideClickWatcher *m_watcher;
    NotificationCenter::Token m_observer = 0;
};

} // namespace zv
