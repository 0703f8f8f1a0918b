#pragma once
// Small helpers of the kit control tests: mouse events sent straight to a widget, and a virtual main
// clock installed for the length of a test.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "platform/core/Dispatch.h"

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRectF &r, std::ostream *os)
{
    *os << '(' << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ')';
}
inline void PrintTo(const QRect &r, std::ostream *os) { PrintTo(QRectF(r), os); }
QT_END_NAMESPACE

namespace zv::test {

inline void sendMouse(QWidget *widget, QEvent::Type type, QPointF pos, Qt::MouseButtons held = Qt::LeftButton)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void press(QWidget *w, QPointF pos) { sendMouse(w, QEvent::MouseButtonPress, pos); }
inline void drag(QWidget *w, QPointF pos) { sendMouse(w, QEvent::MouseMove, pos); }
inline void release(QWidget *w, QPointF pos) { sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton); }
inline void click(QWidget *w, QPointF pos)
{
    press(w, pos);
    release(w, pos);
}

// Installs a VirtualMainClock while it lives.
struct ScopedVirtualClock {
    VirtualMainClock clock;
    ScopedVirtualClock() { setMainClock(&clock); }
    ~ScopedVirtualClock() { setMainClock(nullptr); }
    void advance(double seconds) { clock.advance(seconds); }
};

} // namespace zv::test
