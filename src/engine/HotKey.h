#pragma once
// Global hot keys of the program, in its own key codes (NSObject+Tools.h) and modifier masks.
//
// A modifier mask is the OR of the bits of a shortcut's glyphs: "⌃" 4096, "⌥" 2048, "⇧" 512, "⌘" 256.
// The glyphs stand for the keys of this desktop: ⌘ Control, ⌃ Super, ⌥ Alt, ⇧ Shift.
//
// Every press of a registered hot key posts kHotKeyReceivedNotificationKey on the default notification
// centre, on the main thread, with the user info {kHotKeyIDKey: key code, kModifiersKey: modifier mask}
// (both unsigned 32-bit numbers). Everything here runs on the main thread.
#include <QString>

#include <cstdint>

namespace zv {

inline constexpr char kHotKeyReceivedNotificationKey[] = "kHotKeyReceivedNotificationKey";
inline constexpr char kHotKeyIDKey[] = "kHotKeyIDKey";
inline constexpr char kModifiersKey[] = "kModifiersKey";

inline constexpr std::uint32_t kHotKeyControlMask = 4096; // "⌃"
inline constexpr std::uint32_t kHotKeyOptionMask = 2048;  // "⌥"
inline constexpr std::uint32_t kHotKeyShiftMask = 512;    // "⇧"
inline constexpr std::uint32_t kHotKeyCommandMask = 256;  // "⌘"

// The mask bit of one glyph, 0 for any other string.
std::uint32_t modifierMaskOfGlyph(const QString &glyph);

using HotKeyRef = std::uint64_t; // 0: no hot key

class HotKey {
public:
    // Registers the key with exactly these modifiers. A combination that the desktop refuses (another
    // program holds it, the keyboard has no such key, no display) is logged and gives 0.
    static HotKeyRef registGobleHotKey(std::uint32_t keyCode, std::uint32_t modifiers);
    // Releases a hot key; 0 is ignored.
    static void unregistHotKey(HotKeyRef ref);
};

// Posts the notification of one press: signature = modifier mask, id = key code.
void GlobalHotKeyHandler(std::uint32_t signature, std::uint32_t id);

} // namespace zv
