/*
 * Keeps a pool of row and header widgets inside one scrolled panel and refills them from the
 * menu's records. setItems fits the pools to the list, updateViews gives them their contents and
 * frames and sizes the panel, and showInView places that panel by its anchor, so a list has to be
 * laid out before it is shown. A click travels from a row's hander to pick, which changes m_items
 * and the ticks and then calls the owner. Outside clicks, the notification and another menu
 * opening end in hidden(), which runs hiddenHander and gives up the open-menu slot.
 */
#include "ui/menus/PopMenu.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include "platform/core/Dispatch.h"
#include "ui/base/KitGeometry.h"
#include "ui/base/KitPalette.h"
#include "ui/base/OpenSlot.h"
#include "ui/base/OutsideClickWatcher.h"
#include "ui/menus/BasePopMenuCell.h"
#include "ui/menus/BasePopMenuTopCell.h"
#include "ui/menus/MenuLayout.h"
#include "ui/menus/MenuMetrics.h"

namespace zv {

namespace {

// The panel's background: "#333333" with a 1-point border of #1A1A1A, corners rounded by 4.
class PanelBackground final : public QWidget {
public:
    explicit PanelBackground(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::kitColor(kit::kKitPanelBorder), 1));
        p.setBrush(kit::kitColor(kit::kKitPanelBackground));
        // A 1-point pen is centred on its path, so the half-point inset keeps the whole stroke
        // inside: at width 100 the path runs from 0.5 to 99.5 and the border covers 0 to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

constexpr double kScrollDelay = 0.3;

} // namespace

std::unique_ptr<PopMenu> PopMenu::menu()
{
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<PopMenu> m(new PopMenu());
    m->setIsVisible(false);
    return m;
}

PopMenu::PopMenu()
    // A menu floats over every window of the program, the screen-recording overlay too, and no window
    // manager moves, frames or focuses it.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint |
                           Qt::BypassWindowManagerHint),
      m_bgView(new PanelBackground(this)), m_contentScroll(new QScrollArea(m_bgView)), m_contentCV(new QWidget())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_contentScroll->setFrameShape(QFrame::NoFrame);
    m_contentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contentScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // updateViews sizes the content itself; a resizable widget would be fitted to the viewport
    // instead.
    m_contentScroll->setWidgetResizable(false);
    // The list is drawn over the panel's background: nothing of the scroll area paints.
    m_contentScroll->setAutoFillBackground(false);
    m_contentScroll->viewport()->setAutoFillBackground(false);
    m_contentScroll->setWidget(m_contentCV);
    m_contentCV->setAutoFillBackground(false); // setWidget turns it on
    m_watcher = new kit::OutsideClickWatcher(this, [this] { hidden(); }, QEvent::MouseButtonRelease);
    m_observer = NotificationCenter::defaultCenter().addObserver(
        KHiddenBasePopViewNoti,
        [this](const Notification &) {
            // Widgets may be touched only on the main thread, so a post from another thread is
            // handed over to it.
            if (Dispatch::isMainThread())
                hidden();
            else
                Dispatch::main(this, [this] { hidden(); });
        },
        this);
    resize(0, int(menu::kListInsets));
}

PopMenu::~PopMenu()
{
    // The observer's closure holds this menu, so it goes before the members it uses are destroyed.
    NotificationCenter::defaultCenter().removeObserver(m_observer);
    kit::OpenSlot<PopMenu>::clearIf(this);
}

PopMenu *PopMenu::openMenu() { return kit::OpenSlot<PopMenu>::current(); }

void PopMenu::resizeEvent(QResizeEvent *)
{
    m_bgView->setGeometry(rect());
    m_contentScroll->setGeometry(m_bgView->rect());
}

void PopMenu::hideEvent(QHideEvent *)
{
    // Done on hiding, whichever call caused it, so no row carries its highlight over to the next
    // opening.
    for (BasePopMenuCell *row : m_views)
        row->setHighlighted(false);
}

void PopMenu::setItems(const MenuItems &items)
{
    if (sameContents(items, m_items)) {
        updateViews();
        return;
    }
    m_items = items;
    const std::size_t rows = menu::rowCount(m_items);
    const std::size_t headers = menu::headerCount(m_items);
    // Widgets are reused: going from 5 rows to 3 retires the last two, and updateViews refills the
    // first three.
    while (m_views.size() < rows) {
        BasePopMenuCell *row = BasePopMenuCell::cell();
        QPointer<PopMenu> self(this);
        row->hander = [self](BasePopMenuCell *picked) {
            if (self)
                self->pick(picked);
        };
        row->setParent(m_contentCV);
        row->show();
        m_views.push_back(row);
    }
    while (m_views.size() > rows) {
        // A row may be the one whose click is being handled right now: free it later.
        BasePopMenuCell *row = m_views.back();
        m_views.pop_back();
        row->hide();
        row->hander = nullptr;
        row->deleteLater();
    }
    while (m_groupViews.size() < headers) {
        BasePopMenuTopCell *header = BasePopMenuTopCell::cell();
        header->setParent(m_contentCV);
        header->show();
        m_groupViews.push_back(header);
    }
    while (m_groupViews.size() > headers) {
        BasePopMenuTopCell *header = m_groupViews.back();
        m_groupViews.pop_back();
        header->hide();
        header->deleteLater();
    }
    updateViews();
}

void PopMenu::scrollFromTop(qreal distance)
{
    // The bar is hidden but still drives the position, and it clamps a value outside its range.
    m_contentScroll->verticalScrollBar()->setValue(qRound(distance));
}

void PopMenu::updateViews()
{
    const bool shown = isVisible();
    // Read before the resizing below, which can change the bar's range and with it the value.
    const qreal oldDistance = m_contentScroll->verticalScrollBar()->value();
    // Only an open panel passes its width, which it must not fall below; -1 says there is none to
    // keep.
    const menu::Layout layout = menu::layoutMenu(m_items, m_maxWidth, m_maxHeight, shown ? width() : -1);
    // showInView hands this to the placement. Each layout replaces it, including a value given
    // through setMinWidth.
    m_minWidth = layout.minWidth;
    const int w = qRound(layout.width);
    const int h = qRound(layout.listHeight);
    const int v = qRound(layout.panelHeight);

    // The second bound keeps the index inside the pool whatever number of slots the layout
    // returns.
    for (std::size_t k = 0; k < layout.headers.size() && k < m_groupViews.size(); ++k) {
        const menu::HeaderSlot &slot = layout.headers[k];
        BasePopMenuTopCell *header = m_groupViews[k];
        header->setMaxWidth(m_maxWidth);
        header->setEditEnable(m_editEnable);
        header->setDisableSepLine(slot.disableSepLine);
        header->setData(slot.group);
        header->setTitle(slot.group->groupTitle);
        header->setGeometry(kit::flipRect(slot.frame, layout.listHeight).toRect());
    }
    for (std::size_t r = 0; r < layout.rows.size() && r < m_views.size(); ++r) {
        const menu::RowSlot &slot = layout.rows[r];
        BasePopMenuCell *row = m_views[r];
        row->setMaxWidth(m_maxWidth);
        row->setEditEnable(m_editEnable);
        row->setData(slot.record);
        row->setGroupIndex(slot.groupIndex);
        row->setMarkImage(slot.record->image);
        row->setTitle(slot.record->title);
        row->setSubTitle(slot.record->subTitle);
        row->setSelected(slot.record->isCheck);
        row->setGeometry(kit::flipRect(slot.frame, layout.listHeight).toRect());
    }
    m_contentCV->resize(w, h);
    resize(w, v); // an open panel keeps its top-left corner, so its top edge stays put
    // A list no taller than its panel has nothing to scroll.
    if (h <= v)
        return;
    QPointer<PopMenu> self(this);
    if (!shown) {
        Dispatch::after(kScrollDelay, this, [self] {
            if (self)
                self->scrollFromTop(0);
        });
        return;
    }
    // An open panel gets its distance at once and again after the delay; the guarded pointer
    // covers a menu freed in between.
    const qreal distance = menu::keptScrollFromTop(oldDistance, h, v);
    scrollFromTop(distance);
    Dispatch::after(kScrollDelay, this, [self, distance] {
        if (self)
            self->scrollFromTop(distance);
    });
}

void PopMenu::showInView(QWidget *anchor)
{
    if (!anchor)
        return;
    // The other menu is closed through hidden(), so its owner hears of it and it has left the slot
    // before this one enters.
    PopMenu *other = kit::OpenSlot<PopMenu>::current();
    if (other && other != this)
        other->hidden();

    menu::PlacementInput in;
    in.anchor = kit::screenRectOfWidget(anchor);
    in.screen = kit::visibleScreenFrameOf(anchor);
    in.panel = QSizeF(size());
    in.minWidth = m_minWidth;
    in.needCover = m_needCover;
    in.hasRows = !m_views.empty();
    // front() may not be called on an empty vector, so a menu without rows reports 0.
    in.firstRowHeight = m_views.empty() ? 0 : m_views.front()->height();
    const QRectF frame = menu::placeMenu(in);
    const int w = qRound(frame.width());

    // The placement may choose another width than the layout did, so headers, rows and content are
    // stretched to it; their tops and heights stay.
    for (BasePopMenuTopCell *header : m_groupViews)
        header->setGeometry(0, header->y(), w, header->height());
    for (BasePopMenuCell *row : m_views)
        row->setGeometry(0, row->y(), w, row->height());
    m_contentCV->setGeometry(0, m_contentCV->y(), w, m_contentCV->height());

    setGeometry(kit::screenRectToQt(frame).toRect());
    m_watcher->setIgnoredWidget(anchor);
    // Creates the native window: windowHandle() is null until then, and the parent has to be set
    // before the panel is shown.
    winId();
    if (QWindow *parent = anchor->window()->windowHandle())
        windowHandle()->setTransientParent(parent);
    show();
    raise();
    kit::OpenSlot<PopMenu>::set(this);
}

void PopMenu::hidden()
{
    if (QWindow *handle = windowHandle())
        handle->setTransientParent(nullptr);
    // The watcher keeps no pointer to the anchor while the menu is closed.
    m_watcher->setIgnoredWidget(nullptr);
    setIsVisible(false);
    kit::OpenSlot<PopMenu>::clearIf(this);
}

void PopMenu::setIsVisible(bool visible)
{
    // Comes before the handler, so the owner already finds isVisible() false.
    setVisible(visible);
    if (!visible && hiddenHander)
        hiddenHander(this);
}

void PopMenu::setEditEnable(bool enable)
{
    // Kept because updateViews passes it on to rows and headers made later.
    m_editEnable = enable;
    for (BasePopMenuCell *row : m_views)
        row->setEditEnable(enable);
    for (BasePopMenuTopCell *header : m_groupViews)
        header->setEditEnable(enable);
}

std::size_t PopMenu::indexOfSelectedForGroup(std::int64_t groupIndex) const
{
    // The qualification is needed because this method's name hides the free function.
    return zv::indexOfSelectedForGroup(m_items, groupIndex);
}

void PopMenu::pick(BasePopMenuCell *row)
{
    // Group and title are copied first, so they stay valid if complention refills the menu and
    // retires this row.
    const std::int64_t group = row->groupIndex();
    const QString title = row->title();
    writePick(m_items, group, row->data().get());
    for (BasePopMenuCell *view : m_views) {
        if (view->groupIndex() == group)
            view->setSelected(view == row);
    }
    // Runs last: the owner may call setItems here, which changes the m_views the loop above walks
    // through.
    if (complention)
        complention(this, group, title);
}

} // namespace zv
