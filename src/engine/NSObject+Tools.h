#pragma once
// Key names of shortcuts and the key codes behind them.
//
// Key codes are the program's own key numbers (those of a US-layout keyboard that shortcuts, the settings
// window and the hot-key notification carry), independent of the X server's keycodes: keySymForKeyCode
// names the X key symbol of each, keeping the main-row and the keypad keys apart ("1" is XK_1 for code 18
// and XK_KP_1 for code 83).
#include <QList>
#include <QString>

#include <cstdint>

namespace zv {

// The key name of a key code, "Unknown key" for modifier, media and unassigned codes and for codes above 126.
QString keyStringFormKeyCode(std::uint16_t keyCode);
// The key codes of a key name, main key first ("1" -> [18, 83], "ENTER" -> [36, 76]); empty for a name the
// table does not hold. Names are compared exactly.
QList<std::uint16_t> keyCodesFormKeyString(const QString &keyString);
// The X11 key symbol of a named key code; 0 for "Unknown key" codes.
std::uint32_t keySymForKeyCode(std::uint16_t keyCode);

} // namespace zv
