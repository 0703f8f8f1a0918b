/*
 * Start-up steps in order: translations and window factories come before the delegate's launch,
 * and the application takes ownership only after that succeeds.
 */
#include "app/shell/Program.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/Application.h"
#include "app/shell/WindowFactories.h"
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
