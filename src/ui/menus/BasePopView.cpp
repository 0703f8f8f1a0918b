/*
 * Draws the drop-down's face and keeps one lazily made PopMenu in step with it. Changes to the
 * items, second lines, images or index pass through setIndexOfSelected, which clamps the index,
 * shows the title and hands the menu new records. A click runs itemAction, which opens the menu
 * and claims the process-wide OpenSlot; the menu's two callbacks carry the pick and the hiding
 * back. Set the items before the index, because setItems goes back to position 0.
 */
#include "ui/menus/BasePopView.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include "ui/base/KitGeometry.h"
#include "ui/base/KitImages.h"
#include "ui/base/KitPalette.h"
#include "ui/base/OpenSlot.h"
#include "ui/base/PlainLabel.h"
#include "ui/base/TextMeasurer.h"
#include "ui/menus/BasePopViewLayout.h"
#include "ui/menus/PopMenu.h"

namespace zv {

namespace {

// The arrow spans from 15 to 6 points left of the face's right edge (6 + 9 = 15).
constexpr int kArrowWidth = 9, kArrowHeight = 6, kArrowRightInset = 6;

// The face: a rounded rectangle (radius 4) in the board colour with an optional border.
class Face final : public QWidget {
public:
    explicit Face(BasePopView *owner) : QWidget(owner), m_owner(owner) {}

protected:
    // Colours and border are read from the owner at each paint, so the owner's setters only store
    // a value and call update().
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Without a valid board colour the fill is black at 51/255, that is 20 % opacity.
        const QColor fill = m_owner->boardColor().isValid() ? m_owner->boardColor() : QColor(0, 0, 0, 51);
        const int border = m_owner->borderWidth();
        if (border > 0)
            p.setPen(QPen(m_owner->borderColor(), border));
        else
            p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // A pen is centred on its path, so half of it would fall outside the widget: a border of 3
        // moves the rectangle in by 1.5 on each side.
        const qreal inset = border > 0 ? border / 2.0 : 0;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
    }

private:
    // Not owned: the owner is this widget's parent and deletes it.
    BasePopView *m_owner;
};

} // namespace

// The views are built here, so the other methods use the face, label, arrow and button without
// null checks; only m_popMenu can still be null.
BasePopView::BasePopView(QWidget *parent) : QWidget(parent) { loadViews(); }

// Gives up the open slot only if this drop-down holds it; another one's entry stays.
BasePopView::~BasePopView() { kit::OpenSlot<BasePopView>::clearIf(this); }

BasePopView *BasePopView::openPopView() { return kit::OpenSlot<BasePopView>::current(); }

void BasePopView::loadViews()
{
    if (m_contentView)
        return;
    m_contentView = new Face(this);
    m_contentView->setGeometry(rect());
    m_titleLbl = new kit::PlainLabel(m_contentView);
    m_titleLbl->setFont(kit::kitFont(13));
    QPalette pal = m_titleLbl->palette();
    pal.setColor(QPalette::WindowText, kit::kitColor(kit::kKitText));
    m_titleLbl->setPalette(pal);
    m_selectIV = new QLabel(m_contentView);
    m_selectIV->setPixmap(kit::kitPixmap(QStringLiteral("ic_popview_arrow"), QSize(kArrowWidth, kArrowHeight), devicePixelRatioF()));
    // setArrowAlpha relies on this effect being present and of exactly this type.
    m_selectIV->setGraphicsEffect(new QGraphicsOpacityEffect(m_selectIV));
    m_btn = new QPushButton(m_contentView);
    m_btn->setFlat(true);
    m_btn->setFocusPolicy(Qt::NoFocus);
    // The button covers the whole face, so it must be transparent for the painted face, title and
    // arrow to show through.
    m_btn->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(m_btn, &QPushButton::clicked, this, [this] { itemAction(); });

    m_editEnable = true;
    m_enabled = true;
    m_boardColor = QColor();
    m_borderWidth = 0;
    m_borderColor = QColor(0, 0, 0, 51);
    m_alignment = dropdown::kAutomaticAlignment;
    m_maxWidth = 400;
    m_maxHeight = 400;
    // Must come last: it lays out and fills the label, arrow and button made above, using the
    // alignment and enabled state just set.
    setItems({});
}

void BasePopView::resizeEvent(QResizeEvent *) { layoutFace(); }

void BasePopView::layoutFace()
{
    m_contentView->setGeometry(rect());
    m_btn->setGeometry(m_contentView->rect());
    const QSizeF face(m_contentView->size());
    // The title frame is computed y-up and has to be flipped within the face's height for Qt's
    // y-down coordinates.
    m_titleLbl->setGeometry(kit::flipRect(dropdown::titleFrame(std::size_t(m_items.size()), face), face.height()).toRect());
    m_titleLbl->setAlignment(dropdown::titleAlignment(m_alignment, std::size_t(m_items.size())));
    m_selectIV->setGeometry(width() - kArrowRightInset - kArrowWidth, (height() - kArrowHeight) / 2, kArrowWidth, kArrowHeight);
    m_selectIV->setVisible(dropdown::showsArrow(std::size_t(m_items.size())));
    // The button must stay above the label and the arrow to receive clicks anywhere on the face.
    m_btn->raise();
}

void BasePopView::setArrowAlpha(qreal alpha)
{
    m_arrowAlpha = alpha;
    static_cast<QGraphicsOpacityEffect *>(m_selectIV->graphicsEffect())->setOpacity(alpha);
}

void BasePopView::setItems(const QStringList &items)
{
    m_items = items;
    // The item count decides the arrow, the title's width and its alignment, so a new list needs a
    // new layout even at the same size.
    layoutFace();
    setIndexOfSelected(0);
    m_btn->setEnabled(dropdown::buttonEnabled(std::size_t(m_items.size()), m_enabled));
}

void BasePopView::setSubItems(const QStringList &subItems)
{
    m_subItems = subItems;
    // Selecting the same index again rebuilds the menu's records with the new second lines. It
    // also replaces a title shown through setTitle.
    setIndexOfSelected(m_indexOfSelected);
}

void BasePopView::setImages(const QStringList &images)
{
    m_images = images;
    setIndexOfSelected(m_indexOfSelected);
}

// Makes the menu on the first selection with items; until then popMenu() is null.
void BasePopView::ensureMenu()
{
    if (m_popMenu)
        return;
    m_popMenu = PopMenu::menu();
    // The callbacks are stored in the menu and hold a guarded pointer, which turns null once the
    // drop-down is destroyed.
    QPointer<BasePopView> self(this);
    m_popMenu->complention = [self](PopMenu *menu, std::int64_t, const QString &) {
        if (!self)
            return;
        menu->setIsVisible(false);
        // The position comes from the menu, not from the callback's title, which could not tell
        // two items with equal texts apart.
        self->setIndexOfSelected(menu->indexOfSelectedForGroup(0));
        // Checked again because the calls above may have run other code; the handler comes last,
        // when the index and title are already up to date.
        if (self && self->hander)
            self->hander(self->m_indexOfSelected);
    };
    m_popMenu->hiddenHander = [self](PopMenu *) {
        if (!self)
            return;
        kit::OpenSlot<BasePopView>::clearIf(self.data());
        self->setArrowAlpha(1.0);
    };
}

void BasePopView::setIndexOfSelected(std::size_t index)
{
    const std::size_t count = std::size_t(m_items.size());
    m_indexOfSelected = dropdown::clampedIndex(index, count);
    // No menu is made or refilled here; itemAction does not open one while the list is empty.
    if (count == 0) {
        m_titleLbl->setText(m_placeHoldString);
        return;
    }
    m_titleLbl->setText(m_items[qsizetype(m_indexOfSelected)]);
    ensureMenu();
    const MenuItems records = dropdown::recordsFor(m_items, m_subItems, m_images, m_indexOfSelected);
    // setMaxWidth and setMaxHeight only store their value, so a new bound reaches the menu here,
    // at the next selection.
    m_popMenu->setMaxHeight(m_maxHeight);
    m_popMenu->setMaxWidth(m_maxWidth);
    m_popMenu->setItems(records);
}

void BasePopView::setTitle(const QString &title) { m_titleLbl->setText(title.isNull() ? QStringLiteral("") : title); }

void BasePopView::setEnabled(bool enabled)
{
    m_enabled = enabled;
    m_btn->setEnabled(dropdown::buttonEnabled(std::size_t(m_items.size()), m_enabled));
}

void BasePopView::setEditEnable(bool enable)
{
    m_editEnable = enable;
    // Before the menu exists the value is just kept; itemAction passes it on at each opening.
    if (m_popMenu)
        m_popMenu->setEditEnable(enable);
}

void BasePopView::setBoardColor(const QColor &colour)
{
    m_boardColor = colour;
    m_contentView->update();
}

void BasePopView::setBorderColor(const QColor &colour)
{
    m_borderColor = colour;
    m_contentView->update();
}

void BasePopView::setBorderWidth(std::int8_t width)
{
    m_borderWidth = width;
    m_contentView->update();
}

void BasePopView::setAlignment(int alignment)
{
    m_alignment = alignment;
    m_titleLbl->setAlignment(dropdown::titleAlignment(m_alignment, std::size_t(m_items.size())));
}

void BasePopView::itemAction()
{
    // With a hidden menu and at least one item the click opens; in the other cases it falls
    // through to closing.
    if (m_popMenu && !m_popMenu->isVisible() && !m_items.isEmpty()) {
        // The other drop-down's menu is closed before this one takes the slot.
        if (BasePopView *other = kit::OpenSlot<BasePopView>::current(); other && other->m_popMenu)
            other->m_popMenu->setIsVisible(false);
        m_popMenu->setEditEnable(m_editEnable);
        m_popMenu->setNeedCover(m_needCover);
        m_popMenu->showInView(this);
        // The arrow stays dimmed until hiddenHander sets it back to 1.0.
        setArrowAlpha(0.5);
        kit::OpenSlot<BasePopView>::set(this);
        return;
    }
    if (m_popMenu)
        m_popMenu->setIsVisible(false);
    // Only this drop-down's own entry: another open drop-down stays the open one.
    kit::OpenSlot<BasePopView>::clearIf(this);
}

void BasePopView::reset()
{
    if (m_popMenu)
        m_popMenu->setIsVisible(false);
    kit::OpenSlot<BasePopView>::clearIf(this);
}

} // namespace zv
