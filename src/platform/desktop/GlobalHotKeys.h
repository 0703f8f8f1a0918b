#pragma once
// System-wide hot keys: a key with an exact set of modifiers that reaches this program whichever window
// has the keyboard focus.
//
// Contract of every back end:
//  - All calls are made on the main thread, and the press handler is called there, once per press.
//  - grab() takes the key in every state of the lock keys (Caps Lock, Num Lock), so a shortcut still
//    works with Num Lock on. It takes all of it or nothing: when the system refuses one part (another
//    program holds the combination, the key is missing from the keyboard map, there is no display), it
//    releases what it took, answers 0 and describes why in *error.
//  - ungrab() releases a grab at once; 0 and unknown ids are ignored. After it the combination is free
//    for other programs.
#include "platform/core/Error.h"

#include <cstdint>
#include <functional>

namespace zv {

enum HotKeyModifier : unsigned {
    HotKeyControl = 1u << 0,
    HotKeySuper = 1u << 1,
    HotKeyAlt = 1u << 2,
    HotKeyShift = 1u << 3,
};

class GlobalHotKeys {
public:
    using GrabId = std::uint64_t; // 0: no grab
    using PressHandler = std::function<void(GrabId)>;

    virtual ~GlobalHotKeys() = default;
    virtual GrabId grab(std::uint32_t keysym, unsigned modifiers, MaybeError *error) = 0;
    virtual void ungrab(GrabId id) = 0;
    // The one handler told of presses; replaces the previous one.
    virtual void setPressHandler(PressHandler handler) = 0;

    // The back end in force: the X11 one unless a test installed another.
    static GlobalHotKeys &system();
    // Installs a back end (not owned); nullptr restores the X11 one. Tests only.
    static void setForTesting(GlobalHotKeys *backend);
};

} // namespace zv
