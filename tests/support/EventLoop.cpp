/*
 * Turns the Qt event loop in short slices from test code, with waitUntil stopping on a condition
 * and spin on elapsed time.
 */
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace zv::test {

bool waitUntil(const std::function<bool()> &pred, double timeoutSeconds)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        // One more ask after the limit catches a condition that has just come true.
        if (t.elapsed() > qint64(timeoutSeconds * 1000))
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

void spin(double seconds)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < qint64(seconds * 1000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

} // namespace zv::test
