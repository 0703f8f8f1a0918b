/*
 * Collects named hooks and runs them once, in reverse order of adding. runAll() takes the list out
 * under the lock and calls the hooks without it, so a hook may call back into this class without
 * deadlocking.
 */
#include "platform/core/ShutdownHooks.h"

#include <QDebug>

#include <mutex>
#include <string>
#include <vector>

namespace zv {

namespace {
std::mutex g_mutex;
std::vector<std::pair<std::string, std::function<void()>>> g_hooks;
bool g_ran = false;
} // namespace

void ShutdownHooks::add(const char *name, std::function<void()> hook)
{
    std::lock_guard lock(g_mutex);
    g_hooks.emplace_back(name, std::move(hook));
}

void ShutdownHooks::runAll()
{
    std::vector<std::pair<std::string, std::function<void()>>> hooks;
    {
        std::lock_guard lock(g_mutex);
        if (g_ran)
            return;
        // Set before the first hook runs, so a nested or concurrent call returns at once, even
        // while hooks are still running.
        g_ran = true;
        hooks.swap(g_hooks);
    }
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
        try {
            it->second();
        } catch (const std::exception &e) {
            qWarning() << "shutdown hook" << it->first.c_str() << "threw" << e.what();
        } catch (...) {
            qWarning() << "shutdown hook" << it->first.c_str() << "threw";
        }
    }
}

} // namespace zv
