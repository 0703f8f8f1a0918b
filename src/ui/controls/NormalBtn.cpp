/*
 * Draws its own face over a checkable button and keeps a separate three-valued state beside Qt's
 * checked flag. Clicks update that state through the toggled signal, while setState() writes both
 * directly.
 */
#include "ui/controls/NormalBtn.h"

#include <QPainter>

#include "ui/base/KitPalette.h"
#include "ui/base/RoundedPanel.h"

namespace zv {

NormalBtn::NormalBtn(QWidget *parent) : NormalBtn(QString(), parent) {}

NormalBtn::NormalBtn(const QString &title, QWidget *parent) : QPushButton(title, parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        m_state = on ? kStateOn : kStateOff;
        update();
    });
}

void NormalBtn::setState(int state)
{
    {
        // Blocking also keeps outside listeners from hearing a toggle for a change made in code.
        const QSignalBlocker quiet(this); // the state is set here, not by the toggle
        setChecked(state == kStateOn);
    }
    // Mixed is stored only here; the button itself is unchecked, so the next click turns it on.
    m_state = state;
    update();
}

QColor NormalBtn::backgroundColor() const
{
    return m_state == kStateOn ? kit::kitColor(kit::kKitAccent) : QColor(Qt::transparent);
}

void NormalBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before the fill so that background, icon and text all fade together when disabled.
    p.setOpacity(isEnabled() ? 1.0 : 0.5);
    kit::fillRounded(p, QRectF(rect()), 4, backgroundColor());
    // An icon replaces the title; the two are not drawn together.
    if (!icon().isNull()) {
        const QSize s = iconSize();
        icon().paint(&p, QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    } else {
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}

} // namespace zv
