#pragma once
// Readable failure messages for the geometry types of the kit tests.
#include <QRectF>
#include <QSizeF>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRectF &r, std::ostream *os)
{
    *os << '(' << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ')';
}
inline void PrintTo(const QSizeF &s, std::ostream *os) { *os << '(' << s.width() << ", " << s.height() << ')'; }
QT_END_NAMESPACE
