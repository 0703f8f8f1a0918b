/*
 * Finds compiled-in images by name and renders them as pixmaps, icons and button images. Each step
 * builds on the one before: name to path, path to pixmap, pixmap to an icon with a normal and a
 * dimmed state. An unknown name passes through as an empty path, a null pixmap and an icon without
 * pictures, and no error is raised.
 */
#include "ui/base/KitImages.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace zv::kit {

QString kitImagePath(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    // Only the last extension goes: "a.b.pdf" becomes "a.b".
    const QString base = QFileInfo(name).completeBaseName();
    // The order matters: an SVG wins over a PNG of the same base name.
    for (const char *ext : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/images/") + base + QLatin1String(ext);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

QPixmap kitPixmap(const QString &name, const QSize &size, qreal devicePixelRatio)
{
    const QString path = kitImagePath(name);
    if (path.isEmpty() || size.isEmpty())
        return {};
    // Rounded up to whole device pixels: 14 at a ratio of 1.25 is 17.5 and becomes 18.
    const QSize pixels(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio)));
    QImage image;
    if (path.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return {};
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
    } else {
        image = QImage(path).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon kitIcon(const QString &name, const QSize &size, qreal devicePixelRatio)
{
    const QPixmap normal = kitPixmap(name, size, devicePixelRatio);
    QIcon icon(normal);
    if (!normal.isNull()) {
        QPixmap dimmed(normal.size());
        // normal.size() counts device pixels, so the copy needs the same ratio to be drawn at the
        // same logical size.
        dimmed.setDevicePixelRatio(devicePixelRatio);
        dimmed.fill(Qt::transparent);
        QPainter painter(&dimmed);
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, normal);
        painter.end();
        icon.addPixmap(dimmed, QIcon::Disabled);
    }
    return icon;
}

void setButtonImage(QAbstractButton *button, const QString &name)
{
    const QSize size = button->iconSize().isValid() ? button->iconSize() : QSize(24, 24);
    button->setIcon(kitIcon(name, size, button->devicePixelRatioF()));
    button->setProperty("zvImage", name);
}

} // namespace zv::kit
