/*
 * Builds the small window with the stop and pause buttons and the time label, picks its colours
 * and images, and works out its place by the tray icon. The constructor creates the children once
 * and finishes with applyLook(), so there are images before any state is reported; later calls
 * only swap colours and icons. frameBeside() computes from its arguments alone and moves nothing,
 * leaving that to the caller.
 */
#include "services/status/StatusControlWindow.h"

#include "services/status/QNMoveView.h"
#include "ui/base/KitImages.h"
#include "ui/base/TextMeasurer.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace zv {

QString stopIconName(bool dark)
{
    return dark ? QStringLiteral("top_ic_logo_stop_white.pdf") : QStringLiteral("top_ic_logo_stop.pdf");
}

QString pauseIconName(bool dark, bool paused)
{
    // The image shows what a press will do, so a paused recording gets the resume image.
    if (paused)
        return dark ? QStringLiteral("top_ic_logo_resume_white.pdf") : QStringLiteral("top_ic_logo_resume.pdf");
    return dark ? QStringLiteral("top_ic_logo_pause_white.pdf") : QStringLiteral("top_ic_logo_pause.pdf");
}

QString idleIconName(bool dark)
{
    return dark ? QStringLiteral("top_ic_normal_darkmodel.pdf") : QStringLiteral("top_ic_normal.pdf");
}

namespace {

constexpr QSize kIconSize{22, 22};

QPushButton *iconButton(QWidget *parent, QRect at)
{
    auto *button = new QPushButton(parent);
    button->setGeometry(at);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(kIconSize);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    return button;
}

// The icon holds one pixmap made for dpr, so a changed pixel ratio shows only after another
// applyLook().
QIcon iconOf(const QString &name, qreal dpr)
{
    return QIcon(kit::kitPixmap(name, kIconSize, dpr));
}

} // namespace

StatusControlWindow::StatusControlWindow()
    // Above the screen-recording overlay, beside the tray (no window manager moves it).
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::BypassWindowManagerHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kSize);
    setAutoFillBackground(true);
    m_view = new QNMoveView(this);
    m_view->setGeometry(rect());
    // With moving on, the view's filter would take left presses before the buttons got them.
    m_view->setMoveEnable(false);
    m_stop = iconButton(m_view, QRect(4, 3, 24, 24));
    m_pause = iconButton(m_view, QRect(30, 3, 24, 24));
    m_time = new QLabel(QStringLiteral("00:00:00"), m_view);
    // The label starts 4 pixels after the pause button, which ends at 54, and leaves 4 at the
    // right edge.
    m_time->setGeometry(58, 0, kSize.width() - 58 - 4, kSize.height());
    m_time->setFont(kit::kitFont(14));
    m_time->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // Has to come last, since it uses the label and both buttons.
    applyLook(false, false);
}

void StatusControlWindow::applyLook(bool dark, bool paused)
{
    QPalette look = palette();
    look.setColor(QPalette::Window, dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(0xF2, 0xF2, 0xF2));
    setPalette(look);
    QPalette text = m_time->palette();
    text.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    m_time->setPalette(text);
    const qreal dpr = devicePixelRatioF();
    m_stop->setIcon(iconOf(stopIconName(dark), dpr));
    m_pause->setIcon(iconOf(pauseIconName(dark, paused), dpr));
}

QRect StatusControlWindow::frameBeside(const QRect &trayIcon, const QRect &available, QSize size)
{
    // Without a usable tray rectangle the window goes to the top right corner, 8 pixels from both
    // edges. QRect::right() is the last column inside, hence the + 1: an area 1920 wide from 0 and
    // a width of 130 give x = 1782.
    if (!trayIcon.isValid() || trayIcon.isEmpty())
        return QRect(QPoint(available.right() + 1 - size.width() - 8, available.top() + 8), size);
    int x = trayIcon.center().x() - size.width() / 2;
    // std::clamp needs its upper limit not below the lower one; the max ensures that when the
    // window is wider than the area, which then aligns it left.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    // A tray in the upper half gets the window below it, otherwise above. An icon with top 1056
    // and a window 30 high give y = 1026, so the two touch without overlapping.
    const bool below = trayIcon.center().y() < available.center().y();
    const int y = below ? trayIcon.bottom() + 1 : trayIcon.top() - size.height();
    return QRect(QPoint(x, y), size);
}

} // namespace zv
