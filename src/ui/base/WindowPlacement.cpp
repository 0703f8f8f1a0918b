#include "ui/base/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zv::kit {

QPoint centeredOrigin(QSize size, const QRect &available)
{
    const int x = available.x() + std::max(0, (available.width() - size.width()) / 2);
    const int y = available.y() + std::max(0, (available.height() - size.height()) / 2);
    return {x, y};
}

void placeNewWindow(QWidget *window, QPoint near)
{
    QScreen *screen = QGuiApplication::screenAt(near);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen || !window || window->testAttribute(Qt::WA_Moved))
        return;
    // The frame the window manager adds is not known before the first map: the client area is centred.
    window->move(centeredOrigin(window->size(), screen->availableGeometry()));
}

} // namespace zv::kit
