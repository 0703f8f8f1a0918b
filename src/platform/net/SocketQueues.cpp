#include "platform/net/SocketQueues.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <future>

namespace zv {

// The queue's object on its thread: a plain event wakes it to run the tasks. The event carries nothing
// (the tasks wait under the queue's mutex), so no memory passes between the threads that the thread
// checker could not see handed over: Qt's own event queue is invisible to it.
class SocketQueueContext final : public QObject {
public:
    explicit SocketQueueContext(SocketQueue *queue) : m_queue(queue) {}

protected:
    void customEvent(QEvent *) override { m_queue->drain(); }

private:
    SocketQueue *m_queue;
};

SocketQueue::SocketQueue(const QString &label) : m_label(label)
{
    m_thread = new QThread;
    m_thread->setObjectName(label);
    m_context = new SocketQueueContext(this);
    m_context->moveToThread(m_thread);
    m_thread->start();
}

SocketQueue::~SocketQueue() { shutdown(); }

// Tasks go through a queue of our own under a std::mutex (the Qt event only wakes the thread), so that
// every hand-over between threads is one that thread checkers see.
void SocketQueue::post(Task task)
{
    std::lock_guard lock(m_mutex);
    if (m_open)
        enqueue(std::move(task));
}

void SocketQueue::enqueue(Task task)
{
    m_tasks.push_back(std::move(task));
    if (!m_drainPosted) {
        m_drainPosted = true;
        QCoreApplication::postEvent(m_context, new QEvent(QEvent::User));
    }
}

void SocketQueue::drain()
{
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) {
                m_drainPosted = false;
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

bool SocketQueue::isCurrent() const { return m_thread && QThread::currentThread() == m_thread; }

bool SocketQueue::sync(const Task &task)
{
    if (isCurrent()) {
        task();
        return true;
    }
    std::promise<void> done;
    auto answered = done.get_future();
    {
        std::lock_guard lock(m_mutex);
        if (!m_open)
            return false;
        enqueue([&] {
            task();
            done.set_value();
        });
    }
    answered.wait();
    return true;
}

void SocketQueue::deleteObject(QObject *&object)
{
    auto release = [&object](bool now) {
        if (!object)
            return;
        QObject::disconnect(object, nullptr, nullptr, nullptr);
        if (now)
            delete object;
        else
            object->deleteLater();
        object = nullptr;
    };
    if (isCurrent())
        release(false);
    else
        sync([&] { release(true); });
}

void SocketQueue::shutdown()
{
    std::promise<void> done;
    auto deleted = done.get_future();
    {
        std::lock_guard lock(m_mutex);
        if (!m_open)
            return;
        m_open = false;
        // After everything queued so far: the objects of the queue go, on its own thread.
        enqueue([this, &done] {
            delete m_context;
            done.set_value();
        });
    }
    deleted.wait();
    m_context = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

bool DelegateQueue::post(Task task)
{
    std::lock_guard lock(m_mutex);
    return m_queue && m_queue->async(std::move(task));
}

bool DelegateQueue::isCurrent() const
{
    std::lock_guard lock(m_mutex);
    return m_queue && m_queue->isCurrent();
}

void DelegateQueue::shutdown()
{
    std::unique_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(m_mutex);
        queue = std::move(m_queue);
    }
    if (queue && queue->isCurrent()) {
        // Only reached when an owner broke the rule of shutting down first; a thread cannot join itself,
        // so this one is left to idle rather than crash the process.
        qWarning("DelegateQueue %s: shut down from its own thread", qPrintable(m_label));
        (void)queue.release();
        return;
    }
    // The destructor runs the queued tasks and joins; tasks that post meanwhile find the queue gone.
    queue.reset();
}

} // namespace zv
