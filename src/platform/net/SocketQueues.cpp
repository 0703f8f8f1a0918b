#include "platform/net/SocketQueues.h"

#include <QDebug>
#include <QObject>
#include <QThread>

namespace zv {

SocketQueue::SocketQueue(const QString &label) : m_label(label)
{
    m_thread = new QThread;
    m_thread->setObjectName(label);
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
}

SocketQueue::~SocketQueue() { shutdown(); }

void SocketQueue::post(Task task)
{
    std::lock_guard lock(m_mutex);
    if (m_open)
        QMetaObject::invokeMethod(m_context, std::move(task), Qt::QueuedConnection);
}

bool SocketQueue::isCurrent() const { return m_thread && QThread::currentThread() == m_thread; }

bool SocketQueue::sync(const Task &task)
{
    if (isCurrent()) {
        task();
        return true;
    }
    {
        std::lock_guard lock(m_mutex);
        if (!m_open)
            return false;
        ++m_waiting; // shutdown keeps the loop running until every waiting caller is answered
    }
    QMetaObject::invokeMethod(m_context, task, Qt::BlockingQueuedConnection);
    {
        std::lock_guard lock(m_mutex);
        --m_waiting;
    }
    m_answered.notify_all();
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
    QThread *thread = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (!m_open)
            return;
        m_open = false;
        thread = m_thread;
    }
    {
        std::unique_lock lock(m_mutex);
        m_answered.wait(lock, [this] { return m_waiting == 0; });
    }
    // Objects of the queue go on its own thread; the loop then ends and the thread is joined.
    QObject *context = m_context;
    QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    m_context = nullptr;
    thread->quit();
    thread->wait();
    delete thread;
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
