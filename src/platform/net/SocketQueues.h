#pragma once
// The two kinds of queue that sockets off the main thread use.
//
//  - SocketQueue: a thread with an event loop of its own on which socket objects live and do their I/O.
//    Objects made there are children of context(); shutdown() deletes them on that thread, stops the
//    loop and joins it.
//  - DelegateQueue: a serial queue (one thread, FIFO) on which a socket's events are handed to its owner,
//    so that slow work there (decoding) never stalls the socket's I/O. shutdown() runs what is queued
//    and joins the thread; later posts are dropped.
//
// Both are shared between the sockets that use them, and owned by whoever made them (a mirroring
// session), which calls shutdown() from its own thread before letting them go: after that, a last
// reference released on any thread, also the queue's own, is harmless. Labels name the threads.
#include "platform/core/Dispatch.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QThread;

namespace zv {

class SocketQueue {
public:
    explicit SocketQueue(const QString &label);
    ~SocketQueue();
    SocketQueue(const SocketQueue &) = delete;
    SocketQueue &operator=(const SocketQueue &) = delete;

    const QString &label() const { return m_label; }
    // Runs the task on the queue's thread; dropped after shutdown.
    void post(Task task);
    // Runs the task there and waits (inline when called there); false, without running it, after shutdown.
    bool sync(const Task &task);
    bool isCurrent() const;
    // The parent for objects made on the queue; only touched on the queue's thread.
    QObject *context() const { return m_context; }
    // Deletes one object of the queue on the queue's thread and sets the pointer to null; nothing after
    // shutdown (the object went with it). Called on the queue itself, where the object may be inside one
    // of its own signals, it goes once that signal is over.
    void deleteObject(QObject *&object);
    // Deletes every object of the queue on its thread, then stops and joins it. Never from the queue itself.
    void shutdown();

private:
    friend class SocketQueueContext;
    QString m_label;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
    void enqueue(Task task); // m_mutex held
    void drain();            // on the queue's thread

    std::mutex m_mutex; // guards the tasks and m_open
    std::deque<Task> m_tasks;
    bool m_drainPosted = false;
    bool m_open = true;
};

class DelegateQueue {
public:
    explicit DelegateQueue(const QString &label) : m_label(label), m_queue(std::make_unique<SerialQueue>(label.toStdString())) {}
    ~DelegateQueue() { shutdown(); }
    DelegateQueue(const DelegateQueue &) = delete;
    DelegateQueue &operator=(const DelegateQueue &) = delete;

    const QString &label() const { return m_label; }
    // Queues the task; false (dropped) after shutdown.
    bool post(Task task);
    bool isCurrent() const;
    // Runs what is queued, joins the thread; never from the queue itself.
    void shutdown();

private:
    QString m_label;
    mutable std::mutex m_mutex;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace zv
