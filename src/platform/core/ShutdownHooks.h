#pragma once
// Work that must happen however the process ends: a normal quit, SIGTERM/SIGINT/SIGHUP, an exception
// that escapes the event loop, a lost display or a quit that cannot wait. The recording files close here
// as they stand and the audio routing restores the user's devices. Hooks run once, on the main thread,
// newest first.
#include <functional>

namespace zv {

class ShutdownHooks {
public:
    static void add(const char *name, std::function<void()> hook);
    // Runs every hook once; later calls do nothing. An exception from a hook is logged and the others run.
    static void runAll();
};

} // namespace zv
