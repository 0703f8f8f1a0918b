#pragma once
// Whether the screen can be recorded, asked by the screen launcher before it opens the screen-recording
// window. The first question probes the display (ScreenAccess, on a global queue) and every caller that
// asks while the probe runs gets its answer when it comes, on the main queue; the answer is remembered
// for the rest of the process, and later questions are answered at once on the calling thread.
//
// Main thread only.
#include <functional>

#include "platform/core/Error.h"

namespace zv {

class ScreenRecordAccessable {
public:
    using Block = std::function<void(bool allowed)>;
    static void checkAccessableForScreenRecordWithComplention(Block block);
    // Why the screen cannot be recorded, once a question was answered NO (for the launcher's message).
    static MaybeError refusal();
    // Forgets the remembered answer (tests).
    static void resetForTesting();
};

} // namespace zv
