#pragma once
// The program's status item and its tip balloon as the screen-recording flow drives them.
#include "screen/window/ScreenRecordFlow.h"

namespace zv {

// The one status item (OTStatusBar) with the tip balloon (MenuAlertWindow).
ScreenStatusPort &screenStatusItem();

} // namespace zv
