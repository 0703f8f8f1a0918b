/*
 * Paints the selection overlay and feeds its model. Events of the program's own windows come in
 * through an application-wide event filter, those over other programs through the X11 pointer
 * monitor and an Escape grab; they become OverlayEvent values in y-up coordinates for
 * SelectRectModel. The model announces changes through its changed handler, which updates the
 * window's shape, asks for a repaint and checks the grab. paintEvent then draws translucently or,
 * without a compositing manager, in opaque pixels that must match drawnRegion. watch turns the
 * intake on and off along with the model's monitors.
 */
#include "screen/overlay/SelectRectView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>

#include <X11/keysym.h>

#include "platform/core/Strings.h"
#include "platform/desktop/DesktopWatch.h"
#include "platform/desktop/X11HotKeys.h"
#include "platform/desktop/X11PointerMonitor.h"
#include "platform/desktop/X11WindowList.h"
#include "screen/overlay/OverlayWindowShape.h"
#include "screen/overlay/X11OverlayDesktop.h"
#include "ui/base/KitGeometry.h"
#include "ui/base/KitPalette.h"
#include "ui/base/TextMeasurer.h"

namespace zv::overlay {

namespace {

constexpr int kLabelFontSize = 12;
const QSizeF kHintSize(300, 60);
constexpr int kFrameWidth = 3; // the frame drawn around the selection without a compositor

QString hintText()
{
    return QStringLiteral("%1\n%2").arg(localized("Drag to choose record areas"), localized("Hover to choose windows"));
}

QString noticeText() { return localized("You can always record the window even if it moves, or is covered."); }

LayoutMetrics metrics()
{
    LayoutMetrics m;
    const QFont font = kit::kitFont(kLabelFontSize);
    // The notice is measured here, when the view is built, so the model gets plain widths and
    // needs no fonts.
    m.noticeWide = kit::textMeasurer().sizeOf(noticeText(), font, 1000).width();
    m.noticeNarrow = kit::textMeasurer().sizeOf(noticeText(), font, 200).width();
    return m;
}

QPointF specGlobal(const QPointF &qtGlobal) { return kit::flipPoint(qtGlobal, kit::screenFlipReference()); }

bool anyModifier(Qt::KeyboardModifiers m)
{
    // Just these four count; a keypad flag, for example, does not keep Escape from cancelling.
    return m & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

void SelectRectView::prepareWindow(QWidget *window)
{
    // No window manager handles it: nothing frames it, moves it, keeps it from the panels' edges or
    // takes the pointer around it while it lets the pointer through.
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::BypassWindowManagerHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_NoSystemBackground);
    window->setMouseTracking(true);
}

SelectRectView::SelectRectView(QWidget *parent) : SelectRectView(parent, nullptr) {}

SelectRectView::SelectRectView(QWidget *parent, std::unique_ptr<OverlayDesktop> desktop)
    : QWidget(parent), m_desktop(std::move(desktop))
{
    if (!parent)
        prepareWindow(this);
    setMouseTracking(true);
    // Without a desktop handed in, the view runs on X11 and makes the desktop, the watch and the
    // shape itself. With one, as in tests, there is neither watch nor shape, and the view paints
    // translucently.
    if (!m_desktop) {
        m_onX11 = true;
        // The relayout callback reaches m_model, which is created further down, so it must not be
        // called before then. updateShape, by contrast, checks for the missing model itself.
        m_desktop = std::make_unique<X11OverlayDesktop>(window(), [this] { m_model->relayout(); });
        m_desktopWatch = std::make_unique<DesktopWatch>();
        m_desktopWatch->changed = [this] {
            refreshCompositing();
            if (desktopChanged)
                desktopChanged();
        };
        m_shape = std::make_unique<OverlayWindowShape>(window(), this, [this] { return drawnRegion(); });
    }
    m_translucent = !m_desktopWatch || m_desktopWatch->compositing();
    m_model = std::make_unique<SelectRectModel>(*m_desktop, metrics());
    m_model->changed = [this] {
        updateShape();
        update();
        syncEscapeGrab();
    };
    m_model->monitorHook = [this](bool on) { watch(on); };
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { syncEscapeGrab(); });
    // The model starts with its monitors on but had no hook to call at that time, so its state is
    // taken over by hand here.
    watch(m_model->monitoring());
}

SelectRectView::~SelectRectView()
{
    // The shape goes first, so that it cannot ask drawnRegion of a view being torn down.
    // watch(false) still needs the model, whose handlers capture this and are cleared last.
    m_shape.reset();
    watch(false);
    m_model->changed = nullptr;
    m_model->monitorHook = nullptr;
}

void SelectRectView::removeFromSuperview()
{
    // Stops the watching through the monitor hook before the view leaves the screen. A child is
    // detached, not deleted, and its former parent no longer owns it.
    m_model->removeMonitor();
    if (parentWidget()) {
        setParent(nullptr);
        hide();
    } else {
        close();
    }
}

void SelectRectView::refreshCompositing()
{
    m_translucent = !m_desktopWatch || m_desktopWatch->compositing();
    updateShape();
    update();
}

std::optional<std::uint32_t> SelectRectView::currentWorkspace() const
{
    return m_desktopWatch ? m_desktopWatch->currentWorkspace() : std::nullopt;
}

void SelectRectView::restacked()
{
    if (m_shape)
        m_shape->update();
}

void SelectRectView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshCompositing();
    // The grab needs a visible view, so a view that was hidden while picking takes it here.
    syncEscapeGrab();
}

bool SelectRectView::isOwnWindow(std::uint32_t window) const
{
    // The handle is checked first because winId would create a native window for a QWindow that
    // has none.
    for (QWindow *w : QGuiApplication::allWindows())
        if (w->handle() && w->isVisible() && std::uint32_t(w->winId()) == window)
            return true;
    return false;
}

void SelectRectView::watch(bool on)
{
    if (on == m_watching)
        return;
    // Stored before updateShape and syncEscapeGrab run, as both read it.
    m_watching = on;
    if (on) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
    updateShape();
    if (on && m_onX11) {
        m_pointer = std::make_unique<X11PointerMonitor>();
        // A failed start is logged and nothing more: the event filter still delivers what happens
        // over the program's own windows.
        const MaybeError error = m_pointer->start(
            [this](const X11PointerMonitor::Event &ev) {
                if (ev.overOwnWindow)
                    return; // Qt delivers those to the event filter
                OverlayEvent e;
                e.origin = OverlayEvent::OtherProgram;
                e.global = specGlobal(QPointF(ev.root));
                if (ev.kind == X11PointerMonitor::Event::Motion)
                    e.kind = ev.leftHeld ? OverlayEvent::LeftDragged : OverlayEvent::Moved;
                else if (ev.kind == X11PointerMonitor::Event::Press)
                    e.kind = ev.button == 1 ? OverlayEvent::LeftDown : OverlayEvent::RightDown;
                else if (ev.button == 1)
                    e.kind = OverlayEvent::LeftUp;
                else
                    return; // the right button going up elsewhere is not watched
                m_model->handleGlobal(e);
            },
            [this](std::uint32_t window) { return isOwnWindow(window); });
        if (error)
            logFailure(*error);
    } else if (m_pointer) {
        m_pointer->stop();
    }
    syncEscapeGrab();
}

void SelectRectView::syncEscapeGrab()
{
    // Escape belongs to the overlay only while the user picks and no other window of the program (the
    // settings or scheduling window) has the keyboard.
    const QWindow *focus = QGuiApplication::focusWindow();
    const bool want = m_onX11 && m_watching && m_model && m_model->picking() && isVisible() &&
                      (!focus || focus == window()->windowHandle());
    // A grab number of 0 means not held, and the grab is touched only when wanted and held differ.
    // After a failed grab the number is still 0, so the next call tries again.
    if (want == (m_escapeGrab != 0))
        return;
    if (!m_escapeKeys) {
        m_escapeKeys = std::make_unique<X11HotKeys>();
        // X delivers a grabbed Escape here whichever program has the focus, so it enters the model
        // as an observed key, without modifiers.
        m_escapeKeys->setPressHandler([this](GlobalHotKeys::GrabId) {
            OverlayEvent e;
            e.kind = OverlayEvent::KeyDown;
            e.origin = OverlayEvent::OtherProgram;
            e.escape = true;
            m_model->handleGlobal(e);
        });
    }
    if (want) {
        MaybeError error;
        m_escapeGrab = m_escapeKeys->grab(XK_Escape, 0, &error);
        if (!m_escapeGrab && error)
            logFailure(*error);
    } else {
        m_escapeKeys->ungrab(m_escapeGrab);
        m_escapeGrab = 0;
    }
}

bool SelectRectView::eventFilter(QObject *watched, QEvent *event)
{
    // Each event reaches the filter once for its QWindow and again for the widget; take the first.
    if (!watched->isWindowType())
        return false;
    auto *target = static_cast<QWindow *>(watched);
    OverlayEvent e;
    e.origin = target == window()->windowHandle() ? OverlayEvent::OverlayWindow : OverlayEvent::OtherProgramWindow;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(event);
        e.global = specGlobal(m->globalPosition());
        const bool press = event->type() == QEvent::MouseButtonPress;
        // No window manager gives the overlay's window the keyboard: a press in it takes it (for the
        // panel's size fields).
        if (press && m_onX11 && e.origin == OverlayEvent::OverlayWindow && !target->isActive())
            window()->activateWindow();
        // For a move Qt leaves button() at NoButton, so the held button is read from buttons().
        if (event->type() == QEvent::MouseMove)
            e.kind = (m->buttons() & Qt::LeftButton) ? OverlayEvent::LeftDragged : OverlayEvent::Moved;
        else if (m->button() == Qt::LeftButton)
            e.kind = press ? OverlayEvent::LeftDown : OverlayEvent::LeftUp;
        else if (m->button() == Qt::RightButton)
            e.kind = press ? OverlayEvent::RightDown : OverlayEvent::RightUp;
        else
            return false;
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *k = static_cast<QKeyEvent *>(event);
        e.kind = event->type() == QEvent::KeyPress ? OverlayEvent::KeyDown : OverlayEvent::KeyUp;
        e.escape = k->key() == Qt::Key_Escape;
        e.modifiers = anyModifier(k->modifiers());
        break;
    }
    default: return false;
    }
    return m_model->handleLocal(e);
}

// The model's y grows upwards: in a view 1080 high, a rectangle from 100 to 300 gets its Qt top at
// 1080 - 300 = 780.
QRectF SelectRectView::toQt(const QRectF &r) const { return kit::flipRect(r, height()); }

void SelectRectView::updateShape()
{
    if (!m_shape || !m_model)
        return;
    // Without a compositor the window shows only what is drawn; while the user picks (or adjusts) the
    // pointer is kept from the programs under it.
    m_shape->setShaped(!m_translucent);
    m_shape->setCatching(m_watching && m_model->enabled());
    // Called even when neither flag changed, because the drawing itself may have.
    m_shape->update();
}

// The overlay's drawing without a compositor, in its window's coordinates: each element is opaque over
// exactly this region (see paintOpaque).
QRegion SelectRectView::drawnRegion() const
{
    const SelectRectModel &m = *m_model;
    const SelectRectLayout &l = m.layout();
    // Collects what paintOpaque draws, with the same rectangles, rounding and ellipses, so the two
    // have to be changed together: a pixel painted outside is not seen, and one left unpainted
    // inside shows black. The dimming, the move cross and the pointer marker are absent because
    // paintOpaque does not draw them.
    QRegion r;
    const QRect crop = toQt(m.cropRect()).toRect();
    // A ring: a crop of 100 by 50 is grown to 106 by 56 and then cut out, so the selection itself
    // stays a hole in the window. An empty crop gives no ring.
    if (!crop.isEmpty())
        r += QRegion(crop.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth)) - QRegion(crop);
    if (!m.handlesHidden())
        for (const QRectF &h : l.handles)
            r += QRegion(toQt(h).toRect(), QRegion::Ellipse);
    if (!m.qualityHidden())
        r += toQt(l.qualityView).toRect();
    if (!m.windowAlertHidden())
        r += toQt(l.windowAlertView).toRect();
    if (!m.hintHidden())
        r += hintRect().toRect();
    // The view may be a child of the window, and the shape needs window coordinates.
    return r.translated(mapTo(window(), QPoint(0, 0)));
}

QRectF SelectRectView::hintRect() const
{
    // Already in Qt coordinates, so callers do not flip it: a view of 1920 by 1080 gives (810,
    // 510).
    return {QPointF((width() - kHintSize.width()) / 2, (height() - kHintSize.height()) / 2), kHintSize};
}

void SelectRectView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Source mode replaces the old pixels; filling with transparent in the usual mode would leave
    // the previous frame standing. The usual mode is restored afterwards so that half-transparent
    // colours blend.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (m_translucent)
        paintTranslucent(p);
    else
        paintOpaque(p);
}

void SelectRectView::paintTranslucent(QPainter &p)
{
    const SelectRectModel &m = *m_model;
    const SelectRectLayout &l = m.layout();
    const QColor dim(0, 0, 0, int(0.3 * 255 + 0.5));
    for (const QRectF &strip : {l.topView, l.leftView, l.rightView, l.bottomView})
        if (strip.width() > 0 && strip.height() > 0)
            p.fillRect(toQt(strip), dim);

    const QColor accent = kit::kitColor(kit::kKitAccent);
    // The dashed border: 3 wide, dashes and gaps of 4 (Qt counts them in pen widths), round joins,
    // centred on the edge of the rectangle grown by 2.
    QPen border(accent, 3, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
    border.setDashPattern({4.0 / 3.0, 4.0 / 3.0});
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    p.drawRect(toQt(l.cropView));

    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(kit::kitFont(kLabelFontSize));
    if (!m.hintHidden())
        paintPlate(p, hintRect(), QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.97f), 8, Qt::white, hintText(), Qt::AlignCenter);
    if (!m.handlesHidden()) {
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.87f), 1));
        p.setBrush(accent);
        // The half-point inset keeps the outline, 1 wide and centred on the path, inside the
        // handle's rectangle.
        for (const QRectF &h : l.handles)
            p.drawEllipse(toQt(h).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    paintMoveCross(p);
    const QColor label = QColor::fromRgbF(0, 0, 0, 0.43f);
    if (!m.qualityHidden())
        paintPlate(p, toQt(l.qualityView), label, 4, Qt::white, l.qualityText, Qt::AlignCenter);
    if (!m.windowAlertHidden())
        paintPlate(p, toQt(l.windowAlertView), label, 4, QColor::fromRgbF(1, 1, 1, 0.87f), noticeText(),
                   Qt::AlignCenter | Qt::TextWordWrap);
    if (!m.markerHidden()) {
        const QPointF c = kit::flipPoint(m.markerCentre(), height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.01f));
        p.drawEllipse(c, kHandleSide / 2, kHandleSide / 2);
    }
}

void SelectRectView::paintOpaque(QPainter &p)
{
    // Only opaque pixels, each inside drawnRegion(): the window exists nowhere else. No dimming; the
    // frame lies just outside the selection (never on what is recorded), its dashes on white.
    const SelectRectModel &m = *m_model;
    const SelectRectLayout &l = m.layout();
    const QColor accent = kit::kitColor(kit::kKitAccent);
    const QRect crop = toQt(m.cropRect()).toRect();
    if (!crop.isEmpty()) {
        const QRegion frame = QRegion(crop.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth)) - QRegion(crop);
        p.setClipRegion(frame);
        p.fillRect(crop.adjusted(-kFrameWidth, -kFrameWidth, kFrameWidth, kFrameWidth), Qt::white);
        QPen dashes(accent, kFrameWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dashes.setDashPattern({4.0 / kFrameWidth, 4.0 / kFrameWidth});
        p.setPen(dashes);
        p.setBrush(Qt::NoBrush);
        // The path runs 1.5 outside the crop, so the pen, 3 wide, covers 0 to 3 outside it, which
        // is just the ring.
        p.drawRect(QRectF(crop).adjusted(-kFrameWidth / 2.0, -kFrameWidth / 2.0, kFrameWidth / 2.0, kFrameWidth / 2.0));
        p.setClipping(false);
    }
    const QColor plate(0x2B, 0x2B, 0x2B);
    p.setFont(kit::kitFont(kLabelFontSize));
    // Radius 0, unlike the translucent plate: rounded corners would leave unpainted pixels inside
    // the rectangular shape.
    if (!m.hintHidden())
        paintPlate(p, hintRect(), QColor(0x33, 0x33, 0x33), 0, Qt::white, hintText(), Qt::AlignCenter);
    if (!m.handlesHidden()) {
        for (const QRectF &h : l.handles) {
            // Filled through the same ellipse region that drawnRegion uses, since an ellipse drawn
            // by the painter could cover slightly different pixels.
            const QRegion disc(toQt(h).toRect(), QRegion::Ellipse);
            p.setClipRegion(disc);
            p.fillRect(disc.boundingRect(), accent);
        }
        // Without this the plates below would be cut to the last disc.
        p.setClipping(false);
    }
    if (!m.qualityHidden())
        paintPlate(p, toQt(l.qualityView), plate, 0, Qt::white, l.qualityText, Qt::AlignCenter);
    if (!m.windowAlertHidden())
        paintPlate(p, toQt(l.windowAlertView), plate, 0, Qt::white, noticeText(), Qt::AlignCenter | Qt::TextWordWrap);
}

void SelectRectView::paintPlate(QPainter &p, const QRectF &r, const QColor &fill, qreal radius, const QColor &ink,
                                const QString &text, int flags)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.fillRect(r.toRect(), fill);
    p.setPen(ink);
    // Wrapped text gets a margin of 15 on each side, so a plate 200 wide leaves 170 for the lines.
    // The hint does not wrap and breaks at its own newline.
    const bool wraps = flags & Qt::TextWordWrap;
    p.drawText(wraps ? r.adjusted(15, 0, -15, 0) : r, flags, text);
}

void SelectRectView::paintMoveCross(QPainter &p)
{
    if (m_model->moveViewHidden())
        return;
    // A four-way cross where a press moves the area.
    const QRectF mv = toQt(m_model->layout().moveView);
    // The arms stop 8 short of the move view's edges: in a view 40 wide the horizontal one is 24
    // long.
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.6f), 2));
    p.drawLine(QPointF(mv.left() + 8, mv.center().y()), QPointF(mv.right() - 8, mv.center().y()));
    p.drawLine(QPointF(mv.center().x(), mv.top() + 8), QPointF(mv.center().x(), mv.bottom() - 8));
}

} // namespace zv::overlay
