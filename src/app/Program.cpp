#include "app/Program.h"

#include "app/AppDelegate.h"
#include "app/CaptureDeviceSources.h"
#include "app/Application.h"
#include "app/WindowFactories.h"
#include "services/contracts/AppContext.h"
#include "platform/capture/TestCaptureDevice.h"
#include "platform/core/Strings.h"
#include "platform/desktop/SingleInstance.h"
#include "ui/base/KitTheme.h"

namespace zv {

bool startProgram(Application &app)
{
    // Before anything touches the sound server or the recordings: a second copy would undo the first
    // one's audio routing and take its running recordings for left ones.
    auto *instance = new SingleInstance(&app);
    if (instance->claim([] {
            if (AppDelegate *delegate = AppDelegate::shared())
                delegate->applicationShouldHandleReopen(AppDelegate::hasVisibleWindows());
        }) == SingleInstance::Claim::Running) {
        app.endBeforeLoop(0);
        return false;
    }
    installTranslations();
    // Before the first window: every window, menu and dialog of the process takes this look.
    kit::applyKitTheme();
    // The services, once, for every window the factories make.
    AppContext &context = AppContext::program();
    WindowFactories::registerBuiltWindows(context);
    // The software devices the test environment asks for, before the lists are first read.
    TestCaptureDevice::installFromEnvironment();
    installCaptureDeviceSources(context.devices);
    auto delegate = std::make_unique<AppDelegate>(context);
    delegate->applicationDidFinishLaunching();
    app.adoptProgram(std::move(delegate));
    return true;
}

} // namespace zv
