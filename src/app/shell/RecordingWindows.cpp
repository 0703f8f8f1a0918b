// The windows this build has. The screen-recording window, the player, and the camera and device windows
// add their factories here as they join the program; until then their launchers are disabled.
#include "app/shell/WindowFactories.h"

#include "app/services/settings/GeneralSettingWindow.h"

namespace zv {

WindowFactories &WindowFactories::shared()
{
    static WindowFactories factories;
    return factories;
}

void WindowFactories::registerBuiltWindows()
{
    shared().generalSettingWindow = [] { return GeneralSettingWindow::window(); };
}

} // namespace zv
