#pragma once
// PointerWatch: tells a window where the pointer is whenever it moves, over the program's own windows
// (their mouse-move events) and elsewhere on the desktop (the pointer's position read 30 times a second
// while it changes). The window decides what to show from the position; the watch only reports.
//
//   m_pointer.start([this](QPoint global) { trackPointer(global); });
//   m_pointer.stop();          // at close: no report follows
//
// Main thread only; reports run there. Destroying the watch stops it.
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <functional>

namespace zv {

class PointerWatch : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QPoint globalPos)>;
    PointerWatch();
    ~PointerWatch() override { stop(); }

    void start(Handler handler);
    void stop();
    bool running() const { return m_running; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report(QPoint pos);
    Handler m_handler;
    QTimer m_poll;
    QPoint m_last;
    bool m_running = false;
};

} // namespace zv
