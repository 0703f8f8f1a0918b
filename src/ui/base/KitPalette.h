#pragma once
// The colours of the kit's dark theme. The program writes its colours as hex literals (RGB, ARGB,
// RRGGBB or AARRGGBB) and turns them into colours with kitColor(), which goes through the program's
// one hex-colour parser; use the named literals below where a colour belongs to the theme, and a
// literal at the place of use otherwise:
//
//   painter.fillRect(r, kitColor(kKitAccent));
//   painter.setPen(kitColor("#999999"));
#include <QColor>

namespace zv::kit {

inline constexpr const char *kKitAccent = "#3B99FC";          // ticks, progress, borders, accent text on dark
inline constexpr const char *kKitStrongAccent = "#1F6FD6";    // surfaces that carry white text (4.9:1)
inline constexpr const char *kKitPanelBackground = "#333333"; // menu panels and alert cards
inline constexpr const char *kKitPanelBorder = "#1A1A1A";     // the 1-point border of panels
inline constexpr const char *kKitText = "#FFFFFF";            // first lines
inline constexpr const char *kKitSecondaryText = "#A6A6A6";   // second lines, group headers (5.2:1 on panels)

// The colour of a hex literal, through colorWithHexString (ui/NSColor+HexString.h); a malformed
// literal is a programming error and throws InvalidColorValue.
QColor kitColor(const char *hex);

} // namespace zv::kit
