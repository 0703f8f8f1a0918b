#pragma once
// Conversions between images, encoded image data and bitmaps. An image here is a QImage whose size in
// points is its size in pixels (device pixel ratio 1).
#include <QByteArray>
#include <QImage>
#include <QString>

namespace zv {

// File types of encoded images, numbered as the program's stored values have them.
enum class ImageFileType { TIFF = 0, BMP = 1, GIF = 2, JPEG = 3, PNG = 4, JPEG2000 = 5 };

// A new image holding the bitmap, sized to its width and height in pixels.
QImage imageWithCGImage(const QImage &bitmap);
// Decoded images; a null image when the data or file cannot be decoded.
QImage imageWithData(const QByteArray &data);
QImage imageWithContentsOfFile(const QString &path);
// The bitmap of the image, 32-bit ARGB.
QImage CGImage(const QImage &image);
// The image encoded as a file of that type; empty when it cannot be encoded (a null image, or a type this
// system has no encoder for).
QByteArray dataOfImageType(const QImage &image, ImageFileType type);
QByteArray dataOfPNGFile(const QImage &image);
QByteArray dataOfJPEGFile(const QImage &image);
QByteArray UIImagePNGRepresentation(const QImage &image);

} // namespace zv
