/*
 * Gives Qt's geometry types stream operators; a QRect goes through the QRectF form, so both print
 * alike, as in (1, 2, 3 x 4).
 */
#pragma once
// Geometry values in failure messages and in << of test messages.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <ostream>

// Argument-dependent lookup finds the operators from inside gtest because they share the Qt types'
// namespace.
QT_BEGIN_NAMESPACE
inline std::ostream &operator<<(std::ostream &os, const QRectF &r)
{
    return os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline std::ostream &operator<<(std::ostream &os, const QRect &r) { return os << QRectF(r); }
inline std::ostream &operator<<(std::ostream &os, const QPointF &p) { return os << "(" << p.x() << ", " << p.y() << ")"; }
inline std::ostream &operator<<(std::ostream &os, const QSizeF &s) { return os << s.width() << " x " << s.height(); }
QT_END_NAMESPACE
