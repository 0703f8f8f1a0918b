#include "app/shell/AppDelegate.h"
#include "app/shell/Application.h"
#include "app/shell/WindowFactories.h"

#include "platform/core/Strings.h"

int main(int argc, char **argv)
{
    return zv::runGuarded(argc, argv, [](zv::Application &app) {
        zv::installTranslations();
        zv::WindowFactories::registerBuiltWindows();
        auto delegate = std::make_unique<zv::AppDelegate>();
        delegate->applicationDidFinishLaunching();
        app.adoptProgram(std::move(delegate));
    });
}
