/*
 * Wraps QImage for decoding, copying and encoding. Encoding first passes the image through
 * CGImage, so every format is written from the same 32-bit bitmap at pixel ratio 1, and a null
 * image ends as empty data.
 */
#include "ui/NSImage+Mac.h"

#include <QBuffer>
#include <QImageWriter>

namespace zv {

namespace {

const char *formatName(ImageFileType type)
{
    switch (type) {
    case ImageFileType::TIFF:
        return "TIFF";
    case ImageFileType::BMP:
        return "BMP";
    case ImageFileType::GIF:
        return "GIF";
    case ImageFileType::JPEG:
        return "JPEG";
    case ImageFileType::PNG:
        return "PNG";
    case ImageFileType::JPEG2000:
        return "JP2";
    }
    // Reached only by a value outside the enum, such as a cast number; it is encoded as PNG.
    return "PNG";
}

} // namespace

QImage imageWithCGImage(const QImage &bitmap)
{
    // A deep copy, so the result owns its pixels even when the bitmap was built over someone
    // else's buffer.
    QImage image = bitmap.copy();
    image.setDevicePixelRatio(1.0);
    return image;
}

QImage imageWithData(const QByteArray &data) { return QImage::fromData(data); }

QImage imageWithContentsOfFile(const QString &path) { return QImage(path); }

QImage CGImage(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage bitmap = image.convertToFormat(QImage::Format_ARGB32);
    bitmap.setDevicePixelRatio(1.0);
    return bitmap;
}

QByteArray dataOfImageType(const QImage &image, ImageFileType type)
{
    const QImage bitmap = CGImage(image);
    if (bitmap.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, formatName(type));
    // A failed write may leave some bytes in data; returning a fresh array keeps empty as the one
    // sign of failure.
    if (!writer.write(bitmap))
        return {};
    return data;
}

QByteArray dataOfPNGFile(const QImage &image) { return dataOfImageType(image, ImageFileType::PNG); }
QByteArray dataOfJPEGFile(const QImage &image) { return dataOfImageType(image, ImageFileType::JPEG); }
QByteArray UIImagePNGRepresentation(const QImage &image) { return dataOfPNGFile(image); }

} // namespace zv
