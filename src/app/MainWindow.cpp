#include "app/MainWindow.h"

#include "app/AppDelegate.h"
#include "app/ViewController.h"
#include "platform/core/Strings.h"
#include "ui/base/KitImages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QWindowStateChangeEvent>

namespace zv {

namespace {
QPointer<MainWindow> g_shared;
}

MainWindow *MainWindow::shared() { return g_shared.data(); }

MainWindow::MainWindow(AppDelegate *delegate) : m_delegate(delegate) { initWindow(); }

MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

void MainWindow::initWindow()
{
    // 1. The shared instance.
    g_shared = this;
    // 2. Windows left over from before the main window are hidden and closed.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible()) {
            w->hide();
            w->close();
        }
    }
    // 3. Dark and opaque: black at 0.7 over the theme's panel grey, since a plain X11 window has no
    // compositor to see through to.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(localized("Veltrin Zorvane"));
    setWindowIcon(QIcon(kit::kitPixmap(QStringLiteral("app_icon"), QSize(128, 128))));
    // 7. Minimizing any window of the program closes the main controller's pop-ups.
    qApp->installEventFilter(this);
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x33, 0x33, 0x33));
    p.fillRect(rect(), QColor(0, 0, 0, qRound(0.7 * 255)));
}

void MainWindow::setIsVisible(bool visible)
{
    setVisible(visible);
    reportHiddenState();
}

void MainWindow::setIsMiniaturized(bool miniaturized)
{
    if (miniaturized) {
        showMinimized();
    } else {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
    }
    reportHiddenState();
}

void MainWindow::windowHander(bool show)
{
    if (show && !isVisible())
        setIsVisible(true);
    setIsMiniaturized(!show);
    reportHiddenState();
}

void MainWindow::reportHiddenState()
{
    const bool hidden = isHiddenForStatusItem();
    m_lastReported = hidden;
    emit mainWindowHideChanged(hidden);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The main window is never closed; the delegate hides it when nothing records.
    event->ignore();
    if (m_delegate)
        m_delegate->windowShouldClose();
    else
        setIsVisible(false);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        reportHiddenState();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        const bool nowMinimized = w->isWindow() && (w->windowState() & Qt::WindowMinimized) &&
                                  !(change->oldState() & Qt::WindowMinimized);
        if (nowMinimized) {
            if (ViewController *vc = ViewController::shared())
                vc->hiddenSubViews();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace zv
