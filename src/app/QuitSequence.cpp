#include "app/QuitSequence.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Error.h"

#include <QDebug>

namespace zv {

void QuitSequence::request()
{
    if (m_exited)
        return;
    if (m_finishing) {
        qInfo() << "asked again to quit while recordings are being saved: ending now";
        m_exited = true;
        m_steps.exitNow();
        return;
    }
    m_finishing = true;
    // A card waits for an answer that would hold its recording back; it takes the one that keeps it.
    m_steps.answerCards();
    if (!m_steps.recording()) {
        exitOnce();
        return;
    }
    const std::weak_ptr<int> alive = m_alive;
    m_steps.finishRecordings(Dispatch::guarded(alive, [this] { exitOnce(); }));
    Dispatch::after(kFinishSeconds, Dispatch::guarded(alive, [this] {
        if (m_exited)
            return;
        logFailure("quit", 0, QStringLiteral("recordings were not saved in time; they are closed as they stand"));
        m_exited = true;
        m_steps.exitNow();
    }));
}

void QuitSequence::exitOnce()
{
    if (m_exited)
        return;
    m_exited = true;
    m_steps.exit();
}

} // namespace zv
