#pragma once
// The program's one look: Qt's Fusion style with the kit's dark palette, applied to the whole process
// once at start-up, before the first window. Every window, panel, menu, dialog, alert and tool tip takes
// its colours from there, so the kit's own controls and Qt's stock ones (file dialogs, message boxes,
// drop-down lists, line edits) read alike. Native dialogs are switched off for the process: a file
// chooser of the desktop would come in the desktop's colours, Qt's own takes the palette.
//
// Texts meet WCAG AA against their backgrounds (4.5:1 and more): light text on the dark surfaces, and
// white text only on the strong accent, never on the light accent that marks hover, ticks and progress.
//
//   int main(...) { Application app(argc, argv); kit::applyKitTheme(); ... }
//
// Main thread only.
#include "ui/base/KitPalette.h"

#include <QPalette>

namespace zv::kit {

inline constexpr const char *kKitWindowBackground = "#2D2D2D"; // windows and dialogs
inline constexpr const char *kKitFieldBackground = "#1E1E1E";  // text fields, lists
inline constexpr const char *kKitButtonFace = "#3A3A3A";       // stock push buttons
inline constexpr const char *kKitMainText = "#EBEBEB";         // text on the dark surfaces
inline constexpr const char *kKitDisabledText = "#8C8C8C";     // text of controls that are off

// The palette every widget starts from.
QPalette kitPalette();
// Fusion, the palette (also for tool tips), no native dialogs. Idempotent.
void applyKitTheme();

} // namespace zv::kit
