/*
 * Runs jobs on detached threads, at most one per online core at a time. Starting a job takes a
 * semaphore slot, lists the job and launches its thread; once the content returns, that same
 * thread unlists the job, fires the handlers due for its key and frees the slot. One lock guards
 * the job list, the key handlers and the probe. Starting blocks the caller while every slot is
 * taken.
 */
#include "engine/QNThreadManager.h"

#include <QDebug>

#include <algorithm>
#include <thread>

#include <unistd.h>

namespace zv {

unsigned countOfCores()
{
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure; falling back to 1 keeps the semaphore from starting with no
    // slots, which would block every start.
    return n > 0 ? unsigned(n) : 1u;
}

std::shared_ptr<QNThread> QNThread::startThreadWithContent(Content content, FinishedHander finishedHander)
{
    std::shared_ptr<QNThread> job(new QNThread);
    job->content = std::move(content);
    job->finishedHander = std::move(finishedHander);
    return job;
}

void QNThread::start()
{
    // Only the first call moves the job out of New; a later one finds another state and returns,
    // so the content runs at most once per job.
    State expected = State::New;
    if (!m_state.compare_exchange_strong(expected, State::Executing))
        return;
    std::thread([self = shared_from_this()]() mutable {
        if (self->content)
            self->content();
        if (self->finishedHander)
            self->finishedHander(self);
        self->m_cancelled = true;
        self->m_state = State::Finished;
        self.reset(); // the thread's own reference goes before the thread ends
    }).detach();
}

QNThreadManager &QNThreadManager::manager()
{
    static QNThreadManager *pool = new QNThreadManager; // lives to the end of the process
    return *pool;
}

QNThreadManager::QNThreadManager() : m_slots(countOfCores()), m_semaphore(std::ptrdiff_t(m_slots))
{
    qInfo("CPU:%d", int(m_slots));
}

void QNThreadManager::startThreadWithContent(Content content, const QString &key) { manager().start(std::move(content), key); }

void QNThreadManager::setThreadFinishedHander(QNThreadTarget::Hander hander, const QString &key)
{
    if (!hander || key.isEmpty())
        return;
    QNThreadManager &pool = manager();
    std::lock_guard lock(pool.m_objectManager);
    pool.m_targets.push_back(QNThreadTarget::targetForKey(key, std::move(hander)));
}

unsigned QNThreadManager::countOfThreads()
{
    QNThreadManager &pool = manager();
    std::lock_guard lock(pool.m_objectManager);
    return unsigned(pool.m_threads.size());
}

unsigned QNThreadManager::maxThreads() { return manager().m_slots; }

void QNThreadManager::setEndOfJobProbe(std::function<void(const QString &key)> probe)
{
    QNThreadManager &pool = manager();
    std::lock_guard lock(pool.m_objectManager);
    pool.m_endOfJobProbe = std::move(probe);
}

void QNThreadManager::start(Content content, const QString &key)
{
    if (!content)
        return;
    // Taken before the job is built, so a full pool holds back the caller; jobEnded returns the
    // slot from the job's own thread.
    m_semaphore.acquire();
    auto job = QNThread::startThreadWithContent(std::move(content), [this](const std::shared_ptr<QNThread> &ended) {
        jobEnded(ended);
    });
    // The key and the listing must be in place before the thread starts, since a quick job may
    // reach jobEnded at once and needs both there.
    job->key = key;
    {
        std::lock_guard lock(m_objectManager);
        m_threads.push_back(job);
    }
    job->start();
}

void QNThreadManager::jobEnded(const std::shared_ptr<QNThread> &job)
{
    // Filled under the lock but called after it is released, so a handler or the probe may call
    // back into the manager, for example countOfThreads, without deadlocking.
    std::vector<QNThreadTarget> due;
    std::function<void(const QString &)> probe;
    {
        std::lock_guard lock(m_objectManager);
        probe = m_endOfJobProbe;
        m_threads.erase(std::remove(m_threads.begin(), m_threads.end(), job), m_threads.end());
        // Taking the key's handlers out of the list in the same step as the check means two jobs of one
        // key that end together cannot both fire them.
        const bool keyStillRunning = std::any_of(m_threads.begin(), m_threads.end(),
                                                 [&](const std::shared_ptr<QNThread> &t) { return t->key == job->key; });
        if (!job->key.isEmpty() && !keyStillRunning) {
            // The partition keeps registration order: for key a, handlers [a, b, a] become [a, a,
            // b], the first two move to due and b stays registered. Each handler therefore fires
            // once.
            auto firstOther = std::stable_partition(m_targets.begin(), m_targets.end(),
                                                    [&](const QNThreadTarget &t) { return t.key == job->key; });
            due.assign(std::make_move_iterator(m_targets.begin()), std::make_move_iterator(firstOther));
            m_targets.erase(m_targets.begin(), firstOther);
        }
    }
    if (probe)
        probe(job->key);
    for (const QNThreadTarget &target : due)
        target.hander(target.key);
    // Released last, so the handlers still run within the job's slot, although countOfThreads no
    // longer counts the job.
    m_semaphore.release();
}

} // namespace zv
