#include "app/Program.h"

#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/WindowFactories.h"
#include "platform/core/Strings.h"

namespace zv {

void startProgram(Application &app)
{
    installTranslations();
    WindowFactories::registerBuiltWindows();
    auto delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    app.adoptProgram(std::move(delegate));
}

} // namespace zv
