#include "app/Program.h"

#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/WindowFactories.h"
#include "platform/core/Strings.h"
#include "ui/base/KitTheme.h"

namespace zv {

void startProgram(Application &app)
{
    installTranslations();
    // Before the first window: every window, menu and dialog of the process takes this look.
    kit::applyKitTheme();
    WindowFactories::registerBuiltWindows();
    auto delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    app.adoptProgram(std::move(delegate));
}

} // namespace zv
