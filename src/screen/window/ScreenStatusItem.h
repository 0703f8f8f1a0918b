#pragma once
// The program's status item and its tip balloon as the screen-recording flow drives them.
#include "screen/window/ScreenRecordFlow.h"

#include <memory>

namespace zv {

class OTStatusBar;

// A status item (OTStatusBar) with the tip balloon (MenuAlertWindow).
std::unique_ptr<ScreenStatusPort> screenStatusItem(OTStatusBar &bar);

} // namespace zv
