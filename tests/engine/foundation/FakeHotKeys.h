#pragma once
// A GlobalHotKeys back end that records grabs instead of talking to a display, and presses on demand.
#include "platform/desktop/GlobalHotKeys.h"

#include <map>
#include <set>
#include <utility>

namespace zv::test {

class FakeHotKeys final : public GlobalHotKeys {
public:
    using Combo = std::pair<std::uint32_t, unsigned>; // keysym, modifiers

    FakeHotKeys() { GlobalHotKeys::setForTesting(this); }
    ~FakeHotKeys() override { GlobalHotKeys::setForTesting(nullptr); }

    GrabId grab(std::uint32_t keysym, unsigned modifiers, MaybeError *error) override
    {
        if (refused.count({keysym, modifiers})) {
            if (error)
                *error = Error("FakeHotKeys", 10, "held by another program");
            return 0;
        }
        const GrabId id = next++;
        held[id] = {keysym, modifiers};
        return id;
    }
    void ungrab(GrabId id) override { held.erase(id); }
    void setPressHandler(PressHandler h) override { handler = std::move(h); }

    std::multiset<Combo> combos() const
    {
        std::multiset<Combo> out;
        for (const auto &entry : held)
            out.insert(entry.second);
        return out;
    }
    // Presses a held combination; false when nothing holds it.
    bool press(std::uint32_t keysym, unsigned modifiers)
    {
        for (const auto &[id, combo] : held) {
            if (combo == Combo{keysym, modifiers}) {
                handler(id);
                return true;
            }
        }
        return false;
    }

    std::map<GrabId, Combo> held;
    std::set<Combo> refused;
    PressHandler handler;
    GrabId next = 1;
};

} // namespace zv::test
