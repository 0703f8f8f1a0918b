// The whole program, started as main() starts it, with system-sound routing switched on at once; it then
// waits to be ended by a signal, or ("throw") by an exception that escapes its event loop 0.3 s later.
//   ShellChild <signal|throw>
#include "app/Application.h"
#include "app/Program.h"
#include "audio/AutoAudioCenter.h"
#include "platform/core/Dispatch.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Routing goes on once the loopback device (which the program provisions itself) exists.
void route(int tries, bool throwLater)
{
    if (!zv::AutoAudioCenter::defaultCenter().configAudioForType(0) && tries < 100) {
        zv::Dispatch::after(0.1, [=] { route(tries + 1, throwLater); });
        return;
    }
    std::printf(tries < 100 ? "routed\n" : "not routed\n");
    std::fflush(stdout);
    if (throwLater)
        zv::Dispatch::after(0.3, [] { throw std::runtime_error("escaped from an event handler"); });
}

} // namespace

int main(int argc, char **argv)
{
    const bool throwLater = argc > 1 && std::strcmp(argv[1], "throw") == 0;
    return zv::runGuarded(argc, argv, [throwLater](zv::Application &app) {
        zv::startProgram(app);
        zv::AutoAudioCenter::installPlgins();
        zv::Dispatch::main([throwLater] { route(0, throwLater); });
    });
}
