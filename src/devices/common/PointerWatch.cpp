/*
 * Merges two sources of pointer positions, a filter on the application's events and a timer, into
 * one report. Both sources pass through report(), which drops a position equal to the last one, so
 * a move seen by both is told once.
 */
#include "devices/common/PointerWatch.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>

namespace zv {

PointerWatch::PointerWatch()
{
    m_poll.setInterval(33);
    connect(&m_poll, &QTimer::timeout, this, [this] { report(QCursor::pos()); });
}

void PointerWatch::start(Handler handler)
{
    // A second start replaces the first handler, with the filter and timer set up anew.
    stop();
    m_handler = std::move(handler);
    m_running = true;
    qApp->installEventFilter(this);
    // Taking the present position as the last one keeps the first tick from reporting a pointer
    // that has not moved.
    m_last = QCursor::pos();
    m_poll.start();
}

void PointerWatch::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_poll.stop();
    // The destructor also comes here, possibly after the application object has gone.
    if (qApp)
        qApp->removeEventFilter(this);
    m_handler = nullptr;
}

bool PointerWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove && m_running)
        report(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    // The event goes on to its receiver; watching does not consume it.
    return QObject::eventFilter(watched, event);
}

void PointerWatch::report(QPoint pos)
{
    if (!m_running || pos == m_last)
        return;
    m_last = pos;
    // The handler may stop the watch; it is called from a copy.
    Handler handler = m_handler;
    if (handler)
        handler(pos);
}

} // namespace zv
