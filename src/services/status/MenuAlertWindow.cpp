#include "services/status/MenuAlertWindow.h"

#include "platform/core/Strings.h"
#include "platform/core/UserDefaults.h"
#include "ui/NSColor+HexString.h"
#include "ui/base/KitPalette.h"
#include "ui/base/TextMeasurer.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <cmath>

namespace zv {

namespace {

// The balloon's artwork: a dark rounded box with an arrow on its top edge pointing at the status item.
constexpr int kArrow = 8;
constexpr int kSide = 16;    // label's left and right margins
constexpr int kTop = 18;     // label's distance from the top (arrow included)
constexpr int kBottom = 38;  // label's distance from the bottom: button row and margins
constexpr QSize kInitialSize{260, kTop + 20 + kBottom};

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
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(kInitialSize);
    m_alertLbl = new QLabel(this);
    m_alertLbl->setWordWrap(true);
    m_alertLbl->setFont(kit::kitFont(14));
    m_alertLbl->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_alertLbl->setGeometry(kSide, kTop, kInitialSize.width() - 2 * kSide, 20);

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

void MenuAlertWindow::layoutContents()
{
    m_alertLbl->move(kSide, kTop);
    m_closeBtn->move(width() - kSide - m_closeBtn->width(), height() - 10 - m_closeBtn->height());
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
    const int x = statusItemFrame.x() + statusItemFrame.width() / 2 - width() / 2;
    move(x, statusItemFrame.y() + statusItemFrame.height());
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

void MenuAlertWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, kArrow + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    const qreal mid = width() / 2.0;
    QPainterPath arrow;
    arrow.moveTo(mid - kArrow, box.top() + 1);
    arrow.lineTo(mid, 0.5);
    arrow.lineTo(mid + kArrow, box.top() + 1);
    arrow.closeSubpath();
    p.fillPath(path.united(arrow), QColor(0x33, 0x33, 0x33, 242));
}

} // namespace zv
