#pragma once
// Turning a key press into a shortcut: modifier glyphs in the order "⌃" "⌥" "⇧" "⌘" followed by the key
// name of the program's key code (NSObject+Tools.h). The glyphs stand for this desktop's keys: ⌘ Control,
// ⌃ Super (Meta), ⌥ Alt, ⇧ Shift.
//
// A press is refused (nullopt) when it is a modifier key on its own (the desktop reports Shift, Control
// and the like as presses of their own while a combination is being held), when no modifier is held,
// and when the key has no name in the program's table: such a shortcut could never be registered.
#include <QStringList>
#include <Qt>

#include <cstdint>
#include <optional>

namespace zv {

struct KeyPress {
    int key = 0;                                   // Qt::Key
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    std::uint32_t nativeKeySym = 0;                // the X key symbol, 0 when the platform gives none
};

// The program's key code of a press (see the header comment of NSObject+Tools.h), -1 when it has none.
int keyCodeOfPress(const KeyPress &press);
bool isModifierOnlyPress(const KeyPress &press);
std::optional<QStringList> shortcutForKeyPress(const KeyPress &press);

// The text a field shows for a shortcut, with the key names Qt writes on this desktop: {"⌘", "1"} reads
// "Ctrl+1", {"⇧", "⌘", "9"} "Ctrl+Shift+9", {"⌃", "a"} "Meta+A"; a key without a Qt name keeps the
// program's name in capitals. Empty for no shortcut. Equal shortcuts give equal texts.
QString stringWithShortCuts(const QStringList &cuts);

} // namespace zv
