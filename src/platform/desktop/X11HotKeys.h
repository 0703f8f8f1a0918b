#pragma once
// The X11 back end of GlobalHotKeys: passive key grabs on the root window of every screen, through a
// connection of its own (opened on first use from $DISPLAY; a grab belongs to its client, so grabs of
// one combination by two users must not share one), whose events are read on the main thread.
#include "platform/desktop/GlobalHotKeys.h"

#include <memory>

namespace zv {

class X11HotKeys final : public GlobalHotKeys {
public:
    X11HotKeys();
    ~X11HotKeys() override;
    GrabId grab(std::uint32_t keysym, unsigned modifiers, MaybeError *error) override;
    void ungrab(GrabId id) override;
    void setPressHandler(PressHandler handler) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zv
