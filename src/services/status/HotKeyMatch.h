#pragma once
// What a hot-key press means to the status item: the pressed combination as shortcut strings, matched
// against the stored pause and stop shortcuts. Pure functions.
#include <QStringList>

#include <cstdint>

namespace zv {

// The press as a shortcut: "⌃" for 0x1000, "⌥" for 0x0800, "⇧" for 0x0200, "⌘" for 0x0100, in this
// order, then the key name of the low 16 bits of the hot-key id.
QStringList pressedShortcut(std::uint32_t modifiers, std::uint32_t hotKeyID);
// A stored shortcut matches when it has as many strings as the press and the press holds no string that
// the shortcut lacks; the order does not matter.
bool shortcutMatches(const QStringList &pressed, const QStringList &shortcut);
// The status action of a press: kStatusActionPause when the pause shortcut matches (tested first),
// kStatusActionStop when the stop shortcut does, -1 for neither.
int hotKeyAction(const QStringList &pressed, const QStringList &pausingCuts, const QStringList &stopCuts);

} // namespace zv
