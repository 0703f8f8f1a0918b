/*
 * Shapes a window to its decorations plus what its child widgets paint, and lays an input catcher
 * over it while it is shown, shaped and catching. The two setters and the watched events all lead
 * to update(), which works everything out again from the current state. The overlay widget itself
 * is left out of the watching and of the children's region.
 */
#include "screen/overlay/OverlayWindowShape.h"

#include "platform/desktop/X11OwnWindows.h"

#include <QBitmap>
#include <QEvent>
#include <QImage>
#include <QWidget>

namespace zv::overlay {

namespace {

// What a child paints opaque enough to be seen as it is meant (its translucent edge pixels are left out).
QRegion paintedRegion(QWidget *child)
{
    QImage image(child->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without the background flag leaves unpainted areas transparent, so they drop
    // out of the mask. The region is then moved from the child's coordinates to the window's.
    child->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return QRegion(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither))).translated(child->pos());
}

} // namespace

OverlayWindowShape::OverlayWindowShape(QWidget *window, QWidget *overlay, std::function<QRegion()> decorations)
    : m_window(window), m_overlay(overlay), m_decorations(std::move(decorations)),
      m_catcher(std::make_unique<X11InputCatcher>())
{
    // Covers the children that exist now; later ones are picked up through ChildAdded.
    m_window->installEventFilter(this);
    for (QObject *child : m_window->children())
        watchChild(child);
}

OverlayWindowShape::~OverlayWindowShape() = default;

void OverlayWindowShape::watchChild(QObject *child)
{
    // A child just being added may not be fully constructed, but isWidgetType() already answers
    // correctly.
    if (child != m_overlay && child->isWidgetType())
        child->installEventFilter(this);
}

bool OverlayWindowShape::catcherShown() const { return m_catcher->shown(); }

void OverlayWindowShape::setShaped(bool on)
{
    if (on == m_shaped)
        return;
    m_shaped = on;
    update();
}

void OverlayWindowShape::setCatching(bool on)
{
    if (on == m_catching)
        return;
    m_catching = on;
    update();
}

QRegion OverlayWindowShape::childrenRegion() const
{
    QRegion r;
    for (QObject *o : m_window->children()) {
        auto *child = qobject_cast<QWidget *>(o);
        if (child && child != m_overlay && !child->isWindow() && child->isVisibleTo(m_window))
            r += paintedRegion(child);
    }
    return r;
}

void OverlayWindowShape::update()
{
    // Rendering a child for its shape sends it events of its own: they change nothing here.
    if (m_applying)
        return;
    // Without this guard, events sent while rendering would come back through eventFilter and
    // recurse.
    m_applying = true;
    const bool shown = m_window->isVisible();
    if (!m_shaped) {
        if (!m_region.isEmpty() || shown)
            setWindowShape(m_window, std::nullopt);
        m_region = QRegion();
    } else if (shown) {
        // A hidden window is left alone here; its Show event brings it back through update().
        m_region = (m_decorations ? m_decorations() : QRegion()) + childrenRegion();
        setWindowShape(m_window, m_region);
    }
    if (shown && m_shaped && m_catching) {
        // The window's place in the root window's pixels.
        const qreal k = m_window->devicePixelRatio();
        // With a pixel ratio of 2, a window at (100, 50) sized 800 x 600 gives (200, 100) and 1600
        // x 1200.
        m_catcher->show(QRect(m_window->mapToGlobal(QPoint(0, 0)) * k, m_window->size() * k), m_window);
    } else {
        m_catcher->hide();
    }
    m_applying = false;
}

bool OverlayWindowShape::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Watched children report additions too, but only the window's direct children matter. No
        // update is needed yet, as the new child's Show event causes one.
        if (watched == m_window)
            watchChild(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::ChildRemoved:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        update();
        break;
    default: break;
    }
    // False lets the event go on to its widget.
    return false;
}

} // namespace zv::overlay
