/*
 * Keeps one locked list of observers and hands a posted notification to those registered under its
 * name. post() copies the matching observers under the lock and calls them after releasing it, so
 * an observer may add, remove or post without deadlocking on the mutex.
 */
#include "platform/core/NotificationCenter.h"

#include <algorithm>

namespace zv {

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString &name, Observer observer,
                                                          const QObject *context)
{
    std::lock_guard lock(m_mutex);
    const Token token = m_next++;
    // The flag tells an observer added without a context from one whose context has been
    // destroyed, since the QPointer is null in both cases.
    m_entries.push_back({token, name, std::move(observer), QPointer<const QObject>(context), context != nullptr});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [token](const Entry &e) { return e.token == token; }),
                    m_entries.end());
}

void NotificationCenter::post(const QString &name, const QVariantMap &userInfo)
{
    std::vector<std::pair<Token, Observer>> targets;
    {
        std::lock_guard lock(m_mutex);
        // Entries with a destroyed context are swept out here, on the next post of whatever name.
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [](const Entry &e) { return e.hasContext && !e.context; }),
                        m_entries.end());
        // An observer added while this post is being delivered is not among the targets and first
        // hears the next one.
        for (const Entry &e : m_entries)
            if (e.name == name)
                targets.emplace_back(e.token, e.observer);
    }
    const Notification note{name, userInfo};
    for (auto &[token, observer] : targets) {
        bool stillThere;
        {
            std::lock_guard lock(m_mutex);
            stillThere = std::any_of(m_entries.begin(), m_entries.end(), [token = token](const Entry &e) {
                return e.token == token && (!e.hasContext || e.context);
            });
        }
        if (stillThere) // an earlier observer may have removed this one
            observer(note);
    }
}

} // namespace zv
