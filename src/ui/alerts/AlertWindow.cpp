#include "ui/alerts/AlertWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include "ui/alerts/BubbleLayout.h"
#include "ui/base/KitGeometry.h"
#include "ui/base/KitPalette.h"
#include "ui/base/OpenSlot.h"
#include "ui/base/OutsideClickWatcher.h"
#include "ui/base/PlainLabel.h"
#include "ui/base/TextMeasurer.h"

namespace zv {

using Slot = kit::OpenSlot<AlertWindow>;

AlertWindow *AlertWindow::window() { return new AlertWindow; }

AlertWindow *AlertWindow::current() { return Slot::current(); }

AlertWindow::AlertWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::BypassWindowManagerHint) // floats like the menus
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_alertLbl = new kit::PlainLabel(this);
    m_alertLbl->setFont(kit::kitFont(kit::kBubbleFontSize));
    m_alertLbl->setWordWrap(true);
    m_alertLbl->setAlignment(Qt::AlignCenter);
    QPalette palette = m_alertLbl->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_alertLbl->setPalette(palette);
    resize(kInitialSize);
    layoutField();
}

AlertWindow::~AlertWindow()
{
    if (m_timeout)
        Dispatch::cancel(m_timeout);
    Slot::clearIf(this);
}

void AlertWindow::resizeEvent(QResizeEvent *event)
{
    layoutField();
    QWidget::resizeEvent(event);
}

// Also run directly: a widget that is not shown yet gets its resize event only when it is shown.
void AlertWindow::layoutField()
{
    const int margins = kInitialSize.width() - kFieldWidth;
    const int fieldHeight = height() - 10;
    m_alertLbl->setGeometry(margins / 2, (height() - fieldHeight) / 2, std::max(0, width() - margins), fieldHeight);
}

void AlertWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, kit::kitColor(kit::kKitPanelBackground));
    p.setPen(QPen(kit::kitColor(kit::kKitPanelBorder), 1));
    p.drawPath(path);
}

void AlertWindow::setAlertString(const QString &message)
{
    m_alertString = message;
    const QRectF frame =
        kit::bubbleFrameForText(QRectF(geometry()), m_alertLbl->width(), kit::bubbleTextWidth(message));
    setGeometry(frame.toRect());
    layoutField();
    m_alertLbl->setText(message);
}

void AlertWindow::showForView(QWidget *view)
{
    if (m_gone || !view)
        return;
    if (AlertWindow *other = Slot::current(); other && other != this)
        other->hidden();

    const QRectF below = kit::bubbleFrameBelow(kit::screenRectOfWidget(view), QSizeF(size()));
    setGeometry(kit::screenRectToQt(below).toRect());

    // The monitors exist only while the bubble is shown: a bubble that was never shown reacts to no
    // click, and one that has gone away is no longer reached.
    if (!m_watcher) {
        QPointer<AlertWindow> weak(this);
        m_watcher = new kit::OutsideClickWatcher(
            this,
            [weak] {
                if (weak)
                    weak->hidden();
            },
            QEvent::MouseButtonRelease);
        m_watcher->setClosesOnEscape(false);
    }
    winId(); // a native window, so that it can be stacked above the view's window
    if (QWidget *owner = view->window(); owner && owner->windowHandle())
        windowHandle()->setTransientParent(owner->windowHandle());
    show();
    raise();

    if (m_timeout)
        Dispatch::cancel(m_timeout);
    m_timeout = Dispatch::after(kTimeoutSeconds, this, [this] {
        m_timeout = 0;
        hidden();
    });
    Slot::set(this);
}

void AlertWindow::hidden()
{
    // The time-out, a click, the next bubble and the owner may all ask: the block runs for the first only.
    if (m_gone)
        return;
    m_gone = true;
    QPointer<AlertWindow> self(this);
    if (m_hander) {
        const Hander hander = std::move(m_hander);
        m_hander = nullptr;
        hander();
        if (!self)
            return; // the block freed the bubble
    }
    // Only if it is still ours: the block may have shown the next bubble already.
    Slot::clearIf(this);
    if (m_timeout) {
        Dispatch::cancel(m_timeout);
        m_timeout = 0;
    }
    if (windowHandle())
        windowHandle()->setTransientParent(nullptr);
    hide();
    if (m_watcher) {
        // Later, not now: this may be running inside the watcher's own callback.
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    deleteLater();
}

void AlertWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // A click on the bubble itself closes it as well (the watcher looks only at other windows).
    if (event->button() == Qt::LeftButton)
        hidden();
    else
        QWidget::mouseReleaseEvent(event);
}

} // namespace zv
