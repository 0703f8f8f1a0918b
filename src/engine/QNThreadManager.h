#pragma once
// The worker-thread pool of the frame encoder: every job runs on a thread of its own, and never more jobs
// at once than the machine has processors; a caller that finds every slot taken waits until one is free.
//
// Jobs may carry a key (a group name). A handler registered for a key fires once, on the thread of the
// job that ends last among the running jobs of that key, after that job's body; a handler registered
// while no job of its key runs waits for the next one. The lists of jobs and handlers are guarded by one
// lock that is never held while a body or handler runs.
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <vector>

namespace zv {

// Processors available to this process (at least 1).
unsigned countOfCores();

// One job with the thread that runs it. The thread is made by start(), which runs it detached: the job
// keeps itself alive until its body and finished handler have run.
class QNThread : public std::enable_shared_from_this<QNThread> {
public:
    using Content = std::function<void()>;
    using FinishedHander = std::function<void(const std::shared_ptr<QNThread> &)>;

    static std::shared_ptr<QNThread> startThreadWithContent(Content content, FinishedHander finishedHander);
    // Starts the thread once; later calls do nothing.
    void start();
    bool isExecuting() const { return m_state == State::Executing; }
    bool isFinished() const { return m_state == State::Finished; }
    // Set after the finished handler has run.
    bool isCancelled() const { return m_cancelled; }

    QString key;
    Content content;
    FinishedHander finishedHander;

private:
    QNThread() = default;
    enum class State { New, Executing, Finished };
    std::atomic<State> m_state{State::New};
    std::atomic<bool> m_cancelled{false};
};

// A handler waiting for the end of a key's jobs.
struct QNThreadTarget {
    using Hander = std::function<void(const QString &key)>;
    static QNThreadTarget targetForKey(const QString &key, Hander hander) { return {key, std::move(hander)}; }
    QString key;
    Hander hander;
};

class QNThreadManager {
public:
    using Content = std::function<void()>;

    // The one pool, made on first use (from any thread).
    static QNThreadManager &manager();

    // Runs content on a new pool thread; blocks the caller while every slot is taken. An empty content
    // does nothing.
    static void startThreadWithContent(Content content, const QString &key = QString());
    // Registers a handler for the end of key's jobs; ignored without a handler or a key.
    static void setThreadFinishedHander(QNThreadTarget::Hander hander, const QString &key);
    // Jobs started and not yet ended.
    static unsigned countOfThreads();
    // The number of slots: the processor count.
    static unsigned maxThreads();
    // For tests: runs on an ending job's thread after the job has left the running list and before its
    // key's handlers are called, so a test can hold two ending jobs at the point where they race.
    static void setEndOfJobProbe(std::function<void(const QString &key)> probe);

private:
    QNThreadManager();
    void start(Content content, const QString &key);
    void jobEnded(const std::shared_ptr<QNThread> &job);

    const unsigned m_slots;
    std::counting_semaphore<> m_semaphore;
    std::mutex m_objectManager; // guards m_threads and m_targets
    std::vector<std::shared_ptr<QNThread>> m_threads;
    std::vector<QNThreadTarget> m_targets;
    std::function<void(const QString &key)> m_endOfJobProbe;
};

} // namespace zv
