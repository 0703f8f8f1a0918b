#include "platform/desktop/GlobalHotKeys.h"

#include "platform/desktop/X11HotKeys.h"

namespace zv {

namespace {
GlobalHotKeys *g_testBackend = nullptr;
}

GlobalHotKeys &GlobalHotKeys::system()
{
    if (g_testBackend)
        return *g_testBackend;
    static auto *backend = new X11HotKeys; // lives as long as the process; its grabs end with the connection
    return *backend;
}

void GlobalHotKeys::setForTesting(GlobalHotKeys *backend) { g_testBackend = backend; }

} // namespace zv
