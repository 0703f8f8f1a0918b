#pragma once
// The kit's images: SVG files drawn for the program, compiled in under ":/images/<name>.svg" (a PNG
// under ":/images/<name>.png" where no SVG exists). Callers name an image as the windows do, with or
// without an extension ("ic_memu_select", "record_ic_sound.pdf"); the extension is dropped and the
// compiled-in file of that base name is used.
//
//   label->setPixmap(kitPixmap("ic_memu_select", QSize(14, 14), devicePixelRatioF()));
#include <QPixmap>
#include <QSize>
#include <QString>

class QAbstractButton;
class QIcon;

namespace zv::kit {

// The resource path of a named image, or an empty string when none is compiled in.
QString kitImagePath(const QString &name);
// The image drawn at size (logical pixels) for the given device pixel ratio; a null pixmap when the
// name names no image.
QPixmap kitPixmap(const QString &name, const QSize &size, qreal devicePixelRatio = 1.0);
// The named image as an icon: as drawn while its control works, at half opacity while it is disabled
// (the kit's look of a control that is off).
QIcon kitIcon(const QString &name, const QSize &size, qreal devicePixelRatio = 1.0);
// Gives the button the named image (kitIcon) at its icon size and keeps the name in its "zvImage"
// property, so the image a button shows can be read back.
void setButtonImage(QAbstractButton *button, const QString &name);

} // namespace zv::kit
