#include "app/shell/AppDelegate.h"
#include "app/shell/Application.h"
#include "app/shell/WindowFactories.h"

#include "platform/core/Strings.h"

int main(int argc, char **argv)
{
    return zv::runGuarded(argc, argv, [](zv::Application &) -> std::unique_ptr<QObject> {
        zv::installTranslations();
        zv::WindowFactories::registerBuiltWindows();
        auto delegate = std::make_unique<zv::AppDelegate>();
        delegate->applicationDidFinishLaunching();
        return delegate;
    });
}
