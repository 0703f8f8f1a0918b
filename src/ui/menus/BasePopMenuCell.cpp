/*
 * Builds a menu row from four child labels over a highlight that the row paints itself. The
 * setters store a value and pass it to its label, while layoutContents places the two text labels
 * from the row's size and the presence of an image. Pointer events drive the highlight, and a left
 * click released inside the row goes through toggleAction, which ticks the row before calling
 * hander.
 */
#include "ui/menus/BasePopMenuCell.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "ui/base/KitImages.h"
#include "ui/base/KitPalette.h"
#include "ui/base/PlainLabel.h"
#include "ui/menus/MenuMetrics.h"

namespace zv {

namespace {

// Positions inside a row (y-down from the row's top): the tick and the image at the left, the title
// line 8 from the top and the second line under it, which ends 11 above the bottom.
constexpr int kTickX = 7, kTickY = 10, kTickSize = 14;
constexpr int kImageX = 25, kImageY = 7, kImageSize = 20;
// The title ends at 8 + 19 = 27, exactly where the second line starts.
constexpr int kTitleY = 8, kTitleHeight = 19, kSubTitleY = 27, kBottomInset = 11;

// The colour is set in a copy of the label's palette, so its other colour roles are kept.
void setTextColour(QLabel *label, const char *hex)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kit::kitColor(hex));
    label->setPalette(pal);
}

} // namespace

BasePopMenuCell *BasePopMenuCell::cell() { return new BasePopMenuCell(); }

BasePopMenuCell::BasePopMenuCell()
    : m_toggleIV(new QLabel(this)), m_markIV(new QLabel(this)), m_titleLbl(new kit::PlainLabel(this)),
      m_subTitleLbl(new kit::PlainLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_toggleIV->setGeometry(kTickX, kTickY, kTickSize, kTickSize);
    m_toggleIV->setPixmap(kit::kitPixmap(QStringLiteral("ic_memu_select"), QSize(kTickSize, kTickSize), devicePixelRatioF()));
    m_toggleIV->hide();
    m_markIV->setGeometry(kImageX, kImageY, kImageSize, kImageSize);
    m_markIV->hide();
    m_titleLbl->setFont(menu::titleFont());
    setTextColour(m_titleLbl, kit::kKitText);
    m_subTitleLbl->setFont(menu::subTitleFont());
    m_subTitleLbl->setWordWrap(true);
    m_subTitleLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColour(m_subTitleLbl, kit::kKitSecondaryText);
    m_subTitleLbl->hide();
    // The labels are transparent to the mouse, so hover and clicks over them reach the row
    // directly, in the row's own coordinates.
    for (QWidget *child : {static_cast<QWidget *>(m_toggleIV), static_cast<QWidget *>(m_markIV),
                           static_cast<QWidget *>(m_titleLbl), static_cast<QWidget *>(m_subTitleLbl)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(200, int(menu::kRowHeight));
}

// The shorter overloads all end here, with an empty second line, no image or the default bound
// filled in.
QSizeF BasePopMenuCell::sizeForTitle(const QString &title, const QString &subTitle, bool needImage, qreal maxWidth)
{
    return menu::rowSize(title, subTitle, needImage, maxWidth);
}

QSizeF BasePopMenuCell::sizeForTitle(const QString &title, const QString &subTitle, bool needImage)
{
    return sizeForTitle(title, subTitle, needImage, menu::kDefaultBound);
}

QSizeF BasePopMenuCell::sizeForTitle(const QString &title, bool needImage)
{
    return sizeForTitle(title, QString(), needImage, menu::kDefaultBound);
}

QSizeF BasePopMenuCell::sizeForTitle(const QString &title)
{
    return sizeForTitle(title, QString(), false, menu::kDefaultBound);
}

void BasePopMenuCell::setTitle(const QString &title)
{
    // A null title is stored as an empty, non-null string.
    m_title = title.isNull() ? QStringLiteral("") : title;
    m_titleLbl->setText(m_title);
}

// The height depends on the text, the image name and m_maxWidth, not on the row's present width,
// so a later change to the bound or image does not update it. When the height does change,
// resizeEvent places the labels again; for a row not yet shown, Qt delivers that event on showing.
void BasePopMenuCell::setSubTitle(const QString &subTitle)
{
    m_subTitle = subTitle.isNull() ? QStringLiteral("") : subTitle;
    m_subTitleLbl->setText(m_subTitle);
    m_subTitleLbl->setVisible(!m_subTitle.isEmpty());
    // Keeps the top edge and the width.
    resize(width(), qRound(menu::rowHeight(m_subTitle, !m_markImage.isEmpty(), m_maxWidth)));
}

void BasePopMenuCell::setMarkImage(const QString &name)
{
    m_markImage = name.isNull() ? QStringLiteral("") : name;
    if (m_markImage.isEmpty()) {
        m_markIV->clear();
        m_markIV->hide();
    } else {
        // A name without a compiled-in image still lays out as a row with an image; the view is empty.
        m_markIV->setPixmap(kit::kitPixmap(m_markImage, QSize(kImageSize, kImageSize), devicePixelRatioF()));
        m_markIV->show();
    }
    // An image shifts and narrows the text without changing the row's size, so no resize event
    // would do this.
    layoutContents();
}

void BasePopMenuCell::setSelected(bool selected)
{
    m_selected = selected;
    m_toggleIV->setVisible(selected);
}

void BasePopMenuCell::setEditEnable(bool enable)
{
    m_editEnable = enable;
    if (enable) {
        // Removing the effect restores full opacity, and Qt deletes the removed effect.
        if (graphicsEffect())
            setGraphicsEffect(nullptr);
        return;
    }
    // A row disabled while under the pointer would otherwise stay lit until the pointer left it.
    setHighlighted(false);
    if (!graphicsEffect()) {
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.6);
        setGraphicsEffect(effect);
    }
}

void BasePopMenuCell::setHighlighted(bool on)
{
    if (m_highlighted == on)
        return;
    m_highlighted = on;
    update();
}

void BasePopMenuCell::toggleAction()
{
    if (!m_editEnable)
        return;
    // The tick comes before the call, so hander sees the row as selected and can still change
    // that. Other rows' ticks are not touched here.
    setSelected(true);
    // An empty std::function throws when called, so a row without a hander just ticks itself.
    if (hander)
        hander(this);
}

void BasePopMenuCell::layoutContents()
{
    const bool image = !m_markImage.isEmpty();
    const int x = image ? 50 : 28;
    // The right margin is 17 in both cases: a row 200 wide puts its text at 28 to 183 without an
    // image (width 155) and at 50 to 183 with one (width 133).
    const int w = std::max(0, width() - (image ? 67 : 45));
    m_titleLbl->setGeometry(x, kTitleY, w, kTitleHeight);
    // The second line gets the height left between 27 and the bottom inset; a row of 38 or less
    // leaves it 0.
    m_subTitleLbl->setGeometry(x, kSubTitleY, w, std::max(0, height() - kSubTitleY - kBottomInset));
}

void BasePopMenuCell::resizeEvent(QResizeEvent *) { layoutContents(); }

void BasePopMenuCell::paintEvent(QPaintEvent *)
{
    if (!m_highlighted)
        return;
    QPainter p(this);
    p.fillRect(rect(), kit::kitColor(kit::kKitStrongAccent));
}

void BasePopMenuCell::enterEvent(QEnterEvent *)
{
    // An unusable row, or one whose window is not visible, stays unlit when the pointer enters.
    setHighlighted(m_editEnable && window()->isVisible());
}

void BasePopMenuCell::leaveEvent(QEvent *) { setHighlighted(false); }

void BasePopMenuCell::mousePressEvent(QMouseEvent *event)
{
    // Presses of other buttons are ignored, so Qt offers them to the parent widget.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void BasePopMenuCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the pressed row even when the pointer has left it, so dragging off
    // before letting go cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    event->accept();
    toggleAction();
}

} // namespace zv
