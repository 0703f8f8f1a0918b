#include "services/status/MenuAlertWindow.h"

#include "platform/core/Strings.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/DesktopWatch.h"
#include "platform/desktop/X11OwnWindows.h"
#include "ui/NSColor+HexString.h"
#include "ui/base/KitPalette.h"
#include "ui/base/TextMeasurer.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace zv {

namespace {

// The balloon's artwork: a dark rounded box with an arrow on the side that faces the status item. The
// window holds the box and, on that side, the arrow's room.
constexpr int kArrow = 8;
constexpr int kSide = 16;    // label's left and right margins
constexpr int kTop = 10;     // label's distance from the box's top
constexpr int kBottom = 38;  // label's distance from the box's bottom: button row and margins
constexpr QSize kInitialSize{260, kArrow + kTop + 20 + kBottom};

// The one tip object, reused: a tip that is not current is as good as gone.
MenuAlertWindow *g_tip = nullptr;
bool g_current = false;

} // namespace

MenuAlertWindow *MenuAlertWindow::window()
{
    if (!g_tip)
        g_tip = new MenuAlertWindow();
    if (!g_current) {
        g_tip->reset();
        g_current = true;
    }
    return g_tip;
}

bool MenuAlertWindow::hasCurrent() { return g_current; }

MenuAlertWindow::MenuAlertWindow()
    // Above the screen-recording overlay, where it is placed (no window manager moves it).
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::BypassWindowManagerHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(kInitialSize);
    m_alertLbl = new QLabel(this);
    m_alertLbl->setWordWrap(true);
    m_alertLbl->setFont(kit::kitFont(14));
    m_alertLbl->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_alertLbl->setGeometry(kSide, kArrow + kTop, kInitialSize.width() - 2 * kSide, 20);

    m_closeBtn = new QPushButton(this);
    QFont bold = kit::kitFont(13);
    bold.setBold(true);
    m_closeBtn->setFont(bold);
    m_closeBtn->setText(localized("OK"));
    m_closeBtn->setFocusPolicy(Qt::NoFocus);
    // The strong accent: the light one reads at only 2.9:1 on white.
    const QString accent = kit::kitColor(kit::kKitStrongAccent).name();
    m_closeBtn->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: white; border: none; "
                                             "border-radius: 2px; padding: 0; }")
                                  .arg(accent));
    const qreal textWidth = QFontMetricsF(bold).boundingRect(QRectF(0, 0, 1000, 20), Qt::AlignCenter, m_closeBtn->text()).width();
    m_closeBtn->resize(int(std::ceil(textWidth)) + 20, 20);
    connect(m_closeBtn, &QPushButton::clicked, this, [this] { hiddenAction(); });
    reset();
}

void MenuAlertWindow::reset()
{
    hander = nullptr;
    setArrow(TipSide::Top, width() / 2);
    setAlertString(localized("Click the icon in the tray to stop recording"));
}

void MenuAlertWindow::setAlertString(const QString &text)
{
    m_alertString = text;
    const QSize margins = size() - m_alertLbl->size();
    const QSizeF measured = kit::textMeasurer().sizeOf(text, kit::kitFont(14), 300) + QSizeF(4, 4);
    const QSize fitted = margins + QSize(int(std::ceil(measured.width())), int(std::ceil(measured.height())));
    const QRect old = geometry();
    // Grown or shrunk by half the difference on each side: the centre stays.
    const QPoint origin(old.x() - (fitted.width() - old.width()) / 2, old.y() - (fitted.height() - old.height()) / 2);
    setGeometry(QRect(origin, fitted));
    m_alertLbl->resize(fitted - margins);
    m_alertLbl->setText(text);
    layoutContents();
}

QRect MenuAlertWindow::box() const
{
    switch (m_arrowSide) {
    case TipSide::Top: return rect().adjusted(0, kArrow, 0, 0);
    case TipSide::Bottom: return rect().adjusted(0, 0, 0, -kArrow);
    case TipSide::Left: return rect().adjusted(kArrow, 0, 0, 0);
    case TipSide::Right: return rect().adjusted(0, 0, -kArrow, 0);
    }
    return rect();
}

void MenuAlertWindow::setArrow(TipSide side, int at)
{
    // The window changes size by the arrow's room when the arrow moves between a horizontal and a
    // vertical side; the box keeps its size.
    const bool wasAcross = m_arrowSide == TipSide::Top || m_arrowSide == TipSide::Bottom;
    const bool across = side == TipSide::Top || side == TipSide::Bottom;
    if (across != wasAcross)
        resize(across ? QSize(width() - kArrow, height() + kArrow) : QSize(width() + kArrow, height() - kArrow));
    m_arrowSide = side;
    m_arrowAt = at;
    layoutContents();
    update();
}

void MenuAlertWindow::layoutContents()
{
    const QRect b = box();
    m_alertLbl->move(b.x() + kSide, b.y() + kTop);
    m_closeBtn->move(b.right() + 1 - kSide - m_closeBtn->width(), b.bottom() + 1 - 10 - m_closeBtn->height());
}

void MenuAlertWindow::showForMenu(const QRect &statusItemFrame)
{
    if (g_current)
        g_tip->hidden();
    UserDefaults &defaults = UserDefaults::standard();
    if (defaults.boolForKey(QString::fromLatin1(kShowMenuAlertKey))) {
        if (hander)
            hander();
        return;
    }
    defaults.setBool(QString::fromLatin1(kShowMenuAlertKey), true);
    defaults.synchronize();
    QScreen *screen = QGuiApplication::screenAt(statusItemFrame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect screenFrame = screen ? screen->geometry() : QRect();
    const TipPlacement place =
        placeTip(statusItemFrame, screenFrame, screen ? screen->availableGeometry() : QRect(), box().size(), kArrow);
    setArrow(place.arrowSide, place.arrowAt);
    setGeometry(place.frame);
    // Without a compositing manager transparent pixels show black: the window is only the balloon.
    setWindowShape(this, x11CompositorRunning() ? std::nullopt : std::optional<QRegion>(balloon().toFillPolygon().toPolygon()));
    show();
    raise();
    g_current = true;
}

void MenuAlertWindow::hidden()
{
    hide();
    if (this == g_tip)
        g_current = false;
}

void MenuAlertWindow::hiddenAction()
{
    // The handler may hide the tip or start a new one; it runs before this one is closed.
    if (hander)
        hander();
    hidden();
}

QPainterPath MenuAlertWindow::balloon() const
{
    const QRectF b = QRectF(box()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(b, 6, 6);
    QPainterPath arrow;
    const qreal at = m_arrowAt;
    switch (m_arrowSide) {
    case TipSide::Top:
        arrow.moveTo(at - kArrow, b.top() + 1);
        arrow.lineTo(at, 0.5);
        arrow.lineTo(at + kArrow, b.top() + 1);
        break;
    case TipSide::Bottom:
        arrow.moveTo(at - kArrow, b.bottom() - 1);
        arrow.lineTo(at, height() - 0.5);
        arrow.lineTo(at + kArrow, b.bottom() - 1);
        break;
    case TipSide::Left:
        arrow.moveTo(b.left() + 1, at - kArrow);
        arrow.lineTo(0.5, at);
        arrow.lineTo(b.left() + 1, at + kArrow);
        break;
    case TipSide::Right:
        arrow.moveTo(b.right() - 1, at - kArrow);
        arrow.lineTo(width() - 0.5, at);
        arrow.lineTo(b.right() - 1, at + kArrow);
        break;
    }
    arrow.closeSubpath();
    return path.united(arrow);
}

void MenuAlertWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(balloon(), QColor(0x33, 0x33, 0x33, 242));
}

} // namespace zv
