/*
 * Answers from one static state that is touched on the main thread alone and so needs no lock. The
 * first question starts a probe on a global queue, and its result is posted back to the main
 * queue, where it is stored and handed to the blocks that gathered meanwhile.
 */
#include "engine/ScreenRecordAccessable.h"

#include <vector>

#include "platform/capture/ScreenAccess.h"
#include "platform/core/Dispatch.h"

namespace zv {

namespace {

struct ProbeState {
    bool didCheck = false;   // a probe was started
    bool answered = false;
    bool accessAble = false;
    MaybeError refusal;
    std::vector<ScreenRecordAccessable::Block> waiting;
    unsigned generation = 0; // a reset drops the answer of a probe still out
};

ProbeState &state()
{
    static ProbeState s;
    return s;
}

} // namespace

void ScreenRecordAccessable::checkAccessableForScreenRecordWithComplention(Block block)
{
    ProbeState &s = state();
    if (s.answered) {
        if (block)
            block(s.accessAble);
        return;
    }
    if (block)
        s.waiting.push_back(std::move(block));
    // The block is already in the list, so the probe under way will answer it too.
    if (s.didCheck)
        return;
    s.didCheck = true;
    const unsigned generation = s.generation;
    Dispatch::global([generation] {
        MaybeError why = ScreenAccess::check();
        Dispatch::main([generation, why] {
            ProbeState &st = state();
            if (st.generation != generation || st.answered)
                return;
            st.answered = true;
            st.accessAble = !why;
            st.refusal = why;
            if (why)
                logFailure(*why);
            // The list is taken out before it is walked, since a block may call back into this
            // class and change it.
            auto waiting = std::move(st.waiting);
            st.waiting.clear();
            for (auto &b : waiting)
                b(st.accessAble);
        });
    });
}

MaybeError ScreenRecordAccessable::refusal()
{
    return state().refusal;
}

void ScreenRecordAccessable::resetForTesting()
{
    ProbeState &s = state();
    // The count outlives the wipe: starting again from 0 would let an old probe's answer match the
    // new state. Blocks still waiting are dropped uncalled.
    const unsigned next = s.generation + 1;
    s = ProbeState{};
    s.generation = next;
}

} // namespace zv
