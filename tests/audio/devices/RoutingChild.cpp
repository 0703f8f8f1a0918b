// A program that switches system-sound routing on and then waits to be ended: by a signal, by an
// exception that escapes its event loop ("throw"), or killed outright. The routing tests run it.
//   RoutingChild <mode> <settings file>
#if __has_include("app/Application.h")
#include "app/Application.h"
#else
#include "app/Application.h"
#endif
#include "audio/AutoAudioCenter.h"
#include "platform/core/Dispatch.h"
#include "platform/core/UserDefaults.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const bool throwLater = std::strcmp(argv[1], "throw") == 0;
    zv::UserDefaults::useFileForTesting(QString::fromLocal8Bit(argv[2]));
    return zv::runGuarded(argc, argv, [throwLater](zv::Application &) {
        const bool routed = zv::AutoAudioCenter::defaultCenter().configAudioForType(0);
        std::printf(routed ? "routed\n" : "not routed\n");
        std::fflush(stdout);
        if (throwLater)
            zv::Dispatch::after(0.3, [] { throw std::runtime_error("escaped from an event handler"); });
    });
}
