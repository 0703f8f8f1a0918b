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
#include "platform/desktop/X11HotKeys.h"
#include "platform/desktop/X11PointerMonitor.h"
#include "platform/desktop/X11WindowList.h"
#include "screen/overlay/X11OverlayDesktop.h"
#include "ui/base/KitGeometry.h"
#include "ui/base/KitPalette.h"
#include "ui/base/TextMeasurer.h"

namespace zv::overlay {

namespace {

constexpr int kLabelFontSize = 12;
const QSizeF kHintSize(300, 60);

QString hintText()
{
    return QStringLiteral("%1\n%2").arg(localized("Drag to choose record areas"), localized("Hover to choose windows"));
}

QString noticeText() { return localized("You can always record the window even if it moves, or is covered."); }

LayoutMetrics metrics()
{
    LayoutMetrics m;
    const QFont font = kit::kitFont(kLabelFontSize);
    m.noticeWide = kit::textMeasurer().sizeOf(noticeText(), font, 1000).width();
    m.noticeNarrow = kit::textMeasurer().sizeOf(noticeText(), font, 200).width();
    return m;
}

QPointF specGlobal(const QPointF &qtGlobal) { return kit::flipPoint(qtGlobal, kit::screenFlipReference()); }

bool anyModifier(Qt::KeyboardModifiers m)
{
    return m & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

void SelectRectView::prepareWindow(QWidget *window)
{
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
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
    if (!m_desktop) {
        m_onX11 = true;
        m_desktop = std::make_unique<X11OverlayDesktop>(window(), [this] { m_model->relayout(); });
    }
    m_model = std::make_unique<SelectRectModel>(*m_desktop, metrics());
    m_model->changed = [this] {
        updateShape();
        update();
        syncEscapeGrab();
    };
    m_model->monitorHook = [this](bool on) { watch(on); };
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { syncEscapeGrab(); });
    watch(m_model->monitoring());
}

SelectRectView::~SelectRectView()
{
    watch(false);
    m_model->changed = nullptr;
    m_model->monitorHook = nullptr;
}

void SelectRectView::removeFromSuperview()
{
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
    m_translucent = m_onX11 ? x11CompositorRunning() : true;
    updateShape();
    update();
}

void SelectRectView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshCompositing();
    syncEscapeGrab();
}

bool SelectRectView::isOwnWindow(std::uint32_t window) const
{
    for (QWindow *w : QGuiApplication::allWindows())
        if (w->handle() && w->isVisible() && std::uint32_t(w->winId()) == window)
            return true;
    return false;
}

void SelectRectView::watch(bool on)
{
    if (on == m_watching)
        return;
    m_watching = on;
    if (on) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
    if (on && m_onX11) {
        m_pointer = std::make_unique<X11PointerMonitor>();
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
    if (want == (m_escapeGrab != 0))
        return;
    if (!m_escapeKeys) {
        m_escapeKeys = std::make_unique<X11HotKeys>();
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

QRectF SelectRectView::toQt(const QRectF &r) const { return kit::flipRect(r, height()); }

void SelectRectView::updateShape()
{
    QWidget *win = window();
    if (m_translucent || !m_model) {
        win->clearMask();
        return;
    }
    // Without a compositor the transparent pixels would show black: cut the selection out instead.
    const QRect crop = toQt(m_model->cropRect()).toRect().translated(mapTo(win, QPoint(0, 0)));
    win->setMask(QRegion(win->rect()) - QRegion(crop));
}

void SelectRectView::paintEvent(QPaintEvent *)
{
    const SelectRectModel &m = *m_model;
    const SelectRectLayout &l = m.layout();
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing, false);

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
    const QFont font = kit::kitFont(kLabelFontSize);
    p.setFont(font);
    if (!m.hintHidden()) {
        const QRectF hint(QPointF((width() - kHintSize.width()) / 2, (height() - kHintSize.height()) / 2), kHintSize);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0.2f, 0.2f, 0.2f, 0.97f));
        p.drawRoundedRect(hint, 8, 8);
        p.setPen(Qt::white);
        p.drawText(hint, Qt::AlignCenter, hintText());
    }
    if (!m.handlesHidden()) {
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.87f), 1));
        p.setBrush(accent);
        for (const QRectF &h : l.handles)
            p.drawEllipse(toQt(h).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (!m.moveViewHidden()) {
        // A four-way cross where a press moves the area.
        const QRectF mv = toQt(l.moveView);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.6f), 2));
        p.drawLine(QPointF(mv.left() + 8, mv.center().y()), QPointF(mv.right() - 8, mv.center().y()));
        p.drawLine(QPointF(mv.center().x(), mv.top() + 8), QPointF(mv.center().x(), mv.bottom() - 8));
    }
    if (!m.qualityHidden()) {
        const QRectF q = toQt(l.qualityView);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.43f));
        p.drawRoundedRect(q, 4, 4);
        p.setPen(Qt::white);
        p.drawText(q, Qt::AlignCenter, l.qualityText);
    }
    if (!m.windowAlertHidden()) {
        const QRectF n = toQt(l.windowAlertView);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0, 0, 0, 0.43f));
        p.drawRoundedRect(n, 4, 4);
        p.setPen(QColor::fromRgbF(1, 1, 1, 0.87f));
        p.drawText(n.adjusted(15, 0, -15, 0), Qt::AlignCenter | Qt::TextWordWrap, noticeText());
    }
    if (!m.markerHidden()) {
        const QPointF c = kit::flipPoint(m.markerCentre(), height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.01f));
        p.drawEllipse(c, kHandleSide / 2, kHandleSide / 2);
    }
}

} // namespace zv::overlay
