/*
 * Shows a menu header as one label below a thin separator line. The label is placed from the
 * header's width on each resize, and the line is painted unless it has been switched off. The
 * static width functions need no instance, so a caller can measure a title before creating the
 * header.
 */
#include "ui/menus/BasePopMenuTopCell.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

#include "ui/base/KitPalette.h"
#include "ui/base/PlainLabel.h"
#include "ui/menus/MenuMetrics.h"

namespace zv {

// The new header has no parent, so the caller owns it until it gives it one.
BasePopMenuTopCell *BasePopMenuTopCell::cell() { return new BasePopMenuTopCell(); }

BasePopMenuTopCell::BasePopMenuTopCell() : m_titleLbl(new kit::PlainLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_titleLbl->setFont(menu::subTitleFont());
    QPalette pal = m_titleLbl->palette();
    pal.setColor(QPalette::WindowText, kit::kitColor(kit::kKitSecondaryText));
    m_titleLbl->setPalette(pal);
    m_titleLbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    resize(200, int(menu::kHeaderHeight));
}

void BasePopMenuTopCell::setTitle(const QString &title)
{
    // A null title becomes an empty, non-null string.
    m_title = title.isNull() ? QStringLiteral("") : title;
    m_titleLbl->setText(m_title);
}

void BasePopMenuTopCell::setDisableSepLine(bool disable)
{
    m_disableSepLine = disable;
    // Only the painted line depends on the flag; the label keeps its place, so a repaint is
    // enough.
    update();
}

void BasePopMenuTopCell::setEditEnable(bool enable)
{
    m_editEnable = enable;
    if (enable) {
        if (graphicsEffect())
            setGraphicsEffect(nullptr);
        return;
    }
    // Disabling twice keeps the effect already installed.
    if (!graphicsEffect()) {
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.6);
        setGraphicsEffect(effect);
    }
}

qreal BasePopMenuTopCell::alphaValue() const { return m_editEnable ? 1.0 : 0.6; }

qreal BasePopMenuTopCell::widthForTitle(const QString &title, qreal maxWidth) { return menu::headerWidth(title, maxWidth); }

qreal BasePopMenuTopCell::widthForTitle(const QString &title) { return widthForTitle(title, menu::kDefaultBound); }

// A header 200 wide gives the title x 15 to 185; at 30 or less its width is 0.
void BasePopMenuTopCell::resizeEvent(QResizeEvent *)
{
    // The title sits in the lower part, under the separator, inset like the rows' text.
    m_titleLbl->setGeometry(15, 12, std::max(0, width() - 30), 18);
}

void BasePopMenuTopCell::paintEvent(QPaintEvent *)
{
    if (m_disableSepLine)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // On a disabled header the effect dims this further, to 0.87 * 0.6 = 0.522.
    p.setOpacity(0.87);
    p.fillRect(QRectF(0, 0, width(), 0.5), Qt::black);
}

} // namespace zv
