#include "services/status/FullScreenBackdrop.h"

#include "platform/desktop/X11WindowList.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QWindow>

#include <cstdint>

namespace zv {

bool coversMainDisplay(const QList<ClientWindow> &windows, const QRect &mainDisplay)
{
    for (const ClientWindow &w : windows) {
        if (w.fullScreen && !w.ours && w.rect == mainDisplay)
            return true;
    }
    return false;
}

bool otherFullScreenOnMainDisplay()
{
    QRect mainDisplay;
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().topLeft() == QPoint(0, 0))
            mainDisplay = screen->geometry();
    }
    if (mainDisplay.isEmpty())
        return false;
    QSet<std::uint32_t> ours;
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->handle())
            ours.insert(std::uint32_t(w->winId()));
    }
    QList<ClientWindow> windows;
    for (const X11ClientWindow &client : x11ClientWindows())
        windows << ClientWindow{client.rect, client.fullScreen, ours.contains(client.id)};
    return coversMainDisplay(windows, mainDisplay);
}

} // namespace zv
