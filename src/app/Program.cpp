#include "app/Program.h"

#include "app/AppDelegate.h"
#include "app/CaptureDeviceSources.h"
#include "app/Application.h"
#include "app/WindowFactories.h"
#include "platform/capture/TestCaptureDevice.h"
#include "platform/core/Strings.h"

namespace zv {

void startProgram(Application &app)
{
    installTranslations();
    WindowFactories::registerBuiltWindows();
    // The software devices the test environment asks for, before the lists are first read.
    TestCaptureDevice::installFromEnvironment();
    installCaptureDeviceSources();
    auto delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    app.adoptProgram(std::move(delegate));
}

} // namespace zv
